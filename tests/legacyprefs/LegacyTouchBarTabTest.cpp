// The Touch Bar tab of the legacy window: where the add button puts a new button and what
// it selects, groups with their close button, the defaults a widget type brings, the
// name-entry transformer, the plug-in pop-up, the Touch Bar settings sheet and the swipe
// sheet, built in the window, set, saved and read back from the store.

#include "LegacyPrefsTestSupport.h"

#include "../app/StartupTestSupport.h"

#include "app/startup/PVLEngineRegistry.h"
#include "app/ui/OTTreeController.h"
#include "app/ui/PVLValueTransformer.h"
#include "legacyprefs/PVLLegacyTouchBarSettings.h"
#include "legacyprefs/PVLLegacyTouchBarTab.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/PVLTouchBarTraitsController.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "platform/core/UserDefaults.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeView>

namespace {

using namespace PVLLegacyTouchBarDefaults;

// A row's Touch Bar settings are a JSON object kept in its trait's bezierPath. A null row, a row
// with no trait and text that is not a JSON object all give an empty object, so a test that must
// tell "no trait" from "no settings" has to check trait() itself.
QJsonObject settingsOf(const Gesture* row)
{
    return row && row->trait() ? QJsonDocument::fromJson(row->trait()->bezierPath()).object() : QJsonObject();
}

// Fixture with a small tree in the store and the window open on the Touch Bar tab. The tests
// address rows by index path and rely on the starting tree: a standalone button at {0}, a group at
// {1} and one button inside the group at {1, 0}. Calls on the Touch Bar controller end up in the
// calls list instead of changing a real bar.
class LegacyTouchBarTabTest : public LegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        // The factory has to be replaced before createTouchBar() runs, so that the controller the
        // program gets is the recording one.
        delegate->engineRegistry().touchBarCenter = [this] {
            touchBar = std::make_shared<RecordingTouchBar>(calls);
            return touchBar;
        };
        delegate->createTouchBar();
        processEvents();
        button = PvlRows::addTrigger(*context, global, master, kButton, 12, 1);
        button->setDesc("Alone");
        button->setOrder(1);
        group = PvlRows::addTrigger(*context, global, master, kGroup, 12, 2);
        group->setDesc("Group");
        group->setOrder(2);
        child = PvlRows::addTrigger(*context, global, master, kButton, 12, 3);
        child->setDesc("Inside");
        child->setOrder(3);
        // The parent takes this button out of the top level, which is why three rows give a
        // top-level count of two below.
        child->setParent(group);
        // Saved before the window opens, so the list starts from stored rows and a later
        // hasChanges() speaks only of what the test did.
        ASSERT_TRUE(context->save());
        open();
        wc->selectTouchBarTab();
        tab = wc->findChild<PVLLegacyTouchBarTab*>();
        ASSERT_TRUE(tab);
        table = wc->tableView(10);
        controller = wc->treeController(10);
        ASSERT_EQ(controller->rowCount(), 2);
        // Stands in for showing the menu: the menu is kept here for the test to read and press
        // keys on, and the fixture owns it from then on.
        tab->popupMenu = [this](QMenu* menu) { popped.reset(menu); };
        // Building the window and choosing the tab may already have reached the controller; the
        // tests should see only their own calls.
        calls.list.clear();
    }
    void TearDown() override
    {
        // Sheets and the menu go first, while the window they belong to still exists; the base
        // class takes down the rest.
        closeSheets();
        popped.reset();
        LegacyPrefsTest::TearDown();
    }

    // Selects the row at that path in the Touch Bar table; an empty path means no selection at
    // all.
    void select(const OTTreeController::IndexPath& path)
    {
        if (path.isEmpty())
            table->clearSelection();
        else
            wc->triggerTables().selectPath(10, path);
    }
    OTTreeController::IndexPath selected() const { return wc->triggerTables().selectedPath(10); }
    // The sheets open on the window now.
    QList<PVLSheetWindow*> sheets() const
    {
        // A closed sheet can remain a child of the window until its deferred delete is delivered,
        // so only visible ones count as open.
        QList<PVLSheetWindow*> open;
        for (PVLSheetWindow* s : wc->window()->findChildren<PVLSheetWindow*>())
            if (s->isVisible())
                open << s;
        return open;
    }
    void closeSheets()
    {
        // TearDown also runs after a failed assertion in SetUp, and then the window may never have
        // been opened.
        if (!wc)
            return;
        // sheets() returns a list of its own, so closing a sheet, which takes it out of the
        // visible ones, does not disturb this loop.
        for (PVLSheetWindow* s : sheets())
            s->reject();
        // No event loop runs here to carry out deleteLater(), so the pending deletes are delivered
        // by hand; a null receiver means those of all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What the recording controller was asked to do, in order; tests clear it right before the
    // step they check.
    StartupCalls calls;
    std::shared_ptr<RecordingTouchBar> touchBar;
    // The three stored rows. The context owns them, so they are plain pointers here.
    Gesture* button = nullptr;
    Gesture* group = nullptr;
    Gesture* child = nullptr;
    PVLLegacyTouchBarTab* tab = nullptr;
    QTreeView* table = nullptr;
    OTTreeController* controller = nullptr;
    // The last menu the tab offered, or null when none has been offered since the last reset.
    std::unique_ptr<QMenu> popped;
};

