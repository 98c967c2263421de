// The bar's clipboard widget against a clipboard manager on the virtual clock, a store in
// the test's folder and a pasteboard in memory: its row and pages, labels, taps, the
// clip's menu and the clip actions, the recording pause and the restore of the earlier
// pasteboard content. Files written by "As File" are checked with file(1).

#include "../clipboard/ClipboardManagerTestSupport.h"

#include "StoreRows.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "platform/sim/SimTextPrompter.h"
#include "platform/store/ObjectContext.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarPressRecognizer.h"
#include "widgets/PVLClipboardManagerWidget.h"
#include "widgets/PVLWidgetEnvironment.h"

#include <QDir>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>

#include <thread>

namespace {

using pvl::Pasteboard;

// What the widget asks of the program, noted in order.
class RecordingEnvironment : public PVLNeutralWidgetEnvironment
{
public:
    // The methods below append to this list, so a test can check both what was asked and in which
    // order. Tests that run several cases clear it between them.
    QStringList calls;
    bool touchbarVisible() const override { return true; }
    void setCacheValue(const QVariantMap&, const QString&) override { }
    QVariantMap getCacheValueForUUID(const QString&) const override { return {}; }
    PVLScriptActions* scripts() override { return nullptr; }
    bool performActionForGesture(Gesture* row) override
    {
        calls << "perform " + row->desc();
        return true;
    }
    // Each row adds its own entry, so a call with an empty list leaves no trace in the log.
    void performActionForGestureChildren(const QList<Gesture*>& rows) override
    {
        for (Gesture* r : rows)
            calls << "children " + r->desc();
    }
    void actuatey(int pattern) override { calls << QStringLiteral("haptic %1").arg(pattern); }
    void pasteString(const QString& text) override { calls << "paste " + text; }
    void showHUDForGesture(Gesture* row) override { calls << "hud " + row->desc(); }
};

// Tests add clips first or after make(), then drive the widget through its buttons and let
// settle() or advance() run the work that follows. Replacing the widget with another make() keeps
// the store, so a test can view the same clips under different settings.
class ClipboardWidgetTest : public ClipboardManagerFixture
{
protected:
    void SetUp() override
    {
        ClipboardManagerFixture::SetUp();
        // Registered once per process, as the static keeps the font's id. A missing font gives -1,
        // and the assertion below then stops each test before its body runs.
        static const int font = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        ASSERT_GE(font, 0) << "the DejaVu font (fonts-dejavu-core)";
        defaults->setObject("PVLTouchBarCustomFontName", "DejaVu Sans");
        defaults->registerDefaults({{"PVLTouchBarFontSize", 15}});
        rows = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        preset = PvlRows::addPreset(*rows, "Default", 2);
        global = PvlRows::addApp(*rows, "PV.G", {preset});
        pvl::setTextPrompter(&prompter);
        makeManager();
    }
    void TearDown() override
    {
        // The widget was built on a trigger that lives in rows and on the base fixture's manager,
        // so it has to go before either of them.
        widget.reset();
        // The prompter is a member of this fixture, and the global pointer to it must not outlive
        // the test.
        pvl::setTextPrompter(nullptr);
        rows.reset();
        ClipboardManagerFixture::TearDown();
    }

