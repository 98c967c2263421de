// The floating web windows' manager with recording windows: the show toggle, the window
// cache and its do-not-cache rules, the rebuild on a change of window buttons, frames,
// outside clicks and the re-activation of the previous application; the navigation
// policy and the bridge's handler calls into the command table.

#include "ScriptingTestSupport.h"

#include "platform/events/RawInputEvent.h"
#include "platform/pasteboard/Pasteboard.h"
#include "scripting/PVLScriptingSecrets.h"
#include "scripting/floating/PVLFloatingHTMLBridgeCalls.h"
#include "scripting/floating/PVLFloatingHTMLContent.h"
#include "scripting/floating/PVLFloatingHTMLManager.h"
#include "scripting/floating/PVLFloatingHTMLWC.h"

#include <QUrl>

namespace {

// What the windows did, one line each, for every window of the test.
struct Journal
{
    // Content and panel of a window both append here as "number: what", so the lines keep the
    // order between page calls and window calls across all windows.
    QStringList lines;
    // Counts windows made and also numbers them. It is not lowered when a window goes, so a
    // rebuild shows as a higher count.
    int windowsMade = 0;
};

// The page side of a recorded window. Calls that matter for order go to the journal; user agent
// and background are just stored, so tests can compare whole journals without them.
class RecordingContent : public PVLFloatingHTMLContent
{
public:
    explicit RecordingContent(Journal& j, int n) : m_j(j), m_n(n) { }
    void setWebViewHidden(bool hidden) override { log(hidden ? "hide view" : "unhide view"); }
    void blankPage() override { log("blank"); }
    void loadURLInMainFrame(const QUrl& url) override { log("load " + url.toString()); }
    void loadHTMLInMainFrame(const QString& html) override { log("html " + html); }
    void setCustomUserAgent(const QString& agent) override { userAgent = agent; }
    void applyBackground(bool white) override { this->white = white; }
    void makeWebViewFirstResponder() override { }
    void callPageInitialize() override { log("PVLInitialize"); }
    void callPageWillClose() override { log("PVLWillCloseWindow"); }
    QString userAgent;
    bool white = false;

private:
    void log(const QString& s) { m_j.lines << QStringLiteral("%1: %2").arg(m_n).arg(s); }
    Journal& m_j;
    int m_n;
};

// Stands in for the real window. Level, frame and shadow are kept as plain values for a test to
// read, while show, close and the key changes are journalled.
class RecordingPanel : public PVLFloatingHTMLPanel
{
public:
    // Members are initialised in the order of their declaration, so number must stay declared
    // before m_content, which is built from it. The content gets the parameter j because m_j is
    // declared after it and is not bound yet.
    RecordingPanel(Journal& j, const PVLFloatingHTMLWindowFactory::Style& style)
        : style(style), number(++j.windowsMade), m_content(j, number), m_j(j)
    { }
    bool showsButtons() const override { return style.showButtons; }
    bool stickToDesktop() const override { return style.showAboveDesktop; }
    PVLFloatingHTMLContent& content() override { return m_content; }
    bool isVisible() const override { return visible; }
    void show() override
    {
        visible = true;
        log("show");
    }
    void resignKeyAndClose() override
    {
        // The hook runs before the window counts as hidden, which puts the page's
        // PVLWillCloseWindow ahead of "close" in the journal. Swapping the two would break the
        // expected order in several tests.
        if (m_hooks.willClose)
            m_hooks.willClose();
        visible = false;
        log("close");
    }
    void resignKey() override { log("resign"); }
    void makeKey() override { log("key"); }
    void setFrame(const QRectF& f) override { frameRect = f; }
    QRectF frame() const override { return frameRect; }
    void setLevel(Level l) override { level = l; }
    void setHasShadow(bool s) override { shadow = s; }
    // Plays a window event back to whoever set the hooks. Unlike willClose the hook is not checked
    // first, so call this on a panel made through the manager.
    void rightClick() { m_hooks.rightMouseDown(); }
    void becomeKey() { m_hooks.didBecomeKey(); }

