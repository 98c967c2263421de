/*
 * Joins a two-segment control, a popup palette and the one shared colour panel into a colour
 * picker. A press arrives at selectedSegment(), which toggles the panel or opens a new palette;
 * the chosen colour comes back through colorUpdate() or colorUpdatePopover(), and both end in
 * setSelectedColor(). Pickers take the panel over from one another by setting its target, on
 * construction, on focus or on a press. m_enableColorChoose decides whether this picker accepts
 * what the panel sends.
 */
#include "app/ui/VQColorPicker.h"

#include "app/ui/PVLColorPanel.h"
#include "app/ui/VQColorControllerPopove.h"
#include "app/ui/VQColorPickerSegmentedControl.h"
#include "platform/core/MainThread.h"

#include <QFocusEvent>

VQColorPicker::VQColorPicker(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    initSegmetedControl();
}

VQColorPicker::~VQColorPicker()
{
    if (m_popover)
        m_popover->close();
    PVLColorPanel& panel = PVLColorPanel::sharedColorPanel();
    // Another picker may have taken the panel since, and its target must stay; only one that calls
    // into this object has to go.
    if (panel.target() == this)
        panel.clearTarget();
}

void VQColorPicker::initSegmetedControl()
{
    m_control = new VQColorPickerSegmentedControl(this);
    m_control->setGeometry(0, 0, VQColorPickerSegmentedControl::kWidth, VQColorPickerSegmentedControl::kHeight);
    connect(m_control, &VQColorPickerSegmentedControl::action, this, &VQColorPicker::selectedSegment);
    PVLColorPanel& panel = PVLColorPanel::sharedColorPanel();
    panel.setShowsAlpha(true);
    attachPanel();
}

void VQColorPicker::attachPanel()
{
    PVLColorPanel::sharedColorPanel().setTarget(this, [this](const QColor& c) { colorUpdate(c); });
}

VQColorControllerPopove* VQColorPicker::popover() const
{
    return m_popover;
}

QSize VQColorPicker::sizeHint() const
{
    return m_control->size();
}

void VQColorPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_control->setGeometry(0, 0, VQColorPickerSegmentedControl::kWidth, VQColorPickerSegmentedControl::kHeight);
}

QColor VQColorPicker::selectedColor() const
{
    return m_control->selectedColor();
}

void VQColorPicker::setSelectedColor(const QColor& color)
{
    m_control->setSelectedColor(color);
    // No comparison with the old colour stops a repeat, so a slot that sets the colour here again
    // is called again.
    emit actionSent();
}

void VQColorPicker::selectedSegment(VQColorPickerSegmentedControl* sender)
{
    PVLColorPanel& panel = PVLColorPanel::sharedColorPanel();
    if (sender->selectedSegment() != 0) {
        m_enableColorChoose = !m_enableColorChoose;
        m_control->setSelected(m_enableColorChoose, 1);
        panel.setColor(selectedColor());
        panel.setShowsAlpha(true);
        if (m_enableColorChoose) {
            // The control cleared the panel's target during this same press, so it has to be set
            // again.
            attachPanel();
            panel.orderFront();
        } else {
            panel.close();
        }
        return;
    }
    // The palette: the panel closes but stays attached (a later press on the panel
    // segment therefore detaches it).
    panel.close();
    if (m_popover)
        m_popover->close();
    m_popover = colorPopoverController();
    m_popover->reloadColors();
    // The palette is a window of its own, so it is placed in screen coordinates, at this widget's
    // lower left corner.
    m_popover->move(mapToGlobal(QPoint(0, height())));
    m_popover->show();
}

void VQColorPicker::colorUpdate(const QColor& panelColor)
{
    // Construction or focus alone also attaches the panel, with its segment off; colours that
    // arrive then are dropped.
    if (m_enableColorChoose)
        setSelectedColor(panelColor);
}

void VQColorPicker::colorUpdatePopover(const QColor& color)
{
    setSelectedColor(color);
    // This runs inside the click of one of the palette's swatches. Closing does not delete the
    // palette on the spot: Qt leaves that to the event loop.
    if (m_popover)
        m_popover->close();
}

VQColorControllerPopove* VQColorPicker::colorPopoverController()
{
    // The picker is the parent, so the palette, whose target captures this, goes when the picker
    // does.
    auto* popover = new VQColorControllerPopove(this);
    popover->setTarget([this](const QColor& c) { colorUpdatePopover(c); });
    return popover;
}

void VQColorPicker::becomeFirstResponder()
{
    attachPanel();
    const QColor colour = selectedColor();
    // The colour is captured by value, so the posted call needs nothing from the picker when it
    // runs.
    pvl::MainThread::post([colour] { PVLColorPanel::sharedColorPanel().setColor(colour); });
}

void VQColorPicker::resignFirstResponder()
{
    // m_enableColorChoose keeps its value, so if it was on, the panel's colours are taken again
    // once focus comes back.
    PVLColorPanel::sharedColorPanel().clearTarget();
}

// Focus that moves to another window (the colour panel itself, a popup) is no change of
// the responder inside this window: the panel stays attached while the user works in it.
void VQColorPicker::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        becomeFirstResponder();
}

void VQColorPicker::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The test must match the one in focusInEvent(): if only that one skipped these reasons, a
    // trip to the panel would detach it and coming back would not attach it again.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        resignFirstResponder();
}