    // A clipboard widget with the settings (the form's defaults unless given), its view
    // made and its first load done.
    PVLClipboardManagerWidget& make(QVariantMap settings = {}, bool showHud = false)
    {
        const QVariantMap form{{"PVLTBWidgetWidth", 900},
                               {"PVLTouchBarClipboardManagerShowNormalItems", 10},
                               {"PVLTouchBarClipboardManagerShowFavoriteItems", 10},
                               {"PVLTouchBarClipboardMaxChars", 40},
                               {"PVLTouchBarClipboardManagerMovePastedToFront", true}};
        // Only missing keys are filled in, so a test's own value wins. With ShowNormalItems given
        // as 100, that 100 stays and the other four keys come from the form.
        for (auto it = form.begin(); it != form.end(); ++it)
            if (!settings.contains(it.key()))
                settings.insert(it.key(), it.value());
        trigger = PvlRows::addTrigger(*rows, global, preset, PVLClipboardManagerWidget::kType, 12, 0);
        trigger->setUniqueIdentifier("clipboard-widget");
        trigger->setDesc("Clips");
        Trait* trait = rows->insert<Trait>();
        // The widget's settings travel as JSON text in the trait's bezier path field, so a test's
        // map has to hold values that JSON can carry.
        trait->setBezierPath(QJsonDocument::fromVariant(settings).toJson());
        trait->setShowHud(showHud);
        trigger->setTrait(trait);
        // The new widget is built before the assignment destroys the old one, so for a moment both
        // exist. Tests that need the old one gone first reset it themselves. The reference
        // returned below is valid until the next make() or reset.
        widget = std::make_unique<PVLClipboardManagerWidget>(trigger, *manager, env);
        // Shown, so the row's scroll view follows its content's size.
        widget->view()->show();
        settle();
        return *widget;
    }
    void settle()
    {
        // Several rounds, because work done in one may queue more for the next. The virtual clock
        // does not move, so timers with a delay still to run stay pending.
        for (int i = 0; i < 4; ++i)
            advance(0);
    }
    // What the user has on the clipboard, recorded long ago.
    void userHas(const QString& text)
    {
        // The write is matched by a step of the manager's own change count, so this text does not
        // turn up in the row as a new clip.
        pasteboard.setString(text);
        manager->increaseChangeCount();
    }
    // The text button of the clip shown at a position of the row (counted from 0).
    PVLTouchBarButton* textButton(int clip) { return widget->rowButtons().value(2 * clip + 1); }
    // The row alternates icon and text: clip 2 has its icon at index 4 and its text at index 5. A
    // position past the end gives null.
    PVLTouchBarButton* iconButton(int clip) { return widget->rowButtons().value(2 * clip); }
    QStringList shown()
    {
        QStringList out;
        // Starts at 1 and steps by 2 to read the text buttons alone, so 40 buttons give 20 labels.
        // Clips that are loaded but not yet rendered are not listed.
        for (int i = 1; i < widget->rowButtons().size(); i += 2)
            out << widget->rowButtons()[i]->title();
        return out;
    }
    // Null when no button has the title, which tests also use to show that an entry is absent from
    // the menu.
    PVLTouchBarButton* menuButton(const QString& title)
    {
        for (PVLTouchBarButton* b : widget->menuButtons())
            if (b->title() == title)
                return b;
        return nullptr;
    }
    // Opens the menu of the clip shown at that position and taps a button of it.
    void choose(int clip, const QString& title)
    {
        // The menu has to be open before its buttons can be looked up by title.
        iconButton(clip)->performClick();
        settle();
        PVLTouchBarButton* b = menuButton(title);
        // A failed assertion leaves only this helper, and the test that called it goes on.
        ASSERT_NE(b, nullptr) << title.toStdString();
        // Work that the tap queues is left pending; the caller settles or advances the clock as
        // its check requires.
        b->performClick();
    }
    // One item carries both forms, so a paste can be seen to keep the HTML or to drop it.
    static pvl::PasteboardItems styled(const QString& plain, const QString& html)
    {
        return {pvl::PasteboardItem{{Pasteboard::kHTML, html.toUtf8()}, {Pasteboard::kPlainText, plain.toUtf8()}}};
    }
    void scrollToEnd()
    {
        QScrollBar* bar = widget->scrollView()->horizontalScrollBar();
        // The maximum is read at the moment of the call. After a page has been added, another call
        // therefore goes to the end of the longer row.
        bar->setValue(bar->maximum());
        settle();
    }

