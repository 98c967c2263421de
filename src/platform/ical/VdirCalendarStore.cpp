/*
 * Serves events and to-dos from a folder whose subfolders are calendars and whose .ics files hold
 * the items, and writes changes back into those files. Reads use a snapshot that is parsed on
 * first need and kept until a write drops it or the watched folders have changed and then been
 * quiet for a while. Queries expand repeating events from the snapshot, while saving and removing
 * parse the file afresh, change its components and replace it whole. One recursive mutex guards
 * the snapshot and is held across item queries and writes, as these methods call one another.
 */
#include "platform/ical/VdirCalendarStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QThreadPool>
#include <QUuid>

#include <libical/ical.h>

#include <algorithm>

namespace pvl {

namespace {

// Bounds the walk through one repetition rule, so that an endless or very dense rule cannot hold
// the store's mutex without limit.
constexpr int kMaxRuleSteps = 100000;
const char* const kProductId = "-//Pivolan//Calendar//EN";

struct ComponentFree
{
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

QString fromIcal(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// An iCalendar time as a date: UTC and zoned times at their instant, floating times and
// dates at that wall-clock time here (a date at its local midnight).
QDateTime toDateTime(const icaltimetype& t)
{
    // Null and impossible times give an invalid QDateTime, which callers test with isValid().
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return {};
    const QDate date(t.year, t.month, t.day);
    if (t.is_date)
        return QDateTime(date, QTime(0, 0));
    if (icaltime_is_utc(t))
        return QDateTime(date, QTime(t.hour, t.minute, t.second), Qt::UTC);
    if (t.zone)
        return QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(t, t.zone)));
    return QDateTime(date, QTime(t.hour, t.minute, t.second));
}

// A date in the frame of another time: a date, UTC, the same zone or floating.
icaltimetype inFrameOf(const QDateTime& when, const icaltimetype& like)
{
    // Dates and floating times have no zone, so the local wall clock is their frame, just as
    // toDateTime() reads them. On a machine at UTC+2, 12:00 UTC becomes a floating 14:00.
    if (like.is_date || (!like.zone && !icaltime_is_utc(like))) {
        const QDateTime local = when.toLocalTime();
        icaltimetype t = icaltime_null_time();
        t.year = local.date().year();
        t.month = local.date().month();
        t.day = local.date().day();
        if (like.is_date) {
            t.is_date = 1;
        } else {
            t.hour = local.time().hour();
            t.minute = local.time().minute();
            t.second = local.time().second();
        }
        return t;
    }
    const icaltimezone* zone = like.zone ? like.zone : icaltimezone_get_utc_timezone();
    icaltimetype t = icaltime_from_timet_with_zone(time_t(when.toSecsSinceEpoch()), 0, const_cast<icaltimezone*>(zone));
    // The wall-clock time comes out in the zone, but a zone of the file (VTIMEZONE) is
    // not kept on it.
    t.zone = zone;
    return t;
}

QString textValue(icalcomponent* c, icalproperty_kind kind)
{
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (!p)
        return {};
    // The text value is preferred because the string form of a property keeps iCalendar's escapes,
    // such as a backslash before a comma. The string form serves only values of another type.
    icalvalue* v = icalproperty_get_value(p);
    return v && icalvalue_isa(v) == ICAL_TEXT_VALUE ? fromIcal(icalvalue_get_text(v))
                                                    : fromIcal(icalproperty_get_value_as_string(p));
}

bool hasProperty(icalcomponent* c, icalproperty_kind kind)
{
    return icalcomponent_get_first_property(c, kind) != nullptr;
}

// An alarm as the file gives it. An offset from the end can be turned into one from the start only
// when the length of the occurrence is known, so the flag is kept until occurrence() does that.
struct Alarm
{
    CalendarAlarm alarm;
    bool relatedToEnd = false;
};

QList<Alarm> readAlarms(icalcomponent* c)
{
    QList<Alarm> out;
    for (icalcomponent* a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT)) {
        icalproperty* p = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        if (!p)
            continue;
        // A trigger is either an instant or a duration; a time that is not null decides for the
        // instant.
        const icaltriggertype trigger = icalproperty_get_trigger(p);
        Alarm alarm;
        if (!icaltime_is_null_time(trigger.time)) {
            alarm.alarm.absoluteDate = toDateTime(trigger.time);
        } else {
            // In seconds, negative before the event: a trigger of -PT15M gives -900.
            alarm.alarm.relativeOffset = icaldurationtype_as_int(trigger.duration);
            icalparameter* related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
            alarm.relatedToEnd = related && icalparameter_get_related(related) == ICAL_RELATED_END;
        }
        out << alarm;
    }
    return out;
}

// One VEVENT or VTODO of a file as the queries need it.
struct Entry
{
    icalcomponent* component = nullptr; // owned by the file's root
    CalendarItem values; // everything but the dates of an occurrence
    icaltimetype start = icaltime_null_time();
    qint64 durationSeconds = 0; // timed events
    qint64 durationDays = 0; // all-day events
    QList<Alarm> alarms;
    bool repeats = false;
    bool cancelledTask = false;
    QString recurrenceKey; // overrides: the occurrence they replace
};

// Names an occurrence by the instant at which the rule puts it, not by the text of the file, so an
// override matches its occurrence even when the two are written in different zones. The key is
// turned back into a date when an occurrence is refreshed, saved or removed.
QString occurrenceKey(const QDateTime& originalStart)
{
    return QString::number(originalStart.toSecsSinceEpoch());
}

} // namespace

// What was read from the folder at one moment. It is shared by pointer and not changed once built,
// so a caller's copy stays usable after the store drops its own. Entries point into the component
// tree of their file, and therefore each file keeps that tree alive through root.
struct VdirCalendarStore::Snapshot
{
    struct File
    {
        QString path;
        QString calendarIdentifier;
        ComponentPtr root;
        QList<Entry> masters;
        QList<Entry> overrides;
    };
    struct Calendar
    {
        CalendarInfo info;
        QString path;
    };
    bool accessible = false;
    QList<Calendar> calendars;
    std::vector<std::unique_ptr<File>> files;
};

