// The clipboard window on the offscreen platform: its frame memory, its key monitor, its
// closing, and the clip list with its search, favourites, cells and selection order.

#include "ClipboardManagerTestSupport.h"

#include "clipboard/PVLClipSearch.h"
#include "clipboard/PVLClipboardWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace {

using pvl::Pasteboard;

// The fixture adds shortcuts to the manager fixture so that a test can reach the window, its list
// and its search in one call. Everything goes through window(), which makes the manager on first
// use. Tests change the list with search() or the favourites button and read the result back with
// listed(), while those about focus call activate() first. Tests that need particular clips call
// makeManager() themselves before adding them.
class ClipboardWindowTest : public ClipboardManagerFixture
{
protected:
    // The manager is made only if there is none, so a test can put its own in place first, as the
    // frame test does after a reset. instantiateOverviewVC() runs at every call, and tests hold
    // references to the view controller across such calls, so a repeated call must keep the
    // existing one.
    PVLClipboardManagerWC& window()
    {
        if (!manager)
            makeManager();
        manager->instantiateOverviewVC();
        return *manager->clipboardWC();
    }
    PVLClipListModel& list() { return window().overviewVC()->clipboardArrayController(); }
    // Gives the preview texts in row order, after the search and the favourites toggle have been
    // applied, so one comparison checks both the contents and the sorting.
    QStringList listed()
    {
        QStringList out;
        for (const PVLClipPtr& clip : list().arrangedObjects())
            out << clip->previewText;
        return out;
    }
    // Hands the term straight to the view controller without typing it into the search field.
    void search(const QString& term) { window().overviewVC()->searchTextChanged(term); }
    // Makes the window the application's active window, as a click into it would.
    void activate()
    {
        PVLClipboardManagerWC& wc = window();
        wc.showWindow();
        QApplication::setActiveWindow(wc.window());
        // Activation reaches the window through events, so they are processed before the test
        // looks at the focus or at the key monitor.
        processEvents();
    }
    int closedPosts = 0;
};

TEST_F(ClipboardWindowTest, TheFrameIsKeptWhenTheWindowClosesAndUsedWhenItIsLoadedAgain)
{
    // Nothing has been saved yet in this test, so the window takes the default frame.
    EXPECT_EQ(window().frame(), PVLClipboardManagerWC::kDefaultFrame);
    window().setFrame(QRectF(100, 120, 640, 400));
    window().showWindow();
    window().close();
    // The saved form is origin first, then size: x 100, y 120, width 640 and height 400 become two
    // pairs inside an outer pair of braces.
    EXPECT_EQ(defaults->stringForKey(PVLClipboardManagerWC::kFrameKey), "{{100, 120}, {640, 400}}");
    EXPECT_TRUE(window().closed());
    // The old manager goes before the new one is made. The second one can then know the frame only
    // from the defaults, which outlive it.
    manager.reset();
    manager = std::make_unique<PVLClipboardManager>(neighbours(), store.get());
    EXPECT_EQ(window().frame(), QRectF(100, 120, 640, 400));
}

TEST_F(ClipboardWindowTest, OneKeyMonitorWhileActiveAndNoneAfter)
{
    makeManager();
    addClip(text("a clip"));
    activate();
    PVLClipboardManagerWC& wc = window();
    ASSERT_TRUE(wc.isKeyWindow());
    PVLClipboardKeyMonitor* monitor = wc.keyMonitor();
    ASSERT_NE(monitor, nullptr);
    // The window is already key, so this is a repeated notice. The same pointer afterwards shows
    // that the monitor was kept and not replaced or doubled.
    wc.windowDidBecomeKey();
    EXPECT_EQ(wc.keyMonitor(), monitor);
    // There may be no focus widget, in which case the events go to the window itself.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : wc.window();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(target, &key);
    // Qt passes a key press that a widget ignores on to its parents, so a count of exactly 1 also
    // means that one press is not counted again on the way up.
    EXPECT_EQ(monitor->keysSeen(), 1);
    // Escape closes the window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &escape);
    EXPECT_FALSE(wc.isVisible());
    // The resign notice is given by hand, so the removal of the monitor does not depend on when
    // the platform reports the loss of focus.
    wc.windowDidResignKey();
    EXPECT_EQ(wc.keyMonitor(), nullptr);
}