    RecordingEnvironment env;
    pvl::SimTextPrompter prompter;
    std::unique_ptr<pvl::ObjectContext> rows;
    Preset* preset = nullptr;
    APP* global = nullptr;
    // Points into rows, which owns it, and is replaced by each make(). Earlier triggers stay in
    // rows until TearDown.
    Gesture* trigger = nullptr;
    std::unique_ptr<PVLClipboardManagerWidget> widget;
};

// ---- the row --------------------------------------------------------------------------------

TEST_F(ClipboardWidgetTest, TheRowRendersTwentyClipsAPageAndTheNextWhenScrolledIntoTheMargin)
{
    // Empty: no buttons, the margin alone.
    make({{"PVLTouchBarClipboardManagerShowNormalItems", 100}});
    EXPECT_TRUE(widget->rowButtons().isEmpty());
    EXPECT_EQ(widget->scrollViewContent()->width(), 1000);
    // Taken down before clips are added, so the next widget meets all 25 in its first load.
    widget.reset();

    // The second argument is the clip's age in seconds: clip 1 is 99 old and clip 25 only 75, so
    // the highest number is the newest and leads the row.
    for (int i = 1; i <= 25; ++i)
        addClip(text(QStringLiteral("clip %1").arg(i)), 100 - i);
    make({{"PVLTouchBarClipboardManagerShowNormalItems", 100}});
    ASSERT_EQ(widget->currentClippings().size(), 25);
    // The index counts clips, not buttons: 20 of the 25 are drawn, with two buttons each, which
    // leaves clip 5 to clip 1 for the next page.
    EXPECT_EQ(widget->renderIndex(), 20);
    ASSERT_EQ(widget->rowButtons().size(), 40);
    EXPECT_EQ(shown().first(), "clip 25");
    EXPECT_EQ(shown().last(), "clip 6");
    // Icon and text form one pill (1 apart), 4 between clips, 1000 after the last.
    const QList<PVLTouchBarButton*> row = widget->rowButtons();
    EXPECT_EQ(row[1]->frame().x(), row[0]->frame().right() + 1);
    EXPECT_EQ(row[2]->frame().x(), row[1]->frame().right() + 4);
    EXPECT_EQ(widget->scrollViewContent()->width(), qRound(row.last()->frame().right() + 4 + 1000));

    scrollToEnd();
    EXPECT_EQ(widget->renderIndex(), 25);
    EXPECT_EQ(widget->rowButtons().size(), 50);
    EXPECT_EQ(shown().last(), "clip 1");
    // With all 25 clips drawn, reaching the end again must not add or repeat buttons.
    scrollToEnd();
    EXPECT_EQ(widget->rowButtons().size(), 50);

    // A new clip redraws from the first page.
    addClip(text("newest"));
    settle();
    // There are 26 clips now, yet the row falls back from 50 buttons to the 40 of a first page.
    EXPECT_EQ(widget->rowButtons().size(), 40);
    EXPECT_EQ(shown().first(), "newest");
}

// Compares button objects rather than titles, since a row rebuilt from scratch would show the same
// labels and hide the difference.
TEST_F(ClipboardWidgetTest, ANewClipMakesOnlyItsOwnButtonsAndAChangedClipIsRedrawn)
{
    for (int i = 1; i <= 20; ++i)
        addClip(text(QStringLiteral("clip %1").arg(i)), 100 - i);
    make({{"PVLTouchBarClipboardManagerShowNormalItems", 100}});
    ASSERT_EQ(widget->rowButtons().size(), 40);
    // A QPointer turns null when its button is destroyed, so the dropped buttons can be checked
    // later without touching freed memory.
    QList<QPointer<PVLTouchBarButton>> before;
    for (PVLTouchBarButton* b : widget->rowButtons())
        before << b;

    // The newest clip comes first; the clips already shown keep their buttons, moved
    // along, and the one pushed off the page loses its own.
    addClip(text("newest"));
    settle();
    const QList<PVLTouchBarButton*> row = widget->rowButtons();
    ASSERT_EQ(row.size(), 40);
    EXPECT_EQ(shown().first(), "newest");
    EXPECT_EQ(shown().last(), "clip 2");
    // One clip in front shifts the rest by two buttons: row[2] is before[0], and row[39] is
    // before[37]. The last pair, before[38] and before[39], belonged to clip 1, which no longer
    // fits on the page of 20.
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ(row[i + 2], before[i].data()) << i;
    EXPECT_FALSE(before.contains(row[0]));
    EXPECT_FALSE(before.contains(row[1]));
    EXPECT_EQ(row[2]->frame().x(), row[1]->frame().right() + 4);
    EXPECT_EQ(row[3]->frame().x(), row[2]->frame().right() + 1);
    EXPECT_EQ(widget->scrollViewContent()->width(), qRound(row.last()->frame().right() + 4 + 1000));
    // The dropped buttons are expected to be gone only once pending events have run.
    processEvents();
    EXPECT_TRUE(before[38].isNull());
    EXPECT_TRUE(before[39].isNull());
    // Buttons 2 and 3 are the second pair, so either maps to the clip at index 1.
    EXPECT_EQ(widget->clipForButton(row[3]), widget->currentClippings()[1]);

    // A clip made a favourite is drawn again with its star; its neighbours stay.
    store->setFavorite(widget->currentClippings()[1], true);
    // The widget reloads on this notification, which the test posts itself after changing the
    // store directly.
    pvl::NotificationCenter::defaultCenter().post(PVLClipboardCoreData::kUpdatedNotification);
    settle();
    const QList<PVLTouchBarButton*> after = widget->rowButtons();
    EXPECT_EQ(shown().first(), "clip 20");
    EXPECT_EQ(after[0]->fixedJSON().value("PVLTouchBarOnlyShowIcon").toInt(), 0);
    EXPECT_FALSE(row.contains(after[0]));
    // Clip 20 moved from second place to first, so "newest" takes the second pair with its old
    // buttons. Clip 19 was third and still is, hence the same index on both sides in the next
    // check.
    EXPECT_EQ(after[2], row[0]);
    EXPECT_EQ(after[4], row[4]);
}

TEST_F(ClipboardWidgetTest, FavouritesComeFirstOrLastAndEachGroupStaysNewestFirst)
{
    // Ages fall from 50 to 20 and the kinds alternate, so neither the order of adding nor age
    // alone would give the expected rows.
    addClip(text("old"), 50);
    addClip(text("fav old"), 40, true);
    addClip(text("new"), 30);
    addClip(text("fav new"), 20, true);
    struct Case
    {
        QVariantMap settings;
        QStringList shown;
    };
    // The two limits count separately for each group: with 1 and 1 the newest favourite and the
    // newest ordinary clip remain, and a favourite limit of 0 leaves that group out altogether.
    const Case cases[] = {
        {{}, {"fav new", "fav old", "new", "old"}},
        {{{"PVLTouchBarClipboardManagerShowFavoriteItemsLast", true}}, {"new", "old", "fav new", "fav old"}},
        {{{"PVLTouchBarClipboardManagerShowFavoriteItems", 1}, {"PVLTouchBarClipboardManagerShowNormalItems", 1}},
         {"fav new", "new"}},
        {{{"PVLTouchBarClipboardManagerShowFavoriteItems", 0}}, {"new", "old"}},
    };
    for (const Case& c : cases) {
        make(c.settings);
        EXPECT_EQ(shown(), c.shown) << QJsonDocument::fromVariant(c.settings).toJson().toStdString();
    }
    // Without item settings nothing is fetched.
    trigger = PvlRows::addTrigger(*rows, global, preset, PVLClipboardManagerWidget::kType, 12, 0);
    // Built by hand because make() would fill in the form's values; this trigger has no trait and
    // so no item limits.
    widget = std::make_unique<PVLClipboardManagerWidget>(trigger, *manager, env);
    widget->view();
    settle();
    EXPECT_TRUE(widget->rowButtons().isEmpty());
}

TEST_F(ClipboardWidgetTest, LabelsArePlainTextOrTheSourceAppsNameAndFavouritesShowTheStar)
{
    // The desktop entry written here gives org.example.editor a display name. No entry is written
    // for org.example.missing, so that id stands for an app whose name cannot be found.
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(QDir().mkpath(apps));
    QFile entry(apps + "/org.example.editor.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Example Editor\nExec=true\n");
    entry.close();

    const auto add = [&](const pvl::PasteboardItems& items, const QString& from, double age, bool fav = false) {
        // The age is taken back from the virtual clock, whose seconds become milliseconds for the
        // date.
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64((clock.now() - age) * 1000), Qt::UTC);
        return store->addClippingWithDate(date, items, fav, from, false);
    };
    // Added from oldest to newest, so the ordinary clips appear in the reverse of this order,
    // behind the favourite at position 0.
    add(only(Pasteboard::kPNG, png(8, 8)), "org.example.editor", 60);
    add(only("com.example.private", "x"), "org.example.missing", 50);
    add(text("<html><b>bold</b></html>"), "org.example.editor", 40);
    add(text("line one\nline two"), "org.example.editor", 30);
    add(text(QString(70, 'x')), "org.example.editor", 20, true);
    make({{"PVLTouchBarClipboardMaxChars", 30}});

