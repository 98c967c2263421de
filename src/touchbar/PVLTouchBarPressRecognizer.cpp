/*
 * Recognizes a long press by watching the view's mouse and touch events through an event filter
 * and timing them. A press starts a timer, and the timer, not an event, moves the state to Began.
 * Moving too far or releasing cancels that timer. The filter returns false on every path, so the
 * view still receives its events.
 */
#include "touchbar/PVLTouchBarPressRecognizer.h"

#include <QLineF>
#include <QMouseEvent>
#include <QTouchEvent>

PVLTouchBarPressRecognizer::PVLTouchBarPressRecognizer(QWidget* view, Action action)
    : QObject(view), m_view(view), m_action(std::move(action))
{
    if (view)
        view->installEventFilter(this);
}

PVLTouchBarPressRecognizer::~PVLTouchBarPressRecognizer()
{
    m_timer.cancel();
}

void PVLTouchBarPressRecognizer::enter(State state)
{
    m_state = state;
    if (m_action)
        m_action(*this);
}

void PVLTouchBarPressRecognizer::pressed(const QPointF& at)
{
    // A second press without a release restarts the wait from the new point.
    m_timer.cancel();
    m_down = true;
    m_pressedAt = at;
    m_state = State::Possible;
    QPointer<PVLTouchBarPressRecognizer> self(this);
    m_timer = pvl::clock().callAfter(m_minimumPressDuration, [self] {
        // The timer may fire after the press has ended or the object has gone, so all three are
        // checked.
        if (self && self->m_down && self->m_state == State::Possible)
            self->enter(State::Began);
    });
}

void PVLTouchBarPressRecognizer::moved(const QPointF& at)
{
    if (!m_down || m_state != State::Possible)
        return;
    // Measured in a straight line from the press point: 6 across and 8 down is exactly 10 and
    // still allowed. Once the press has begun, movement no longer matters.
    if (QLineF(m_pressedAt, at).length() > kAllowableMovement) {
        m_timer.cancel();
        m_down = false;
        m_state = State::Failed;
    }
}

void PVLTouchBarPressRecognizer::released()
{
    m_timer.cancel();
    // Read before m_down is cleared. A press that failed by moving has m_down false already, so
    // its release is silent.
    const bool began = m_down && m_state == State::Began;
    m_down = false;
    if (began)
        enter(State::Ended);
    m_state = State::Possible;
}

bool PVLTouchBarPressRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton)
            pressed(e->position());
        break;
    }
    case QEvent::MouseMove:
        moved(static_cast<QMouseEvent*>(event)->position());
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            released();
        break;
    case QEvent::TouchBegin: {
        auto* e = static_cast<QTouchEvent*>(event);
        // A touch that starts with several points at once does not start a press.
        if (e->points().size() == 1)
            pressed(e->points().first().position());
        break;
    }
    case QEvent::TouchUpdate: {
        auto* e = static_cast<QTouchEvent*>(event);
        if (!e->points().isEmpty())
            moved(e->points().first().position());
        break;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        released();
        break;
    default:
        break;
    }
    return false;
}
