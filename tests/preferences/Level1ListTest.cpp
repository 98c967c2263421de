// The trigger row cell as a table of triggers, and the level-one list in a window on the
// delegate's store: placeholder, deleting, search, the selection debounce on the virtual
// clock, outline mode, opening groups, adding, and the model's row notifications.

#include "ChoosersTestSupport.h"

#include "app/ui/PVLSharedControls.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "platform/archive/Archive.h"
#include "preferences/PVLAppListVC.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLTopMenuVC.h"
#include "preferences/PVLTriggerCellView.h"
#include "preferences/PVLTriggerListModel.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

namespace N = PVLPreferencesNotifications;
using Kind = PVLTriggerCellContent::Kind;

// The number stored on a trigger as its class is also the one given to selectedTriggerTypeChanged,
// so triggers built with kKeyboard are listed once the window is switched to kKeyboard.
constexpr qint64 kKeyboard = 9;
constexpr qint64 kNormalMouse = 2;

// Cells are asked for directly from PVLTriggerCellView, with no window open, so these tests check
// pure results: a trigger and a context go in, a description of the cell comes out.
class TriggerCellTest : public ChoosersTest
{
protected:
    // The icon provider is static and outlives a test. One test installs a lambda that captures a
    // local image by reference, so it has to be cleared before another test asks for a plug-in
    // icon.
    void TearDown() override
    {
        PVLTriggerCellView::setPluginIconProvider({});
        ChoosersTest::TearDown();
    }
    // Puts the trigger on the global app and the master preset, which is why the preset marker can
    // name "Default". Nothing is saved: the cells are built from the objects as they stand in the
    // context.
    Gesture* trigger(qint64 type, qint64 triggerClass, qint64 action = -1)
    {
        return PvlRows::addTrigger(*context, global, master, type, triggerClass, action);
    }
    // A fresh context each time, with just the appearance and the level set, so two calls on the
    // same trigger differ only in what the test varies.
    PVLTriggerCellContent cell(const Gesture* g, bool dark = false, qint64 level = 1)
    {
        PVLTriggerCellContext c;
        c.dark = dark;
        c.level = level;
        return PVLTriggerCellView::cellForTrigger(g, c);
    }
    // Inserts a new Trait on each call and makes it the trigger's own. Call it once per trigger: a
    // second call would link an empty one in place of the one already filled.
    Trait* traitOf(Gesture* g)
    {
        auto* t = context->insert<Trait>();
        g->setTrait(t);
        return t;
    }
};