namespace {

using Snapshot = VdirCalendarStore::Snapshot;

// Reads what all occurrences of a component share; occurrence() adds the dates later. The index is
// the item's place among the masters of its file: the first is identified by calendar and file
// name alone, such as work/a.ics, and a further one with the UID B2 as work/a.ics#B2.
Entry readEntry(icalcomponent* c, const Snapshot::File& file, const Snapshot::Calendar& calendar, int index)
{
    Entry e;
    e.component = c;
    CalendarItem& v = e.values;
    const bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
    v.kind = todo ? CalendarItem::Kind::Reminder : CalendarItem::Kind::Event;
    v.eventIdentifier = fromIcal(icalcomponent_get_uid(c));
    v.calendarIdentifier = calendar.info.identifier;
    v.calendarTitle = calendar.info.title;
    v.calendarColor = calendar.info.color;
    v.calendarItemIdentifier = calendar.info.identifier + QLatin1Char('/') + QFileInfo(file.path).fileName();
    if (index > 0)
        v.calendarItemIdentifier += QLatin1Char('#') + v.eventIdentifier;
    v.url = QUrl::fromLocalFile(file.path);
    v.title = textValue(c, ICAL_SUMMARY_PROPERTY);
    v.location = textValue(c, ICAL_LOCATION_PROPERTY);
    v.notes = textValue(c, ICAL_DESCRIPTION_PROPERTY);
    const icalproperty_status status = icalcomponent_get_status(c);
    if (todo) {
        // Either sign is enough, since a file may carry a completion date without the status.
        v.completed = status == ICAL_STATUS_COMPLETED || hasProperty(c, ICAL_COMPLETED_PROPERTY);
        e.cancelledTask = status == ICAL_STATUS_CANCELLED;
        // Without a DUE property libical derives the due time from start and duration, so it is
        // asked only when one of the two properties is there.
        const icaltimetype due = hasProperty(c, ICAL_DUE_PROPERTY) || hasProperty(c, ICAL_DURATION_PROPERTY)
            ? icalcomponent_get_due(c)
            : icaltime_null_time();
        v.dueDate = toDateTime(due);
        v.allDay = !icaltime_is_null_time(due) && due.is_date;
        v.availability = CalendarItem::AvailabilityNotSupported;
    } else {
        v.status = status == ICAL_STATUS_CONFIRMED ? CalendarItem::StatusConfirmed
            : status == ICAL_STATUS_TENTATIVE      ? CalendarItem::StatusTentative
            : status == ICAL_STATUS_CANCELLED      ? CalendarItem::StatusCanceled
                                                   : CalendarItem::StatusNone;
        icalproperty* transp = icalcomponent_get_first_property(c, ICAL_TRANSP_PROPERTY);
        v.availability = transp && icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENT
            ? CalendarItem::AvailabilityFree
            : CalendarItem::AvailabilityBusy;
        e.start = icalcomponent_get_dtstart(c);
        v.allDay = !icaltime_is_null_time(e.start) && e.start.is_date;
        // A missing end: a day for a date, no duration for a time.
        const bool hasEnd = hasProperty(c, ICAL_DTEND_PROPERTY) || hasProperty(c, ICAL_DURATION_PROPERTY);
        const QDateTime start = toDateTime(e.start);
        const QDateTime end = hasEnd ? toDateTime(icalcomponent_get_dtend(c)) : QDateTime();
        // All-day lengths are counted in days, so a change to or from daylight saving time inside
        // the event cannot shift its end. The end date is exclusive: 3 May to 5 May gives 2. An
        // end before the start is raised to one day here and to zero seconds for timed events.
        if (v.allDay)
            e.durationDays = end.isValid() ? std::max<qint64>(1, start.date().daysTo(end.date())) : 1;
        else
            e.durationSeconds = end.isValid() ? std::max<qint64>(0, start.secsTo(end)) : 0;
        // Extra dates alone make an event repeat too; ruleStarts() then adds the event's own
        // start.
        e.repeats = hasProperty(c, ICAL_RRULE_PROPERTY) || hasProperty(c, ICAL_RDATE_PROPERTY);
        const icaltimetype rid = icalcomponent_get_recurrenceid(c);
        if (!icaltime_is_null_time(rid))
            e.recurrenceKey = occurrenceKey(toDateTime(rid));
    }
    e.alarms = readAlarms(c);
    return e;
}

// The item of one occurrence starting at start.
CalendarItem occurrence(const Entry& e, const QDateTime& start, const QString& key)
{
    CalendarItem item = e.values;
    item.startDate = start;
    // An all-day occurrence ends at the local midnight after its last day: two days from 3 May end
    // on 5 May at 00:00.
    item.endDate = e.values.allDay ? QDateTime(start.date().addDays(e.durationDays), QTime(0, 0))
                                   : start.addSecs(e.durationSeconds);
    item.occurrenceKey = key;
    for (const Alarm& a : e.alarms) {
        // Offsets in the item count from its start. Ten minutes before the end of a one-hour event
        // is -600 in the file and becomes -600 + 3600 = 3000.
        CalendarAlarm alarm = a.alarm;
        if (a.relatedToEnd)
            alarm.relativeOffset += double(item.startDate.secsTo(item.endDate));
        item.alarms << alarm;
    }
    return item;
}

// To-dos get no start or length here, so alarm offsets are passed on unshifted.
CalendarItem reminderItem(const Entry& e)
{
    CalendarItem item = e.values;
    for (const Alarm& a : e.alarms)
        item.alarms << a.alarm;
    return item;
}

// The starts of a repeating event from its rule and extra dates, minus its exceptions, up
// to the end of the span; starts long before the span are skipped.
QList<icaltimetype> ruleStarts(const Entry& e, const QDateTime& from, const QDateTime& until)
{
    QList<icaltimetype> starts;
    icalcomponent* c = e.component;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_rrule(p);
        icalrecur_iterator* it = icalrecur_iterator_new(rule, e.start);
        if (!it)
            continue;
        // Only a rule without a count may jump ahead to the span. A counted rule has to be walked
        // from its first occurrence, or its count would begin at the wrong place.
        if (rule.count == 0 && toDateTime(e.start) < from)
            icalrecur_iterator_set_start(it, inFrameOf(from, e.start));
        for (int step = 0; step < kMaxRuleSteps; ++step) {
            icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t))
                break;
            // The wall-clock time belongs to the zone of the event's start: a weekly 09:00 in New
            // York stays 09:00 there when daylight saving time begins, although its instant moves
            // by an hour.
            t.zone = e.start.zone;
            // A rule gives its starts in ascending order, so the first one at or past the end of
            // the span finishes the walk.
            if (toDateTime(t) >= until)
                break;
            starts << t;
        }
        icalrecur_iterator_free(it);
    }
    // RDATE lists only additional dates, so without a rule the event's own start has to be added
    // by hand.
    if (!hasProperty(c, ICAL_RRULE_PROPERTY))
        starts << e.start;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
        // An extra date may be given as a period. Only its start is used, and the occurrence gets
        // the length of the event.
        icaltimetype t = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
        if (!t.zone && !icaltime_is_utc(t))
            t.zone = e.start.zone;
        starts << t;
    }
    QList<QDateTime> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
        // Exceptions are read with the same zone rule as the extra dates, so both compare with the
        // rule's starts as instants.
        icaltimetype t = icalproperty_get_exdate(p);
        if (!t.zone && !icaltime_is_utc(t))
            t.zone = e.start.zone;
        excluded << toDateTime(t);
    }
    QList<icaltimetype> out;
    // A start that comes both from the rule and from an extra date is kept once. Extra dates have
    // not been held to the span here; the overlap test in fileOccurrences() drops those outside
    // it.
    QSet<qint64> seen;
    for (const icaltimetype& t : starts) {
        const QDateTime when = toDateTime(t);
        if (!when.isValid() || excluded.contains(when) || seen.contains(when.toSecsSinceEpoch()))
            continue;
        seen.insert(when.toSecsSinceEpoch());
        out << t;
    }
    return out;
}

