#pragma once

// A private X display for a test program: an Xvfb server on a display number the
// server picks itself, optionally a window manager (openbox) and a private session bus,
// and the X clients the test starts on it. Everything started here is ended by its pid
// when the display stops (clients first, the server last). Waits go through
// pvlWaitUntil: on the server's answer, on the window manager's EWMH check window and a
// window it took in, on a tool's end; never on the wall clock.
//
// Tests that use it link xcb (pvl_platform_x11 brings it).

#include "PvlWaitUntil.h"

#include "platform/x11/X11InternAtom.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

struct PvlXDisplayOptions
{
    bool windowManager = true;
    // A session bus of its own for the clients (and for this process when it has
    // not used one yet): accessibility and services stay private to the test.
    bool privateSessionBus = false;
    QString screen = QStringLiteral("1920x1080x24");
    // A compositing manager (xcompmgr) draws the screen: translucent windows show as
    // such. Without one they show their colours without the desktop behind them.
    bool compositor = false;
};

class PvlXDisplay
{
public:
    using Options = PvlXDisplayOptions;

    static constexpr int kTimeoutMs = 60000;

    PvlXDisplay() = default;
    PvlXDisplay(const PvlXDisplay&) = delete;
    PvlXDisplay& operator=(const PvlXDisplay&) = delete;
    ~PvlXDisplay() { stop(); }

