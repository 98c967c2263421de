// The window manager's settings cache over the program's registered defaults, values of
// the wrong kind, the rules between keys, the preview colours, the menu-bar height with
// its alert, and the screen queries.

#include "WindowsTestSupport.h"

#include "app/PVLRegisteredDefaults.h"
#include "platform/archive/Archive.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/desktop/SessionNotifications.h"

#include <QColor>

#include <atomic>
#include <thread>

namespace {

// Every cached value as "name=value", in a fixed order.
QStringList dump(const VXWindowSettings& s)
{
    QStringList out;
// The text before "=" is the member expression exactly as written here, which is why the cursor
// lines read "currentCursorReference.x()=9" and not a plain name. kGolden and the change lists
// must spell it the same way. The value goes through QVariant to text, so flags compare as "true"
// or "false" and numbers in their shortest form, such as "0.2".
#define PVL_FIELD(f) out.append(QStringLiteral(#f "=%1").arg(QVariant(s.f).toString()))
    PVL_FIELD(enableEnhancementCheck);
    PVL_FIELD(brokenAPICheckEnabled);
    PVL_FIELD(brokenAPICheckDelay);
    PVL_FIELD(moveTreshold);
    PVL_FIELD(allowWordSnap);
    PVL_FIELD(leaveGapAboveDock);
    PVL_FIELD(gapAboveDock);
    PVL_FIELD(leaveFourPixelsFreeIfDockIsHiddenOnLeftSide);
    PVL_FIELD(duplicateMenubarPreferences);
    PVL_FIELD(globalRecognitionArea);
    PVL_FIELD(increaseSnappingArea);
    PVL_FIELD(delayEnabled);
    PVL_FIELD(delayTime);
    PVL_FIELD(dontOverlap);
    PVL_FIELD(titlebarRestore);
    PVL_FIELD(noPaddingForMaximize);
    PVL_FIELD(borderWidthP);
    PVL_FIELD(animationDuration);
    PVL_FIELD(padding);
    PVL_FIELD(cornerArea);
    PVL_FIELD(originalCornerArea);
    PVL_FIELD(hasRoundCorners);
    PVL_FIELD(maximizedDontRestore);
    PVL_FIELD(altDontRestore);
    PVL_FIELD(dragMaxRight);
    PVL_FIELD(dragMaxLeft);
    PVL_FIELD(dragMaxTop);
    PVL_FIELD(stopWhenKeyReleased);
    PVL_FIELD(snapBack);
    PVL_FIELD(animatePreviewWindow);
    PVL_FIELD(windowActionOnMouseMonitor);
    PVL_FIELD(cornerSnap);
    PVL_FIELD(cornerSnapTopLeft);
    PVL_FIELD(cornerSnapTopRight);
    PVL_FIELD(cornerSnapBottomLeft);
    PVL_FIELD(cornerSnapBottomRight);
    PVL_FIELD(cornerSnapViaGesture);
    PVL_FIELD(bringToFront);
    PVL_FIELD(maxLeft);
    PVL_FIELD(maxRight);
    PVL_FIELD(maxTop);
    PVL_FIELD(windowGrabY);
    PVL_FIELD(windowGrabX);
    PVL_FIELD(menubarHeight);
    PVL_FIELD(currentCursorReference.x());
    PVL_FIELD(currentCursorReference.y());
    PVL_FIELD(currentCursorReference.width());
    PVL_FIELD(currentCursorReference.height());
#undef PVL_FIELD
    // The menu entries sit in a map and not in members, so they are printed under their stored key
    // names. Their order comes from menuEntryKeys(), and the tail of kGolden must follow it,
    // because the dumps are compared as ordered lists.
    for (const QString& key : VXWindowSettings::menuEntryKeys())
        out.append(key + "=" + QVariant(s.menuEntries.value(key)).toString());
    return out;
}

// The values every key has with the program's registered defaults and nothing stored.
const QStringList kGolden = {"enableEnhancementCheck=true",
                             "brokenAPICheckEnabled=false",
                             "brokenAPICheckDelay=0.2",
                             "moveTreshold=2",
                             "allowWordSnap=false",
                             "leaveGapAboveDock=false",
                             "gapAboveDock=0",
                             "leaveFourPixelsFreeIfDockIsHiddenOnLeftSide=false",
                             "duplicateMenubarPreferences=false",
                             "globalRecognitionArea=0",
                             "increaseSnappingArea=true",
                             "delayEnabled=false",
                             "delayTime=" + QVariant(double(0.1f)).toString(),
                             "dontOverlap=false",
                             "titlebarRestore=false",
                             "noPaddingForMaximize=false",
                             "borderWidthP=4",
                             "animationDuration=" + QVariant(double(0.26f)).toString(),
                             "padding=0",
                             "cornerArea=30",
                             "originalCornerArea=30",
                             "hasRoundCorners=true",
                             "maximizedDontRestore=false",
                             "altDontRestore=false",
                             "dragMaxRight=true",
                             "dragMaxLeft=true",
                             "dragMaxTop=true",
                             "stopWhenKeyReleased=true",
                             "snapBack=true",
                             "animatePreviewWindow=true",
                             "windowActionOnMouseMonitor=false",
                             "cornerSnap=true",
                             "cornerSnapTopLeft=true",
                             "cornerSnapTopRight=true",
                             "cornerSnapBottomLeft=true",
                             "cornerSnapBottomRight=true",
                             "cornerSnapViaGesture=true",
                             "bringToFront=true",
                             "maxLeft=true",
                             "maxRight=true",
                             "maxTop=true",
                             "windowGrabY=10",
                             "windowGrabX=67",
                             "menubarHeight=22",
                             "currentCursorReference.x()=9",
                             "currentCursorReference.y()=9",
                             "currentCursorReference.width()=20",
                             "currentCursorReference.height()=20",
                             "max_m=false",
                             "left_m=false",
                             "right_m=false",
                             "bottom_m=false",
                             "top_m=false",
                             "bottomleft_m=false",
                             "bottomright_m=false",
                             "topright_m=false",
                             "topleft_m=false",
                             "center_m=false",
                             "centernext_m=false",
                             "next_m=false",
                             "leftwithout_m=false",
                             "rightwithout_m=false",
                             "cycle_lrm=false",
                             "maxnext_m=false",
                             "leftthird_m=false",
                             "rightthird_m=false",
                             "middlethird_m=false",
                             "oldsize_m=false",
                             "lefttwothird_m=false",
                             "righttwothird_m=false"};

// Takes the golden list by value, so kGolden itself stays untouched, and swaps in each
// "name=value" line whose name matches. A change whose name is not in the list is dropped
// silently, so a misspelt name in a row shows up only as a mismatch in the comparison that
// follows.
QStringList withChanges(QStringList golden, const QStringList& changes)
{
    // The "=" is put back on the name before the prefix test, so that one name cannot match a
    // longer one. "cornerSnap=false" looks for "cornerSnap=" and so replaces that line alone,
    // leaving "cornerSnapTopLeft=true" and the other corners as they are.
    for (const QString& c : changes) {
        const QString name = c.section('=', 0, 0) + "=";
        for (QString& line : golden)
            if (line.startsWith(name))
                line = c;
    }
    return golden;
}

} // namespace

