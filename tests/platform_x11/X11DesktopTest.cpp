// The X11 desktop against a real X server (Xvfb), a real window manager (openbox) and
// real clients, checked with outside tools (xdotool, wmctrl, xrandr, xprop, pyatspi).
// Runs under dbus-run-session, so that the GTK client's accessibility stays private.

#include "GtkProbeWindow.h"
#include "PvlTest.h"
#include "PvlXDisplaySuite.h"

#include "platform/desktop/WorkspaceNotifications.h"
#include "platform/x11/AtSpiAccessibility.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>

#include <thread>

namespace {

using pvl::WorkspaceNotifications::kApplicationKey;

// The clients every test finds running, and what the desktop must make of them.
struct Client
{
    const char* program;
    QStringList arguments;
    const char* instance; // WM_CLASS instance, to find the window with xdotool
    // The identifier the desktop is expected to report: for xterm the base name of its desktop
    // entry, for xclock the same text as its name.
    const char* identifier;
    const char* name;
    // False for a window that takes no keyboard input; the activation test passes over such a
    // client.
    bool takesFocus;
    // The pid and window are unknown until SetUpTestSuite has started the client and fills them
    // in.
    qint64 pid = 0;
    qint64 window = 0;
};

// The display and its three clients are started once and shared by all tests here, while the
// connection, the desktop under test and the list of notifications are new for each test. Focus,
// stacking and keyboard layout therefore carry over from one test to the next, and a test that
// depends on the active window activates it first.
class X11DesktopTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    static void SetUpTestSuite()
    {
        // A failed assertion inside startDisplay() only leaves that function; this wrapper makes
        // it end the set-up too, before the display is used.
        ASSERT_NO_FATAL_FAILURE(startDisplay());
        // Taken by reference, because the pid and window found here are written back into the
        // shared table.
        for (Client& c : clients) {
            QProcess* p = display->startClient(QLatin1String(c.program), c.arguments);
            ASSERT_NE(p, nullptr) << c.program;
            c.pid = p->processId();
            // With --sync xdotool waits until a visible window matches, so the client is mapped
            // when this returns. The anchors ask for the whole instance name, not a part of it.
            const auto found = display->run("xdotool",
                                            {"search", "--sync", "--onlyvisible", "--classname",
                                             QStringLiteral("^%1$").arg(QLatin1String(c.instance))});
            ASSERT_TRUE(found) << c.program;
            // xdotool prints one window id per line; the first one is taken.
            c.window = found->section('\n', 0, 0).toLongLong();
        }
    }

    void SetUp() override
    {
        PvlTest::SetUp();
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
        real = std::make_unique<pvl::X11Desktop>(*x);
        for (const char* name :
             {pvl::WorkspaceNotifications::didActivateApplication, pvl::WorkspaceNotifications::didLaunchApplication,
              pvl::WorkspaceNotifications::didTerminateApplication, pvl::WorkspaceNotifications::focusedWindowDidChange,
              pvl::WorkspaceNotifications::windowTitleDidChange, pvl::WorkspaceNotifications::keyboardLayoutDidChange})
            center.addObserver(QLatin1String(name), nullptr, [this](const pvl::Notification& n) {
                // Name and user info are kept together, so a test can check afterwards which
                // application or window a notification was about.
                posted.append({n.name, n.userInfo});
            });
    }
    void TearDown() override
    {
        // The desktop was built on the connection and goes first.
        real.reset();
        x.reset();
        PvlTest::TearDown();
    }

    std::optional<QString> tool(const QString& program, const QStringList& arguments)
    {
        return display->run(program, arguments);
    }
    // Whether a notification of the name was posted whose user info passes the check.
    bool wasPosted(const char* name, const std::function<bool(const QVariantMap&)>& check)
    {
        for (const auto& [n, info] : posted)
            if (n == QLatin1String(name) && check(info))
                return true;
        return false;
    }
    std::optional<pvl::RunningApplication> app(qint64 pid) const
    {
        // Asks the desktop anew on each call, so it can be polled until an application appears or
        // goes.
        for (const auto& a : real->runningApplications())
            if (a.pid == pid)
                return a;
        return std::nullopt;
    }

    // The accessors below pick xterm and the widget factory by position, so the order of the rows
    // matters. The table is not const because the pids and windows are filled in later.
    static inline Client clients[] = {
        {"xterm", {"-T", "pvl xterm"}, "xterm", "debian-xterm", "XTerm", true},
        {"xclock", {}, "xclock", "XClock", "XClock", false},
        {"gtk3-widget-factory", {}, "gtk3-widget-factory", "gtk3-widget-factory", "Widget Factory", true},
    };
    static const Client& xterm() { return clients[0]; }
    static const Client& factory() { return clients[2]; }

    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11Desktop> real;
    // Collects everything posted since SetUp and is not emptied within a test, so checks on it
    // name the pid, window or value they mean.
    QList<QPair<QString, QVariantMap>> posted;
};

