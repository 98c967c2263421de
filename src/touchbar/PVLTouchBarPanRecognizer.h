#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// A horizontal pan with a fixed number of touches on a view of the bar. It is fed the
// number of touches down and their mean x in the view's coordinates; it begins once the
// touches have moved 3 points from where they landed, reports every further move as a
// change, ends when they lift, and is cancelled when the number of touches changes
// while it runs. Its action hears each of those states; afterwards it is possible again.
class PVLTouchBarPanRecognizer
{
public:
    enum class State
    {
        Possible,
        Began,
        Changed,
        Ended,
        Cancelled,
        Failed
    };
    using Action = std::function<void(PVLTouchBarPanRecognizer&)>;
    static constexpr double kMinimumDistance = 3;

    PVLTouchBarPanRecognizer(int touchesRequired, QWidget* view, Action action);

    int numberOfTouchesRequired() const { return m_touchesRequired; }
    State state() const { return m_state; }
    QWidget* view() const { return m_view; }
    // The touches' mean x in the view.
    double locationX() const { return m_x; }

    void touchesMoved(int touches, double x);
    void touchesEnded();

private:
    void enter(State state);

    int m_touchesRequired;
    QPointer<QWidget> m_view;
    Action m_action;
    State m_state = State::Possible;
    bool m_tracking = false;
    double m_startX = 0;
    double m_x = 0;
};
