/*
 * Turns raw touch frames from several kinds of trackpad and from tablets into calls to the gesture
 * recognisers. The device callbacks lead to callback(), which under the frame lock applies a
 * pending reset, takes a settings snapshot, counts the fingers and, with thumb filtering on, drops
 * palms, thumbs and edge touches. What remains goes to tpCallback(), which thins out touch frames
 * and picks a recogniser by finger count. A frame whose contacts are all filtered out stands for a
 * lift, and flags kept between frames stop the real lift after it from being delivered again.
 * Button changes take their own path through testCallback().
 */
#include "input/trackpad/PVLContactPipeline.h"

#include "app/PVLLog.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadRecognizers.h"
#include "platform/core/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

double now()
{
    return pvl::clock().now();
}

PVLContactPipeline* pipeline(void* context)
{
    return static_cast<PVLContactPipeline*>(context);
}

// The trigger class of a frame source.
int trackpadTypeOf(int source)
{
    switch (source) {
    case PVLFrameSource::wacom:
        return 6;
    case PVLFrameSource::magicTrackpad2:
        return -20;
    case PVLFrameSource::magicTrackpad:
        return 5;
    default:
        return 4;
    }
}

bool isForceSource(int source)
{
    return source == PVLFrameSource::forceTouch || source == PVLFrameSource::magicTrackpad2 ||
        source == PVLFrameSource::touchBarTrackpad;
}

// Only these kinds go on to the shape and position tests of isFingerThumb(); a contact of another
// kind is never taken for a thumb.
bool isThumbCandidateKind(int kind)
{
    return kind == 1 || kind == 6 || kind == 7 || kind == 12;
}

// Trigger type "11 Finger Tap / Whole Hand".
constexpr qint64 kWholeHandTap = 199;

// Stands in until setObserver() is called, so m_observer is never null and the frame code can call
// it without a check.
PVLGestureObserver& nobody()
{
    static PVLGestureObserver none;
    return none;
}

} // namespace

// Starts with default settings, so a frame that arrives before the first publishSettings() still
// has a snapshot to read. The gesture state is initialised before attach() hands the pipeline to
// the recognisers.
PVLContactPipeline::PVLContactPipeline(PVLTouchEnvironment& environment, PVLTrackpadRecognizers& recognizers)
    : m_env(environment),
      m_rec(recognizers),
      m_observer(&nobody()),
      m_settings(std::make_shared<const PVLTouchSettings>())
{
    m_gesture.initialise(now());
    m_rec.attach(*this, *m_observer);
}

void PVLContactPipeline::setObserver(PVLGestureObserver& observer)
{
    m_observer = &observer;
    // Attached again so that the recognisers report to the same observer as the pipeline. The
    // observer is held by address and must outlive its use here.
    m_rec.attach(*this, observer);
}

// ---- entries

int PVLContactPipeline::magictrackpadCallback(pvl::MultitouchDevice* d, const MultitouchContact* c, int n, double ts,
                                              int, void* ctx)
{
    auto* p = pipeline(ctx);
    // Both flags are set before the frame is handled, because the thumb test reads
    // magicTrackpad2InUse to choose its central area. callback() clears magicTrackpadInUse again
    // on the first frame it handles from another source.
    p->m_shared.magicTrackpad2InUse = false;
    p->m_shared.magicTrackpadInUse = true;
    return p->entry(PVLFrameSource::magicTrackpad, d, c, n, ts, false, 0);
}

int PVLContactPipeline::forceTouchCallback(pvl::MultitouchDevice* d, const MultitouchContact* c, int n, double ts, int,
                                           void* ctx)
{
    return pipeline(ctx)->entry(PVLFrameSource::forceTouch, d, c, n, ts, true, 1.0);
}

int PVLContactPipeline::magicTrackpad2Callback(pvl::MultitouchDevice* d, const MultitouchContact* c, int n, double ts,
                                               int, void* ctx)
{
    return pipeline(ctx)->entry(PVLFrameSource::magicTrackpad2, d, c, n, ts, true, 1.5);
}

int PVLContactPipeline::touchbarTrackpadCallback(pvl::MultitouchDevice* d, const MultitouchContact* c, int n, double ts,
                                                 int, void* ctx)
{
    return pipeline(ctx)->entry(PVLFrameSource::touchBarTrackpad, d, c, n, ts, true, 1.5);
}

