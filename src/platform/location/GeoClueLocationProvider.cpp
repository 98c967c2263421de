/*
 * Gets position fixes from GeoClue over the system bus. The first start asks the manager for a
 * client, sets its properties, subscribes to its signal and only then sends Start; later starts
 * reuse that client. Each LocationUpdated signal names a location object, whose properties are
 * read, checked and passed to the delegate as a fix. The flags for wanted, requested and started
 * updates keep late replies in step with calls made meanwhile, and call errors during setup and
 * Start go through one method that sorts them.
 */
#include "platform/location/GeoClueLocationProvider.h"

#include "platform/core/Clock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cmath>
#include <optional>

namespace pvl {

namespace {

const QString kService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString kClientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kLocationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallTimeoutMs = 5000;

// Only a finite value of type double counts; a missing key, an integer or a NaN gives nothing, and
// the caller picks the default.
std::optional<double> number(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (v.typeId() != QMetaType::Double || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

// GeoClue's timestamp: a structure of seconds and microseconds since 1970.
std::optional<double> timestamp(const QVariant& v)
{
    if (!v.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = v.value<QDBusArgument>();
    // The signature is checked before reading, because the extraction below expects exactly two
    // unsigned 64-bit numbers.
    if (arg.currentType() != QDBusArgument::StructureType || arg.currentSignature() != QLatin1String("(tt)"))
        return std::nullopt;
    quint64 seconds = 0, micros = 0;
    arg.beginStructure();
    arg >> seconds >> micros;
    arg.endStructure();
    // For example, 1700000000 seconds and 250000 microseconds give 1700000000.25.
    return double(seconds) + double(micros) / 1e6;
}

QDBusMessage clientPropertySet(const QString& path, const QString& name, const QVariant& value)
{
    QDBusMessage set = QDBusMessage::createMethodCall(kService, path, kPropertiesInterface, QStringLiteral("Set"));
    // The Set call takes the interface, the property name and a D-Bus variant; without the
    // QDBusVariant wrapper the value would be sent as its bare type and not match that signature.
    set << kClientInterface << name << QVariant::fromValue(QDBusVariant(value));
    return set;
}

} // namespace

GeoClueLocationProvider::GeoClueLocationProvider(QString desktopId, QObject* parent)
    : QObject(parent), m_desktopId(std::move(desktopId))
{ }

GeoClueLocationProvider::~GeoClueLocationProvider()
{
    // No reply is awaited, since the object that would handle it is going away.
    if (m_started && !m_client.isEmpty())
        QDBusConnection::systemBus().call(
            QDBusMessage::createMethodCall(kService, m_client, kClientInterface, QStringLiteral("Stop")),
            QDBus::NoBlock);
}

void GeoClueLocationProvider::startUpdatingLocation()
{
    // Noted before anything else, so that clientReady knows whether to start once the client
    // arrives.
    m_wantUpdates = true;
    if (!m_client.isEmpty()) {
        start();
        return;
    }
    // A second start during the request only leaves the wish set; the pending reply serves both.
    if (m_requestingClient)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        failed(QStringLiteral("org.freedesktop.DBus.Error.NoServer"), QStringLiteral("no system bus"));
        return;
    }
    m_requestingClient = true;
    const QDBusPendingCall call = bus.asyncCall(
        QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, QStringLiteral("GetClient")),
        kCallTimeoutMs);
    // The watcher is a child of the provider, so destroying the provider also ends the wait and
    // the lambda cannot run on a dead object.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // Cleared on success and failure alike, so a later start can ask for a client again after
        // an error.
        m_requestingClient = false;
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            failed(reply.error().name(), reply.error().message());
            return;
        }
        clientReady(reply.value().path());
    });
}

void GeoClueLocationProvider::clientReady(const QString& path)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Both properties are set before Start, as GeoClue identifies the program by its desktop id.
    // The calls block, each for at most 5 seconds, so about 10 in total. If either fails, m_client
    // stays empty and the next start begins again with GetClient.
    for (const QDBusMessage& set : {clientPropertySet(path, QStringLiteral("DesktopId"), m_desktopId),
                                    clientPropertySet(path, QStringLiteral("RequestedAccuracyLevel"),
                                                      QVariant::fromValue(uint(kAccuracyStreet)))}) {
        const QDBusMessage reply = bus.call(set, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            failed(reply.errorName(), reply.errorMessage());
            return;
        }
    }
    m_client = path;
    // Subscribed before Start is sent, so the first position signal is not missed.
    bus.connect(kService, m_client, kClientInterface, QStringLiteral("LocationUpdated"), this,
                SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
    // Updates may have been stopped while the client was being requested.
    if (m_wantUpdates)
        start();
}

