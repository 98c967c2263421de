// End to end on a real X display (Xvfb, openbox): a real xterm dragged by its title bar
// to the left screen edge shows the program's edge preview during the drag and ends on
// the left half of the screen at the release, also when the drag's first move jumps
// from the title bar to the edge at once; held, the move combination makes the xterm
// follow the pointer's travel.

#include "../e2e/ProgramStore.h"
#include "PvlRootImage.h"
#include "PvlXToolFrame.h"
#include "PvlXevWindow.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The program's log line of a drag's snap to the left half, once it is applied.
const QString kSnapLine = QStringLiteral("|MOVE|snapped the moved window to position 2|");

class X11WindowSnappingEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        // Command and shift (Control and Shift on X) move the window under the pointer.
        pivolan.inProgramFolders([] {
            pvl::UserDefaults programDefaults;
            programDefaults.setBool(QStringLiteral("cmdMove"), true);
            programDefaults.setBool(QStringLiteral("shiftMove"), true);
            programDefaults.setDouble(QStringLiteral("previewWindowAnimationDuration"), 0);
            programDefaults.synchronize();
        });
        pvlWriteProgramStore(pivolan, [this](pvl::ObjectContext& store, Preset* master, APP* global) {
            addRows(store, master, global);
        });
    }
    // The rows of the store the program starts with (none here).
    virtual void addRows(pvl::ObjectContext&, Preset*, APP*) { }
    void TearDown() override
    {
        display.run("xdotool", {"mouseup", "1"});
        display.run("xdotool", {"keyup", "ctrl+shift"});
        pivolan.endAll();
        display.stop();
    }

    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }
    bool xdotool(const QStringList& arguments) { return display.run("xdotool", arguments).has_value(); }
    // Starts an xterm of this title at 700,300 and then the program, and focuses the
    // xterm; its window id.
    qint64 startXtermAndProgram(const QString& title)
    {
        xterm = display.startClient("xterm", {"-T", title, "-geometry", "60x20+700+300"});
        EXPECT_NE(xterm, nullptr);
        const auto found = display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        EXPECT_TRUE(found);
        const qint64 id = found.value_or("0").section('\n', 0, 0).toLongLong();
        QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
        EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
            return pivolan.logLines().join('\n').contains("DIDLaunch END") || running->state() == QProcess::NotRunning;
        })) << log();
        EXPECT_TRUE(pvlWaitForProgramWindow(display, *running)) << log();
        EXPECT_TRUE(xdotool({"windowactivate", "--sync", QString::number(id)}));
        return id;
    }
    // A point on the title bar, a little right of the frame's left edge.
    QPointF titleBarOf(qint64 id)
    {
        const QRectF frame = pvlToolFrame(display, id);
        return QPointF(frame.x() + 80, frame.y() + (client(id).y() - frame.y()) / 2);
    }
    bool previewShown()
    {
        return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Overlay$"}).has_value();
    }
    // The client area of the window (top-left, as xwininfo reports it).
    QRect client(qint64 id) { return display.clientRect(id); }
    // The number of screen pixels in the rectangle that differ from the background
    // colour of the root window dump's corner pixel.
    // Pixels of the area, every `step`th of every `step`th line, that differ from the
    // screen's background.
    int previewPixels(const QRect& area, int step = 4)
    {
        QTemporaryDir dir;
        const QString dump = dir.filePath("root.xwd");
        QFile file(dump);
        if (!display.run("xwd", {"-root", "-silent", "-out", dump}) || !file.open(QIODevice::ReadOnly))
            return -1;
        const auto image = readXwd(file.readAll());
        if (!image)
            return -1;
        const quint32 background = image->pixel(image->width - 1, image->height - 1);
        int count = 0;
        for (int y = area.top(); y <= area.bottom() && y < image->height; y += step)
            for (int x = area.left(); x <= area.right() && x < image->width; x += step)
                count += image->pixel(x, y) != background;
        return count;
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    QProcess* xterm = nullptr;
};

