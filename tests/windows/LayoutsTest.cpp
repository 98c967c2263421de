// Window layouts: which windows a description covers and with which keys, the four
// matching passes over simulated applications' windows, the frame rule and the fuzzy
// document score.

#include "WindowsTestSupport.h"

#include "windows/VXWindowLayouts.h"
#include "PvlRunTool.h"

#include <QJsonDocument>
#include <QProcess>

namespace {

using pvl::AXElement;
using M = QVariantMap;
namespace L = VXWindowLayouts;

// Runs the layout code against a simulated desktop with one screen. Tests put windows on the
// desktop, let the handler describe or restore them, and read the result back from the desktop's
// frames and its record of accessibility calls. The pure matching and text rules need no desktop
// and are tested by plain LayoutRulesTest cases further down.
class LayoutsTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, and the screens are in place before the handler is
        // made.
        WindowsTest::SetUp();
        desktop.setScreens(layouts::one());
        makeHandler();
    }
    // A standard window (it has a close button) of the app.
    AXElement window(qint64 pid, const QString& app, qint64 number, const QRectF& frame, const QString& title,
                     const QString& document = {})
    {
        // Runs once per window, so a test with several windows of pid 10 launches the same
        // application again with equal data.
        desktop.launchApplication(pvl::RunningApplication{"org.example." + app, app, pid, "/usr/bin/" + app});
        desktop.addWindow(pvl::WindowInfo{number, pid, title, frame});
        // The close button is what makes the window a standard one. Windows added without this
        // helper have none and fall under the stricter title rule.
        desktop.addAXChild(number, "AXButton", QRectF(frame.topLeft(), QSizeF(12, 12)), "AXCloseButton");
        // An empty document sets no override, so the window has no document attribute instead of
        // an empty one.
        if (!document.isEmpty())
            desktop.setWindowAttributeOverride(number, "AXDocument", document);
        // The element is identified by kind, pid and number, so a test can compare it with the one
        // a description carries.
        return AXElement{AXElement::Kind::Window, pid, number};
    }
    // Keeps the layout's order and its duplicates; callers that don't care about order sort the
    // result themselves.
    QStringList titles(const QList<QVariantMap>& layout)
    {
        QStringList out;
        for (const QVariantMap& d : layout)
            out << L::text(d, L::kWindowName);
        return out;
    }
};

} // namespace

TEST_F(LayoutsTest, DescriptionsSkipSmallShortTitledFixedAndOwnWindows)
{
    // The size limits from both sides: 65 by 24 is described, while a width of 64 or a height of
    // 23 is not. Windows 2 and 3 each fail in one dimension only, so each limit is tested on its
    // own.
    window(10, "Editor", 1, {100, 100, 65, 24}, "just big enough");
    window(10, "Editor", 2, {100, 100, 64, 400}, "too narrow");
    window(10, "Editor", 3, {100, 100, 400, 23}, "too low");
    window(10, "Editor", 4, {100, 100, 400, 300}, ""); // a standard window may be untitled
    // Windows without a close button need a title of two characters at least.
    for (const auto& [number, title] : {std::pair{5, ""}, {6, "x"}, {7, "ok"}}) {
        // These windows belong to pid 10, which the calls above have launched. All are 300 by 300,
        // so only the title decides: "" and "x" are dropped, "ok" stays.
        desktop.addWindow(pvl::WindowInfo{number, 10, title, {200, 200, 300, 300}});
    }
    // Size, title and close button are all acceptable here, so the fixed position set below is the
    // only reason to leave this window out.
    window(10, "Editor", 8, {100, 100, 400, 300}, "fixed");
    pvl::SimDesktop::WindowBehaviour fixed;
    fixed.positionSettable = false;
    desktop.setWindowBehaviour(8, fixed);
    // Large, titled and with a close button, so only its application can exclude it.
    window(20, "Pivolan", 9, {0, 0, 500, 500}, "Preferences");

    const QList<QVariantMap> layout = handler->generateAllWindowLayoutDescription(false);
    QStringList got = titles(layout);
    // Sorted because the order of descriptions is not under test; the untitled window 4 comes
    // first as the empty string.
    got.sort();
    EXPECT_EQ(got, QStringList({"", "just big enough", "ok"}));
    for (const QVariantMap& d : layout)
        EXPECT_FALSE(d.contains(L::kAxRef));
}