// The cases build on each other, since rows added by one stay for the next. The top level grows
// from 2 to 3 to 4 in the first two cases, the group then gets its second and third button, and
// the last case adds at {4}. New top-level rows go to the end, so the group stays at {1}
// throughout.
TEST_F(LegacyTouchBarTabTest, TheAddButtonPlacesTheNewButtonBySelectionAndSelectsIt)
{
    struct Case
    {
        const char* name;
        OTTreeController::IndexPath selection;
        const char* menuItem; // null: no menu is offered
        // Whether the new button is expected to have the group as its parent or to stand at the
        // top level.
        bool intoGroup;
    } cases[] = {
        {"nothing selected", {}, nullptr, false},
        {"a standalone button", {0}, nullptr, false},
        {"the group", {1}, "addTouchBarButtonInsideOfGroup", true},
        {"a button in the group, added to it", {1, 0}, "addTouchBarButtonInsideOfGroup", true},
        {"a button in the group, added outside", {1, 0}, "addTouchBarButtonOutsideOfGroup", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selection);
        // A menu left from the case before would otherwise pass for one offered now.
        popped.reset();
        // Both counts are taken before adding, so each is also the index the new last row will get
        // at its level.
        const int topLevel = controller->rowCount();
        const int inGroup = int(group->children().size());
        // The rows known before; the new one is found as the only row not in this list, without
        // relying on the order of a fetch.
        const QList<Gesture*> before = context->fetch<Gesture>(Gesture::fetchRequest());
        wc->operations().performAction("addTouchBarButton:");
        // The user is asked only when the group or a row inside it is selected; otherwise the
        // button is added straight away.
        ASSERT_EQ(bool(popped), c.menuItem != nullptr);
        if (c.menuItem) {
            EXPECT_EQ(popped->title(), "Touch Bar Button");
            QStringList items;
            for (QAction* a : popped->actions())
                items << a->text() + " " + a->shortcut().toString();
            EXPECT_EQ(items,
                      (QStringList{"Add to selected group A", "Add standalone button outside of selected group S"}));
            // The menu's key equivalent chooses its item.
            QTest::keyClick(popped.get(), QString(c.menuItem).contains("Inside") ? Qt::Key_A : Qt::Key_S);
        }
        // By now the menu's choice has run too, so both ways of adding are held to exactly one new
        // row.
        const QList<Gesture*> after = context->fetch<Gesture>(Gesture::fetchRequest());
        ASSERT_EQ(after.size(), before.size() + 1);
        Gesture* added = nullptr;
        for (Gesture* g : after)
            if (!before.contains(g))
                added = g;
        ASSERT_TRUE(added);
        EXPECT_EQ(added->gestureType(), kButton);
        EXPECT_EQ(added->isTouchpad(), 12);
        EXPECT_EQ(wc->currentlySelectedObject(), added);
        if (c.intoGroup) {
            EXPECT_EQ(added->parent(), group);
            EXPECT_EQ(controller->rowCount(), topLevel);
            // With one button in the group before, the new one is at {1, 1}; with two, at {1, 2}.
            EXPECT_EQ(selected(), (OTTreeController::IndexPath{1, inGroup}));
            EXPECT_TRUE(table->isExpanded(table->model()->index(1, 0)));
        } else {
            EXPECT_EQ(added->parent(), nullptr);
            EXPECT_EQ(controller->rowCount(), topLevel + 1);
            EXPECT_EQ(selected(), (OTTreeController::IndexPath{topLevel}));
        }
        // Adding a button saves the store itself, without a separate save by the caller.
        EXPECT_FALSE(context->hasChanges());
    }
}

