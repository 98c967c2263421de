// Sleep, log-out, the screen saver and Do Not Disturb against small stand-ins of logind,
// the screen-saver service and the notification server on a private bus, through the
// system actions.

#include "../actions/SystemActionsTest.h"
#include "../platform/PowerPrivateBus.h"

#include "platform/x11/LinuxSystemControls.h"
#include "platform/x11/LinuxSystemServices.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>

namespace {

// Each test makes the program act, through perform() or a direct call, and compares what the fake
// D-Bus objects wrote into one shared CallLog; the keyboard settings test does the same with shell
// scripts and a text file. The fakes run on a service thread while the test body runs on its own,
// so what both touch is locked or atomic. SetUp puts the logind fakes on one private bus and the
// desktop services on another, and gives the program separate connections to both. take() empties
// the log, so an expectation covers only the calls since the previous take().
const char* const kSessionPath = "/org/freedesktop/login1/session/_37";

// Records every call as "Member(arguments)"; refuses Suspend while told to.
class CallLog
{
public:
    // Runs on the service thread when a slot logs a call, and on the test thread when a test calls
    // a fake directly, hence the lock.
    void add(const QString& call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }
    QStringList take()
    {
        QMutexLocker lock(&m_mutex);
        // Reads and empties the list under one lock, so a call logged meanwhile lands either in
        // this result or in the next one and is never lost.
        return std::exchange(m_calls, {});
    }

private:
    QMutex m_mutex;
    QStringList m_calls;
};

// QDBusContext gives a slot access to the call it is serving, which Suspend needs to answer with
// an error. The class info sets the interface name under which the slots are exported.
class FakeLogindManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogindManager(CallLog& log) : m_log(log) { }
    // Set by the test thread and read by the service thread.
    std::atomic<bool> refuseSuspend{false};

public slots:
    void Suspend(bool interactive)
    {
        m_log.add(QStringLiteral("Suspend(%1)").arg(interactive ? "true" : "false"));
        // The call is already logged here, so a refused Suspend shows in the log too.
        // sendErrorReply also marks the reply as delayed, so Qt sends no normal reply when the
        // slot returns.
        if (refuseSuspend)
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NotAllowed"), QStringLiteral("no"));
    }
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        // The program code runs inside the test process, so its own process id is the test's.
        // Logging "own" or "other" keeps the expected text the same from run to run.
        m_log.add(
            QStringLiteral("GetSessionByPID(%1)").arg(pid == QCoreApplication::applicationPid() ? "own" : "other"));
        // The answer is the same for every process id, and it is the path where SetUp exports the
        // session object.
        return QDBusObjectPath(kSessionPath);
    }

private:
    CallLog& m_log;
};

class FakeLogindSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    explicit FakeLogindSession(CallLog& log) : m_log(log) { }
    bool lockedHint() const { return m_locked.load(); }
public slots:
    void Terminate() { m_log.add(QStringLiteral("Terminate(%1)").arg(kSessionPath)); }
    void Lock()
    {
        m_log.add(QStringLiteral("Lock(%1)").arg(kSessionPath));
        // Set before the slot returns, and so before the reply leaves: a caller that waited for
        // the reply then reads LockedHint as true. Nothing sets it back; each test gets a new
        // fixture.
        m_locked = true;
    }

private:
    CallLog& m_log;
    std::atomic<bool> m_locked{false};
};

class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit FakeScreenSaver(CallLog& log) : m_log(log) { }
public slots:
    bool SetActive(bool on)
    {
        m_log.add(QStringLiteral("SetActive(%1)").arg(on ? "true" : "false"));
        return true;
    }

private:
    CallLog& m_log;
};