int PVLContactPipeline::builtInCallback(pvl::MultitouchDevice* d, const MultitouchContact* c, int n, double ts, int,
                                        void* ctx)
{
    return pipeline(ctx)->entry(PVLFrameSource::builtIn, d, c, n, ts, false, 0);
}

int PVLContactPipeline::wacomCallback(pvl::MultitouchDevice*, const MultitouchContact* c, int n, double, int, void* ctx)
{
    constexpr int kMostTabletFingers = 15;
    auto* p = pipeline(ctx);
    // The limit protects the fixed array below, which has room for exactly 15 contacts.
    if (!p->settings()->wacomEnabled || n > kMostTabletFingers)
        return 0;
    const double t = now();
    MultitouchContact fingers[kMostTabletFingers];
    for (int i = 0; i < n; ++i) {
        MultitouchContact f;
        f.identifier = c[i].identifier;
        f.x = c[i].x;
        f.y = c[i].y;
        // Fixed values that pass the filter's size and shape tests: 2.0 is under the palm limit of
        // 2.2, and axes of 3 and 3 give a ratio of 1, under the thumb limit of 1.65. Position can
        // still get a contact removed.
        f.size = 2.0f;
        f.majorAxis = 3.0f;
        f.minorAxis = 3.0f;
        f.timestamp = t;
        fingers[i] = f;
    }
    p->callback(PVLFrameSource::wacom, fingers, n, t);
    return 0;
}

int PVLContactPipeline::entry(int source, pvl::MultitouchDevice* device, const MultitouchContact* contacts, int count,
                              double timestamp, bool trackDevice, double forceMultiplier)
{
    // The first device touched keeps the ID until a frame without fingers arrives. If device 7 is
    // touched and device 9 joins in, the ID stays 7; after an empty frame it is -1 and the next
    // touch sets it anew.
    if (trackDevice) {
        // The device being touched, for the haptics.
        if (count == 0)
            m_shared.currentlyUsedDeviceID = -1;
        else if (m_shared.currentlyUsedDeviceID == -1 && device)
            m_shared.currentlyUsedDeviceID = device->deviceID();
        // Scales raw pressure before it is compared with the click threshold: with 1.5, a pressure
        // of 100 counts as 150.
        m_shared.forceMultiplier = forceMultiplier;
        const bool secondGeneration = source != PVLFrameSource::forceTouch;
        m_shared.magicTrackpad2InUse = secondGeneration;
        m_shared.forceTouchInUse = true;
    }
    callback(source, contacts, count, timestamp);
    return 0;
}

int PVLContactPipeline::testCallback(pvl::MultitouchDevice*, int state, void* ctx)
{
    auto* p = pipeline(ctx);
    const double t = now();
    // Bounces of the button closer than 10 ms are dropped, except a release that lets
    // go of a middle or right button the press holds down: dropped, it would leave that
    // button down until the next click.
    if (t - p->m_shared.lastTestCallback < 0.01 && !(state != 1 && p->m_rec.holdsSyntheticButton())) {
        PVLLog(QStringLiteral("multiclickdebug"), "button state %1 within 10 ms of the last one: ignored", state);
        return 0;
    }
    // Stored only for accepted changes, so the 10 ms run from the last accepted one and a burst of
    // bounces can't extend them. The filter reads this time too: without force in use, a lone
    // finger counts as pressing for 0.3 s after it.
    p->m_shared.lastTestCallback = t;
    p->m_shared.trackpadClicked = state == 1;
    p->m_rec.buttonStateChanged(state);
    return 0;
}

// ---- settings and reset

void PVLContactPipeline::publishSettings(std::shared_ptr<const PVLTouchSettings> settings)
{
    // Swapped atomically, so a load on another thread can't disturb the frame being handled, which
    // keeps its own reference. The pointer must not be null: callback() and wacomCallback()
    // dereference it unchecked.
    std::atomic_store(&m_settings, std::move(settings));
}

std::shared_ptr<const PVLTouchSettings> PVLContactPipeline::settings() const
{
    return std::atomic_load(&m_settings);
}

