/*
 * Carries out desktop-wide actions on Linux: session locking through logind, display power through
 * the X11 DPMS extension, emptying the trash, opening files and bringing applications forward.
 * Both session calls first ask logind which session this process belongs to and then address that
 * session's object, so each can block on the bus twice. Opening a file leads from a loosely given
 * application name to an entry path and on to the launcher. Failure is reported as false, an empty
 * string or nullopt, not by an exception.
 */
#include "platform/x11/LinuxSystemControls.h"

#include "platform/desktop/Desktop.h"
#include "platform/desktop/DesktopEntries.h"
#include "platform/gio/DesktopEntryLauncher.h"
#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace pvl {

namespace {

constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kLogindSession = "org.freedesktop.login1.Session";
// Limits one blocking call; locking makes two in a row, so it can hold up the caller for about 6
// seconds.
constexpr int kCallTimeoutMs = 3000;

} // namespace

LinuxSystemControls::LinuxSystemControls(X11Connection* x, const QDBusConnection& systemBus)
    : m_x(x), m_system(systemBus)
{ }

QString LinuxSystemControls::ownSessionPath() const
{
    QDBusMessage find =
        QDBusMessage::createMethodCall(QLatin1String(kLogindService), QLatin1String(kLogindPath),
                                       QLatin1String(kLogindManager), QStringLiteral("GetSessionByPID"));
    // The method takes an unsigned 32-bit number, and D-Bus matches argument types exactly, so the
    // 64-bit pid is narrowed here.
    find << quint32(QCoreApplication::applicationPid());
    QDBusConnection bus = m_system;
    const QDBusReply<QDBusObjectPath> session = bus.call(find, QDBus::Block, kCallTimeoutMs);
    // Empty when logind does not answer or knows no session for this process; callers must test
    // for that before using it as an object path.
    return session.isValid() ? session.value().path() : QString();
}

bool LinuxSystemControls::lockSession()
{
    const QString session = ownSessionPath();
    if (session.isEmpty())
        return false;
    const QDBusMessage lock = QDBusMessage::createMethodCall(QLatin1String(kLogindService), session,
                                                             QLatin1String(kLogindSession), QStringLiteral("Lock"));
    // A reply means that logind took the request. The screen locker acts on it separately, so true
    // does not prove that the screen is locked yet; sessionLocked asks for that.
    return m_system.call(lock, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Keeps "not known" (nullopt) apart from "not locked" (false), so callers should not treat an
// empty result as unlocked.
std::optional<bool> LinuxSystemControls::sessionLocked() const
{
    const QString session = ownSessionPath();
    if (session.isEmpty())
        return std::nullopt;
    QDBusMessage get =
        QDBusMessage::createMethodCall(QLatin1String(kLogindService), session,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(kLogindSession) << QStringLiteral("LockedHint");
    QDBusConnection bus = m_system;
    // Properties.Get wraps its result in a variant, which is why the value is unpacked twice
    // below.
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value().variant().toBool();
}

bool LinuxSystemControls::setDisplaySleeping(bool sleep)
{
    xcb_connection_t* c = m_x ? m_x->connection() : nullptr;
    // Must come before any DPMS request: xcb shuts down the whole connection when a request uses
    // an extension the server lacks.
    if (!c || !m_x->hasExtension(&xcb_dpms_id))
        return false;
    // The reply is allocated by xcb and belongs to the caller; it is null on an error, which
    // counts as not capable.
    xcb_dpms_capable_reply_t* capable = xcb_dpms_capable_reply(c, xcb_dpms_capable(c), nullptr);
    const bool has = capable && capable->capable;
    std::free(capable);
    if (!has)
        return false;
    if (sleep) {
        // Forcing a level needs DPMS switched on.
        xcb_dpms_enable(c);
        xcb_dpms_force_level(c, XCB_DPMS_DPMS_MODE_OFF);
    } else {
        xcb_dpms_force_level(c, XCB_DPMS_DPMS_MODE_ON);
        // Also restarts the screen saver's idle timer and ends a blanking that DPMS did not cause.
        xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
    }
    // Requests wait in xcb's buffer until flushed. Their errors are not collected, so true means
    // sent, not that the display changed.
    xcb_flush(c);
    return true;
}

bool LinuxSystemControls::emptyTrash()
{
    return emptyTrashFolder(homeTrashFolder());
}

QString LinuxSystemControls::desktopEntryFor(const QString& application)
{
    if (application.isEmpty())
        return {};
    const DesktopEntries entries;
    QString id = application;
    // Ids are looked up without the suffix of 8 characters: "org.gnome.Calculator.desktop" becomes
    // "org.gnome.Calculator".
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    // An exact id wins over the looser matching below. The path is returned as a copy, since the
    // entry goes away with entries.
    if (const DesktopEntry* e = entries.byId(id))
        return e->path;
    // An application path's last component without ".app", matched as window class.
    QString name = application;
    if (name.endsWith(QLatin1String(".app")))
        name.chop(4);
    for (const QString& candidate : {id, name})
        if (const DesktopEntry* e = entries.match(QString(), QString(), candidate, QString()))
            return e->path;
    return {};
}

bool LinuxSystemControls::openFileWithApplication(const QString& path, const QString& application)
{
    const QString entry = desktopEntryFor(application);
    if (entry.isEmpty() || path.isEmpty())
        return false;
    // The entry's Exec line takes the file: neither passes through a shell.
    const DesktopEntryLauncher::Result result = DesktopEntryLauncher::launchEntryFile(entry, {path});
    if (!result.started)
        qWarning("%s was not opened: %s.", qPrintable(path), qPrintable(result.message));
    return result.started;
}

bool LinuxSystemControls::activateApplication(qint64 pid, bool frontWindowOnly)
{
    Desktop& d = desktop();
    const AXElement app{AXElement::Kind::Application, pid, 0};
    // If there is no focused window or raising it fails, control falls through to unhiding the
    // whole application, so the call can still succeed.
    if (frontWindowOnly) {
        const QVariant focused = d.axAttributeValue(app, QLatin1String(AX::focusedWindow));
        if (focused.canConvert<AXElement>() &&
            d.axPerformAction(focused.value<AXElement>(), QLatin1String(AX::raiseAction)) == AXError::Success)
            return true;
    }
    return d.axSetAttributeValue(app, QLatin1String(AX::hidden), false) == AXError::Success;
}

} // namespace pvl
