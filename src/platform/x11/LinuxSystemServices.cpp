/*
 * Carries out desktop-session commands by handing each one to the program that owns it. Requests
 * to the window manager go as client messages to the X root window; the others are blocking D-Bus
 * calls on the system or session bus, or a settings program started as a process. Where desktops
 * differ, a method tries one route and falls back to another, so the order of the attempts
 * matters. A true result means that the request was sent or accepted, not that its effect can be
 * seen yet. The state kept between calls is the notification cookie and a flag for a one-time log
 * line.
 */
#include "platform/x11/LinuxSystemServices.h"

#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>

namespace pvl {

namespace {

// The answers of the session services come at once; a service that hangs must not hold
// the main thread for long.
constexpr int kCallTimeoutMs = 3000;

// Blocks until the service answers or the timeout passes. A timeout or an absent service also
// arrives as an error message, so both are logged and give false just like a refusal. The final
// type test lets nothing but a real method reply count as success.
bool callOk(QDBusConnection& bus, const QDBusMessage& call)
{
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning("%s.%s failed: %s", qPrintable(call.interface()), qPrintable(call.member()),
                 qPrintable(reply.errorMessage()));
        return false;
    }
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

// A connection that is not up is stored as null, so the methods need to test m_x alone. The
// pointer is borrowed: the connection must outlive this object.
LinuxSystemServices::LinuxSystemServices(X11Connection* x, const QDBusConnection& systemBus,
                                         const QDBusConnection& sessionBus)
    : m_x(x && x->isConnected() ? x : nullptr), m_system(systemBus), m_session(sessionBus)
{ }

// Uses m_x without a test, so callers must have checked it. Window managers listen on the root
// window with the substructure masks, which is why the event goes there with both of them.
void LinuxSystemServices::sendToRoot(const char* type, quint32 value)
{
    // Zeroing the struct leaves the four data words after the first at 0.
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = m_x->root();
    m.type = m_x->atom(type);
    m.data.data32[0] = value;
    xcb_send_event(m_x->connection(), 0, m_x->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    m_x->flush();
}

bool LinuxSystemServices::toggleOverview(Overview overview)
{
    // GNOME Shell is tried when the KWin route gives false, whether KWin is absent, lacks the
    // shortcut or fails the call.
    if (overview == Overview::MissionControl || overview == Overview::ApplicationWindows)
        return toggleKWinOverview(overview) || toggleShellOverview(overview);
    if (overview != Overview::Desktop || !m_x)
        return false;
    // The mode is flipped from what the root window reports: 1 sends 0, while 0 or a missing
    // property sends 1. The window manager answers no client message, so true says only that the
    // request went out.
    const auto showing = m_x->cardinal(m_x->root(), m_x->atom("_NET_SHOWING_DESKTOP"));
    sendToRoot("_NET_SHOWING_DESKTOP", showing.value_or(0) ? 0 : 1);
    return true;
}

// Asks the bus daemon rather than the service itself, so the question cannot start a service that
// is merely installed. The interface pointer is tested because a bus without a connection has
// none.
bool LinuxSystemServices::isOnSessionBus(const char* service) const
{
    return m_session.isConnected() && m_session.interface() &&
        m_session.interface()->isServiceRegistered(QLatin1String(service));
}

bool LinuxSystemServices::toggleKWinOverview(Overview overview)
{
    if (!isOnSessionBus(kGlobalAccelService))
        return false;
    const auto component = [](const char* method) {
        return QDBusMessage::createMethodCall(QLatin1String(kGlobalAccelService), QLatin1String(kKWinShortcutsPath),
                                              QLatin1String(kGlobalAccelComponent), QLatin1String(method));
    };
    // Invoking a shortcut KWin does not have does nothing and answers no error: the
    // names it has are asked first. Older KWin versions name the overview "ExposeAll".
    const QDBusReply<QStringList> names = m_session.call(component("shortcutNames"), QDBus::Block, kCallTimeoutMs);
    if (!names.isValid())
        return false;
    // The order is the preference. With both "Overview" and "ExposeAll" present, "Overview" is
    // invoked and its result returned; the second name is not tried even if that call fails.
    const QStringList wanted = overview == Overview::MissionControl
        ? QStringList{QStringLiteral("Overview"), QStringLiteral("ExposeAll")}
        : QStringList{QStringLiteral("ExposeClass")};
    for (const QString& name : wanted) {
        if (!names.value().contains(name))
            continue;
        QDBusMessage invoke = component("invokeShortcut");
        invoke << name;
        return callOk(m_session, invoke);
    }
    return false;
}

bool LinuxSystemServices::toggleShellOverview(Overview overview)
{
    if (!isOnSessionBus(kShellService))
        return false;
    // This branch is a plain method call, so repeating it asks for the same view again; the branch
    // below reads the current state and inverts it.
    if (overview == Overview::ApplicationWindows) {
        return callOk(m_session,
                      QDBusMessage::createMethodCall(QLatin1String(kShellService), QLatin1String(kShellPath),
                                                     QLatin1String(kShellInterface),
                                                     QStringLiteral("ShowApplications")));
    }
    // Get and Set share their first two arguments, the interface and the property name; Set needs
    // the new value appended as a third.
    const auto property = [](const char* method) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(QLatin1String(kShellService), QLatin1String(kShellPath),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QLatin1String(method));
        m << QLatin1String(kShellInterface) << QStringLiteral("OverviewActive");
        return m;
    };
    const QDBusReply<QDBusVariant> active = m_session.call(property("Get"), QDBus::Block, kCallTimeoutMs);
    if (!active.isValid())
        return false;
    QDBusMessage set = property("Set");
    // The inner QDBusVariant makes the value travel as a D-Bus variant, the type Set expects; a
    // bare bool would not match its signature. An active overview (true) is thus set to false.
    set << QVariant::fromValue(QDBusVariant(!active.value().variant().toBool()));
    return callOk(m_session, set);
}

bool LinuxSystemServices::openKeyboardSettings()
{
    struct Program
    {
        const char* desktop; // in XDG_CURRENT_DESKTOP
        const char* executable;
        const char* page;
    };
    static const Program kPrograms[] = {
        {"KDE", "systemsettings", "kcm_keyboard"},
        {"KDE", "systemsettings5", "kcm_keyboard"},
        {"GNOME", "gnome-control-center", "keyboard"},
    };
    // The running desktop's program first, then any that is installed.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    // The variable can list several names: "ubuntu:GNOME" splits into two, and the second selects
    // the GNOME row in the first pass. The second pass drops the desktop test and goes through the
    // whole table again. Table order decides between programs that are both installed.
    for (bool ownDesktop : {true, false}) {
        for (const Program& p : kPrograms) {
            if (ownDesktop && !desktops.contains(QLatin1String(p.desktop), Qt::CaseInsensitive))
                continue;
            const QString path = QStandardPaths::findExecutable(QLatin1String(p.executable));
            if (!path.isEmpty() && QProcess::startDetached(path, {QLatin1String(p.page)}))
                return true;
        }
    }
    return false;
}

bool LinuxSystemServices::addDesktop()
{
    if (!m_x)
        return false;
    const auto count = m_x->cardinal(m_x->root(), m_x->atom("_NET_NUMBER_OF_DESKTOPS"));
    // A window manager without workspaces has nothing to add to.
    if (!count)
        return false;
    // With 4 workspaces the request is for 5. The window manager may refuse, which is not noticed
    // here.
    sendToRoot("_NET_NUMBER_OF_DESKTOPS", *count + 1);
    return true;
}

bool LinuxSystemServices::suspend()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kLogindService), QLatin1String(kLogindPath),
                                                       QLatin1String(kLogindManager), QStringLiteral("Suspend"));
    // Not interactive: a password prompt would hold the call (and the main thread).
    call << false;
    return callOk(m_system, call);
}