void PVLContactPipeline::requestReset()
{
    // These values are atomic and can be cleared from any thread at once. The gesture state and
    // the filter's flags are plain data and are cleared only under the frame lock.
    m_shared.touchingTP = 0;
    m_shared.lastTPTap = -2;
    m_shared.magicTrackpadInUse = false;
    m_shared.magicTrackpad2InUse = false;
    m_shared.threeFingerDown = false;
    m_shared.trackpadClicked = false;
    m_shared.touchpad = false;
    m_shared.magicMouse = false;
    m_shared.blockScrollStarted = false;
    m_shared.lastXPosition = 0;
    m_shared.lastYPosition = 0;
    // Counted before the lock is tried, so the request isn't lost when a frame on another thread
    // holds the lock: the next frame sees the changed number and applies the reset.
    m_resetRequests.fetch_add(1);
    if (m_frameMutex.try_lock()) {
        applyPendingReset();
        m_frameMutex.unlock();
    }
}

void PVLContactPipeline::applyPendingReset()
{
    const unsigned requested = m_resetRequests.load();
    // Comparing numbers makes several requests collapse into one reset: with 3 applied and 5
    // requested, one pass brings both to 5.
    if (requested == m_resetsApplied)
        return;
    m_resetsApplied = requested;
    clearFrameState();
    m_gesture.reset(now());
    m_rec.resetRecognitionState();
}

void PVLContactPipeline::clearFrameState()
{
    m_lastZeroWasSynthetic = false;
    m_syntheticZeroWithheld = false;
    std::fill(std::begin(m_firstSeen), std::end(m_firstSeen), 0);
    m_modCount = 0;
}

// For frames that end before tpCallback(), which otherwise feeds the live view; without it the
// view would keep showing the contacts that were filtered out.
void PVLContactPipeline::liveViewEmpty()
{
    if (m_env.liveViewActive())
        m_env.liveViewPoints(nullptr, 0, m_shared.forceMultiplier);
}

// ---- common callback

