#pragma once

#include "platform/core/Clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

// A long press on one view of the bar: a primary press (mouse or one touch) held for
// half a second (or the duration set) on the program's clock without moving more than
// 10 points begins it; the release ends it. Its action hears the beginning and the end;
// a press released early or moved away fails without being heard. The view's own
// handling of the press is left alone.
class PVLTouchBarPressRecognizer : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Possible,
        Began,
        Ended,
        Cancelled,
        Failed
    };
    using Action = std::function<void(PVLTouchBarPressRecognizer&)>;
    static constexpr double kMinimumPressDuration = 0.5;
    static constexpr double kAllowableMovement = 10;

    // Watches the view's events; it goes with the view.
    PVLTouchBarPressRecognizer(QWidget* view, Action action);
    ~PVLTouchBarPressRecognizer() override;

    void setAction(Action action) { m_action = std::move(action); }
    // How long a press is held before it begins (half a second unless set).
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds; }
    double minimumPressDuration() const { return m_minimumPressDuration; }
    State state() const { return m_state; }
    QWidget* view() const { return m_view; }

    // The input, also for tests: a press at a point of the view, a move, the release.
    void pressed(const QPointF& at);
    void moved(const QPointF& at);
    void released();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enter(State state);

    QPointer<QWidget> m_view;
    Action m_action;
    State m_state = State::Possible;
    double m_minimumPressDuration = kMinimumPressDuration;
    bool m_down = false;
    QPointF m_pressedAt;
    pvl::Timer m_timer;
};