// The occurrences of one file's item with this UID overlapping [from, until).
QList<CalendarItem> fileOccurrences(const Snapshot::File& file, const Entry& master, const QDateTime& from,
                                    const QDateTime& until)
{
    QList<CalendarItem> out;
    if (icaltime_is_null_time(master.start))
        return out;
    auto overlaps = [&](const CalendarItem& item) { return calendarEventOverlaps(item, from, until); };
    // A single event gets an empty key, which tells refresh(), saveItem() and removeItem() that
    // the item means the whole event and not one occurrence.
    if (!master.repeats) {
        const CalendarItem item = occurrence(master, toDateTime(master.start), QString());
        if (overlaps(item))
            out << item;
        return out;
    }
    // Occurrences that start before the span but still last into it count too.
    const QDateTime ruleFrom = from.addSecs(-master.durationSeconds).addDays(-master.durationDays - 1);
    // The overrides of this event by the occurrence they replace. Matching starts are left out of
    // the rule's results, and the overrides are added afterwards with dates of their own.
    QHash<QString, const Entry*> replaced;
    for (const Entry& o : file.overrides)
        if (o.values.eventIdentifier == master.values.eventIdentifier)
            replaced.insert(o.recurrenceKey, &o);
    for (const icaltimetype& t : ruleStarts(master, ruleFrom, until)) {
        const QDateTime start = toDateTime(t);
        const QString key = occurrenceKey(start);
        if (replaced.contains(key))
            continue;
        const CalendarItem item = occurrence(master, start, key);
        if (overlaps(item))
            out << item;
    }
    // Each override is tried, even when the rule did not yield its original start for this span:
    // an occurrence moved from this week into the next has to appear in the next.
    for (const Entry* o : replaced) {
        if (icaltime_is_null_time(o->start))
            continue;
        CalendarItem item = occurrence(*o, toDateTime(o->start), o->recurrenceKey);
        // Overrides are read as if they came first in their file. With the master's identifier,
        // all occurrences of the event share the one that refresh() and saveItem() look up among
        // the masters.
        item.calendarItemIdentifier = master.values.calendarItemIdentifier;
        if (overlaps(item))
            out << item;
    }
    return out;
}

// Qt expects the alpha pair of a nine-character colour in front, so #11223380 is turned into
// #80112233 before parsing. Text that names no colour, or none at all, gives an invalid colour.
QColor colorFromFile(const QString& text)
{
    QString name = text.trimmed();
    // The vdir colour is #RRGGBB or #RRGGBBAA.
    if (name.size() == 9 && name.startsWith(QLatin1Char('#')))
        name = QLatin1Char('#') + name.mid(7, 2) + name.mid(1, 6);
    const QColor color = QColor::fromString(name);
    return color.isValid() ? color : QColor();
}

// Reads at most 4096 bytes, enough for a name or a colour. A missing file gives empty text, which
// makes the calendar fall back to its folder name or to no colour.
QString readSmallText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

} // namespace

VdirCalendarStore::VdirCalendarStore(const QString& folder, QObject* parent)
    : QObject(parent), m_workers(new QThreadPool(this))
{
    m_workers->setMaxThreadCount(2);
    QString path = folder.trimmed();
    // Only the user's own home is expanded: ~/cal becomes the home path followed by /cal, while a
    // form like ~name/cal is left as it is.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // An empty setting has to stay empty, because the absolute path of an empty one would be the
    // working directory.
    m_folder = path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath());
    if (!m_folder.isEmpty()) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &VdirCalendarStore::folderChanged);
        watchFolders();
    }
}

VdirCalendarStore::~VdirCalendarStore()
{
    // The timer's callback and the pool's tasks both use this object, so the timer is stopped and
    // the running tasks are waited for before the members go.
    m_quietTimer.cancel();
    m_workers->waitForDone();
}

