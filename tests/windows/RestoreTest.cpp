// The snapped-window memory and the restore: the record, the list under its lock (also
// with records added from another thread), the clean-up, the restore's target position
// and its refusals, and the drag form that hands the window back to the pointer.

#include "WindowsTestSupport.h"

#include "model/PVLModifierFlags.h"
#include "platform/archive/Archive.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"
#include "platform/events/PointerSystem.h"
#include "platform/events/RawInputEvent.h"
#include "platform/sim/SimEventPoster.h"
#include "platform/sim/SimPointerSystem.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

using pvl::AXElement;

constexpr qint64 kPid = 40;
constexpr qint64 kWindow = 7;
const QRectF kSnapped(0, 22, 960, 1058);
const QSizeF kOld(800, 600);
const QPointF kOldPosition(300, 200);

// Each test drives resizeWindowToOldSizeIfNecessary or the record list through a handler and
// checks three results: the return value, the window's frame on the simulated desktop and which
// records remain. Tests start on a single screen, and snapped() supplies the usual starting state.
class RestoreTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        desktop.setScreens(layouts::one());
    }
    // The window as a left-half snap left it, with its record, fetched for a drag that
    // has moved it.
    AXElement snapped(VXMacWinHandler& h, bool dragSnapped = false, QSizeF old = kOld)
    {
        // Window, record and moving state have to agree here, because the restore checks them
        // against each other. Tests then break one of them at a time to provoke a refusal.
        const AXElement w = openWindow(kPid, kWindow, kSnapped);
        APIWindow r = APIWindow::initWithWindowNumber(kWindow);
        r.oldSize = old;
        r.oldPosition = kOldPosition;
        // The record's snapped size equals the window's present size. Where the two differ, the
        // restore takes the window as resized by hand and leaves it alone.
        r.newSize = kSnapped.size();
        r.resizedPosition = kSnapped.topLeft();
        r.dragSnapped = dragSnapped;
        r.lastSnapPosition = 2;
        h.addWindowToList(r);
        // A restore called without a window works on this moving window. Its title and allowSnap
        // must be set too: a different title or allowSnap false makes the drag restore refuse.
        h.setTheMovingWindow(w);
        h.setMovingWindowTitle("Doc");
        h.moveState().allowSnap = true;
        return w;
    }
    QRectF frame() const { return desktop.windowFrame(kWindow); }
};

// Positions get a small tolerance because targets such as 1000 - 800 / 1.5 (about 466.67) are not
// whole numbers. Sizes are copied from the record, so they must match exactly.
void expectFrame(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_EQ(actual.size(), expected.size());
}

TEST_F(RestoreTest, RecordEqualityDescriptionAndArchive)
{
    APIWindow a = APIWindow::initWithWindowNumber(5);
    // -1 marks values that have not been recorded yet, for both sizes and for the last snap
    // position.
    EXPECT_EQ(a.oldSize, QSizeF(-1, -1));
    EXPECT_EQ(a.newSize, QSizeF(-1, -1));
    EXPECT_EQ(a.lastSnapPosition, -1);
    a.oldSize = QSizeF(800, 600);
    a.newSize = QSizeF(960, 1058.5);
    a.oldPosition = QPointF(10, 20);
    a.dragSnapped = true;
    a.snappedViaSynthDrag = true;
    a.lastSnapPosition = 4;
    // b lacks a's old size, old position, drag flags and snap position, yet compares equal, so
    // those fields take no part in equality.
    APIWindow b = APIWindow::initWithWindowNumber(5);
    b.newSize = a.newSize;
    EXPECT_EQ(a, b) << "same window, same snapped size";
    b.newSize.setWidth(961);
    EXPECT_NE(a, b);
    // The text is compared literally, including six decimals and the missing space after the last
    // h.
    EXPECT_EQ(a.description(), "Number :5 OldSize: w 800.000000 h 600.000000 NewSize: w 960.000000 h1058.500000");

    bool ok = false;
    const QVariant back =
        pvl::Archive::unarchiveObjectWithData(pvl::Archive::archivedDataWithRootObject(a.encodeWithCoder()), &ok);
    ASSERT_TRUE(ok);
    const APIWindow c = APIWindow::initWithCoder(back.toMap());
    // The encoded maps are compared instead of the records, since record equality would overlook a
    // lost old size, position or flag.
    EXPECT_EQ(c.encodeWithCoder(), a.encodeWithCoder());
    EXPECT_EQ(QStringList(a.encodeWithCoder().keys()),
              QStringList({"dragSnapped", "lastSnapPosition", "newSize", "oldPosition", "oldSize", "resizedPosition",
                           "snappedByTitlebar", "snappedViaNormalDrag", "snappedViaSynthDrag", "windowNumber"}));
    // A damaged archive gives fresh values, not garbage.
    const APIWindow d = APIWindow::initWithCoder({{"windowNumber", "seven"}, {"oldSize", 3}});
    // A word where a number belongs and a number where a size belongs both fall back to the -1
    // defaults of a fresh record.
    EXPECT_EQ(d.windowNumber, -1);
    EXPECT_EQ(d.oldSize, QSizeF(-1, -1));
}

