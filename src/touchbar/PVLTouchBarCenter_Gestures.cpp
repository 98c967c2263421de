// Swipes on the program's bar and anywhere on the Touch Bar, the gesture bars they show,
// long presses on items and the mouse mode's cursor.

#include "touchbar/PVLTouchBarCenter.h"

#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarBuild.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarButtonCell.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarCursor.h"
#include "touchbar/PVLTouchBarGestureRecognizer.h"
#include "touchbar/PVLTouchBarHaptics.h"
#include "touchbar/PVLTouchBarHost.h"
#include "touchbar/PVLTouchBarPanRecognizer.h"
#include "touchbar/PVLTouchBarPressRecognizer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace {

// Gestures with either of these two action values go to the host's script handler together with
// the swipe's numbers; see performActionForGesture.
constexpr qint64 kAppleScriptInBackground = 195;
constexpr qint64 kJavaScriptInBackground = 252;
// Taken off the cursor's x in moveMouseCursorToPosition and added back in postMouseActivity, both
// only while m_hideControlStrip is 0. The two uses must stay matched, or posted events land beside
// the drawn cursor.
constexpr double kControlStripShift = 80;

bool defaultsBool(const char* key)
{
    return pvl::UserDefaults::standard().boolForKey(QLatin1String(key));
}

// The trigger a long press fires: the `trait` text of the row's Trait.
QString namedTriggerOf(const Gesture* row)
{
    // A missing row or a row without a Trait gives an empty string, which pressAndHold takes as
    // nothing to fire for ordinary items.
    const Trait* trait = row ? row->trait() : nullptr;
    return trait ? trait->trait() : QString();
}

// Feeds the pan recognisers from what reaches the container and the views in it:
// touches of a touch screen, and mouse drags with the middle button as two fingers and
// with the right button as three. The drags are taken from the views they land on.
class SwipeInput : public QObject
{
public:
    explicit SwipeInput(PVLTouchBarCenter& center) : m_center(center)
    {
        // The filter sits on the application because a drag can land on any child of the
        // container, and a filter on the container alone would not see events delivered to its
        // children.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return mouse(watched, static_cast<QMouseEvent*>(event));
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return touch(watched, static_cast<QTouchEvent*>(event));
        default:
            return false;
        }
    }

private:
    // Returns the container only when the event's receiver is the container itself or a widget
    // inside it. An application filter also sees events sent to objects that are not widgets;
    // those fail the cast and pass through untouched.
    QWidget* containerOf(QObject* watched) const
    {
        QWidget* container = m_center.touchBarContainerView();
        auto* w = qobject_cast<QWidget*>(watched);
        if (!container || !w || !(w == container || container->isAncestorOf(w)))
            return nullptr;
        return container;
    }

    void feed(int touches, double x)
    {
        // All three recognisers get the same finger count and x, whatever number each one
        // requires. The pointers are used unchecked, so setupGestures must have filled every slot
        // before this filter exists.
        for (int n = 2; n <= 4; ++n)
            m_center.swipeGesture(n)->touchesMoved(touches, x);
    }
    void lift()
    {
        for (int n = 2; n <= 4; ++n)
            m_center.swipeGesture(n)->touchesEnded();
    }

    // m_touches is the drag's state: 0 when idle, otherwise the finger count the held button
    // stands for. Returning true keeps the event from the view under the pointer.
    bool mouse(QObject* watched, QMouseEvent* e)
    {
        QWidget* container = containerOf(watched);
        if (!container)
            return false;
        // The event's own position is relative to the view it landed on, so the global position is
        // mapped to give one x scale for the whole container.
        const double x = container->mapFromGlobal(e->globalPosition()).x();
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            // While a drag runs, a further press is swallowed without changing the drag. With no
            // drag running, a press of another button, such as the left one, goes on to the views
            // as usual.
            if (m_touches != 0 || (e->button() != Qt::MiddleButton && e->button() != Qt::RightButton))
                return m_touches != 0;
            m_button = e->button();
            m_touches = e->button() == Qt::MiddleButton ? 2 : 3;
            feed(m_touches, x);
            return true;
        }
        if (m_touches == 0)
            return false;
        if (e->type() == QEvent::MouseMove) {
            feed(m_touches, x);
            return true;
        }
        // Only the button that began the drag ends it. If the right button is released during a
        // middle-button drag, the event is swallowed and the two-finger drag goes on.
        if (e->button() == m_button) {
            m_touches = 0;
            lift();
        }
        return true;
    }

    // Touches are only observed: each path returns false, so the views still receive the event.
    bool touch(QObject* watched, QTouchEvent* e)
    {
        QWidget* container = containerOf(watched);
        if (!container)
            return false;
        if (e->type() == QEvent::TouchEnd || e->type() == QEvent::TouchCancel) {
            lift();
            return false;
        }
        int down = 0;
        double sum = 0;
        for (const QEventPoint& p : e->points()) {
            // A lifted finger is still listed in the event that reports its release, so it is
            // skipped. With fingers at 100 and 140 and a third just released, the recognisers get
            // two touches at x 120.
            if (p.state() == QEventPoint::Released)
                continue;
            ++down;
            sum += container->mapFromGlobal(p.globalPosition()).x();
        }
        // This also keeps the mean below from dividing by zero when no finger is left down.
        if (down == 0)
            lift();
        else
            feed(down, sum / down);
        return false;
    }

    PVLTouchBarCenter& m_center;
    int m_touches = 0;
    Qt::MouseButton m_button = Qt::NoButton;
};

} // namespace

