#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QFileSystemWatcher;

// The system's time zone by name ("Europe/Berlin"), kept current: the Timezone property
// of org.freedesktop.timedate1 on the system bus (its PropertiesChanged signal), else the
// zone that /etc/localtime links to, watched for changes. Each change posts the in-process
// notification "PVLSystemTimeZoneDidChange". Empty while nothing is known; formatters then
// keep the process's own zone. Main thread.
class PVLSystemTimeZone : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kDidChange = "PVLSystemTimeZoneDidChange";

    static QString name();
    // Takes a new name; posts the notification when it differs from the known one.
    static void setName(const QString& name);
    // Starts following the system's zone (once; later calls do nothing).
    static void startWatching();
    // The zone name in a /etc/localtime link target ("../usr/share/zoneinfo/Asia/Tokyo");
    // empty when the target names none.
    static QString zoneFromLinkTarget(const QString& target);

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    PVLSystemTimeZone();
    void askTimedate();
    void readLocaltime();

    QFileSystemWatcher* m_files = nullptr;
    bool m_fromBus = false;
};
