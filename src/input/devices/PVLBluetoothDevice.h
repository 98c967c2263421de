#pragma once

#include <QString>

#include <functional>
#include <optional>

// One Bluetooth LE device seen by the scanner: its smoothed distance and the marks of
// its proximity triggers (616 came close, 617 moved away, 618 went out of range, 619
// came back into range). Every member runs on the scanner's queue.
class PVLBluetoothDevice
{
public:
    static constexpr qint64 kCameClose = 616;
    static constexpr qint64 kMovedAway = 617;
    static constexpr qint64 kWentOutOfRange = 618;
    static constexpr qint64 kCameBackIntoRange = 619;
    // No trigger fires this soon after the launch or after the device found its trait.
    static constexpr double kQuietAfterLaunch = 7;
    static constexpr double kQuietAfterTrait = 4;
    // A mark is re-armed once the distance went this far back past its threshold (at
    // most half the threshold), so a device resting near it does not fire again and again.
    static constexpr double kRearmMargin = 1.0;

    // The thresholds of the device's trait: come and leave distance in metres, gone wait
    // in seconds.
    struct TraitValues
    {
        double come = 0;
        double leave = 0;
        double goneWait = 0;
    };
    struct Environment
    {
        // Fires the trigger type with the device identifier (the scanner hops to the main
        // thread).
        std::function<void(qint64 type, const QString& uuid)> fire;
        // The application's launch time (seconds, the program clock's).
        std::function<double()> launchTime;
    };

    // initWithUUID:andName: starts with gone set and the other marks clear. The trait is
    // looked up by the owner, which then calls updateTriggerRSSIs.
    PVLBluetoothDevice(const QString& uuid, const QString& name, Environment environment);

    QString uuid() const { return m_uuid; }
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    double currentDistanceValue() const { return m_distance; }
    double lastSeenSecondsAgo() const;
    double lastSeenTime() const { return m_lastSeen; }
    bool hasTrait() const { return m_trait.has_value(); }

    // A sighting at distance x (metres): smoothing, then the come and leave rules.
    void updateWithRSSI(double x);
    // The trait found for the device (or none: it was deleted), then checkTriggers.
    void updateTriggerRSSIs(const std::optional<TraitValues>& trait);
    // The periodic check: detected, then gone.
    void checkTriggers();

    bool shouldTriggerCome();
    bool shouldTriggerLeave();
    bool shouldTriggerGone();
    bool shouldTriggerDetected();

    bool gone() const { return m_gone; }
    bool came() const { return m_came; }
    bool detected() const { return m_detected; }
    bool left() const { return m_left; }

private:
    void fireIfAllowed(qint64 type);

    QString m_uuid;
    QString m_name;
    Environment m_env;
    double m_lastSeen = 0;
    std::optional<TraitValues> m_trait;
    double m_traitTime = 0;
    bool m_gone = true;
    bool m_came = false;
    bool m_detected = false;
    bool m_left = false;
    // A sighting came while the device counted as gone: it is back in range.
    bool m_seenWhileGone = false;
    double m_distance = 0;
};
