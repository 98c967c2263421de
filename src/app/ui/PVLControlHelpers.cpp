/*
 * Reveals and selects rows in item views, colours button titles, and delivers named actions along
 * the focus chain. Both focus functions turn the action into a slot signature and look it up
 * through the meta-object of the focused widget, then of each parent.
 */
#include "app/ui/PVLControlHelpers.h"

#include <QApplication>
#include <QMetaMethod>

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QTreeView>

namespace PVLControlHelpers {

void expandParentsOfItem(QTreeView& view, const QModelIndex& item)
{
    if (!item.isValid())
        return;
    for (QModelIndex parent = item.parent(); parent.isValid(); parent = parent.parent()) {
        if (!view.isExpanded(parent))
            view.expand(parent);
    }
}

void selectItem(QTreeView& view, const QModelIndex& item)
{
    // An index of another model, such as the source behind a proxy, is ignored here.
    if (!item.isValid() || item.model() != view.model() || !view.selectionModel())
        return;
    expandParentsOfItem(view, item);
    selectOnly(view, item);
}

void selectOnly(QAbstractItemView& view, const QModelIndex& index)
{
    if (!index.isValid() || index.model() != view.model() || !view.selectionModel())
        return;
    view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QColor textColor(const QAbstractButton& button)
{
    return button.palette().color(QPalette::ButtonText);
}

void setTextColor(QAbstractButton& button, const QColor& color)
{
    QPalette palette = button.palette();
    // Setting all three groups keeps the colour when the window is inactive or the button is
    // disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::ButtonText, color);
    button.setPalette(palette);
}

QByteArray slotSignatureFor(const QString& action)
{
    // "copy:" and "copy" both give "copy()". The result is normalized because indexOfMethod()
    // compares signatures in that form.
    QString name = action;
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    // A selector that is a word of the language ("delete:") names a slot with a
    // trailing underscore.
    if (name == QLatin1String("delete"))
        name += QLatin1Char('_');
    return QMetaObject::normalizedSignature(qPrintable(name + QStringLiteral("()")));
}

bool focusedControlAnswers(const QString& action)
{
    const QByteArray signature = slotSignatureFor(action);
    // Without a focused widget the loop does not run and the answer is false.
    for (QObject* o = QApplication::focusWidget(); o; o = o->parent())
        if (o->metaObject()->indexOfMethod(signature.constData()) >= 0)
            return true;
    return false;
}

bool sendToFocusedControl(const QString& action)
{
    const QByteArray signature = slotSignatureFor(action);
    for (QObject* o = QApplication::focusWidget(); o; o = o->parent()) {
        const int index = o->metaObject()->indexOfMethod(signature.constData());
        if (index >= 0)
            return o->metaObject()->method(index).invoke(o, Qt::DirectConnection);
    }
    return false;
}

} // namespace PVLControlHelpers