// Light and dark colours are stored separately, and the fallback goes one way: a missing dark
// colour takes the light one, while a missing light colour stays unset even when a dark one
// exists.
TEST_F(TriggerCellTest, SeparatorColoursFollowTheAppearance)
{
    // Components are written on a 0 to 255 scale, with or without decimals. The fourth is the
    // alpha; white leaves it out and must still come out opaque.
    const QString red = "255.000000, 0.000000, 0.000000, 255.000000";
    const QString green = "0.000000, 255.000000, 0.000000, 255.000000";
    const QString blue = "0.000000, 0.000000, 255.000000, 255.000000";
    const QString white = "255, 255, 255";
    // An invalid QColor() in the expectations means that no colour is set. The broken row covers a
    // word, too few components (two), too many (five) and letters in place of numbers; each must
    // give no colour, not black.
    struct Case
    {
        const char* name;
        QString light, dark, background, darkBackground;
        QColor lightText, darkText, lightFill, darkFill;
    } cases[] = {
        {"all four", red, green, blue, white, Qt::red, Qt::green, Qt::blue, Qt::white},
        {"light text only", red, {}, blue, {}, Qt::red, Qt::red, Qt::blue, Qt::blue},
        {"dark text only", {}, green, {}, white, QColor(), Qt::green, QColor(), Qt::white},
        {"broken strings", "red", "1,2", "0,0,0,0,0", "x, y, z", QColor(), QColor(), QColor(), QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gesture* g = trigger(PVLTriggerCellView::kSeparatorType, kKeyboard);
        g->setDesc("Browsing");
        // A separator keeps its colours in four general string fields: light text, dark text,
        // light background and dark background, in the order set here. The dark text is a string
        // too, despite the field's name.
        g->setAdditionalString(c.light);
        g->setAdditionalInteger(c.dark);
        g->setGestureConfig(c.background);
        g->setAdditionalActionString(c.darkBackground);
        const PVLTriggerCellContent light = cell(g, false), dark = cell(g, true);
        EXPECT_EQ(light.kind, Kind::Separator);
        EXPECT_EQ(light.identifier(), "PVLSeparatorCellView");
        EXPECT_EQ(light.detail.plainText(), "Browsing");
        // For "light text only" both cells give red; for "dark text only" the light cell gives an
        // invalid colour and the dark one green.
        EXPECT_EQ(light.detailColor, c.lightText);
        EXPECT_EQ(dark.detailColor, c.darkText);
        EXPECT_EQ(light.backgroundColor, c.lightFill);
        EXPECT_EQ(dark.backgroundColor, c.darkFill);
    }
}

TEST_F(TriggerCellTest, LayoutTextsIconsAndOpacityPerTrigger)
{
    Gesture* group = trigger(PVLTriggerCellView::kGroupType, kKeyboard);
    // The two mouse triggers differ only in their action: -2 leaves the cell without a detail
    // line, 1 gives it one, and that alone decides which layout is used.
    Gesture* bareMouse = trigger(1001, kNormalMouse, -2);
    Gesture* mouseWithAction = trigger(1001, kNormalMouse, 1);
    Gesture* disabled = trigger(0, kKeyboard, 1);
    disabled->setKeycode(0);
    disabled->setIsEnabled(false);
    Gesture* enabled = trigger(0, kKeyboard, 1);
    enabled->setIsEnabled(true);

    const PVLTriggerCellContent g = cell(group);
    EXPECT_EQ(g.identifier(), "PVLGroupCellView");
    EXPECT_EQ(g.detail.plainText(), "Items in Group: 0");
    EXPECT_TRUE(g.showFolder);
    EXPECT_TRUE(g.showDetailIndicator);

    const PVLTriggerCellContent bare = cell(bareMouse), withAction = cell(mouseWithAction);
    EXPECT_EQ(bare.identifier(), "PVLTriggerCellWithoutDetails") << bare.detail.plainText().toStdString();
    EXPECT_FALSE(bare.hasDetail());
    // The group layout also serves ordinary triggers that have a detail text, so the identifier
    // does not prove that a row is a group. The folder and the indicator tell them apart.
    EXPECT_EQ(withAction.identifier(), "PVLGroupCellView");
    EXPECT_TRUE(withAction.hasDetail());
    EXPECT_FALSE(withAction.showFolder);
    EXPECT_FALSE(withAction.showDetailIndicator);

    EXPECT_EQ(cell(disabled).identifier(), "PVLKeyboardTriggerCellView");
    EXPECT_DOUBLE_EQ(cell(disabled).opacity, 0.55);
    EXPECT_DOUBLE_EQ(cell(enabled).opacity, 1.0);

    // The preset marker: level one and two only, with the preset's name.
    master->setColor("10, 20, 30, 255");
    const PVLTriggerCellContent marked = cell(enabled, false, 1);
    EXPECT_TRUE(marked.hasPresetMarker);
    EXPECT_EQ(marked.presetText, "Preset:\nDefault");
    // "10, 20, 30, 255" ends in a full alpha, so it equals the opaque QColor(10, 20, 30).
    EXPECT_EQ(marked.presetColor, QColor(10, 20, 30));
    EXPECT_FALSE(cell(enabled, false, 0).hasPresetMarker);
}

TEST_F(TriggerCellTest, TriggersWithoutAPictureOfTheirOwnShowTheirKinds)
{
    using Source = PVLTriggerCellContent::IconSource;
    // Type and class together choose the picture: the same class 12 or 1 may show one or none,
    // depending on the type. A new row needs both numbers.
    struct Case
    {
        qint64 type;
        qint64 triggerClass;
        Source source;
        const char* picture; // "" for none
    };
    const Case cases[] = {
        {104, 1, Source::TriggerClass, "trigger-trackpad"},
        {3, 0, Source::TriggerClass, "trigger-mouse"},
        {0, 9, Source::TriggerClass, "trigger-keyboard"},
        {1, 14, Source::TriggerClass, "trigger-midi"},
        // The other triggers' catalogue knows no picture for this type: the class's.
        {606, 11, Source::TriggerClass, "trigger-other"},
        // Separators, drawings (their preview) and groups (the folder) show no picture.
        {202, 1, Source::None, ""},
        {620, 1000, Source::None, ""},
        {630, 12, Source::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const PVLTriggerCellContent shown = cell(trigger(c.type, c.triggerClass));
        EXPECT_EQ(shown.iconSource, c.source);
        EXPECT_EQ(shown.iconName, QLatin1String(c.picture));
        // The first character is the terminator only for an empty name, so an image is expected
        // exactly for the rows that name a picture.
        EXPECT_EQ(shown.icon.isNull(), *c.picture == 0);
        // The picture is drawn for the screen: 20 points at its pixel ratio.
        if (!shown.icon.isNull()) {
            // The size in points is the pixel size divided by the image's pixel ratio: 40 by 40
            // pixels at a ratio of 2 still counts as 20 by 20, so the check holds on any screen.
            EXPECT_EQ(shown.icon.deviceIndependentSize(), QSizeF(20, 20));
        }
    }
    // The same picture serves the outline and the legacy tables.
    EXPECT_EQ(PVLTriggerCellView::pictureForTrigger(trigger(104, 1), {}), cell(trigger(104, 1)).icon);
}

TEST_F(TriggerCellTest, IconsByTheTableAndBadDataGivesAPlainCell)
{
    using Source = PVLTriggerCellContent::IconSource;
    QImage pluginIcon(16, 16, QImage::Format_ARGB32);
    pluginIcon.fill(Qt::magenta);
    // For type 657 the provider receives the text in gestureConfig as the plug-in's id. A null
    // image is its way of saying that the plug-in is unknown.
    PVLTriggerCellView::setPluginIconProvider(
        [&](const QString& id) { return id == "org.plugin" ? pluginIcon : QImage(); });

    Gesture* plugin = trigger(657, 12);
    plugin->setGestureConfig("org.plugin");
    Gesture* missingPlugin = trigger(657, 12);
    missingPlugin->setGestureConfig("org.gone");
    Gesture* clock = trigger(633, 12);
    Gesture* garbageIcon = trigger(629, 12);
    garbageIcon->setIcondata("not an image");

    EXPECT_EQ(cell(plugin).iconSource, Source::Plugin);
    // The provider's 16 by 16 image is passed on unchanged; the 20 point size of the class
    // pictures does not apply to it.
    EXPECT_EQ(cell(plugin).icon, pluginIcon);
    EXPECT_TRUE(cell(missingPlugin).icon.isNull());
    // The source says where the icon was looked for, not that one was found: undecodable data
    // keeps StoredData as its source and leaves the image null.
    EXPECT_EQ(cell(garbageIcon).iconSource, Source::StoredData);
    EXPECT_TRUE(cell(garbageIcon).icon.isNull());

    // The clock comes from the resources; grey-scale, it turns light in the dark, alpha kept.
    const PVLTriggerCellContent light = cell(clock, false), dark = cell(clock, true);
    EXPECT_EQ(light.iconName, "/Contents/Resources/icons/ioniconpng/md-clock.png");
    ASSERT_FALSE(light.icon.isNull());
    EXPECT_FALSE(light.iconInverted);
    EXPECT_TRUE(dark.iconInverted);
    // Both images are brought to unpremultiplied ARGB before single pixels are read. With
    // premultiplied colours the red value would be scaled by the alpha and 255 minus red would not
    // hold.
    const QImage a = light.icon.convertToFormat(QImage::Format_ARGB32);
    const QImage b = dark.icon.convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            EXPECT_EQ(qAlpha(a.pixel(x, y)), qAlpha(b.pixel(x, y)));
            // Inversion is compared on opaque pixels only, because colours under partial alpha may
            // have been rounded. A grey of 40 must become 215; red alone is enough, as the three
            // channels of a grey are equal.
            if (qAlpha(a.pixel(x, y)) == 255) {
                ++drawn;
                EXPECT_EQ(qRed(a.pixel(x, y)), 255 - qRed(b.pixel(x, y)));
            }
        }
    // Keeps the loop from passing on an empty picture, where no pixel would have been compared.
    EXPECT_GT(drawn, 10);
}

TEST_F(TriggerCellTest, DrawingPreviewsDecodeDefensively)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 20);
    // The rows that are not drawn fail at different stages: "a string" and "an empty list" are
    // valid archives holding no path, "garbage" has a binary property list header with nothing
    // usable behind it, and "JSON" is not an archive of this kind at all.
    struct Case
    {
        const char* name;
        QByteArray data;
        bool drawn;
    } cases[] = {
        {"one path", pvl::Archive::archivedDataWithRootObject(QVariant::fromValue(path)), true},
        {"list of paths",
         pvl::Archive::archivedDataWithRootObject(
             QVariantList{QVariant::fromValue(path), QVariant::fromValue(QPainterPath())}),
         true},
        {"a string", pvl::Archive::archivedDataWithRootObject(QStringLiteral("path")), false},
        {"an empty list", pvl::Archive::archivedDataWithRootObject(QVariantList()), false},
        {"garbage", QByteArray("bplist00\xff\xff", 10), false},
        {"JSON", QByteArray("{\"PVLTouchBarButtonColor\": 1}"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gesture* g = trigger(1, PVLTriggerCellView::kDrawingClass);
        traitOf(g)->setBezierPath(c.data);
        const PVLTriggerCellContent drawing = cell(g);
        EXPECT_EQ(drawing.identifier(), "PVLTriggerBezierPathCellView");
        // Stops the case here on a mismatch, since the next check reads through the optional. The
        // layout is the drawing one even when no path could be decoded.
        ASSERT_EQ(drawing.bezierPath.has_value(), c.drawn);
        if (c.drawn) {
            // The path has two elements, a move and a line. The list adds an empty path to it and
            // must still give two.
            EXPECT_EQ(drawing.bezierPath->elementCount(), path.elementCount());
        }
    }
}

// A program started after the drawing was stored reads it first thing, before any other
// part of it has archived or read a path: a process of its own reads the stored data.
TEST(DrawingPreviewAfterRestart, TheStoredPathIsReadByAProgramThatNeverMadeOne)
{
    // One test plays both parts. Without the variable it is the parent, which archives a path and
    // starts its own executable again; with the variable it is the child, which only decodes.
    const QByteArray stored = qgetenv("PVL_STORED_DRAWING");
    if (!stored.isEmpty()) {
        // The new process: the stored data is all it has seen of a path.
        const std::optional<QPainterPath> path = PVLTriggerCellView::drawingPathFromData(QByteArray::fromHex(stored));
        ASSERT_TRUE(path);
        EXPECT_EQ(path->elementCount(), 2);
        // The child has to stop here; going on, it would start a further process of its own.
        return;
    }
    QPainterPath drawn;
    drawn.moveTo(0, 0);
    drawn.lineTo(10, 20);
    QProcess restarted;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Hex keeps the archive intact on its way through the environment: binary data can contain
    // zero bytes, which would end the value early.
    env.insert("PVL_STORED_DRAWING",
               QString::fromLatin1(pvl::Archive::archivedDataWithRootObject(QVariant::fromValue(drawn)).toHex()));
    restarted.setProcessEnvironment(env);
    // The filter limits the child to this very test, so no other test can archive a path before
    // it. It repeats the suite and test names and must follow any renaming, because a filter that
    // matches nothing runs nothing.
    restarted.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=DrawingPreviewAfterRestart.TheStoredPathIsReadByAProgramThatNeverMadeOne"});
    // The limit is in milliseconds, two minutes in all. The child's failed assertions reach the
    // parent through its exit code, and its output is shown with the failure.
    ASSERT_TRUE(restarted.waitForFinished(120000));
    EXPECT_EQ(restarted.exitCode(), 0) << restarted.readAllStandardOutput().toStdString();
}

// ---- the list

class Level1ListTest : public ChoosersTest
{
protected:
    // Three keyboard triggers whose index, key code and order agree, so triggers[i] starts out in
    // row i. Their texts serve the searches: "cat" is in one of them, "e" in all three. Saving
    // here leaves the context without changes, so later hasChanges checks speak only of what the
    // list did.
    void SetUp() override
    {
        ChoosersTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            Gesture* g = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, 1);
            g->setKeycode(i);
            g->setOrder(i);
            g->setDesc(QStringList{"Deploy Rocket", "Water plants", "Feed the CAT"}[i]);
            triggers << g;
        }
        ASSERT_TRUE(context->save());
    }
    // The window opens on the first call, so rows that a test wants to find there from the start
    // are added and saved before it. EXPECT stands in for ASSERT because gtest allows ASSERT only
    // in functions that return nothing.
    PVLLevel1VC& list()
    {
        if (!root) {
            root = &openWindow();
            top()->selectedTriggerTypeChanged(kKeyboard);
            settle();
        }
        auto* l = qobject_cast<PVLLevel1VC*>(root->columnController("PVLLevel1VC"));
        EXPECT_TRUE(l);
        return *l;
    }
    // Needs the window: call list() first, as root is null until then.
    PVLTopMenuVC* top() { return qobject_cast<PVLTopMenuVC*>(root->columnController("PVLTopMenuVC")); }
    // Half a second of virtual time is longer than the 0.3 s selection wait, so a pending
    // selection has been applied when this returns. Events are processed on both sides of it, to
    // let queued work start timers and then finish.
    void settle()
    {
        processEvents();
        advance(0.5);
        processEvents();
    }
    // The selection model promises no order for its rows, so they are sorted before tests compare
    // them.
    QList<int> selected()
    {
        QList<int> rows;
        for (const QModelIndex& i : list().level1TableView()->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Replaces the whole selection through the selection model, without a mouse click. The window
    // may learn of it only after the debounce, so callers settle or advance the clock before they
    // look at the root's selection.
    void select(int row)
    {
        list().level1TableView()->selectionModel()->select(
            list().tableModel()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QStringList notesShown()
    {
        QStringList out;
        for (Gesture* g : list().level1Triggers())
            out << g->desc();
        return out;
    }
    PVLRootPreferencesWC* root = nullptr;
    // In stored order as set up. The pointers stay in use after a deletion, when tests ask them
    // isDeleted(), so an index here may no longer be the trigger's row.
    QList<Gesture*> triggers;
};

TEST_F(Level1ListTest, ThePlaceholderNamesClassAndAllAppsAndCannotBeSelected)
{
    PVLLevel1VC& l = list();
    EXPECT_EQ(l.level1Triggers().size(), 3);
    EXPECT_EQ(l.tableModel()->rowCount(), 4); // three triggers and the add row
    EXPECT_FALSE(l.tableModel()->flags(l.tableModel()->index(3, 0)) & Qt::ItemIsSelectable);

    // The store has no mouse trigger, so this switch empties the list and the placeholder takes
    // the place of both the triggers and the add row: one row in all.
    top()->selectedTriggerTypeChanged(kNormalMouse);
    settle();
    ASSERT_TRUE(l.showNoTriggerCell());
    EXPECT_EQ(l.tableModel()->rowCount(), 1);
    EXPECT_EQ(l.placeholderTitle(), "Add first Normal Mouse Trigger for\n All Apps");
    // The placeholder is a widget set on the row's index, so its text is looked up by object name
    // in that widget and must match what the controller reports.
    auto* label = l.level1TableView()->indexWidget(l.tableModel()->index(0, 0))->findChild<QLabel*>("addTitleLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), l.placeholderTitle());
    // Asks the selection model directly, going past what a click would allow; the row must still
    // end up unselected.
    select(0);
    processEvents();
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_FALSE(l.addNewGroupButton()->isVisible());
    EXPECT_FALSE(root->selectedOverallTrigger());
}

TEST_F(Level1ListTest, DeletingTheFirstRowLeavesNoSelectionALaterOneSelectsTheRowAbove)
{
    PVLLevel1VC& l = list();
    l.level1TableView()->setFocus();
    // A deletion has to arrive as removed rows. A model reset would also show the right triggers,
    // but it clears the view's selection, which the list needs for choosing the next row.
    QSignalSpy resets(l.tableModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(l.tableModel(), &QAbstractItemModel::rowsRemoved);

    select(0);
    settle();
    ASSERT_EQ(root->selectedOverallTrigger(), triggers[0]);
    EXPECT_TRUE(l.deleteSelection());
    settle();
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(l.level1Triggers(), (QList<Gesture*>{triggers[1], triggers[2]}));
    EXPECT_TRUE(triggers[0]->isDeleted());
    // The window never keeps a deleted trigger as its selection.
    EXPECT_NE(root->selectedOverallTrigger(), triggers[0]);
    EXPECT_EQ(removals.size(), 1);
    EXPECT_EQ(resets.size(), 0);

    // Row 1 is now triggers[2], since the first deletion moved the others up. Deleting it leaves
    // triggers[1] in row 0, and that becomes the selection.
    select(1);
    settle();
    EXPECT_TRUE(l.deleteSelection());
    settle();
    EXPECT_EQ(selected(), QList<int>{0});
    EXPECT_EQ(root->selectedOverallTrigger(), triggers[1]);

    // The last one: the placeholder comes back and the selection is gone.
    select(0);
    settle();
    EXPECT_TRUE(l.deleteSelection());
    settle();
    EXPECT_TRUE(l.showNoTriggerCell());
    EXPECT_FALSE(root->selectedOverallTrigger());
    // The store was saved each time.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(Level1ListTest, DeleteKeysDeleteTheSelectedTriggerOtherKeysDoNot)
{
    PVLLevel1VC& l = list();
    QTableView* table = l.level1TableView();
    table->setFocus();
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool deletes;
    };
    // The keys that must not delete come first, while all three triggers are there. The three
    // deleting ones then use them up, which the placeholder check after the loop relies on:
    // another deleting key needs another trigger in SetUp.
    const Case cases[] = {
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, false},
        {"Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier, false},
        {"a letter", Qt::Key_D, Qt::NoModifier, false},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, true},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, true},
        {"Control+Backspace", Qt::Key_Backspace, Qt::ControlModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = l.level1Triggers().size();
        ASSERT_GT(before, 0);
        select(0);
        settle();
        // Taken before the key press, because afterwards row 0 may hold the next trigger.
        Gesture* selectedTrigger = l.level1Triggers().first();
        QTest::keyClick(table, c.key, c.modifiers);
        settle();
        EXPECT_EQ(selectedTrigger->isDeleted(), c.deletes);
        EXPECT_EQ(l.level1Triggers().size(), before - (c.deletes ? 1 : 0));
        EXPECT_FALSE(context->hasChanges());
    }
    EXPECT_TRUE(l.showNoTriggerCell());
}

// The highlighted trigger is the one the window's form shows: after another app is
// chosen the list starts at the new app's first trigger, whatever row was highlighted.
TEST_F(Level1ListTest, TheHighlightedRowIsTheShownTriggerAfterAnAppChange)
{
    // The second app gets as many triggers as the first, so that an old row number is also valid
    // in its list and a highlight left behind would not go unnoticed.
    APP* other = PvlRows::addApp(*context, "org.other", {master}, "Other");
    QList<Gesture*> others;
    for (int i = 0; i < 3; ++i) {
        Gesture* g = PvlRows::addTrigger(*context, other, master, 0, kKeyboard, 1);
        g->setKeycode(10 + i);
        g->setOrder(i);
        others << g;
    }
    ASSERT_TRUE(context->save());
    PVLLevel1VC& l = list();
    // Gives null unless exactly one row is selected, and also when that row is past the triggers,
    // such as the add row, because value() returns a null pointer for an index out of range.
    const auto highlighted = [&]() -> Gesture* {
        const QList<int> rows = selected();
        return rows.size() == 1 ? l.level1Triggers().value(rows.first()) : nullptr;
    };
    l.level1TableView()->setFocus();
    // Row 2 on purpose: if the list kept the row number across the app change, others[2] would be
    // highlighted where others[0] is expected.
    select(2);
    settle();
    ASSERT_EQ(root->selectedOverallTrigger(), triggers[2]);
    ASSERT_EQ(highlighted(), triggers[2]);

    auto* apps = qobject_cast<PVLAppListVC*>(root->columnController("PVLAppListVC"));
    ASSERT_TRUE(apps);
    apps->tableview()->setFocus();
    apps->tableview()->selectRow(int(apps->allApps().indexOf(other)));
    settle();
    ASSERT_EQ(apps->selectedApp(), other);
    EXPECT_EQ(l.level1Triggers(), others);
    EXPECT_EQ(highlighted(), others[0]);
    EXPECT_EQ(root->selectedOverallTrigger(), others[0]);

    // Back in the list, the form follows the highlight.
    l.level1TableView()->setFocus();
    settle();
    EXPECT_EQ(root->selectedOverallTrigger(), highlighted());

    // A trigger added and taken back by undo: the form never shows the trigger that is
    // gone, and the highlight and the form name the same trigger.
    l.addNewTrigger(nullptr);
    settle();
    Gesture* added = root->selectedOverallTrigger();
    // Makes sure a new trigger was really added and selected; otherwise the checks after undo
    // would compare the wrong object.
    ASSERT_TRUE(added && !others.contains(added));
    ASSERT_EQ(highlighted(), added);
    l.undo();
    settle();
    EXPECT_TRUE(added->isDeleted());
    EXPECT_NE(root->selectedOverallTrigger(), added);
    EXPECT_EQ(root->selectedOverallTrigger(), highlighted());
    l.redo();
    settle();
    // After redo only the agreement between highlight and form is required, not which trigger they
    // name.
    EXPECT_EQ(root->selectedOverallTrigger(), highlighted());
}

TEST_F(Level1ListTest, SearchIgnoresCaseAndNeverListsADeletedTrigger)
{
    PVLLevel1VC& l = list();
    l.startSearch();
    // The stored text has "CAT" in capitals, so the three spellings cover lower, upper and mixed
    // case against it.
    for (const char* text : {"cat", "CAT", "Cat"}) {
        SCOPED_TRACE(text);
        l.level1SearchField()->setText(text);
        l.controlTextDidChange();
        EXPECT_EQ(notesShown(), QStringList{"Feed the CAT"});
    }
    l.level1SearchField()->setText("e");
    // All three triggers come back although the list was just down to one: each search starts from
    // the whole list, not from the previous result.
    l.controlTextDidChange();
    EXPECT_EQ(notesShown(), (QStringList{"Deploy Rocket", "Water plants", "Feed the CAT"}));

    // A trigger deleted during the search leaves the result and the snapshot.
    select(1);
    l.deleteSelection();
    settle();
    EXPECT_EQ(notesShown(), (QStringList{"Deploy Rocket", "Feed the CAT"}));
    // While a search runs, the snapshot keeps the whole list by unique identifier. A deleted
    // trigger left in it could come back once the search ends, so it must go from there as well.
    ASSERT_TRUE(l.level1Triggers_temp());
    EXPECT_FALSE(l.level1Triggers_temp()->contains(triggers[1]->uniqueIdentifier()));

    // Clearing the field and leaving it restores the whole list in stored order.
    l.level1SearchField()->setText("");
    l.controlTextDidChange();
    l.searchFieldBecameInActive(
        pvl::Notification{QString::fromLatin1(N::kSearchFieldBecameInActive), l.level1SearchField(), {}});
    EXPECT_FALSE(l.level1Triggers_temp());
    EXPECT_EQ(notesShown(), (QStringList{"Deploy Rocket", "Feed the CAT"}));
    // Asks whether the field would show inside the list, so the answer does not depend on the
    // window itself being visible.
    EXPECT_FALSE(l.level1SearchField()->isVisibleTo(&l));
}

// Whatever the search leaves in the list, the highlighted row is the trigger whose form
// is shown and edited.
TEST_F(Level1ListTest, DuringAndAfterASearchTheHighlightIsTheEditedTrigger)
{
    PVLLevel1VC& l = list();
    const auto highlighted = [&]() -> Gesture* {
        const QList<int> rows = selected();
        return rows.size() == 1 ? l.level1Triggers().value(rows.first()) : nullptr;
    };
    l.level1TableView()->setFocus();
    select(1);
    settle();
    ASSERT_EQ(root->selectedOverallTrigger(), triggers[1]);
    l.startSearch();
    struct Step
    {
        const char* text;
        bool leave; // the field given up once empty
    };
    // "plants" keeps the edited trigger at another row, "cat" drops it, "" brings all back.
    for (const Step& step : {Step{"plants", false}, Step{"cat", false}, Step{"e", false}, Step{"", false},
                             Step{"cat", false}, Step{"", true}}) {
        SCOPED_TRACE(step.text);
        l.level1SearchField()->setText(step.text);
        l.controlTextDidChange();
        if (step.leave)
            l.searchFieldBecameInActive(
                pvl::Notification{QString::fromLatin1(N::kSearchFieldBecameInActive), l.level1SearchField(), {}});
        settle();
        // Every step must leave exactly one highlighted trigger. With "cat" the edited "Water
        // plants" is filtered out and "Feed the CAT" is the only one left, so highlight and form
        // both have to move to it.
        ASSERT_TRUE(highlighted());
        EXPECT_EQ(root->selectedOverallTrigger(), highlighted())
            << root->selectedOverallTrigger()->desc().toStdString() << " / " << highlighted()->desc().toStdString();
    }
}

TEST_F(Level1ListTest, HeldArrowsDeferTheSelectionAClickAppliesAtOnce)
{
    PVLLevel1VC& l = list();
    PVLPreferencesTableView* table = l.level1TableView();
    table->setFocus();
    select(0);
    settle();
    ASSERT_EQ(root->selectedOverallTrigger(), triggers[0]);

    // An arrow step long after the last click waits 0.3 s for the next step.
    table->setLastClickTime(clock.absoluteTime() - 5);
    select(1);
    EXPECT_TRUE(l.debouncePending());
    advance(0.29);
    EXPECT_EQ(root->selectedOverallTrigger(), triggers[0]);
    // By the end of the next wait 0.58 s have passed since the first step but only 0.29 s since
    // this one. Nothing may apply yet, which proves the restart; another 0.02 s makes 0.31 s and
    // applies row 2.
    select(2); // the next step starts the wait again
    advance(0.29);
    EXPECT_EQ(root->selectedOverallTrigger(), triggers[0]);
    advance(0.02);
    EXPECT_EQ(root->selectedOverallTrigger(), triggers[2]);

    // A click (within 0.2 s of the change) applies in the same turn.
    table->setLastClickTime(clock.absoluteTime());
    select(0);
    // Runs what is already due without letting time pass, so the selection cannot have come
    // through the 0.3 s wait.
    advance(0);
    EXPECT_EQ(root->selectedOverallTrigger(), triggers[0]);

    // Releasing the arrow key applies at once too.
    table->setLastClickTime(clock.absoluteTime() - 5);
    select(1);
    QTest::keyRelease(table, Qt::Key_Down);
    advance(0);
    EXPECT_EQ(root->selectedOverallTrigger(), triggers[1]);

    // Two rows: the window gets both, in row order.
    QItemSelection both;
    // Row 2 is added before row 0, so the expected order, triggers[0] then triggers[2], can only
    // come from sorting by row.
    both.select(l.tableModel()->index(2, 0), l.tableModel()->index(2, 0));
    both.select(l.tableModel()->index(0, 0), l.tableModel()->index(0, 0));
    table->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    advance(0.5);
    EXPECT_EQ(root->multiSelectedOverallTriggers(), (QList<Gesture*>{triggers[0], triggers[2]}));
    // With several rows selected there is no single first-level trigger.
    EXPECT_FALSE(l.selectedFirstLevelTrigger());
}

TEST_F(Level1ListTest, ClassChangesInOutlineModeLeaveTheListAlone)
{
    PVLLevel1VC& l = list();
    root->mainUIStructureVC()->enableOutlineView();
    settle();
    // Created after the switch to outline mode has settled, so that only the class change is
    // measured. Outside that mode the same change would empty the list, as there are no mouse
    // triggers.
    QSignalSpy resets(l.tableModel(), &QAbstractItemModel::modelReset);
    top()->selectedTriggerTypeChanged(kNormalMouse);
    settle();
    EXPECT_EQ(l.level1Triggers().size(), 3);
    EXPECT_EQ(resets.size(), 0);
}

// A group list that records how it was opened.
class FakeGroupList : public PVLPreferencesBaseVC, public PVLGroupListOpening
{
public:
    // Notes each call with its arguments, in order, so a test can check both how often and with
    // which group the list was opened.
    void firstLevelDataChanged(bool changed, Gesture* parent) override { opened << std::pair(changed, parent); }
    QWidget* level2TableView() const override { return table; }
    QList<std::pair<bool, Gesture*>> opened;
    QWidget* table = nullptr;
};

TEST_F(Level1ListTest, ReturnOnAGroupOpensLevelTwoAndElsewhereFocusesTheForm)
{
    // Order 3 puts the group behind the three triggers, in row 3. It is saved before list() opens
    // the window.
    Gesture* group = PvlRows::addTrigger(*context, global, master, PVLTriggerCellView::kGroupType, kKeyboard, -1);
    group->setOrder(3);
    ASSERT_TRUE(context->save());
    PVLLevel1VC& l = list();
    FakeGroupList groups;
    // A child of the fake controller, so it is destroyed with it. The list needs a real widget
    // here for its move to level two.
    groups.table = new QWidget(&groups);
    root->setColumnController("PVLLevel2VC", &groups);
    PVLPreferencesTableView* table = l.level1TableView();
    table->setFocus();
    select(3);
    settle();
    ASSERT_EQ(l.selectedFirstLevelTrigger(), group);

    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_EQ(groups.opened.size(), 1);
    EXPECT_EQ(groups.opened[0], std::pair(false, group));
    EXPECT_EQ(root->lastSelectedTableViewLevel(), 2);

    // On a plain trigger, the configuration column is asked to focus 0.1 s later.
    table->setFocus();
    select(0);
    settle();
    const QStringList posted = postedDuring({N::kActivateFirstFocus}, [&] {
        QTest::keyClick(table, Qt::Key_Return);
        // Stops halfway through the 0.1 s delay, where nothing may have been posted. The following
        // 0.1 s brings the total to 0.15 s, and exactly one request is expected.
        advance(0.05);
    });
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(postedDuring({N::kActivateFirstFocus}, [&] { advance(0.1); }).size(), 1);
    EXPECT_EQ(groups.opened.size(), 1);
    // The fake lives on this test's stack, so the window must let go of it before it is destroyed.
    root->setColumnController("PVLLevel2VC", nullptr);
}

TEST_F(Level1ListTest, AddingImportsTheTemplateAfterTheSelectedRowAndSaves)
{
    PVLLevel1VC& l = list();
    l.level1TableView()->setFocus();
    select(0);
    settle();
    QSignalSpy inserts(l.tableModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(l.tableModel(), &QAbstractItemModel::modelReset);
    l.addNewTrigger(nullptr);
    settle();
    ASSERT_EQ(l.level1Triggers().size(), 4);
    Gesture* added = l.level1Triggers()[1];
    EXPECT_FALSE(triggers.contains(added));
    EXPECT_EQ(added->isTouchpad(), kKeyboard);
    EXPECT_EQ(added->keycode(), -1);
    EXPECT_EQ(added->belongsToPreset(), master);
    EXPECT_TRUE(added->gestures().contains(global));
    EXPECT_EQ(selected(), QList<int>{1});
    EXPECT_EQ(root->selectedOverallTrigger(), added);
    // The orders follow the rows without gaps: the old triggers had 0, 1 and 2, the new one takes
    // 1, and the two below it move to 2 and 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(l.level1Triggers()[i]->order(), i);
    EXPECT_EQ(inserts.size(), 1);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_FALSE(context->hasChanges());

    // A group at the bottom, from an empty selection.
    l.level1TableView()->clearSelection();
    l.addNewGroup();
    settle();
    ASSERT_EQ(l.level1Triggers().size(), 5);
    EXPECT_EQ(l.level1Triggers().last()->gestureType(), PVLTriggerCellView::kGroupType);
    // Bad JSON imports nothing.
    EXPECT_TRUE(l.insertData("[{", 0).isEmpty());
    // Unlike the unfinished text before it, this is a complete value, but a bare number describes
    // no trigger.
    EXPECT_TRUE(l.insertData("42", 0).isEmpty());
}

} // namespace

namespace {

// Every kind of cell drawn in a table, in the light and the dark palette: kept as
// pivolan-cells-<light|dark>.png in the temporary folder for a look, and checked for
// the separator's own background and drawn text and icons on every row.
TEST_F(TriggerCellTest, EveryKindDrawsInTheLightAndTheDarkPalette)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.cubicTo(10, 30, 30, -10, 40, 20);
    QList<Gesture*> rows;
    Gesture* separator = trigger(PVLTriggerCellView::kSeparatorType, kKeyboard);
    separator->setDesc("Separator");
    separator->setIsEnabled(true);
    // White text on red in the light palette and on blue in the dark one; the last check of the
    // test reads these two backgrounds back from the picture.
    separator->setAdditionalString("255, 255, 255, 255");
    separator->setGestureConfig("200, 40, 40, 255");
    separator->setAdditionalActionString("40, 40, 200, 255");
    rows << separator;
    Gesture* group = trigger(PVLTriggerCellView::kGroupType, kKeyboard);
    rows << group;
    Gesture* keyboard = trigger(0, kKeyboard, 1);
    keyboard->setKeycode(0);
    keyboard->setModifierKeys(0x100000);
    keyboard->setIsEnabled(true);
    rows << keyboard;
    Gesture* disabled = trigger(0, kKeyboard, 1);
    disabled->setKeycode(1);
    disabled->setIsEnabled(false);
    rows << disabled;
    Gesture* drawing = trigger(1, PVLTriggerCellView::kDrawingClass, 1);
    traitOf(drawing)->setBezierPath(pvl::Archive::archivedDataWithRootObject(QVariant::fromValue(path)));
    rows << drawing;
    rows << trigger(1001, kNormalMouse, -2); // without details
    rows << trigger(633, 12, 1); // an icon from the resources
    master->setColor("30, 160, 90, 255");

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette palette;
        if (dark) {
            palette.setColor(QPalette::Window, QColor(40, 40, 40));
            palette.setColor(QPalette::Base, QColor(30, 30, 30));
            palette.setColor(QPalette::AlternateBase, QColor(36, 36, 36));
            palette.setColor(QPalette::Text, QColor(235, 235, 235));
            palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
        }
        // Darkness is worked out from the palette, so this confirms that the colours chosen above
        // count as dark and the default ones as light before anything is drawn.
        ASSERT_EQ(pvl::PVLData::isDarkMode(&palette), dark);
        // The model gets its cell contents through this function, so the appearance is fixed here
        // and not by the table. It refers to the loop's own variable, which is fine as long as the
        // model stays inside the loop.
        PVLTriggerListModel model([&](const Gesture* g) {
            PVLTriggerCellContext c;
            c.dark = dark;
            c.level = 1;
            c.alwaysShowPresetIndicators = true;
            return PVLTriggerCellView::cellForTrigger(g, c);
        });
        model.resetTo(rows, false);
        // Declared after the model and so destroyed before it; the view never outlives the model
        // it shows.
        QTableView table;
        table.setPalette(palette);
        table.setModel(&model);
        table.setItemDelegate(new PVLTriggerCellDelegate(&table, [] { return qint64(1); }));
        table.verticalHeader()->setDefaultSectionSize(PVLTriggerCellView::kRowHeight);
        table.verticalHeader()->hide();
        table.horizontalHeader()->hide();
        table.horizontalHeader()->setStretchLastSection(true);
        // Tall enough for all rows, the add row included, plus a few pixels, because rows outside
        // the viewport would be missing from the picture.
        table.resize(320, PVLTriggerCellView::kRowHeight * int(model.rowCount()) + 4);
        table.selectRow(2);
        table.show();
        processEvents();
        // Grabs the viewport, not the whole table, because visualRect gives positions in viewport
        // coordinates and those are used below to find pixels.
        const QImage shot = table.viewport()->grab().toImage();
        // PVL_TEST_SHOTS keeps them past the test's own temporary folder.
        const QString folder = qEnvironmentVariable("PVL_TEST_SHOTS", QDir::tempPath());
        shot.save(QDir(folder).filePath(QStringLiteral("pivolan-cells-%1.png").arg(dark ? "dark" : "light")));
        const QRgb ground = palette.color(QPalette::Base).rgb();
        // Leaves out the last row, which is the add row and not a trigger.
        for (int row = 0; row < model.rowCount() - 1; ++row) {
            SCOPED_TRACE(row);
            const QRect r = table.visualRect(model.index(row, 0));
            // Counts the pixels that differ from both row backgrounds. The margins keep the row's
            // edges out, so a grid line alone does not count as content.
            int drawn = 0;
            for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
                for (int x = r.left() + 6; x < r.right() - 14; ++x)
                    drawn +=
                        shot.pixel(x, y) != ground && shot.pixel(x, y) != palette.color(QPalette::AlternateBase).rgb();
            EXPECT_GT(drawn, 150);
        }
        // The separator's background: red in the light palette, blue in the dark one.
        const QRect sep = table.visualRect(model.index(0, 0));
        const QColor fill = shot.pixelColor(sep.left() + 20, sep.top() + 4);
        EXPECT_EQ(fill, dark ? QColor(40, 40, 200) : QColor(200, 40, 40));
    }
}

} // namespace
