#pragma once

#include "preferences/forms/PVLFormItem.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// The small makers the form descriptions of this folder build their items with.
namespace PVLFormItemMaking {

inline PVLFormItemPtr item(const QString& type, const QString& id = {}, const QString& keyPath = {},
                           const QString& label = {})
{
    PVLFormItemPtr i = PVLFormItem::item();
    i->formFieldType = type;
    i->formFieldID = id;
    i->formFieldKeyPath = keyPath;
    i->formLabel1 = label;
    return i;
}

// A title row; lightInfoText renders it as a light hint line.
inline PVLFormItemPtr titleRow(const QString& text, bool lightInfoText = false)
{
    PVLFormItemPtr i = item(PVLFormTypeTitleField, {}, {}, text);
    if (lightInfoText)
        i->formOption = QVariantMap{{QStringLiteral("lightInfoText"), true}};
    return i;
}

// A group of the children in order, nothing added.
inline PVLFormItemPtr formGroup(const QList<PVLFormItemPtr>& children)
{
    QVariantList options;
    for (const PVLFormItemPtr& c : children)
        options << PVLFormItem::option(c);
    PVLFormItemPtr g = PVLFormItem::groupItem();
    g->setFormOptions(options);
    return g;
}

// A group of the children in order, closed by a separator.
inline PVLFormItemPtr group(QList<PVLFormItemPtr> children)
{
    children << PVLFormItem::separatorItem();
    return formGroup(children);
}

// A popup's choices: each an item titled with its text whose option is its value.
struct Choice
{
    int value;
    QString title;
};
inline void setChoices(const PVLFormItemPtr& popup, const QList<Choice>& choices)
{
    QVariantList options;
    for (const Choice& c : choices) {
        PVLFormItemPtr choice = PVLFormItem::item();
        choice->formLabel1 = c.title;
        choice->formOption = c.value;
        options << PVLFormItem::option(choice);
    }
    popup->setFormOptions(options);
}

} // namespace PVLFormItemMaking
