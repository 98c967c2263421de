/*
 * Sets up the tables of trigger lists, fills their special rows with widgets, reorders the
 * triggers behind them and passes changes on to the rest of the program. The functions keep no
 * state of their own: each works on the table, model or list it is given, or on the shared
 * application objects. installRowWidgets relies on the model's current rows, so it has to run
 * after the model has been synced or reset.
 */
#include "preferences/PVLTriggerListSupport.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLTouchBarEngine.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/Gesture.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLTriggerCellView.h"
#include "preferences/PVLTriggerListModel.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QStyledItemDelegate>

namespace PVLTriggerListSupport {

void configureTable(PVLPreferencesTableView* table, PVLTriggerListModel* model, QStyledItemDelegate* cellDelegate,
                    QObject* list)
{
    table->setModel(model);
    table->setItemDelegate(cellDelegate);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    // Fixed stops the user from resizing rows, while setRowHeight in installRowWidgets can still
    // change a single one.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(PVLTriggerCellView::kRowHeight);
    table->setShowGrid(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setFrameShape(QFrame::NoFrame);
    table->setDrawDivider(true);
    table->setListDelegate(list);
    // The action is given as a string, so the compiler does not tie it to the list's method.
    table->setDoubleAction("doubleClickAction");
}

void installRowWidgets(PVLPreferencesTableView* table, PVLTriggerListModel* model, QObject* list,
                       const QString& placeholderIdentifier, const QString& placeholderTitle,
                       std::function<void()> placeholderAdd, std::function<void()> addToBottom)
{
    // The placeholder and the add row are cells of the form engine with an add button.
    const auto install = [&](int row, const QString& identifier, std::function<void()> action) {
        const QModelIndex index = model->index(row, 0);
        QWidget* cell = table->indexWidget(index);
        // A widget already at the index is reused, so repeated calls do not connect the button
        // twice. The action of the first call stays connected; a later one is dropped.
        if (!cell) {
            cell = PVLInterfaceFiles::shared().makeCell(QStringLiteral("PVLBasicFormElements"), identifier);
            if (!cell)
                return static_cast<QWidget*>(nullptr);
            // With list as the context object, the connection ends when the list is destroyed.
            if (auto* b = cell->findChild<QAbstractButton*>(QStringLiteral("addActionButton")))
                QObject::connect(b, &QAbstractButton::clicked, list, std::move(action));
            // The table takes ownership of the cell, and a row that is made anew needs another
            // call to get its widget.
            table->setIndexWidget(index, cell);
        }
        return cell;
    };
    if (model->showsPlaceholder()) {
        // Unlike the action, the title is set on each call, also on a reused cell.
        if (QWidget* cell = install(0, placeholderIdentifier, std::move(placeholderAdd)))
            if (auto* label = cell->findChild<QLabel*>(QStringLiteral("addTitleLabel")))
                label->setText(placeholderTitle);
        table->setRowHeight(0, PVLTriggerCellView::kRowHeight * 2);
    } else if (const int add = model->addRow(); add >= 0) {
        install(add, QStringLiteral("PVLFormTypeAdd"), std::move(addToBottom));
    }
}

Gesture* moveInList(QList<Gesture*>& list, const QString& uuid, int position, const std::function<Gesture*()>& adopt,
                    bool* wasListed)
{
    qsizetype found = -1;
    // Entries are dereferenced here and in the renumbering below, so the list must hold no null.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i]->uniqueIdentifier() == uuid) {
            found = i;
            break;
        }
    if (wasListed)
        *wasListed = found >= 0;
    Gesture* moved = nullptr;
    if (found >= 0) {
        moved = list.takeAt(found);
        // position counts rows before the move. In A B C D, moving A to 3 leaves B C D and gives
        // target 2, so B C A D; moving D to 1 keeps target 1, so A D B C.
        const qsizetype target = found < position ? position - 1 : position;
        // The clamp uses the size after takeAt, so a position past the end appends and a negative
        // one puts the row first.
        list.insert(std::clamp<qsizetype>(target, 0, list.size()), moved);
    } else if ((moved = adopt ? adopt() : nullptr)) {
        list.insert(std::clamp<qsizetype>(position, 0, list.size()), moved);
    } else {
        return nullptr;
    }
    // Renumbering the whole list keeps each order equal to its index, also for the rows that only
    // shifted.
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i]->setOrder(i);
    return moved;
}

void keepListChange(PVLRootPreferencesWC* root)
{
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared()) {
        if (PVLSwitchObserver* tracker = delegate->switchObserver())
            tracker->changedApp();
        delegate->saveAction();
    }
    // The menu is refreshed even when there is no application delegate.
    if (root && root->topMenu())
        root->topMenu()->refreshPopupButton();
}

void refreshTouchBarOrPhones(qint64 triggerClass)
{
    // PVLUsageReport.cpp uses the same class numbers, 12 for the Touch Bar and 7 for the PVL
    // Remote, so they have to stay in step.
    constexpr qint64 kTouchBarClass = 12;
    constexpr qint64 kRemoteAppClass = 7;
    if (triggerClass == kTouchBarClass) {
        PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
        if (PVLTouchBarEngine* bar = delegate ? delegate->touchBarCenter() : nullptr) {
            bar->resetTouchBar();
            bar->showTouchbarForCurrentAppForceUpdate(true);
        }
    } else if (triggerClass == kRemoteAppClass && PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary) {
        PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary();
    }
}

} // namespace PVLTriggerListSupport