TEST_F(X11DesktopTest, RunningAppsComeFromWindowsProcessesAndDesktopEntries)
{
    for (const Client& c : clients) {
        SCOPED_TRACE(c.program);
        const auto a = app(c.pid);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->bundleIdentifier, QLatin1String(c.identifier));
        EXPECT_EQ(a->name, QLatin1String(c.name));
        EXPECT_EQ(QFileInfo(a->executablePath).fileName(), QLatin1String(c.program));
        // For "gtk3-widget-factory" the expected process name is "gtk3-widget-fac"; the two
        // shorter names stay whole.
        EXPECT_EQ(a->processName, QString::fromLatin1(c.program).left(15)); // the kernel keeps 15 bytes
    }
    EXPECT_EQ(real->applicationIconName(factory().pid), "gtk3-widget-factory");
    EXPECT_EQ(app(xterm().pid)->bundlePath, "/usr/share/applications/debian-xterm.desktop");
}

TEST_F(X11DesktopTest, FrontmostAppAndFocusedWindowFollowActivation)
{
    for (const Client& c : clients) {
        SCOPED_TRACE(c.program);
        if (!c.takesFocus)
            continue; // the window manager does not activate a window that takes no input
        ASSERT_TRUE(tool("xdotool", {"windowactivate", "--sync", QString::number(c.window)}));
        // xdotool returns once the X server shows the activation, but the desktop learns of it
        // through its own connection, so its answer is polled.
        ASSERT_TRUE(pvlWaitUntil([&] {
            const auto front = real->frontmostApplication();
            return front && front->pid == c.pid;
        }));
        EXPECT_TRUE(wasPosted(pvl::WorkspaceNotifications::didActivateApplication, [&](const QVariantMap& info) {
            const auto a = pvl::applicationFromUserInfo(info);
            return a && a->pid == c.pid && a->bundleIdentifier == QLatin1String(c.identifier);
        }));
        EXPECT_TRUE(wasPosted(pvl::WorkspaceNotifications::focusedWindowDidChange, [&](const QVariantMap& info) {
            // Both the pid and the window number are checked, as the list may also hold the focus
            // change of the client handled before.
            return info.value("pid").toLongLong() == c.pid && info.value("windowNumber").toLongLong() == c.window;
        }));
        const auto focused = real->focusedWindow(c.pid);
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->windowNumber, c.window);
        // The window list runs front to back.
        ASSERT_FALSE(real->windowList().isEmpty());
        EXPECT_EQ(real->windowList().first().windowNumber, c.window);
    }
}

TEST_F(X11DesktopTest, TitleChangesAreToldAndRead)
{
    // The dash and the check mark lie outside Latin-1, so the title survives only if it is read as
    // UTF-8. The pid makes it differ from any title xterm had before.
    const QString title = QStringLiteral("Pivolan – title ✓ %1").arg(QCoreApplication::applicationPid());
    // xterm has to be the active window, since the title is read back through focusedWindow()
    // below.
    ASSERT_TRUE(tool("xdotool", {"windowactivate", "--sync", QString::number(xterm().window)}));
    ASSERT_TRUE(tool("xdotool", {"set_window", "--name", title, QString::number(xterm().window)}));
    ASSERT_TRUE(pvlWaitUntil([&] {
        return wasPosted(pvl::WorkspaceNotifications::windowTitleDidChange, [&](const QVariantMap& info) {
            return info.value("title").toString() == title && info.value("pid").toLongLong() == xterm().pid &&
                info.value("windowNumber").toLongLong() == xterm().window;
        });
    }));
    ASSERT_TRUE(pvlWaitUntil([&] {
        const auto w = real->focusedWindow(xterm().pid);
        return w && w->title == title;
    }));
    EXPECT_EQ(real->axAttributeValue({pvl::AXElement::Kind::Window, xterm().pid, xterm().window}, "AXTitle").toString(),
              title);
}

