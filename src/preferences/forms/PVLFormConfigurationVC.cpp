/*
 * Turns the form service's visible items into configured cells and reuses the same path to show a
 * script editor in a separate modal window. willRebuild forgets the script items; buildRows passes
 * each visible item to configureBaseCellForFormItem, which notes them again. popOut later sends a
 * remembered item through that method once more, so the popped-out cell is a new one working on
 * the same service values. The event filter catches the closing of that window and saves before
 * letting it go.
 */
#include "preferences/forms/PVLFormConfigurationVC.h"

#include "model/Gesture.h"
#include "preferences/PVLPopoutWindow.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/forms/PVLFormCellRegistry.h"
#include "preferences/forms/PVLFormConfigBase.h"
#include "preferences/forms/PVLFormConfigBaseCell.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLWindowFormServiceBridge.h"

#include <QCursor>
#include <QEvent>
#include <QVBoxLayout>

PVLFormConfigurationVC::PVLFormConfigurationVC(QWidget* parent) : PVLConfigurationVC(parent) { }

// The pop-out window has no Qt parent, so the column has to delete it. The filter comes off first
// so that the window's teardown cannot start a save through windowWillClose.
PVLFormConfigurationVC::~PVLFormConfigurationVC()
{
    if (m_appleScriptWindow) {
        m_appleScriptWindow->removeEventFilter(this);
        delete m_appleScriptWindow.data();
    }
}

PVLFormService* PVLFormConfigurationVC::service() const
{
    return PVLWindowFormServiceBridge::formServiceOf(rootWC());
}

// popOut ignores a null item, so after this a form without a script row has nothing to undock; a
// kept item would open the previous form's editor.
void PVLFormConfigurationVC::willRebuild()
{
    m_appleScriptItem.reset();
    m_shellScriptItem.reset();
}

PVLFormConfigBaseCell* PVLFormConfigurationVC::viewForIdentifier(const QString& layoutName, QWidget* parent)
{
    return PVLFormCellRegistry::shared().makeCell(layoutName, parent ? parent : rowsView());
}

PVLFormConfigBaseCell* PVLFormConfigurationVC::configureBaseCellForFormItem(const PVLFormItemPtr& item, QWidget* parent)
{
    if (!item)
        return nullptr;
    const QString& type = item->formFieldType;
    PVLFormConfigBaseCell* cell = viewForIdentifier(type, parent);
    if (type == PVLFormTypeShellScript)
        m_shellScriptItem = item;
    else if (type == PVLFormTypeAppleScript)
        m_appleScriptItem = item;

    PVLFormService* s = service();
    pvl::ManagedObject* edited = s ? s->currentlyEditingGesture() : nullptr;
    PVLFormValues scratch;
    // A reference to the service's own values: what a loading closure writes here stays in the
    // service and is what setValue reads further down. Without a service the closures write to a
    // scratch set that is dropped on return.
    PVLFormValues& current = s ? s->currentFormValues() : scratch;

    // Nothing the cell shows while it is configured counts as an edit.
    if (cell) {
        cell->setConfiguring(true);
        if (type == PVLFormShortcutRecorder)
            cell->setExplicitRoot(rootWC());
        // A pending shortcut in the form values wins over the one stored on the edited row. The
        // property is set before setFormItem, so it is already there when the cell's setup runs.
        if (type == PVLFormTypeSelectorPopover) {
            const QVariant shortcut = current.contains(QStringLiteral("shortcutToSend"))
                ? current.value(QStringLiteral("shortcutToSend"))
                : (edited ? edited->valueForKey(QStringLiteral("shortcut")) : QVariant());
            cell->setProperty("shortcut", shortcut);
        }
        cell->setFormItem(item);
    }
    if (item->loadingBlock)
        item->loadingBlock(current, edited);
    // Read after the loading closure, which may have filled the value in. The presence of the key
    // decides, not its content: a field cleared but not yet saved does not fall back to the stored
    // value at the key path. With neither a key nor a key path the cell is told that there is no
    // value.
    if (cell && !item->formFieldID.isEmpty()) {
        if (current.contains(item->formFieldID))
            cell->setValue(current.value(item->formFieldID));
        else if (!item->formFieldKeyPath.isEmpty())
            cell->setValue(PVLFormService::valueAtKeyPath(edited, item->formFieldKeyPath));
        else
            cell->setValue(QVariant());
    }
    // The disabled closure runs also for an item without a row, as the loading one does.
    const bool disabled = item->isDisabledBlock ? item->isDisabledBlock(current, edited) : false;
    if (cell) {
        cell->setDisabled(disabled);
        cell->setConfiguring(false);
    }
    return cell;
}