    PVLFloatingHTMLWindowFactory::Style style;
    int number;
    bool visible = false;
    QRectF frameRect;
    Level level = Level::Normal;
    bool shadow = false;

private:
    void log(const QString& s) { m_j.lines << QStringLiteral("%1: %2").arg(number).arg(s); }
    RecordingContent m_content;
    Journal& m_j;
};

// Hands out recording windows in place of real ones. It holds just a reference to the journal,
// which must outlive it; the fixture declares the journal first for that reason.
class RecordingFactory : public PVLFloatingHTMLWindowFactory
{
public:
    explicit RecordingFactory(Journal& j) : m_j(j) { }
    std::unique_ptr<PVLFloatingHTMLPanel> makeWindow(const Style& style) override
    {
        return std::make_unique<RecordingPanel>(m_j, style);
    }

private:
    Journal& m_j;
};

// Process and window of the application that is frontmost before any floating window shows.
// Re-activation is recognised by these two numbers.
constexpr qint64 kOtherApp = 4242;
constexpr qint64 kOtherWindow = 77;

class FloatingHTMLManagerTest : public ScriptingTest
{
protected:
    // Two screens side by side: the left one covers x 0 to 1000 and y 0 to 800, the right one x
    // 1000 to 1800 and y 0 to 600. The editor ends up frontmost with its window focused, so the
    // first show has a previous application to remember.
    void SetUp() override
    {
        ScriptingTest::SetUp();
        manager().setWindowFactory(&factory);
        pvl::Screen left;
        left.frame = left.visibleFrame = QRectF(0, 0, 1000, 800);
        pvl::Screen right;
        right.frame = right.visibleFrame = QRectF(1000, 0, 800, 600);
        desktop.setScreens({left, right});
        desktop.setPointerLocation({500, 400});
        // Process 1 is the program itself; the re-activation test later launches an application
        // under the same number to bring the program to the front.
        desktop.setCurrentProcessId(1);
        desktop.launchApplication({"org.example.Editor", "Editor", kOtherApp, "/usr/bin/editor"});
        pvl::WindowInfo w;
        w.windowNumber = kOtherWindow;
        w.ownerPid = kOtherApp;
        w.bounds = QRectF(10, 10, 300, 200);
        desktop.addWindow(w);
        desktop.focusWindow(kOtherWindow);
        desktop.activateApplication(kOtherApp);
    }
    void TearDown() override
    {
        // The manager is a shared instance that outlives the fixture. It is emptied and loses its
        // pointer to the factory before that member is destroyed, and pending events run while the
        // base fixture is still set up.
        manager().reset();
        manager().setWindowFactory(nullptr);
        processEvents();
        ScriptingTest::TearDown();
    }
    static PVLFloatingHTMLManager& manager() { return *PVLFloatingHTMLManager::sharedInstance(); }
    // Null when the manager has no controller for the UUID. The cast holds because the installed
    // factory makes nothing but RecordingPanel. Fetch the panel again after a hide or a rebuild,
    // since the old pointer may be gone.
    RecordingPanel* panel(const QString& uuid)
    {
        PVLFloatingHTMLWC* wc = manager().controller(uuid);
        return wc ? static_cast<RecordingPanel*>(&wc->window()) : nullptr;
    }
    // Takes the settings by value so that the UUID can be added to them. Calling it for a visible
    // window hides that window, so tests often call it in pairs. Events are processed before it
    // returns, so results can be checked at once.
    void show(QVariantMap settings, const QString& uuid = "A")
    {
        settings.insert("PVLUUID", uuid);
        manager().showWithSettings(settings);
        processEvents();
    }
    // Returns the lines since the last call and empties the journal, so a check sees just its own
    // step. The count of windows made is left alone.
    QStringList take()
    {
        const QStringList out = journal.lines;
        journal.lines.clear();
        return out;
    }
    // The click carries its own location; the desktop's pointer stays where it was, so later shows
    // are still placed around the old pointer.
    void leftClickAt(const QPointF& at)
    {
        pvl::RawInputEvent e;
        e.type = pvl::RawInputEvent::Type::ButtonDown;
        e.button = 0;
        e.location = at;
        pvl::rawInputEvents().publish(e);
        processEvents();
    }
    // Counts over the whole log of the test, which is not cleared. Compare with an earlier count,
    // or expect a running total.
    int raises() const
    {
        int n = 0;
        for (const auto& call : desktop.axCalls())
            n += call.op == "action" && call.attribute == "AXRaise" && call.element.id == kOtherWindow;
        return n;
    }