TEST_F(X11DesktopTest, WindowListAgreesWithWmctrl)
{
    const auto listing = tool("wmctrl", {"-lp"});
    ASSERT_TRUE(listing);
    // "0x00a0000a  0 1234   host title"
    static const QRegularExpression line(QStringLiteral(R"(^(0x[0-9a-f]+)\s+-?\d+\s+(\d+)\s+\S+\s?(.*)$)"));
    // Keyed by window id and therefore sorted, so the two lists compare equal although one runs in
    // stacking order and the other does not.
    QMap<qint64, QPair<qint64, QString>> expected;
    for (const QString& l : listing->split('\n', Qt::SkipEmptyParts)) {
        const auto m = line.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        expected.insert(m.captured(1).toLongLong(nullptr, 16), {m.captured(2).toLongLong(), m.captured(3)});
    }
    QMap<qint64, QPair<qint64, QString>> listed;
    for (const pvl::WindowInfo& w : real->windowList()) {
        EXPECT_GT(w.bounds.width(), 0);
        listed.insert(w.windowNumber, {w.ownerPid, w.title});
    }
    // Ends the test on a difference, because the loop below looks up each expected window in the
    // other map.
    ASSERT_EQ(listed.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // wmctrl tells only the pid a window claims; without a claim the server's is ours.
        if (it->first != 0) {
            EXPECT_EQ(listed[it.key()].first, it->first);
        }
        EXPECT_EQ(listed[it.key()].second, it->second);
    }
    for (const Client& c : clients)
        EXPECT_EQ(listed.value(c.window).first, c.pid) << c.program;
}

// Xvfb accepts "xrandr --setmonitor" but keeps its one monitor; the monitors are
// compared with what RandR's own client lists.
TEST_F(X11DesktopTest, ScreensFollowRandrMonitorsAndTheWorkArea)
{
    const auto monitors = tool("xrandr", {"--listmonitors"});
    const auto workarea = tool("xprop", {"-root", "_NET_WORKAREA"});
    const QList<pvl::Screen> screens = real->screens();
    ASSERT_TRUE(monitors && workarea);

    // " 0: +*pvl-left 960/254x1080/286+0+0  screen"
    static const QRegularExpression line(QStringLiteral(R"(^\s*\d+: \+?(\*?)(\S+) (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+))"));
    QList<pvl::Screen> expected;
    // The first line is a heading with the number of monitors.
    for (const QString& l : monitors->split('\n').mid(1)) {
        const auto m = line.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        pvl::Screen s{
            QRectF(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(), m.captured(4).toInt()),
            {},
            m.captured(2)};
        // The star marks the primary monitor. It goes to the front because the desktop is expected
        // to list its main screen first, as the last check of this test relies on.
        if (m.captured(1) == "*")
            expected.prepend(s);
        else
            expected.append(s);
    }
    // The property holds x, y, width and height for each virtual desktop in turn. The first four
    // numbers, those of the first desktop, are used.
    const QStringList area = workarea->section('=', 1).split(',');
    ASSERT_GE(area.size(), 4);
    const QRectF work(area[0].toInt(), area[1].toInt(), area[2].toInt(), area[3].toInt());

    ASSERT_EQ(screens.size(), expected.size());
    ASSERT_FALSE(screens.isEmpty());
    for (qsizetype i = 0; i < screens.size(); ++i) {
        EXPECT_EQ(screens[i].name, expected[i].name);
        EXPECT_EQ(screens[i].frame, expected[i].frame);
        // The work area covers the whole root window, so each screen's usable part is what it
        // shares with that area.
        EXPECT_EQ(screens[i].visibleFrame, screens[i].frame.intersected(work));
    }
    EXPECT_EQ(real->mainScreen().name, expected.first().name);
}

TEST_F(X11DesktopTest, PointerIdleTimeKeyboardLayoutAndNoSecureInput)
{
    ASSERT_TRUE(tool("xdotool", {"mousemove", "123", "45"}));
    EXPECT_EQ(real->pointerLocation(), QPointF(123, 45));
    // Only an upper bound can be checked, as the idle time runs on between the two calls.
    EXPECT_LT(real->secondsSinceLastInputEvent(), 5.0);

    EXPECT_EQ(real->keyboardLayout(), "us");
    // Two layouts with one variant each, the second variant being empty. The first pair is the
    // active one, hence "de(nodeadkeys)" below.
    ASSERT_TRUE(tool("setxkbmap", {"-layout", "de,us", "-variant", "nodeadkeys,"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return real->keyboardLayout() == "de(nodeadkeys)"; }));
    EXPECT_TRUE(wasPosted(pvl::WorkspaceNotifications::keyboardLayoutDidChange,
                          [](const QVariantMap& info) { return info.value("keyboardLayout") == "de(nodeadkeys)"; }));
    // Put back because the X server is shared by the whole suite and this test itself expects to
    // start from "us".
    ASSERT_TRUE(tool("setxkbmap", {"-layout", "us"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return real->keyboardLayout() == "us"; }));

    EXPECT_EQ(real->secureInputProcessId(), -1);
    EXPECT_EQ(real->wifiNetworkName(), ""); // no NetworkManager here
}