// A group is never left without a way out of it: making one also makes its close button. The
// starting tree has two top-level rows, so the new group must land at {2}.
TEST_F(LegacyTouchBarTabTest, ANewGroupHoldsOnlyItsCloseButtonAndIsSelectedAndExpanded)
{
    select({0});
    Gesture* made = tab->addTouchBarButtonGroup();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->gestureType(), kGroup);
    EXPECT_EQ(made->parent(), nullptr);
    ASSERT_EQ(made->children().size(), 1);
    const Gesture* close = made->children().first();
    EXPECT_EQ(close->gestureType(), kButton);
    EXPECT_EQ(close->action(), kCloseGroupAction);
    EXPECT_EQ(close->desc(), "Close Group");
    EXPECT_EQ(settingsOf(close), closeButtonSettings());
    // The line above compares with the same function the code can take its settings from, so one
    // value is also pinned as a number.
    EXPECT_EQ(settingsOf(close).value("PVLTouchBarItemIconWidth").toInt(), 16);
    // Bytes that are no PNG give a null image of size 0 by 0, which fails the size check.
    const QImage icon = QImage::fromData(close->icondata(), "PNG");
    // 32 by 44 pixels, so the pixel looked at next, (16, 22), is the middle of the icon.
    EXPECT_EQ(icon.size(), QSize(32, 44));
    EXPECT_GT(icon.pixelColor(16, 22).alpha(), 200); // drawn, not blank
    // Shown: the group in the last top-level row, expanded, selected; the close button
    // is the last row of the list.
    EXPECT_EQ(selected(), (OTTreeController::IndexPath{2}));
    // The selected object is the group itself, not the close button that was made along with it.
    EXPECT_EQ(wc->currentlySelectedObject(), made);
    EXPECT_TRUE(table->isExpanded(table->model()->index(2, 0)));
    EXPECT_EQ(table->model()->rowCount(table->model()->index(2, 0)), 1);
    EXPECT_FALSE(tab->attachAdditionalActionButton()->isEnabled());
    EXPECT_FALSE(context->hasChanges());
}