    Journal journal;
    RecordingFactory factory{journal};
};

const QUrl kPage("https://example.org/a");
const QUrl kOtherPage("file:///tmp/b.html");

TEST_F(FloatingHTMLManagerTest, ShowTogglesAndStoresTheSettingsEachTime)
{
    show({{"PVLURL", kPage}, {"PVLSize", "{200, 100}"}});
    ASSERT_TRUE(panel("A"));
    EXPECT_TRUE(panel("A")->visible);
    // The page is loaded before the window is shown, so the two lines must come in this order.
    EXPECT_EQ(take(), QStringList({"1: load https://example.org/a", "1: show"}));
    EXPECT_EQ(panel("A")->level, PVLFloatingHTMLPanel::Level::Floating);

    // Shown again while visible: hidden, and the new settings are kept all the same.
    show({{"PVLURL", kPage}, {"PVLSize", "{300, 100}"}, {"PVLUseWhiteBackground", 1}});
    EXPECT_FALSE(panel("A")->visible);
    EXPECT_EQ(take(), QStringList({"1: PVLWillCloseWindow", "1: close"}));
    // The hiding call brought 300 instead of 200 for the width, and that is what is stored
    // although no window was shown with it.
    EXPECT_EQ(manager().settings("A").value("PVLSize").toString(), "{300, 100}");

    // Toggled back: the same window and live page, not loaded again.
    show({{"PVLURL", kPage}, {"PVLShowAboveDesktop", true}});
    EXPECT_TRUE(panel("A")->visible);
    EXPECT_EQ(take(), QStringList({"1: show"}));
    // The level follows the settings of the latest show. Going from Floating to Desktop needs no
    // new window, unlike a change of the buttons.
    EXPECT_EQ(panel("A")->level, PVLFloatingHTMLPanel::Level::Desktop);
    EXPECT_EQ(journal.windowsMade, 1);
}

// The steps share one window and build on each other: what a step should log depends on the
// content left by the step before. Inserting or moving a row changes the expectations after it.
TEST_F(FloatingHTMLManagerTest, ContentRulesLoadOnceAndBlankWhileTheContentChanges)
{
    const struct
    {
        const char* label;
        QVariantMap settings;
        // An unchanged address gives just "show". Changed content gives hide, blank, load, show,
        // so the old page is not seen while the new one loads. The number 12345 would be five
        // characters as text, yet it is no HTML because it is not a string.
        QStringList expected;
    } steps[] = {
        {"first address", {{"PVLURL", kPage}}, {"1: load https://example.org/a", "1: show"}},
        {"same address again", {{"PVLURL", kPage}}, {"1: show"}},
        {"another address blanks first",
         {{"PVLURL", kOtherPage}},
         {"1: hide view", "1: blank", "1: load file:///tmp/b.html", "1: show"}},
        {"one character is no HTML", {{"PVLURL", kOtherPage}, {"PVLHTML", "x"}}, {"1: show"}},
        {"HTML replaces the address",
         {{"PVLURL", kOtherPage}, {"PVLHTML", "<p>hi</p>"}},
         {"1: hide view", "1: blank", "1: html <p>hi</p>", "1: show"}},
        {"the same HTML is only unhidden", {{"PVLHTML", "<p>hi</p>"}}, {"1: unhide view", "1: show"}},
        {"HTML gone: the address again",
         {{"PVLURL", kPage}},
         {"1: hide view", "1: blank", "1: load https://example.org/a", "1: show"}},
        {"HTML of a wrong kind counts as none", {{"PVLURL", kPage}, {"PVLHTML", 12345}}, {"1: show"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        show(step.settings);
        // Compared as a whole list, so an extra load or a missing blank fails as well as a wrong
        // order.
        EXPECT_EQ(take(), step.expected);
        // Hidden between the steps (toggle).
        show(step.settings);
        // Drops the close lines of the toggle, which would otherwise be at the head of the next
        // step's list.
        take();
    }
    // Eight steps with two shows each make sixteen calls, all served by the one cached window.
    EXPECT_EQ(journal.windowsMade, 1);
}

// Windows are counted through the whole test: A is made twice because it is dropped on hiding, B
// once when first shown and once more for its buttons, which gives 4.
TEST_F(FloatingHTMLManagerTest, DoNotCacheDropsTheWindowOnHideAndAButtonChangeRebuildsIt)
{
    show({{"PVLURL", kPage}, {"PVLDoNotCache", 1}});
    manager().hideFloatingWindow("A");
    processEvents();
    // The controller itself is gone, not just hidden, which is why the next show has to make
    // window 2.
    EXPECT_FALSE(manager().controller("A"));
    show({{"PVLURL", kPage}, {"PVLDoNotCache", 1}});
    EXPECT_EQ(journal.windowsMade, 2);
    EXPECT_EQ(take().filter("load").size(), 2) << "a new window loads afresh";

    // Hiding all: the do-not-cache entries leave both maps, the others stay.
    show({{"PVLURL", kPage}}, "B");
    manager().hideFloatingWindow();
    processEvents();
    EXPECT_EQ(manager().cachedUUIDs(), QStringList({"B"}));
    // An entry that may not be cached loses its settings along with its window; otherwise stale
    // settings would stay behind for a UUID without a controller.
    EXPECT_TRUE(manager().settings("A").isEmpty());

    // The window style is fixed when it is made: another button choice, another window.
    show({{"PVLURL", kPage}, {"PVLShowButtons", true}}, "B");
    ASSERT_TRUE(panel("B"));
    EXPECT_TRUE(panel("B")->style.showButtons);
    // B was hidden by the call for all windows, so this show opens it. The rebuilt window must
    // come up visible and not merely replace the old one.
    EXPECT_TRUE(panel("B")->visible);
    EXPECT_EQ(journal.windowsMade, 4);
    // removeAlNotNeededFromCache keeps what may be cached.
    manager().removeAlNotNeededFromCache();
    EXPECT_EQ(manager().cachedUUIDs(), QStringList({"B"}));
}

// Around the pointer means the pointer less half the size: 500 - 100 and 400 - 50 give (400, 350).
// The result is then pushed inside the pointer's screen: at x 950 the window would span 850 to
// 1050, so it moves to 800. If it does not fit, the left or top edge wins: a width of 1000 on the
// right screen starts at 1000.
TEST_F(FloatingHTMLManagerTest, FramesArePlacedCentredFixedOrAroundThePointerInsideItsScreen)
{
    const struct
    {
        const char* label;
        QPointF pointer;
        QVariantMap settings;
        // The right screen has its centre at (1400, 300). An offset of (10, 20) from there gives
        // the origin (1410, 320), without taking off half the size. Centring does take it off:
        // 1400 - 50 and 300 - 25 give (1350, 275).
        QRectF frame;
    } cases[] = {
        {"around the pointer", {500, 400}, {{"PVLSize", "{200, 100}"}}, {400, 350, 200, 100}},
        {"kept inside on the right", {950, 400}, {{"PVLSize", "{200, 100}"}}, {800, 350, 200, 100}},
        {"kept inside at the top", {500, 10}, {{"PVLSize", "{200, 100}"}}, {400, 0, 200, 100}},
        {"wider than the screen starts at its left edge",
         {1200, 300},
         {{"PVLSize", "{1000, 100}"}},
         {1000, 250, 1000, 100}},
        {"taller than the screen starts at its top edge", {500, 700}, {{"PVLSize", "{100, 900}"}}, {450, 0, 100, 900}},
        {"pointer on no screen: the origin", {-500, -500}, {{"PVLSize", "{100, 50}"}}, {0, 0, 100, 50}},
        {"fixed, absolute",
         {500, 400},
         {{"PVLSize", "{100, 50}"}, {"PVLUseFixedPosition", 1}, {"PVLFrameOrigin", "{30, 40}"}},
         {30, 40, 100, 50}},
        {"fixed, from the pointer",
         {500, 400},
         {{"PVLSize", "{100, 50}"}, {"PVLUseFixedPosition", 1}, {"PVLFrameOrigin", "{-30, 40}"}, {"PVLRelativeTo", 1}},
         {470, 440, 100, 50}},
        {"fixed, from the centre of the pointer's screen",
         {1100, 100},
         {{"PVLSize", "{100, 50}"}, {"PVLUseFixedPosition", 1}, {"PVLFrameOrigin", "{10, 20}"}, {"PVLRelativeTo", 2}},
         {1410, 320, 100, 50}},
        {"centre on open wins over fixed",
         {1100, 100},
         {{"PVLSize", "{100, 50}"}, {"PVLUseFixedPosition", 1}, {"PVLFrameOrigin", "{10, 20}"}, {"PVLCenterOnOpen", 1}},
         {1350, 275, 100, 50}},
        {"ill-formed size: zero", {500, 400}, {{"PVLSize", "{a, 50}"}}, {500, 400, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Set before the show, because the pointer decides both the position and the screen the
        // window is kept on.
        desktop.setPointerLocation(c.pointer);
        show(c.settings);
        // Stops the test here if no window was made, since the next line uses the pointer.
        ASSERT_TRUE(panel("A"));
        EXPECT_EQ(panel("A")->frameRect, c.frame);
        show(c.settings); // hidden again
    }
}

// The remembered application is taken at the show and used at the hide. The program's own process
// must not replace it, or hiding would bring the program back instead of the editor.
TEST_F(FloatingHTMLManagerTest, HidingReactivatesTheAppFrontmostBeforeTheShow)
{
    show({{"PVLURL", kPage}});
    EXPECT_EQ(manager().previousPid(), kOtherApp);
    // The program itself frontmost at the next show: the app remembered before stays.
    desktop.launchApplication({"com.diduzuro.Pivolan", "Pivolan", 1, "/usr/bin/pivolan"});
    // Process 1 equals the current process id from the set-up, so this makes the program itself
    // frontmost.
    desktop.activateApplication(1);
    show({{"PVLURL", kPage}}, "B");
    EXPECT_EQ(manager().previousPid(), kOtherApp);

    manager().hideFloatingWindow("B");
    processEvents();
    ASSERT_TRUE(desktop.frontmostApplication());
    EXPECT_EQ(desktop.frontmostApplication()->pid, kOtherApp);
    // One raise so far: showing A and B raised nothing, and hiding B raised the editor's window
    // although A is still open.
    EXPECT_EQ(raises(), 1);

    // Hiding a UUID without a window still re-activates.
    manager().hideFloatingWindow("nothing-here");
    processEvents();
    // The count runs on from the first hide, so 2 means one more raise.
    EXPECT_EQ(raises(), 2);
}

TEST_F(FloatingHTMLManagerTest, OutsideClicksCloseOnlyWhatTheyShouldAndReactivateNothing)
{
    // With the pointer at (500, 400) A covers x 400 to 600 and y 350 to 450. After the move to
    // (1500, 300) B covers x 1400 to 1600 and y 250 to 350, so the two do not overlap.
    show({{"PVLURL", kPage}, {"PVLSize", "{200, 100}"}, {"PVLCloseOnOutsideClick", 1}, {"PVLDoNotCache", 1}}, "A");
    desktop.setPointerLocation({1500, 300});
    show({{"PVLURL", kOtherPage}, {"PVLSize", "{200, 100}"}, {"PVLDoNotCache", 1}}, "B");
    ASSERT_TRUE(panel("A") && panel("B"));
    // Taken after both shows, so the later comparison covers just the clicks.
    const int raisesBefore = raises();

    // A click in another floating window is no outside click; a right button neither.
    leftClickAt({1500, 300});
    EXPECT_TRUE(panel("A")->visible);

    // This point lies on the left screen outside both frames. A asked to be closed by such a
    // click, B did not.
    leftClickAt({50, 700});
    EXPECT_FALSE(manager().controller("A")) << "closed and not kept";
    ASSERT_TRUE(panel("B"));
    EXPECT_TRUE(panel("B")->visible) << "another do-not-cache window stays";
    // Closing by an outside click leaves the activation to the click itself; raising the previous
    // application here would take the focus from what the user clicked.
    EXPECT_EQ(raises(), raisesBefore);

    // After a right click the window stays on outside clicks until it is shown again.
    show({{"PVLURL", kPage}, {"PVLSize", "{200, 100}"}, {"PVLCloseOnOutsideClick", 1}}, "C");
    panel("C")->rightClick();
    // The right click also takes the window down from the floating level, so it behaves like an
    // ordinary window from then on.
    EXPECT_EQ(panel("C")->level, PVLFloatingHTMLPanel::Level::Normal);
    leftClickAt({50, 700});
    EXPECT_TRUE(panel("C")->visible);
    show({{"PVLURL", kPage}, {"PVLSize", "{200, 100}"}, {"PVLCloseOnOutsideClick", 1}}, "C"); // hide
    show({{"PVLURL", kPage}, {"PVLSize", "{200, 100}"}, {"PVLCloseOnOutsideClick", 1}}, "C"); // show
    leftClickAt({50, 700});
    // C may be cached, so its panel still exists after the click and can be asked. A above was
    // dropped, so there the controller had to be checked.
    EXPECT_FALSE(panel("C")->visible);
}

// PVLInitialize is called again at each change to key, not once per page: two changes give two
// lines. The closing hook must reach the page while the window is still there.
TEST_F(FloatingHTMLManagerTest, PageHooksRunWhenTheWindowBecomesKeyAndBeforeItCloses)
{
    show({{"PVLURL", kPage}});
    // Drops the load and show lines, so the final list holds just what the hooks did.
    take();
    panel("A")->becomeKey();
    panel("A")->becomeKey();
    manager().hideFloatingWindow("A");
    processEvents();
    EXPECT_EQ(take(), QStringList({"1: PVLInitialize", "1: PVLInitialize", "1: PVLWillCloseWindow", "1: close"}));
}

// Needs no fixture, as the decision depends on nothing but the two texts passed in.
TEST(FloatingHTMLNavigation, PolicyTable)
{
    using N = PVLFloatingHTMLBridgeCalls::Navigation;
    using K = N::Kind;
    const struct
    {
        const char* address;
        const char* prefixes;
        // Kind and flag are compared together. Among these rows the flag is set just for a pvl
        // address that is handled and does not carry resignActiveWindow=1.
        N expected;
    } cases[] = {
        {"https://example.org/x", "https://example.org,https://other", {K::OpenInBrowser, false}},
        {"https://other.net/", "https://example.org,https://other", {K::OpenInBrowser, false}},
        {"https://example.com/", "https://example.org", {K::Follow, false}},
        {"https://example.org/", ",", {K::Follow, false}},
        {"https://example.org/", " https://example.org", {K::Follow, false}}, // pieces are not trimmed
        {"pvl://trigger_named/?trigger_name=x", "", {K::HandleURL, true}},
        {"pvl://trigger_named/?trigger_name=x&resignActiveWindow=1", "", {K::HandleURL, false}},
        {"pvl://x", "pvl://", {K::OpenInBrowser, false}}, // a prefix wins
        {"https://__bridge_loaded__", "", {K::Bridge, false}},
        {"qrc:///qtwebchannel/qwebchannel.js", "", {K::Bridge, false}},
        {"file:///tmp/page.html", "", {K::Follow, false}},
        {"data:text/html,hi", "http", {K::Follow, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(PVLFloatingHTMLBridgeCalls::decideNavigation(c.address, c.prefixes), c.expected);
    }
}

// Adds a waiting call to the manager's fixture, because a handler may answer later or not at all.
class FloatingHTMLBridgeCallsTest : public FloatingHTMLManagerTest
{
protected:
    // Gives no value if no answer came in time, which is how a refusal looks here. An answer
    // holding an empty QVariant is still an answer.
    std::optional<QVariant> call(const QString& handler, const QVariant& data, bool external, double within = 1)
    {
        // Shared with the callback, which may outlive this function; a local variable would be
        // gone if the answer came after the wait had ended.
        auto answer = std::make_shared<std::optional<QVariant>>();
        PVLFloatingHTMLBridgeCalls::call(handler, data, external, "A", [answer](const QVariant& v) { *answer = v; });
        // The answer is looked at before time moves, so one given at once costs no time. Otherwise
        // time goes on in steps of 5 ms up to the limit.
        for (double t = 0; !*answer && t <= within; t += 0.005)
            advance(0.005);
        return *answer;
    }
};

TEST_F(FloatingHTMLBridgeCallsTest, LocalPagesCallTheTableAndWebPagesNeedTheSecret)
{
    // Without this a refused call could end in a question to the user, and the answer would decide
    // the test instead of the secret.
    desktop.setUserCanAnswerAlerts(false);
    const QVariantMap set{{"variableName", "colour"}, {"to", "red"}};
    // The third argument says whether the page comes from the web. A local page gets through with
    // no secret set or sent.
    EXPECT_EQ(call("set_string_variable", set, false), QVariant("success"));
    EXPECT_EQ(delegate->variableValueForName("colour"), QVariant("red"));

    // From the web without a secret for web pages set: refused, nothing changes.
    EXPECT_EQ(call("set_string_variable", QVariantMap{{"variableName", "colour"}, {"to", "blue"}}, true), std::nullopt);
    keychain.writeGenericPassword("PVLHTMLScriptingSharedSecret", "Pivolan", "web-s3cret");
    // Set, but the call lacks it or has it wrong (and nobody can be asked).
    EXPECT_EQ(call("set_string_variable", QVariantMap{{"variableName", "colour"}, {"to", "blue"}}, true), std::nullopt);
    // One character short of the stored secret: a matching beginning is not enough.
    EXPECT_EQ(call("set_string_variable",
                   QVariantMap{{"variableName", "colour"}, {"to", "blue"}, {"shared_secret", "web-s3cre"}}, true),
              std::nullopt);
    // A number is no secret either; it is refused rather than turned into text.
    EXPECT_EQ(call("set_string_variable", QVariantMap{{"variableName", "colour"}, {"to", "blue"}, {"shared_secret", 7}},
                   true),
              std::nullopt);
    // Checks the effect and not just the missing answer: a call that went unanswered but still
    // wrote the variable would show "blue".
    EXPECT_EQ(delegate->variableValueForName("colour"), QVariant("red"));
    EXPECT_EQ(call("set_string_variable",
                   QVariantMap{{"variableName", "colour"}, {"to", "blue"}, {"shared_secret", "web-s3cret"}}, true),
              QVariant("success"));
    EXPECT_EQ(delegate->variableValueForName("colour"), QVariant("blue"));
    // Reading is guarded like writing. The secret is stored by now, but it has to come with each
    // call.
    EXPECT_EQ(call("get_clipboard_content", QVariantMap{}, true), std::nullopt);
}

TEST_F(FloatingHTMLBridgeCallsTest, DataOfWrongKindsCountsAsAbsent)
{
    // Not an object: an empty one (the command answers as without parameters).
    EXPECT_EQ(call("get_string_variable", QVariant("colour"), false),
              call("get_string_variable", QVariantMap{}, false));
    // Unknown handlers reach nothing.
    EXPECT_EQ(call("quit", QVariantMap{}, false), std::nullopt);
    // Only a true boolean closes the window.
    show({{"PVLURL", kPage}});
    call("get_string_variable", QVariantMap{{"variableName", "x"}, {"closeFloatingHTMLMenu", "true"}}, false);
    EXPECT_TRUE(panel("A")->visible);
    // The helper names "A" as the calling window, so A has to be shown before and is the one that
    // closes.
    call("get_string_variable", QVariantMap{{"variableName", "x"}, {"closeFloatingHTMLMenu", true}}, false);
    EXPECT_FALSE(panel("A")->visible);
    // Just the calling window is closed; the recorded service for hiding all windows is not used.
    EXPECT_FALSE(services.calls.contains("hideAll"));
}

TEST_F(FloatingHTMLBridgeCallsTest, TriggerHandlersRunTenMillisecondsLaterAndTheClipboardIsRead)
{
    namedTrigger("go", {5});
    auto answer = std::make_shared<std::optional<QVariant>>();
    // Called directly, because the helper above moves time on while it waits and would hide the
    // delay that is tested.
    PVLFloatingHTMLBridgeCalls::call("trigger_named", QVariantMap{{"trigger_name", "go"}}, false, "A",
                                     [answer](const QVariant& v) { *answer = v; });
    // Runs what is already due without moving time on, so a trigger started at once would show up
    // here.
    processEvents();
    EXPECT_TRUE(ran.isEmpty());
    // Just past the 10 ms. The loop after it grants up to 100 steps of 10 ms for the answer, which
    // may come later than the start of the action.
    advance(0.011);
    for (int i = 0; i < 100 && !*answer; ++i)
        advance(0.01);
    EXPECT_EQ(ran, QStringList({"5"}));
    EXPECT_TRUE(answer->has_value());

    pvl::generalPasteboard().setString("copied text");
    // Data that is no object at all is accepted for a command without parameters.
    EXPECT_EQ(call("get_clipboard_content", QVariant(), false), QVariant("copied text"));
}

} // namespace