// ---- swipes on the program's bar

void PVLTouchBarCenter::setupGestures()
{
    // The recogniser for n fingers lives in slot n - 2. The slots are filled before SwipeInput is
    // made, since its feed and lift use them without a null check.
    for (int n = 2; n <= 4; ++n) {
        m_swipeGestures[size_t(n - 2)] = std::make_unique<PVLTouchBarPanRecognizer>(
            n, m_containerView, [this](PVLTouchBarPanRecognizer& r) { pan(r); });
    }
    // Qt delivers touch events only to widgets that carry this attribute.
    m_containerView->setAttribute(Qt::WA_AcceptTouchEvents);
    m_swipeInput = std::make_unique<SwipeInput>(*this);
}

PVLTouchBarPanRecognizer* PVLTouchBarCenter::swipeGesture(int touches) const
{
    // Finger counts outside 2 to 4 have no slot and give null instead of an index out of range.
    if (touches < 2 || touches > 4)
        return nullptr;
    return m_swipeGestures[size_t(touches - 2)].get();
}

PVLTouchBarButton* PVLTouchBarCenter::gestureButton() const
{
    return static_cast<PVLTouchBarButton*>(m_gestureButton.data());
}

PVLTouchBarButton* PVLTouchBarCenter::gestureButton2() const
{
    return static_cast<PVLTouchBarButton*>(m_gestureButton2.data());
}

// Makes the bar hidden and disabled, as a child of the container, which therefore deletes it if
// nobody else does. Callers set the frame again, show it and raise it when a gesture starts.
PVLTouchBarButton* PVLTouchBarCenter::makeGestureBar()
{
    auto* bar = new PVLTouchBarButton(m_containerView);
    bar->hide();
    bar->setTitle(QString(47, QChar(0x2500)));
    bar->setBackgroundColor(Qt::black);
    bar->setFrame(QRectF(m_containerView->rect()));
    bar->setEnabled(false);
    return bar;
}

void PVLTouchBarCenter::setItemViewsHidden(bool hidden)
{
    for (Gesture* row : previousButtons()) {
        QWidget* view = viewForGesture(row->uniqueIdentifier());
        // A view with no parent would become a window of its own when shown.
        if (view && view->parentWidget())
            view->setHidden(hidden);
    }
}

// Makes the current place the new origin of the swipe: start and last become the same fraction of
// the bar's width, and the direction is forgotten. At x 300 on a bar 1200 wide both become 0.25; a
// bar without width gives 0.
void PVLTouchBarCenter::recordPosition(const PVLTouchBarPanRecognizer& r)
{
    const double width = m_containerView->width();
    const double x = width > 0 ? r.locationX() / width : 0;
    if (r.numberOfTouchesRequired() >= 2 && r.numberOfTouchesRequired() <= 4) {
        PVLTouchBarSwipeTrack& track = m_swipeTracks[size_t(r.numberOfTouchesRequired() - 2)];
        track.last = x;
        track.start = x;
    }
    m_lastDirection = 0;
}