QList<QWidget*> PVLFormConfigurationVC::buildRows()
{
    PVLFormService* s = service();
    if (!s)
        return {};
    // A trigger whose family has no form yet gets the column's own rows, when the
    // program gives it any, until form cells take their place.
    if (PVLRootPreferencesWC* root = rootWC()) {
        Gesture* selected = root->selectedOverallTrigger();
        const auto slot = selected ? PVLFormConfigBase::slotForTrigger(selected, false) : std::nullopt;
        if (slot && !PVLFormBuilders::shared().builder(*slot)) {
            const QList<QWidget*> own = PVLConfigurationVC::buildRows();
            if (!own.isEmpty())
                return own;
        }
    }
    QList<QWidget*> rows;
    // A copy: a loading closure may make the service evaluate its rows again.
    const QList<PVLFormItemPtr> items = s->currentlyVisibleFormElements();
    for (const PVLFormItemPtr& item : items) {
        PVLFormConfigBaseCell* cell = configureBaseCellForFormItem(item);
        if (cell)
            cell->setExplicitRoot(rootWC());
        if (item->doubleClickFocus) {
            setFirstFocusView(cell);
            setDoubleClickActivate(item->doubleClickActivate);
        }
        rows << cell;
    }
    return rows;
}

QWidget* PVLFormConfigurationVC::keyViewOfRow(QWidget* row) const
{
    // Rows taken from the base class need not be form cells; those fail the cast and are left to
    // the base.
    if (auto* cell = qobject_cast<PVLFormConfigBaseCell*>(row))
        return cell->keyView();
    return PVLConfigurationVC::keyViewOfRow(row);
}

PVLPopoutWindow* PVLFormConfigurationVC::appleScriptWindow() const
{
    return m_appleScriptWindow;
}

void PVLFormConfigurationVC::undockAppleScript()
{
    popOut(m_appleScriptItem, false);
}

void PVLFormConfigurationVC::undockShellScript()
{
    popOut(m_shellScriptItem, true);
}

void PVLFormConfigurationVC::popOut(const PVLFormItemPtr& item, bool shellScript)
{
    if (!item)
        return;
    if (!m_appleScriptWindow) {
        auto* popout = new PVLPopoutWindow;
        popout->setObjectName(QStringLiteral("PVLPopoutWindow"));
        // windowWillClose disposes of the window, so Qt must not delete it on close as well.
        popout->setAttribute(Qt::WA_DeleteOnClose, false);
        popout->setWindowFlag(Qt::WindowCloseButtonHint, true);
        popout->setWindowTitle(item->formLabel1);
        // Modal: the form behind it cannot change while the script is edited here.
        popout->setWindowModality(Qt::ApplicationModal);
        popout->setGeometry(QRect(QCursor::pos(), QSize(40, 40)));
        const QRect paneWindow = window()->geometry();
        // For a column window of 800 x 600 at (100, 100) this gives 720 x 520 at (140, 140).
        popout->setGeometry(paneWindow.adjusted(kPopoutInset, kPopoutInset, -kPopoutInset, -kPopoutInset));
        new QVBoxLayout(popout);
        popout->installEventFilter(this);
        m_appleScriptWindow = popout;
        popout->show();
        popout->raise();
        popout->activateWindow();
    }
    QLayout* layout = m_appleScriptWindow->layout();
    // A window that is still open is reused, so its old content goes first. takeAt hands over the
    // layout item but does not delete the widget in it, so the two are disposed of separately; the
    // closing stretch has no widget.
    while (QLayoutItem* old = layout->takeAt(0)) {
        if (QWidget* w = old->widget())
            w->deleteLater();
        delete old;
    }
    PVLFormConfigBaseCell* cell = configureBaseCellForFormItem(item, m_appleScriptWindow);
    if (!cell)
        return;
    // The shell-script cell gives its script area this height when it has the property.
    if (shellScript)
        cell->setProperty("scriptAreaHeight", kPopoutShellScriptHeight);
    cell->setExplicitRoot(rootWC());
    layout->addWidget(cell);
    // The cell keeps its own height at the top; the rows are not spread over the window.
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    cell->show();
}

bool PVLFormConfigurationVC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_appleScriptWindow && event->type() == QEvent::Close)
        windowWillClose();
    return PVLConfigurationVC::eventFilter(watched, event);
}

void PVLFormConfigurationVC::windowWillClose()
{
    if (PVLWindowFormService* s = formService())
        s->saveIfNecessary();
    if (m_appleScriptWindow) {
        m_appleScriptWindow->removeEventFilter(this);
        // This runs inside the window's own Close event, so the deletion waits for the event loop.
        // Clearing the pointer at once makes the next undock build a new window.
        m_appleScriptWindow->deleteLater();
    }
    m_appleScriptWindow = nullptr;
}
