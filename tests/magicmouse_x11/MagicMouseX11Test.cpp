// A recorded Magic Mouse stream (evdev format, through the touchpad reader's assembler)
// reaches the Magic Mouse recogniser of a multitouch input over a simulated device
// layer; the two-finger swipe up it holds is configured to move the window under the
// pointer, which the real X11 desktop does to a real xterm under Xvfb and openbox.
// xwininfo tells where the xterm is.

#include "../input/trackpad/TouchFixture.h"
#include "../magicmouse/QuietMouseTouchEnvironment.h"
#include "PvlXDisplaySuite.h"

#include "input/mouse/PVLMagicMouse.h"
#include "platform/core/MainThread.h"
#include "platform/evdev/EvdevFrameAssembler.h"
#include "platform/evdev/EvemuRecording.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"

#include <QFile>

namespace {

using pvl::AXElement;
namespace AX = pvl::AX;

// The configured triggers: type -> where the action moves the window under the
// pointer. Every Magic Mouse family is in use.
class ConfiguredEnvironment : public QuietMouseTouchEnvironment
{
public:
    ConfiguredEnvironment(pvl::X11Desktop& desktop, AXElement window) : m_desktop(desktop), m_window(window) { }

    bool flag(PVLFamilyFlag) const override { return true; }
    bool performShortcutOrActionForGestureID(qint64 type) override
    {
        fired << type;
        const auto it = moves.find(type);
        if (it == moves.end())
            return false;
        // The action runs on the main thread, as the dispatcher runs it.
        const QPointF target = it->second;
        pvl::X11Desktop* desktop = &m_desktop;
        const AXElement window = m_window;
        pvl::MainThread::post(
            [desktop, window, target] { desktop->axSetAttributeValue(window, AX::position, target); });
        return true;
    }

    std::map<qint64, QPointF> moves;
    QList<qint64> fired;

private:
    pvl::X11Desktop& m_desktop;
    AXElement m_window;
};

class MagicMouseX11Test : public PvlXDisplaySuite<TouchTest>
{
protected:
    void SetUp() override
    {
        TouchTest::SetUp();
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
        real = std::make_unique<pvl::X11Desktop>(*x);
    }
    void TearDown() override
    {
        touch.reset();
        real.reset();
        x.reset();
        TouchTest::TearDown();
    }
    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11Desktop> real;
};

TEST_F(MagicMouseX11Test, replayedSwipeMovesARealXterm)
{
    const QString title = QStringLiteral("pvl magic mouse %1").arg(QCoreApplication::applicationPid());
    QProcess* xterm = display->startClient("xterm", {"-T", title, "-geometry", "60x10+40+40"});
    ASSERT_NE(xterm, nullptr);
    const auto found =
        display->run("xdotool", {"search", "--sync", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(title)});
    ASSERT_TRUE(found);
    const qint64 id = found->section('\n', 0, 0).toLongLong();
    ASSERT_TRUE(pvlWaitUntil(
        [&] { return display->windowInfo(QString::number(id)).value_or(PvlXDisplay::WindowInfo{}).viewable; }));
    const AXElement window{AXElement::Kind::Window, xterm->processId(), id};
    const QRect before = display->clientRect(id);

    ConfiguredEnvironment environment(*real, window);
    environment.moves[7] = QPointF(520, 360);
    auto mouse = addDevice(QStringLiteral("mouse-0x71"));
    create();
    PVLMouseTouchShared shared;
    PVLMagicMouse magicMouse(environment, touch->pipeline(), *touch, shared);
    touch->setMagicMouseCallback(magicMouse.frameCallback());
    touch->setMagicMouseUsed(true);
    settle();
    advanceSettled(6.0);
    ASSERT_TRUE(mouse->isStarted());

    QFile f(QStringLiteral(PVL_EVDEV_RECORDINGS "/magic-mouse-two-finger-swipe-up.evemu"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pvl::EvemuRecording recording = pvl::EvemuRecording::parse(f.readAll());
    pvl::EvdevFrameAssembler assembler(recording.info);
    const double start = clock.now();
    // Each frame goes through the simulated device's delivery thread at its time.
    assembler.setFrameSink([&](const MultitouchContact* c, int n, double timestamp, int) {
        clock.advance(start + timestamp - clock.now());
        mouse->postFrame(std::vector<MultitouchContact>(c, c + n), timestamp);
        mouse->waitUntilDelivered();
    });
    recording.replay(assembler);
    ASSERT_TRUE(pvlWaitUntil([&] {
        processEvents();
        return environment.fired.contains(7);
    }));
    EXPECT_TRUE(pvlWaitUntil([&] { return display->clientRect(id).topLeft() != before.topLeft(); }));
    const QRect after = display->clientRect(id);
    EXPECT_NEAR(after.left(), 520, 12);
    EXPECT_NEAR(after.top(), 360, 40);
    EXPECT_EQ(environment.fired, QList<qint64>{7});
    touch.reset();
}

} // namespace