TEST_F(X11WindowSnappingEndToEndTest, ATitleBarDragToTheLeftEdgeSnapsAndTheMoveCombinationMoves)
{
    const qint64 id = startXtermAndProgram("pvl snapping");
    ASSERT_FALSE(HasFailure());

    // The left part of the screen, where the preview of the left half shows, is empty
    // before the drag.
    const QRect leftPart(40, 200, 400, 600);
    EXPECT_EQ(previewPixels(leftPart), 0);

    // The title bar, a little right of the frame's left edge.
    const QPointF titleBar = titleBarOf(id);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(titleBar.x()), QString::number(titleBar.y())}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // (Only relative moves come from a device; the server holds the pointer at the
    // screen's edge.)
    const int dy = int(540 - titleBar.y()) / 4;
    for (int step = 0; step < 4; ++step)
        ASSERT_TRUE(xdotool(
            {"mousemove_relative", "--sync", "--", QString::number(-int(titleBar.x()) / 4 - 10), QString::number(dy)}));
    ASSERT_TRUE(xdotool({"mousemove_relative", "--", "-20", "0"}));
    // The preview appears above everything, without taking the focus, while the drag
    // goes on along the edge (the window must have left the place where it was taken).
    int wiggle = 3;
    ASSERT_TRUE(pvlWaitUntil([&] {
        xdotool({"mousemove_relative", "--sync", "--", "0", QString::number(wiggle = -wiggle)});
        return previewShown();
    })) << log();
    // ...and the screen shows it over the left half: openbox runs no compositor, so the
    // preview is its outline, with the desktop visible inside it.
    const QRect rightEdgeOfLeftHalf(900, 200, 120, 600), insideLeftHalf(300, 60, 300, 300);
    EXPECT_TRUE(pvlWaitUntil([&] { return previewPixels(rightEdgeOfLeftHalf, 1) > 1000; }))
        << previewPixels(rightEdgeOfLeftHalf, 1);
    EXPECT_EQ(previewPixels(insideLeftHalf), 0);
    display.run("import", {"-window", "root", QDir::temp().filePath("pivolan-snap-preview.png")});
    EXPECT_EQ(display.run("xdotool", {"getwindowfocus"}).value_or(QString()).trimmed().toLongLong(), id);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));

    // Released: the xterm fills the left half of the visible area (its size steps are
    // whole character cells) and the preview is gone.
    QRect snapped;
    EXPECT_TRUE(pvlWaitUntil([&] {
        snapped = client(id);
        return snapped.x() <= 2 && snapped.width() > 900 && snapped.right() < 960 && snapped.height() > 950;
    })) << snapped.x()
        << "," << snapped.y() << " " << snapped.width() << "x" << snapped.height() << "\n"
        << log();
    EXPECT_TRUE(pvlWaitUntil([&] { return !previewShown(); }));

    // Control+Shift held: the xterm follows the pointer without a button (the first step
    // takes the window under the pointer).
    const QRect start = client(id);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(start.center().x()), QString::number(start.center().y())}));
    ASSERT_TRUE(xdotool({"keydown", "ctrl+shift"}));
    // The snapped window taken this way gets back its size from before the snap, centred
    // under the pointer; on a busy machine a 1-point step can be seen before that. The
    // reference place is taken once the window is back at that size.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        xdotool({"mousemove_relative", "--", "1", "0"});
        const QRect now = client(id);
        return now.topLeft() != start.topLeft() && now.size() != start.size();
    })) << log();
    const QRect moved = client(id);
    ASSERT_TRUE(xdotool({"mousemove_relative", "--", "120", "-80"}));
    // (The 1-point steps sent before the window was seen moving may still be on their way:
    // a few when the machine is busy.)
    EXPECT_TRUE(pvlWaitUntil([&] {
        const QPoint d = client(id).topLeft() - moved.topLeft();
        return d.x() >= 120 && d.x() <= 126 && d.y() == -80;
    })) << client(id).x()
        << "," << client(id).y() << " from " << moved.x() << "," << moved.y();
    ASSERT_TRUE(xdotool({"keyup", "ctrl+shift"}));
    ASSERT_TRUE(xdotool({"mousemove_relative", "--", "50", "50"}));
    const QRect released = client(id);
    EXPECT_FALSE(pvlWaitUntil([&] { return client(id).topLeft() != released.topLeft(); }, 500))
        << "the move ends with the combination";
    EXPECT_EQ(xterm->state(), QProcess::Running);
}

