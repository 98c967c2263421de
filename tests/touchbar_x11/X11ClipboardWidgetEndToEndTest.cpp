// End to end, the bar's clipboard and emoji widgets in the running program on a real X
// display (Xvfb with openbox): texts set with xclip become clips on the strip (xwd
// screenshots), clicks (xdotool) on a clip's text and on an emoji paste them into the
// focused entry of gtk3-widget-factory (its text read through AT-SPI with pyatspi), the
// earlier clipboard content comes back after a paste with restore on, and "Just Copy"
// leaves the clip on the clipboard (xclip -o). An emoji goes into the entry and into an
// xterm (running cat into a file) and leaves the user's clipboard and history as they were.

#include "PvlClipHistory.h"
#include "PvlStripProgram.h"

#include "model/Trait.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>

namespace {

constexpr qint64 kTouchBarClass = 12;
constexpr qint64 kEmojiWidget = 640;
constexpr qint64 kClipboardWidget = 668;
const QRgb kClipColour = qRgb(0, 150, 150);
const QRgb kBackColour = qRgb(200, 0, 200);

QString colourString(QRgb c)
{
    return QStringLiteral("%1, %2, %3, 255").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Prints the text of the focused editable text of the app (after giving the first
// editable text the focus when asked to), or nothing.
const char* const kEntryScript = R"(
import pyatspi, sys
pid, focus = int(sys.argv[1]), sys.argv[2] == "focus"
def walk(node, depth=0):
    yield node
    if depth > 40:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)
for app in pyatspi.Registry.getDesktop(0):
    if app is None or app.get_process_id() != pid:
        continue
    for node in walk(app):
        states = node.getState()
        if node.getRoleName() != "text" or not states.contains(pyatspi.STATE_EDITABLE):
            continue
        if not states.contains(pyatspi.STATE_SHOWING):
            continue
        if focus:
            node.queryEditableText().setTextContents("")
            node.queryComponent().grabFocus()
            print("focused", flush=True)
            sys.exit(0)
        if states.contains(pyatspi.STATE_FOCUSED):
            print("text:" + node.queryText().getText(0, -1), flush=True)
            sys.exit(0)
)";

class X11ClipboardWidgetEndToEndTest : public PvlStripProgramTest
{
protected:
    // The emoji widget first (its back button in its colour, the favourite "😀" next to
    // it), then the clipboard widget.
    void writeWidgets(const QVariantMap& clipboardSettings)
    {
        writeStore([&](pvl::ObjectContext& store, Preset* master, APP* global) {
            const auto item = [&](qint64 type, const QString& name, const QVariantMap& settings, qint64 order) {
                Gesture* g = PvlRows::addTrigger(store, global, master, type, kTouchBarClass, 0);
                g->setDesc(name);
                g->setEnabledNew(true);
                g->setOrder(order);
                Trait* t = store.insert<Trait>();
                t->setBezierPath(QJsonDocument::fromVariant(settings).toJson());
                g->setTrait(t);
            };
            item(kEmojiWidget, "Emoji",
                 {{"PVLTBWidgetWidth", 200},
                  {"PVLTouchBarFavoriteEmoji", "😀"},
                  {"PVLTouchBarHideRecentlyUsedEmoji", true},
                  {"PVLTouchBarButtonColor", colourString(kBackColour)}},
                 1);
            QVariantMap clips{{"PVLTBWidgetWidth", 700},
                              {"PVLTouchBarClipboardManagerShowNormalItems", 10},
                              {"PVLTouchBarClipboardManagerShowFavoriteItems", 10},
                              {"PVLTouchBarClipboardMaxChars", 40},
                              {"PVLTouchBarButtonColor", colourString(kClipColour)}};
            clips.insert(clipboardSettings);
            item(kClipboardWidget, "Clips", clips, 2);
        });
    }

    QImage screenshot(const QString& name) { return pvlWindowShot(display, strip, pivolan.home.path(), name); }