int PVLContactPipeline::callback(int source, const MultitouchContact* contacts, int n, double timestamp)
{
    std::lock_guard frameLock(m_frameMutex);
    applyPendingReset();
    // Runs before the snapshot is taken, so settings that the handler publishes already apply to
    // this frame. The flag is cleared first, so a mark set while the handler runs brings another
    // call with the next frame.
    if (m_settingsStale.exchange(false) && m_staleSettingsHandler)
        m_staleSettingsHandler();
    // The snapshot stays alive until the next frame even when a load replaces it.
    m_frameSnapshot = settings();
    m_frameSettings = m_frameSnapshot.get();
    const PVLTouchSettings& s = *m_frameSettings;

    if (m_env.sleeping() || m_shared.gestureRecognitionDisabled)
        return 0;
    // Keeps the copy within m_frame, and the filter's 64-bit set has a bit for each of the 32
    // possible contacts.
    n = std::clamp(n, 0, kMaxContacts);
    if (m_shared.disabledBecauseOfKeyboardInput) {
        // A finger in the middle (x between 0.25 and 0.75, y below 0.75) lifts the block, but this
        // frame is still dropped; recognition resumes with the next one.
        if (s.keyboardReenablesOnlyOnCenterTouch) {
            for (int i = 0; i < n; ++i) {
                const auto& c = contacts[i];
                if (c.x > 0.25f && c.x < 0.75f && c.y < 0.75f)
                    m_shared.disabledBecauseOfKeyboardInput = false;
            }
        }
        return 0;
    }
    // With the clamshell setting on, only tablets and the two Magic Trackpad sources get through.
    if (s.clamshellModeActivated && source != PVLFrameSource::wacom && source != PVLFrameSource::magicTrackpad &&
        source != PVLFrameSource::magicTrackpad2)
        return 0;

    // The filter works on the pipeline's own copy, never on the device's buffer.
    std::copy(contacts, contacts + n, m_frame);
    // Durations in the pipeline are measured on this clock; the device's timestamp is only passed
    // on to the recognisers.
    const double t = now();
    // Still the count of the previous frame, so comparing it with n shows a new touch or a changed
    // number of fingers. It is replaced by this frame's count further down.
    int R = m_shared.reallyTouchingFingers;
    if (n > 0 && R == 0)
        m_lastRealZeroToOneSwitch = t;

    // Corner triangle swipes.
    if (m_env.flag(PVLFamilyFlag::triTRUsed) || m_env.flag(PVLFamilyFlag::triTLUsed) ||
        m_env.flag(PVLFamilyFlag::triBRUsed) || m_env.flag(PVLFamilyFlag::triBLUsed)) {
        const auto clearTriangle = [this] {
            m_rec.clearTriangleState();
            m_allowSynthZeroOnlyAfterRealZero = false;
        };
        if (n == 0) {
            clearTriangle();
            m_observer->showCursor();
        } else {
            if (m_observer->cursorHidden() && !m_rec.triangleSwipeBlocksMouseMove())
                m_observer->showCursor();
            // A second finger ends a swipe that began with one. Otherwise a lone finger is offered
            // to the triangle recogniser, and if that takes the frame, neither the filter nor the
            // other recognisers see it.
            if (n >= 2 && R == 1) {
                clearTriangle();
            } else if (n == 1 && m_rec.tp_1Finger_HandleTriangleSwipes(m_frame[0])) {
                m_shared.touchingTP = 1;
                m_shared.lastTPTap = 1;
                clearTriangle();
                return 1;
            }
        }
    }

    // How many fingers really touch, with the raw-frame hooks of a changed count.
    if (s.enableThumbFiltering && n == 1 && R != 1) {
        if (s.exclude4FingerSequencesFromFiltering) {
            // The first placement of the custom tap sequence, seen on the raw frame.
            m_gesture.firstSucTap = t;
            m_gesture.firstSucTapX = m_frame[0].x;
            m_gesture.firstSucTapPosition = 4;
        }
        R = 1;
    } else if (s.enableThumbFiltering && n == 2 && R != 2) {
        m_rec.tp_pre_filter_2finger_lastCountDifferent(m_frame[0], m_frame[1]);
        R = 2;
        m_allowSynthZeroOnlyAfterRealZero = false;
    } else if (s.enableThumbFiltering && n == 3 && R <= 2) {
        if (s.exclude4FingerSequencesFromFiltering)
            m_rec.tp_3Finger_RecordSucTapValues(m_frame);
        R = 3;
        m_allowSynthZeroOnlyAfterRealZero = false;
    } else if (s.enableThumbFiltering && n == 4 && R <= 3) {
        if (s.exclude4FingerSequencesFromFiltering)
            m_rec.tp_4Finger_Handle4FingerTapSequence(m_frame);
        R = 4;
        m_allowSynthZeroOnlyAfterRealZero = false;
    } else {
        // Unchanged counts land here, and so does going down to three or four fingers: 2 to 3 runs
        // the three-finger hook above, 4 to 3 does not.
        R = n;
        if (n > 1)
            m_allowSynthZeroOnlyAfterRealZero = false;
    }
    m_shared.reallyTouchingFingers = R;

    if (source != PVLFrameSource::magicTrackpad)
        m_shared.magicTrackpadInUse = false;
    if (!isForceSource(source))
        m_shared.forceTouchInUse = false;
    m_shared.lastTouchTime = t;
    if (n == 0)
        m_observer->stopRepeatTimer();

    // Without thumb filtering the raw count is the touch count, and the lift bookkeeping below
    // isn't needed because each lift delivered is a real one.
    if (!s.enableThumbFiltering) {
        if (n == 1) {
            m_shared.lastXPosition = m_frame[0].x;
            m_shared.lastYPosition = m_frame[0].y;
        }
        m_shared.touchingTP = n;
        tpCallback(source, m_frame, n, timestamp);
        return 0;
    }

    if (n == 0) {
        // First-seen stamps belong to one touch. Left over, they would make the next touch's
        // fingers look as if they had been placed long ago.
        std::fill(std::begin(m_firstSeen), std::end(m_firstSeen), 0);
        if (m_lastZeroWasSynthetic) {
            m_lastZeroWasSynthetic = false;
            // The synthetic lift already reached the recognisers: this one is not
            // delivered again. A synthetic lift that was withheld did not, so the real
            // one goes on.
            if (!m_syntheticZeroWithheld) {
                m_shared.touchingTP = 0;
                liveViewEmpty();
                return 0;
            }
        }
    } else {
        if (n == 1) {
            m_shared.lastXPosition = m_frame[0].x;
            m_shared.lastYPosition = m_frame[0].y;
        }
        // With more than five contacts the thumb test is skipped, so a whole hand isn't reduced by
        // its thumb; the size and edge tests still apply.
        const int m = removeAccidentalTouches(m_frame, n, n > 5);
        if (m > 0) {
            m_lastZeroWasSynthetic = false;
            m_syntheticZeroWithheld = false;
            m_shared.touchingTP = m;
            tpCallback(source, m_frame, m, timestamp);
            return 0;
        }
        // The lift was already delivered or withheld on an earlier frame, so further frames with
        // every contact filtered out only clear the live view.
        if (m_lastZeroWasSynthetic) {
            liveViewEmpty();
            return 0;
        }
        m_lastZeroWasSynthetic = true;
    }

    // A frame without fingers.
    if (m_allowSynthZeroOnlyAfterRealZero && R != 0) {
        // Holds back the filter's own lift after an edge tap was let through. Say a finger rests
        // at the edge: its first frames are delivered as one finger, then the tap time runs out
        // and the filter removes it. Delivering a lift now would end the touch while the finger is
        // still down, so the recognisers get it when the finger really leaves.
        m_syntheticZeroWithheld = true;
        liveViewEmpty();
        return 0;
    }
    m_syntheticZeroWithheld = false;
    m_shared.touchingTP = 0;
    tpCallback(source, m_frame, 0, timestamp);
    return 0;
}

