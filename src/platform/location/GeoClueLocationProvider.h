#pragma once

#include "platform/location/LocationProvider.h"

#include <QDBusObjectPath>
#include <QObject>

namespace pvl {

// The position from GeoClue on the system bus: a client of its manager (GetClient) with
// the program's desktop-file id and the street accuracy level, started and stopped with
// the updates, whose LocationUpdated signals become fixes (GeoClue gives no vertical
// accuracy: −1). A refusal (AccessDenied) makes the authorization Denied and is reported
// as a failure; without GeoClue one log line says so and no fix ever comes. Values of the
// wrong type or not finite count as missing. Main thread.
class GeoClueLocationProvider : public QObject, public LocationProvider
{
    Q_OBJECT
public:
    // GeoClue's accuracy level "street".
    static constexpr uint kAccuracyStreet = 6;

    explicit GeoClueLocationProvider(QString desktopId = QStringLiteral("com.diduzuro.Pivolan"),
                                     QObject* parent = nullptr);
    ~GeoClueLocationProvider() override;

    Authorization authorizationStatus() const override { return m_authorization; }
    void setDelegate(Delegate delegate) override { m_delegate = std::move(delegate); }
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

private slots:
    void locationUpdated(const QDBusObjectPath& oldLocation, const QDBusObjectPath& newLocation);

private:
    void clientReady(const QString& path);
    void start();
    // A failed call: denied, GeoClue missing, or another error.
    void failed(const QString& errorName, const QString& message);

    QString m_desktopId;
    Delegate m_delegate;
    Authorization m_authorization = Authorization::NotDetermined;
    QString m_client;
    bool m_requestingClient = false;
    bool m_wantUpdates = false;
    bool m_started = false;
    bool m_unavailableLogged = false;
};

} // namespace pvl