    ASSERT_EQ(shown().size(), 5);
    // Two lines of 30 characters hold 60 of the 70, and the ellipsis marks the ten that were cut.
    EXPECT_EQ(shown()[0], QString(30, 'x') + "\n" + QString(30, 'x') + "…");
    EXPECT_EQ(shown()[1], "line one line two");
    EXPECT_EQ(shown()[2], "<html><b>bold</b></html>");
    // Text that looks like markup is shown literally and must not be rendered as bold.
    EXPECT_FALSE(textButton(2)->hasHTMLTitle());
    // Position 3 is the private-type clip aged 50: it has no text and its app has no known name,
    // which leaves "Image". The PNG aged 60 is at position 4 and takes the name of its app, so a
    // clip's content alone does not decide this label.
    EXPECT_EQ(shown()[3], "Image");
    EXPECT_EQ(shown()[4], "Copied from Example Editor");
    // A two-line label: the second line at the second-line size.
    EXPECT_EQ(textButton(0)->fixedJSON().value("PVLTouchBarButtonFontSizeLine2").toDouble(), 10);
    EXPECT_EQ(textButton(0)->fixedJSON().value("PVLTouchBarButtonFontSize").toDouble(), 13);

    // The favourite's icon shows the star beside its picture; the others their picture alone.
    EXPECT_EQ(iconButton(0)->fixedJSON().value("PVLTouchBarOnlyShowIcon").toInt(), 0);
    EXPECT_EQ(iconButton(1)->fixedJSON().value("PVLTouchBarOnlyShowIcon").toInt(), 1);
    EXPECT_EQ(iconButton(0)->title(), "⭑");
    // The picture clip's thumbnail at 30 points, the others' app icon at 20.
    EXPECT_EQ(iconButton(4)->fixedJSON().value("PVLTouchBarItemIconWidth").toInt(), 30);
    EXPECT_EQ(iconButton(1)->fixedJSON().value("PVLTouchBarItemIconWidth").toInt(), 20);

    // Made an ordinary clip from the menu, the star goes.
    choose(0, "Remove Favorite");
    settle();
    // The clip is also the newest of all, so it keeps position 0 after leaving the favourites and
    // the same index still finds it.
    EXPECT_EQ(iconButton(0)->fixedJSON().value("PVLTouchBarOnlyShowIcon").toInt(), 1);
    EXPECT_FALSE(widget->menuShown());
}