// A notification server that holds notifications back while one of its cookies is out.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotifications(CallLog& log) : m_log(log) { }
public slots:
    // The third argument is left out of the log. The cookie logged is the one returned, because
    // m_next is raised only afterwards: the first call logs and returns 41, the second 42.
    uint Inhibit(const QString& desktopEntry, const QString& reason, const QVariantMap&)
    {
        m_log.add(QStringLiteral("Inhibit(%1, %2) -> %3").arg(desktopEntry, reason).arg(m_next));
        return m_next++;
    }
    void UnInhibit(uint cookie) { m_log.add(QStringLiteral("UnInhibit(%1)").arg(cookie)); }

private:
    CallLog& m_log;
    // Used only by Inhibit, on the service thread, so it needs no lock.
    uint m_next = 41;
};

// KWin's component of the global shortcuts: the names it has, and each invocation.
class FakeKWinShortcuts : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kglobalaccel.Component")
public:
    explicit FakeKWinShortcuts(CallLog& log) : m_log(log) { }
    // Called from the test thread while shortcutNames() may be answering on the service thread.
    void setNames(const QStringList& names)
    {
        QMutexLocker lock(&m_mutex);
        m_names = names;
    }
public slots:
    QStringList shortcutNames()
    {
        QMutexLocker lock(&m_mutex);
        return m_names;
    }
    // Logs any name, whether or not it is in m_names, so a wrong choice by the caller shows in the
    // log.
    void invokeShortcut(const QString& name) { m_log.add(QStringLiteral("invokeShortcut(%1)").arg(name)); }

private:
    CallLog& m_log;
    QMutex m_mutex;
    QStringList m_names;
};

// GNOME Shell: its overview's state and the application grid.
class FakeShell : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell")
    Q_PROPERTY(bool OverviewActive READ overviewActive WRITE setOverviewActive)
public:
    explicit FakeShell(CallLog& log) : m_log(log) { }
    bool overviewActive() const { return m_active.load(); }
    // Reached by a property write over D-Bus and by direct calls from the test. Both are logged,
    // even when the value stays the same.
    void setOverviewActive(bool on)
    {
        m_log.add(QStringLiteral("OverviewActive=%1").arg(on ? "true" : "false"));
        m_active = on;
    }
public slots:
    void ShowApplications() { m_log.add(QStringLiteral("ShowApplications()")); }

private:
    CallLog& m_log;
    std::atomic<bool> m_active{false};
};