// ---- filter

void PVLContactPipeline::recordTimeStamps(const MultitouchContact* contacts, int n)
{
    // Keeps the frame number at which each identifier first appeared, with 0 meaning not seen yet.
    // Identifiers outside 0 to 12 have no slot and are left out of the simultaneity test.
    for (int i = 0; i < n; ++i) {
        const int id = contacts[i].identifier;
        if (id >= 0 && id <= 12 && m_firstSeen[id] == 0)
            m_firstSeen[id] = contacts[i].frame;
    }
}

// Marks contacts first and compacts the array afterwards, so each test sees the frame with its
// original count. Outside a frame, before any snapshot exists, the current settings are used.
int PVLContactPipeline::removeAccidentalTouches(MultitouchContact* contacts, int n, bool skipThumbTest)
{
    const PVLTouchSettings& s = m_frameSettings ? *m_frameSettings : *m_settings;
    recordTimeStamps(contacts, n);
    const double t = now();
    if (n > 1) {
        m_lastTimeMoreThanOneFingersTouchedTheTrackpad = t;
        m_gesture.lastTimeMoreThanOneFingersTouchedTheTrackpad = t;
    }

    // The filter's index set: one bit per contact.
    uint64_t marked = 0;
    for (int i = 0; i < n; ++i) {
        const MultitouchContact& c = contacts[i];
        // Comes before the suspension below, so a contact this large is removed even during a
        // click.
        if (c.size > 2.2f) {
            marked |= uint64_t(1) << i;
            continue;
        }
        // While suspended, the press isn't looked at either: a press noticed at 10.0 s exempts
        // contacts until 10.5 s, and only then is it checked again and, if still held, the pause
        // renewed.
        if (t - m_lastForceIgnore < 0.5)
            continue;
        if (n == 1) {
            // A pressed click is never filtered, and suspends the tests for a while.
            const bool pressed = m_shared.forceTouchInUse
                ? c.pressure * m_shared.forceMultiplier >= s.normalClickPressure
                : t - m_shared.lastTestCallback < 0.3;
            if (pressed) {
                m_lastForceIgnore = t;
                continue;
            }
        }
        if (!skipThumbTest && isFingerThumb(c, n)) {
            marked |= uint64_t(1) << i;
            continue;
        }
        if (c.x < 0.05f || c.y < 0.05f || c.x > 0.95f || c.y > 0.95f)
            marked |= uint64_t(1) << i;
    }

    // The freed slots take the last contacts still in the frame, highest slot first.
    int count = n;
    // Going downwards, each marked slot above has already been dealt with, so the contact moved in
    // is never a marked one. With A B C D and B and D marked, D is cut off first, then C moves
    // into B's slot, leaving A C. The order of contacts can change: A B C without A becomes C B.
    for (int i = n - 1; i >= 0; --i) {
        if (marked & (uint64_t(1) << i)) {
            contacts[i] = contacts[count - 1];
            --count;
        }
    }

    // A single contact removed at the edge may still be an edge tap.
    if (n == 1 && count == 0) {
        const bool taps = m_env.flag(PVLFamilyFlag::touchpadTaps);
        if (taps || m_env.flag(PVLFamilyFlag::trackpadCornerClickBottomLeft) ||
            m_env.flag(PVLFamilyFlag::trackpadCornerClickBottomRight) ||
            m_env.flag(PVLFamilyFlag::trackpadCornerClickTopLeft) ||
            m_env.flag(PVLFamilyFlag::trackpadCornerClickTopRight)) {
            // Recorded first because the question that follows takes no contact of its own.
            m_rec.tp_1Finger_RecordOneFingerTapPositionAndTime(contacts[0]);
            if (m_rec.wouldThisTouchTriggerAnEdgeTap()) {
                m_shared.lastYPosition = contacts[0].y;
                m_shared.lastXPosition = contacts[0].x;
                m_shared.lastTPTap = 1;
                const double tapTime = std::max(s.touchpadThreeFingerRecognizeTime, s.fourFingerRecognizeTime);
                // Returning 1 puts the contact back into the frame, but only while the touch is
                // young enough to be a tap: with recognise times of 0.2 and 0.3 s, for less than
                // 0.3 s after the first finger landed. When only corner clicks are in use, the
                // position is kept but the contact stays removed.
                if (taps && t - m_lastRealZeroToOneSwitch < tapTime) {
                    m_allowSynthZeroOnlyAfterRealZero = true;
                    return 1;
                }
            }
        }
    }
    return count;
}