void VdirCalendarStore::setLogHandler(std::function<void(const QString&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_logHandler = std::move(handler);
}

// The calls in this file come with m_mutex held, so a handler runs under the lock. It may call
// back into the store from the same thread, as the mutex is recursive.
void VdirCalendarStore::log(const QString& line) const
{
    if (m_logHandler)
        m_logHandler(line);
    else
        qWarning("calendar: %s", qPrintable(line));
}

int VdirCalendarStore::folderNotices() const
{
    return m_notices.load();
}

// Makes a UID usable as the name of a file directly inside a calendar folder: the result has no
// separators and no "..", so ../a becomes a.ics.
QString VdirCalendarStore::fileNameForUID(const QString& uid)
{
    QString name = uid;
    name.remove(QLatin1Char('/')).remove(QLatin1Char('\\'));
    while (name.contains(QLatin1String("..")))
        name.remove(QLatin1String(".."));
    name = name.trimmed();
    // A leading dot would hide the file, and the snapshot's directory listing leaves hidden files
    // out. So .x becomes item.x.ics, and an empty name item.ics.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1String("item"));
    return name + QLatin1String(".ics");
}

// Brings the watched set in line with the main folder and its direct subfolders. Only the
// differences are applied, so watches already in place are not interrupted. It runs again after
// each change because a new calendar appears as a new subfolder.
void VdirCalendarStore::watchFolders()
{
    if (!m_watcher)
        return;
    QStringList wanted{m_folder};
    const QDir root(m_folder);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        wanted << root.filePath(name);
    QStringList current = m_watcher->directories();
    QStringList gone;
    for (const QString& path : current)
        if (!wanted.contains(path))
            gone << path;
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    QStringList added;
    // Only folders that exist are added, so a missing main folder is not handed to the watcher.
    for (const QString& path : wanted)
        if (!current.contains(path) && QFileInfo(path).isDir())
            added << path;
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

// Each notice restarts the wait, so a synchronisation that touches many files leads to one reload
// and one change message, kQuietSeconds after the last notice.
void VdirCalendarStore::folderChanged()
{
    ++m_notices;
    m_quietTimer.cancel();
    m_quietTimer = clock().callAfter(kQuietSeconds, [this] {
        // The snapshot is dropped before the change is announced; listeners that query in response
        // would otherwise get the old data.
        reset();
        watchFolders();
        postChanged();
    });
}

// Gives the kept snapshot or parses the whole folder while holding the lock. Callers hold the
// result through a shared pointer, so a reset in between does not take it from them.
std::shared_ptr<const VdirCalendarStore::Snapshot> VdirCalendarStore::snapshot() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_snapshot)
        return m_snapshot;
    auto snap = std::make_shared<Snapshot>();
    snap->accessible = !m_folder.isEmpty() && QFileInfo(m_folder).isDir();
    if (!snap->accessible) {
        // An inaccessible folder is remembered too, as a snapshot without calendars, until the
        // next reset.
        m_snapshot = snap;
        return snap;
    }
    const QDir root(m_folder);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        Snapshot::Calendar calendar;
        calendar.path = root.filePath(name);
        // The folder name identifies the calendar and starts the identifier of each of its items,
        // so renaming the folder changes both.
        calendar.info.identifier = name;
        const QString title = readSmallText(calendar.path + QLatin1String("/displayname"));
        calendar.info.title = title.isEmpty() ? name : title;
        calendar.info.color = colorFromFile(readSmallText(calendar.path + QLatin1String("/color")));
        // A folder without any write permission is read-only also for a user whom the
        // system would let write there anyway (root).
        const QFileInfo folderInfo(calendar.path);
        calendar.info.writable = folderInfo.isWritable() &&
            (folderInfo.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
        int kinds = 0;
        const QDir dir(calendar.path);
        for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
            const QString path = info.absoluteFilePath();
            // Path and modification time together: a skipped file turns up again in each new
            // snapshot but is logged again only after it has been modified.
            const QString logKey = path + QLatin1Char('@') + QString::number(info.lastModified().toMSecsSinceEpoch());
            if (info.size() > kMaxFileBytes) {
                if (!m_loggedFiles.contains(logKey)) {
                    m_loggedFiles.insert(logKey);
                    log(QStringLiteral("skipped %1: larger than 10 MiB").arg(path));
                }
                continue;
            }
            QFile f(path);
            // Stays null when the file cannot be opened, which then ends in the same skip as a
            // file without items.
            ComponentPtr parsed;
            if (f.open(QIODevice::ReadOnly))
                parsed.reset(icalparser_parse_string(f.readAll().constData()));
            auto file = std::make_unique<Snapshot::File>();
            file->path = path;
            file->calendarIdentifier = name;
            if (parsed && icalcomponent_isa(parsed.get()) == ICAL_VCALENDAR_COMPONENT) {
                int index = 0;
                for (icalcomponent* c = icalcomponent_get_first_component(parsed.get(), ICAL_ANY_COMPONENT); c;
                     c = icalcomponent_get_next_component(parsed.get(), ICAL_ANY_COMPONENT)) {
                    const icalcomponent_kind kind = icalcomponent_isa(c);
                    if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT)
                        continue;
                    // The first reading shows whether the component is an override. Those are set
                    // aside without taking an index, so the numbering counts masters only.
                    Entry e = readEntry(c, *file, calendar, 0);
                    if (!e.recurrenceKey.isEmpty()) {
                        file->overrides << e;
                        continue;
                    }
                    // Read once more with its real index, which adds the UID to the identifier of
                    // a second or later master.
                    if (index > 0)
                        e = readEntry(c, *file, calendar, index);
                    ++index;
                    kinds |= kind == ICAL_VTODO_COMPONENT ? CalendarEntityReminder : CalendarEntityEvent;
                    file->masters << e;
                }
            }
            // A file with nothing but overrides is skipped as well, since occurrences are built
            // from a master.
            if (file->masters.isEmpty()) {
                if (!m_loggedFiles.contains(logKey)) {
                    m_loggedFiles.insert(logKey);
                    log(QStringLiteral("skipped %1: no event or to-do could be read").arg(path));
                }
                continue;
            }
            // Only the ownership moves; the components stay where they are, so the pointers in the
            // entries remain valid.
            file->root = std::move(parsed);
            snap->files.push_back(std::move(file));
        }
        // An empty calendar may take either.
        calendar.info.kinds = kinds ? kinds : (CalendarEntityEvent | CalendarEntityReminder);
        snap->calendars << calendar;
    }
    m_snapshot = snap;
    return snap;
}

void VdirCalendarStore::reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_snapshot.reset();
}

void VdirCalendarStore::requestAccess(AccessCompletion completion)
{
    // The answer is settled on the calling thread. Only the completion goes to the pool, so it
    // runs on a worker thread and may do so before this method has returned.
    const bool granted = snapshot()->accessible;
    const QString error = granted ? QString()
        : m_folder.isEmpty()      ? QStringLiteral("No calendar folder is set (PVLCalendarFolder).")
                                  : QStringLiteral("The calendar folder %1 does not exist.").arg(m_folder);
    m_workers->start([completion = std::move(completion), granted, error] { completion(granted, error); });
}

