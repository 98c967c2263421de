/*
 * Turns a button press or scroll over the field into one trigger number and hands it to the owner.
 * Enter and leave events switch recording on and off through mouseEntered and mouseExited. Press,
 * wheel and context-menu events set m_tag and then run m_action. Posted Yarrow clicks end the same
 * way but are checked against m_currentlyFetchingClick, because they do not arrive through the
 * widget's own events.
 */
#include "input/mouse/PVLMouseClickRecognizer.h"

#include "app/PVLLog.h"
#include "input/mouse/PVLEventHandler.h"
#include "platform/core/NotificationCenter.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <bit>

namespace {

constexpr const char* kTag = "MOUSE";
constexpr qint64 kFirstButtonTrigger = 1000;
constexpr qint64 kRightButtonTrigger = 1001;
constexpr qint64 kWheelLeft = 999;
constexpr qint64 kWheelRight = 998;
constexpr qint64 kWheelDown = 996;
constexpr qint64 kWheelUp = 997;
constexpr double kCornerRadius = 8;

} // namespace

PVLMouseClickRecognizer::PVLMouseClickRecognizer(PVLEventHandler* eventHandler, QWidget* parent)
    : QLineEdit(parent), m_eventHandler(eventHandler)
{
    setReadOnly(true);
    setAttribute(Qt::WA_Hover);
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    const pvl::ObserverId id =
        center.addObserver(QLatin1String(kYarrowClickNotification), nullptr, [this](const pvl::Notification& n) {
            yarrowClickEventReceived(n.userInfo.value(QStringLiteral("button")).toLongLong());
        });
    m_observer = pvl::ScopedObserver(center, id);
}

PVLMouseClickRecognizer::~PVLMouseClickRecognizer()
{
    // The observer's callback captures this, so it is dropped before anything else is torn down.
    m_observer.reset();
    // The handler's other-button processing and scroll tap come back with the field gone.
    standAside(false);
}

// Leaving turns the two switches back in the reverse of the order in which entering turned them
// off.
void PVLMouseClickRecognizer::standAside(bool recording)
{
    if (!m_eventHandler)
        return;
    if (recording) {
        m_eventHandler->disableMouseClickFetch();
        m_eventHandler->disableEventTapScroll();
    } else {
        m_eventHandler->enableEventTapScroll();
        m_eventHandler->enableMouseClickFetch();
    }
}

void PVLMouseClickRecognizer::mouseEntered()
{
    standAside(true);
    m_currentlyFetchingClick = true;
    PVLLog(kTag, "EXIT");
    update();
}

void PVLMouseClickRecognizer::mouseExited()
{
    standAside(false);
    m_currentlyFetchingClick = false;
    update();
}

// Callers set m_tag first, because the action is given only the field and finds the result in
// tag().
void PVLMouseClickRecognizer::report(const char* what)
{
    if (m_action)
        m_action(this);
    PVLLog(kTag, "%1", QString::fromLatin1(what));
}

void PVLMouseClickRecognizer::recordButton(int button)
{
    m_tag = kFirstButtonTrigger + button;
    report(button == 0 ? "LEFT" : button == 1 ? "RIGHT" : "Other");
}

void PVLMouseClickRecognizer::menuForEvent()
{
    m_tag = kRightButtonTrigger;
    report("MENU");
}

// A diagonal scroll reports twice and the vertical direction stays in tag(): with -3 and 5 the
// action runs for 999, then for 997.
void PVLMouseClickRecognizer::scrollWheel(double horizontal, double vertical)
{
    if (horizontal != 0) {
        m_tag = horizontal < 0 ? kWheelLeft : kWheelRight;
        report("SCROLL");
    }
    if (vertical != 0) {
        m_tag = vertical < 0 ? kWheelDown : kWheelUp;
        report("SCROLL");
    }
}

// A notification without a "button" value reads as 0 and is dropped; button 4 gives 1004.
void PVLMouseClickRecognizer::yarrowClickEventReceived(qint64 button)
{
    if (!m_currentlyFetchingClick || button == 0)
        return;
    m_tag = kFirstButtonTrigger + button;
    if (m_action)
        m_action(this);
}

void PVLMouseClickRecognizer::enterEvent(QEnterEvent* event)
{
    mouseEntered();
    QLineEdit::enterEvent(event);
}

void PVLMouseClickRecognizer::leaveEvent(QEvent* event)
{
    mouseExited();
    QLineEdit::leaveEvent(event);
}

void PVLMouseClickRecognizer::mousePressEvent(QMouseEvent* event)
{
    // Qt's buttons are bits in the order of the event numbering: left, right, middle,
    // then back, forward and the extra buttons.
    const auto bits = quint32(event->button());
    // The position of the lowest set bit is the button number: Qt's middle button is 4, so its two
    // trailing zeros give trigger 1002. With no bit set the count would be 32, so that case is
    // skipped.
    if (bits != 0)
        recordButton(std::countr_zero(bits));
    event->accept();
}

void PVLMouseClickRecognizer::wheelEvent(QWheelEvent* event)
{
    // Many wheel mice give no pixel delta, so the angle stands in; scrollWheel uses only the sign,
    // so the differing units do not matter.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    scrollWheel(delta.x(), delta.y());
    event->accept();
}

void PVLMouseClickRecognizer::contextMenuEvent(QContextMenuEvent* event)
{
    menuForEvent();
    event->accept();
}

void PVLMouseClickRecognizer::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLineEdit paints, as two painters cannot be
        // active on one widget at once.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(rounded,
                         m_currentlyFetchingClick ? QColor::fromRgbF(0.652f, 0.632f, 0.572f)
                                                  : QColor::fromRgbF(0.722f, 0.722f, 0.722f));
    }
    QLineEdit::paintEvent(event);
}
