// Finding windows: matching an accessibility window to its window-server number, the
// dock replacement bar's scan cadence, the element under a point, guarded reads, values
// of unexpected types, and titles matched against patterns.

#include "WindowsTestSupport.h"

#include "windows/VXApiAccess.h"

namespace {

// The element under test belongs to this process. The other one supplies competing windows, which
// must lose to an own window that matches equally well.
constexpr qint64 kOwnPid = 1;
constexpr qint64 kOtherPid = 2;

// Every window made here has the same top-left corner, so tests tell them apart by owner, title,
// size and order alone.
pvl::WindowInfo win(qint64 number, qint64 pid, const QString& name, QSizeF size)
{
    return pvl::WindowInfo{number, pid, name, QRectF(QPointF(100, 100), size)};
}

} // namespace

// Prepares two applications and a window list in a known front-to-back order, which many
// expectations depend on because the first or last match wins. Tests that loop over rows build and
// remove this state per row, while the others set it up once.
class LookupTest : public WindowsTest
{
protected:
    // Starts both apps, the own one frontmost with `bundle`, and lists the windows front
    // to back.
    void setUpWindows(const QList<pvl::WindowInfo>& frontToBack, const QString& bundle = "org.example.own")
    {
        // Only the own application takes the given bundle, since the browser and chat rules look
        // at the application that owns the element.
        desktop.launchApplication({bundle, "Own", kOwnPid, "/usr/bin/own"});
        desktop.launchApplication({"org.example.other", "Other", kOtherPid, "/usr/bin/other"});
        // Walks the list backwards because a window added later lies in front of the earlier ones;
        // the first entry therefore ends up frontmost.
        for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it)
            desktop.addWindow(*it);
        desktop.activateApplication(kOwnPid);
    }
    // Ends both applications so that the next row can use the same pids and window numbers again.
    void tearDownWindows()
    {
        desktop.terminateApplication(kOwnPid);
        desktop.terminateApplication(kOtherPid);
    }
};