QList<CalendarInfo> VdirCalendarStore::calendars(int entity) const
{
    QList<CalendarInfo> out;
    for (const Snapshot::Calendar& c : snapshot()->calendars)
        if (c.info.holds(entity))
            out << c.info;
    return out;
}

namespace {

// The first writable calendar that holds only that entity, else the first writable one
// that may hold it (an empty folder may hold either).
std::optional<CalendarInfo> defaultCalendar(const QList<CalendarInfo>& list, int entity)
{
    for (const CalendarInfo& c : list)
        if (c.writable && c.kinds == entity)
            return c;
    // The callers have already filtered the list by entity, so here it is enough that the calendar
    // can be written.
    for (const CalendarInfo& c : list)
        if (c.writable)
            return c;
    return std::nullopt;
}

} // namespace

std::optional<CalendarInfo> VdirCalendarStore::defaultCalendarForNewEvents() const
{
    return defaultCalendar(calendars(CalendarEntityEvent), CalendarEntityEvent);
}

std::optional<CalendarInfo> VdirCalendarStore::defaultCalendarForNewReminders() const
{
    return defaultCalendar(calendars(CalendarEntityReminder), CalendarEntityReminder);
}

QList<CalendarItem> VdirCalendarStore::events(const QDateTime& start, const QDateTime& end,
                                              const QStringList& calendarIdentifiers)
{
    // Held for the whole expansion and not just to fetch the snapshot: libical keeps the position
    // of a walk through properties inside the component, so two threads must not walk the same
    // tree at once.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto snap = snapshot();
    QList<CalendarItem> out;
    for (const auto& file : snap->files) {
        // An empty list of identifiers means all calendars.
        if (!calendarIdentifiers.isEmpty() && !calendarIdentifiers.contains(file->calendarIdentifier))
            continue;
        for (const Entry& master : file->masters)
            if (master.values.isEvent())
                out << fileOccurrences(*file, master, start, end);
    }
    // Events with the same start keep the order of calendars and file names that the snapshot was
    // read in, so repeated queries list them alike.
    std::stable_sort(out.begin(), out.end(),
                     [](const CalendarItem& a, const CalendarItem& b) { return a.startDate < b.startDate; });
    return out;
}

QList<CalendarItem> VdirCalendarStore::remindersIn(const QDateTime& start, const QDateTime& end,
                                                   const QStringList& calendarIdentifiers) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto snap = snapshot();
    QList<CalendarItem> out;
    for (const auto& file : snap->files) {
        if (!calendarIdentifiers.isEmpty() && !calendarIdentifiers.contains(file->calendarIdentifier))
            continue;
        for (const Entry& e : file->masters) {
            const CalendarItem& v = e.values;
            // A due date exactly at either end counts. A to-do without a due date is left out, as
            // are finished and cancelled ones.
            if (v.isReminder() && !v.completed && !e.cancelledTask && v.dueDate.isValid() && v.dueDate >= start &&
                v.dueDate <= end)
                out << reminderItem(e);
        }
    }
    return out;
}

void VdirCalendarStore::fetchIncompleteReminders(const QDateTime& start, const QDateTime& end,
                                                 const QStringList& calendarIdentifiers, ReminderCompletion completion)
{
    // The task uses this object, which is possible because the destructor waits for the pool. The
    // completion runs on the worker thread, after remindersIn() has released the lock.
    m_workers->start([this, start, end, calendarIdentifiers, completion = std::move(completion)] {
        completion(remindersIn(start, end, calendarIdentifiers));
    });
}

std::optional<CalendarItem> VdirCalendarStore::itemWithIdentifier(const QString& identifier,
                                                                  const QString& calendarIdentifier)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto snap = snapshot();
    // Only masters are searched. A repeating event comes back as its first occurrence with that
    // occurrence's key, so saving the result changes this occurrence and not the series.
    for (const auto& file : snap->files)
        for (const Entry& e : file->masters)
            if (calendarItemMatches(e.values, identifier, calendarIdentifier))
                return e.values.isReminder()
                    ? reminderItem(e)
                    : occurrence(e, toDateTime(e.start), e.repeats ? occurrenceKey(toDateTime(e.start)) : QString());
    return std::nullopt;
}

// Replaces the item with its present state in the snapshot. When the item or its occurrence is
// gone, it returns false and leaves the argument untouched.
bool VdirCalendarStore::refresh(CalendarItem& item)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto snap = snapshot();
    for (const auto& file : snap->files)
        for (const Entry& e : file->masters) {
            if (e.values.calendarItemIdentifier != item.calendarItemIdentifier)
                continue;
            if (e.values.isReminder() || item.occurrenceKey.isEmpty()) {
                // The key stays empty even for a repeating event, so the item goes on standing for
                // the whole series.
                item = e.values.isReminder() ? reminderItem(e) : occurrence(e, toDateTime(e.start), QString());
                return true;
            }
            // The same occurrence, wherever its own dates have moved it.
            const QDateTime original = QDateTime::fromSecsSinceEpoch(item.occurrenceKey.toLongLong());
            // The span has to cover the place where the rule puts the occurrence as well as the
            // one an override moved it to. With an original start on the 10th and a present one on
            // the 14th, it runs from the 9th to the 16th.
            const QDateTime from = std::min(original, item.startDate).addDays(-1);
            const QDateTime until = std::max(original, item.startDate).addDays(2);
            for (const CalendarItem& o : fileOccurrences(*file, e, from, until))
                if (o.occurrenceKey == item.occurrenceKey) {
                    item = o;
                    return true;
                }
            return false;
        }
    return false;
}

// Returns false in each case, so a caller can log, fill in the error and leave in one statement.
bool VdirCalendarStore::writeFailed(QString* error, const QString& message) const
{
    log(message);
    if (error)
        *error = message;
    return false;
}