    // Starts the server (and the rest the options ask for); false with a reason in
    // error() when something did not come up.
    bool start(const Options& options = {})
    {
        m_error.clear();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

        if (options.privateSessionBus && !startSessionBus())
            return false;
        usePrivateRuntimeFolder();

        // -displayfd: the server chooses a free display and writes its number once it
        // accepts connections.
        m_server = startOwned(QStringLiteral("Xvfb"),
                              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), options.screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                               QStringLiteral("-noreset"), QStringLiteral("+extension"), QStringLiteral("RANDR")},
                              QProcess::SeparateChannels);
        if (!m_server)
            return fail(QStringLiteral("Xvfb could not be started"));
        const auto number = firstLine(*m_server);
        if (!number)
            return fail(QStringLiteral("Xvfb did not announce its display"));
        m_name = QLatin1Char(':') + *number;
        m_env.insert(QStringLiteral("DISPLAY"), m_name);

        if (options.windowManager) {
            if (!startOwned(QStringLiteral("openbox"), {}, QProcess::ForwardedErrorChannel))
                return fail(QStringLiteral("openbox could not be started"));
            if (!pvlWaitUntil([&] { return windowManagerReady(); }, kTimeoutMs))
                return fail(QStringLiteral("openbox did not take over the display"));
            if (!windowManagerTakesWindows())
                return fail(QStringLiteral("openbox took over the display but took no window in"));
        }
        if (options.compositor) {
            if (!startOwned(QStringLiteral("xcompmgr"), {}, QProcess::ForwardedErrorChannel))
                return fail(QStringLiteral("xcompmgr could not be started"));
            if (!pvlWaitUntil([&] { return compositorReady(); }, kTimeoutMs))
                return fail(QStringLiteral("xcompmgr did not take over the display"));
        }
        return true;
    }

    QString error() const { return m_error; }
    // ":<n>"
    QString name() const { return m_name; }
    // The environment of the display's clients.
    QProcessEnvironment environment() const { return m_env; }

    // Starts a client on the display; it ends with the display at the latest.
    QProcess* startClient(const QString& program, const QStringList& arguments = {})
    {
        return startOwned(program, arguments, QProcess::ForwardedErrorChannel);
    }

    // Runs a tool on the display to its end: its standard output, trimmed; nothing when
    // it could not run or failed.
    std::optional<QString> run(const QString& program, const QStringList& arguments = {})
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, arguments);
        if (!pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, kTimeoutMs)) {
            endProcess(p);
            return std::nullopt;
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The first window xdotool finds with the search arguments (such as "--name",
    // "^xev$"), once there is one; nothing when none came within the time. xdotool walks
    // the window tree and stops with an X error (BadWindow) when any window vanishes
    // during the walk, such as the window of a client just ended, which says nothing of
    // the window looked for: the walk is then made again.
    std::optional<QString> findWindow(const QStringList& searchArguments, int timeoutMs = kTimeoutMs)
    {
        std::optional<QString> found;
        pvlWaitUntil(
            [&] {
                found = run(QStringLiteral("xdotool"),
                            QStringList{QStringLiteral("search"), QStringLiteral("--sync")} + searchArguments);
                return found.has_value();
            },
            timeoutMs);
        if (!found)
            return std::nullopt;
        return found->section(QLatin1Char('\n'), 0, 0);
    }

    // Every window an xdotool search finds (arguments such as "--onlyvisible", "--pid",
    // <pid>); an empty list when it finds none. A walk that xdotool stopped with an X error
    // because some window vanished during it (a client just ended) tells nothing of the
    // windows looked for: it is made again, and its error output shown when no walk got
    // through within the time.
    QStringList searchWindows(const QStringList& searchArguments, int timeoutMs = kTimeoutMs)
    {
        QStringList found;
        QByteArray errors;
        const bool walked = pvlWaitUntil(
            [&] {
                QProcess p;
                p.setProcessEnvironment(m_env);
                p.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + searchArguments);
                if (!pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, kTimeoutMs)) {
                    endProcess(p);
                    return false;
                }
                errors = p.readAllStandardError();
                if (errors.contains("X Error"))
                    return false;
                found = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                return true;
            },
            timeoutMs);
        if (!walked)
            std::fprintf(stderr, "xdotool search %s: %s\n", qPrintable(searchArguments.join(QLatin1Char(' '))),
                         errors.constData());
        return found;
    }

    // Gives a window the keyboard focus: activated (so the window manager raises it and
    // takes no press for focusing it), then focused, and asked again until the server
    // reports it focused: a window manager still taking a new window in on a busy machine
    // lets the first requests pass.
    bool focusWindow(const QString& window, int timeoutMs = kTimeoutMs)
    {
        return pvlWaitUntil(
            [&] {
                run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
                run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window});
                return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}) == window;
            },
            timeoutMs);
    }

    // Puts the file's text on the CLIPBOARD with xclip, and returns once the selection
    // gives that text back. xclip returns as soon as its background copy is started, which
    // may take the selection a good while later on a busy machine: a paste made before then
    // reads the earlier owner's data. False when xclip failed or the text never came back.
    bool putOnClipboard(const QString& file, int timeoutMs = kTimeoutMs)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QString text = QString::fromUtf8(in.readAll()).trimmed();
        if (!run(QStringLiteral("xclip"),
                 {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard"), file}))
            return false;
        return pvlWaitUntil(
            [&] {
                return run(QStringLiteral("xclip"),
                           {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}) == text;
            },
            timeoutMs);
    }

    // A window's place as xwininfo tells it: the client area's absolute upper-left
    // corner and size, and whether it is mapped and viewable. Nothing when xwininfo failed.
    struct WindowInfo
    {
        QRect client;
        bool viewable = false;
    };
    std::optional<WindowInfo> windowInfo(const QString& window)
    {
        const auto out = run("xwininfo", {"-id", window});
        if (!out)
            return std::nullopt;
        const auto number = [&](const char* label) {
            return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)))
                .match(*out)
                .captured(1)
                .toInt();
        };
        return WindowInfo{
            QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")),
            out->contains(QLatin1String("Map State: IsViewable"))};
    }
    // The window's client area, or an empty rectangle when xwininfo failed.
    QRect clientRect(qint64 window) { return windowInfo(QString::number(window)).value_or(WindowInfo{}).client; }

    // Ends every client, the window manager, the bus and the server.
    void stop()
    {
        for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it)
            endProcess(**it);
        m_owned.clear();
        m_server = nullptr;
        m_name.clear();
    }

