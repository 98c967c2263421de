// The legacy window's printout document, its attached information panel with the skip
// flag, and the icon a picker hands to the selected row.

#include "LegacyPrefsTestSupport.h"

#include "../app/StartupTestSupport.h"

#include "app/PVLLinkAddresses.h"
#include "app/startup/PVLEngineRegistry.h"
#include "app/ui/PVLKeyBindings.h"
#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "legacyprefs/PVLAttachedWindow.h"
#include "legacyprefs/PVLLegacyPrintout.h"
#include "legacyprefs/PVLLegacyTriggerInformation.h"
#include "legacyprefs/PVLLegacyWebPanes.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "platform/events/EventFlags.h"
#include "preferences/PVLPreferencesEnvironment.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeView>
#include <QUrlQuery>
#include <QWindow>

namespace {

using namespace PVLLegacyPrintout;

// CSS lists border widths as top, right, bottom, left. Inner cells therefore draw a top and a
// right line, and kLast drops the right one so that the row's last cell doesn't add a line at the
// table's edge.
const QString kCell = QStringLiteral("<td style=\"border-width: 1px 1px 0 0;border-style:solid;\">");
const QString kLast = QStringLiteral("<td style=\"border-width: 1px 0 0 0;border-style:solid;\">");
// These literals are compared with the document character by character. The missing space before
// bordercolor and the double space after th are part of the expected text, and tidying them here
// makes the comparison fail.
const QString kTriggerTable = QStringLiteral(
    "<table border=\"0\" style=\"border-width:1px;\"bordercolor=\"#000\" width=\"100%\" cellpadding=\"5\" "
    "cellspacing=\"0\"><tr style=\"color:#970024\"><th  width=\"10%\">Modifiers</th><th width=\"35%\">Gesture</th>"
    "<th width=\"35%\">Action / Shortcut</th><th width=\"20%\">Notes</th></tr>");
// Keyboard rows have three columns instead of four because the modifiers are printed inside the
// shortcut cell. Use this header with row3, and kTriggerTable with row4.
const QString kKeyboardTable = QStringLiteral(
    "<table border=\"0\" style=\"border-width:1px;\"bordercolor=\"#000\" width=\"100%\" cellpadding=\"5\" "
    "cellspacing=\"0\"><tr style=\"color:#970024\"><th width=\"20%\">Shortcut</th><th width=\"45%\">Action / "
    "Shortcut</th><th width=\"20%\">Notes</th></tr>");
const QString kBreak = QStringLiteral("<DIV style=\"page-break-after:always\"></DIV>");

// Builds the text that stands in a child row's trigger or shortcut cell in place of a name:
// indentation, a corner, a bar and an arrowhead. marker(2, 9) gives 2 + 1 + 9 + 1 = 13 characters.
QString marker(int spaces, int bars)
{
    // U+2007 is a figure space. HTML collapses runs of ordinary spaces but keeps these, so the
    // indentation survives rendering.
    return QString(spaces, QChar(0x2007)) + QChar(0x2515) + QString(bars, QChar(0x2501)) + QChar(0x27A4);
}

// The modifier and action names are escaped here, but triggerCell and notes go in as given.
// Callers must pass those two already escaped, which also lets a test spell out the exact entities
// it expects.
QString row4(const Gesture* g, const QString& triggerCell, const QString& notes)
{
    return QStringLiteral("<tr>") + kCell + pvl::PVLData::getModifierKeyForID(g->modifierKeys()).toHtmlEscaped() +
        QStringLiteral("</td>") + kCell + triggerCell + QStringLiteral("</td>") + kCell +
        pvl::PVLData::actionNameForGesture(g).toHtmlEscaped() + QStringLiteral("</td>") + kLast + notes +
        QStringLiteral("</td></tr>");
}

// The three-column counterpart of row4, with the same contract: shortcutCell and notes must arrive
// escaped.
QString row3(const Gesture* g, const QString& shortcutCell, const QString& notes)
{
    return QStringLiteral("<tr>") + kCell + shortcutCell + QStringLiteral("</td>") + kCell +
        pvl::PVLData::actionNameForGesture(g).toHtmlEscaped() + QStringLiteral("</td>") + kLast + notes +
        QStringLiteral("</td></tr>");
}

class LegacyPrintoutTest : public LegacyPrefsTest
{
protected:
    // Adds a row to the master preset. Without a parent it is a top-level row, otherwise a child
    // that is printed below its parent. The order is relative to its siblings, so a child may
    // reuse a number already taken at the top level. The helper doesn't save.
    Gesture* add(APP* app, qint64 triggerClass, qint64 order, Gesture* parent = nullptr)
    {
        Gesture* g = PvlRows::addTrigger(*context, app, master, 1, triggerClass);
        g->setOrder(order);
        if (parent)
            g->setParent(parent);
        return g;
    }
};

// Builds one configuration that covers section order, row order, nesting and escaping, then
// compares the whole document with a string assembled from the row helpers. The rows are created
// out of order on purpose, so printing them in creation order would fail.
TEST_F(LegacyPrintoutTest, DocumentHasSectionsSeparatorsIndentedChildrenAndEscapedCells)
{
    APP* other = PvlRows::addApp(*context, "com.x", {master}, "Other <i>App</i>");
    // Trackpad (class 1): two triggers out of order, the second with a child and grandchild.
    Gesture* second = add(global, 1, 2);
    second->setDesc(QStringLiteral("<b>x</b>"));
    Gesture* first = add(global, 1, 1);
    // This description is placeholder text, not a note of the user's: the expected row for this
    // trigger has an empty Notes cell.
    first->setDesc(QStringLiteral("Please select a Gesture"));
    // childB is created first but has order 2, and childA has order 1. The expected output
    // therefore puts childA and its grandchild before childB.
    Gesture* childB = add(global, 1, 2, second);
    Gesture* childA = add(global, 1, 1, second);
    Gesture* grandchild = add(global, 1, 0, childA);
    grandchild->setDesc(QStringLiteral("<script>alert(1)</script>"));
    // Normal mouse (class 2) in the other app only.
    Gesture* mouse = add(other, 2, 0);
    // Keyboard (class 9) in the other app only: command and shift on key code 12, one child.
    Gesture* key = add(other, 9, 0);
    key->setKeycode(12);
    // Shift (56) is written before command (55) whatever the order of the flags here, so the
    // expected binding below is "56,55,12".
    key->setModifierKeys(qint64(pvl::EventFlags::kCommand | pvl::EventFlags::kShift));
    key->setDesc(QStringLiteral("menu > File & \"Save\""));
    Gesture* keyChild = add(other, 9, 0, key);
    // Magic Trackpad 2 (class -20) last; Touch Bar rows (class 12) never print.
    Gesture* mt2 = add(global, -20, 0);
    add(global, 12, 0);

    const QString html = documentHTML({global, other});
    // The lambda is called at once with the first row. Its result is escaped because row4 inserts
    // the trigger cell unchanged.
    const QString gestureName = [](const Gesture* g) {
        return pvl::PVLData::gestureNameForGesture(g).toHtmlEscaped();
    }(first);
    // What stands before a section depends on the section: nothing before the first trackpad one,
    // a page break before the keyboard and Magic Trackpad 2 ones, and a line break before the
    // mouse one. An app's heading appears only in sections where it has rows, so "Global" is
    // absent from the keyboard and mouse parts. The grandchild has the same marker as the
    // children, since the indentation doesn't grow with depth.
    const QString expected = QStringLiteral("<h1>Pivolan Gestures:</h1><h2>Internal Trackpad:</h2><h3>Global</h3>") +
        kTriggerTable + row4(first, gestureName, {}) +
        row4(second, pvl::PVLData::gestureNameForGesture(second).toHtmlEscaped(),
             QStringLiteral("&lt;b&gt;x&lt;/b&gt;")) +
        row4(childA, marker(6, 15), {}) +
        row4(grandchild, marker(6, 15), QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")) +
        row4(childB, marker(6, 15), {}) + QStringLiteral("</table>") + kBreak +
        QStringLiteral("<h2>Keyboard Shortcuts:</h2><h3>Other &lt;i&gt;App&lt;/i&gt;</h3>") + kKeyboardTable +
        row3(key, PVLKeyCodeTransformer::transformedValue(QStringLiteral("56,55,12")).toString().toHtmlEscaped(),
             QStringLiteral("menu &gt; File &amp; &quot;Save&quot;")) +
        row3(keyChild, marker(2, 9), {}) + QStringLiteral("</table>") +
        QStringLiteral("<br /><h2>Normal Mouse Buttons:</h2><h3>Other &lt;i&gt;App&lt;/i&gt;</h3>") + kTriggerTable +
        row4(mouse, pvl::PVLData::gestureNameForGesture(mouse).toHtmlEscaped(), {}) + QStringLiteral("</table>") +
        kBreak + QStringLiteral("<h2>Magic Trackpad 2:</h2><h3>Global</h3>") + kTriggerTable +
        row4(mt2, pvl::PVLData::gestureNameForGesture(mt2).toHtmlEscaped(), {}) + QStringLiteral("</table>");
    EXPECT_EQ(html, expected);
    // The exact comparison already covers this. These two checks make a failure of the escaping
    // recognisable without reading through two long strings.
    EXPECT_FALSE(html.contains(QStringLiteral("<b>x")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
}

TEST_F(LegacyPrintoutTest, EmptyConfigurationAndFirstSectionsWithoutAPageBreak)
{
    // An app without rows leaves no trace: no section, no app heading and no empty table.
    EXPECT_EQ(documentHTML({global}), QStringLiteral("<h1>Pivolan Gestures:</h1>"));
    // Only normal-mouse rows: a line break, never a page break, even first.
    add(global, 2, 0);
    EXPECT_EQ(documentHTML({global}).indexOf(QStringLiteral("<h1>Pivolan Gestures:</h1><br /><h2>Normal Mouse")), 0);
    // Classes 1 and 4 both print as "Internal Trackpad:"; the later one on a new page.
    add(global, 4, 0);
    // Class 1 is added after classes 2 and 4, yet the document must begin with a trackpad section.
    // The order of sections doesn't follow the order in which rows were created.
    add(global, 1, 0);
    const QString html = documentHTML({global});
    EXPECT_EQ(html.count(QStringLiteral("<h2>Internal Trackpad:</h2>")), 2);
    EXPECT_TRUE(html.startsWith(QStringLiteral("<h1>Pivolan Gestures:</h1><h2>Internal Trackpad:</h2>")));
    EXPECT_TRUE(html.contains(QStringLiteral("</table><br /><h2>Normal Mouse Buttons:</h2>")));
    EXPECT_TRUE(html.contains(kBreak + QStringLiteral("<h2>Internal Trackpad:</h2>")));
}

TEST_F(LegacyPrintoutTest, KeyboardBindingsCarryFnOnlyWhereTheKeyDoesNotAndNegativeMasksMeanNone)
{
    struct Case
    {
        quint64 flags;
        qint64 keyCode;
        const char* binding;
    };
    using namespace pvl::EventFlags;
    // The binding is a comma-separated list with the modifiers first and the key code last:
    // control 59, option 58, shift 56, command 55, with fn (63) ahead of command. Key code 0 is a
    // real key and must still be written, as in "63,55,0".
    const Case cases[] = {
        {kControl | kOption | kShift | kCommand, 12, "59,58,56,55,12"},
        {kFn, 36, "63,36"}, // fn-Return
        {kFn, 96, "96"}, // F5 carries fn itself
        {kFn | kCommand, 0, "63,55,0"},
        {0, 5, "5"},
    };
    for (const Case& c : cases) {
        Gesture* g = add(global, 9, 0);
        g->setKeycode(c.keyCode);
        g->setModifierKeys(qint64(c.flags));
        EXPECT_EQ(bindingOfRow(g), QLatin1String(c.binding)) << c.binding;
    }
    Gesture* none = add(global, 9, 0);
    none->setKeycode(7);
    // As an unsigned mask, -1 has every bit set and would list all the modifiers. It has to be
    // read as "no modifiers", which leaves the bare key code.
    none->setModifierKeys(-1);
    EXPECT_EQ(bindingOfRow(none), QStringLiteral("7"));
}

// Covers the window's own route to the document: printoutHTML must gather the rows of all apps,
// and the print command must pass that same text on.
TEST_F(LegacyPrintoutTest, TheKeyboardSectionCountsTheRowsOfEveryAppNotOnlyTheShownOne)
{
    APP* other = PvlRows::addApp(*context, "com.x", {master}, "Other");
    add(other, 9, 0);
    ASSERT_TRUE(context->save());
    open();
    wc->selectKeyboardTab();
    settle();
    // The window shows the global app, which has no keyboard rows.
    EXPECT_TRUE(wc->printoutHTML().contains(QStringLiteral("<h2>Keyboard Shortcuts:</h2><h3>Other</h3>")));
    // The window hands its document to the installed printer.
    QString printed;
    // The printer is a replaceable function shared by the whole process. This one captures a local
    // variable by reference, so it is taken out again right after the command, before that
    // variable goes out of scope.
    PVLLegacyPrintout::printer() = [&](const QString& html) { printed = html; };
    wc->operations().performAction(QStringLiteral("printGestures:"));
    PVLLegacyPrintout::printer() = {};
    EXPECT_EQ(printed, wc->printoutHTML());
}

// ---- the information panel

class LegacyInformationPanelTest : public LegacyPrefsTest
{
protected:
    // The order matters: the base class creates the delegate, the Touch Bar factory has to be in
    // place before createTouchBar asks for one, and the row has to be saved before the window
    // opens on the store.
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        delegate->engineRegistry().touchBarCenter = [this] {
            touchBar = std::make_shared<RecordingTouchBar>(calls);
            return touchBar;
        };
        delegate->createTouchBar();
        processEvents();
        // A Touch Bar row for the global app. The icon test later selects it as the first row of
        // tab 10.
        PvlRows::addTrigger(*context, global, master, 629, 12);
        ASSERT_TRUE(context->save());
        open();
        // The flag is reached through a static function and so isn't tied to one window. It is
        // cleared after opening and again in TearDown to keep tests independent of each other.
        WindowController::clearTouchBarCheckFlag();
        info = wc->triggerInformation();
        ASSERT_TRUE(info);
        button = new QPushButton(QStringLiteral("?"), wc->window());
        // The tag is the trigger id that the panel looks up, so a click on this button must
        // request the page for id 3.
        button->setProperty("tag", 3);
        button->setGeometry(600, 200, 20, 20);
        button->show();
    }
    // The address override and the flag are static state that outlives the fixture, so both are
    // reset before the window and the delegate are torn down.
    void TearDown() override
    {
        PVLLinkAddresses::setAddress(QStringLiteral("triggerInformationService"), {});
        WindowController::clearTouchBarCheckFlag();
        LegacyPrefsTest::TearDown();
    }

    // Collects what the recording Touch Bar is told to do. Tests clear calls.list just before a
    // step, so that only the calls of that step are checked.
    StartupCalls calls;
    std::shared_ptr<RecordingTouchBar> touchBar;
    // Borrowed from the window controller, as the button below is owned by the window. Neither may
    // be used once the base TearDown has run.
    PVLLegacyTriggerInformation* info = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(LegacyInformationPanelTest, TheInformationPageIsOnTheDelegatesServiceWithTheNameEscaped)
{
    EXPECT_EQ(PVLLegacyWebPanes::triggerInformationPage(),
              QUrl(QStringLiteral("https://pivolan.app/gestures/gestureinfo.php")));
    PVLLinkAddresses::setAddress(QStringLiteral("triggerInformationService"),
                                 QUrl(QStringLiteral("http://127.0.0.1:8123/")));
    // Each name holds characters with a meaning in a URL. Left unescaped, "a&b#c" would end its
    // value at "a", add a third query item "b" and turn "c" into a fragment. The empty name must
    // still produce its item, hence exactly two items every time.
    for (const QString& name : {QStringLiteral("a&b#c"), QStringLiteral("Tap = 2 ✓?"), QString()}) {
        const QUrl page = PVLLegacyWebPanes::triggerInformationPage(42, name);
        EXPECT_EQ(page.toString(QUrl::RemoveQuery), QStringLiteral("http://127.0.0.1:8123/gestures/gestureinfo.php"));
        const QUrlQuery query(page);
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2) << name.toStdString();
        EXPECT_EQ(query.queryItemValue(QStringLiteral("id")), QStringLiteral("42"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("gesturename"), QUrl::FullyDecoded), name) << name.toStdString();
        EXPECT_TRUE(page.fragment().isEmpty()) << name.toStdString();
    }
}

// Follows one panel through opening, toggling shut and the skip flag. Each step relies on the
// state the one before it left behind.
TEST_F(LegacyInformationPanelTest, ASecondClickClosesAndTheSkipFlagSwallowsOneClick)
{
    EXPECT_TRUE(info->allowPopoverClose());
    info->showInformationForGestureWithButton(button);
    PVLAttachedWindow* panel = info->attachedWindow();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parentWidget(), wc->window());
    EXPECT_EQ(panel->side(), PVLAttachedWindow::Right);
    // The button covers 600 to 619 across and 200 to 219 down, and QRect rounds its centre down to
    // (609, 209). The panel is therefore attached at (276, 209), well to the left of the button.
    EXPECT_EQ(panel->point(), button->geometry().center() - QPoint(333, 0));
    EXPECT_EQ(info->webInfoView()->parentWidget(), panel);
    EXPECT_EQ(info->webInfoView()->requestedPage(),
              PVLLegacyWebPanes::triggerInformationPage(3, pvl::PVLData::getGestureNameForID(3)));
    EXPECT_FALSE(info->webInfoView()->drawsBackground());
    EXPECT_FALSE(info->allowPopoverClose());
    // The window controller's answer has to agree with the panel's: while the panel is open,
    // neither allows popovers to close.
    EXPECT_FALSE(wc->allowPopoverClose());

    info->showInformationForGestureWithButton(button);
    EXPECT_FALSE(info->attachedWindow());
    EXPECT_TRUE(info->allowPopoverClose());
    // Closing also puts the idle page back in the web view, so the previous trigger's information
    // isn't left in it.
    EXPECT_EQ(info->webInfoView()->shownHTML(), PVLLegacyTriggerInformation::idleHTML(true));
    EXPECT_TRUE(info->webInfoView()->shownHTML().contains(QLatin1String(PVLLegacyTriggerInformation::kIdleText)));

    // The flag set (the Touch Bar check ran): one click only clears it.
    PVLLegacyTriggerInformation::setSkipFlag();
    info->showInformationForGestureWithButton(button);
    EXPECT_FALSE(info->attachedWindow());
    EXPECT_FALSE(PVLLegacyTriggerInformation::skipFlag());
    // The click above used up the flag, so this request opens. Given a point instead of a button,
    // the panel goes to the left side at a distance of 8, where the button variant uses the right
    // side.
    info->showInformationForGestureIDReally(5, QPoint(300, 200));
    ASSERT_TRUE(info->attachedWindow());
    EXPECT_EQ(info->attachedWindow()->side(), PVLAttachedWindow::Left);
    EXPECT_EQ(info->attachedWindow()->distance(), 8);
    // allowOpenAgain clears the flag; closing the window closes the panel.
    PVLLegacyTriggerInformation::setSkipFlag();
    wc->operations().performAction(QStringLiteral("allowOpenAgain"));
    EXPECT_FALSE(PVLLegacyTriggerInformation::skipFlag());
    wc->operations().performAction(QStringLiteral("closeAttachedWindow"));
    EXPECT_FALSE(info->attachedWindow());
}

// The panel is a top-level window, not a widget drawn inside its parent, so it has to be
// positioned in screen coordinates and moved along whenever the main window moves.
TEST_F(LegacyInformationPanelTest, ThePanelIsAToolWindowOfItsOwnTransientForTheWindowAndFollowsIt)
{
    QWidget* window = wc->window();
    window->move(100, 80);
    info->showInformationForGestureWithButton(button);
    // Showing a window only queues its activation. The events must be processed before the active
    // window can be checked.
    processEvents();
    PVLAttachedWindow* panel = info->attachedWindow();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isWindow());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(panel->windowType(), Qt::Tool);
    ASSERT_TRUE(panel->windowHandle());
    EXPECT_EQ(panel->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_EQ(QApplication::activeWindow(), panel);
    // Placed by its frame in the window, beside the point, and kept clear of its button.
    const QRect frame = panel->frameInWindow();
    EXPECT_EQ(panel->geometry(), QRect(window->mapToGlobal(frame.topLeft()), frame.size()));
    // On the right side, the frame's left edge is the attachment point, x = 276. Staying left of
    // the button at x = 600 then limits the panel's width to 324 pixels.
    EXPECT_EQ(frame.left(), panel->point().x());
    EXPECT_LT(frame.right(), button->geometry().left());
    // Shaped to the body and its arrow: the arrow's tip is inside, a corner outside.
    EXPECT_TRUE(panel->mask().contains(panel->point() - frame.topLeft() + QPoint(panel->distance() / 2, 0)));
    EXPECT_FALSE(panel->mask().contains(QPoint(0, 0)));
    window->move(300, 200);
    processEvents();
    EXPECT_EQ(panel->geometry().topLeft(), window->mapToGlobal(panel->frameInWindow().topLeft()));
}

TEST_F(LegacyInformationPanelTest, ThePanelClosesWhenItLosesTheFocusAndTheClickThatTookItOpensNothing)
{
    int sent = 0;
    // The hook lives in the shared environment and counts through a reference to a local variable,
    // which is why it is removed at the end of the test.
    PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary = [&] { ++sent; };
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.resize(200, 100);
    other.show();
    const struct
    {
        const char* takesFocus;
        QWidget* window;
    } cases[] = {{"the legacy window", wc->window()}, {"another window", &other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.takesFocus);
        info->showInformationForGestureWithButton(button);
        processEvents();
        ASSERT_TRUE(info->attachedWindow());
        // A panel that never had the focus can't lose it, so this precondition is asserted before
        // the focus is taken away.
        ASSERT_EQ(QApplication::activeWindow(), info->attachedWindow());
        EXPECT_FALSE(wc->allowPopoverClose());
        // Reset once the panel is open, so the count of 1 below belongs to the closing alone.
        sent = 0;

        c.window->activateWindow();
        processEvents();
        EXPECT_FALSE(info->attachedWindow());
        EXPECT_TRUE(wc->allowPopoverClose());
        EXPECT_EQ(sent, 1);
        EXPECT_EQ(info->webInfoView()->shownHTML(), PVLLegacyTriggerInformation::idleHTML(true));
        // The click that took the focus reaches the button now: it opens nothing.
        EXPECT_TRUE(PVLLegacyTriggerInformation::skipFlag());
        info->showInformationForGestureWithButton(button);
        EXPECT_FALSE(info->attachedWindow());
        EXPECT_FALSE(PVLLegacyTriggerInformation::skipFlag());
        // Nothing pending clears a flag set later (by the Touch Bar check).
        PVLLegacyTriggerInformation::setSkipFlag();
        // The focus loss allows a limited time for its click. That click has already come and used
        // up the flag, so letting the whole time pass must not clear a flag set for another
        // reason.
        advance(PVLLegacyTriggerInformation::kResignKeyClickWindow);
        EXPECT_TRUE(PVLLegacyTriggerInformation::skipFlag());
        // Clears the flag so the next case can open its panel.
        PVLLegacyTriggerInformation::allowOpenAgain();
    }
    PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary = nullptr;
}

TEST_F(LegacyInformationPanelTest, AfterAFocusLossTheNextRequestOpensAgainOnceTheClickHasHadItsTime)
{
    // Lost to the window and no click followed: the flag goes when the time is up.
    info->showInformationForGestureIDReally(5, QPoint(300, 200));
    processEvents();
    ASSERT_TRUE(info->attachedWindow());
    wc->window()->activateWindow();
    processEvents();
    EXPECT_FALSE(info->attachedWindow());
    // Checks both sides of the limit: a tenth of a second before it the flag still stands, and
    // once the remaining tenth has passed it is gone.
    advance(PVLLegacyTriggerInformation::kResignKeyClickWindow - 0.1);
    EXPECT_TRUE(PVLLegacyTriggerInformation::skipFlag());
    advance(0.1);
    EXPECT_FALSE(PVLLegacyTriggerInformation::skipFlag());
    info->showInformationForGestureWithButton(button);
    EXPECT_TRUE(info->attachedWindow());

    // The flag already set by the Touch Bar check stays set after a focus loss, for the
    // next request to clear.
    PVLLegacyTriggerInformation::setSkipFlag();
    // Lets the panel opened just above become active first. Otherwise activating the main window
    // would not count as a loss of focus.
    processEvents();
    wc->window()->activateWindow();
    processEvents();
    EXPECT_FALSE(info->attachedWindow());
    advance(1);
    EXPECT_TRUE(PVLLegacyTriggerInformation::skipFlag());

    // A panel closed by a second click or by command sets no flag.
    PVLLegacyTriggerInformation::allowOpenAgain();
    info->showIcons(QPoint(400, 200));
    processEvents();
    ASSERT_TRUE(info->attachedWindow());
    // The same request again acts as a toggle and closes the panel. The user asked for this, so no
    // click is waiting to be swallowed and the flag stays clear.
    info->showIcons(QPoint(400, 200));
    processEvents();
    EXPECT_FALSE(info->attachedWindow());
    EXPECT_FALSE(PVLLegacyTriggerInformation::skipFlag());
    info->showInformationForGestureWithButton(button);
    processEvents();
    wc->operations().performAction(QStringLiteral("closeAttachedWindow"));
    processEvents();
    EXPECT_FALSE(info->attachedWindow());
    EXPECT_FALSE(PVLLegacyTriggerInformation::skipFlag());
}

TEST_F(LegacyInformationPanelTest, ThePanelStaysInsideTheWindowBesideItsPoint)
{
    const QSize window(800, 500);
    // frameFor computes from its arguments, so no panel is needed. There is room here, so the
    // frame starts at x = 100, and its height of 200 centred on y = 250 puts the top at 150.
    const QRect right =
        PVLAttachedWindow::frameFor(QSize(300, 200), QPoint(100, 250), window, PVLAttachedWindow::Right, 27);
    EXPECT_EQ(right.left(), 100);
    EXPECT_EQ(right.top() + right.height() / 2, 250);
    // Placed plainly, a panel 300 wide to the left of x = 50 would start at about -250, and
    // centring it on y = 10 would put its top at -90. It has to be pushed back inside on both
    // axes.
    const QRect left = PVLAttachedWindow::frameFor(QSize(300, 200), QPoint(50, 10), window, PVLAttachedWindow::Left, 8);
    EXPECT_TRUE(QRect(QPoint(), window).contains(left)) << left.x() << "," << left.y();
}

TEST_F(LegacyInformationPanelTest, TheIconCollectionTogglesAndItsLinksGiveOnlyTheProgramsIcons)
{
    info->showIcons(QPoint(400, 200));
    ASSERT_TRUE(info->attachedWindow());
    EXPECT_TRUE(info->webInfoView()->drawsBackground());
    const QString page = info->webInfoView()->shownHTML();
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"pvl-icon:/icons/")));
    // Dropping the earlier calls ensures that the forced Touch Bar refresh checked below was
    // caused by closing the collection.
    calls.list.clear();
    info->showIcons(QPoint(400, 200));
    EXPECT_FALSE(info->attachedWindow());
    EXPECT_TRUE(calls.list.contains(QStringLiteral("touchBar showTouchbarForCurrentAppForceUpdate 1")))
        << calls.list.join(',').toStdString();

    const int start = page.indexOf(QStringLiteral("pvl-icon:"));
    // Cuts the first icon link out of the page, from its scheme up to the quote that ends the
    // attribute, so a link the page really offers is tested.
    const QString link = page.mid(start, page.indexOf(QLatin1Char('"'), start) - start);
    EXPECT_FALSE(PVLLegacyTriggerInformation::iconForLink(QUrl(link)).isNull()) << link.toStdString();
    // The three links name a path outside the icon folder, a path that climbs out of it, and a
    // different scheme. Each must give a null icon.
    for (const char* bad : {"pvl-icon:/etc/passwd", "pvl-icon:/icons/../images/x.png", "file:///icons/a.png"})
        EXPECT_TRUE(PVLLegacyTriggerInformation::iconForLink(QUrl(QLatin1String(bad))).isNull()) << bad;
}