namespace {

// Leaves at most one property of the kind: repeated ones are all removed first, and empty text
// adds none. Removing only detaches a property from its component, so it has to be freed as well.
void setText(icalcomponent* c, icalproperty_kind kind, const QString& text)
{
    while (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
    if (text.isEmpty())
        return;
    icalproperty* p = icalproperty_new(kind);
    icalproperty_set_value(p, icalvalue_new_text(text.toUtf8().constData()));
    icalcomponent_add_property(c, p);
}

void removeAll(icalcomponent* c, icalproperty_kind kind)
{
    while (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

// Builds a date or time property with its zone parameter. The result belongs to the caller until
// it is added to a component, which then owns it.
icalproperty* timeProperty(icalproperty_kind kind, const icaltimetype& t)
{
    icalproperty* p = icalproperty_new(kind);
    icalproperty_set_value(p, t.is_date ? icalvalue_new_date(t) : icalvalue_new_datetime(t));
    // UTC times are marked in the value itself, and dates and floating times have no zone, so only
    // the remaining times need a TZID.
    if (!t.is_date && t.zone && !icaltime_is_utc(t)) {
        // The system's zones carry libical's own prefix in their identifier; the file names
        // them by their plain location ("America/New_York").
        // (Each is copied at once: loading a zone may move the other's text.)
        auto* zone = const_cast<icaltimezone*>(t.zone);
        QByteArray tzid(icaltimezone_get_tzid(zone));
        const QByteArray location(icaltimezone_get_location(zone));
        // An identifier without a leading slash is kept even when a location is known, so a
        // reference to a zone that the file defines still matches its VTIMEZONE.
        if ((tzid.isEmpty() || tzid.startsWith('/')) && !location.isEmpty())
            tzid = location;
        if (!tzid.isEmpty())
            icalproperty_add_parameter(p, icalparameter_new_tzid(tzid.constData()));
    }
    return p;
}

void setTime(icalcomponent* c, icalproperty_kind kind, const icaltimetype& t)
{
    removeAll(c, kind);
    icalcomponent_add_property(c, timeProperty(kind, t));
}

icaltimetype utcTime(const QDateTime& when)
{
    return icaltime_from_timet_with_zone(time_t(when.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

icaltimetype dateOnly(const QDate& d)
{
    icaltimetype t = icaltime_null_time();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    t.is_date = 1;
    return t;
}

// A time of the item: in the zone the component had when that zone is known (a time in
// a zone the file defines keeps its VTIMEZONE), else in UTC.
icaltimetype timeFor(const QDateTime& when, const icaltimetype& previous)
{
    // Keeping the zone matters for repeating events: a weekly 09:00 rewritten in UTC would be an
    // hour off after the next change of daylight saving time.
    if (previous.zone && !previous.is_date && !icaltime_is_utc(previous))
        return inFrameOf(when, previous);
    return utcTime(when);
}

// Builds the alarms anew from the item, each as a display alarm. Whatever else the old ones held
// is dropped, and for that reason writeValues() calls this only when the alarms differ.
void writeAlarms(icalcomponent* c, const CalendarItem& item)
{
    while (icalcomponent* a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT)) {
        icalcomponent_remove_component(c, a);
        icalcomponent_free(a);
    }
    for (const CalendarAlarm& alarm : item.alarms) {
        icalcomponent* a = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icaltriggertype trigger;
        // Both parts start out null and exactly one is then filled; readAlarms() tells the two
        // forms apart by the null time. A valid absolute date takes precedence over the offset.
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_null_duration();
        if (alarm.absoluteDate.isValid())
            trigger.time = utcTime(alarm.absoluteDate);
        else
            trigger.duration = icaldurationtype_from_int(int(alarm.relativeOffset));
        icalproperty* p = icalproperty_new_trigger(trigger);
        // A trigger is taken as a duration unless it says otherwise, so an instant has to declare
        // its value type.
        if (alarm.absoluteDate.isValid())
            icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATETIME));
        icalcomponent_add_property(a, p);
        // A display alarm must have a description, so an untitled item gets a fixed word.
        icalcomponent_add_property(
            a, icalproperty_new_description(item.title.isEmpty() ? "Reminder" : item.title.toUtf8().constData()));
        icalcomponent_add_component(c, a);
    }
}

// Writes the item's values into its component.
void writeValues(icalcomponent* c, const CalendarItem& item, const QList<CalendarAlarm>& storedAlarms)
{
    // Only properties that the item models are replaced; anything else in the component, such as
    // categories or attendees, stays as the file had it.
    setText(c, ICAL_SUMMARY_PROPERTY, item.title);
    setText(c, ICAL_LOCATION_PROPERTY, item.location);
    setText(c, ICAL_DESCRIPTION_PROPERTY, item.notes);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    setTime(c, ICAL_DTSTAMP_PROPERTY, utcTime(now));
    setTime(c, ICAL_LASTMODIFIED_PROPERTY, utcTime(now));
    if (item.isEvent()) {
        // Read before the start is rewritten, since its zone is the frame for both the new start
        // and the new end.
        const icaltimetype previous = icalcomponent_get_dtstart(c);
        // An event may have an end or a duration but not both, and the end is written below.
        removeAll(c, ICAL_DURATION_PROPERTY);
        if (item.allDay) {
            const QDate first = item.startDate.toLocalTime().date();
            const QDateTime end = item.endDate.toLocalTime();
            // The written end date is exclusive. An end on 5 May at 00:00 is written as 5 May, and
            // one on 5 May at 17:00 as 6 May so that the 5th is still covered. An end that is
            // missing or not after the first day gives a single day.
            QDate last = end.time() == QTime(0, 0) ? end.date() : end.date().addDays(1);
            if (!end.isValid() || last <= first)
                last = first.addDays(1);
            setTime(c, ICAL_DTSTART_PROPERTY, dateOnly(first));
            setTime(c, ICAL_DTEND_PROPERTY, dateOnly(last));
        } else {
            setTime(c, ICAL_DTSTART_PROPERTY, timeFor(item.startDate, previous));
            // An end that is missing or lies before the start gives an event without length.
            const QDateTime end =
                item.endDate.isValid() && item.endDate >= item.startDate ? item.endDate : item.startDate;
            setTime(c, ICAL_DTEND_PROPERTY, timeFor(end, previous));
        }
        removeAll(c, ICAL_TRANSP_PROPERTY);
        icalcomponent_add_property(c,
                                   icalproperty_new_transp(item.availability == CalendarItem::AvailabilityFree
                                                               ? ICAL_TRANSP_TRANSPARENT
                                                               : ICAL_TRANSP_OPAQUE));
        removeAll(c, ICAL_STATUS_PROPERTY);
        const icalproperty_status status = item.status == CalendarItem::StatusConfirmed ? ICAL_STATUS_CONFIRMED
            : item.status == CalendarItem::StatusTentative                              ? ICAL_STATUS_TENTATIVE
            : item.status == CalendarItem::StatusCanceled                               ? ICAL_STATUS_CANCELLED
                                                                                        : ICAL_STATUS_NONE;
        if (status != ICAL_STATUS_NONE)
            icalcomponent_add_property(c, icalproperty_new_status(status));
    } else {
        if (item.dueDate.isValid()) {
            // Read before the duration is removed, because libical may need it to work out the due
            // time whose zone is kept.
            const icaltimetype previous = icalcomponent_get_due(c);
            removeAll(c, ICAL_DURATION_PROPERTY);
            setTime(c, ICAL_DUE_PROPERTY,
                    item.allDay ? dateOnly(item.dueDate.toLocalTime().date()) : timeFor(item.dueDate, previous));
        }
        // Only a real change of state touches these properties. A to-do that stays open keeps a
        // status such as IN-PROCESS and its percentage, and one that was already finished keeps
        // its completion date.
        const bool wasCompleted =
            icalcomponent_get_status(c) == ICAL_STATUS_COMPLETED || hasProperty(c, ICAL_COMPLETED_PROPERTY);
        if (item.completed && !wasCompleted) {
            removeAll(c, ICAL_STATUS_PROPERTY);
            icalcomponent_add_property(c, icalproperty_new_status(ICAL_STATUS_COMPLETED));
            setTime(c, ICAL_COMPLETED_PROPERTY, utcTime(now));
            removeAll(c, ICAL_PERCENTCOMPLETE_PROPERTY);
            icalcomponent_add_property(c, icalproperty_new_percentcomplete(100));
        } else if (!item.completed && wasCompleted) {
            removeAll(c, ICAL_STATUS_PROPERTY);
            removeAll(c, ICAL_COMPLETED_PROPERTY);
            removeAll(c, ICAL_PERCENTCOMPLETE_PROPERTY);
            icalcomponent_add_property(c, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        }
    }
    // Alarms as they stand in the file are kept untouched unless the item's changed.
    if (item.alarms != storedAlarms)
        writeAlarms(c, item);
}

// The components of the file's item with this UID (master and exceptions).
QList<icalcomponent*> componentsOf(icalcomponent* root, const QString& uid)
{
    // The pointers remain owned by root; the list is only a selection that can be walked while
    // components are being removed.
    QList<icalcomponent*> out;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if ((kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT) &&
            fromIcal(icalcomponent_get_uid(c)) == uid)
            out << c;
    }
    return out;
}

bool isMaster(icalcomponent* c)
{
    return icaltime_is_null_time(icalcomponent_get_recurrenceid(c));
}

// Counts distinct UIDs and not components, so an event with two overrides is one item. Saving and
// removing use it to learn whether the file holds anything else.
int itemCount(icalcomponent* root)
{
    QSet<QString> uids;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT)
            uids.insert(fromIcal(icalcomponent_get_uid(c)));
    }
    return int(uids.size());
}

// Gives null alike for a file that cannot be opened, is too large or does not hold a single
// calendar object.
ComponentPtr parseFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > VdirCalendarStore::kMaxFileBytes)
        return nullptr;
    ComponentPtr root(icalparser_parse_string(f.readAll().constData()));
    if (root && icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
        root.reset();
    return root;
}

bool writeFile(const QString& path, icalcomponent* root, QString* message)
{
    // This variant returns a string that the caller owns, hence the free() below.
    char* text = icalcomponent_as_ical_string_r(root);
    QSaveFile out(path);
    bool ok = out.open(QIODevice::WriteOnly);
    // QSaveFile writes beside the target and replaces it only on commit, so a failure leaves the
    // old file as it was.
    if (ok)
        ok = out.write(text, qint64(qstrlen(text))) >= 0 && out.commit();
    free(text);
    if (!ok)
        *message = out.errorString();
    return ok;
}

} // namespace

