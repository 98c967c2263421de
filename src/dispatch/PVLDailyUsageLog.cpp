// The usage log and the daily statistics.

#include "dispatch/PVLDailyUsageLog.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"

#include "model/PVLModifierFlags.h"
#include <QDateTime>

namespace {

// Seconds between 1 January 1970 and 1 January 2001, the epoch of the absolute time the
// "PVLLastTriggerTime" variable carries.
constexpr double kAbsoluteTimeEpoch = 978307200.0;
constexpr double kDayCheckInterval = 60.0;
constexpr double kDayCheckTolerance = 500.0;

// The class values are compared with a row's isTouchpad(), kKeySequenceType with its
// gestureType().
constexpr qint64 kKeyboardShortcutClass = 9;
constexpr qint64 kKeySequenceType = 624;
constexpr qint64 kDrawingClass = 1000;
constexpr qint64 kTouchBarClass = 12;

// Modifier flags of a row and the key codes that stand for them in a binding string, in
// the order the prefixes are put in front: command first, control last, so a binding with
// all four reads "59,58,56,55,<key>".
constexpr struct
{
    qint64 flag;
    const char* code;
} kModifierPrefixes[] = {
    {PVLModifierFlags::kCommand, "55,"},
    {PVLModifierFlags::kShift, "56,"},
    {PVLModifierFlags::kOption, "58,"},
    {PVLModifierFlags::kControl, "59,"},
};

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

} // namespace

PVLDailyUsageLog::PVLDailyUsageLog(bool tolerantTimer)
{
    // Loaded before the timer starts, so that checkDay() has a day key to compare with.
    loadTodaysUsageData();
    m_usageDataTimer =
        pvl::clock().callEvery(kDayCheckInterval, tolerantTimer ? kDayCheckTolerance : 0, [this] { checkDay(); });
}

PVLDailyUsageLog::~PVLDailyUsageLog()
{
    // Expiring m_alive stops a save already posted from another thread; the timers are cancelled
    // because the day check holds a bare pointer to this object. Nothing is written here, so
    // counts still waiting for a save need saveUsageData() first.
    m_alive.reset();
    m_usageDataTimer.cancel();
    m_saveTimer.cancel();
}

void PVLDailyUsageLog::setLoggingEnabledSource(std::function<bool()> source)
{
    m_loggingEnabled = std::move(source);
}

bool PVLDailyUsageLog::loggingEnabled() const
{
    return m_loggingEnabled ? m_loggingEnabled() : defaults().boolForKey(QLatin1String(kEnableLoggingKey));
}

// ---- counting ------------------------------------------------------------------------

QString PVLDailyUsageLog::counterKeyForGesture(const Gesture* row)
{
    // A row of class 9, type 5 and action 3 with description D and no shortcut gives
    // "9::5::3::D::". Rows that agree in all five parts share one counter.
    const pvl::PVLDataServices& texts = pvl::PVLData::services();
    QString description = QString("");
    // Later rules override earlier ones.
    if (row->isTouchpad() == kKeyboardShortcutClass && row->gestureType() != kKeySequenceType) {
        QString binding = QString::number(row->keycode());
        const qint64 modifiers = row->modifierKeys();
        // Each matching code goes to the front, so key code 0 with command and control grows from
        // "0" to "55,0" and then "59,55,0".
        for (const auto& prefix : kModifierPrefixes)
            if (modifiers & prefix.flag)
                binding.prepend(QLatin1String(prefix.code));
        description = texts.keyCodeDisplayText(binding);
    }
    if (row->gestureType() == kKeySequenceType)
        description = texts.keySequenceDisplayText(row->keySequence());
    if (row->isTouchpad() == kDrawingClass)
        description = row->trait() ? row->trait()->bezierName() : QString();
    if (row->isTouchpad() == kTouchBarClass)
        description = row->desc();

    const QString binding = row->shortcut();
    const QString shortcut = binding.isEmpty() ? QString("") : texts.keyCodeDisplayText(binding);
    // Description and shortcut go in with one two-argument call, so a "%5" occurring in the
    // description is not taken for the shortcut's place.
    return QStringLiteral("%1::%2::%3::%4::%5")
        .arg(row->isTouchpad())
        .arg(row->gestureType())
        .arg(row->action())
        .arg(description, shortcut);
}