// Each case makes a widget with no type chosen, gives it a name and old settings, and then picks a
// type. The type is written at once, while settings, action, script, rate, name and sheet are
// checked only after the delay.
TEST_F(LegacyTouchBarTabTest, AChosenWidgetTypeReplacesTheSettingsAfterTheDelayAndOpensItsSheet)
{
    struct Case
    {
        qint64 type;
        // The settings expected after the delay; empty means the row must end up with no trait at
        // all.
        QJsonObject settings;
        qint64 action;
        QString launchPath;
        double repeatRate;
        // The row is called "Widget" before the choice, so an empty string here means that this
        // type clears the name.
        QString desc;
        // Class name of the sheet that must open for this type: types 645 uses the gesture sheet,
        // the others the traits sheet.
        QString sheet;
    } cases[] = {
        {638, forType(638).settings, kBackgroundScriptAction, sliderScript(), 0, "Widget",
         PVLTouchBarTraitsController::kClassName},
        {652, forType(652).settings, kPlayPauseAction, "", 0, "Widget", PVLTouchBarTraitsController::kClassName},
        {645, {}, 0, "", 1, "Widget", PVLTouchBarGestureConfigurator::kClassName},
        {640, {{"PVLTBWidgetWidth", 200}}, 0, "", 0, "", PVLTouchBarTraitsController::kClassName},
        {650, {}, 0, "", 0, "", PVLTouchBarTraitsController::kClassName},
    };
    // Spot checks of the table the cases take their settings from.
    EXPECT_EQ(forType(638).settings.value("PVLTouchBarButtonColor").toString(),
              "221.000000, 0.000000, 0.000000, 255.000000");
    // The cases compare with forType() itself and would accept a wrong value in it; these literals
    // would not.
    EXPECT_EQ(forType(638).settings.value("PVLTouchBarItemPlacement").toInt(), 1);
    EXPECT_EQ(forType(638).settings.value("PVLTBWidgetWidth").toInt(), 200);
    EXPECT_EQ(forType(638).settings.value("PVLTouchBarAppleScriptString").toString(), "return \"0.5\"");
    EXPECT_EQ(forType(652).settings.value("PVLTouchBarLine2Format").toString(), "{artist} | {album}");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The case before left its own new row selected, so each one starts again from the
        // standalone button.
        select({0});
        Gesture* row = tab->addTouchBarButtonWithType(kUnchosenWidget);
        ASSERT_TRUE(row);
        row->setDesc("Widget");
        // No case expects this key. If the defaults were merged into the old settings instead of
        // replacing them, it would show up in the comparison below.
        attachSettings(*context, row, {{"PVLTouchBarOldKey", 1}});
        Trait* old = row->trait();
        calls.list.clear();

        tab->widgetSelectionChanged(c.type);
        // The type at once; the rest after the delay.
        EXPECT_EQ(row->gestureType(), c.type);
        // Same trait object as before: nothing but the type has changed until the delay is over.
        EXPECT_EQ(row->trait(), old);
        // Moves the test's time forward by exactly the delay, so the pending step runs without
        // real waiting.
        advance(PVLLegacyTouchBarTab::kWidgetDefaultsDelay);
        // The old trait is deleted from the store, not merely detached from the row.
        EXPECT_TRUE(old->isDeleted());
        EXPECT_EQ(settingsOf(row), c.settings);
        // For types 645 and 650, which have no default settings, no empty trait may be left
        // behind.
        EXPECT_EQ(row->trait() != nullptr, !c.settings.isEmpty());
        EXPECT_EQ(row->action(), c.action);
        EXPECT_EQ(row->launchPath(), c.launchPath);
        EXPECT_EQ(row->repeatRate(), c.repeatRate);
        EXPECT_EQ(row->desc(), c.desc);
        EXPECT_TRUE(calls.list.contains("touchBar showTouchbarForCurrentAppForceUpdate 1"));
        const QList<PVLSheetWindow*> open = sheets();
        ASSERT_EQ(open.size(), 1);
        EXPECT_EQ(open.first()->model().className(), c.sheet);
        // An open sheet would be counted again by the next case, which expects exactly one.
        closeSheets();
    }
}

