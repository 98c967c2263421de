/*
 * Connects the legacy preferences window with the action selector: it hosts the selector in a
 * popover and passes the selector's reports on to the window's trigger tables, operations and
 * trigger information. The popover is made once setParentWC gets a controller whose window is
 * loaded; until then there is no selector, and the setters, setup and showing do nothing. The
 * opening button and the current row have to be set before setup, which reads both back from the
 * selector.
 */
#include "legacyprefs/PVLLegacyActionSelectorPopover.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/ui/PVLSharedControls.h"
#include "legacyprefs/PVLLegacyTriggerInformation.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/WindowController.h"
#include "model/Gesture.h"
#include "platform/core/Clock.h"
#include "preferences/forms/PVLActionSelectorViewController.h"
#include "preferences/forms/PVLSelectorPopoverCell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

namespace {

constexpr QSize kLegacySelectorPopoverSize(380, 420);

} // namespace

PVLLegacyActionSelectorPopover::PVLLegacyActionSelectorPopover() = default;

PVLLegacyActionSelectorPopover::~PVLLegacyActionSelectorPopover()
{
    // The popover belongs to the Qt window, not to this object, yet its selector points back here,
    // so it must not stay behind. If the window has already destroyed it, the guarded pointer is
    // null and the delete does nothing.
    delete m_popover.data();
}

void PVLLegacyActionSelectorPopover::install()
{
    PVLLegacySelectorPopover::factory() = [] { return std::make_unique<PVLLegacyActionSelectorPopover>(); };
}

PVLActionSelectorViewController* PVLLegacyActionSelectorPopover::selector() const
{
    return m_popover ? m_popover->selector() : nullptr;
}

void PVLLegacyActionSelectorPopover::makePopover(QWidget* window)
{
    // The same window keeps its popover and selector; another window needs a new one, because the
    // popover is a child of the window it was made for.
    if (m_popover && m_popover->parentWidget() == window)
        return;
    delete m_popover.data();
    // A popup of the window (closed by a click elsewhere), kept for the next opening.
    m_popover = new PVLSelectorPopover(window);
    m_popover->setContentViewController(new PVLActionSelectorViewController(), kLegacySelectorPopoverSize);
    // selector() reaches the controller through the popover, so this works only after the content
    // has been set.
    selector()->setParentWC(this);
}

void PVLLegacyActionSelectorPopover::setParentWC(WindowController* parent)
{
    // The controller is remembered even when its window is not loaded yet; the popover then waits
    // for another call after loading.
    m_window = parent;
    if (parent && parent->isWindowLoaded())
        makePopover(parent->window());
}

void PVLLegacyActionSelectorPopover::setOpeningButton(QWidget* button)
{
    // A widget that is no button becomes null in the cast, and setup then treats the opening as
    // not being for actions.
    if (PVLActionSelectorViewController* s = selector())
        s->setOpeningButton(qobject_cast<QAbstractButton*>(button));
}

void PVLLegacyActionSelectorPopover::setCurrentlySelectedGesture(Gesture* row)
{
    if (PVLActionSelectorViewController* s = selector())
        s->setCurrentlySelectedGesture(row);
}

void PVLLegacyActionSelectorPopover::setup()
{
    PVLActionSelectorViewController* s = selector();
    if (!s)
        return;
    s->setup();
    // A row without an action yet opens the action tree ready for a search, after the
    // selector's own delayed set-up.
    const Gesture* row = s->currentlySelectedGesture();
    // The button's tag tells which tree is opened; a button without that property reads as 0.
    const bool actions = s->openingButton() &&
        s->openingButton()->property("tag").toInt() == PVLActionSelectorViewController::kModeActions;
    // The popover can close or be destroyed during the delay. The callback therefore holds guarded
    // pointers instead of this object and checks both before moving the focus.
    if (actions && row && !row->actionNumber())
        pvl::clock().callAfter(PVLActionSelectorViewController::kInitialSelectionDelay,
                               [popover = m_popover, selector = QPointer<PVLActionSelectorViewController>(s)] {
                                   if (!popover || !popover->isVisible() || !selector)
                                       return;
                                   selector->searchField()->setFocus(Qt::PopupFocusReason);
                                   PVLLog("OUTLINE", "search ready");
                               });
}