// Registers the program's defaults before a test body runs, so that each handler made in a test
// starts from the values in kGolden.
class SettingsTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        PVLRegisteredDefaults::registerDefaults(false);
    }
};

// Runs all rows through one handler. Each row stores its keys, compares the complete dump and
// removes the keys again, so a row also shows that no other setting moved, and the next one that
// nothing was left behind.
TEST_F(SettingsTest, GoldenValuesAndRulesBetweenKeys)
{
    auto& h = makeHandler();
    // Checked before the rows, because each row's expectation is kGolden with a few lines
    // replaced. If this fails, the failures in the rows say little about their own rules.
    EXPECT_EQ(dump(*h.settings()), kGolden);

    struct Row
    {
        const char* what;
        QVariantMap stored;
        // Holds only the lines that differ from kGolden. An empty list is a real expectation: the
        // stored values must leave every cached value at its default.
        QStringList changes;
    };
    // Several rows depend on how a value is read. A recognitionArea of 3.9 is cut to 3, not
    // rounded to 4, and the number 1 counts as true, while the text "YES" and the bytes "10" are
    // the wrong kind and are ignored. Grab positions of 0 and -4 give the defaults 67 and 10. With
    // corner snapping on, a false snapTopRight has no effect, and it shows only once cornerSnap is
    // false too.
    const Row rows[] = {
        {"values of the wrong kind read as the registered default",
         {{"snapBack", QVariantMap{{"a", 1}}},
          {"borderWidth", "wide"},
          {"HLVWindowGrabPosX", QVariantList{1}},
          {"padding", QByteArray("10")},
          {"max_m", "YES"}},
         {}},
        {"numbers and flags as stored",
         {{"padding", 12.5},
          {"HLVGapAboveDock", 8},
          {"max_m", true},
          {"recognitionArea", 3.9},
          {"HLVBrokenAPICheckEnabled", 1}},
         {"padding=12.5", "gapAboveDock=8", "max_m=true", "globalRecognitionArea=3", "brokenAPICheckEnabled=true"}},
        {"either spelling keeps the hidden Dock's strip",
         {{"HLVLeaveFourPixelsFreeIfDockIsHiddenOnLeftSide", true}},
         {"leaveFourPixelsFreeIfDockIsHiddenOnLeftSide=true"}},
        {"... the misspelt one too",
         {{"HLVLeaveFourPixelsFreeIfDockIsHiddenOnLefSide", true}},
         {"leaveFourPixelsFreeIfDockIsHiddenOnLeftSide=true"}},
        {"snapping off forces the drag snaps and corners off",
         {{"windowSnappingEnabled", false}, {"dragMaxLeft", true}, {"snapTopLeft", true}},
         {"dragMaxRight=false", "dragMaxLeft=false", "dragMaxTop=false", "maxLeft=false", "maxRight=false",
          "maxTop=false", "cornerSnap=false", "cornerSnapTopLeft=false", "cornerSnapTopRight=false",
          "cornerSnapBottomLeft=false", "cornerSnapBottomRight=false"}},
        {"corner snapping on: every corner, whatever its own key", {{"snapTopRight", false}}, {}},
        {"corner snapping off: each corner its own key",
         {{"cornerSnap", false}, {"snapTopRight", false}},
         {"cornerSnap=false", "cornerSnapTopRight=false"}},
        {"stop when released: 1 means no", {{"whenToStopMoveResize", 1}}, {"stopWhenKeyReleased=false"}},
        {"stop when released: 0 means yes", {{"whenToStopMoveResize", 0}}, {}},
        {"grab points below 1 fall back", {{"HLVWindowGrabPosX", 0}, {"HLVWindowGrabPosY", -4}}, {}},
        {"grab points as stored",
         {{"HLVWindowGrabPosX", 80}, {"HLVWindowGrabPosY", 12}},
         {"windowGrabX=80", "windowGrabY=12"}},
        {"corner area sets both", {{"cornerArea", 45}}, {"cornerArea=45", "originalCornerArea=45"}},
        {"the cursor reference from its text form",
         {{"HLVCurrentCursorRect", "{{3, 4}, {32, 30}}"}},
         {"currentCursorReference.x()=3", "currentCursorReference.y()=4", "currentCursorReference.width()=32",
          "currentCursorReference.height()=30"}},
        {"a cursor text that is no rectangle", {{"HLVCurrentCursorRect", "{{3, 4}, {x, 30}}"}}, {}},
        {"a hidden menu bar", {{"_HIHideMenuBar", true}}, {"menubarHeight=0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The keys are stored one at a time, in the map's sorted order and not the order written
        // in the row, so rules between keys must come out right whichever key arrives last.
        for (auto it = row.stored.begin(); it != row.stored.end(); ++it)
            defaults->setObject(it.key(), it.value());
        // Each change reloaded the cache as a whole.
        EXPECT_EQ(dump(*h.settings()), withChanges(kGolden, row.changes));
        // Removing the key brings the registered default back into view. A key left behind would
        // spoil the later rows: windowSnappingEnabled still at false, for example, would keep all
        // the drag snaps and corners off.
        for (auto it = row.stored.begin(); it != row.stored.end(); ++it)
            defaults->removeObjectForKey(it.key());
    }
    // No row follows the last one to notice its leftovers, so this confirms that the menu bar
    // height has gone back from 0 to 22.
    EXPECT_EQ(dump(*h.settings()), kGolden);
}

// Checks the three promises a reader of settings() relies on: a set already held does not change,
// a new set is published from the main thread, and both halves of a joint change arrive together.
TEST_F(SettingsTest, TheCacheIsReplacedWholeOnTheMainThread)
{
    auto& h = makeHandler();
    // Keeps hold of the current set. After padding becomes 20 this one must still say 0, which
    // shows that the change produced a new set and did not write into the one handed out.
    const auto before = h.settings();
    defaults->setDouble("padding", 20);
    EXPECT_EQ(before->padding, 0);
    EXPECT_EQ(h.settings()->padding, 20);

    // A change made on another thread reaches the cache through the main thread.
    std::thread([this] { defaults->setDouble("padding", 30); }).join();
    // The thread has been joined, so 30 is already stored, yet the cache still says 20. The reload
    // waits for the main thread to handle its events.
    EXPECT_EQ(h.settings()->padding, 20);
    processEvents();
    EXPECT_EQ(h.settings()->padding, 30);

    // A reader on another thread sees each set whole: two keys changed together stay
    // equal in every set it reads.
    defaults->registerDefaults({{"HLVGapAboveDock", 0}, {"borderWidth", 0}});
    // Both keys were first registered as 0 because the program's own defaults for them differ, 0
    // and 4, and the reader would have counted that as torn before the loop began. The counter and
    // the stop flag are atomic since two threads use them.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // One set is taken and both values are read from it. Calling settings() once for each
            // value could straddle a replacement and count a difference that no single set ever
            // had.
            const auto s = h.settings();
            if (s->gapAboveDock != s->borderWidthP)
                ++torn;
        }
    });
    // Both keys go into a single call, so they count as one change. Stored separately, a set with
    // i in one and i - 1 in the other would be a correct intermediate state and the test would
    // prove nothing.
    for (int i = 1; i <= 300; ++i)
        defaults->registerDefaults({{"HLVGapAboveDock", i}, {"borderWidth", i}});
    // The reader uses the handler and both atomics by reference, so it has to be stopped and
    // joined before the counter is judged and before those locals go away.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // Proves that the changes did reach the cache. Without it, a cache stuck at 0 and 0 would pass
    // the equality check as well.
    EXPECT_EQ(h.settings()->gapAboveDock, 300);
}