// Windows with properties as other programs may set them: missing, huge, not UTF-8,
// a pid of nobody; and a window that is gone.
TEST_F(X11DesktopTest, BadWindowPropertiesAreReadSafely)
{
    // A client of its own, as other programs are; it may send requests of up to 16 MB.
    pvl::X11Connection other(display->name());
    ASSERT_TRUE(other.isConnected());
    xcb_connection_t* c = other.connection();
    // The title of 1048576 bytes is larger than a plain X request, which ends at 65535 units of
    // four bytes, or 262140 bytes. Asking for the limit makes xcb negotiate larger requests
    // beforehand.
    xcb_get_maximum_request_length(c);
    // Atoms belong to the server and not to a connection, so those looked up through x also hold
    // for requests sent by the other client.
    const xcb_atom_t utf8 = x->atom("UTF8_STRING");
    const QByteArray huge(1 << 20, 'a');
    const quint32 nobody = 999999999;
    struct Case
    {
        const char* what;
        QList<std::tuple<xcb_atom_t, xcb_atom_t, int, QByteArray>> properties; // name, type, format, bytes
        QString title;
    };
    // Titles are cut at kMaxPropertyBytes and end at the first NUL. Bytes that are not UTF-8
    // become replacement characters in a UTF8_STRING; in a STRING, text that is valid UTF-8 is
    // read as such and anything else as Latin-1, so both "caf" rows give "café". The literals with
    // \xfe are split because the following "cd" would otherwise be read as part of the hex escape.
    const QList<Case> cases = {
        {"nothing set", {}, ""},
        {"huge title",
         {{x->atom("_NET_WM_NAME"), utf8, 8, huge}},
         QString(int(pvl::X11Connection::kMaxPropertyBytes), 'a')},
        {"title not UTF-8",
         {{x->atom("_NET_WM_NAME"), utf8, 8,
           QByteArray("ab\xff\xfe"
                      "cd")}},
         QString::fromUtf8("ab\xff\xfe"
                           "cd")},
        {"Latin-1 title", {{XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, QByteArray("caf\xe9")}}, QString::fromUtf8("café")},
        {"UTF-8 in a STRING title",
         {{XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, QByteArray("caf\xc3\xa9")}},
         QString::fromUtf8("café")},
        {"title with NUL", {{XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, QByteArray("one\0two", 7)}}, "one"},
        {"pid of nobody and a class without end",
         {{x->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, QByteArray(reinterpret_cast<const char*>(&nobody), 4)},
          {XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, QByteArray("pvl-bad")}},
         ""},
        {"pid of the wrong size", {{x->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 8, QByteArray("\x01")}}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, x->root(), 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        // X counts a property's length in items of its format, not in bytes: the 4-byte pid in
        // format 32 is 4 / (32 / 8) = 1 item, the title "pvl-bad" in format 8 would be 7.
        for (const auto& [name, type, format, bytes] : k.properties)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, type, uint8_t(format),
                                uint32_t(bytes.size() / (format / 8)), bytes.constData());
        xcb_map_window(c, w);
        // xcb only queues requests; without the flush the window might never reach the server
        // while the loop below waits for it.
        other.flush();
        // The window is made by this process, so the test itself has to turn up as a running
        // application along with its window.
        ASSERT_TRUE(pvlWaitUntil([&] {
            const auto list = real->windowList();
            return app(QCoreApplication::applicationPid()) &&
                std::any_of(list.cbegin(), list.cend(), [&](const auto& i) { return i.windowNumber == qint64(w); });
        }));
        EXPECT_EQ(real->windowTitle(w), k.title);
        // Whatever the window claims, the server knows the client that made it.
        EXPECT_EQ(real->pidOfWindow(w), QCoreApplication::applicationPid());

        xcb_destroy_window(c, w);
        // The server handles one connection's requests in order, so a reply to this later request
        // proves that the window is destroyed. The desktop asks over a different connection and
        // could otherwise still find it. The reply is allocated by xcb and freed by the caller.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the server has done it
        EXPECT_EQ(real->pidOfWindow(w), 0);
        EXPECT_EQ(real->windowTitle(w), "");
        // With its only window gone this process no longer counts as a running application.
        // Waiting for that lets the next case start from the same state.
        ASSERT_TRUE(pvlWaitUntil([&] { return !app(QCoreApplication::applicationPid()); }));
        EXPECT_TRUE(wasPosted(pvl::WorkspaceNotifications::didTerminateApplication, [](const QVariantMap& info) {
            return pvl::applicationFromUserInfo(info)->pid == QCoreApplication::applicationPid();
        }));
    }
}