void PVLTouchBarCenter::hideGestureBar2()
{
    // Runs from both the timer and the end of a pan, so the bar may already be gone; deleting null
    // does nothing.
    delete m_gestureButton.data();
    m_gestureButton = nullptr;
}

// Runs on each callback of the three recognisers. Began sets the origin and swaps the items for
// the gesture bar, Changed may fire a trigger, and any other state brings the items back.
void PVLTouchBarCenter::pan(PVLTouchBarPanRecognizer& r)
{
    using State = PVLTouchBarPanRecognizer::State;
    // Each callback restarts the three seconds, so the timer removes the bar only after the
    // recognisers have been silent that long.
    m_hideGestureBarBlock2.cancel();
    m_hideGestureBarBlock2 = laterTimer(3.0, [](PVLTouchBarCenter& c) { c.hideGestureBar2(); });
    if (!m_gestureButton)
        m_gestureButton = makeGestureBar();

    switch (r.state()) {
    case State::Began:
        pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLTouchBarButtonCell::kRevertHighlight), this);
        recordPosition(r);
        setItemViewsHidden(true);
        gestureButton()->setFrame(QRectF(m_containerView->rect()));
        m_gestureButton->show();
        m_gestureButton->raise();
        return;
    case State::Changed:
        break;
    default:
        // Ended, and also cancelled or failed: a pan that stops for any reason gives the
        // bar its items back.
        setItemViewsHidden(false);
        hideGestureBar2();
        return;
    }

    const double width = m_containerView->width();
    if (width <= 0)
        return;
    const int n = r.numberOfTouchesRequired();
    if (n < 2 || n > 4)
        return;
    const double x = r.locationX() / width;
    PVLTouchBarSwipeTrack& track = m_swipeTracks[size_t(n - 2)];
    // Direction 1 goes with growing x and 2 with shrinking x. When the finger turns back, the
    // origin moves to the turning point: with direction 1, last 0.60 and x now 0.55, start and
    // last both become 0.55. As track is a reference, the step below already sees the new values.
    if ((m_lastDirection == 1 && track.last > x) || (m_lastDirection == 2 && x > track.last))
        recordPosition(r);
    // Only enabled triggers take part, whatever the number of fingers.
    const auto first = [this](qint64 type) -> Gesture* {
        for (Gesture* row : m_host.findSwipeRows(type, false)) {
            if (row->enabledNew())
                return row;
        }
        return nullptr;
    };
    // The step is given the first enabled trigger for each of the two directions; either may be
    // null.
    const PVLTouchBarSwipeStep step =
        pvlTouchBarSwipeStep(track, x, first(pvlTouchBarSwipeType(n, true)), first(pvlTouchBarSwipeType(n, false)));
    if (step.direction == 0)
        return;
    // The direction is kept even when no trigger belongs to it, because the turn-back check above
    // depends on it.
    m_lastDirection = step.direction;
    if (step.trigger)
        performActionForGesture(step.trigger, step.relative, step.absolute);
}

// The two numbers reach only the script actions; for other actions the host performs the row
// without them.
void PVLTouchBarCenter::performActionForGesture(Gesture* row, double relative, double absolute)
{
    if (!row)
        return;
    const qint64 action = row->action();
    if (action != kAppleScriptInBackground && action != kJavaScriptInBackground) {
        m_host.performActionForGesture(row);
        return;
    }
    // The reply may come after this object or the row has been deleted. The callback therefore
    // holds a guarded pointer and the row's identifier, and looks the row up again instead of
    // keeping its address.
    QPointer<PVLTouchBarCenter> self(this);
    const QString uuid = row->uniqueIdentifier();
    m_host.runScriptHandler(row->launchPath(), QStringLiteral("pvlWidgetSliderMoved"), {relative, absolute},
                            action == kJavaScriptInBackground, [self, uuid](const QString& reply) {
                                if (!reply.isEmpty())
                                    PVLLog("TB", "apple script responded %1", reply);
                                if (!self)
                                    return;
                                Gesture* g = self->m_host.findGestureWithUUID(uuid);
                                if (!g)
                                    return;
                                QList<Gesture*> children = g->children();
                                if (children.isEmpty())
                                    return;
                                // Children run in ascending order(), and the stable sort leaves
                                // those with equal values in their list order. Orders 2, 1, 1 run
                                // as the two 1s, then the 2. An empty reply does not stop them; it
                                // is merely not logged.
                                std::stable_sort(
                                    children.begin(), children.end(),
                                    [](const Gesture* a, const Gesture* b) { return a->order() < b->order(); });
                                self->m_host.performActionForGestureChildren(children);
                            });
}