TEST_F(RestoreTest, DraggedOutTargetKeepsTheWindowOnTheNearestScreen)
{
    const struct
    {
        const char* name;
        QPointF pointer;
        QPointF expected;
    } rows[] = {
        // Left edge at the pointer minus two thirds of the width, top 8 above it.
        {"middle", {1000, 300}, {1000 - 800 / 1.5, 292}},
        {"near the left edge", {500, 300}, {0, 292}},
        {"near the right edge", {1800, 300}, {1120, 292}},
        {"near the bottom: bottom edge 8 above the screen's", {1000, 1000}, {1000 - 800 / 1.5, 472}},
        {"near the bottom right", {1800, 1000}, {1120, 472}},
        {"left of every screen", {-300, 300}, {0, 292}},
        {"below and right of every screen", {2500, 1300}, {1120, 472}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto& h = makeHandler();
        // Snapped afresh for each row, because the previous row's restore changed the window's
        // size and used up its record.
        snapped(h);
        desktop.setPointerLocation(r.pointer);
        EXPECT_TRUE(h.resizeWindowToOldSizeIfNecessary());
        expectFrame(frame(), QRectF(r.expected, kOld));
        EXPECT_TRUE(h.windowList().isEmpty());
    }
}

// Each row starts from a restorable window and changes one circumstance. The return value, the
// frame and the fate of the record are checked separately because they don't move together: some
// refusals drop the record and others keep it.
TEST_F(RestoreTest, RefusalsAndExplicitRestores)
{
    using Setup = std::function<void(VXMacWinHandler&, VXWindowNeighbours&)>;
    const auto none = [](VXMacWinHandler&, VXWindowNeighbours&) {};
    // The target for the pointer at (1000, 300), where the loop below puts it.
    const QRectF underPointer(1000 - 800 / 1.5, 292, 800, 600);
    const struct
    {
        const char* name;
        bool restorePosition;
        std::function<void()> before; // before the handler exists (settings)
        Setup setup;
        bool expected;
        std::optional<QRectF> frame; // nothing: unchanged
        bool recordKept;
    } rows[] = {
        {"no record",
         false,
         {},
         [](VXMacWinHandler& h, VXWindowNeighbours&) { h.removeWindowFromList(h.windowList().first()); },
         false,
         {},
         false},
        {"resized by hand since",
         false,
         {},
         [this](VXMacWinHandler&, VXWindowNeighbours&) {
             // The result is true although nothing is restored: the window keeps its 900 x 900 and
             // the record stays. A true result alone therefore doesn't prove that a restore took
             // place.
             desktop.axSetAttributeValue({AXElement::Kind::Window, kPid, kWindow}, "AXSize", QSizeF(900, 900));
         },
         true,
         QRectF(0, 22, 900, 900),
         true},
        {"option held, altDontRestore on",
         false,
         [this] { defaults->setBool("altDontRestore", true); },
         [](VXMacWinHandler&, VXWindowNeighbours&) {
             // The held modifier reaches the handler through the published raw input events, not
             // through an argument. With the setting on, this refusal also discards the record, so
             // a later drag won't restore the window either.
             pvl::RawInputEvent e;
             e.type = pvl::RawInputEvent::Type::KeyDown;
             e.flags = quint64(PVLModifierFlags::kOption);
             pvl::rawInputEvents().publish(e);
         },
         false,
         {},
         false},
        {"option held, altDontRestore off",
         false,
         {},
         [](VXMacWinHandler&, VXWindowNeighbours&) {
             pvl::RawInputEvent e;
             e.flags = quint64(PVLModifierFlags::kOption);
             pvl::rawInputEvents().publish(e);
         },
         true,
         underPointer,
         false},
        {"another window is being moved",
         false,
         {},
         [](VXMacWinHandler& h, VXWindowNeighbours&) { h.setMovingWindowTitle("Other"); },
         false,
         {},
         true},
        {"not moved yet",
         false,
         {},
         [](VXMacWinHandler& h, VXWindowNeighbours&) { h.moveState().allowSnap = false; },
         false,
         {},
         true},
        {"a synthetic drag moves it",
         false,
         {},
         [](VXMacWinHandler& h, VXWindowNeighbours&) {
             // allowSnap false alone refuses, as in the row above. An active move started by a
             // synthetic drag is let through regardless.
             h.moveState().allowSnap = false;
             h.moveState().movingActive = true;
             h.moveState().startedBySynthDrag = true;
         },
         true,
         underPointer,
         false},
        {"frontmost editor that fights back",
         false,
         {},
         [](VXMacWinHandler&, VXWindowNeighbours& n) {
             // Replaced after the handler was built: neighbours() gives access to the handler's
             // own set, so the new answer counts for the next call.
             n.frontmostApp = [] { return QStringLiteral("com.barebones.bbedit"); };
         },
         false,
         {},
         true},
        {"size not settable",
         false,
         {},
         [this](VXMacWinHandler&, VXWindowNeighbours&) {
             pvl::SimDesktop::WindowBehaviour b;
             b.sizeSettable = false;
             desktop.setWindowBehaviour(kWindow, b);
         },
         false,
         {},
         true},
        {"explicit restore of a keyboard snap", true, {}, none, true, QRectF(kOldPosition, kOld), false},
        {"explicit restore ignores the drag checks",
         true,
         {},
         [](VXMacWinHandler& h, VXWindowNeighbours&) { h.moveState().allowSnap = false; },
         true,
         QRectF(kOldPosition, kOld),
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Desktop and settings outlive a row, so what an earlier row changed is put back before
        // the next one starts.
        desktop.setWindowBehaviour(kWindow, {});
        defaults->setBool("altDontRestore", false);
        if (r.before)
            r.before();
        auto& h = makeHandler();
        snapped(h);
        desktop.setPointerLocation({1000, 300});
        // Must follow snapped(), which sets the title, allowSnap and the record that many rows
        // override.
        r.setup(h, h.neighbours());
        // Read after the setup, so a refusal is measured against the frame the setup left behind.
        const QRectF before = frame();
        EXPECT_EQ(h.resizeWindowToOldSizeIfNecessary(std::nullopt, r.restorePosition), r.expected);
        expectFrame(frame(), r.frame.value_or(before));
        EXPECT_EQ(h.windowList().size(), r.recordKept ? 1 : 0);
        // An event without modifier flags releases the option key, which would otherwise still
        // count as held in the next row.
        pvl::RawInputEvent release;
        pvl::rawInputEvents().publish(release);
    }
}

TEST_F(RestoreTest, ExplicitRestoreOfADragSnapGoesUnderThePointerAndMaximisedOnesStay)
{
    auto& h = makeHandler();
    const AXElement w = snapped(h, true);
    desktop.setPointerLocation({1000, 300});
    EXPECT_TRUE(h.resizeWindowToOldSizeIfNecessary(w, true));
    // The record's dragSnapped flag outweighs restorePosition here: the window goes under the
    // pointer, not to (300, 200).
    expectFrame(frame(), QRectF(1000 - 800 / 1.5, 292, 800, 600));

    defaults->setBool("maximizedDontRestore", true);
    auto& h2 = makeHandler();
    // The old size fills the whole 1920 x 1080 screen, so the window counts as formerly maximised.
    // The restore refuses, leaves the frame alone and still drops the record.
    snapped(h2, false, QSizeF(1920, 1080));
    EXPECT_FALSE(h2.resizeWindowToOldSizeIfNecessary(std::nullopt, true));
    EXPECT_EQ(frame(), kSnapped);
    EXPECT_TRUE(h2.windowList().isEmpty());
}

TEST_F(RestoreTest, TheRestoreUsesTheRecordOfTheWindowItWasGiven)
{
    auto& h = makeHandler();
    snapped(h);
    // A second window of the same app with the moving window's title and no record.
    desktop.addWindow(pvl::WindowInfo{8, kPid, "Doc", QRectF(500, 500, 700, 700)});
    // Window 7 has the focus, the matching title and a record, so a look-up by any of these
    // instead of the given element would wrongly find that record for window 8.
    desktop.focusWindow(kWindow);
    desktop.setPointerLocation({1000, 300});
    EXPECT_FALSE(h.resizeWindowToOldSizeIfNecessary(AXElement{AXElement::Kind::Window, kPid, 8}, true));
    EXPECT_EQ(desktop.windowFrame(8), QRectF(500, 500, 700, 700));
    EXPECT_EQ(h.windowList().size(), 1);
}

TEST_F(RestoreTest, CleanUpDropsRecordsOfWindowsOffScreenUnlessTheUserIsIdle)
{
    auto& h = makeHandler();
    snapped(h);
    pvl::SimDesktop::WindowBehaviour minimised;
    minimised.minimized = true;
    desktop.setWindowBehaviour(kWindow, minimised);
    // The clean-up depends on the time since the last input: 21 seconds later the minimised
    // window's record survives, and directly after new input the same call removes it.
    desktop.noteUserInput();
    advance(21);
    h.removeClosedWindowsFromList();
    EXPECT_EQ(h.windowList().size(), 1) << "idle: kept";
    desktop.noteUserInput();
    h.removeClosedWindowsFromList();
    EXPECT_TRUE(h.windowList().isEmpty());
}

TEST_F(RestoreTest, OldSystemsHandTheRestoredWindowBackToThePointer)
{
    pvl::SimEventPoster poster;
    // The poster and pointer system are registered globally but live on this test's stack, so both
    // are unregistered at the end before they go out of scope.
    pvl::setEventPoster(&poster);
    pvl::SimPointerSystem pointer(&desktop);
    pvl::setPointerSystem(&pointer);
    defaults->setInteger("HLVWindowGrabPosX", 67);
    defaults->setInteger("HLVWindowGrabPosY", 10);
    VXWindowNeighbours n;
    // These two flags select the older form of the restore, which posts mouse events to make the
    // drag grab the window anew.
    n.runningOnSierra = false;
    n.runningOnElCapitan = true;
    auto& h = makeHandler(n);
    snapped(h);
    // This is a copy, so the changed flag reaches the handler only when the record is added again.
    APIWindow r = h.windowList().first();
    r.snappedViaNormalDrag = true;
    h.addWindowToList(r);
    pointer.setPressedMouseButtons(pvl::PointerSystem::kLeftButtonMask);
    desktop.setPointerLocation({1000, 300});

    EXPECT_TRUE(h.resizeWindowToOldSizeIfNecessary());
    // Lets the restore's delayed work run before the posted events are collected.
    advance(0.05);
    const QRectF restored(1000 - 800 / 1.5, 292, 800, 600);
    expectFrame(frame(), restored);
    const QList<pvl::SyntheticEvent> events = poster.takePostedEvents();
    ASSERT_EQ(events.size(), 3);
    using T = pvl::SyntheticEvent::Type;
    EXPECT_EQ(events[0].type, T::LeftMouseUp);
    EXPECT_EQ(events[0].marker, pvl::EventMarkers::kRestoreRelease);
    EXPECT_EQ(events[1].type, T::LeftMouseDown);
    EXPECT_EQ(events[1].marker, pvl::EventMarkers::kRestoreDrag);
    // The new press lands at the configured grab offset from the restored window's corner, about
    // (466.67 + 67, 292 + 10) = (533.67, 302). The drag that follows carries it to the real
    // pointer at (1000, 300).
    EXPECT_NEAR(events[1].location.x(), restored.x() + 67, 0.01);
    EXPECT_NEAR(events[1].location.y(), restored.y() + 10, 0.01);
    EXPECT_EQ(events[1].clickState, 1);
    EXPECT_EQ(events[2].type, T::LeftMouseDragged);
    EXPECT_EQ(events[2].marker, pvl::EventMarkers::kRestoreDrag);
    EXPECT_EQ(events[2].location, QPointF(1000, 300));
    for (const auto& e : events)
        EXPECT_FALSE(e.fromSource);
    pvl::setPointerSystem(nullptr);
    pvl::setEventPoster(nullptr);
}

// Records added from a background queue (a window layout being put back) while the main
// thread restores and cleans up: the list stays whole (and ThreadSanitizer stays quiet).
TEST_F(RestoreTest, StressRecordsAddedFromAnotherThreadWhileTheMainThreadRestores)
{
    auto& h = makeHandler();
    const AXElement w = snapped(h);
    constexpr int kAdded = 2000;
    std::atomic<bool> go{false};
    std::thread adder([&] {
        // The new thread spins until the flag is set, so its additions overlap the restores below.
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < kAdded; ++i) {
            // Numbers start at 1000 and never meet window 7, so restores leave these records alone
            // and the final count is exact.
            APIWindow r = APIWindow::initWithWindowNumber(1000 + i);
            r.newSize = QSizeF(i, i);
            h.addWindowToList(r);
        }
    });
    go = true;
    int restored = 0;
    for (int i = 0; i < 200; ++i) {
        // The previous round left the window at 800 x 600. Without the snapped size put back, the
        // restore would take it as resized by hand and do nothing.
        desktop.axSetAttributeValue(w, "AXSize", kSnapped.size());
        APIWindow r = APIWindow::initWithWindowNumber(kWindow);
        r.oldSize = kOld;
        r.newSize = kSnapped.size();
        h.addWindowToList(r);
        desktop.setPointerLocation({1000, 300});
        restored += h.resizeWindowToOldSizeIfNecessary(w, false) ? 1 : 0;
        // A non-fatal check on purpose of control flow: leaving the test here would destroy a
        // thread that has not been joined, which ends the program.
        EXPECT_EQ(frame().size(), kOld);
        (void)h.getExistingApiWindowWithID(1000 + i);
        (void)h.windowList();
    }
    // The count is only final once the other thread is done. Every record of window 7 has been
    // used up by then, leaving the 2000 added ones.
    adder.join();
    EXPECT_EQ(restored, 200);
    EXPECT_EQ(h.windowList().size(), kAdded);
}

} // namespace