// Takes two calls: the first turns the process id into a session object path, the second ends the
// session at that path. Terminating it ends this program too, so nothing that must still run
// should be left for after the call.
bool LinuxSystemServices::logOut()
{
    QDBusMessage find =
        QDBusMessage::createMethodCall(QLatin1String(kLogindService), QLatin1String(kLogindPath),
                                       QLatin1String(kLogindManager), QStringLiteral("GetSessionByPID"));
    // QtDBus derives the wire type from the C++ type. The cast makes the id an unsigned 32-bit
    // value, as the method expects, instead of the 64-bit one applicationPid() returns.
    find << quint32(QCoreApplication::applicationPid());
    const QDBusReply<QDBusObjectPath> session = m_system.call(find, QDBus::Block, kCallTimeoutMs);
    if (!session.isValid()) {
        qWarning("logind: the program's session was not found: %s", qPrintable(session.error().message()));
        return false;
    }
    const QDBusMessage end = QDBusMessage::createMethodCall(QLatin1String(kLogindService), session.value().path(),
                                                            QLatin1String(kLogindSession), QStringLiteral("Terminate"));
    return callOk(m_system, end);
}

bool LinuxSystemServices::startScreenSaver()
{
    const bool service = m_session.isConnected() && m_session.interface() &&
        m_session.interface()->isServiceRegistered(QLatin1String(kScreenSaverService));
    // A registered service decides the result: if it refuses, the answer is false and the X
    // server's saver is not tried.
    if (service) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QLatin1String(kScreenSaverService), QLatin1String(kScreenSaverPath),
                                           QLatin1String(kScreenSaverInterface), QStringLiteral("SetActive"));
        call << true;
        return callOk(m_session, call);
    }
    if (!m_x)
        return false;
    // Desktops without the session's screen-saver service (plain window managers) still
    // have the X server's own, which blanks the screen or runs the saver that watches it.
    if (!m_toldNoScreenSaverService) {
        m_toldNoScreenSaverService = true;
        qInfo("%s is not on the session bus: the X server's screen saver is started instead.", kScreenSaverService);
    }
    // This request has no reply, and xcb buffers it; without the flush it could stay unsent.
    xcb_force_screen_saver(m_x->connection(), XCB_SCREEN_SAVER_ACTIVE);
    m_x->flush();
    return true;
}

} // namespace pvl