TEST_F(LayoutsTest, ADescriptionCarriesFrameTextsAndTheLiveElementWhenAsked)
{
    // The fraction in x shows that frame texts keep 12.5 while whole numbers are written without
    // decimals.
    const AXElement w = window(10, "Editor", 1, {12.5, 40, 800, 600}, "notes.txt", "file:///home/u/notes.txt");
    desktop.setWindowAttributeOverride(1, "AXDescription", "main");
    const QList<QVariantMap> layout = handler->generateAllWindowLayoutDescription(true);
    ASSERT_EQ(layout.size(), 1);
    const QVariantMap d = layout.first();
    // The keys are spelled out instead of taken from the L constants, so a changed key name, which
    // would make stored layouts unreadable, fails here.
    EXPECT_EQ(d.value("size"), "{800, 600}");
    EXPECT_EQ(d.value("position"), "{12.5, 40}");
    EXPECT_EQ(d.value("windowName"), "notes.txt");
    EXPECT_EQ(d.value("role"), "AXWindow");
    EXPECT_EQ(d.value("document"), "file:///home/u/notes.txt");
    EXPECT_EQ(d.value("desc"), "main");
    EXPECT_EQ(d.value("parentTitle"), "Editor");
    EXPECT_FALSE(d.contains("topLevelDesc")); // attributes the window lacks stay absent
    EXPECT_EQ(d.value("axRef").value<AXElement>(), w);

    // The stored form (as action 268 keeps it) is plain JSON an outside reader accepts.
    QVariantList stored;
    // Asks for descriptions without the live element, which has no JSON form.
    for (const QVariantMap& x : handler->generateAllWindowLayoutDescription(false))
        stored << x;
    const QByteArray json = QJsonDocument::fromVariant(stored).toJson(QJsonDocument::Compact);
    // An independent parser reads the bytes, so the check does not rest on Qt accepting its own
    // output.
    const PvlToolRun tool = pvlRunTool("python3", {"-m", "json.tool"}, json);
    ASSERT_TRUE(tool.ok()) << tool.describe();
    // The space after the colon comes from json.tool: the compact text passed in has none, so
    // finding it shows that the tool parsed and rewrote the data.
    EXPECT_TRUE(tool.out.contains("\"parentTitle\": \"Editor\""));
}

