#pragma once

#include "dispatch/PVLUsageLog.h"
#include "platform/core/Clock.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The usage log and the daily statistics. Every action run for a trigger row is
// recorded in three temporary variables (the last triggered action, row and time) and
// counted in today's table of usage counters, which the usage pages of the preferences
// show. Today's counters live in memory and are merged into the user defaults
// ("PVLUsageData": day key -> counter key -> uses) soon after they change (on the main
// thread's next turn, once for any number of uses counted meanwhile), when the day
// changes, at quit and when a usage page asks for it: a quit whose settings were written
// before its last steps, or a kill, loses none of them.
//
// logGesture and logUsage may be called from any thread; the counters and the memory of
// the last logged use are guarded by one lock, which loading, saving and the day check
// take as well, so a count made while the day is saved is never lost. The day check and
// the set-up run on the main thread.
class PVLDailyUsageLog : public PVLUsageLog
{
public:
    static constexpr const char* kUsageDataKey = "PVLUsageData";
    static constexpr const char* kEnableLoggingKey = "PVLEnableUsageLogging";

    // Loads today's counters and starts the day check every 60 s (with a tolerance of
    // 500 s when tolerantTimer is set).
    explicit PVLDailyUsageLog(bool tolerantTimer = false);
    ~PVLDailyUsageLog() override;

    // Whether uses are counted: the context tracker's mirror of "PVLEnableUsageLogging".
    // Until a source is installed the setting itself is read.
    void setLoggingEnabledSource(std::function<bool()> source);
    bool loggingEnabled() const;

    // Counts one use of a trigger row (nothing for a null row or while logging is off);
    // repeats of one trigger type within the row's repeat rate count once.
    void logGesture(Gesture* row) override;
    // Counts one use under "<category>::<additional>" (the window manager uses category
    // 0 with the window position number).
    void logUsage(int category, const QString& additional);

    // The daily bookkeeping.
    void loadTodaysUsageData();
    void saveUsageData() override;
    // Saves and starts a new day when the calendar date changed.
    void checkDay();

    QVariantMap todaysUsage() const;
    // The usage pages replace today's counters (an empty map clears them).
    void setTodaysUsage(const QVariantMap& usage) override;
    QString todaysKey() const;

    // "<year>-<month>-<day>" of the local calendar date at that time, without leading
    // zeros.
    static QString dayKeyForTime(double secondsSince1970);
    // The counter key of a row: "<class>::<type>::<action>::<description>::<shortcut>".
    static QString counterKeyForGesture(const Gesture* row);

private:
    void increment(const QString& key);
    // Saves the counters on the main thread's next turn unless a save is pending.
    void scheduleSave();
    // Writes today's counters into the stored table; with a next day, also starts it
    // with that day's stored counters.
    void storeToday(const std::optional<QString>& nextDay);

    mutable std::mutex m_mutex; // counters, day key and the last logged use
    QString m_todaysKey;
    QVariantMap m_todaysUsage;
    double m_lastLogTime = 0; // program clock, seconds since 1970
    qint64 m_lastLoggedType = 0;
    std::function<bool()> m_loggingEnabled;
    pvl::Timer m_usageDataTimer;
    bool m_savePending = false; // under m_mutex
    pvl::Timer m_saveTimer; // main thread
    // Lets a save queued from another thread see that the log is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