private:
    QProcess* startOwned(const QString& program, const QStringList& arguments, QProcess::ProcessChannelMode mode)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(m_env);
        p->setProcessChannelMode(mode);
        p->start(program, arguments);
        if (!p->waitForStarted(kTimeoutMs))
            return nullptr;
        m_owned.push_back(std::move(p));
        return m_owned.back().get();
    }

    static void endProcess(QProcess& p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, kTimeoutMs)) {
            p.kill();
            pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, kTimeoutMs);
        }
    }

    // The first line a process writes (a display number, a bus address), once written.
    static std::optional<QString> firstLine(QProcess& p)
    {
        QByteArray out;
        pvlWaitUntil(
            [&] {
                out += p.readAllStandardOutput();
                return out.contains('\n') || p.state() == QProcess::NotRunning;
            },
            kTimeoutMs);
        if (!out.contains('\n'))
            return std::nullopt;
        return QString::fromUtf8(out.left(out.indexOf('\n')).trimmed());
    }

    // Each test program has a runtime folder of its own: the accessibility bus keeps its
    // socket there (without one, in the one cache folder of the user), and test programs
    // running at the same time must not share, or remove, each other's socket. The bus
    // starts the accessibility services with it.
    void usePrivateRuntimeFolder()
    {
        static QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/pvl-runtime-XXXXXX"));
        if (!runtime.isValid())
            return;
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        run(QStringLiteral("dbus-update-activation-environment"),
            {QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()});
    }

    bool startSessionBus()
    {
        QProcess* bus =
            startOwned(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
                       QProcess::SeparateChannels);
        const auto address = bus ? firstLine(*bus) : std::nullopt;
        if (!address)
            return fail(QStringLiteral("no private session bus"));
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), *address);
        qputenv("DBUS_SESSION_BUS_ADDRESS", address->toUtf8());
        return true;
    }

    // The window manager announces itself with a check window on the root.
    bool windowManagerReady() const
    {
        xcb_connection_t* c = xcb_connect(m_name.toLatin1().constData(), nullptr);
        bool ready = false;
        if (!xcb_connection_has_error(c)) {
            const xcb_atom_t atom = pvl::x11InternAtom(c, "_NET_SUPPORTING_WM_CHECK");
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            if (atom != XCB_ATOM_NONE) {
                xcb_get_property_reply_t* prop =
                    xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
                ready = prop && xcb_get_property_value_length(prop) == 4;
                std::free(prop);
            }
        }
        xcb_disconnect(c);
        return ready;
    }

    // openbox puts up its check window before it handles the requests to map windows, and
    // a window mapped in between is never taken in: it stays unmapped, without WM_STATE.
    // So the display is ready only once the manager has taken in a window: a small dock
    // window (never focused) of a connection of its own, asked to be mapped again now and
    // then until the manager sets its WM_STATE, and then destroyed.
    bool windowManagerTakesWindows() const
    {
        xcb_connection_t* c = xcb_connect(m_name.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t dock = pvl::x11InternAtom(c, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pvl::x11InternAtom(c, "_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &dock);
        // WM_HINTS: only the input field (flag 1), set to false.
        const quint32 hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        const xcb_atom_t wmState = pvl::x11InternAtom(c, "WM_STATE");
        const auto taken = [&] {
            xcb_get_property_reply_t* prop =
                xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 1), nullptr);
            const bool normal = prop && xcb_get_property_value_length(prop) >= 4 &&
                *static_cast<const quint32*>(xcb_get_property_value(prop)) == 1;
            std::free(prop);
            return normal;
        };
        QDeadlineTimer mapAgain(0);
        const bool ready = pvlWaitUntil(
            [&] {
                if (taken())
                    return true;
                // A request the manager met before it was ready is lost: ask again.
                if (mapAgain.hasExpired()) {
                    xcb_map_window(c, window);
                    xcb_flush(c);
                    mapAgain.setRemainingTime(kMapAgainMs);
                }
                return false;
            },
            kTimeoutMs);
        // The manager's frame around the window goes a moment after the window itself: it
        // is waited for, since a test's first walk of the window tree (xdotool search) stops
        // with an error at a window that vanishes during the walk.
        xcb_window_t frame = window;
        for (;;) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr);
            const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
            std::free(tree);
            if (parent == XCB_WINDOW_NONE || parent == screen->root)
                break;
            frame = parent;
        }
        xcb_destroy_window(c, window);
        const bool gone = pvlWaitUntil(
            [&] {
                xcb_get_window_attributes_reply_t* attributes =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame), nullptr);
                std::free(attributes);
                return attributes == nullptr;
            },
            kTimeoutMs);
        xcb_disconnect(c);
        return ready && gone;
    }
    static constexpr int kMapAgainMs = 1000;

    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    bool compositorReady() const
    {
        xcb_connection_t* c = xcb_connect(m_name.toLatin1().constData(), nullptr);
        bool ready = false;
        if (!xcb_connection_has_error(c)) {
            const xcb_atom_t atom = pvl::x11InternAtom(c, "_NET_WM_CM_S0");
            if (atom != XCB_ATOM_NONE) {
                xcb_get_selection_owner_reply_t* owner =
                    xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
                ready = owner && owner->owner != XCB_WINDOW_NONE;
                std::free(owner);
            }
        }
        xcb_disconnect(c);
        return ready;
    }

    bool fail(const QString& why)
    {
        m_error = why;
        stop();
        return false;
    }

    QProcessEnvironment m_env;
    QString m_name;
    QString m_error;
    QProcess* m_server = nullptr;
    std::vector<std::unique_ptr<QProcess>> m_owned;
};