    // The runs of strip columns whose lower row has the colour, left to right.
    static QList<std::pair<int, int>> runs(const QImage& shot, QRgb colour)
    {
        QList<std::pair<int, int>> out;
        const int row = kStripHeight - 3;
        for (int x = 0; x < shot.width() && row < shot.height(); ++x) {
            const QRgb p = shot.pixel(x, row);
            const bool in = qAbs(qRed(p) - qRed(colour)) < 6 && qAbs(qGreen(p) - qGreen(colour)) < 6 &&
                qAbs(qBlue(p) - qBlue(colour)) < 6;
            if (!in)
                continue;
            if (!out.isEmpty() && out.last().second == x - 1)
                out.last().second = x;
            else
                out << std::pair<int, int>{x, x};
        }
        return out;
    }
    // Waits until the strip shows `count` runs of the colour.
    QList<std::pair<int, int>> waitForRuns(QRgb colour, qsizetype count, const QString& name)
    {
        QList<std::pair<int, int>> r;
        ProgramUnderTest::waitUntil([&] {
            r = runs(screenshot(name), colour);
            return r.size() == count;
        });
        return r;
    }

    void clickAt(int stripX)
    {
        const int left = (kScreenWidth - kStripWidth) / 2;
        const int top = kScreenHeight - kStripHeight;
        ASSERT_TRUE(display.run("xdotool",
                                {"mousemove", "--sync", QString::number(left + stripX),
                                 QString::number(top + kStripHeight / 2), "click", "1"}));
    }

    // xclip owns the clipboard with the text (in the foreground, until another client
    // takes the clipboard over).
    void setClipboard(const QString& text)
    {
        QProcess* xclip = display.startClient("xclip", {"-quiet", "-selection", "clipboard"});
        ASSERT_NE(xclip, nullptr);
        xclip->write(text.toUtf8());
        xclip->closeWriteChannel();
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return clipboard() == text; }));
    }
    QString clipboard() { return display.run("xclip", {"-o", "-selection", "clipboard"}).value_or(QString()); }

    // Starts the widget factory and gives its first entry the focus.
    void startFactory()
    {
        factory = display.startClient("gtk3-widget-factory");
        ASSERT_NE(factory, nullptr);
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return entryScript("focus") == "focused"; }))
            << "gtk3-widget-factory's entry through AT-SPI";
    }
    QString entryScript(const QString& mode)
    {
        return display.run("/usr/bin/python3", {"-c", kEntryScript, QString::number(factory->processId()), mode})
            .value_or(QString())
            .trimmed();
    }
    // Waits until the focused entry holds the text.
    QString waitForEntry(const QString& text)
    {
        QString now;
        ProgramUnderTest::waitUntil([&] {
            now = entryScript("read");
            return now == "text:" + text;
        });
        return now.mid(5);
    }

    // The program with the widgets, the factory's entry focused, and two texts copied
    // with xclip, each shown as a pill of the row (its icon and its text run), newest
    // first; the four runs, or fewer when they did not show.
    QList<std::pair<int, int>> startWithTwoClips(const QVariantMap& settings, const QString& older,
                                                 const QString& newer)
    {
        writeWidgets(settings);
        startProgram();
        startFactory();
        setClipboard(older);
        if (waitForRuns(kClipColour, 2, "one").size() != 2)
            return {};
        setClipboard(newer);
        return waitForRuns(kClipColour, 4, "two");
    }

    // The clips of the history, newest first, read with sqlite3.
    QStringList clips() { return pvlClipHistory(display, pivolan.dataHome()); }

    QProcess* factory = nullptr;
};