TEST_F(X11DesktopTest, AccessibilityOfTheGtkAppAgreesWithAnOutsideClient)
{
    // xterm exposes nothing.
    EXPECT_FALSE(real->axApplicationElement(xterm().pid));

    ASSERT_TRUE(tool("xdotool", {"windowactivate", "--sync", QString::number(factory().window)}));
    std::optional<pvl::AXElement> appElement;
    // An application may join the accessibility bus some time after its window is shown, so its
    // element is polled for; the assignment inside the condition keeps the one found.
    ASSERT_TRUE(pvlWaitUntil([&] { return (appElement = real->axApplicationElement(factory().pid)).has_value(); }));

    int focusChanges = 0;
    const pvl::AXObserverId observer =
        real->axCreateObserver(factory().pid, [&](const pvl::AXElement& e, const QString& n) {
            // Counts only changes reported for the application element itself and under this name.
            if (e == *appElement && n == "AXFocusedUIElementChanged")
                ++focusChanges;
        });
    ASSERT_NE(observer, 0u);
    ASSERT_EQ(real->axAddNotification(observer, *appElement, "AXFocusedUIElementChanged"), pvl::AXError::Success);
    // A second registration of the same pair is refused and does not double the calls.
    EXPECT_EQ(real->axAddNotification(observer, *appElement, "AXFocusedUIElementChanged"),
              pvl::AXError::NotificationAlreadyRegistered);
    // An outside client listens for the focus moves of the app and tells the role of the
    // element that gets the focus.
    const QString script = QStringLiteral(R"(
import pyatspi, sys
pid = int(sys.argv[1])
def focused(event):
    if event.detail1 == 1 and event.source.get_process_id() == pid:
        print(event.source.getRoleName(), flush=True)
        pyatspi.Registry.stop()
pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
print("listening", flush=True)
pyatspi.Registry.start()
)");
    QProcess* listener = display->startClient("/usr/bin/python3", {"-c", script, QString::number(factory().pid)});
    ASSERT_NE(listener, nullptr);
    QByteArray heard;
    auto lines = [&] {
        // Output arrives in pieces, so it is added to what came before and split anew each time.
        heard += listener->readAllStandardOutput();
        return QString::fromUtf8(heard).split('\n', Qt::SkipEmptyParts);
    };
    // The key may be pressed only now; a focus move before the handler is registered would go
    // unheard and the next wait would run out.
    ASSERT_TRUE(pvlWaitUntil([&] { return lines().contains("listening"); }));

    ASSERT_TRUE(tool("xdotool", {"key", "Tab"}));
    // Both sides must have heard of the move: the observer through its count, the outside client
    // through a second line after "listening".
    ASSERT_TRUE(pvlWaitUntil([&] { return focusChanges > 0 && lines().size() >= 2; }));

    const QVariant focused = real->axAttributeValue(*appElement, "AXFocusedUIElement");
    ASSERT_TRUE(focused.canConvert<pvl::AXElement>());
    const auto element = focused.value<pvl::AXElement>();
    EXPECT_EQ(element.kind, pvl::AXElement::Kind::UIElement);
    const QString outside = lines().at(1);
    // The outside client vouches for the AT-SPI role name. The role and subrole answered for the
    // element are then compared with what axRoleFor() makes of that name.
    EXPECT_EQ(real->accessibility().atspiRoleName(element), outside);
    EXPECT_EQ(real->axAttributeValue(element, "AXRole").toString(), pvl::AtSpiAccessibility::axRoleFor(outside).first);
    EXPECT_EQ(real->axAttributeValue(element, "AXSubrole").toString(),
              pvl::AtSpiAccessibility::axRoleFor(outside).second);
    // The callback refers to locals of this test, so the observer ends before they do.
    real->axDestroyObserver(observer);
}