TEST_F(SettingsTest, PreviewColours)
{
    auto& h = makeHandler();
    const QColor builtIn = QColor::fromRgbF(0.466f, 0.562f, 0.728f, 0.38f);
    EXPECT_EQ(h.backgroundColorP(), builtIn);
    EXPECT_EQ(h.borderColorP(), QColor(Qt::white));
    // The colour is stored as the archived bytes of a QColor, the form in which the handler reads
    // it back.
    defaults->setObject("previewWindowBorderColor", pvl::Archive::archivedDataWithRootObject(QColor(Qt::red)));
    EXPECT_EQ(h.borderColorP(), QColor(Qt::red));
    // Data that is no archived colour, and a removed key, leave the colour as it was.
    defaults->setObject("previewWindowBorderColor", QByteArray("garbage"));
    // Unlike the garbage bytes, this is a well-formed archive, but its root is a string. A colour
    // name is not turned into a colour, so the background must stay the built-in one.
    defaults->setObject("previewWindowBackgroundColor", pvl::Archive::archivedDataWithRootObject(QString("blue")));
    defaults->removeObjectForKey("previewWindowBorderColor");
    // Still red after the key is gone, not white again. The colours keep their last good value,
    // unlike the cached settings above, which return to the registered default when a key is
    // removed.
    EXPECT_EQ(h.borderColorP(), QColor(Qt::red));
    EXPECT_EQ(h.backgroundColorP(), builtIn);
}

