#pragma once

#include "platform/calendar/CalendarStore.h"
#include "platform/core/Clock.h"

#include <QObject>
#include <QSet>

#include <memory>

class QFileSystemWatcher;
class QThreadPool;

namespace pvl {

// The calendar database as iCalendar files in a folder of the vdir layout (what
// vdirsyncer, khal and todoman keep): one subfolder per calendar, titled by its
// "displayname" file (else its name) and coloured by its "color" file, one item per
// ".ics" file: a VEVENT is an event, a VTODO a reminder, their VALARMs the alarms.
// Repeating events are expanded up to the end of the queried span; zones come from the
// file's VTIMEZONE or the system's zone data, an unknown zone reads as floating (local)
// time. STATUS gives the event's status and a reminder's completion, TRANSP the
// availability. Saving writes "<UID>.ics" atomically (an existing item its own file),
// removing deletes the file (an occurrence becomes an exception of its rule). Files that
// do not parse or are larger than 10 MiB are skipped and logged once. Changes in the
// folder are reported once per burst, after 0.5 s without further changes (on the
// program's clock). Without a folder access is refused.
//
// Made on the main thread (its watcher lives there); the queries may come from any thread.
class VdirCalendarStore : public QObject, public CalendarStore
{
    Q_OBJECT
public:
    static constexpr double kQuietSeconds = 0.5;
    static constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;

    // folder: the vdir root; "~" is expanded. Empty: no folder, access refused.
    explicit VdirCalendarStore(const QString& folder, QObject* parent = nullptr);
    ~VdirCalendarStore() override;

    QString folder() const { return m_folder; }
    // Where the store's log lines go (qWarning until set).
    void setLogHandler(std::function<void(const QString&)> handler);
    // How many folder notices the watcher has had so far (each burst has one or more).
    int folderNotices() const;
    // A UID made usable as a file name: without "/", "\" and "..".
    static QString fileNameForUID(const QString& uid);

    void requestAccess(AccessCompletion completion) override;
    QList<CalendarInfo> calendars(int entity) const override;
    std::optional<CalendarInfo> defaultCalendarForNewEvents() const override;
    std::optional<CalendarInfo> defaultCalendarForNewReminders() const override;
    QList<CalendarItem> events(const QDateTime& start, const QDateTime& end,
                               const QStringList& calendarIdentifiers) override;
    void fetchIncompleteReminders(const QDateTime& start, const QDateTime& end, const QStringList& calendarIdentifiers,
                                  ReminderCompletion completion) override;
    std::optional<CalendarItem> itemWithIdentifier(const QString& identifier,
                                                   const QString& calendarIdentifier = {}) override;
    bool refresh(CalendarItem& item) override;
    bool saveItem(CalendarItem& item, QString* error) override;
    bool removeItem(const CalendarItem& item, QString* error) override;
    void reset() override;

    struct Snapshot;

private:
    void folderChanged();
    void watchFolders();
    std::shared_ptr<const Snapshot> snapshot() const;
    void log(const QString& line) const;
    QList<CalendarItem> remindersIn(const QDateTime& start, const QDateTime& end,
                                    const QStringList& calendarIdentifiers) const;
    bool writeFailed(QString* error, const QString& message) const;

    QString m_folder;
    // Guards the snapshot and every use of libical (its zone tables are shared).
    mutable std::recursive_mutex m_mutex;
    mutable std::shared_ptr<const Snapshot> m_snapshot;
    mutable QSet<QString> m_loggedFiles;
    std::function<void(const QString&)> m_logHandler;
    QFileSystemWatcher* m_watcher = nullptr;
    Timer m_quietTimer;
    std::atomic<int> m_notices{0};
    QThreadPool* m_workers;
};

} // namespace pvl
