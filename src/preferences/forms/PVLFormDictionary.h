#pragma once

#include "preferences/forms/PVLFormItem.h"

#include <QImage>
#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>

// The form-level rules of a form description.
using PVLFormLoadingRule =
    std::function<void(PVLFormValues& current, PVLFormValues& currentKeyPaths, pvl::ManagedObject* trigger)>;
using PVLFormSaveRule = std::function<void(PVLFormValues& toSave, pvl::ManagedObject* trigger)>;

// What a form builder returns: the header entries (title, detail line, icon) under their
// key strings, the ordered top-level items and the form's own loading and save rules.
// Every entry may be missing; an empty dictionary shows no rows, no icon and no detail
// line and keeps the previous title. Descriptions are built for each selection and
// compared by identity, never by content.
class PVLFormDictionary
{
public:
    // Header entries: PVLFormTypeTitleField (string), PVLFormTypeDetailTitleField (string),
    // PVLFormTypeImagePicker (an image: see PVLFormImage below).
    QVariantMap header;
    // PVLFormConfigItems; missing or empty: no rows.
    QList<PVLFormItemPtr> items;
    PVLFormLoadingRule loadingBlock;
    PVLFormSaveRule saveBlock;

    bool isEmpty() const { return header.isEmpty() && items.isEmpty() && !loadingBlock && !saveBlock; }
    QString title() const { return header.value(PVLFormTypeTitleField).toString(); }
    QString detailTitle() const { return header.value(PVLFormTypeDetailTitleField).toString(); }
};

// An application image named for a form header (its resource name and whether it is
// drawn as a template in the text colour).
inline QVariantMap PVLFormImage(const QString& name, bool isTemplate)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("template"), isTemplate}};
}
// A picture made for the form (an app's icon) for a form header.
inline QVariantMap PVLFormImage(const QImage& image)
{
    return {{QStringLiteral("image"), image}};
}
