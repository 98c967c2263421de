#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace pvl {

// The machine's power hardware as the program reads it: the lid of a laptop and its
// power sources. The application installs the system reading at start; until then (and
// in tests) a simulated one stands in.
class PowerSources
{
public:
    // The remaining-time estimate's two special values.
    static constexpr double kTimeRemainingUnknown = -1; // on battery, still estimating
    static constexpr double kTimeRemainingUnlimited = -2; // on external power
    // The keys of a power source's description; a key whose value is missing or of the
    // wrong kind is absent.
    static constexpr const char* kIsPresentKey = "Is Present"; // bool
    static constexpr const char* kCurrentCapacityKey = "Current Capacity"; // number
    static constexpr const char* kMaxCapacityKey = "Max Capacity"; // number
    static constexpr const char* kPowerSourceStateKey = "Power Source State"; // string
    static constexpr const char* kIsChargingKey = "Is Charging"; // bool
    static constexpr const char* kTimeToFullChargeKey = "Time to Full Charge"; // number, minutes
    static constexpr const char* kBatteryPowerValue = "Battery Power";
    static constexpr const char* kACPowerValue = "AC Power";

    virtual ~PowerSources() = default;

    // Whether the lid is closed; nothing when the machine has no lid or its state cannot
    // be read. May be called on any thread.
    virtual std::optional<bool> lidClosed() const = 0;

    // The system's estimate of the time left on battery in seconds, or one of the two
    // special values above. Main thread.
    virtual double timeRemainingEstimate() const { return kTimeRemainingUnknown; }
    // The machine's own power sources (not those of peripherals), in the system's order,
    // each described with the keys above. Main thread.
    virtual QList<QVariantMap> powerSourcesInfo() const { return {}; }

    // Calls fn on the main thread after each change the system reports of the power
    // sources; the handle removes it. Readings without change reports never call it.
    int addChangeObserver(std::function<void()> fn);
    void removeChangeObserver(int handle);

protected:
    // Queues the observers' calls on the main thread. Any thread.
    void notifyChanged();
    // The first observer came: start listening for the system's reports.
    virtual void startChangeReports() { }

private:
    std::shared_ptr<std::mutex> m_observerMutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::map<int, std::function<void()>>> m_observers =
        std::make_shared<std::map<int, std::function<void()>>>();
    int m_nextObserver = 0;
    bool m_reportsStarted = false;
};

class UPowerReader;

// The readings the program uses (never null); tests install their own.
PowerSources& powerSources();
void setPowerSources(PowerSources* sources);

// Reads the lid from the ACPI button interface ("/proc/acpi/button/lid/*/state", a line
// "state:      open" or "state:      closed"). The power sources come from UPower on the
// system bus when it answers there (with its change signals as change reports), else
// from the kernel's power-supply class (batteries whose "scope" is not "Device", and
// "Mains" supplies whose "online" tells external power), which reports no changes.
class SystemPowerSources : public PowerSources
{
public:
    explicit SystemPowerSources(QString lidFolder = QStringLiteral("/proc/acpi/button/lid"),
                                QString supplyFolder = QStringLiteral("/sys/class/power_supply"));
    ~SystemPowerSources() override;
    std::optional<bool> lidClosed() const override;
    double timeRemainingEstimate() const override;
    QList<QVariantMap> powerSourcesInfo() const override;

    // The kernel's reading alone (also what is used without UPower).
    static double sysfsTimeRemainingEstimate(const QString& supplyFolder);
    static QList<QVariantMap> sysfsPowerSourcesInfo(const QString& supplyFolder);

protected:
    void startChangeReports() override;

private:
    QString m_lidFolder;
    QString m_supplyFolder;
    std::unique_ptr<UPowerReader> m_upower;
};

// Holds the lid state and the power sources in memory; tests set them.
class SimPowerSources : public PowerSources
{
public:
    std::optional<bool> lidClosed() const override;
    void setLidClosed(std::optional<bool> closed);
    double timeRemainingEstimate() const override { return m_estimate; }
    QList<QVariantMap> powerSourcesInfo() const override { return m_sources; }
    void setTimeRemainingEstimate(double seconds) { m_estimate = seconds; }
    void setPowerSourcesInfo(const QList<QVariantMap>& sources) { m_sources = sources; }
    // Reports a change as the system would.
    void postChange() { notifyChanged(); }

private:
    std::atomic<int> m_lid{-1}; // -1 no lid, 0 open, 1 closed
    double m_estimate = kTimeRemainingUnknown;
    QList<QVariantMap> m_sources;
};

} // namespace pvl