TEST_F(LookupTest, WindowNumberOfAnElement)
{
    const QSizeF big(800, 600), small(640, 480);
    // Defaults describe the plain case: no overrides, an ordinary application and screen recording
    // allowed. A row that names no expected number expects -1, meaning no window was found.
    struct Row
    {
        const char* what;
        QList<pvl::WindowInfo> windows;
        qint64 element; // a window of the own app
        QVariant title = {}; // overrides of the element's answers
        QVariant size = {};
        QString bundle = "org.example.own";
        bool canRecordScreen = true;
        qint64 expected = -1;
    };
    // Where a row overrides the size with small, window 10 no longer fits its own element and
    // another window has to be found. In the browser row "InboxXY" without its last two characters
    // is "Inbox", with which the title "Inbox (3)" begins. In the chat row "Chat with Bo" begins
    // with the name "Chat", so window 51 is refused and 52, "Buddies", is taken.
    const Row rows[] = {
        {"its own app's window before another app's of equal title and size",
         {win(20, kOtherPid, "Report", big), win(10, kOwnPid, "Report", big)},
         10,
         {},
         {},
         "org.example.own",
         true,
         10},
        {"two of the same title and size: the first in list order",
         {win(11, kOwnPid, "Report", big), win(10, kOwnPid, "Report", big)},
         10,
         {},
         {},
         "org.example.own",
         true,
         11},
        {"none of its own matches: another app's window",
         {win(10, kOwnPid, "Report", big), win(20, kOtherPid, "Report", small)},
         10,
         {},
         small,
         "org.example.own",
         true,
         20},
        {"the browser's names lose their last two characters",
         {win(10, kOwnPid, "InboxXY", big)},
         10,
         "Inbox (3)",
         {},
         "com.google.Chrome.beta",
         true,
         10},
        {"... but only for the browser", {win(10, kOwnPid, "InboxXY", big)}, 10, "Inbox (3)"},
        {"a title that is no text passes every window",
         {win(10, kOwnPid, "Report", big), win(12, kOwnPid, "Else", small)},
         10,
         42,
         small,
         "org.example.own",
         true,
         12},
        {"without screen recording no title is compared",
         {win(10, kOwnPid, "Report", big), win(12, kOwnPid, "Zzz", small)},
         10,
         {},
         small,
         "org.example.own",
         false,
         12},
        {"the chat app: a different name passes unless the title begins with it",
         {win(10, kOwnPid, "Report", big), win(51, kOwnPid, "Chat", small), win(52, kOwnPid, "Buddies", small)},
         10,
         "Chat with Bo",
         small,
         "com.apple.iChat",
         true,
         52},
        {"no window of that size", {win(10, kOwnPid, "Report", big)}, 10, {}, QSizeF(1, 1)},
        {"titles are compared as they are",
         {win(10, kOwnPid, "%1 (.*) \\", big)},
         10,
         {},
         {},
         "org.example.own",
         true,
         10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        setUpWindows(row.windows, row.bundle);
        // An empty variant sets no override, and the element then answers with its window's real
        // title or size.
        desktop.setWindowAttributeOverride(row.element, "AXTitle", row.title);
        desktop.setWindowAttributeOverride(row.element, "AXSize", row.size);
        // A new handler for each row keeps anything remembered from one row out of the next.
        auto& h = makeHandler();
        h.setCanRecordScreen(row.canRecordScreen);
        EXPECT_EQ(
            h.getWindowNumberForAXUIElementRef(pvl::AXElement{pvl::AXElement::Kind::Window, kOwnPid, row.element}),
            row.expected);
        // Overrides are cleared while the window still exists, because the next row uses number 10
        // again and would otherwise inherit them.
        desktop.setWindowAttributeOverride(row.element, "AXTitle", {});
        desktop.setWindowAttributeOverride(row.element, "AXSize", {});
        tearDownWindows();
    }
    EXPECT_EQ(makeHandler().getWindowNumberForAXUIElementRef(std::nullopt), -1);
}

TEST_F(LookupTest, BarScanRunsAtMostEveryTwoSecondsAfterTheBarHid)
{
    // The bar is 30 points high, yet the steps below expect a reported size of 32, two points
    // more.
    const pvl::WindowInfo bar{90, kOtherPid, "uBar", QRectF(0, 1050, 1920, 30)};
    setUpWindows({win(10, kOwnPid, "Doc", {800, 600}), win(11, kOwnPid, "Doc", {800, 600}), bar});
    VXWindowNeighbours n;
    // Answers that the bar is in use, so the handler has a reason to look for it.
    n.checkUbar = [] { return true; };
    auto& h = makeHandler(n);
    // Windows 10 and 11 both have this title, which makes the returned number show how far the
    // search went: 11 after a full scan, 10 when it stopped at the first match.
    h.setMovingWindowTitle("Doc");
    struct Step
    {
        double advanceBy;
        bool barShown;
        bool scan; // the argument
        bool used;
        double size;
        qint64 number; // the scan keeps looking: the last match wins
    };
    // On the test's clock the bar is noted as hidden at 0.5 seconds. The steps at 1.5 and 2.25
    // seconds fall within the two-second pause and ignore the bar although it is back. At 2.5
    // seconds the pause is over and it is found. The last step, at 7.5 seconds, asks for no scan,
    // so the earlier finding stays.
    const Step steps[] = {
        {0, true, true, true, 32, 11}, // first scan finds the bar
        {0.5, false, true, false, 0, 11}, // the bar hid: noted now
        {1.0, true, true, false, 0, 10}, // within two seconds: no scan
        {0.75, true, true, false, 0, 10}, {0.25, true, true, true, 32, 11}, // two seconds on: found again
        {5.0, true, false, true, 32, 10}, // no scan asked: state kept
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        advance(s.advanceBy);
        if (s.barShown)
            desktop.addWindow(bar);
        else
            desktop.removeWindow(bar.windowNumber);
        // The bar is the front window when shown.
        EXPECT_EQ(h.getWindowNumberUbar(s.scan), s.number);
        // Use and size are read after the number, since the lookup above is what updates them.
        EXPECT_EQ(h.uBarUsed(), s.used);
        EXPECT_EQ(h.uBarSize(), s.size);
    }
}

TEST_F(LookupTest, WindowUnderAPointAndGuardedReads)
{
    setUpWindows({win(10, kOwnPid, "Doc", {800, 600}), win(12, kOwnPid, "Back", {1000, 900})});
    // Focusing 12 and then 10 leaves 10 in front, so a point inside both windows must give 10.
    desktop.focusWindow(12);
    desktop.focusWindow(10);
    desktop.addAXChild(10, "AXButton", QRectF(110, 105, 12, 12));
    auto& h = makeHandler();
    const pvl::AXElement w10{pvl::AXElement::Kind::Window, kOwnPid, 10};
    EXPECT_EQ(h.getWindowAtPosition({115, 110}), w10); // a button: its window
    // Both windows cover this point: 10 reaches to (900, 700) and 12 to (1100, 1000).
    EXPECT_EQ(h.getWindowAtPosition({500, 500}), w10);
    // Nothing there: nothing.
    EXPECT_FALSE(h.getWindowAtPosition({1500, 1000}));
    for (const auto& c : desktop.axCalls()) {
        if (c.op == "at") {
            // The timeout is a 32-bit float widened to double, which differs slightly from the
            // double 1.3, hence the cast.
            EXPECT_EQ(c.timeout, double(1.3f));
        }
    }

    // An attribute the element does not have is not even asked for.
    pvl::SimDesktop::WindowBehaviour noSize;
    noSize.hasSize = false;
    desktop.setWindowBehaviour(10, noSize);
    // Checks that the attribute exists before reading it, so the count of missing reads stays 0.
    // The direct read below does not check and raises it to 1.
    EXPECT_FALSE(VXApiAccess::valueOfExistingAttributeOfUIElement("AXSize", w10).isValid());
    EXPECT_EQ(desktop.axMissingAttributeReads(), 0);
    EXPECT_FALSE(VXApiAccess::copyAttributeValue(w10, "AXSize").isValid());
    EXPECT_EQ(desktop.axMissingAttributeReads(), 1);
    // With no size to read, the frame keeps its position and has zero width and height.
    EXPECT_EQ(VXApiAccess::frameForAXUIElement(w10), QRectF(100, 100, 0, 0));
    // Default behaviour gives the window its size back, which the checks below need.
    desktop.setWindowBehaviour(10, {});

    // Values of unexpected types read as absent, and the engine leaves such a window.
    desktop.setWindowAttributeOverride(10, "AXPosition", QSizeF(3, 4));
    // A size where a point is expected counts as no position, so the origin falls back to (0, 0)
    // while the size is still read.
    EXPECT_EQ(VXApiAccess::frameForAXUIElement(w10), QRectF(0, 0, 800, 600));
    desktop.setWindowAttributeOverride(10, "AXSize", QString("huge"));
    // Earlier calls are dropped, so the check for size requests sees only what the next call does.
    desktop.clearAXCalls();
    h.changeWindowSizeForWindow(2, w10);
    EXPECT_TRUE(sizeRequests().isEmpty());
    // The desktop's own frame is unaffected by the overrides and shows that the window did not
    // move.
    EXPECT_EQ(desktop.windowFrame(10), QRectF(100, 100, 800, 600));

    // An absent value gives the fixed text, a plain text gives nothing, and an element gives its
    // title.
    EXPECT_EQ(VXApiAccess::descriptionOfValueBeingVerbose({}), "N/A in PVL");
    EXPECT_EQ(VXApiAccess::descriptionOfValueBeingVerbose(QString("text")), "");
    EXPECT_EQ(VXApiAccess::descriptionOfValueBeingVerbose(QVariant::fromValue(w10)), "Doc");
    // An element without a title (apps answer their name).
    EXPECT_EQ(VXApiAccess::descriptionOfValueBeingVerbose(
                  QVariant::fromValue(desktop.focusUIElement(kOwnPid, "AXGroup", {}))),
              "N/A in PVL");
}

TEST_F(LookupTest, WindowsWithATitlePattern)
{
    setUpWindows({win(10, kOwnPid, "Report 1", {800, 600}), win(20, kOtherPid, "Report 2", {800, 600}),
                  win(11, kOwnPid, "Notes", {800, 600}), win(12, kOwnPid, "(.*)", {800, 600}),
                  pvl::WindowInfo{13, kOwnPid, "Report 3", QRectF(0, 0, 40, 22)}});
    auto& h = makeHandler();
    struct Row
    {
        QString pattern;
        QList<qint64> pids;
        QList<qint64> windows;
    };
    // In "Re*t ?" the star stands for any run of characters and the question mark for a single
    // one, so all three reports match. Pids come once per matching window, in front-to-back order
    // and without removing repeats: "*" gives own, other, own, own for windows 10, 20, 11 and 12.
    const Row rows[] = {
        // The status-sized window is left out of the window list, not of the app's windows.
        {"Re*t ?", {kOwnPid, kOtherPid}, {10, 13, 20}},
        {"(.*)", {kOwnPid}, {12}}, // literal, not an expression
        {"Report", {}, {}}, // the whole title must match
        {"*", {kOwnPid, kOtherPid, kOwnPid, kOwnPid}, {10, 11, 12, 13, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern.toStdString());
        EXPECT_EQ(h.getProcessIdentifiersForApplicationsThatContainWindowsWithTitle(row.pattern), row.pids);
        QList<qint64> numbers;
        for (const auto& w : h.getAllWindowsWithTitle(row.pattern))
            numbers.append(w.id);
        // Window numbers are compared without regard to order, unlike the pids above.
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, row.windows);
    }
}