// ---- the gesture bar of swipes anywhere on the bar

void PVLTouchBarCenter::startGestureRecognizer(std::unique_ptr<pvl::TouchBarReportSource> source)
{
    m_gestureRecognizer = std::make_unique<PVLTouchBarGestureRecognizer>(*this, m_host, std::move(source));
    m_gestureRecognizer->registerCallbacks();
}

bool PVLTouchBarCenter::showGestureBarIfNecessary()
{
    // Each call puts the hiding off by another second, so the bar stays while calls keep coming.
    m_hideGestureBarBlock.cancel();
    m_hideGestureBarBlock = laterTimer(1.0, [](PVLTouchBarCenter& c) { c.hideGestureBar(); });
    // A bar that already exists is only raised. Saving the visibility again here would overwrite
    // the state from before the gesture with the one the gesture itself caused.
    if (m_gestureButton2) {
        m_gestureButton2->show();
        m_gestureButton2->raise();
        return true;
    }
    m_gestureButton2 = makeGestureBar();
    // The old visibility must be read and saved before makeTouchBarVisible changes it, since
    // hideGestureBar relies on both.
    m_tbWasVisibleBeforeGesture = touchbarVisible();
    saveVisibilityState();
    makeTouchBarVisible(false);
    gestureButton2()->setFrame(QRectF(m_containerView->rect()));
    m_gestureButton2->show();
    m_gestureButton2->raise();
    setItemViewsHidden(true);
    return true;
}

void PVLTouchBarCenter::hideGestureBar()
{
    // Without a bar no visibility was saved for this gesture, so there is nothing to restore.
    if (!m_gestureButton2)
        return;
    delete m_gestureButton2.data();
    m_gestureButton2 = nullptr;
    restoreVisibilityState();
    if (m_gestureRecognizer)
        m_gestureRecognizer->reset();
    // If the program's bar was showing before the gesture, its items return at once; otherwise
    // they return 0.2 seconds after the earlier state has been restored.
    if (m_tbWasVisibleBeforeGesture)
        setItemViewsHidden(false);
    else
        later(0.2, [](PVLTouchBarCenter& c) { c.setItemViewsHidden(false); });
}

// ---- long presses

void PVLTouchBarCenter::pressAndHold(PVLTouchBarPressRecognizer& p, Gesture* explicitGesture)
{
    using State = PVLTouchBarPressRecognizer::State;
    // Only Began starts anything. The three end states stop both the pending first repeat and the
    // running one, while other states leave them alone.
    if (p.state() != State::Began) {
        if (p.state() == State::Ended || p.state() == State::Cancelled || p.state() == State::Failed) {
            m_repeatStart.cancel();
            m_repeatTimer.cancel();
        }
        return;
    }
    QWidget* view = p.view();
    auto* button = qobject_cast<PVLTouchBarButton*>(view);
    // A gesture passed in by the caller wins over the one the button represents.
    Gesture* row = explicitGesture ? explicitGesture : (button ? button->representedObject() : nullptr);
    // The control strip's item is settled here and never reaches the repeat handling: without a
    // row it toggles the global showing, with one it fires the named trigger.
    if (button && button->tag() == kControlStripButtonTag) {
        if (!row) {
            toggleShowGlobal();
            return;
        }
        const QString name = namedTriggerOf(row);
        m_host.triggerNamedTrigger(
            name, [name](const QString&) { PVLLog("ControlStrip", "DID TRIGGER NAMED TRIGGER %1", name); });
        return;
    }
    if (!row)
        return;
    const double rate = row->repeatRate();
    const double delay = row->repeatDelay();
    // A repeating row fires its button's action rather than a named trigger. With a delay of 0.5
    // and a rate of 0.1, the first action comes after 0.5 seconds and the repeats then follow
    // every 0.1.
    if (rate > 0.001) {
        // The recogniser and the button can both be deleted before the timers fire, so the
        // callbacks hold guarded pointers.
        QPointer<PVLTouchBarPressRecognizer> press(&p);
        QPointer<PVLTouchBarButton> target(button);
        m_repeatStart.cancel();
        m_repeatStart = laterTimer(delay, [press, target, rate](PVLTouchBarCenter& c) {
            // A press that has left Began by the time the delay is over starts no repeat.
            if (!press || press->state() != State::Began)
                return;
            c.m_build->triggerAction(target.data());
            c.m_repeatTimer.cancel();
            QPointer<PVLTouchBarCenter> self(&c);
            c.m_repeatTimer = pvl::clock().callEvery(rate, 0, [self, target] {
                if (self)
                    self->m_build->triggerAction(target.data());
            });
        });
        return;
    }
    const QString name = namedTriggerOf(row);
    // With no named trigger the press ends here, before any haptic feedback is given.
    if (name.isEmpty())
        return;
    if (!defaultsBool("PVLTouchBarHapticGlobal"))
        PVLTouchBarHaptics::actuatey(
            int(pvl::UserDefaults::standard().integerForKey(QStringLiteral("PVLTouchBarHapticFeedback"))), false, true);
    m_host.triggerNamedTrigger(name, [](const QString& result) { PVLLog("TB", "got result %1", result); });
}