TEST_F(LegacyInformationPanelTest, AChosenIconIsStoredOnTheSelectedRowAtMostHundredByHundred)
{
    wc->selectTouchBarTab();
    QTreeView* table = wc->tableView(10);
    ASSERT_TRUE(table);
    table->setCurrentIndex(table->model()->index(0, 0));
    Gesture* row = wc->currentlySelectedObject();
    ASSERT_TRUE(row);
    struct Case
    {
        QSize size;
        QSize stored;
    };
    // Large images shrink with their proportions kept: 400 by 200 is divided by 4 to give 100 by
    // 50. Smaller ones are not enlarged, and one exactly at the limit keeps its size.
    for (const Case& c : {Case{{400, 200}, {100, 50}}, Case{{60, 80}, {60, 80}}, Case{{100, 100}, {100, 100}}}) {
        QImage image(c.size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        calls.list.clear();
        wc->userDidSelectIcon(image);
        // The row holds the icon as PNG data, so it is decoded again to check the size that was
        // actually stored.
        const QImage stored = QImage::fromData(row->icondata(), "PNG");
        EXPECT_EQ(stored.size(), c.stored);
        EXPECT_TRUE(calls.list.isEmpty()); // the follow-up runs on the next turn
        // Advancing by zero runs what is already due without letting time pass, which is enough
        // for the deferred Touch Bar update.
        advance(0);
        processEvents();
        EXPECT_TRUE(
            calls.list.contains(QStringLiteral("touchBar updateTouchBarItemWithUUID ") + row->uniqueIdentifier()))
            << calls.list.join(',').toStdString();
    }
    EXPECT_TRUE(context->hasChanges()); // saved by the next save
}

} // namespace