TEST_F(SettingsTest, MenuBarHidingAlertShowsOnceAndOnlyFromTheSystemSettings)
{
    QString front = "org.example.editor";
    VXWindowNeighbours n;
    // Captures the variable by reference, so assigning to front later changes what the handler is
    // told without making a new one.
    n.frontmostApp = [&front] { return front; };
    auto& h = makeHandler(n);
    // Stores the flag before posting the notification, so that the new value is already in place
    // for whoever reacts to it.
    const auto toggle = [&](bool hidden) {
        defaults->setBool("_HIHideMenuBar", hidden);
        pvl::DistributedNotificationCenter::shared().post("AppleInterfaceMenuBarHidingChangedNotification");
        advance(0);
    };
    toggle(true); // another app frontmost: height only
    EXPECT_EQ(h.menubarHeight(), 0);
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    front = "com.apple.systempreferences";
    toggle(false);
    EXPECT_EQ(h.menubarHeight(), 22);
    // Showing the bar again raised the alert, so it depends on which app is frontmost and not on
    // the direction of the change. The size is asserted because first() needs a list that is not
    // empty.
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown().first().messageText, "Restart Pivolan");
    EXPECT_EQ(desktop.alertsShown().first().buttons, QStringList{"OK"});
    EXPECT_EQ(desktop.activationCount(), 1);
    EXPECT_TRUE(defaults->boolForKey("SHOWEDHIDEMENUBARWARNING"));
    // The system settings are still frontmost here, so only the remembered warning can keep the
    // count at 1.
    toggle(true);
    toggle(false);
    EXPECT_EQ(desktop.alertsShown().size(), 1);
}

