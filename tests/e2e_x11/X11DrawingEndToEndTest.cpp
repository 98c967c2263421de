// End to end on a real X display (Xvfb, openbox): xdotool holds the right button, draws a
// circle and lets go; the running program recognises the configured drawing and logs it,
// and without a compositor its overlay shows the trail and leaves the desktop visible.
// A right click without movement still reaches the focused xev window as a right click.

#include "../e2e/ProgramStore.h"
#include "PvlCircleStroke.h"
#include "PvlScreenShot.h"
#include "PvlXevWindow.h"

#include "model/Trait.h"
#include "platform/archive/Archive.h"

#include <QDBusConnection>
#include <QDir>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace {

class X11DrawingEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
            constexpr qint64 kDrawingClass = 1000;
            constexpr qint64 kKeyboardShortcutAction = -1;
            Gesture* row = PvlRows::addTrigger(store, global, master, 620, kDrawingClass, kKeyboardShortcutAction);
            row->setShortcut(QStringLiteral("55,0"));
            row->setIsEnabled(true);
            Trait* trait = store.insert<Trait>();
            trait->setBezierName(QStringLiteral("circle"));
            QPainterPath path;
            const QList<QPoint> pts = pvlCircleStroke({450, 300}, 150, 40);
            path.moveTo(pts.first());
            for (const QPoint& p : pts)
                path.lineTo(p);
            // The stored form: an archived list of paths, one per variation.
            trait->setBezierPath(pvl::Archive::archivedDataWithRootObject(QVariantList{QVariant::fromValue(path)}));
            trait->setLeaveRSSI(QStringLiteral("0.700000"));
            trait->setComeRSSI(QStringLiteral("0"));
            row->setTrait(trait);
        });
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    QString log() const { return pivolan.logLines().join('\n'); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    std::optional<PvlXevWindow> xev;
};

TEST_F(X11DrawingEndToEndTest, aRightButtonDrawingFiresTheDrawingAndARightClickStillReachesTheWindow)
{
    xev = PvlXevWindow::start(display, {"button"});
    ASSERT_TRUE(xev);
    QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return log().contains("DIDLaunch END") || running->state() == QProcess::NotRunning;
    })) << log().toStdString();
    // Drawings are in use: the right button is the program's.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return log().contains(QRegularExpression("mouse grabs: .*button 1 flags 0x0"));
    })) << log().toStdString();
    ASSERT_TRUE(pvlWaitForProgramWindow(display, *running)) << log().toStdString();

    // A circle drawn with the right button held, over xev, which keeps the focus.
    ASSERT_TRUE(display.run("xdotool", {"windowmove", "--sync", xev->window, "0", "0"}));
    ASSERT_TRUE(xev->focus(display, 40, 40));
    const QList<QPoint> stroke = pvlCircleStroke({500, 350}, 120, 36);
    ASSERT_TRUE(display.run("xdotool",
                            {"mousemove", QString::number(stroke.first().x()), QString::number(stroke.first().y())}));
    // Openbox runs no compositor: the drawing overlay must leave the desktop visible,
    // showing only the trail.
    const QString shots = QDir::temp().filePath(QStringLiteral("pivolan-drawing-"));
    const QImage before = pvlScreenShot(display, {}, shots + "before.png");
    ASSERT_FALSE(before.isNull());
    ASSERT_TRUE(display.run("xdotool", {"mousedown", "3"}));
    for (const QPoint& p : stroke.mid(0, stroke.size() * 3 / 4))
        ASSERT_TRUE(display.run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())}));
    const QPoint onTrail = stroke.at(stroke.size() / 4), inside(500, 350), away(900, 700);
    // The trail near one of its points (a few pixels either way: it is drawn where the
    // program read the pointer).
    auto trailNear = [&](const QImage& shot, QPoint p) {
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                if (shot.pixel(p + QPoint(dx, dy)) != before.pixel(p + QPoint(dx, dy)))
                    return true;
        return false;
    };
    QImage during;
    EXPECT_TRUE(pvlWaitUntil([&] {
        during = pvlScreenShot(display, {}, shots + "during.png");
        return !during.isNull() && trailNear(during, onTrail);
    })) << "the trail is drawn";
    EXPECT_EQ(during.pixel(inside), before.pixel(inside)) << "the desktop shows inside the drawing";
    EXPECT_EQ(during.pixel(away), before.pixel(away)) << "the desktop shows beside the drawing";
    for (const QPoint& p : stroke.mid(stroke.size() * 3 / 4))
        ASSERT_TRUE(display.run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())}));
    ASSERT_TRUE(display.run("xdotool", {"mouseup", "3"}));
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return log().contains(QRegularExpression("recognized circle score 0\\.\\d{6}"));
    })) << log().toStdString();
    EXPECT_TRUE(log().contains("start recording")) << log().toStdString();
    EXPECT_EQ(display.run("xdotool", {"getwindowfocus"}).value_or(QString()), xev->window);

    // A right click without movement: no drawing, and xev gets the right button.
    ASSERT_TRUE(xev->focus(display, 40, 40));
    QString text;
    ASSERT_TRUE(display.run("xdotool", {"click", "3"}));
    const QRegularExpression rightPress(QStringLiteral(R"(ButtonPress event[^\n]*\n[^\n]*\n[^\n]*button 3,)"));
    EXPECT_TRUE(pvlWaitUntil([&] {
        text += QString::fromUtf8(xev->process->readAllStandardOutput());
        return rightPress.match(text).hasMatch();
    })) << "xev: "
        << text.toStdString()
        << "\npointer: " << display.run("xdotool", {"getmouselocation"}).value_or("?").toStdString() << "\n"
        << log().toStdString();
    EXPECT_EQ(log().count(QRegularExpression("recognized circle")), 1) << log().toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
}