// The same drag and move with absolute motion only (xdotool's mousemove, as remote
// desktops, tablets and virtual machines' pointers move it).
TEST_F(X11WindowSnappingEndToEndTest, AbsoluteMotionDragsToTheEdgeAndMovesWithTheCombination)
{
    const qint64 id = startXtermAndProgram("pvl absolute");
    ASSERT_FALSE(HasFailure());
    const auto moveTo = [&](double x, double y) {
        return xdotool({"mousemove", "--sync", QString::number(int(x)), QString::number(int(y))});
    };
    const QPointF titleBar = titleBarOf(id);
    ASSERT_TRUE(moveTo(titleBar.x(), titleBar.y()));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 4; ++step)
        ASSERT_TRUE(moveTo(titleBar.x() - (titleBar.x() - 2) * step / 4, titleBar.y() + (540 - titleBar.y()) * step / 4));
    int wiggle = 3;
    ASSERT_TRUE(pvlWaitUntil([&] {
        moveTo(2, 540 + (wiggle = -wiggle));
        return previewShown();
    })) << log();
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    QRect snapped;
    EXPECT_TRUE(pvlWaitUntil([&] {
        snapped = client(id);
        return snapped.x() <= 2 && snapped.width() > 900 && snapped.right() < 960 && snapped.height() > 950;
    })) << snapped.x()
        << "," << snapped.y() << " " << snapped.width() << "x" << snapped.height() << "\n"
        << log();

    // Control+Shift held: the xterm follows the pointer's absolute moves.
    const QRect start = client(id);
    const QPoint from = start.center();
    ASSERT_TRUE(moveTo(from.x(), from.y()));
    ASSERT_TRUE(xdotool({"keydown", "ctrl+shift"}));
    int nudge = 0;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        moveTo(from.x() + (++nudge % 2), from.y());
        return client(id).topLeft() != start.topLeft();
    })) << log();
    const QRect moved = client(id);
    const QPoint at = QPoint(from.x() + (nudge % 2), from.y());
    ASSERT_TRUE(moveTo(at.x() + 120, at.y() - 80));
    EXPECT_TRUE(pvlWaitUntil([&] {
        const QPoint d = client(id).topLeft() - moved.topLeft();
        return d.x() >= 119 && d.x() <= 121 && d.y() == -80;
    })) << client(id).x()
        << "," << client(id).y() << " from " << moved.x() << "," << moved.y();
    ASSERT_TRUE(xdotool({"keyup", "ctrl+shift"}));
    EXPECT_EQ(xterm->state(), QProcess::Running);
}

TEST_F(X11WindowSnappingEndToEndTest, ATitleBarDragWhoseFirstMoveJumpsToTheEdgeSnapsEveryTime)
{
    const qint64 id = startXtermAndProgram("pvl fast snapping");
    ASSERT_FALSE(HasFailure());
    const QString window = QString::number(id);
    int snaps = 0;
    const auto snapsLogged = [&] { return pivolan.logLines().filter(kSnapLine).size(); };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // The last round's snap is done (it sets the size and the place in several steps;
        // one still on its way would take the window back to the left half).
        ASSERT_TRUE(pvlWaitUntil([&] { return snapsLogged() >= round; })) << log();
        // Back in the middle of the screen, at its old size.
        ASSERT_TRUE(pvlWaitUntil([&] {
            display.run("wmctrl", {"-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz"});
            xdotool({"windowsize", window, "400", "300", "windowmove", window, "700", "300"});
            const QRect c = client(id);
            return c.x() > 600 && c.width() < 500;
        })) << client(id).x()
            << "," << client(id).y() << " " << client(id).width() << "x" << client(id).height();
        ASSERT_TRUE(pvlWaitUntil([&] { return !previewShown(); }));
        const QPointF titleBar = titleBarOf(id);
        ASSERT_TRUE(xdotool({"mousemove", QString::number(titleBar.x()), QString::number(titleBar.y())}));
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        // One move from the title bar to the left edge: the pointer is far off the title
        // bar (and off the window's old place) when the program sees the drag; the hand
        // goes on moving a little there, and the window manager moves the window along.
        ASSERT_TRUE(xdotool({"mousemove_relative", "--", QString::number(2 - int(titleBar.x())),
                             QString::number(540 - int(titleBar.y()))}));
        int wiggle = 3;
        const bool shown = pvlWaitUntil(
            [&] {
                xdotool({"mousemove_relative", "--sync", "--", "0", QString::number(wiggle = -wiggle)});
                return previewShown();
            },
            10000);
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        EXPECT_TRUE(shown) << log();
        QRect snapped;
        const bool onLeftHalf = pvlWaitUntil(
            [&] {
                snapped = client(id);
                return snapped.x() <= 2 && snapped.width() > 900 && snapped.right() < 960 && snapped.height() > 950;
            },
            10000);
        EXPECT_TRUE(onLeftHalf) << snapped.x() << "," << snapped.y() << " " << snapped.width() << "x"
                                << snapped.height();
        snaps += shown && onLeftHalf;
    }
    EXPECT_EQ(snaps, 10);
}

