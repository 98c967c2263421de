/*
 * Turns a stream of touch counts and positions into pan states, passing each reported state to the
 * action through enter. The first report with the right count sets the origin, later ones are
 * measured against it, and touchesEnded closes the pan.
 */
#include "touchbar/PVLTouchBarPanRecognizer.h"

#include <cmath>

PVLTouchBarPanRecognizer::PVLTouchBarPanRecognizer(int touchesRequired, QWidget* view, Action action)
    : m_touchesRequired(touchesRequired), m_view(view), m_action(std::move(action))
{ }

void PVLTouchBarPanRecognizer::enter(State state)
{
    m_state = state;
    if (m_action)
        m_action(*this);
}

void PVLTouchBarPanRecognizer::touchesMoved(int touches, double x)
{
    if (touches != m_touchesRequired) {
        if (m_state == State::Began || m_state == State::Changed)
            enter(State::Cancelled);
        // After a change of count, the next matching report sets a new origin.
        m_state = State::Possible;
        m_tracking = false;
        return;
    }
    m_x = x;
    if (!m_tracking) {
        m_tracking = true;
        m_startX = x;
        m_state = State::Possible;
        return;
    }
    if (m_state == State::Possible) {
        // From an origin of 100, x = 102 stays possible and x = 97 begins. That move is reported
        // as Began alone, without a Changed.
        if (std::abs(x - m_startX) >= kMinimumDistance)
            enter(State::Began);
        return;
    }
    enter(State::Changed);
}

void PVLTouchBarPanRecognizer::touchesEnded()
{
    const bool running = m_state == State::Began || m_state == State::Changed;
    m_tracking = false;
    if (running)
        enter(State::Ended);
    // Reset after the action has run, so the action still reads Ended; it must not destroy the
    // recognizer.
    m_state = State::Possible;
}