TEST_F(SettingsTest, ScreenQueriesAndWake)
{
    desktop.setScreens(layouts::aboveMain());
    auto& h = makeHandler();
    // Pointer and window positions count downwards from the main screen's top left, while the
    // returned rectangles count upwards from its bottom left. The height of 1080 links the two: y
    // = -700 becomes 1080 + 700 = 1780, which lies between 1080 and 2520 on the upper screen.
    desktop.setPointerLocation({500, -700}); // on the screen above
    EXPECT_EQ(h.screenRectForMonitorThatContainsMouse(), QRectF(0, 1080, 2560, 1440));
    EXPECT_EQ(h.screenRectForMainMonitor(), QRectF(0, 0, 1920, 1080));
    openWindow(5, 50, QRectF(100, -1300, 800, 600));
    EXPECT_EQ(h.screenRectForMonitorThatContainsActiveWindow(), QRectF(0, 1080, 2560, 1440));
    // The height is 1080 less the menu bar's 22. Since y counts upwards, the strip comes off the
    // top and the origin stays at 0.
    EXPECT_EQ(h.getReallyVisibleFrameForScreen(0), QRectF(0, 0, 1920, 1058));

    // Sets up a move in progress, with every value the opposite of what is expected after waking,
    // so that the reset is visible in each of them.
    h.setTheMovingWindow(pvl::AXElement{pvl::AXElement::Kind::Window, 5, 50});
    h.moveState().movingActive = true;
    h.moveState().getNewWindow = false;
    center.post(pvl::SessionNotifications::didWake);
    EXPECT_FALSE(h.theMovingWindow());
    EXPECT_FALSE(h.moveState().movingActive);
    EXPECT_TRUE(h.moveState().getNewWindow);

    // With no screens at all, each query must answer with an empty rectangle. The window opened
    // above still exists, so the active-window query has a window but no screen to match it to.
    desktop.setScreens({});
    EXPECT_EQ(h.screenRectForMonitorThatContainsMouse(), QRectF());
    EXPECT_EQ(h.screenRectForMonitorThatContainsActiveWindow(), QRectF());
    EXPECT_EQ(h.screenRectForMainMonitor(), QRectF());
}