TEST_F(X11DesktopTest, ElementsInsideAGtkWindowAgreeWithAnOutsideClient)
{
    QProcess* probe = nullptr;
    const qint64 window = gtkprobe::startWindow(*display, &probe);
    ASSERT_NE(window, 0);
    const qint64 pid = probe->processId();
    // Returns only when the entry, its selection and both buttons have a size, so the positions
    // below are those of a finished layout.
    const auto truth = gtkprobe::askOutsideClient(*display, pid);
    ASSERT_TRUE(truth);
    const pvl::AXElement windowElement{pvl::AXElement::Kind::Window, pid, window};
    // Reports a value that holds no element as a failure and goes on with a default one, so the
    // checks after it still run.
    auto element = [](const QVariant& v) {
        EXPECT_TRUE(v.canConvert<pvl::AXElement>());
        return v.value<pvl::AXElement>();
    };
    auto rectOf = [&](const pvl::AXElement& e) {
        return QRectF(real->axAttributeValue(e, "AXPosition").toPointF(),
                      real->axAttributeValue(e, "AXSize").toSizeF());
    };

    // The deepest element at a point, with its place, title, window and parent.
    pvl::AXElement at;
    ASSERT_EQ(
        real->axElementAtPosition(real->axSystemWideElement(), truth->ok.center().x(), truth->ok.center().y(), &at),
        pvl::AXError::Success);
    EXPECT_EQ(at.kind, pvl::AXElement::Kind::UIElement);
    EXPECT_EQ(at.pid, pid);
    EXPECT_EQ(real->axAttributeValue(at, "AXRole").toString(), "AXButton");
    EXPECT_EQ(real->axAttributeValue(at, "AXTitle").toString(), "OK");
    // Both sides give screen coordinates, so the rectangles must match exactly and not just
    // overlap.
    EXPECT_EQ(rectOf(at), truth->ok);
    EXPECT_EQ(element(real->axAttributeValue(at, "AXWindow")), windowElement);
    const pvl::AXElement parent = element(real->axAttributeValue(at, "AXParent"));
    EXPECT_EQ(parent.kind, pvl::AXElement::Kind::UIElement);
    EXPECT_TRUE(rectOf(parent).contains(truth->ok));
    // Walking up ends at the desktop's window, on which the window operations work.
    pvl::AXElement up = at;
    // The limit of 20 steps ends the walk even if the parents never lead to a window; the
    // comparison after it then fails.
    for (int i = 0; i < 20 && up.kind == pvl::AXElement::Kind::UIElement; ++i)
        up = element(real->axAttributeValue(up, "AXParent"));
    EXPECT_EQ(up, windowElement);
    // The text field under the pointer, from its own app only.
    ASSERT_EQ(real->axElementAtPosition(pvl::AXElement{pvl::AXElement::Kind::Application, pid, 0},
                                        truth->entry.center().x(), truth->entry.center().y(), &at),
              pvl::AXError::Success);
    EXPECT_EQ(rectOf(at), truth->entry);
    EXPECT_EQ(real->axAttributeValue(at, "AXRole").toString(), "AXTextField");
    // The title bar belongs to no element inside the window; xterm exposes none at all.
    const QRectF frame = *real->windowFrame(xcb_window_t(window));
    // Three pixels below the top of the frame lies the title bar, which the window manager draws,
    // so the answer falls back to the window.
    ASSERT_EQ(real->axElementAtPosition(real->axSystemWideElement(), frame.center().x(), frame.top() + 3, &at),
              pvl::AXError::Success);
    EXPECT_EQ(at, windowElement);
    const QRectF xtermFrame = *real->windowFrame(xcb_window_t(xterm().window));
    // Brings xterm to the front, since another window covering its centre would be found instead.
    ASSERT_TRUE(tool("xdotool", {"windowactivate", "--sync", QString::number(xterm().window)}));
    ASSERT_EQ(
        real->axElementAtPosition(real->axSystemWideElement(), xtermFrame.center().x(), xtermFrame.center().y(), &at),
        pvl::AXError::Success);
    EXPECT_EQ(at, (pvl::AXElement{pvl::AXElement::Kind::Window, xterm().pid, xterm().window}));

    // The window's default and cancel buttons.
    ASSERT_TRUE(tool("xdotool", {"windowactivate", "--sync", QString::number(window)}));
    EXPECT_EQ(rectOf(element(real->axAttributeValue(windowElement, "AXDefaultButton"))), truth->ok);
    EXPECT_EQ(rectOf(element(real->axAttributeValue(windowElement, "AXCancelButton"))), truth->cancel);
    EXPECT_FALSE(real->axAttributeValue(pvl::AXElement{pvl::AXElement::Kind::Window, xterm().pid, xterm().window},
                                        "AXDefaultButton")
                     .isValid());

    // The focused application's focused text field, its selection and the selection's bounds.
    std::optional<pvl::AXElement> app;
    ASSERT_TRUE(pvlWaitUntil([&] {
        const QVariant v = real->axAttributeValue(real->axSystemWideElement(), "AXFocusedApplication");
        return v.canConvert<pvl::AXElement>() && (app = v.value<pvl::AXElement>())->pid == pid;
    }));
    // The text field takes the focus back once the window is active again.
    pvl::AXElement focused;
    EXPECT_TRUE(pvlWaitUntil([&] {
        const QVariant v = real->axAttributeValue(*app, "AXFocusedUIElement");
        // The element is stored within the condition, so the one that matched is still there for
        // the checks below.
        return v.canConvert<pvl::AXElement>() && rectOf(focused = v.value<pvl::AXElement>()) == truth->entry;
    }));
    const QVariant range = real->axAttributeValue(focused, "AXSelectedTextRange");
    // The probe selects "selected" in "hello selected world", from 6 up to but not including 14,
    // which makes location 6 and length 14 - 6 = 8.
    EXPECT_EQ(range.toMap().value("location").toInt(), truth->selectionStart);
    EXPECT_EQ(range.toMap().value("length").toInt(), truth->selectionEnd - truth->selectionStart);
    // The range is passed back just as it was read, so the two attributes must agree on its form.
    EXPECT_EQ(real->axParameterizedAttributeValue(focused, "AXBoundsForRange", range).toRectF(), truth->selection);
    // An empty range is the caret's place: zero wide, at the start of the range's character.
    const QRectF caret =
        real->axParameterizedAttributeValue(focused, "AXBoundsForRange",
                                            QVariantMap{{"location", truth->selectionStart}, {"length", 0}})
            .toRectF();
    EXPECT_EQ(caret.topLeft(), truth->selection.topLeft());
    EXPECT_EQ(caret.width(), 0);
    // Bad ranges and elements that hold no text answer nothing.
    for (const QVariant& bad : {QVariant(), QVariant(QVariantMap{{"location", -1}, {"length", 2}}),
                                QVariant(QVariantMap{{"location", "x"}, {"length", 2}})})
        EXPECT_FALSE(real->axParameterizedAttributeValue(focused, "AXBoundsForRange", bad).isValid());
    // The parent is a container without text of its own.
    EXPECT_FALSE(real->axAttributeValue(parent, "AXSelectedTextRange").isValid());

    // The probe belongs to this test alone; ending it leaves only the shared clients for the next
    // one.
    probe->terminate();
    EXPECT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }));
}

} // namespace

