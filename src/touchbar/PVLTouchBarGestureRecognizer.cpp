/*
 * Turns raw touch reports into swipe steps, haptic pulses and dismissals. readReport() compares
 * each slot with the remembered value and queues the result; changedValues() then takes the number
 * of changed slots as the finger count and their mean as the position. State builds up over the
 * reports of one touch and is cleared at the lift, so reports must be handled in order. The
 * trigger lists are fetched again at each lift, so changed settings apply from the next touch.
 */
#include "touchbar/PVLTouchBarGestureRecognizer.h"

#include "model/Gesture.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarCenter.h"
#include "touchbar/PVLTouchBarHaptics.h"
#include "touchbar/PVLTouchBarHost.h"

#include <QtEndian>

#include <cstring>

namespace {

// Share of the bar's width, counted from the left end.
constexpr double kDismissZone = 0.065;
constexpr int kStillReports = 4;
// Seconds from the first report within which a lift still gets the release pulse.
constexpr double kReleaseWithin = 0.34;

bool hapticGlobal()
{
    return pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLTouchBarHapticGlobal"));
}

void playPattern(const char* key)
{
    PVLTouchBarHaptics::actuatey(int(pvl::UserDefaults::standard().integerForKey(QLatin1String(key))), false, true);
}

} // namespace

PVLTouchBarGestureRecognizer::PVLTouchBarGestureRecognizer(PVLTouchBarCenter& center, PVLTouchBarHost& host,
                                                           std::unique_ptr<pvl::TouchBarReportSource> source)
    : m_center(center), m_host(host), m_source(std::move(source))
{
    for (auto& t : m_tracks)
        t = PVLTouchBarSwipeTrack{};
    // -1 marks a slot that has no remembered value yet.
    m_memory.fill(-1);
}

// An outcome still waiting on the main queue finds the flag false or gone and does not touch the
// destroyed object.
PVLTouchBarGestureRecognizer::~PVLTouchBarGestureRecognizer()
{
    *m_alive = false;
}

void PVLTouchBarGestureRecognizer::registerCallbacks()
{
    // Cleared before the source opens, so the first report just fills the memory and yields no
    // values. Without a source, only the trigger lists are fetched.
    m_memory.fill(-1);
    if (m_source)
        m_source->open([this](const char* data, qsizetype length) { readReport(data, length); });
    updateGestures();
}

void PVLTouchBarGestureRecognizer::updateGestures()
{
    for (int fingers = 2; fingers <= 4; ++fingers) {
        for (bool right : {false, true}) {
            QList<Gesture*> found = m_host.findSwipeRows(pvlTouchBarSwipeType(fingers, right), true);
            found.removeIf([](const Gesture* row) { return !row->enabledNew(); });
            rows(fingers, right) = found;
        }
    }
}

void PVLTouchBarGestureRecognizer::reset()
{
    // A negative last marks the track as unseeded; start is set again along with it at the next
    // step.
    for (auto& t : m_tracks)
        t.last = -1;
    m_movementCounter = 0;
    m_lastFingerCount = 0;
    updateGestures();
}

void PVLTouchBarGestureRecognizer::readReport(const char* data, qsizetype length)
{
    // A short report cannot be read in full: it is left alone, the memory unchanged.
    if (!data || length < kReportLength)
        return;
    bool lift = true;
    QList<double> values;
    for (int k = 0; k < kSlots; ++k) {
        // The state byte is also the lowest byte of the slot's little-endian float. Eleven slots
        // of four bytes make up the 44 bytes of a report.
        const auto state = static_cast<quint8>(data[4 * k]);
        const quint32 bits = qFromLittleEndian<quint32>(data + 4 * k);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        const double previous = m_memory[size_t(k)];
        // A slot's first value is only remembered, having nothing to be compared with.
        if (double(value) != previous && previous != -1) {
            // The remembered value is used, not the new one, and the upper half of its range is
            // stretched to the bar: 0.5 becomes 0, 0.75 becomes 0.5 and 1 stays 1.
            values << (previous - 0.5) * 2;
            // One changed slot with a state of 16 or more is enough to keep the touch going. A
            // report without changes leaves lift true.
            if (state >= 16)
                lift = false;
        }
        m_memory[size_t(k)] = double(value);
    }
    // Held weakly, so a queued outcome does not keep the flag alive beyond the recogniser.
    std::weak_ptr<bool> alive = m_alive;
    pvl::clock().callAfter(0, [this, alive, values, lift] {
        if (auto a = alive.lock(); a && *a)
            changedValues(values, lift);
    });
}