TEST_F(ClipboardWindowTest, LosingTheFocusClosesTheWindowWhenAskedAndPostsClosed)
{
    // The observer is added before the window is first shown, so a post made too early would show
    // up in the count as well.
    auto observer = pvl::ScopedObserver(center,
                                        center.addObserver(PVLClipboardCoreData::kClosedNotification, nullptr,
                                                           [this](const pvl::Notification&) { ++closedPosts; }));
    // With this setting the activation policy is Regular while the window is open and goes back to
    // Accessory once it has closed, which the last check of the test confirms.
    defaults->setBool(PVLClipboardManagerWC::kShowDockIconKey, true);
    activate();
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Regular);
    // Without the setting the window stays.
    window().windowDidResignKey();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(closedPosts, 0);
    defaults->setBool(PVLClipboardManagerWC::kHideOnBlurKey, true);
    // The window was told above that it is no longer key, so it is made active again before the
    // second loss of focus.
    activate();
    window().windowDidResignKey();
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(closedPosts, 1);
    // Closing through the loss of focus saves the frame just as a direct close does.
    EXPECT_FALSE(defaults->stringForKey(PVLClipboardManagerWC::kFrameKey).isEmpty());
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Accessory);
}

TEST_F(ClipboardWindowTest, TheSearchIgnoresCaseAndAccentsAndTakesTheTermAsText)
{
    makeManager();
    // The clips are added oldest first and the list shows the newest first, so the empty term
    // below expects them in reverse order.
    for (const char* preview : {"Crème Brûlée recipe", "CAFÉ au lait", "Straße 5", "axb", "ﬁne print", "plain"})
        addClip(text(QString::fromUtf8(preview)));
    struct Case
    {
        const char* term;
        QStringList found;
    };
    // Case, accents, ß against SS and the ﬁ ligature must all fold alike in term and preview.
    // "a.b" would find "axb" and "[" would be an invalid pattern if the term were read as a
    // regular expression. "au lait recipe" has its words in two different clips, so it finds
    // neither.
    const Case cases[] = {
        {"", {"plain", "ﬁne print", "axb", "Straße 5", "CAFÉ au lait", "Crème Brûlée recipe"}},
        {"creme brulee", {"Crème Brûlée recipe"}},
        {"BRÛLÉE", {"Crème Brûlée recipe"}},
        {"café", {"CAFÉ au lait"}},
        {"STRASSE", {"Straße 5"}},
        {"fine", {"ﬁne print"}},
        {"a.b", {}},
        {"[", {}},
        {"au lait recipe", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        search(QString::fromUtf8(c.term));
        EXPECT_EQ(listed(), c.found);
    }
    // The single character Ǆ decomposes to D, Z and a caron. The caron is dropped and the letters
    // are lowered, which leaves "dz" as two bytes.
    EXPECT_EQ(PVLClipSearch::folded(QString::fromUtf8("Ǆemal")), QByteArray("dzemal"));
}

TEST(ClipSearchTest, TermsAreFoundAnywhereInAPreviewAndNowhereElse)
{
    PVLClipSearch search;
    for (const char* preview : {"zq at start", "ends with qz", "qz", "q z apart", "xzqzx zqzz", "naïve", "Q"})
        search.append(QString::fromUtf8(preview), false);
    struct Case
    {
        const char* term;
        QList<int> found;
    };
    // The numbers are positions in the order of appending, from 0. "qz" is found in 1, 2 and
    // inside "xzqzx" in 4, but not in 3, where a space parts the letters. "zq at start!" is one
    // character longer than text 0 and so misses it. "ï" folds to "i" and therefore also finds the
    // "with" of text 1.
    const Case cases[] = {
        {"zq", {0, 4}}, {"qz", {1, 2, 4}}, {"qzz", {4}},
        {"qz x", {}},   {"zqzz", {4}},     {"zq at start!", {}},
        {"naive", {5}}, {"ï", {1, 5}},     {"q", {0, 1, 2, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        EXPECT_EQ(search.filter(QString::fromUtf8(c.term), false), c.found);
    }
}

// A long text of ordinary words in no fixed order, with marks placed at given byte
// offsets of its folded form (it is lower-case ASCII, so folding keeps every offset).
QString longProse(qsizetype size, const QList<std::pair<qsizetype, QString>>& marks)
{
    static const char* const kWords[] = {"alpha", "bravo", "delta", "river", "stone", "lamp", "orbit", "quiet"};
    QString text;
    // A fixed seed gives the same text at every run, so a failure can be repeated.
    quint32 state = 12345;
    while (text.size() < size) {
        // The unsigned arithmetic wraps at 32 bits by design. The word is picked from the upper
        // half of the state because the lowest bits of such a generator repeat after a few steps,
        // and with eight words only three bits count.
        state = state * 1103515245u + 12345u;
        text += QLatin1String(kWords[(state >> 16) % std::size(kWords)]) + QLatin1Char(' ');
    }
    // The last word can run past the size, so the text is cut to the exact length on which the
    // offsets of the marks rely.
    text.truncate(size);
    for (const auto& [at, mark] : marks)
        text.replace(at, mark.size(), mark);
    return text;
}

TEST(ClipSearchTest, LongTextsAreKeptSmallAndFoundWhereverTheTermSits)
{
    // Marks at the start, across the boundary of a 16 KiB piece it inflates in (the pieces
    // run 0.5, 1, 2, 4, 8 and 16 KiB: the fifth ends at 15.5 KiB, the sixth at 31.5 KiB),
    // in the middle and at the very end of a text of 100 KiB.
    constexpr qsizetype kSize = 100 * 1024;
    // 31 * 512 is 15872, the end of the fifth piece. Starting 3 bytes earlier, "wxyz2" has "wxy"
    // in that piece and "z2" in the next, so a search that looked at each piece alone would miss
    // it. "kiwi44" fills the last 6 bytes.
    const QString text = longProse(kSize, {{0, QStringLiteral("zebra1")},
                                           {31 * 512 - 3, QStringLiteral("wxyz2")},
                                           {50000, QStringLiteral("crème3")},
                                           {kSize - 6, QStringLiteral("kiwi44")}});
    PVLClipSearch search;
    search.append(text, false);
    // This text shares "zebra1" and "kiwi" with the long one, so a term can be found in both and
    // the results must merge in order.
    search.append(QStringLiteral("short zebra1 kiwi"), false);
    const PVLClipSearch::Text packed = PVLClipSearch::Text::of(text);
    ASSERT_TRUE(packed.isPacked());
    EXPECT_EQ(packed.unpacked(), PVLClipSearch::folded(text));
    // The size reported is that of the folded text, not of the packed bytes.
    EXPECT_EQ(packed.size(), PVLClipSearch::folded(text).size());
    // What stays in memory is a fraction of the text.
    EXPECT_LT(search.keptBytes(), kSize / 3);
    // The plain folded text serves as the reference for terms made of the random words, whose
    // presence cannot be told by reading the test.
    const QByteArray whole = PVLClipSearch::folded(text);
    struct Case
    {
        const char* term;
        bool inLong; // found in the long text
        bool inShort;
    };
    // "kiwi445" agrees with the end of the long text up to its last byte and then needs one more,
    // so a match that ran past the end would show here. "xyz2" crosses the piece boundary from
    // another starting point than "wxyz2".
    const Case cases[] = {
        {"zebra1", true, true},
        {"wxyz2", true, false},
        {"xyz2", true, false},
        {"CREME3", true, false},
        {"kiwi44", true, false},
        {"kiwi", true, true},
        {"kiwi445", false, false},
        {"qq", false, false},
        {"", true, true},
        // Each byte, pair and triple of these is in the text: the filter lets them through
        // and the text is inflated as a whole; the answer is the whole text's.
        {"alpha alpha alpha alpha alpha alpha alpha alpha", whole.contains("alpha alpha alpha alpha alpha alpha alpha alpha"),
         false},
        {"lamp orbit quiet", whole.contains("lamp orbit quiet"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        // Position 0 is the long text and position 1 the short one, in the order in which they
        // were appended.
        QList<int> expected;
        if (c.inLong)
            expected << 0;
        if (c.inShort)
            expected << 1;
        EXPECT_EQ(search.filter(QString::fromUtf8(c.term), false), expected);
    }
    // Short texts stay as they are; a long one that does not shrink too.
    EXPECT_FALSE(PVLClipSearch::Text::of(QStringLiteral("short")).isPacked());
    QByteArray noise(8192, Qt::Uninitialized);
    quint32 state = 99;
    // The loop writes every byte, so the array may start uninitialised. The letter comes from the
    // top byte of the state, whose bits vary best.
    for (char& c : noise) {
        state = state * 1664525u + 1013904223u;
        c = char('a' + (state >> 24) % 26);
    }
    // The bytes are passed in directly, without of(). They are all lower-case ASCII letters, which
    // folding would leave unchanged.
    const PVLClipSearch::Text unpackable(noise);
    EXPECT_EQ(unpackable.unpacked(), noise);
}

TEST(ClipSearchTest, ATextFoldsAsItsWholeDecompositionWouldHowLongAndMixedItIs)
{
    // Each repeat has 35 UTF-16 units, so the text is about 10,500 long. It mixes ASCII stretches
    // with composed letters, a ligature and a separate combining accent, so the kind of text
    // changes again and again.
    QString longText;
    for (int i = 0; i < 300; ++i)
        longText += QString::fromUtf8("Crème Brûlée STRASSE Straße ﬁne e\u0301 ");
    // These are texts where folding in parts could differ from folding the whole: marks that
    // belong to the letter before them, a mark with no letter of its own, characters that
    // decompose into several, Hangul syllables, and emoji that take two UTF-16 units.
    const char* const cases[] = {
        "",
        "plain ASCII, Upper And lower 123 !?",
        "Crème Brûlée",
        "e\u0301 then a\u0308\u0304 and a combining mark at the start: \u0301x",
        "ﬁne ﬀ ½ ㎏ Ⅻ",
        "Straße ẞ İstanbul ΣΊΣΥΦΟΣ",
        "Ǆemal ǅ ǆ",
        "한국어 카페",
        "emoji 😀 and flag 🇩🇪 and keycap 1\u20e3",
        "Ｆｕｌｌｗｉｄｔｈ ＡＢＣ",
        "K (Kelvin) Å (Angstrom) ſ (long s)",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        // No expected bytes are written out. The two ways of folding are compared with each other,
        // so this shows that they agree, while the search tests above show what the folding
        // yields.
        EXPECT_EQ(PVLClipSearch::folded(QString::fromUtf8(c)), PVLClipSearch::foldedAtOnce(QString::fromUtf8(c)));
    }
    EXPECT_EQ(PVLClipSearch::folded(longText), PVLClipSearch::foldedAtOnce(longText));
}

TEST_F(ClipboardWindowTest, TheFavouritesToggleRestrictsTheListWithAndWithoutATerm)
{
    makeManager();
    // The number is the age of the clip, so a larger one sorts further down, and true makes it a
    // favourite. The favourites are thus "red cherry" at 20 before "red apple" at 40.
    addClip(text("red apple"), 40, true);
    addClip(text("green apple"), 30);
    addClip(text("red cherry"), 20, true);
    addClip(text("blue berry"), 10);
    PVLClipboardOverviewVC& vc = *window().overviewVC();
    vc.favoritesButton()->setChecked(true);
    EXPECT_EQ(listed(), (QStringList{"red cherry", "red apple"}));
    EXPECT_EQ(vc.favoritesButton()->text(), "★");
    search("apple");
    EXPECT_EQ(listed(), QStringList{"red apple"});
    // Clearing the term must leave the toggle in force, so the two favourites come back and not
    // all four clips.
    search("");
    EXPECT_EQ(listed(), (QStringList{"red cherry", "red apple"}));
    vc.favoritesButton()->setChecked(false);
    EXPECT_EQ(listed().size(), 4);
    EXPECT_EQ(vc.favoritesButton()->text(), "☆");

    // Showing clears the search on the next turn; the toggle stays.
    search("berry");
    // "blue berry" is no favourite, so the term and the toggle together match nothing. The two
    // rows expected below can only come from the reset.
    vc.favoritesButton()->setChecked(true);
    vc.resetSearch();
    advance(0);
    EXPECT_EQ(vc.searchField()->text(), "");
    // After the reset there is no term at all, which is kept apart from an empty one.
    EXPECT_FALSE(vc.currentSearchTerm().has_value());
    EXPECT_EQ(listed(), (QStringList{"red cherry", "red apple"}));
}

TEST_F(ClipboardWindowTest, CellsCutTextsAt200AndNameTheAppOfAnImageAndTheDay)
{
    makeManager();
    const QDir apps(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    ASSERT_TRUE(QDir().mkpath(apps.path()));
    // An ASSERT inside a lambda leaves only the lambda, not the test, and needs it to return void.
    // The file is closed at the end of each call, so its contents are written out before a cell
    // looks for them.
    const auto entry = [&](const QString& id, const QByteArray& body) {
        QFile f(apps.filePath(id + ".desktop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\n" + body);
    };
    entry("org.example.paint", "Name=Paint Shop\nExec=paint\n");
    // An entry without a Name makes the cell fall back to the identifier, while an identifier with
    // no entry at all gives just "Image".
    entry("org.example.nameless", "Exec=nameless\n");

    const QDateTime now = clock.currentDateTime();
    const QByteArray png = ClipboardStoreFixture::png(8, 8);
    struct Case
    {
        QString preview;
        QByteArray image;
        QString from;
        QString text;
    };
    // The first two rows sit on either side of the limit: 200 characters stay whole and 201 lose
    // the last. An image names its app only when the preview is empty or "-". A real caption wins
    // over the app, and "-" without an image is shown as it is.
    const Case cases[] = {
        {QString(200, 'a'), {}, "", QString(200, 'a')},
        {QString(201, 'b'), {}, "", QString(200, 'b')},
        {"-", png, "org.example.paint", "Copied from Paint Shop"},
        {"", png, "org.example.nameless", "Copied from org.example.nameless"},
        {"-", png, "org.example.missing", "Image"},
        {"-", {}, "org.example.paint", "-"},
        {"caption", png, "org.example.paint", "caption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        PVLClipPtr clip = addClip(text("x"));
        clip->previewText = c.preview;
        clip->previewImage = c.image;
        clip->copiedFrom = c.from;
        EXPECT_EQ(PVLClipCell::forClip(*clip, now).text, c.text);
    }

    PVLClipPtr clip = addClip(text("dated"));
    clip->date = now;
    const QLocale locale;
    // A clip of the current day shows only its time, after three spaces. One from another day
    // shows date and time without them.
    EXPECT_EQ(PVLClipCell::forClip(*clip, now).dateText,
              "   " + locale.toString(now.toLocalTime().time(), QLocale::ShortFormat));
    // A whole day back falls on another date whatever the hour of the clock, so the case does not
    // depend on when the test runs.
    clip->date = now.addDays(-1);
    EXPECT_EQ(PVLClipCell::forClip(*clip, now).dateText,
              locale.toString(now.addDays(-1).toLocalTime(), QLocale::ShortFormat));
    EXPECT_EQ(list().data(list().index(0), Qt::SizeHintRole).toSize().height(), 80);
}

// A long text shows in whole lines above the row's time: every line of a text made of one
// repeated word has the same height on screen, the last one too (a line cut through by
// the bottom of the text's room would leave a sliver of it above the time), and a word
// too long for a line is broken rather than run into the star.
TEST_F(ClipboardWindowTest, LongTextsShowInWholeLinesAboveTheTime)
{
    makeManager();
    PVLClipPtr clip = addClip(text("x"));
    clip->date = clock.currentDateTime();
    QStyledItemDelegate* delegate =
        qobject_cast<QStyledItemDelegate*>(window().overviewVC()->tableView()->itemDelegate());
    ASSERT_TRUE(delegate);
    // The height is the 80 that the list gives as its size hint.
    const QSize row(420, 80);
    // The row's text column: right of the picture, left of the star.
    const QRect column(69, 0, 312, row.height());
    // H reaches up and g reaches down, so each full line has the same extent of ink and forms one
    // unbroken run of rows. The first text can wrap at its spaces. The second is a single word of
    // 180 letters and has to be broken.
    for (const QString& preview : {QString("Hg ").repeated(60), QString("Hg").repeated(90)}) {
        SCOPED_TRACE(preview.left(10).toStdString());
        clip->previewText = preview;
        QImage shot(row, QImage::Format_RGB32);
        shot.fill(Qt::white);
        {
            QPainter painter(&shot);
            // The option is filled by hand and has no selected state, so the text is drawn in the
            // black set here on the white image.
            QStyleOptionViewItem option;
            option.rect = QRect(QPoint(0, 0), row);
            option.palette.setColor(QPalette::Text, Qt::black);
            option.font = QApplication::font();
            delegate->paint(&painter, option, list().index(0));
        }
        // The runs of rows with the text's black in them.
        QList<std::pair<int, int>> runs;
        for (int y = 0; y < shot.height(); ++y) {
            bool ink = false;
            // Only nearly black pixels count, so lighter drawing in the column is not taken for a
            // line of text. The scan of a row stops at its first dark pixel.
            for (int x = column.left(); x <= column.right() && !ink; ++x)
                ink = qGray(shot.pixel(x, y)) < 80;
            // A row with ink starts a new run unless the row above ended the last one. Ink in rows
            // 10 to 20 and 23 to 33 gives the runs {10, 20} and {23, 33}.
            if (ink && (runs.isEmpty() || runs.last().second != y - 1))
                runs.append({y, y});
            else if (ink)
                runs.last().second = y;
        }
        // With a single run the comparison of heights below would prove nothing.
        ASSERT_GE(runs.size(), 2) << "the text wraps";
        const int height = runs.first().second - runs.first().first;
        // One pixel of difference is allowed for, as smoothing can shift the edge of a line. A
        // line cut by the bottom of the room would differ by more.
        for (const auto& [top, bottom] : runs)
            EXPECT_NEAR(bottom - top, height, 1) << "the line from " << top << " to " << bottom;
        // Nothing of the text beyond the column, where the star is.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = column.right() + 1; x < row.width() - 31; ++x)
                ASSERT_GE(qGray(shot.pixel(x, y)), 80) << x << "," << y;
    }
}

TEST_F(ClipboardWindowTest, TheSelectionKeepsTheOrderInWhichRowsWereAdded)
{
    makeManager();
    // The ages fall from 60 to 55, so "clip 5" is the newest and is in row 0. The picks below are
    // row numbers, not clip numbers.
    for (int i = 0; i < 6; ++i)
        addClip(text(QString("clip %1").arg(i)), 60 - i);
    PVLClipboardOverviewVC& vc = *window().overviewVC();
    QItemSelectionModel& selection = *vc.tableView()->selectionModel();
    const auto pick = [&](int row, QItemSelectionModel::SelectionFlags how) {
        selection.select(list().index(row), how);
    };
    // Clearing first drops whatever row was selected before, so the order starts with row 3.
    pick(3, QItemSelectionModel::ClearAndSelect);
    pick(1, QItemSelectionModel::Select);
    pick(5, QItemSelectionModel::Select);
    EXPECT_EQ(vc.selectionIndexesOrdered(), (QList<int>{3, 1, 5}));
    pick(3, QItemSelectionModel::Deselect);
    EXPECT_EQ(vc.selectionIndexesOrdered(), (QList<int>{1, 5}));
    // Row 0 is the topmost but was added last, so it comes at the end. Sorting by row would give
    // 0, 1, 5.
    pick(0, QItemSelectionModel::Select);
    EXPECT_EQ(vc.selectionIndexesOrdered(), (QList<int>{1, 5, 0}));
}

TEST_F(ClipboardWindowTest, StarringAListedRowSavesKeepsTheListAndTellsTheWidget)
{
    makeManager();
    addClip(text("first"), 20);
    addClip(text("second"), 10);
    PVLClipboardOverviewVC& vc = *window().overviewVC();
    vc.tableView()->setCurrentIndex(list().index(1));
    // The setup may already have counted updates, so the test compares with the count at this
    // point.
    const int before = updateCount;
    int resets = 0;
    QObject::connect(&list(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    vc.makeFavorite(list().clipAt(1));
    advance(0);
    EXPECT_EQ(updateCount, before + 1);
    // A reset would make the view lose its current row and its selection, so starring a listed
    // clip must not cause one.
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(vc.tableView()->currentIndex().row(), 1);
    EXPECT_TRUE(store->favoriteClippings(5).size() == 1 && store->favoriteClippings(5).first()->previewText == "first");
    // A clip outside the list (favourites shown, the clip unstarred) reloads the list.
    vc.favoritesButton()->setChecked(true);
    EXPECT_EQ(listed(), QStringList{"first"});
    // The newest clip is "second", which the favourites list does not hold at this point, so it is
    // fetched from the store. Once starred it comes above "first" because it is newer.
    const PVLClipPtr second = store->lastClippings(1).first();
    vc.makeFavorite(second);
    advance(0);
    EXPECT_EQ(listed(), (QStringList{"second", "first"}));
}

TEST_F(ClipboardWindowTest, DraggingRowsOutWritesTheFirstDraggedClipMarkedTransient)
{
    makeManager();
    addClip(text("third"), 30);
    addClip(text("second"), 20);
    addClip(text("first"), 10);
    // The caller owns the returned data, hence the unique_ptr. The rows are given as 1, 0, 2, and
    // row 1 is "second", so the clip written is the first one passed and not the topmost.
    std::unique_ptr<QMimeData> data(list().mimeData({list().index(1), list().index(0), list().index(2)}));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "second");
    EXPECT_EQ(data->data(Pasteboard::kTransientType), "PVL");
}

TEST_F(ClipboardWindowTest, CopiesMadeInTheKeyClipboardWindowAreRecordedOnlyWhenForced)
{
    makeManager();
    activate();
    ASSERT_TRUE(window().isKeyWindow());
    // This check comes before any copy, so that what is already on the pasteboard is dealt with
    // and the later checks concern only the two copies.
    manager->checkForPasteboardChanges();
    frontmost = "com.diduzuro.pivolan.beta";
    copyText("copied in the window");
    manager->checkForPasteboardChanges();
    EXPECT_TRUE(recorded().isEmpty());
    copyText("edited picture");
    manager->checkForPasteboardChanges(true);
    // The forced check records only the current contents. The copy passed over before is not
    // picked up later.
    EXPECT_EQ(recorded(), QStringList{"edited picture"});
}

TEST_F(ClipboardWindowTest, EveryOpeningHighlightsTheNewestClipWhateverTheLastSearchFound)
{
    makeManager();
    for (const char* preview : {"oldest apple", "middle banana", "newest cherry"})
        addClip(text(QString::fromLatin1(preview)));
    // With nothing selected this gives an empty string, so a missing highlight fails the
    // comparison instead of crashing.
    const auto highlighted = [this] {
        const PVLClipPtr clip = window().overviewVC()->selectedClip();
        return clip ? clip->previewText : QString();
    };
    manager->showClipboardManagerWindow();
    processEvents();
    advance(0);
    EXPECT_EQ(highlighted(), "newest cherry");
    // A search finds the oldest clip and highlights it; the window closes.
    search("apple");
    // The search must have left only the oldest clip, or the highlight checked next would say
    // nothing about the one that the search leaves behind.
    ASSERT_EQ(listed(), QStringList{"oldest apple"});
    EXPECT_EQ(highlighted(), "oldest apple");
    manager->hideClipboardManagerWindow();
    processEvents();
    // The next opening lists everything and highlights the newest clip, which is the
    // one a Return would paste.
    manager->showClipboardManagerWindow();
    processEvents();
    // Work done in one turn can queue more for the next, so several turns are run before the final
    // list and highlight are read.
    for (int i = 0; i < 4; ++i)
        advance(0);
    EXPECT_EQ(listed(), (QStringList{"newest cherry", "middle banana", "oldest apple"}));
    EXPECT_EQ(highlighted(), "newest cherry");
}

} // namespace
