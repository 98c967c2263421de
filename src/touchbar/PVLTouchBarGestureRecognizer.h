#pragma once

#include "platform/touchbar/TouchBarReportSource.h"
#include "touchbar/PVLTouchBarSwipeRule.h"

#include <QList>

#include <array>
#include <memory>

class Gesture;
class PVLTouchBarCenter;
class PVLTouchBarHost;

// Two-, three- and four-finger horizontal swipes anywhere on the Touch Bar, whatever it
// shows, read from the device's raw touch reports: each report becomes the previous
// values of its changed slots (scaled to the bar's width) and a lift flag, and the mean
// position steps the swipe triggers marked for global use by the controller's step
// rule. It also gives the optional global haptic feedback of touches, and a short, still
// touch at the left end dismisses the program's bar. One report source, whose slot
// memory lives here. Main thread.
class PVLTouchBarGestureRecognizer
{
public:
    static constexpr qsizetype kReportLength = 44;
    static constexpr int kSlots = 11;

    PVLTouchBarGestureRecognizer(PVLTouchBarCenter& center, PVLTouchBarHost& host,
                                 std::unique_ptr<pvl::TouchBarReportSource> source);
    ~PVLTouchBarGestureRecognizer();

    // Primes the slot memory, opens the source and fetches the trigger lists.
    void registerCallbacks();
    // The enabled swipe rows marked for global use, per type.
    void updateGestures();
    void reset();
    // One report: read within its length (shorter than a full report: ignored); its
    // outcome follows on the main queue.
    void readReport(const char* data, qsizetype length);
    // One report's outcome: the changed slots' previous values and whether every finger
    // has lifted.
    void changedValues(const QList<double>& values, bool lift);

    // ---- state, for tests
    const PVLTouchBarSwipeTrack& track(int fingers) const { return m_tracks[size_t(fingers - 2)]; }
    int lastFingerCount() const { return m_lastFingerCount; }
    int movementCounter() const { return m_movementCounter; }
    bool didShowGestureBar() const { return m_didShowGestureBar; }

private:
    QList<Gesture*>& rows(int fingers, bool right) { return m_rows[size_t((fingers - 2) * 2 + (right ? 1 : 0))]; }
    void touchDown();

    PVLTouchBarCenter& m_center;
    PVLTouchBarHost& m_host;
    std::unique_ptr<pvl::TouchBarReportSource> m_source;
    std::array<double, kSlots> m_memory{};
    std::array<PVLTouchBarSwipeTrack, 3> m_tracks{};
    // left and right lists of 2, 3 and 4 fingers
    std::array<QList<Gesture*>, 6> m_rows{};
    int m_lastFingerCount = 0;
    int m_movementCounter = 0;
    int m_movementCounter1F = 0;
    bool m_didShowGestureBar = false;
    // The first report of the current touch was seen (its down pulse played).
    bool m_touchStarted = false;
    double m_firstTouchTime = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