TEST_F(X11ClipboardWidgetEndToEndTest, ClipsFromXclipShowOnTheStripAndClicksPasteThemAndEmojiIntoAnEntry)
{
    // Each text set on the clipboard becomes a pill of the row: its icon and its text.
    const auto pills =
        startWithTwoClips({{"PVLTouchBarClipboardManagerMovePastedToFront", true}}, "first clip", "second clip");
    ASSERT_EQ(pills.size(), 4) << pivolan.logLines().join('\n').toStdString();
    // Newest first; the text button wider than the icon and titled in white.
    EXPECT_GT(pills[3].second - pills[3].first, pills[2].second - pills[2].first);
    const QImage two = screenshot("two");
    int light = 0;
    for (int x = pills[1].first; x <= pills[1].second; ++x)
        for (int y = 0; y < kStripHeight; ++y)
            light += qGray(two.pixel(x, y)) > 200;
    EXPECT_GT(light, 10) << "the clip's text";

    // A click on the older clip's text pastes it into the focused entry.
    clickAt((pills[3].first + pills[3].second) / 2);
    EXPECT_EQ(waitForEntry("first clip"), "first clip") << pivolan.logLines().join('\n').toStdString();

    // The favourite emoji follows the back button.
    const auto back = waitForRuns(kBackColour, 1, "emoji");
    ASSERT_EQ(back.size(), 1);
    clickAt(back[0].first + 45 + 22);
    EXPECT_EQ(waitForEntry("first clip😀"), "first clip😀") << pivolan.logLines().join('\n').toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11ClipboardWidgetEndToEndTest, RestoreBringsTheEarlierContentBackAndJustCopyLeavesTheClip)
{
    const auto pills =
        startWithTwoClips({{"PVLTouchBarClipboardManagerRestoreContent", true}}, "kept clip", "earlier content");
    ASSERT_EQ(pills.size(), 4) << pivolan.logLines().join('\n').toStdString();

    clickAt((pills[3].first + pills[3].second) / 2);
    EXPECT_EQ(waitForEntry("kept clip"), "kept clip") << pivolan.logLines().join('\n').toStdString();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return clipboard() == "earlier content"; }))
        << clipboard().toStdString();

    // The clip's menu: its icon opens it; the fourth of the six paste buttons copies.
    clickAt((pills[2].first + pills[2].second) / 2);
    const auto menu = waitForRuns(kClipColour, 6, "menu");
    ASSERT_EQ(menu.size(), 6) << pivolan.logLines().join('\n').toStdString();
    clickAt((menu[3].first + menu[3].second) / 2);
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return clipboard() == "kept clip"; })) << clipboard().toStdString();
    // Nothing was pasted, and the row is back.
    EXPECT_EQ(waitForRuns(kClipColour, 4, "back").size(), 4);
    EXPECT_EQ(entryScript("read"), "text:kept clip");
}

TEST_F(X11ClipboardWidgetEndToEndTest, AnEmojiGoesIntoAnEntryAndAnXtermAndTheUsersClipboardStays)
{
    const QString emoji = QString::fromUtf8("\U0001F600");
    writeWidgets({});
    startProgram();
    startFactory();
    setClipboard("the user's own text");
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return clips().value(0) == "the user's own text"; }))
        << pivolan.logLines().join('\n').toStdString();
    const auto back = waitForRuns(kBackColour, 1, "emoji");
    ASSERT_EQ(back.size(), 1);
    const int emojiX = back[0].first + 45 + 22;

    // Into the widget factory's entry; the user's text is on the clipboard again.
    clickAt(emojiX);
    EXPECT_EQ(waitForEntry(emoji), emoji) << pivolan.logLines().join('\n').toStdString();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return clipboard() == "the user's own text"; }))
        << clipboard().toStdString();

    // Into a stock xterm, which pastes only the PRIMARY selection (Control+V would type
    // a ^V there): cat, on a terminal that hands each byte over at once, writes what
    // arrived into a file.
    const QString received = pivolan.home.path() + "/received";
    QProcess* xterm = display.startClient("xterm",
                                          {"-u8", "-T", "pvl emoji term", "-geometry", "60x10+300+300", "-e", "sh",
                                           "-c", "stty -icanon -echo; exec cat > \"$0\"", received});
    ASSERT_NE(xterm, nullptr);
    QString term;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        term = display.run("xdotool", {"search", "--onlyvisible", "--name", "^pvl emoji term$"})
                   .value_or("")
                   .section('\n', 0, 0);
        return !term.isEmpty() && display.focusWindow(term, 2000);
    }));
    // The program saw the terminal come to the front.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return command("get_string_variable", "{'variableName': <'PVLActiveAppBundleIdentifier'>}")
            .contains("xterm", Qt::CaseInsensitive);
    }));
    clickAt(emojiX);
    const auto arrived = [&] {
        QFile f(received);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return arrived() == emoji; })) << arrived().toStdString();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return clipboard() == "the user's own text"; }))
        << clipboard().toStdString();

    // A later copy is recorded after the pastes: the emoji never entered the history.
    setClipboard("a later copy");
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return clips().value(0) == "a later copy"; }));
    EXPECT_EQ(clips(), (QStringList{"a later copy", "the user's own text"}))
        << pivolan.logLines().join('\n').toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