// The same choice as above, made through the pop-up itself and followed through to the sheet's
// save button.
TEST_F(LegacyTouchBarTabTest, TheWidgetPopupOnTheWindowWritesTheTypeAndTheDelayedDefaults)
{
    select({0});
    Gesture* row = tab->addTouchBarButtonWithType(kUnchosenWidget);
    ASSERT_TRUE(row);
    QComboBox* popup = tab->widgetPopup();
    ASSERT_TRUE(popup->isEnabled());
    // The entries carry the widget type as their data; findData gives -1 when no entry has it.
    const int index = popup->findData(qint64(652));
    ASSERT_GE(index, 0);
    popup->setCurrentIndex(index);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the test emits
    // it itself.
    emit popup->activated(index);
    EXPECT_EQ(row->gestureType(), 652);
    advance(PVLLegacyTouchBarTab::kWidgetDefaultsDelay);
    EXPECT_EQ(row->action(), kPlayPauseAction);
    ASSERT_EQ(sheets().size(), 1);
    // The item editor saves the row and the store.
    sheets().first()->saveButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(context->hasChanges());
    // Saving the sheet must keep the defaults that were written after the delay.
    EXPECT_EQ(settingsOf(row).value("PVLTouchBarLine1Format").toString(), "{title}");
}

// A changed name or icon first updates that one item by its identifier and then rebuilds the bar;
// a changed enabled state only needs the rebuild. The lists are compared whole, so the order of
// the calls counts.
TEST_F(LegacyTouchBarTabTest, ItemChangesReachTheTouchBar)
{
    select({0});
    const QString uuid = button->uniqueIdentifier();
    const QStringList rebuild{"touchBar resetTouchBar", "touchBar showTouchbarForCurrentAppForceUpdate 1"};
    struct Case
    {
        const char* selector;
        QStringList expected;
    } cases[] = {
        {"touchbarActionNameChanged:", QStringList{"touchBar updateTouchBarItemWithUUID " + uuid} + rebuild},
        {"touchbarIconChanged:", QStringList{"touchBar updateTouchBarItemWithUUID " + uuid} + rebuild},
        {"updateEnabledState:", rebuild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        calls.list.clear();
        wc->operations().performAction(c.selector);
        EXPECT_EQ(calls.list, c.expected);
    }
    // The name field edits the selected row's name.
    calls.list.clear();
    tab->touchBarButtonNameField()->setText("Renamed");
    // setText does not emit editingFinished, which Qt sends when the user leaves the field or
    // presses Return.
    emit tab->touchBarButtonNameField()->editingFinished();
    EXPECT_EQ(button->desc(), "Renamed");
    EXPECT_TRUE(calls.list.contains("touchBar updateTouchBarItemWithUUID " + uuid));
    // Deleting the group takes its child along and rebuilds the bar.
    select({1});
    calls.list.clear();
    wc->operations().performAction("deleteTouchBarAction:");
    EXPECT_TRUE(group->isDeleted());
    EXPECT_TRUE(child->isDeleted());
    // Only the rebuild is looked for, since the deletion may make other calls as well.
    EXPECT_TRUE(calls.list.contains("touchBar resetTouchBar"));
}

using LegacyShowTouchBarNameEntryTest = LegacyPrefsTest;

TEST_F(LegacyShowTouchBarNameEntryTest, GroupsAndNonWidgetItemsGetANameEntry)
{
    // The transformer can be looked up by name only once it is registered.
    PVLShowTouchBarNameEntry::registerTransformer();
    const PVLValueTransformer* byName = PVLValueTransformer::valueTransformerForName("PVLShowTouchBarNameEntry");
    ASSERT_TRUE(byName);
    EXPECT_TRUE(byName->allowsReverseTransformation());
    EXPECT_EQ(byName->reverseTransformedValue(QVariant("anything")), QVariant(1));
    // A value that is no row, here a plain number, gives false rather than an error.
    EXPECT_EQ(byName->transformedValue(QVariant(5)), QVariant(false));
    const std::pair<qint64, bool> cases[] = {{630, true}, {629, false}, {651, false}, {653, true}, {657, true}};
    for (const auto& [type, entry] : cases) {
        SCOPED_TRACE(type);
        auto* row = context->insert<Gesture>();
        row->setGestureType(type);
        EXPECT_EQ(PVLShowTouchBarNameEntry::transformedValue(row), entry);
        // A QVariant keeps the exact pointer type it was made with, so the row is wrapped
        // explicitly as a KeyValueObject pointer and not as a Gesture pointer.
        EXPECT_EQ(byName->transformedValue(QVariant::fromValue<const pvl::KeyValueObject*>(row)), QVariant(entry));
    }
}

// The plug-in registry is one function shared by the whole process. These tests replace it, so the
// fixture keeps the earlier one and puts it back for the tests that follow.
class LegacyPluginButtonTest : public LoggingLegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LoggingLegacyPrefsTest::SetUp();
        saved = PVLPluginButton::registry();
    }
    void TearDown() override
    {
        PVLPluginButton::registry() = saved;
        LoggingLegacyPrefsTest::TearDown();
    }
    // Each item: its title, tag, whether it is enabled and visible.
    static QStringList items(PVLPluginButton& b)
    {
        // One line per menu entry, such as "One|3001|on|shown". Hidden entries are listed too, and
        // titles are trimmed so that indentation does not matter.
        QStringList out;
        for (QAction* a : b.menu()->actions())
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(a->isSeparator() ? "---" : a->text().trimmed())
                       .arg(PVLPluginButton::tagOf(a))
                       .arg(a->isEnabled() ? "on" : "off")
                       .arg(a->isVisible() ? "shown" : "hidden");
        return out;
    }
    std::function<QVariantMap()> saved;
};