// ---- taps -----------------------------------------------------------------------------------

TEST_F(ClipboardWidgetTest, ALongClipIsLabelledAsItsWholeTextWouldBe)
{
    // The inputs are far longer than a label and hard to cut: many line breaks, letters followed
    // by a combining accent, emoji joined into one character from five UTF-16 units, and emoji
    // pairs that start at offset 74, so that a cut at an odd offset such as 75 would split one.
    const QString cases[] = {
        QString(100 * 1024, 'y'),
        QString::fromUtf8("a line\n").repeated(20000),
        QString::fromUtf8("e\u0301").repeated(40000),
        QString::fromUtf8("\U0001F469\u200D\U0001F4BB ").repeated(20000),
        QString(74, 'z') + QString::fromUtf8("\U0001F600").repeated(50),
    };
    for (const QString& preview : cases) {
        SCOPED_TRACE(preview.left(12).toStdString());
        // The widget goes before the store is emptied, so each case starts from a first load with
        // a single clip.
        widget.reset();
        store->deleteAll();
        settle();
        addClip(text(preview));
        make({{"PVLTouchBarClipboardMaxChars", 30}});
        ASSERT_EQ(shown().size(), 1);
        // The expected label is computed from the complete text with the same limit of 30 and two
        // lines, so any shortcut taken for long clips must not change the result.
        EXPECT_EQ(shown()[0], pvl::PVLData::truncateString(preview, 30, true, 2));
    }
}

