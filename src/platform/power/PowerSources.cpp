/*
 * Reports the lid state, the battery time left and a description of each battery, and tells
 * observers on the main thread when the power sources change. The system reader asks on each call
 * whether UPower is available and otherwise computes the same answers from the kernel's supply
 * folder, so the choice can change while the program runs. The first observer added starts the
 * change reports. The observer list and its mutex are held by shared pointers, so a queued
 * notification can find out that the object has gone.
 */
#include "platform/power/PowerSources.h"

#include "platform/core/MainThread.h"
#include "platform/power/UPowerReader.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <vector>

namespace pvl {

namespace {
std::atomic<PowerSources*> g_sources{nullptr};
} // namespace

PowerSources& powerSources()
{
    // The acquire load pairs with the release store in setPowerSources, so a thread that sees the
    // new pointer also sees the object as it was built before being stored.
    PowerSources* s = g_sources.load(std::memory_order_acquire);
    if (s)
        return *s;
    static SimPowerSources fallback;
    return fallback;
}

void setPowerSources(PowerSources* sources)
{
    g_sources.store(sources, std::memory_order_release);
}

int PowerSources::addChangeObserver(std::function<void()> fn)
{
    bool start = false;
    int handle = 0;
    {
        std::lock_guard lock(*m_observerMutex);
        // Handles start at 1 and count up, so a removed handle is not given to a later observer.
        handle = ++m_nextObserver;
        m_observers->emplace(handle, std::move(fn));
        // Tested and set under the lock, so only one caller starts the reports even when two
        // threads add the first observers together. The flag stays set after all observers are
        // removed.
        start = !m_reportsStarted;
        m_reportsStarted = true;
    }
    // Runs after the lock is released, so an implementation that causes a notification or touches
    // the observers does not block on the mutex.
    if (start)
        startChangeReports();
    return handle;
}

void PowerSources::removeChangeObserver(int handle)
{
    std::lock_guard lock(*m_observerMutex);
    m_observers->erase(handle);
}

void PowerSources::notifyChanged()
{
    // The observers are looked up when the call runs: one removed in between is not
    // called, and the reading itself may be gone by then.
    std::weak_ptr<std::mutex> mutex = m_observerMutex;
    // Weak pointers keep the queued call from extending the object's life; if either no longer
    // locks, the call does nothing.
    std::weak_ptr<std::map<int, std::function<void()>>> observers = m_observers;
    MainThread::post([mutex, observers] {
        const auto m = mutex.lock();
        const auto o = observers.lock();
        if (!m || !o)
            return;
        // Only the handles are collected first. Callbacks may add or remove observers, which would
        // invalidate an iterator held over the map; an observer added during the round waits for
        // the next one.
        std::vector<int> handles;
        {
            std::lock_guard lock(*m);
            for (const auto& entry : *o)
                handles.push_back(entry.first);
        }
        for (const int handle : handles) {
            std::function<void()> fn;
            {
                std::lock_guard lock(*m);
                const auto it = o->find(handle);
                if (it == o->end())
                    continue;
                // The copy keeps the function alive while it runs, even if it removes its own
                // handle, and lets it run without the mutex, which removeChangeObserver needs.
                fn = it->second;
            }
            fn();
        }
    });
}

SystemPowerSources::SystemPowerSources(QString lidFolder, QString supplyFolder)
    : m_lidFolder(std::move(lidFolder)),
      m_supplyFolder(std::move(supplyFolder)),
      m_upower(std::make_unique<UPowerReader>())
{ }

SystemPowerSources::~SystemPowerSources() = default;

double SystemPowerSources::timeRemainingEstimate() const
{
    if (m_upower->available())
        return m_upower->timeRemainingEstimate();
    return sysfsTimeRemainingEstimate(m_supplyFolder);
}

QList<QVariantMap> SystemPowerSources::powerSourcesInfo() const
{
    if (m_upower->available())
        return m_upower->powerSourcesInfo();
    return sysfsPowerSourcesInfo(m_supplyFolder);
}

void SystemPowerSources::startChangeReports()
{
    // The reader is owned by this object and is destroyed with it, so the captured pointer stays
    // valid for as long as the reader can call back.
    m_upower->listen([this] { notifyChanged(); });
}

namespace {

// One supply's attribute file: its first line, trimmed; empty when missing.
QString supplyValue(const QDir& supply, const char* name)
{
    QFile f(supply.filePath(QString::fromLatin1(name)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readLine(256)).trimmed();
}

std::optional<double> supplyNumber(const QDir& supply, const char* name)
{
    bool ok = false;
    const double v = supplyValue(supply, name).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

struct Supplies
{
    QList<QDir> batteries;
    bool onMains = false;
    bool hasMains = false;
};

Supplies supplies(const QString& folder)
{
    Supplies out;
    const QDir root(folder);
    // Sorting by name keeps the batteries in the same order from one reading to the next.
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QDir supply(root.filePath(name));
        const QString type = supplyValue(supply, "type");
        if (type == QLatin1String("Mains")) {
            out.hasMains = true;
            // One online supply is enough: a laptop may list several, with only one plugged in.
            out.onMains = out.onMains || supplyValue(supply, "online") == QLatin1String("1");
        } else if (type == QLatin1String("Battery") &&
                   supplyValue(supply, "scope").compare(QLatin1String("Device"), Qt::CaseInsensitive) != 0) {
            out.batteries << supply;
        }
    }
    return out;
}

// Energy (µWh) or charge (µAh) now and full, and the rate (µW or µA) of one battery.
struct Level
{
    std::optional<double> now, full, rate;
};

Level level(const QDir& battery)
{
    Level l;
    l.now = supplyNumber(battery, "energy_now");
    l.full = supplyNumber(battery, "energy_full");
    l.rate = supplyNumber(battery, "power_now");
    // Falls back to the charge files as a complete set, replacing the rate too, so that all three
    // values share one unit family. Mixing µWh with µA would make the quotients meaningless.
    if (!l.now || !l.full) {
        l.now = supplyNumber(battery, "charge_now");
        l.full = supplyNumber(battery, "charge_full");
        l.rate = supplyNumber(battery, "current_now");
    }
    return l;
}

bool onBattery(const Supplies& s)
{
    // A Mains entry decides alone, whatever the batteries say. Without one, a single discharging
    // battery is enough to count as on battery.
    if (s.hasMains)
        return !s.onMains;
    for (const QDir& b : s.batteries)
        if (supplyValue(b, "status") == QLatin1String("Discharging"))
            return true;
    return false;
}

} // namespace

double SystemPowerSources::sysfsTimeRemainingEstimate(const QString& supplyFolder)
{
    const Supplies s = supplies(supplyFolder);
    // With no battery there is nothing to run down: an online supply gives unlimited, anything
    // else unknown.
    if (s.batteries.isEmpty())
        return s.onMains ? kTimeRemainingUnlimited : kTimeRemainingUnknown;
    if (!onBattery(s))
        return kTimeRemainingUnlimited;
    // The kernel's own estimate when the driver gives one, else energy left over the rate.
    double seconds = 0;
    double remaining = 0, rate = 0;
    for (const QDir& b : s.batteries) {
        // A battery with its own positive estimate adds its seconds directly and stays out of the
        // sums below; zero counts as no estimate.
        if (const auto toEmpty = supplyNumber(b, "time_to_empty_now"); toEmpty && *toEmpty > 0) {
            seconds += *toEmpty;
            continue;
        }
        const Level l = level(b);
        if (l.now)
            remaining += *l.now;
        // Some drivers report the rate as negative while discharging, so only its size is used.
        if (l.rate)
            rate += std::abs(*l.rate);
    }
    // Amounts and rates are summed before dividing, so a battery that is idle still adds its
    // energy. With 20 Wh draining at 10 W and another 10 Wh at rate 0, this gives 30 / 10 * 3600 =
    // 10800 seconds.
    if (remaining > 0 && rate > 0)
        seconds += remaining / rate * 3600;
    return seconds > 0 ? std::floor(seconds) : kTimeRemainingUnknown;
}

QList<QVariantMap> SystemPowerSources::sysfsPowerSourcesInfo(const QString& supplyFolder)
{
    const Supplies s = supplies(supplyFolder);
    const bool battery = onBattery(s);
    QList<QVariantMap> sources;
    for (const QDir& b : s.batteries) {
        QVariantMap source;
        const auto present = supplyNumber(b, "present");
        // A missing "present" file counts as present.
        source.insert(kIsPresentKey, !present || *present != 0);
        if (const auto capacity = supplyNumber(b, "capacity")) {
            source.insert(kCurrentCapacityKey, *capacity);
            source.insert(kMaxCapacityKey, 100.0);
        } else {
            // Without a percentage the raw amounts are given instead; only their ratio is
            // meaningful to a caller, as the unit may be µWh or µAh.
            const Level l = level(b);
            if (l.now)
                source.insert(kCurrentCapacityKey, *l.now);
            if (l.full)
                source.insert(kMaxCapacityKey, *l.full);
        }
        source.insert(kPowerSourceStateKey, QString::fromLatin1(battery ? kBatteryPowerValue : kACPowerValue));
        const bool charging = supplyValue(b, "status") == QLatin1String("Charging");
        source.insert(kIsChargingKey, charging);
        if (const auto toFull = supplyNumber(b, "time_to_full_now")) {
            // The kernel gives seconds and the key holds whole minutes: 5430 becomes 90. Without
            // that file, the time is worked out only while the battery is charging.
            source.insert(kTimeToFullChargeKey, std::floor(*toFull / 60));
        } else if (charging) {
            const Level l = level(b);
            // The rate must be positive and the battery not yet full, which avoids a division by
            // zero and a negative time. From 40 to 50 Wh at 20 W gives 10 / 20 * 60 = 30 minutes.
            if (l.now && l.full && l.rate && *l.rate > 0 && *l.full > *l.now)
                source.insert(kTimeToFullChargeKey, std::floor((*l.full - *l.now) / *l.rate * 60));
        }
        sources << source;
    }
    return sources;
}

std::optional<bool> SystemPowerSources::lidClosed() const
{
    const QDir folder(m_lidFolder);
    for (const QString& lid : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile f(folder.filePath(lid) + QStringLiteral("/state"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Collapses the run of spaces, so "state:      open" becomes "state: open"; the six
        // characters of the prefix are then cut off, leaving "open". An unreadable or unknown
        // state moves on to the next lid.
        const QString line = QString::fromLatin1(f.readLine()).simplified();
        if (!line.startsWith(QLatin1String("state:")))
            continue;
        const QString state = line.mid(6).trimmed();
        if (state == QLatin1String("closed"))
            return true;
        if (state == QLatin1String("open"))
            return false;
    }
    return std::nullopt;
}

std::optional<bool> SimPowerSources::lidClosed() const
{
    // Loaded once, so both tests below see the same value even if another thread sets the lid in
    // between.
    const int v = m_lid.load();
    if (v < 0)
        return std::nullopt;
    return v == 1;
}

void SimPowerSources::setLidClosed(std::optional<bool> closed)
{
    m_lid.store(closed ? (*closed ? 1 : 0) : -1);
}

} // namespace pvl