// Decides in steps: exceptions first, then the kind of finger, then shape, and at last position. A
// candidate that no earlier step settles counts as a thumb unless it lies in the central area.
bool PVLContactPipeline::isFingerThumb(const MultitouchContact& c, int n) const
{
    const PVLTouchSettings& s = m_frameSettings ? *m_frameSettings : *m_settings;
    // The custom four-finger sequence starts with a finger where a thumb could rest.
    if (n == 1 && c.fingerKind == 1 && m_env.flag(PVLFamilyFlag::customTP4FSequenceUsed) && c.y > 0.3f) {
        // The two ranges mirror each other: 0.6 to 0.92 for the right hand becomes 0.08 to 0.4 for
        // the left.
        if (s.leftHandedMode ? (c.x > 0.08f && c.x < 0.4f) : (c.x > 0.6f && c.x < 0.92f))
            return false;
    }
    if (c.fingerKind > 12 || !isThumbCandidateKind(c.fingerKind))
        return false;
    // With this setting on, the shape tests in the other branch are skipped altogether; fingers
    // not placed together go straight to the position test.
    if (s.allowThumbIfAllFingersArePlacedSimultaneously) {
        if (n >= 2 && whereAllFingersPlacedSimultaneously())
            return false;
    } else if (c.y < 0.5f) {
        // A long, narrow contact is a thumb: axes 12 and 7 give 1.71 and match, 12 and 8 give 1.5
        // and do not. The check on minorAxis avoids dividing by zero.
        if (c.majorAxis > 14.25f || (c.minorAxis > 0 && c.majorAxis / c.minorAxis > 1.65f))
            return true;
        if (c.y < 0.13f) {
            // Converts radians to degrees: 2.5 becomes about 143, which is over 135 and marks a
            // thumb in this strip.
            const double degrees = double(c.angle) * 90.0 / (M_PI / 2);
            if (c.y < 0.06f || degrees > 135 || degrees < 28 || c.majorAxis > 15.25f)
                return true;
        }
    }
    // The central area is smaller when force or magicTrackpad2InUse is set: a candidate at x 0.17,
    // y 0.5 is a thumb there, but not on other devices.
    if (m_shared.forceTouchInUse || m_shared.magicTrackpad2InUse)
        return !(c.x > 0.2f && c.x < 0.8f && c.y > 0.2f && c.y < 0.8f);
    return !(c.x > 0.15f && c.x < 0.9f && c.y > 0.1f && c.y < 0.9f);
}