// A trigger's tag is (plug-in key + 1) * 1000 + trigger id: key 2 with id 1 gives 3001, key 3 with
// id 7 gives 4007. Headers carry -10 and are disabled, so they cannot be chosen.
TEST_F(LegacyPluginButtonTest, TheMenuListsEachPluginsTriggersByIdUnderItsHeader)
{
    // Used under several keys below; only key "2" may bring its triggers into the menu.
    const QVariantMap remote{{"Remote", QVariantMap{{"5", "Five"}, {"1", "One"}}}};
    struct Case
    {
        const char* name;
        QVariantMap registry;
        QStringList expected;
    } cases[] = {
        {"no plug-in", {}, {"---|-10|off|hidden", "Sorry, there is no Pivolan plugin registered.|-10|off|shown"}},
        {"key 2",
         {{"2", remote}},
         {"---|-10|off|hidden", "Remote|-10|off|shown", "One|3001|on|shown", "Five|3005|on|shown"}},
        // Keys and ids that are no numbers are left out: their tags would be another's.
        {"keys that are no numbers",
         {{"2", remote},
          {"x", remote},
          {"02", remote},
          {"3", QVariantMap{{"Other", QVariantMap{{"7", "Seven"}, {"a", "A"}, {"1000", "Big"}}}}}},
         {"---|-10|off|hidden", "Remote|-10|off|shown", "One|3001|on|shown", "Five|3005|on|shown", "---|0|on|shown",
          "Other|-10|off|shown", "Seven|4007|on|shown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda holds its own copy of the case's map, so it does not depend on the loop
        // variable.
        PVLPluginButton::registry() = [r = c.registry] { return r; };
        PVLPluginButton button;
        // Called directly in place of opening the menu; this is the step that fills in the
        // entries.
        button.menuNeedsUpdate();
        // Joined into one text, so that a failure prints both menus line by line.
        EXPECT_EQ(items(button).join("\n").toStdString(), c.expected.join("\n").toStdString());
    }
    const QStringList logged = pvlLoggedMessages(*logger, "PVLPluginButton");
    // One message for each entry left out: the keys "x" and "02" and the ids "a" and "1000". An id
    // of 1000 under key 3 would get the tag 5000, which lies in the range of key 4, and "02" would
    // repeat the tags of key 2.
    EXPECT_EQ(logged.filter("skipping").size(), 4) << logged.join('\n').toStdString();
}

TEST_F(LegacyPluginButtonTest, ChoosingATriggerShowsItsFullNameAndClosingSaves)
{
    PVLPluginButton::registry() = [] { return QVariantMap{{"2", QVariantMap{{"Remote", QVariantMap{{"1", "One"}}}}}}; };
    PVLPluginButton button;
    qint64 chosen = 0;
    QObject::connect(&button, &PVLPluginButton::triggerChosen, [&](qint64 type) { chosen = type; });
    button.menuNeedsUpdate();
    // Entry 0 is the hidden separator and entry 1 the plug-in's header, so "One" is at index 2.
    QAction* item = button.menu()->actions().at(2);
    item->trigger();
    EXPECT_EQ(chosen, 3001);
    EXPECT_EQ(button.selectedTag(), 3001);
    // The button shows the name the program gives this trigger type, not just the "One" of the
    // menu entry.
    EXPECT_EQ(button.text(), pvl::PVLData::getGestureNameForID(3001));
    // This row is not saved here, so closing the menu has something to save.
    PvlRows::addTrigger(*context, global, master, 3001, 3, 1);
    button.menuDidClose();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(button.selectItemWithTag(3001));
    // No entry has this tag, since the plug-in has only trigger 1, and the call reports that with
    // false.
    EXPECT_FALSE(button.selectItemWithTag(3002));
}

// The Touch Bar settings sheet and the swipe sheet on the legacy window.
class LegacyTouchBarSheetsTest : public LegacyTouchBarTabTest
{
protected:
    // The settings services are shared by the whole process, so they are copied first and then
    // replaced by functions that only note their names. They write to strip, apart from the calls
    // list of the controller.
    void SetUp() override
    {
        LegacyTouchBarTabTest::SetUp();
        PVLSheets::registerLegacySheets();
        saved = PVLSettingsServices::shared().touchBar;
        auto& tb = PVLSettingsServices::shared().touchBar;
        // Makes a function that notes the given name; the inner lambda copies the pointer, as it
        // outlives this call.
        const auto record = [this](const char* what) { return [this, what] { strip << what; }; };
        tb.showTouchbarForCurrentAppForceUpdate = [this](bool force) { strip << QStringLiteral("show %1").arg(force); };
        tb.resetTouchBar = record("reset");
        tb.forceUpdate = record("forceUpdate");
        tb.showControlStrip = record("showControlStrip");
        tb.hideControlStrip = record("hideControlStrip");
        tb.showSysTrayIcon = record("showSysTrayIcon");
        tb.removeControlStripIcon = record("removeControlStripIcon");
    }
    void TearDown() override
    {
        // The recording functions hold a pointer to this fixture and must not remain in the shared
        // services after it is gone.
        PVLSettingsServices::shared().touchBar = saved;
        LegacyTouchBarTabTest::TearDown();
    }
    PVLSettingsServices::TouchBar saved;
    QStringList strip;
};

// A switch applies its own change first and then resets and updates the bar. The cases share one
// open sheet and a click only toggles, so each depends on the state the one before left.
TEST_F(LegacyTouchBarSheetsTest, EachSwitchRebuildsTheBarAndClosingKeepsIt)
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // Both switches start on and are set before the sheet opens, so the first click on each turns
    // it off, as the cases expect.
    defaults.setBool("PVLShowControlStrip", true);
    defaults.setBool("PVLShowControlStripItem", true);
    wc->operations().performAction("showTouchBarSettings:");
    ASSERT_EQ(sheets().size(), 1);
    PVLSheetWindow* sheet = sheets().first();
    EXPECT_EQ(sheet->model().className(), PVLTouchBarSettingsWC::kClassName);
    // The window's undo manager is off while the sheet is open and on again once it has closed.
    EXPECT_FALSE(wc->enableWCUndoManager());
    struct Case
    {
        const char* key;
        // The stored value after the click. For the ESC switch it is worked out as the opposite of
        // the current one, because the test does not set its start value.
        bool after;
        QStringList strip;
    } cases[] = {
        {"PVLShowControlStrip", false, {"hideControlStrip", "reset", "forceUpdate"}},
        {"PVLShowControlStrip", true, {"showControlStrip", "reset", "forceUpdate"}},
        {"PVLShowControlStripItem", false, {"removeControlStripIcon", "reset", "forceUpdate"}},
        {"PVLShowControlStripItem", true, {"showSysTrayIcon", "reset", "forceUpdate"}},
        {"PVLShowESCWhenControlStripHidden",
         !defaults.boolForKey("PVLShowESCWhenControlStripHidden"),
         {"show 1", "reset", "forceUpdate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.after ? " on" : " off"));
        // The cast gives null when the key has no field or the field is no check box, and the
        // assertion then stops the test before the click.
        auto* box = qobject_cast<QCheckBox*>(sheet->fieldWidget(c.key));
        ASSERT_TRUE(box);
        strip.clear();
        box->click();
        EXPECT_EQ(defaults.boolForKey(c.key), c.after);
        EXPECT_EQ(strip, c.strip);
    }
    // Off again, then the sheet closes: the switch stays off and the bar is shown again.
    qobject_cast<QCheckBox*>(sheet->fieldWidget("PVLShowControlStrip"))->click();
    strip.clear();
    sheet->saveButton()->click();
    // Closing shows the bar and forces an update but does not reset it, unlike a click on a
    // switch.
    EXPECT_EQ(strip, (QStringList{"show 1", "forceUpdate"}));
    EXPECT_FALSE(defaults.boolForKey("PVLShowControlStrip"));
    EXPECT_TRUE(sheets().isEmpty());
    EXPECT_TRUE(wc->enableWCUndoManager());
}

TEST_F(LegacyTouchBarSheetsTest, TheSwipeSheetWritesTheRowAndTheStoreReadsItBack)
{
    // A widget made a swipe: the swipe sheet opens; its slider writes the row.
    select({0});
    tab->addTouchBarButtonWidget();
    // The new widget is selected after it is added, so it is the row the type choice below applies
    // to.
    Gesture* row = wc->currentlySelectedObject();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->gestureType(), kUnchosenWidget);
    tab->widgetSelectionChanged(646);
    advance(PVLLegacyTouchBarTab::kWidgetDefaultsDelay);
    ASSERT_EQ(sheets().size(), 1);
    PVLSheetWindow* sheet = sheets().first();
    ASSERT_EQ(sheet->model().className(), PVLTouchBarGestureConfigurator::kClassName);
    // The default rate for this type, written to the row by the delayed step and read here through
    // the sheet.
    EXPECT_EQ(sheet->model().fieldValue("repeatRate").toDouble(), 1.0);
    sheet->model().setFieldValue("repeatRate", 2.5);
    sheet->refresh();
    // The row has the new rate before the sheet is closed; the save button is not needed for that.
    EXPECT_EQ(row->repeatRate(), 2.5);
    sheet->saveButton()->click();
    // Read before deferred deletes are delivered, so the sheet can still be asked how it ended.
    EXPECT_EQ(sheet->model().endCode(), PVLSheetModel::kSaved);
    // The sheet saves nothing itself; the window's save does.
    ASSERT_TRUE(context->save());
    const QString id = row->uniqueIdentifier();
    // A second context on the same store has none of the first one's objects, so it shows only
    // what was really saved.
    pvl::ObjectContext fresh(context->model(), context->persistentStore());
    Gesture* back = nullptr;
    for (Gesture* g : fresh.fetch<Gesture>(Gesture::fetchRequest()))
        if (g->uniqueIdentifier() == id)
            back = g;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->gestureType(), 646);
    EXPECT_EQ(back->repeatRate(), 2.5);
    // This type brings no settings, and reading it back must not turn that into an empty trait.
    EXPECT_EQ(back->trait(), nullptr);
}

} // namespace