TEST_F(LayoutsTest, RestorePutsWindowsBackPassByPass)
{
    // Two documents of one app whose titles changed since, a window of an app that is
    // gone, one already in place and one matched by title and app.
    window(10, "Editor", 1, {500, 500, 300, 200}, "renamed a", "file:///d/a.txt");
    window(10, "Editor", 2, {600, 600, 300, 200}, "renamed b", "file:///d/b.txt");
    window(30, "Viewer", 3, {0, 30, 400, 400}, "photo");
    window(40, "Term", 4, {700, 100, 500, 300}, "shell");
    window(40, "Term", 5, {702, 101, 499, 302}, "shell"); // within 2 points of the saved frame
    // Neither the "Mail" entry, which has no running application, nor the closing plain string,
    // which is no description at all, may stop the other entries from being restored.
    const QVariantList saved{
        M{{"windowName", "a"},
          {"parentTitle", "Editor"},
          {"document", "file:///d/a.txt"},
          {"size", "{400, 300}"},
          {"position", "{10, 30}"}},
        M{{"windowName", "b"},
          {"parentTitle", "Editor"},
          {"document", "file:///d/b.txt"},
          {"size", "{410, 310}"},
          {"position", "{20, 40}"}},
        M{{"windowName", "gone"}, {"parentTitle", "Mail"}, {"size", "{900, 900}"}, {"position", "{1, 1}"}},
        M{{"windowName", "shell"}, {"parentTitle", "Term"}, {"size", "{500, 300}"}, {"position", "{700, 100}"}},
        M{{"windowName", "shell"}, {"parentTitle", "Term"}, {"size", "{500, 300}"}, {"position", "{700, 100}"}},
        QString("not a description"),
    };
    // Drops the calls recorded while the windows were set up, so the count below covers the
    // restore alone.
    desktop.clearAXCalls();
    handler->restoreLayout(saved);
    EXPECT_EQ(desktop.windowFrame(1), QRectF(10, 30, 400, 300));
    EXPECT_EQ(desktop.windowFrame(2), QRectF(20, 40, 410, 310));
    EXPECT_EQ(desktop.windowFrame(3), QRectF(0, 30, 400, 400)); // the gone app's window found nothing
    // One Term window counted as in place; the other saved one took the other window.
    const QRectF w4 = desktop.windowFrame(4), w5 = desktop.windowFrame(5);
    // Both outcomes are accepted, as the two saved entries are equal. Either window 5 counts as in
    // place, being off by 2, 1, 1 and 2 points, and stays, or it is moved to the exact saved
    // frame. Window 4 keeps its frame either way.
    EXPECT_TRUE((w4 == QRectF(700, 100, 500, 300) && w5 == QRectF(702, 101, 499, 302)) ||
                (w5 == QRectF(700, 100, 500, 300) && w4 == QRectF(700, 100, 500, 300)));
    // Counts position writes to window 3. The frame check above would not notice a write of the
    // same value.
    int moves = 0;
    for (const auto& c : desktop.axCalls())
        moves += c.op == "set" && c.attribute == "AXPosition" && c.element.id == 3;
    EXPECT_EQ(moves, 0);
}

TEST_F(LayoutsTest, WrongKindsReadAsAbsentAndAFramelessSavedWindowMovesNothing)
{
    // One window serves all inputs, so none of them may move it: a text, a number, a map in place
    // of the list, an entry without a frame, and an entry with a numeric name and a list as
    // position. The last has a valid size of 1 by 1, which must not be applied without a position.
    window(10, "Editor", 1, {500, 500, 300, 200}, "a");
    for (const QVariant& layout :
         {QVariant(QString("[]")), QVariant(42), QVariant(QVariantMap{}),
          QVariant(QVariantList{M{{"windowName", "a"}, {"parentTitle", "Editor"}}}),
          QVariant(QVariantList{
              M{{"windowName", 5}, {"parentTitle", "Editor"}, {"size", "{1, 1}"}, {"position", QVariantList{}}}})}) {
        handler->restoreLayout(layout);
        EXPECT_EQ(desktop.windowFrame(1), QRectF(500, 500, 300, 200));
    }
}