void PVLLegacyActionSelectorPopover::showRelativeToButton(QWidget* button)
{
    if (!m_popover)
        return;
    m_popover->setBehavior(PVLPopover::Behavior::Transient);
    m_popover->showRelativeToWidgetAtEdge(button, PVLSelectorPopoverCell::kEdgeMinY);
}

void PVLLegacyActionSelectorPopover::close()
{
    if (m_popover)
        m_popover->close();
}

bool PVLLegacyActionSelectorPopover::isShown() const
{
    return m_popover && m_popover->isVisible();
}

// ---- the selector's reports

bool PVLLegacyActionSelectorPopover::performHandlerWithTag(const QString& handler, qint64 tag)
{
    if (!m_window)
        return false;
    PVLLegacyTriggerTables& tables = m_window->triggerTables();
    // Only these two names take a tag; false tells performHandlerWithItem to look elsewhere.
    if (handler == QLatin1String("setGestureWithTag:"))
        tables.setGestureWithTag(tag);
    else if (handler == QLatin1String("setActionWithTag:"))
        tables.setActionWithTag(tag);
    else
        return false;
    return true;
}

bool PVLLegacyActionSelectorPopover::performHandlerWithItem(const QString& handler, const PVLSelectorItem& item)
{
    if (!m_window)
        return false;
    // The tag handlers come first because they need the entry's tag; the window's operations are
    // asked by name alone.
    if (performHandlerWithTag(handler, item.tag))
        return true;
    // An entry's own operation: mostly the sheet that configures it (which writes the row
    // when the user saves it).
    PVLActionTable& operations = m_window->operations();
    if (operations.answersAction(handler)) {
        operations.performAction(handler);
        return true;
    }
    // A name may come without its trailing colon. The test appends it in place, so "editItem" is
    // looked up and then performed as "editItem:". False at the end means that nothing answered to
    // either form.
    QString withColon = handler;
    if (!withColon.endsWith(QLatin1Char(':')) && operations.answersAction(withColon.append(QLatin1Char(':')))) {
        operations.performAction(withColon);
        return true;
    }
    return false;
}

void PVLLegacyActionSelectorPopover::resetGestureForGesture(Gesture* row)
{
    // The reset is static and works on the row alone, so it needs no window.
    PVLLegacyTriggerTables::resetGestureForGesture(row);
}

void PVLLegacyActionSelectorPopover::resetActionForGesture(Gesture* row)
{
    PVLLegacyTriggerTables::resetActionForGesture(row);
}

void PVLLegacyActionSelectorPopover::shortcutRecorded(const QString& binding)
{
    if (m_window)
        m_window->triggerTables().setRecordedShortcut(binding);
}

bool PVLLegacyActionSelectorPopover::allowPopoverClose() const
{
    // Without a window there is nobody to object, so closing is allowed.
    return !m_window || m_window->allowPopoverClose();
}

void PVLLegacyActionSelectorPopover::endEditingShortcutFields()
{
    // A shortcut field that still edits commits what it holds.
    if (!m_window || !m_window->isWindowLoaded())
        return;
    // Losing the focus makes a line edit report that editing has finished, which is what triggers
    // the commit.
    if (auto* field = qobject_cast<QLineEdit*>(m_window->window()->focusWidget()))
        field->clearFocus();
}

void PVLLegacyActionSelectorPopover::showInformationForGestureWithButton(QAbstractButton* button)
{
    // The window may have no trigger information to show, in which case the click is ignored.
    if (m_window)
        if (PVLLegacyTriggerInformation* info = m_window->triggerInformation())
            info->showInformationForGestureWithButton(button);
}