bool VdirCalendarStore::saveItem(CalendarItem& item, QString* error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto snap = snapshot();
    if (!snap->accessible)
        return writeFailed(error, QStringLiteral("The calendar folder cannot be read."));
    // Points into snap, whose shared pointer keeps the calendar alive even after m_snapshot is
    // dropped further down.
    const Snapshot::Calendar* target = nullptr;
    for (const Snapshot::Calendar& c : snap->calendars)
        if (c.info.identifier == item.calendarIdentifier)
            target = &c;
    if (!target)
        return writeFailed(error, QStringLiteral("The item has no calendar."));
    if (!target->info.writable)
        return writeFailed(error, QStringLiteral("The calendar “%1” is read-only.").arg(target->info.title));

    // The file the item comes from, read again so that changes made meanwhile are kept.
    QString sourcePath;
    const std::optional<CalendarItem> stored =
        item.calendarItemIdentifier.isEmpty() ? std::nullopt : itemWithIdentifier(item.calendarItemIdentifier);
    // An identifier that finds nothing is treated like an empty one: the item is written as a new
    // file.
    if (stored)
        sourcePath = stored->url.toLocalFile();
    ComponentPtr root;
    icalcomponent* component = nullptr;
    QList<CalendarAlarm> storedAlarms;
    if (!sourcePath.isEmpty()) {
        root = parseFile(sourcePath);
        if (!root)
            return writeFailed(error, QStringLiteral("%1 cannot be read.").arg(sourcePath));
        const QList<icalcomponent*> parts = componentsOf(root.get(), item.eventIdentifier);
        // The master is needed in both cases: it takes changes to the whole event and is the
        // pattern for a new exception.
        for (icalcomponent* c : parts)
            if (isMaster(c))
                component = c;
        if (!component)
            return writeFailed(error, QStringLiteral("%1 no longer holds the item.").arg(sourcePath));
        if (!item.occurrenceKey.isEmpty()) {
            // One occurrence of a repeating event: its exception, made from the rule's
            // event where there is none yet.
            const QDateTime original = QDateTime::fromSecsSinceEpoch(item.occurrenceKey.toLongLong());
            icalcomponent* exception = nullptr;
            for (icalcomponent* c : parts)
                if (!isMaster(c) && toDateTime(icalcomponent_get_recurrenceid(c)) == original)
                    exception = c;
            if (!exception) {
                const icaltimetype masterStart = icalcomponent_get_dtstart(component);
                exception = icalcomponent_new_clone(component);
                // The exception stands for a single occurrence, so the copy must not carry the
                // repetition along.
                for (icalproperty_kind k :
                     {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY})
                    removeAll(exception, k);
                // Written in the form of the master's start, as a date or in the same zone, so
                // that it names exactly the occurrence the rule yields.
                icalcomponent_add_property(exception,
                                           timeProperty(ICAL_RECURRENCEID_PROPERTY, inFrameOf(original, masterStart)));
                icalcomponent_add_component(root.get(), exception);
            }
            component = exception;
        }
        // The alarms as the stored item shows them: the file's stay untouched unless the
        // item's differ.
        CalendarItem current = item;
        // refresh() overwrites its argument and therefore works on a copy, which keeps the
        // caller's edits. If it fails, the stored alarms count as empty and any alarms of the item
        // are written.
        if (refresh(current))
            storedAlarms = current.alarms;
    } else {
        root.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
        icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
        icalcomponent_add_property(root.get(), icalproperty_new_prodid(kProductId));
        component = icalcomponent_new(item.isReminder() ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT);
        // Stored in the caller's item too, which thereby learns the UID its new entry was given.
        if (item.eventIdentifier.isEmpty())
            item.eventIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        icalcomponent_set_uid(component, item.eventIdentifier.toUtf8().constData());
        icalcomponent_add_component(root.get(), component);
    }
    writeValues(component, item, storedAlarms);

    // Into the chosen calendar: the item's own file, or "<UID>.ics" for a new item and for
    // one that moves (its old file goes once the new one is written).
    const bool moves =
        !sourcePath.isEmpty() && QFileInfo(sourcePath).absolutePath() != QDir(target->path).absolutePath();
    // A move writes the whole parsed file to the new folder and removes the old one, so other
    // items in it would be carried along.
    if (moves && itemCount(root.get()) > 1)
        return writeFailed(error, QStringLiteral("%1 holds further items; it is not moved.").arg(sourcePath));
    const QString path =
        sourcePath.isEmpty() || moves ? QDir(target->path).filePath(fileNameForUID(item.eventIdentifier)) : sourcePath;
    // A new or moved item must not replace a file that already has this name; an item that stays
    // in place is written over its own file.
    if ((sourcePath.isEmpty() || moves) && QFileInfo::exists(path))
        return writeFailed(error, QStringLiteral("%1 exists already.").arg(path));
    QString message;
    if (!writeFile(path, root.get(), &message))
        return writeFailed(error, QStringLiteral("%1 could not be written: %2").arg(path, message));
    // The old file goes last, so a failed write cannot lose the item. By then the save has
    // succeeded, and a failure here is only logged.
    if (moves && !QFile::remove(sourcePath))
        log(QStringLiteral("%1 could not be removed after the move").arg(sourcePath));
    // Dropped before the refresh below, which then reads the file just written.
    m_snapshot.reset();
    // The saved values as the file now gives them (identifiers of a new item included).
    CalendarItem saved = item;
    saved.calendarItemIdentifier = target->info.identifier + QLatin1Char('/') + QFileInfo(path).fileName();
    // When the item is not found again the caller's copy stays as it is, and the save still counts
    // as done.
    if (refresh(saved))
        item = saved;
    return true;
}