TEST(LayoutRulesTest, TheFourMatchersAsATable)
{
    // The saved window of nearly every row; the maps below are candidates that differ from it in
    // document, title or application.
    const M s{{"windowName", "Report"}, {"parentTitle", "Editor"}, {"document", "file:///d/x/report.txt"}};
    const M sameDoc{{"windowName", "other"}, {"parentTitle", "Editor"}, {"document", "file:///d/x/report.txt"}};
    const M sameFolder{{"windowName", "other"}, {"parentTitle", "Editor"}, {"document", "file:///d/x/notes.txt"}};
    const M elsewhere{{"windowName", "other"}, {"parentTitle", "Editor"}, {"document", "file:///e/notes.txt"}};
    const M untitled{{"parentTitle", "Editor"}};
    const M sameTitle{{"windowName", "Report"}, {"parentTitle", "Editor"}};
    const M otherApp{{"windowName", "Report"}, {"parentTitle", "Viewer"}};
    const M noApp{{"windowName", "Report"}};
    // Each row gives one matcher a candidate c and the windows of the saved window's application.
    // That list matters: sameFolder is accepted in pass 1 when alone, but refused once sameDoc is
    // listed too, because the exact document is then open in another window.
    const struct
    {
        const char* what;
        int accuracy;
        M c;
        QList<QVariantMap> sameApp;
        bool expected;
    } rows[] = {
        {"1: same document", 1, sameDoc, {sameDoc}, true},
        {"1: another app", 1, otherApp, {}, false},
        {"1: the document is shown elsewhere", 1, sameFolder, {sameFolder, sameDoc}, false},
        {"1: a document in the same folder", 1, sameFolder, {sameFolder}, true},
        {"1: a document elsewhere, other title", 1, elsewhere, {elsewhere}, false},
        {"1: an untitled window", 1, untitled, {untitled}, true},
        {"1: the same title, no app named", 1, noApp, {}, true},
        {"2: title and app", 2, sameTitle, {sameTitle}, true},
        {"2: title without app", 2, noApp, {}, false},
        {"3: no window of the app", 3, noApp, {}, true},
        {"3: the closest document wins", 3, sameFolder, {sameFolder, elsewhere}, true},
        {"3: a farther document loses", 3, elsewhere, {sameFolder, elsewhere}, false},
        {"3: another app", 3, otherApp, {sameFolder}, false},
        {"4: same app", 4, untitled, {untitled}, true},
        {"4: no app named", 4, noApp, {}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Accuracies count from 1 and the matcher table from 0, hence the subtraction.
        EXPECT_EQ(L::kMatchers[r.accuracy - 1](s, r.c, r.sameApp), r.expected);
    }
    // A saved window without a document takes the first window of its app in pass 3.
    EXPECT_TRUE(L::shouldRestoreAccuracy3(M{{"parentTitle", "Editor"}}, untitled, {sameFolder, untitled}));
}

TEST(LayoutRulesTest, FuzzyScoreAndFrameTexts)
{
    // The score is 1 for equal texts and 0 when either one is empty.
    EXPECT_DOUBLE_EQ(L::fuzzyScore("abc", "abc"), 1);
    EXPECT_DOUBLE_EQ(L::fuzzyScore("", "abc"), 0);
    EXPECT_DOUBLE_EQ(L::fuzzyScore("abc", ""), 0);
    // Three edits turn "kitten" into "sitting" (k to s, e to i, an added g). Divided by the longer
    // length, 7, and taken from 1, that gives about 0.571.
    EXPECT_DOUBLE_EQ(L::fuzzyScore("kitten", "sitting"), 1 - 3.0 / 7);
    EXPECT_DOUBLE_EQ(L::fuzzyScore("sitting", "kitten"), L::fuzzyScore("kitten", "sitting"));
    // One differing character out of 16 must score higher than a path that shares little but its
    // ending.
    EXPECT_GT(L::fuzzyScore("/d/report-v2.txt", "/d/report-v3.txt"), L::fuzzyScore("/d/report-v2.txt", "/e/x.txt"));

    EXPECT_EQ(L::writePair(800, 600.5), "{800, 600.5}");
    // Spaces around the numbers, exponents and signs are accepted: 1e2 reads as 100.
    EXPECT_EQ(L::parsePair(" {1e2 , -3}"), QPointF(100, -3));
    // Refused are missing braces, too few or too many numbers, and text or nan where a finite
    // number is needed.
    for (const char* bad : {"", "{1}", "{a, b}", "{1, 2, 3}", "{nan, 1}", "1, 2"})
        EXPECT_FALSE(L::parsePair(bad)) << bad;
    // All four values are off by exactly 2 points, so the limit itself still counts as in place;
    // below, 2.5 in one value is enough to fail.
    EXPECT_TRUE(L::alreadyInPlace(M{{"size", "{100, 100}"}, {"position", "{0, 0}"}},
                                  M{{"size", "{102, 98}"}, {"position", "{-2, 2}"}}));
    EXPECT_FALSE(L::alreadyInPlace(M{{"size", "{100, 100}"}, {"position", "{0, 0}"}},
                                   M{{"size", "{100, 100}"}, {"position", "{0, 2.5}"}}));
}