class LinuxSessionServicesTest : public systemtest::SystemActionsTest
{
protected:
    void SetUp() override
    {
        SystemActionsTest::SetUp();
        ASSERT_TRUE(systemBus.isValid() && sessionBus.isValid()) << "dbus-daemon could not be started";
        // The stand-ins answer on a thread of their own, as a service in its own process.
        for (QObject* o :
             std::initializer_list<QObject*>{&manager, &session, &screenSaver, &notifications, &kwin, &shell})
            o->moveToThread(&serviceThread);
        // With the fakes on this thread's event loop, a call that blocks the test thread until its
        // reply comes can still be answered.
        serviceThread.start();
        logind = systemBus.connect("logind");
        ASSERT_TRUE(logind.registerService(pvl::LinuxSystemServices::kLogindService));
        ASSERT_TRUE(
            logind.registerObject(pvl::LinuxSystemServices::kLogindPath, &manager, QDBusConnection::ExportAllSlots));
        // LockedHint is a property, so exporting the slots alone would leave it unreadable over
        // the bus.
        ASSERT_TRUE(logind.registerObject(kSessionPath, &session,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        saver = sessionBus.connect("saver");
        ASSERT_TRUE(saver.registerService(pvl::LinuxSystemServices::kScreenSaverService));
        ASSERT_TRUE(saver.registerObject(pvl::LinuxSystemServices::kScreenSaverPath, &screenSaver,
                                         QDBusConnection::ExportAllSlots));
        notifier = sessionBus.connect("notifier");
        ASSERT_TRUE(notifier.registerService(pvl::LinuxSystemServices::kNotificationsService));
        ASSERT_TRUE(notifier.registerObject(pvl::LinuxSystemServices::kNotificationsPath, &notifications,
                                            QDBusConnection::ExportAllSlots));
        // The null first argument means no X connection, so the parts that need a window manager
        // report failure in these tests.
        linux = std::make_unique<pvl::LinuxSystemServices>(nullptr, systemBus.connect("program-system"),
                                                           sessionBus.connect("program-session"));
        pvl::setSystemServices(linux.get());
        makeSystem();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: first the user of the services, then the global
        // pointer goes back to the base fixture's services, and only then is the object it pointed
        // to destroyed.
        system.reset();
        pvl::setSystemServices(&services);
        linux.reset();
        serviceThread.quit();
        // quit() only asks the event loop to end. Without the wait, the QThread could be destroyed
        // while running, which Qt treats as fatal, and the fakes could go while a slot still runs.
        // If SetUp stopped before starting the thread, this returns at once.
        serviceThread.wait();
        SystemActionsTest::TearDown();
    }

    PrivateBus systemBus;
    PrivateBus sessionBus;
    // QDBusConnection has no default constructor; an empty name gives an unconnected one until
    // SetUp assigns the real one.
    QDBusConnection logind{QString()};
    QDBusConnection saver{QString()};
    QDBusConnection notifier{QString()};
    // Declared before the fakes, which keep a reference to it, so it is built before them and
    // destroyed after them.
    CallLog calls;
    FakeLogindManager manager{calls};
    FakeLogindSession session{calls};
    FakeScreenSaver screenSaver{calls};
    FakeNotifications notifications{calls};
    FakeKWinShortcuts kwin{calls};
    FakeShell shell{calls};
    QThread serviceThread;
    std::unique_ptr<pvl::LinuxSystemServices> linux;
};

TEST_F(LinuxSessionServicesTest, SleepLogOutAndTheScreenSaverReachTheirServices)
{
    perform(14);
    EXPECT_EQ(calls.take(), QStringList{"Suspend(false)"});
    perform(15);
    // The order matters: the session is looked up first, and Terminate then goes to the object at
    // the path that was returned.
    EXPECT_EQ(calls.take(), (QStringList{"GetSessionByPID(own)", QStringLiteral("Terminate(%1)").arg(kSessionPath)}));
    perform(202);
    EXPECT_EQ(calls.take(), QStringList{"SetActive(true)"});

    // A refusal and a missing service are answered as failures.
    manager.refuseSuspend = true;
    // Called directly, not through perform(), to see the returned bool.
    EXPECT_FALSE(linux->suspend());
    // The object stays exported on the connection, but callers address it by service name, so
    // giving up the name is enough to make the service missing.
    saver.unregisterService(pvl::LinuxSystemServices::kScreenSaverService);
    EXPECT_FALSE(linux->startScreenSaver());
    perform(202);
    EXPECT_TRUE(logged("ACT").contains("the screen saver not available on this system"));
    // Without an X display the window manager's parts are not there.
    EXPECT_FALSE(linux->toggleOverview(pvl::SystemServices::Overview::Desktop));
    EXPECT_FALSE(linux->addDesktop());
    EXPECT_FALSE(linux->toggleOverview(pvl::SystemServices::Overview::MissionControl));
}

TEST_F(LinuxSessionServicesTest, DoNotDisturbHoldsTheNotificationServerBackAndLetsItGo)
{
    constexpr qint64 kToggleDoNotDisturb = 200;
    perform(kToggleDoNotDisturb);
    EXPECT_EQ(calls.take(), QStringList{"Inhibit(pivolan, Do Not Disturb) -> 41"});
    perform(kToggleDoNotDisturb);
    // The program has to hand back the very cookie it got from Inhibit; the next hold then gets a
    // new one, 42.
    EXPECT_EQ(calls.take(), QStringList{"UnInhibit(41)"});
    perform(kToggleDoNotDisturb);
    EXPECT_EQ(calls.take(), QStringList{"Inhibit(pivolan, Do Not Disturb) -> 42"});
    // The fourth toggle gives 42 back, so nothing is held when the server goes away below and the
    // next toggle is again a request to inhibit.
    perform(kToggleDoNotDisturb);
    calls.take();
    EXPECT_TRUE(logged("ACT").filter("not available").isEmpty());

    // A desktop whose notification server has no inhibition (or none at all): one log
    // line however often the action runs, and nothing else.
    notifier.unregisterService(pvl::LinuxSystemServices::kNotificationsService);
    perform(kToggleDoNotDisturb);
    perform(kToggleDoNotDisturb);
    // The count runs over all "ACT" lines that name Do Not Disturb, so it also shows that the four
    // toggles that worked logged none.
    EXPECT_EQ(logged("ACT").filter("Do Not Disturb").size(), 1);
    EXPECT_TRUE(calls.take().isEmpty());
}

// The overview of every window and the front application's windows are the running
// desktop's own: KWin's shortcuts, else GNOME Shell's; without either, "not available".
TEST_F(LinuxSessionServicesTest, OverviewsAreTheRunningDesktopsOwn)
{
    constexpr qint64 kMissionControl = 5;
    constexpr qint64 kApplicationWindows = 6;
    // A connection each for KWin and the shell, so that every row can claim or drop either service
    // name without touching the other.
    QDBusConnection kwinBus = sessionBus.connect("kwin");
    QDBusConnection shellBus = sessionBus.connect("shell");
    ASSERT_TRUE(
        kwinBus.registerObject(pvl::LinuxSystemServices::kKWinShortcutsPath, &kwin, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(shellBus.registerObject(pvl::LinuxSystemServices::kShellPath, &shell,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    // Each row is one desktop and one action. With "Overview" missing, KWin is asked for
    // "ExposeAll"; with only "Other" known, KWin runs but is passed over and GNOME Shell gets
    // OverviewActive=true.
    const struct
    {
        const char* desktop;
        QStringList kwinNames; // empty: no KWin
        bool shell;
        qint64 action;
        QStringList expected; // empty: not available
    } cases[] = {
        {"KWin", {"Overview", "ExposeAll", "ExposeClass"}, false, kMissionControl, {"invokeShortcut(Overview)"}},
        {"older KWin", {"ExposeAll", "ExposeClass"}, false, kMissionControl, {"invokeShortcut(ExposeAll)"}},
        {"KWin", {"Overview", "ExposeClass"}, false, kApplicationWindows, {"invokeShortcut(ExposeClass)"}},
        {"GNOME Shell", {}, true, kMissionControl, {"OverviewActive=true"}},
        {"GNOME Shell", {}, true, kApplicationWindows, {"ShowApplications()"}},
        {"KWin without the shortcut, then GNOME Shell", {"Other"}, true, kMissionControl, {"OverviewActive=true"}},
        {"neither", {}, false, kMissionControl, {}},
        {"neither", {}, false, kApplicationWindows, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + std::to_string(c.action));
        kwin.setNames(c.kwinNames);
        // The objects stay exported throughout; only the names decide which desktop seems to run.
        // Both are dropped first, so nothing carries over from the row before.
        kwinBus.unregisterService(pvl::LinuxSystemServices::kGlobalAccelService);
        shellBus.unregisterService(pvl::LinuxSystemServices::kShellService);
        if (!c.kwinNames.isEmpty()) {
            ASSERT_TRUE(kwinBus.registerService(pvl::LinuxSystemServices::kGlobalAccelService));
        }
        if (c.shell) {
            ASSERT_TRUE(shellBus.registerService(pvl::LinuxSystemServices::kShellService));
        }
        // This direct call logs "OverviewActive=false" itself, so the log is emptied after it and
        // not before.
        shell.setOverviewActive(false);
        calls.take();
        // The program's log grows over all rows, so only an increase during this row counts.
        const qsizetype toldBefore = logged("ACT").filter("not available").size();
        perform(c.action);
        EXPECT_EQ(calls.take(), c.expected);
        // Both sides must agree: a "neither" row has to add a "not available" line, and a row with
        // an expected call must add none.
        EXPECT_EQ(logged("ACT").filter("not available").size() > toldBefore, c.expected.isEmpty());
        // The same action again closes the overview it opened, through the same toggle.
        if (!c.expected.isEmpty()) {
            perform(c.action);
            // GNOME Shell's overview is a state, so the second run writes false after true. The
            // KWin shortcuts and ShowApplications are plain calls, and the same call is expected
            // again.
            EXPECT_EQ(calls.take(),
                      c.expected.first() == "OverviewActive=true" ? QStringList{"OverviewActive=false"} : c.expected);
        }
    }
}

// The keyboard settings are the running desktop's settings program at its keyboard page,
// else any such program installed; without one, false.
TEST_F(LinuxSessionServicesTest, KeyboardSettingsAreTheDesktopsOwnProgram)
{
    const QString bin = homePath() + "/bin";
    const QString started = homePath() + "/started.txt";
    QDir().mkpath(bin);
    const auto install = [&](const char* name) {
        QFile script(bin + "/" + name);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(name, started).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    };
    // A file that is not there yet counts as no lines, since the script may not have run so far.
    const auto startedLines = [&] {
        QFile f(started);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    };
    const QByteArray path = qgetenv("PATH");
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // Only the test's directory is searched, so settings programs installed on the machine cannot
    // be found. The scripts still start because they name /bin/sh by its full path.
    qputenv("PATH", bin.toLocal8Bit());
    // The row without programs has to come first, because installed scripts stay in the directory
    // for later rows. XFCE falls back to the one program there; with both present, KDE picks
    // systemsettings and "ubuntu:GNOME" picks gnome-control-center.
    const struct
    {
        const char* desktop;
        QList<const char*> installed;
        const char* expected; // null: none opened
    } cases[] = {
        {"", {}, nullptr},
        {"XFCE", {"gnome-control-center"}, "gnome-control-center keyboard"},
        {"KDE", {"gnome-control-center", "systemsettings"}, "systemsettings kcm_keyboard"},
        {"ubuntu:GNOME", {"gnome-control-center", "systemsettings"}, "gnome-control-center keyboard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        for (const char* program : c.installed)
            install(program);
        // Removes the line of the row before, since the check below wants exactly one line.
        QFile::remove(started);
        EXPECT_EQ(linux->openKeyboardSettings(), c.expected != nullptr);
        if (c.expected) {
            // The script writes from a process of its own, so its line can appear after
            // openKeyboardSettings() has returned.
            EXPECT_TRUE(pvlWaitUntil([&] { return startedLines() == QStringList{c.expected}; }, PrivateBus::kTimeoutMs))
                << startedLines().join(", ").toStdString();
        }
    }
    // The environment belongs to the whole process and would otherwise reach the tests that
    // follow.
    qputenv("PATH", path);
    qputenv("XDG_CURRENT_DESKTOP", desktop);
}

TEST_F(LinuxSessionServicesTest, LockIsTheProgramsOwnSessionAndItsHintTheLockState)
{
    pvl::LinuxSystemControls controls(nullptr, systemBus.connect("program-controls"));
    // An optional holding false means known and unlocked; an empty optional means the state could
    // not be read.
    EXPECT_EQ(controls.sessionLocked(), std::optional<bool>(false));
    // Drops whatever the state query logged, so the next expectation covers only lockSession().
    calls.take();
    EXPECT_TRUE(controls.lockSession());
    EXPECT_EQ(calls.take(), (QStringList{"GetSessionByPID(own)", QStringLiteral("Lock(%1)").arg(kSessionPath)}));
    EXPECT_EQ(controls.sessionLocked(), std::optional<bool>(true));
    // Without logind the state is unknown and nothing locks.
    logind.unregisterService(pvl::LinuxSystemServices::kLogindService);
    EXPECT_EQ(controls.sessionLocked(), std::nullopt);
    EXPECT_FALSE(controls.lockSession());
    // No X display: no display sleep.
    EXPECT_FALSE(controls.setDisplaySleeping(true));
}

} // namespace

#include "LinuxSessionServicesTest.moc"