void GeoClueLocationProvider::start()
{
    if (m_started || m_client.isEmpty())
        return;
    const QDBusPendingCall call = QDBusConnection::systemBus().asyncCall(
        QDBusMessage::createMethodCall(kService, m_client, kClientInterface, QStringLiteral("Start")), kCallTimeoutMs);
    // Set before the reply arrives, so a repeated start sends no second call; an error reply takes
    // it back.
    m_started = true;
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            m_started = false;
            failed(reply.error().name(), reply.error().message());
            return;
        }
        if (m_authorization == Authorization::NotDetermined)
            m_authorization = Authorization::Authorized;
    });
}

void GeoClueLocationProvider::stopUpdatingLocation()
{
    // Cleared even when nothing runs yet, which keeps a pending client request from starting
    // updates. The client itself is kept for the next start.
    m_wantUpdates = false;
    if (!m_started || m_client.isEmpty())
        return;
    m_started = false;
    QDBusConnection::systemBus().asyncCall(
        QDBusMessage::createMethodCall(kService, m_client, kClientInterface, QStringLiteral("Stop")), kCallTimeoutMs);
}

void GeoClueLocationProvider::failed(const QString& errorName, const QString& message)
{
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
        // Recorded before the delegate is called, so a delegate that asks for the authorization
        // already sees Denied.
        m_authorization = Authorization::Denied;
        if (m_delegate.didFail)
            m_delegate.didFail(kErrorDenied, message);
        return;
    }
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        // Nothing to ask: requests run out without a fix.
        if (!m_unavailableLogged)
            qInfo("the location service (GeoClue) is not available on this system: %s", qPrintable(message));
        m_unavailableLogged = true;
        return;
    }
    if (m_delegate.didFail)
        m_delegate.didFail(kErrorLocationUnknown, QStringLiteral("%1: %2").arg(errorName, message));
}

void GeoClueLocationProvider::locationUpdated(const QDBusObjectPath&, const QDBusObjectPath& newLocation)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, newLocation.path(), kPropertiesInterface, QStringLiteral("GetAll"));
    get << kLocationInterface;
    // Blocks for at most 5 seconds; if the read fails, this update is dropped without a report and
    // the next signal brings another chance.
    const QDBusMessage reply = QDBusConnection::systemBus().call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    QVariantMap properties;
    // The map may arrive still in D-Bus form, to be unpacked here, or already as a plain map.
    const QVariant first = reply.arguments().constFirst();
    if (first.canConvert<QDBusArgument>())
        first.value<QDBusArgument>() >> properties;
    else
        properties = first.toMap();
    const auto latitude = number(properties, "Latitude");
    const auto longitude = number(properties, "Longitude");
    // The limits themselves are accepted: latitude 90 passes, 90.5 drops the whole update.
    if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
        return;
    LocationFix fix;
    fix.latitude = *latitude;
    fix.longitude = *longitude;
    // A missing accuracy becomes −1, which marks the fix as invalid.
    fix.horizontalAccuracy = number(properties, "Accuracy").value_or(-1);
    // GeoClue's unknown altitude is the lowest double.
    const auto altitude = number(properties, "Altitude");
    // The lowest double, about −1.8e308, fails this test and becomes 0, as does a missing
    // altitude.
    fix.altitude = altitude && *altitude > -1e300 ? *altitude : 0;
    fix.speed = number(properties, "Speed").value_or(-1);
    fix.course = number(properties, "Heading").value_or(-1);
    fix.verticalAccuracy = -1;
    fix.timestamp = timestamp(properties.value(QStringLiteral("Timestamp"))).value_or(clock().now());
    if (m_delegate.didUpdateLocation)
        m_delegate.didUpdateLocation(fix);
}

} // namespace pvl
