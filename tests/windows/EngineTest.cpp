// The position engine against simulated applications: what it asks of the window, the
// nudge and the delayed retry with applications that refuse, round or delay sizes, the
// read-back corrections, the ids that act on the app or window, and the snapped-window
// memory with the archive written at quit.

#include "WindowsTestSupport.h"

#include "platform/archive/Archive.h"

#include <QProcess>
#include <QTemporaryFile>

namespace {

constexpr qint64 kPid = 40;
constexpr qint64 kWindow = 7;
const QRectF kStart(100, 100, 800, 600);
// Left half of the one-screen layout (menu bar 22, Dock 58).
const QSizeF kLeftHalf(960, 1000);

using Behaviour = pvl::SimDesktop::WindowBehaviour;

} // namespace

class EngineTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        desktop.setScreens(layouts::one());
    }
    pvl::AXElement open(const Behaviour& b = {}, const QString& bundle = "org.example.editor")
    {
        const auto w = openWindow(kPid, kWindow, kStart, "Doc", bundle);
        desktop.setWindowBehaviour(kWindow, b);
        return w;
    }
    QRectF frame() const { return desktop.windowFrame(kWindow); }
};

TEST_F(EngineTest, NudgeSequencesAgainstApplicationsThatDoNotTakeTheSize)
{
    const QSizeF tenth(96, 100);
    const QSizeF shorter(960, 1000 / 1.3);
    const QSizeF narrow(96, 1000);
    struct Row
    {
        const char* what;
        Behaviour behaviour;
        QString bundle;
        QList<QSizeF> requests;
        QRectF final;
    };
    Behaviour refuses;
    refuses.refusesSizes = true;
    Behaviour tallSteps; // heights in steps of 300
    tallSteps.sizeStep = {1, 300};
    Behaviour wideSteps; // widths in steps of 100
    wideSteps.sizeStep = {100, 1};
    Behaviour fixed;
    fixed.sizeSettable = false;
    const Row rows[] = {
        {"takes the size", {}, "org.example.editor", {kLeftHalf, kLeftHalf}, {0, 22, 960, 1000}},
        {"refuses every size: a tenth, then the size, around the move",
         refuses,
         "org.example.editor",
         {kLeftHalf, tenth, kLeftHalf, kLeftHalf, tenth, kLeftHalf},
         {0, 22, 800, 600}},
        {"rounds heights: 1/1.3 of the height first",
         tallSteps,
         "org.example.editor",
         {kLeftHalf, shorter, kLeftHalf, kLeftHalf, shorter, kLeftHalf},
         {0, 22, 960, 900}},
        {"rounds widths: a tenth of the width first",
         wideSteps,
         "org.example.editor",
         {kLeftHalf, narrow, kLeftHalf, kLeftHalf, narrow, kLeftHalf},
         {0, 22, 900, 1000}},
        {"the mail app gets no width-only nudge",
         wideSteps,
         "com.apple.mail",
         {kLeftHalf, kLeftHalf},
         {0, 22, 900, 1000}},
        {"size not settable: moved, never sized", fixed, "org.example.editor", {}, {0, 22, 800, 600}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        appSizes.appIdentifier = row.bundle;
        const auto window = open(row.behaviour, row.bundle);
        makeHandler().changeWindowSizeForWindow(2, window);
        EXPECT_EQ(sizeRequests(), row.requests);
        EXPECT_EQ(frame(), row.final);
        desktop.terminateApplication(kPid);
        desktop.clearAXCalls();
    }
}

TEST_F(EngineTest, LateApplicationIsMovedAgainAfterTheDelay)
{
    defaults->setBool("HLVBrokenAPICheckEnabled", true);
    defaults->setDouble("HLVBrokenAPICheckDelay", 0.2);
    Behaviour late;
    late.applyDelay = 1.0;
    const auto window = open(late);
    auto& h = makeHandler();
    h.changeWindowSizeForWindow(2, window);
    // The window server still shows the old place: no size yet, a retry is due.
    EXPECT_EQ(sizeRequests(), QList<QSizeF>{});
    advance(0.2);
    // The app still reports its old size, so the nudge runs.
    EXPECT_EQ(sizeRequests(), (QList<QSizeF>{kLeftHalf, QSizeF(96, 100), kLeftHalf}));
    int positions = 0;
    for (const auto& c : desktop.axCalls())
        positions += c.op == "set" && c.attribute == "AXPosition";
    EXPECT_EQ(positions, 1);
    advance(0.2);
    positions = 0;
    for (const auto& c : desktop.axCalls())
        positions += c.op == "set" && c.attribute == "AXPosition";
    EXPECT_EQ(positions, 2);
    advance(1.0);
    EXPECT_EQ(frame(), QRectF(QPointF(0, 22), kLeftHalf));
    EXPECT_EQ(clock.pendingCount(), 1); // only the list clean-up timer is left

    // An application that answers at once needs no retry even with the check on.
    desktop.terminateApplication(kPid);
    desktop.clearAXCalls();
    const auto prompt = open();
    h.changeWindowSizeForWindow(2, prompt);
    EXPECT_EQ(sizeRequests(), (QList<QSizeF>{kLeftHalf, kLeftHalf}));
    EXPECT_EQ(frame(), QRectF(QPointF(0, 22), kLeftHalf));
}

TEST_F(EngineTest, EveryCallRunsUnderItsTimeout)
{
    const auto window = open();
    makeHandler().changeWindowSizeForWindow(0, window);
    const auto calls = desktop.axCalls();
    ASSERT_FALSE(calls.isEmpty());
    bool sawFullScreenRead = false;
    for (const auto& c : calls) {
        if (c.op == "get" && c.attribute == "AXFullScreen") {
            EXPECT_EQ(c.timeout, 3.5);
            sawFullScreenRead = true;
        }
        if (c.op == "set" && c.element.kind == pvl::AXElement::Kind::Window) {
            EXPECT_EQ(c.timeout, 2.5) << c.attribute.toStdString();
        }
    }
    EXPECT_TRUE(sawFullScreenRead);
}

TEST_F(EngineTest, ReadBackCorrectsWhatTheApplicationMadeOfTheFrame)
{
    struct Row
    {
        const char* what;
        qint64 id;
        QSizeF minSize;
        QRectF final;
    };
    const Row rows[] = {
        // Too wide for the right half: pulled back inside the usable area.
        {"overshoot to the right", 4, {1200, 0}, {720, 22, 1200, 1000}},
        // On one screen id 5 is computed under the menu bar; the read-back moves it down.
        {"top edge under the menu bar", 5, {}, {960, 22, 960, 1000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Behaviour b;
        b.minSize = row.minSize;
        const auto window = open(b);
        makeHandler().changeWindowSizeForWindow(row.id, window);
        EXPECT_EQ(frame(), row.final);
        desktop.terminateApplication(kPid);
    }
}

TEST_F(EngineTest, IdsActingOnTheApplicationOrWindowAndFullScreenWindows)
{
    struct Row
    {
        qint64 id;
        bool fullScreen;
        std::function<bool()> done;
    };
    const Row rows[] = {
        {1337, false, [this] { return desktop.terminatedByRequest() == QList<qint64>{kPid}; }},
        {1338, false, [this] { return desktop.hiddenByRequest() == QList<qint64>{kPid}; }},
        {1339, false, [this] { return frame().isNull(); }},
        {1340, false, [this] { return desktop.isWindowMinimized(kWindow); }},
        // Ids without a frame rule leave the window where and as it is.
        {42, false, [this] { return frame() == kStart && sizeRequests().isEmpty(); }},
    };
    for (const Row& row : rows)
        for (const bool fullScreen : {false, true}) {
            SCOPED_TRACE(QStringLiteral("id %1 full screen %2").arg(row.id).arg(fullScreen).toStdString());
            Behaviour b;
            b.fullScreen = fullScreen;
            const auto window = open(b);
            desktop.addAXChild(kWindow, "AXButton", QRectF(110, 105, 12, 12), "AXCloseButton");
            makeHandler().changeWindowSizeForWindow(row.id, window);
            if (fullScreen)
                EXPECT_TRUE(frame() == kStart && !desktop.isWindowMinimized(kWindow) && sizeRequests().isEmpty());
            else
                EXPECT_TRUE(row.done());
            desktop.terminateApplication(kPid);
            desktop.clearAXCalls();
        }
}

TEST_F(EngineTest, CyclingAndThePointerScreen)
{
    const auto window = open();
    auto& h = makeHandler();
    const QList<QRectF> expected = {{960, 22, 960, 1000}, {0, 22, 960, 1000}, {0, 22, 1920, 1000}};
    for (const QRectF& f : expected) {
        h.changeWindowSize(999);
        EXPECT_EQ(frame(), f);
    }
    EXPECT_EQ(h.lastPosition(), 0);

    // With actions on the pointer's screen a keyboard snap lands under the pointer.
    desktop.setScreens(layouts::sideBySide());
    defaults->setBool("windowActionOnMouseMonitor", true);
    desktop.setPointerLocation({2500, 500});
    h.changeWindowSizeForWindow(2, window);
    EXPECT_EQ(frame(), QRectF(1920, 0, 960, 1080));
}

TEST_F(EngineTest, EnhancedInterfaceIsOffDuringTheMoveAndDrawersAreLeftRoom)
{
    defaults->setBool("HLVEnableEnhancementCheck", true);
    const auto window = open();
    desktop.setEnhancedUserInterface(kPid, true);
    desktop.addAXChild(kWindow, "AXDrawer", QRectF(900, 120, 200, 500));
    makeHandler().changeWindowSizeForWindow(0, window);
    QStringList order;
    for (const auto& c : desktop.axCalls())
        if (c.op == "set")
            order.append(c.attribute + (c.attribute == "AXEnhancedUserInterface" ? c.value.toString() : QString()));
    ASSERT_GE(order.size(), 3);
    EXPECT_EQ(order.first(), "AXEnhancedUserInterfacefalse");
    EXPECT_EQ(order.last(), "AXEnhancedUserInterfacetrue");
    EXPECT_TRUE(desktop.enhancedUserInterface(kPid));
    // The drawer on the right takes its width off the window.
    EXPECT_EQ(frame(), QRectF(0, 22, 1720, 1000));
}

TEST_F(EngineTest, UntrustedProgramMovesNothingAndAsksForThePermission)
{
    permissions.setProcessTrusted(false);
    open();
    auto& h = makeHandler();
    h.movingWindowTo(2);
    h.moveWindow(2);
    EXPECT_EQ(frame(), kStart);
    EXPECT_EQ(permissionWindowShown, 2);
}

TEST_F(EngineTest, SnappedWindowsAreRememberedAndSavedAtQuit)
{
    defaults->setBool("snapBack", true);
    const auto window = open();
    auto& h = makeHandler();
    h.changeWindowSizeForWindow(2, window);
    // Snapped again from the size the engine gave it: the first pre-snap frame stays.
    h.changeWindowSizeForWindow(4, window);
    ASSERT_EQ(h.windowList().size(), 1);
    const APIWindow first = h.windowList().first();
    EXPECT_EQ(first.windowNumber, kWindow);
    EXPECT_EQ(first.oldSize, kStart.size());
    EXPECT_EQ(first.oldPosition, kStart.topLeft());
    EXPECT_EQ(first.lastSnapPosition, 4);
    EXPECT_EQ(first.newSize, kLeftHalf);
    EXPECT_EQ(first.resizedPosition, QPointF(960, 22));

    // The record is found by the frontmost app's front window.
    desktop.addWindow(pvl::WindowInfo{8, kPid, "Other", QRectF(300, 300, 400, 300)});
    desktop.focusWindow(8);
    h.changeWindowSizeForWindow(0, pvl::AXElement{pvl::AXElement::Kind::Window, kPid, 8});
    ASSERT_EQ(h.windowList().size(), 2);
    h.saveWindowList();

    // The archive is a binary property list any reader opens: two records.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(defaults->dataForKey("savedWindowInformation"));
    file.flush();
    QProcess python;
    python.start("python3",
                 {"-c",
                  "import plistlib,sys\n"
                  "d=plistlib.load(open(sys.argv[1],'rb'))['$root']\n"
                  "print(len(d), ' '.join(str(w['windowNumber']) for w in d), d[0]['oldSize']['width'])",
                  file.fileName()});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.readAllStandardError().toStdString(), "");
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), "2 7 8 800.0");

    // A closed window leaves the memory at the next clean-up.
    desktop.removeWindow(8);
    advance(600);
    EXPECT_EQ(h.windowList().size(), 1);
}