namespace pvl {

// The cookie is the switch: while one is held the next call releases it, otherwise a new one is
// requested. The state is therefore this program's own hold, not whether another program holds
// notifications back.
bool LinuxSystemServices::toggleDoNotDisturb()
{
    auto call = [](const char* method) {
        return QDBusMessage::createMethodCall(QLatin1String(kNotificationsService), QLatin1String(kNotificationsPath),
                                              QLatin1String(kNotificationsInterface), QLatin1String(method));
    };
    if (m_inhibition) {
        QDBusMessage release = call("UnInhibit");
        release << *m_inhibition;
        // A server that restarted forgot the cookie: notifications flow again either way.
        callOk(m_session, release);
        // Cleared whatever the release answered, so the next call starts a new hold instead of
        // releasing a stale cookie again.
        m_inhibition.reset();
        return true;
    }
    QDBusMessage hold = call("Inhibit");
    hold << QStringLiteral("pivolan") << QStringLiteral("Do Not Disturb") << QVariantMap();
    const QDBusReply<quint32> cookie = m_session.call(hold, QDBus::Block, kCallTimeoutMs);
    // On failure no cookie is stored, so the next call tries to hold again.
    if (!cookie.isValid())
        return false;
    m_inhibition = cookie.value();
    return true;
}

bool LinuxSystemServices::switchToLoginScreen()
{
    // The value serves as a D-Bus object path, which must begin with a slash. An unset variable,
    // or a bare name such as "seat0", ends here with false.
    const QString seat = qEnvironmentVariable("XDG_SEAT_PATH");
    if (!seat.startsWith(QLatin1Char('/')))
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DisplayManager"), seat,
                                                             QStringLiteral("org.freedesktop.DisplayManager.Seat"),
                                                             QStringLiteral("SwitchToGreeter"));
    QDBusMessage reply = m_system.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace pvl