void PVLTouchBarGestureRecognizer::touchDown()
{
    // The down pulse plays once per touch, at its first report.
    if (m_touchStarted)
        return;
    m_touchStarted = true;
    if (hapticGlobal())
        playPattern("PVLTouchBarHapticFeedback");
    m_firstTouchTime = pvl::clock().now();
}

// Works on the mean position: fingers at 0.4 and 0.6 count as one point at 0.5.
void PVLTouchBarGestureRecognizer::changedValues(const QList<double>& values, bool lift)
{
    const qsizetype n = values.size();
    double a = 0;
    for (double v : values)
        a += v;
    const bool hasMean = n > 0;
    if (hasMean)
        a /= double(n);
    // A mean that is not a number counts as outside the bar.
    const bool onBar = hasMean && a >= 0 && a <= 1;

    if (lift) {
        if (hapticGlobal() && m_lastFingerCount != 0 && pvl::clock().now() - m_firstTouchTime < kReleaseWithin)
            playPattern("PVLTouchBarHapticFeedbackRelease");
        // Dismissal needs a mean within the left 6.5 percent and at most four counted reports of
        // either kind, so a swipe that ends there does not trigger it. The counters must be read
        // before reset() clears them.
        if (hasMean && a > 0 && a < kDismissZone && m_movementCounter <= kStillReports &&
            m_movementCounter1F <= kStillReports) {
            m_center.dismissTouchBarIfNecessary();
        } else if (m_didShowGestureBar) {
            m_center.hideGestureBar();
            m_didShowGestureBar = false;
        }
        reset();
        m_lastFingerCount = 0;
        m_movementCounter1F = 0;
        m_touchStarted = false;
        return;
    }

    if (m_lastFingerCount != 0) {
        // Within a running touch, a single finger is only counted, which later tells a still touch
        // from a moving one.
        if (n == 1) {
            m_lastFingerCount = 1;
            ++m_movementCounter1F;
            return;
        }
    } else {
        touchDown();
        // A first report with one finger marks the touch as running; one with several fingers on
        // the bar goes straight on to the swipe part.
        if (n < 2 || !onBar) {
            if (n == 1)
                m_lastFingerCount = 1;
            return;
        }
    }
    if (n < 2 || !onBar || !m_host.isGlobalTBGesturesUsed())
        return;
    if (n > 4)
        return;
    const int fingers = int(n);
    QList<Gesture*>& right = rows(fingers, true);
    QList<Gesture*>& left = rows(fingers, false);
    if (!right.isEmpty() || !left.isEmpty())
        m_didShowGestureBar = m_center.showGestureBarIfNecessary();
    // A touch that had more fingers does not step with fewer.
    if (m_lastFingerCount > fingers)
        return;
    m_lastFingerCount = fingers;
    // The tracks of other finger counts are dropped, so returning to one of them starts from the
    // new position instead of jumping from the old.
    for (int other = 2; other <= 4; ++other) {
        if (other != fingers)
            m_tracks[size_t(other - 2)].last = -1;
    }
    // The first two reports that get this far are swallowed and stepping starts with the third,
    // which gives the finger count time to settle.
    if (++m_movementCounter < 3)
        return;
    PVLTouchBarSwipeTrack& track = m_tracks[size_t(fingers - 2)];
    // Seeds the track with the current mean, so the first step measures no movement.
    if (track.last < 0) {
        track.last = a;
        track.start = a;
    }
    // Only the first row of each direction takes part; an empty list gives null.
    const PVLTouchBarSwipeStep step = pvlTouchBarSwipeStep(track, a, right.value(0), left.value(0));
    if (step.trigger)
        m_center.performActionForGesture(step.trigger, step.relative, step.absolute);
}