namespace {

// The file panel the desktop opened, once it is shown.
QFileDialog* shownFileDialog()
{
    QFileDialog* found = nullptr;
    // Only visible dialogs count, so a panel that has been closed is not taken for the new one
    // even if its widget still exists. If none appears in time, the caller gets a null pointer.
    pvlWaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

} // namespace

// The save panel proposes the name, renames it when its accessory checkbox is toggled,
// and answers the chosen file's absolute path and the checkbox; cancelling answers no
// path. The open panel answers the chosen files.
TEST_F(X11DesktopTest, FilePanelsAnswerWhatTheUserChose)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    pvl::SavePanelRequest save;
    save.directory = folder.path();
    save.fileName = "Preset.pvlpreset";
    save.allowedFileTypes = {"pvlpreset", "pvlpresetcompressed"};
    save.accessoryCheckboxTitle = "Compress";
    save.renameOnToggle = [](bool checked, const QString& name) {
        // "Preset.pvlpreset" has the base name "Preset", so checking the box gives
        // "Preset.pvlpresetcompressed" and unchecking it gives "Preset.pvlpreset" again.
        return QFileInfo(name).completeBaseName() + (checked ? ".pvlpresetcompressed" : ".pvlpreset");
    };
    std::optional<pvl::SavePanelResponse> saved;
    // The call returns while the panel is open, and the answer comes later through the callback.
    // That is why the test can work the dialog from here and then wait.
    real->beginSavePanel(save, [&](const pvl::SavePanelResponse& r) { saved = r; });
    QFileDialog* dialog = shownFileDialog();
    ASSERT_NE(dialog, nullptr);
    // The object name Qt gives to the name field of its own file dialog; a native dialog would
    // have no such child.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Preset.pvlpreset");
    auto* compress = dialog->findChild<QCheckBox*>();
    ASSERT_NE(compress, nullptr);
    EXPECT_EQ(compress->text(), "Compress");
    compress->setChecked(true);
    EXPECT_EQ(name->text(), "Preset.pvlpresetcompressed");
    // QFileDialog makes accept() protected, so it is called through the base class, where it is
    // public; being virtual, it still runs the file dialog's version. The folder is empty, so no
    // question about overwriting comes up.
    static_cast<QDialog*>(dialog)->accept(); // as the dialog's Save or Open button does
    ASSERT_TRUE(pvlWaitUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(saved->ok);
    EXPECT_EQ(saved->path, QDir(folder.path()).absoluteFilePath("Preset.pvlpresetcompressed"));
    EXPECT_TRUE(saved->accessoryChecked);

    // Emptied so that the wait below sees the second panel's answer and not the first one's.
    saved.reset();
    real->beginSavePanel(save, [&](const pvl::SavePanelResponse& r) { saved = r; });
    dialog = shownFileDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(pvlWaitUntil([&] { return saved.has_value(); }));
    EXPECT_FALSE(saved->ok);
    EXPECT_TRUE(saved->path.isEmpty());

    // The open panel accepts only a file that exists, so one is created first.
    QFile existing(folder.filePath("Old.pvlpreset"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    pvl::OpenPanelRequest open;
    open.directory = folder.path();
    open.allowedFileTypes = {"pvlpreset"};
    std::optional<pvl::OpenPanelResponse> opened;
    real->beginOpenPanel(open, [&](const pvl::OpenPanelResponse& r) { opened = r; });
    dialog = shownFileDialog();
    ASSERT_NE(dialog, nullptr);
    auto* openName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(openName, nullptr);
    // QFile's fileName() is the full path it was built with, not just the last part.
    openName->setText(existing.fileName());
    static_cast<QDialog*>(dialog)->accept(); // as the dialog's Save or Open button does
    ASSERT_TRUE(pvlWaitUntil([&] { return opened.has_value(); }));
    EXPECT_TRUE(opened->ok);
    EXPECT_EQ(opened->paths, QStringList{QFileInfo(existing.fileName()).absoluteFilePath()});
}

// Titles are shown as the program wrote them: Qt draws "&" as the mark of a mnemonic
// (the next character underlined, "&&" a plain "&"), so what the user reads is the title
// with the marks worked out.
TEST_F(X11DesktopTest, AlertTitlesShowTheirAmpersands)
{
    // Works out the marks as the user sees them: "Triggers && Settings" becomes "Triggers &
    // Settings", "&Cancel" becomes "Cancel", and a single "&" at the very end stays.
    auto shown = [](const QString& title) {
        QString text;
        for (qsizetype i = 0; i < title.size(); ++i)
            text += title[i] == QLatin1Char('&') && i + 1 < title.size() ? title[++i] : title[i];
        return text;
    };
    pvl::AlertRequest alert;
    alert.messageText = "Export Settings?";
    alert.buttons = {"Only Triggers", "Triggers & Settings"};
    alert.accessoryCheckboxTitle = "Icons & Files";
    QStringList buttons;
    QString checkbox;
    // Set up before the alert opens, because runModalAlert() returns only after the alert has been
    // answered. The timer fires inside the alert's own event loop.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                continue;
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                buttons << shown(b->text());
                if (shown(b->text()).startsWith("Triggers"))
                    chosen = b;
            }
            if (auto* c = box->findChild<QCheckBox*>())
                checkbox = shown(c->text());
            // Without the expected button the box is dismissed all the same, so a wrong title
            // makes the checks fail instead of leaving the alert open for good.
            if (chosen)
                chosen->click();
            else
                box->reject();
        }
    });
    const pvl::AlertResponse response = real->runModalAlert(alert);
    // The message box may place its buttons in another order than requested, so the order is taken
    // out of the comparison.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Only Triggers", "Triggers & Settings"}));
    EXPECT_EQ(checkbox, "Icons & Files");
    // The index counts in the order of the request, where "Triggers & Settings" is number 1,
    // whatever its place on the screen.
    EXPECT_EQ(response.buttonIndex, 1);
}