TEST_F(ClipboardWidgetTest, ATapOnTheTextPastesTheDefaultWay)
{
    addClip(styled("a\n\n b ", "<p>a</p><p>b</p>"));
    struct Case
    {
        QVariant option;
        QStringList posted;
        QString plain;
        bool html;
    };
    // Options 0, 6, -1 and a missing setting behave alike: keystroke posted, both forms kept.
    // Option 1 drops the HTML, 3 posts nothing, and 4 types the text instead. Option 5 makes one
    // line: the two breaks become one space, the space before b stays and the trailing one goes,
    // giving "a  b". Option 2 asks for a file name and is covered in the file test below.
    const Case cases[] = {
        {0, {"55,9"}, "a\n\n b ", true},  {1, {"55,9"}, "a\n\n b ", false},
        {3, {}, "a\n\n b ", true},        {4, {"type:a\n\n b "}, "a\n\n b ", true},
        {5, {"55,9"}, "a  b", false},     {6, {"55,9"}, "a\n\n b ", true},
        {-1, {"55,9"}, "a\n\n b ", true}, {QVariant(), {"55,9"}, "a\n\n b ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option.toString().toStdString());
        QVariantMap settings;
        if (c.option.isValid())
            settings.insert("PVLTouchBarClipboardDefaultPasteOption", c.option);
        make(settings, true);
        userHas("before");
        // Both logs add up over the cases, so they are emptied after the setup and just before the
        // tap.
        posted.clear();
        env.calls.clear();
        textButton(0)->performClick();
        settle();
        EXPECT_EQ(postedTexts(), c.posted);
        EXPECT_EQ(pasteboard.string(), c.plain);
        EXPECT_EQ(pasteboard.types().contains(Pasteboard::kHTML), c.html);
        // Exactly one HUD call is expected for each option, including the one that only copies.
        EXPECT_EQ(env.calls, QStringList{"hud Clips"});
    }
}

TEST_F(ClipboardWidgetTest, AnIconTapOrALongPressOpensTheMenuAndRunsTheTriggersAction)
{
    addClip(text("one"));
    make();
    iconButton(0)->performClick();
    // The menu opens within the click itself, while the trigger's action is queued and reaches the
    // environment only after settle().
    EXPECT_TRUE(widget->menuShown());
    EXPECT_TRUE(env.calls.isEmpty());
    settle();
    EXPECT_EQ(env.calls, QStringList{"children Clips"});
    widget->closeActionMenu();
    EXPECT_FALSE(widget->menuShown());

    // Held half a second: the menu; the release then pastes nothing.
    auto* press = textButton(0)->findChild<PVLTouchBarPressRecognizer*>();
    ASSERT_NE(press, nullptr);
    press->pressed({5, 5});
    advance(0.4);
    // At 0.4 seconds the press is still too short; the further 0.1 reaches the half second.
    EXPECT_FALSE(widget->menuShown());
    advance(0.1);
    EXPECT_TRUE(widget->menuShown());
    press->released();
    // Stands for the click that comes with letting go. It must be swallowed, or a long press would
    // paste as well as open the menu.
    textButton(0)->performClick();
    settle();
    EXPECT_TRUE(posted.empty());
}

// ---- the menu -------------------------------------------------------------------------------

TEST_F(ClipboardWidgetTest, TheMenuLaysOutItsTwoGroups)
{
    addClip(text("words"), 20);
    // As a favourite the picture takes position 0, which puts the text clip at position 1.
    addClip(only(Pasteboard::kPNG, png(8, 8)), 10, true);
    make({{"PVLTouchBarFontColor", "10, 20, 30"}, {"PVLTouchBarButtonFontSize", 12}});
    struct Expected
    {
        QString title;
        double gap;
        double radius;
        // In the table 1 marks the first button of a group and 2 the last, the two with rounded
        // corners. With 0 the corners are not compared, as the radius is 0 there.
        qint64 corners;
    };
    struct Case
    {
        int clip;
        QList<Expected> buttons;
    };
    const QList<Expected> pastes{{"Plain Text", 4, 5, 1}, {"With Format", 1, 0, 0}, {"As File", 1, 0, 0},
                                 {"Just Copy", 1, 0, 0},  {"Type", 1, 0, 0},        {"One Line", 1, 5, 2}};
    // The second group depends on the clip: "Edit Image" appears for the picture only, and the
    // favourite entry is worded by the clip's present state.
    const Case cases[] = {
        {0, pastes + QList<Expected>{{"Edit Image", 3, 5, 1}, {"Remove Favorite", 1, 0, 0}, {"Delete", 1, 5, 2}}},
        {1, pastes + QList<Expected>{{"Make Favorite", 3, 5, 1}, {"Delete", 1, 5, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        iconButton(c.clip)->performClick();
        const QList<PVLTouchBarButton*> menu = widget->menuButtons();
        // The extra button is the close button at index 0, which is why the table's entries are
        // matched from index 1.
        ASSERT_EQ(menu.size(), c.buttons.size() + 1);
        EXPECT_EQ(menu[0]->frame(), QRectF(0, 0, 30, 30));
        EXPECT_EQ(menu[0]->backgroundColor(), QColor(Qt::black));
        // Holds the right edge of the button before. The first paste button thus starts at 30 + 4
        // = 34, and every later one is placed from the measured edge of its neighbour, so no title
        // widths are written into the test.
        double end = 30;
        for (qsizetype i = 0; i < c.buttons.size(); ++i) {
            const Expected& e = c.buttons[i];
            PVLTouchBarButton* b = menu[i + 1];
            SCOPED_TRACE(e.title.toStdString());
            EXPECT_EQ(b->title(), e.title);
            EXPECT_DOUBLE_EQ(b->frame().x(), end + e.gap);
            EXPECT_DOUBLE_EQ(b->frame().height(), 30);
            EXPECT_DOUBLE_EQ(b->cornerRadius(), e.radius);
            if (e.corners) {
                EXPECT_EQ(b->cornersApplied(), e.corners);
            }
            // The comparison below works both ways: the first six must have the colour, and the
            // buttons of the second group must not.
            EXPECT_EQ(b->fixedJSON().value("PVLTouchBarButtonFontSize").toDouble(), 12);
            // The six pastes take the widget's font colour.
            EXPECT_EQ(b->titleColor() == QColor(10, 20, 30), i < 6);
            end = b->frame().right();
        }
        EXPECT_EQ(widget->actionScrollViewContent()->width(), qRound(end + 3));
        widget->closeActionMenu();
    }
}

TEST_F(ClipboardWidgetTest, RecordingPausesWhileTheMenuIsOpenAndResumesWhenItCloses)
{
    // Favourites keep their places while new clips arrive: the picture first, the text next.
    addClip(text("kept"), 20, true);
    addClip(only(Pasteboard::kPNG, png(8, 8)), 10, true);
    make({{"PVLTouchBarClipboardManagerMovePastedToFront", false}});
    // Copies a text and lets one full poll interval pass, so that a poll has had its chance to
    // record it.
    const auto copyElsewhere = [&](const QString& what) {
        copyText(what);
        advance(PVLClipboardManager::kPollInterval);
        settle();
    };
    struct Case
    {
        const char* how;
        int clip;
        std::function<void()> close;
    };
    // Each case ends the pause in a different way. The third leaves the menu on screen, which
    // shows that recording depends on the action being finished and not just on the menu being
    // hidden.
    const Case cases[] = {
        {"close button", 0, [&] { widget->menuButtons().first()->performClick(); }},
        {"a redraw", 0, [&] { widget->renderClippings(); }},
        {"plain text, the menu staying", 1, [&] { menuButton("Plain Text")->performClick(); }},
        {"a cancelled file name", 1,
         [&] {
             // The answer is queued before the click, since the prompt takes it when it comes up.
             // A first value of 1 cancels, while the file test below uses 0 to accept.
             prompter.queueAnswer({1, {}});
             menuButton("As File")->performClick();
         }},
        {"a cancelled image edit", 0,
         [&] {
             // The standard false command exits with a failure, so the edit ends without a result.
             defaults->setString(PVLClipActions::Markup::kCommandKey, "false");
             menuButton("Edit Image")->performClick();
             // The editor is a real process, so this waits in real time; advancing the virtual
             // clock would not finish it.
             ASSERT_TRUE(pvlWaitUntil([&] { return !widget->markup().editing(); }));
             processEvents();
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        iconButton(c.clip)->performClick();
        settle();
        EXPECT_TRUE(manager->refreshDisabled());
        // The running number makes every text unique, so a clip recorded in an earlier case cannot
        // satisfy or spoil a later check.
        copyElsewhere(QStringLiteral("while open %1").arg(++n));
        EXPECT_FALSE(recorded().contains(QStringLiteral("while open %1").arg(n)));
        c.close();
        settle();
        EXPECT_FALSE(manager->refreshDisabled());
        copyElsewhere(QStringLiteral("after %1").arg(n));
        EXPECT_TRUE(recorded().contains(QStringLiteral("after %1").arg(n)));
        // Closes the menu that a case may have left open, so the next icon tap starts from the
        // plain row.
        widget->renderClippings();
        settle();
    }
}

TEST_F(ClipboardWidgetTest, MoveToFrontAndRestoreFollowThePaste)
{
    addClip(text("older"), 20);
    addClip(text("newer"), 10);
    // Move to front: the pasted clip leads at the reload.
    make({{"PVLTouchBarClipboardManagerRestoreContent", true}});
    userHas("earlier");
    // Position 1 is "older", the clip that is not yet in front, so a move can be seen.
    textButton(1)->performClick();
    settle();
    EXPECT_EQ(shown(), (QStringList{"older", "newer"}));
    // Right after the keystroke the clip is still there; half a second on, the earlier content.
    EXPECT_EQ(pasteboard.string(), "older");
    // The two steps of 0.49 and 0.01 pin the restore to half a second after the paste: not before,
    // and not noticeably later.
    advance(0.49);
    EXPECT_EQ(pasteboard.string(), "older");
    advance(0.01);
    EXPECT_EQ(pasteboard.string(), "earlier");
    EXPECT_EQ(pasteboard.stringForType(Pasteboard::kTransientType), "PVL");

    // "Just Copy" never restores and moves nothing.
    choose(1, "Just Copy");
    // Waits well past the half second, so a restore that had been scheduled by mistake would show
    // in the next line.
    advance(1);
    EXPECT_EQ(pasteboard.string(), "newer");
    EXPECT_EQ(shown(), (QStringList{"older", "newer"}));
    // The one posted entry is from the first paste; copying added none.
    EXPECT_TRUE(posted.size() == 1);

    // Off: "Plain Text" from the menu leaves the menu shown and the row as it was.
    make({{"PVLTouchBarClipboardManagerMovePastedToFront", false}});
    // The new widget reads the order left by the earlier move, so position 1 is "newer".
    choose(1, "Plain Text");
    settle();
    EXPECT_TRUE(widget->menuShown());
    EXPECT_EQ(pasteboard.string(), "newer");
    EXPECT_EQ(shown(), (QStringList{"older", "newer"}));
    // "One Line" always reloads, which closes the menu.
    menuButton("One Line")->performClick();
    settle();
    EXPECT_FALSE(widget->menuShown());
}

TEST_F(ClipboardWidgetTest, AsFileWritesByTheNamesEndingAndPastesNothingWhenNothingWasWritten)
{
    addClip(styled("rich words", "<p><b>rich</b> words</p>"), 30);
    addClip(only(Pasteboard::kPNG, png(16, 12)), 20);
    addClip(only("com.example.private", "opaque"), 10);
    // Option 2 makes a plain tap on the text ask for a file name, so the cases need no menu.
    make({{"PVLTouchBarClipboardManagerMovePastedToFront", false}, {"PVLTouchBarClipboardDefaultPasteOption", 2}});
    struct Case
    {
        int clip; // position in the row: 0 opaque, 1 picture, 2 styled
        QString name;
        QString fileSays; // empty: nothing written, nothing pasted
    };
    // The ending is matched with its case for the styled clip: "rtf" writes rich text, but "RTF"
    // falls back to plain text. The picture is written as PNG data under either name, even with
    // "tif". The private clip has no form to write as text, so nothing is produced.
    const Case cases[] = {
        {2, "note.RTF", "ASCII text"},
        {2, "note.rtf", "Rich Text Format"},
        {1, "picture.PNG", "PNG image data"},
        {1, "picture.tif", "PNG image data"},
        {0, "opaque.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        prompter.queueAnswer({0, c.name});
        posted.clear();
        textButton(c.clip)->performClick();
        // The paste follows 0.2 seconds after the tap. Stopping at 0.19 shows that it is held
        // back, and the last 0.01 releases it.
        advance(0.19);
        EXPECT_TRUE(posted.empty());
        advance(0.01);
        const QString path = QDir(QDir::tempPath()).filePath(c.name);
        if (c.fileSays.isEmpty()) {
            EXPECT_TRUE(posted.empty());
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_FALSE(logged().filter("nothing is pasted").isEmpty());
            continue;
        }
        EXPECT_EQ(postedTexts(), QStringList{"55,9"});
        // The pasteboard holds the encoded URL of the file, not its path or content.
        EXPECT_EQ(pasteboard.dataForType(Pasteboard::kFileURL), QUrl::fromLocalFile(path).toEncoded());
        // With --brief the output begins with the detected type instead of the path. If the
        // command cannot be run, the empty fallback fails the check.
        EXPECT_TRUE(run("file", {"--brief", path}).value_or("").startsWith(c.fileSays.toUtf8()))
            << run("file", {"--brief", path}).value_or("").toStdString();
        QFile::remove(path);
    }
    // The prompt proposes a name that suits the clip. Index 0 is the first prompt for the styled
    // clip, index 2 the first for the picture.
    EXPECT_EQ(prompter.promptsShown()[0].text, "pasted.txt");
    EXPECT_EQ(prompter.promptsShown()[2].text, "pasted.png");
}

TEST_F(ClipboardWidgetTest, FavouriteDeleteAndEditImageChangeTheHistory)
{
    addClip(text("text clip"), 20);
    addClip(only(Pasteboard::kPNG, png(8, 8)), 10);
    make();
    choose(1, "Make Favorite");
    settle();
    // The older text clip moves ahead of the picture on becoming a favourite, so the delete below
    // at position 1 hits the picture.
    EXPECT_EQ(shown(), (QStringList{"text clip", "Image"}));
    EXPECT_TRUE(widget->currentClippings().first()->favorite);

    choose(1, "Delete");
    settle();
    EXPECT_EQ(shown(), QStringList{"text clip"});
    // This list leaves favourites out, so it is empty although the text clip is still stored.
    EXPECT_EQ(recorded(), QStringList{});
    EXPECT_EQ(previews(store->favoriteClippings(10)), QStringList{"text clip"});

    // The picture goes to the image editor; its result becomes the newest clip.
    widget.reset();
    addClip(only(Pasteboard::kPNG, png(8, 8)), 5);
    make();
    // ImageMagick's mogrify overwrites the file it is given, so the inverted picture ends up at
    // the path the editor was started with.
    defaults->setString(PVLClipActions::Markup::kCommandKey, "mogrify -negate");
    choose(1, "Edit Image");
    ASSERT_FALSE(widget->markup().copyPath().isEmpty());
    ASSERT_TRUE(pvlWaitUntil([&] { return !widget->markup().editing(); }));
    processEvents();
    settle();
    // Recorded by the poll after the redraw lifted the pause.
    advance(PVLClipboardManager::kPollInterval);
    settle();
    // The favourite text clip stays first, the edited picture follows as the newest ordinary clip,
    // and the original picture is kept in third place.
    ASSERT_EQ(shown().size(), 3);
    const QImage edited = widget->currentClippings()[1]->imageForItem();
    ASSERT_FALSE(edited.isNull());
    // Negation turns red (255, 0, 0) into (0, 255, 255), which proves that the clip holds the
    // edited pixels and not the original ones.
    EXPECT_EQ(QColor(edited.pixel(0, 0)), QColor(0, 255, 255));

    // A text clip has nothing to edit.
    const int alerts = desktop.alertsShown().size();
    iconButton(0)->performClick();
    EXPECT_EQ(menuButton("Edit Image"), nullptr);
    // No button offers the edit for a text clip, so the method is called directly with another
    // button of that clip's menu. It must answer with one alert.
    widget->editImage(menuButton("Delete"));
    ASSERT_EQ(desktop.alertsShown().size(), alerts + 1);
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Not Found");
}

TEST_F(ClipboardWidgetTest, AnUpdateFromAnotherThreadReloadsOnTheMainThread)
{
    make();
    addClip(text("first"));
    settle();
    ASSERT_EQ(shown(), QStringList{"first"});
    store->setFavorite(widget->currentClippings().first(), true);
    // Posting from a second thread means the widget's observer cannot touch its buttons right
    // there. Joining before settle() makes sure the notification has been sent by the time the
    // main thread runs its queue, where the star then appears.
    std::thread poster(
        [] { pvl::NotificationCenter::defaultCenter().post(PVLClipboardCoreData::kUpdatedNotification); });
    poster.join();
    settle();
    EXPECT_EQ(iconButton(0)->fixedJSON().value("PVLTouchBarOnlyShowIcon").toInt(), 0);
}

} // namespace
