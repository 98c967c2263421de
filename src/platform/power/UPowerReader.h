#pragma once

#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace pvl {

// The power sources as UPower on the system bus tells them: the daemon's OnBattery, the
// display device's TimeToEmpty, and per battery that powers the machine its IsPresent,
// Percentage, State and TimeToFull, in the description keys of PowerSources. Values of
// the wrong type (or not finite) count as missing. Main thread.
class UPowerReader : public QObject
{
    Q_OBJECT
public:
    explicit UPowerReader(QObject* parent = nullptr);

    // Whether the daemon answers on the system bus.
    bool available() const;
    // OnBattery false: unlimited (−2); TimeToEmpty 0 or missing: still estimating (−1).
    double timeRemainingEstimate() const;
    QList<QVariantMap> powerSourcesInfo() const;

    // Calls onChange for every PropertiesChanged of the daemon's objects and every device
    // added or removed. Once.
    void listen(std::function<void()> onChange);

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void deviceAddedOrRemoved(const QDBusObjectPath& path);

private:
    QVariantMap properties(const QString& path, const QString& interface) const;

    std::function<void()> m_onChange;
    bool m_listening = false;
};

} // namespace pvl
