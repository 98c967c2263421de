#include "input/mouse/PVLStrokeWindow.h"

#include "app/PVLApplication.h"
#include "app/PVLLog.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "input/mouse/PVLGestureDrawView.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

constexpr int kStrokeEscapeKey = 53;
constexpr int kStrokeWKey = 13;
constexpr int kStrokeHKey = 4;
constexpr quint64 kStrokeCommand = 0x100000;
// Shift, control, option and command: the modifiers a closing key is told by.
constexpr quint64 kStrokeModifiers = 0x1E0000;

} // namespace

bool PVLStrokeWindow::isClosingKey(int keyCode, quint64 flags)
{
    const quint64 mods = flags & kStrokeModifiers;
    return (keyCode == kStrokeEscapeKey && mods == 0) ||
        ((keyCode == kStrokeWKey || keyCode == kStrokeHKey) && mods == kStrokeCommand);
}

PVLStrokeWindow::PVLStrokeWindow(PVLDrawingNeighbours& neighbours, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_n(neighbours)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the overlay leaves the focus where it is: the drawing's action (keys typed,
    // a shortcut) must reach the window the user was working in, not this program.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("RecognizeWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_drawView = new PVLGestureDrawView(neighbours, false, this);
    layout->addWidget(m_drawView);
    updateBackgroundColor();
}

void PVLStrokeWindow::updateBackgroundColor()
{
    m_backgroundColor =
        PVLDrawingArchive::colorForKey(QStringLiteral("PVLDrawingBackgroundColor"), QColor::fromRgbF(0, 0, 0, 0.09f));
    m_drawView->setBackgroundColor(m_backgroundColor);
}

void PVLStrokeWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier)
        return closeOverlay();
    if (mods == Qt::ControlModifier) {
        if (event->key() == Qt::Key_W || event->key() == Qt::Key_H)
            return closeOverlay();
        if (event->key() == Qt::Key_Q)
            return PVLApplication::terminate();
    }
    QWidget::keyPressEvent(event);
}

void PVLStrokeWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    pvl::EventTapChain& chain = pvl::eventTapChain();
    if (!m_keyTap) {
        const pvl::EventTapRequest request{
            pvl::EventTapLocation::HID, pvl::EventTapPlacement::HeadInsert, pvl::EventTapOptions::Default,
            pvl::tapEventMaskBit(pvl::TapEventType::KeyDown) | pvl::tapEventMaskBit(pvl::TapEventType::KeyUp)};
        m_keyTap = chain.createTap(request, [this](pvl::InputTap&, pvl::TapEventType type, pvl::TapEvent& e) {
            const int key = int(e.integerValueField(pvl::TapEventField::KeyboardEventKeycode));
            if (!isVisible() || !isClosingKey(key, e.flags()))
                return &e;
            if (type == pvl::TapEventType::KeyDown)
                QMetaObject::invokeMethod(
                    this, [this] { closeOverlay(); }, Qt::QueuedConnection);
            return static_cast<pvl::TapEvent*>(nullptr);
        });
        if (m_keyTap)
            m_keyTap->addToRunLoop();
    }
    if (!m_keyTap || !m_keyGrabs.isEmpty())
        return;
    // Claimed: while the overlay shows, these keys are the program's even when the main
    // thread is too busy to answer for them in time (drawing the overlay, say), so none
    // of them reaches the window beneath.
    const auto closingKey = [](int keyCode, quint64 modifiers) {
        pvl::EventGrab grab{pvl::EventGrab::Kind::Key, 0, keyCode, modifiers};
        grab.claimed = true;
        return grab;
    };
    m_keyGrabs = chain.replaceGrabs({},
                                    {closingKey(kStrokeEscapeKey, 0), closingKey(kStrokeWKey, kStrokeCommand),
                                     closingKey(kStrokeHKey, kStrokeCommand)},
                                    m_keyTap);
    // The grabs are in place (taken at once): from here a closing key ends the drawing.
    PVLLog("DRAW", "closing keys held");
}

void PVLStrokeWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_keyGrabs.isEmpty())
        pvl::eventTapChain().replaceGrabs(std::exchange(m_keyGrabs, {}), {}, m_keyTap);
}

void PVLStrokeWindow::closeOverlay()
{
    if (!isVisible())
        return;
    m_drawView->cancelRecording();
    // The held button follows the pointer no more: the drawing is over until the next press.
    m_n.endDrawingRequest();
    hide();
}