bool VdirCalendarStore::removeItem(const CalendarItem& item, QString* error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::optional<CalendarItem> stored = itemWithIdentifier(item.calendarItemIdentifier);
    if (!stored)
        return writeFailed(error, QStringLiteral("The item is not in the calendar."));
    for (const CalendarInfo& c : calendars(CalendarEntityEvent | CalendarEntityReminder))
        if (c.identifier == stored->calendarIdentifier && !c.writable)
            return writeFailed(error, QStringLiteral("The calendar “%1” is read-only.").arg(c.title));
    const QString path = stored->url.toLocalFile();
    ComponentPtr root = parseFile(path);
    if (!root)
        return writeFailed(error, QStringLiteral("%1 cannot be read.").arg(path));
    const QList<icalcomponent*> parts = componentsOf(root.get(), stored->eventIdentifier);
    // There are three cases: one occurrence is taken out of its series, the only item of a file
    // goes with the file, and an item that shares its file loses just its own components.
    if (!item.occurrenceKey.isEmpty()) {
        // One occurrence: an exception date on the rule, and its own exception gone.
        const QDateTime original = QDateTime::fromSecsSinceEpoch(item.occurrenceKey.toLongLong());
        for (icalcomponent* c : parts) {
            if (isMaster(c)) {
                // The exception date takes the form of the master's start, so ruleStarts() finds
                // the same instant and leaves that occurrence out.
                icalcomponent_add_property(
                    c, timeProperty(ICAL_EXDATE_PROPERTY, inFrameOf(original, icalcomponent_get_dtstart(c))));
            } else if (toDateTime(icalcomponent_get_recurrenceid(c)) == original) {
                // The loop runs over a list gathered beforehand, so taking the component out of
                // the tree does not disturb it.
                icalcomponent_remove_component(root.get(), c);
                icalcomponent_free(c);
            }
        }
    } else if (itemCount(root.get()) <= 1) {
        // The file holds nothing else. Rewritten without its item, it would only be skipped and
        // logged by the next snapshot.
        if (!QFile::remove(path))
            return writeFailed(error, QStringLiteral("%1 could not be removed.").arg(path));
        m_snapshot.reset();
        return true;
    } else {
        // Master and overrides go together, since an override left behind would have no event to
        // belong to.
        for (icalcomponent* c : parts) {
            icalcomponent_remove_component(root.get(), c);
            icalcomponent_free(c);
        }
    }
    QString message;
    if (!writeFile(path, root.get(), &message))
        return writeFailed(error, QStringLiteral("%1 could not be written: %2").arg(path, message));
    m_snapshot.reset();
    return true;
}

} // namespace pvl