// Work runs beside a progress window: it ends by itself, or the window's Cancel makes its
// next report answer false.
TEST_F(X11DesktopTest, ProgressWindowRunsTheWorkAndCancels)
{
    QStringList reports;
    // Five reports, 0 to 4 of 4. Without a cancel each one answers "go", the last at full progress
    // included.
    real->runWithProgress({"Importing Preset", "big.pvlpreset"}, [&](const pvl::ProgressReport& report) {
        for (int i = 0; i <= 4; ++i)
            reports << (report(i, 4) ? "go" : "stop");
    });
    EXPECT_EQ(reports, QStringList({"go", "go", "go", "go", "go"}));

    QString title;
    // As with the alert, the click is arranged beforehand, since runWithProgress() returns only
    // when the work has ended.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w)) {
                title = dialog->windowTitle();
                if (auto* cancel = dialog->findChild<QPushButton*>())
                    cancel->click(); // as the user does
            }
    });
    int rounds = 0;
    real->runWithProgress({"Importing Preset", "big.pvlpreset"}, [&](const pvl::ProgressReport& report) {
        // Goes on until the user cancels.
        while (report(rounds, 1000000) && rounds < 100000000) {
            ++rounds;
            // Gives other threads a chance to run while this loop spins.
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(title, "Importing Preset");
    EXPECT_LT(rounds, 100000000);
}