// Takes the sample variance of the first-seen frame numbers. Stamps 100 and 117 give 144.5 and
// count as simultaneous; 100 and 118 give 162 and do not. A finger that has already left still
// counts until the stamps are cleared.
bool PVLContactPipeline::whereAllFingersPlacedSimultaneously() const
{
    int count = 0;
    double sum = 0;
    for (int stamp : m_firstSeen) {
        if (stamp > 0) {
            ++count;
            sum += stamp;
        }
    }
    if (count < 2)
        return false;
    const double mean = sum / count;
    double squares = 0;
    for (int stamp : m_firstSeen)
        if (stamp > 0)
            squares += (stamp - mean) * (stamp - mean);
    return squares / (count - 1) < 160;
}

// ---- recogniser entry

void PVLContactPipeline::performGeneralChecks(int n)
{
    // Runs for each frame that is dispatched, lifts included, before the recogniser for its finger
    // count.
    m_rec.performGeneralChecks(n);
    m_gesture.twoFingerSwipe = false;
    m_observer->performDeferredResets();
    if (n > 0) {
        if (m_shared.lastTPTap == 0)
            m_shared.blockTrackpadMomentum = false;
        m_shared.blockScrollStarted = false;
        if (n == 2 && (m_env.flag(PVLFamilyFlag::tpRotateUsed) || m_env.flag(PVLFamilyFlag::tpZoomUsed)))
            m_env.enableEventTapWithGestures();
    }
    if (!m_shared.startedByMagicMouse) {
        m_shared.touchpad = true;
        m_shared.magicMouse = false;
    }
}

void PVLContactPipeline::tpCallback(int source, const MultitouchContact* contacts, int n, double timestamp)
{
    if (n > 0)
        m_rec.cancelNamedTriggerWait();
    // Fed before the check for an active touch and before frames are thinned out, so the view also
    // shows frames that no recogniser gets.
    if (m_env.liveViewActive())
        m_env.liveViewPoints(contacts, n, m_shared.forceMultiplier);
    m_shared.noMouseTouchedSinceTrackpad = true;
    if (!m_shared.currentlyActiveTouch)
        return;
    m_shared.lastUsedTrackpadType = trackpadTypeOf(source);

    // Lifts are never thinned out, and they restart the frame count. The first frame of a touch is
    // therefore skipped and the second dispatched; a touch of a single frame reaches the
    // recognisers only as a lift.
    if (n == 0) {
        m_modCount = 0;
        performGeneralChecks(0);
        m_shared.threeFingerDown = false;
        m_rec.tp_0Fingers(timestamp);
        // Set after the call, so during tp_0Fingers() it still holds the time of the previous
        // lift.
        m_shared.lastZeroTime = now();
        return;
    }
    // Only every second frame of a touch reaches the recognisers.
    if (++m_modCount % 2 == 1)
        return;
    performGeneralChecks(n);
    if (n != 3)
        m_shared.threeFingerDown = false;
    m_rec.willDispatchCount(n);
    switch (n) {
    case 1:
        m_rec.tp_1finger(contacts[0], timestamp);
        break;
    case 2:
        m_rec.tp_2finger(contacts[0], contacts[1]);
        break;
    case 3:
        m_rec.tp_3finger(contacts, contacts, n, timestamp);
        break;
    case 4:
        m_rec.tp_4finger(contacts, contacts, n, timestamp);
        break;
    default:
        m_env.enableEventTapWithGestures();
        // Five and six fingers share a recogniser. Exactly eleven contacts trigger the whole-hand
        // action, and lastTPTap keeps it from firing again on later frames while the hand rests;
        // other counts above six trigger nothing here.
        if (n <= 6) {
            m_rec.tp_5finger(contacts, contacts, n, timestamp);
        } else if (n == 11 && m_shared.lastTPTap != 11) {
            m_shared.lastTPTap = 11;
            m_env.performShortcutOrActionForGestureID(kWholeHandTap);
        }
        break;
    }
}