void PVLDailyUsageLog::logGesture(Gesture* row)
{
    if (!row || !loggingEnabled())
        return;
    const double now = pvl::clock().now();
    {
        // Repeats of one trigger within its repeat rate count once.
        std::lock_guard<std::mutex> lock(m_mutex);
        const double sinceLast = now - m_lastLogTime;
        // The time moves on even for a use that is then dropped, so a steady run counts once
        // however long it lasts. With a repeat rate of 0.5, uses of one type at 10.0, 10.4 and
        // 10.8 count once, and one at 11.5 counts again. A use of another type is counted whatever
        // the gap.
        m_lastLogTime = now;
        if (sinceLast <= row->repeatRate() && row->gestureType() == m_lastLoggedType)
            return;
        m_lastLoggedType = row->gestureType();
    }

    // m_mutex is released by now: it is not recursive, and increment() below takes it again.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared()) {
        const std::optional<qint64> action = row->actionNumber();
        const QString uuid = row->uniqueIdentifier();
        delegate->updateVariables([&](QVariantMap& temp, QVariantMap&) {
            // A row without an action number or identifier leaves the earlier value of that
            // variable in place.
            if (action)
                temp.insert(QStringLiteral("PVLLastTriggeredAction"), QVariant::fromValue<qlonglong>(*action));
            if (!uuid.isNull())
                temp.insert(QStringLiteral("PVLLastTriggeredUUID"), uuid);
            temp.insert(QStringLiteral("PVLLastTriggerTime"), now - kAbsoluteTimeEpoch);
        });
    }
    increment(counterKeyForGesture(row));
}

void PVLDailyUsageLog::logUsage(int category, const QString& additional)
{
    if (!loggingEnabled())
        return;
    increment(QStringLiteral("%1::%2").arg(category).arg(additional));
}

void PVLDailyUsageLog::increment(const QString& key)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A missing key is added with an invalid value, which reads as 0, so the first use stores
        // 1.
        QVariant& counter = m_todaysUsage[key];
        counter = QVariant::fromValue<qlonglong>(counter.toLongLong() + 1);
    }
    scheduleSave();
}

void PVLDailyUsageLog::scheduleSave()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ten uses counted before the main thread's next turn lead to one save: the first sets the
        // flag, the others leave here.
        if (m_savePending)
            return;
        m_savePending = true;
    }
    const std::weak_ptr<bool> alive = m_alive;
    const auto arm = [this, alive] {
        if (!alive.lock())
            return;
        m_saveTimer = pvl::clock().callAfter(0, [this, alive] {
            if (!alive.lock())
                return;
            {
                // Cleared before the counters are copied, so a use counted during the save
                // schedules another one.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_savePending = false;
            }
            saveUsageData();
        });
    };
    // m_saveTimer is touched on the main thread only, so a call from elsewhere posts the arming
    // instead.
    if (pvl::MainThread::isMainThread())
        arm();
    else
        pvl::MainThread::post(arm);
}

// ---- the day -----------------------------------------------------------------------------

QString PVLDailyUsageLog::dayKeyForTime(double secondsSince1970)
{
    const QDate date = QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0), Qt::LocalTime).date();
    // 5 March 2024 gives "2024-3-5", so the keys do not sort by date as text.
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

void PVLDailyUsageLog::loadTodaysUsageData()
{
    PVLLog("usage", "loading todays usage");
    const QString key = QLatin1String(kUsageDataKey);
    if (!defaults().objectForKey(key).isValid())
        defaults().setObject(key, QVariantMap());
    const QVariantMap stored = defaults().dictionaryForKey(key);
    const QString today = dayKeyForTime(pvl::clock().now());
    // Counters in memory are replaced, not merged, so pending ones have to be saved before a
    // reload.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_todaysKey = today;
    m_todaysUsage = stored.value(today).toMap();
}

void PVLDailyUsageLog::saveUsageData()
{
    storeToday(std::nullopt);
}

void PVLDailyUsageLog::checkDay()
{
    const QString today = dayKeyForTime(pvl::clock().now());
    // Any difference counts, including a clock set back. Until this runs, uses still go to the old
    // day: one at 00:00:20 with the check at 00:00:40 is counted for the day before.
    if (today != todaysKey())
        storeToday(today);
}

void PVLDailyUsageLog::storeToday(const std::optional<QString>& nextDay)
{
    const QString key = QLatin1String(kUsageDataKey);
    // The whole table is read, changed and written back, so the other days' counters are kept.
    QVariantMap stored = defaults().dictionaryForKey(key);
    {
        // Saving and starting the next day are one step under the lock, so a use counted
        // meanwhile on another thread lands in one of the two days, never in neither.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_todaysKey.isEmpty())
            stored.insert(m_todaysKey, m_todaysUsage);
        if (nextDay) {
            PVLLog("usage", "loading todays usage");
            m_todaysKey = *nextDay;
            // If that day already has stored counters, counting goes on from them; otherwise
            // toMap() gives an empty table.
            m_todaysUsage = stored.value(*nextDay).toMap();
        }
    }
    defaults().setObject(key, stored);
}

QVariantMap PVLDailyUsageLog::todaysUsage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_todaysUsage;
}

void PVLDailyUsageLog::setTodaysUsage(const QVariantMap& usage)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Changes memory only; the stored table follows with the next save.
    m_todaysUsage = usage;
}

QString PVLDailyUsageLog::todaysKey() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_todaysKey;
}