// ---- mouse mode

PVLTouchBarCursor* PVLTouchBarCenter::tbCursor() const
{
    return m_tbCursor.data();
}

void PVLTouchBarCenter::moveMouseCursorToPosition(double x, double screenWidth, int screen, double inset)
{
    // The arguments are stored before the width check, so they are remembered even when no cursor
    // can be placed.
    m_lastPosition = x;
    m_lastScreenWidth = screenWidth;
    m_lastScreen = screen;
    m_lastInset = inset;
    const double span = screenWidth - 2 * inset;
    // Written as a negation so that a NaN span is turned away along with zero and negative ones,
    // before the division below.
    if (!(span > 0))
        return;
    if (!m_tbCursor) {
        m_tbCursor = new PVLTouchBarCursor(m_containerView);
        m_tbCursor->setAttribute(Qt::WA_StyledBackground);
        m_tbCursor->setStyleSheet(
            QStringLiteral("background-color: rgba(255, 230, 71, 195); border: 1px solid black; border-radius: 10px;"));
        m_tbCursor->setGeometry(0, 0, 15, 10);
    }
    // Maps the screen's width without its insets onto the bar. With a screen of 1440, an inset of
    // 20 and a bar of 1000, x 720 becomes 700 * 1000 / 1400 = 500, or 420 once the control strip's
    // shift is taken off.
    double cursorX = (x - inset) * m_touchbarScreenSize.width() / span;
    if (m_hideControlStrip == 0)
        cursorX -= kControlStripShift;
    // This frame, not the widget's rounded geometry, is what postMouseActivity reads, so it must
    // be set before the post below.
    m_tbCursorFrame = QRectF(cursorX, 5, 20, 20);
    m_tbCursor->setGeometry(m_tbCursorFrame.toRect());
    m_tbCursor->show();
    m_tbCursor->raise();
    // Between touchBarMouseDown and touchBarMouseUp, each placed move is posted as well.
    if (m_didClickTouchBar)
        postMouseActivity(6);
}

void PVLTouchBarCenter::hideMouseCursor()
{
    // The cursor is kept and its frame stays valid, so the next move shows the same widget again.
    if (m_tbCursor)
        m_tbCursor->hide();
}

void PVLTouchBarCenter::postMouseActivity(int activity)
{
    // Posts the middle of the cursor horizontally and its top edge vertically. A frame at 420 with
    // width 20 gives 430, and 510 with the shift added back. Without a cursor the frame is empty
    // and x starts from 0.
    const QRectF frame = m_tbCursor ? m_tbCursorFrame : QRectF();
    double x = std::round(frame.x() + frame.width() / 2);
    if (m_hideControlStrip == 0)
        x += kControlStripShift;
    m_presenter.postEventWithMouseActivity(activity, x, frame.y());
}

void PVLTouchBarCenter::touchBarMouseDown()
{
    // The press is posted at the cursor's last place; the flag then makes later moves post too,
    // until touchBarMouseUp clears it.
    postMouseActivity(1);
    m_didClickTouchBar = true;
}

void PVLTouchBarCenter::touchBarMouseUp()
{
    postMouseActivity(2);
    m_didClickTouchBar = false;
}