// Escape, Control+W and Control+H during a drawing end it: nothing fires, the key
// reaches no window, and the button's release replays no right click.
class X11DrawingCancelEndToEndTest : public X11DrawingEndToEndTest, public ::testing::WithParamInterface<const char*>
{ };

// The program's main thread is busy right after the overlay shows: the closing key must
// not wait for it, or the key goes on to the window beneath.
TEST_P(X11DrawingCancelEndToEndTest, aClosingKeyEndsTheDrawingWithoutFiringIt)
{
    xev = PvlXevWindow::start(display, {"button", "keyboard"});
    ASSERT_TRUE(xev);
    QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return log().contains(QRegularExpression("mouse grabs: .*button 1 flags 0x0")) ||
            running->state() == QProcess::NotRunning;
    })) << log().toStdString();
    ASSERT_TRUE(pvlWaitForProgramWindow(display, *running)) << log().toStdString();
    ASSERT_TRUE(display.run("xdotool", {"windowmove", "--sync", xev->window, "0", "0"}));
    // xev lies under the whole drawing: whatever of it the program hands on shows there.
    ASSERT_TRUE(display.run("xdotool", {"windowsize", "--sync", xev->window, "900", "700"}));
    ASSERT_TRUE(xev->focus(display, 40, 40));

    const QList<QPoint> stroke = pvlCircleStroke({500, 350}, 120, 36);
    QString text;
    const auto readXev = [&] { text += QString::fromUtf8(xev->process->readAllStandardOutput()); };
    const auto rightButton = [](const char* event) {
        return QRegularExpression(QString::fromLatin1(event) + R"( event[^\n]*\n[^\n]*\n[^\n]*button 3,)");
    };
    const QRegularExpression rightPress = rightButton("ButtonPress"), rightRelease = rightButton("ButtonRelease");
    // A program too busy to answer for the right button's press in time (a loaded machine)
    // hands it on to the window, as it must not freeze the desktop, and no drawing starts:
    // the drawing is then begun again. That guard is no part of what this test checks.
    bool started = false;
    for (int attempt = 1; !started; ++attempt) {
        ASSERT_LE(attempt, 5) << "the right button's press was handed on every time\n" << log().toStdString();
        ASSERT_TRUE(display.run(
            "xdotool", {"mousemove", QString::number(stroke.first().x()), QString::number(stroke.first().y())}));
        ASSERT_TRUE(display.run("xdotool", {"mousedown", "3"}));
        for (qsizetype i = 0; i < stroke.size() / 2; ++i)
            ASSERT_TRUE(
                display.run("xdotool", {"mousemove", QString::number(stroke[i].x()), QString::number(stroke[i].y())}));
        // The overlay takes its closing keys once it is shown, after the drawing started.
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            readXev();
            started = log().contains("start recording") && log().contains("closing keys held");
            return started || rightPress.match(text).hasMatch();
        })) << "xev: " << text.toStdString() << "\n"
            << log().toStdString();
        if (started)
            break;
        // Handed on: let go, and wait for xev to have the release before starting over.
        ASSERT_TRUE(display.run("xdotool", {"mouseup", "3"}));
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            readXev();
            return rightRelease.match(text).hasMatch();
        })) << "xev: " << text.toStdString();
        text.clear();
    }
    ASSERT_TRUE(display.run("xdotool", {"key", GetParam()}));
    // The rest of the circle and the release draw nothing more.
    for (qsizetype i = stroke.size() / 2; i < stroke.size(); ++i)
        ASSERT_TRUE(
            display.run("xdotool", {"mousemove", QString::number(stroke[i].x()), QString::number(stroke[i].y())}));
    ASSERT_TRUE(display.run("xdotool", {"mouseup", "3"}));
    // A plain x after it: once xev has it, anything the keys or the release caused is in.
    ASSERT_TRUE(display.run("xdotool", {"key", "x"}));
    ASSERT_TRUE(pvlWaitUntil([&] {
        readXev();
        return text.count("keysym 0x78, x") == 2; // its press and release
    })) << text.toStdString();
    EXPECT_FALSE(text.contains("Escape")) << text.toStdString();
    // No press of the closing key reaches the window. (Its release may: Control, let go
    // of first in a burst, is replayed to the window, which ends the key's grab.)
    EXPECT_FALSE(text.contains(QRegularExpression(
        R"(KeyPress event,[^\n]*\n[^\n]*\n[^\n]*\(keysym 0x(77, w|68, h)\))")))
        << text.toStdString();
    EXPECT_FALSE(text.contains("button 3,")) << "a right click was replayed: " << text.toStdString();
    EXPECT_FALSE(text.contains("keysym 0x61, a")) << "the drawing fired: " << text.toStdString();
    EXPECT_EQ(log().count("start recording"), 1) << log().toStdString();
    EXPECT_FALSE(log().contains("recognized circle")) << log().toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(ClosingKeys, X11DrawingCancelEndToEndTest, ::testing::Values("Escape", "ctrl+w", "ctrl+h"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).remove('+').toStdString();
                         });

} // namespace
