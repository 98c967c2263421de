/*
 * Builds the context menu of the Touch Bar trigger list from a fixed table of entries. install()
 * hooks the list's menu request; each request reads the selection, makes a new menu and shows it,
 * and a chosen item runs its selector on the operations object.
 */
#include "legacyprefs/PVLLegacyTouchBarItemMenu.h"

#include "app/PVLActionTarget.h"
#include "model/vocabulary/PVLLocalization.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

namespace PVLLegacyTouchBarItemMenu {

const QList<Entry>& entries()
{
    static const QList<Entry> rows{
        {"Reset Icon", "resetTouchBarIcon:", true},
        {"Save Icons for Selected Trigger to File", "saveIconAsFile:", true},
        {"Toggle Pivolan Touch Bar", "toggleTB:", false},
    };
    return rows;
}

QMenu* makeMenu(bool rowSelected, PVLActionTarget& operations, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("touchBarItemMenu"));
    for (const Entry& e : entries()) {
        QAction* item = menu->addAction(pvl::localizedString(e.title));
        item->setObjectName(QLatin1String(e.selector));
        // With no row selected, only the entry that needs none, "toggleTB:", stays enabled.
        item->setEnabled(rowSelected || !e.needsRow);
        const QString selector = QLatin1String(e.selector);
        // The operations are held by reference, so they must outlive the menu; the selector is
        // copied into the handler.
        QObject::connect(item, &QAction::triggered, menu,
                         [&operations, selector] { operations.performAction(selector); });
    }
    return menu;
}

void install(QTreeView* table, PVLActionTarget& operations)
{
    if (!table)
        return;
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QWidget::customContextMenuRequested, table, [table, &operations](const QPoint& at) {
        const bool rowSelected = table->selectionModel() && table->selectionModel()->hasSelection();
        QMenu* menu = makeMenu(rowSelected, operations, table);
        // Each request makes a new menu, so a closed one must delete itself or they would pile up
        // under the table.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(table->viewport()->mapToGlobal(at));
    });
}

} // namespace PVLLegacyTouchBarItemMenu