// Shortcuts of the global app that switch the move mode (Control+K, action 74) and the
// resize mode (Control+J, action 73) on and off.
class X11PointerModesEndToEndTest : public X11WindowSnappingEndToEndTest
{
protected:
    void addRows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        constexpr qint64 kKeyboardShortcutClass = 9;
        constexpr qint64 kCommandFlag = 0x100000;
        constexpr qint64 kVirtualK = 40, kVirtualJ = 38;
        constexpr qint64 kToggleMoving = 74, kToggleResizing = 73;
        for (const auto& [key, action] : {std::pair{kVirtualK, kToggleMoving}, std::pair{kVirtualJ, kToggleResizing}}) {
            Gesture* row = PvlRows::addTrigger(store, global, master, 0, kKeyboardShortcutClass, action);
            row->setKeycode(key);
            row->setModifierKeys(kCommandFlag);
            row->setTriggerOnDown(1);
            row->setIsEnabled(true);
        }
    }

    // Types the mode's shortcut until the program reports the mode `on` or off. A press the
    // program did not decide in time (its main thread kept busy on a loaded machine) goes
    // on to the focused window and fires nothing; the program switches its keyboard tap
    // on again after it, and the shortcut is typed again.
    bool switchMode(const char* shortcut, bool resizes, bool on)
    {
        const QString line =
            QString("window %1 by the pointer %2").arg(resizes ? "resizing" : "moving", on ? "on" : "off");
        qsizetype mark = pivolan.logLines().size();
        if (!xdotool({"key", "--clearmodifiers", shortcut}))
            return false;
        return ProgramUnderTest::waitUntil([&] {
            const QStringList since = pivolan.logLines().mid(mark);
            if (!since.filter(line).isEmpty())
                return true;
            if (!since.filter("|short|reenabled").isEmpty()) {
                mark = pivolan.logLines().size();
                xdotool({"key", "--clearmodifiers", shortcut});
            }
            return false;
        });
    }
};

// Each mode, on, carries the xterm under the pointer along as the pointer goes, with
// relative motion (a mouse) and with absolute motion (xdotool's mousemove, as tablets,
// remote desktops and virtual machines' pointers move it); off, it leaves the xterm be.
TEST_F(X11PointerModesEndToEndTest, TheMoveAndResizeModesFollowRelativeAndAbsoluteMotion)
{
    const qint64 id = startXtermAndProgram("pvl modes");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return !pivolan.logLines().filter("|short|eventtap success").isEmpty(); }))
        << log();
    const QString window = QString::number(id);
    struct Row
    {
        const char* what;
        const char* shortcut;
        bool resizes;
        bool absolute;
    };
    for (const Row& r : {Row{"move, relative motion", "ctrl+k", false, false},
                         Row{"move, absolute motion", "ctrl+k", false, true},
                         Row{"resize, relative motion", "ctrl+j", true, false},
                         Row{"resize, absolute motion", "ctrl+j", true, true}}) {
        SCOPED_TRACE(r.what);
        // The xterm at its place and size near the top-left corner (clear of what the
        // program shows in the middle of the screen), asked again until it is there.
        ASSERT_TRUE(pvlWaitUntil([&] {
            xdotool({"windowsize", window, "400", "300", "windowmove", window, "100", "100"});
            const QRect c = client(id);
            return c.x() > 90 && c.x() < 110 && c.width() < 500 && c.height() < 400;
        }));
        QPoint pointer = client(id).center();
        const auto moveBy = [&](int dx, int dy) {
            pointer += QPoint(dx, dy);
            return r.absolute
                ? xdotool({"mousemove", "--sync", QString::number(pointer.x()), QString::number(pointer.y())})
                : xdotool({"mousemove_relative", "--sync", "--", QString::number(dx), QString::number(dy)});
        };
        // What the mode changes: the top-left corner or the size.
        const auto measured = [&] {
            const QRect c = client(id);
            return r.resizes ? QPoint(c.width(), c.height()) : c.topLeft();
        };
        ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(pointer.x()), QString::number(pointer.y())}));
        ASSERT_TRUE(switchMode(r.shortcut, r.resizes, true)) << log();

        // The mode takes the window under the pointer at its first moves: small steps to
        // the right until the xterm follows (a resize step is more than a character cell,
        // the xterm's size step).
        const QPoint before = measured();
        const int step = r.resizes ? 10 : 2;
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            moveBy(step, 0);
            return measured() != before;
        })) << log();
        const QPoint reference = measured();
        ASSERT_TRUE(moveBy(120, 90));
        // (Steps sent before the xterm was seen following may still be on their way; a
        // size is whole character cells.)
        const int after = r.resizes ? 20 : 0;
        QPoint change;
        EXPECT_TRUE(pvlWaitUntil([&] {
            change = measured() - reference;
            return change.x() >= 120 - after && change.x() <= 120 + 3 * step && change.y() >= 90 - after &&
                change.y() <= 90;
        })) << change.x()
            << "," << change.y();

        // Off: the pointer goes on alone.
        ASSERT_TRUE(switchMode(r.shortcut, r.resizes, false)) << log();
        const QPoint left = measured();
        ASSERT_TRUE(moveBy(60, 40));
        EXPECT_FALSE(pvlWaitUntil([&] { return measured() != left; }, 500)) << "the mode ends with its shortcut";
    }
    EXPECT_EQ(xterm->state(), QProcess::Running);
}

} // namespace
