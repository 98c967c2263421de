/*
 * Takes PVLFormService through a full edit cycle on a virtual clock: a row is selected in the test
 * window, a debounced load builds the form, changes are fed in item by item, and save or reset
 * ends the edit. A test installs its form description first, then sets the window's level and
 * selection, and has to advance the clock by kLoadDelay before it reads values, unless it uses the
 * immediate load. Changes stay in the service until a save writes them to the row, so the checks
 * compare the service's values with the row's attributes, while counters such as builds and
 * window.storeSaves show how often work was done.
 */
#include "FormsTestSupport.h"

#include "model/HLVDragPoint.h"
#include "platform/core/UserDefaults.h"
#include "preferences/PVLPreferencesNotifications.h"

class FormServiceTest : public FormsTest
{
protected:
    // Selects the trigger in the level-1 list and lets the debounced load run.
    void select(Gesture* g, bool force = false)
    {
        // Level and row have to be in place before the request, because the request names no row
        // and the service takes it from the window. Level 1 goes with window.trigger; further
        // down, level 3 goes with actionRow or multiActions and level 0 with the app list.
        window.level = 1;
        window.trigger = g;
        service->loadConfigurationForCurrentSelectionForceReload(force);
        // Advancing by exactly the pause is enough to fire the load, so form and values are ready
        // when this helper returns, unless the load was skipped.
        advance(PVLFormService::kLoadDelay);
    }
};

// The desc attribute is changed behind the service's back, so the value shown tells whether the
// row was read again, and builds tells whether the form was made again.
TEST_F(FormServiceTest, SelectingTheSameRowAgainSkipsUnlessForced)
{
    useItems([] { return QList<PVLFormItemPtr>{field("desc", "desc")}; });
    Gesture* a = addTrigger();
    a->setDesc("first");
    select(a);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(service->currentlyEditingGesture(), a);
    EXPECT_EQ(service->currentFormValues().value("desc"), "first");

    a->setDesc("changed elsewhere");
    // The skip goes by the row and not by its content: the build count stays at 1 and the form
    // keeps showing "first" until a load is forced.
    select(a);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(service->currentFormValues().value("desc"), "first");

    select(a, true);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(service->currentFormValues().value("desc"), "changed elsewhere");

    // The same row as an action is another form.
    window.level = 3;
    // The object is still a, so the skip cannot go by the object alone; it also has to take into
    // account whether the row is edited as a trigger or as an action. The first request at level 3
    // therefore builds, and only the second one is skipped.
    window.actionRow = a;
    service->loadConfigurationForCurrentSelection();
    advance(PVLFormService::kLoadDelay);
    EXPECT_EQ(builds, 3);
    EXPECT_TRUE(service->currentlyEditingAction());
    service->loadConfigurationForCurrentSelection();
    advance(PVLFormService::kLoadDelay);
    EXPECT_EQ(builds, 3);

    // The app list is never skipped.
    window.level = 0;
    window.app = global;
    // Two requests for the same app row take the count from 3 to 5; if the second were skipped it
    // would stop at 4.
    for (int i = 0; i < 2; ++i) {
        service->loadConfigurationForCurrentSelection();
        advance(PVLFormService::kLoadDelay);
    }
    EXPECT_EQ(builds, 5);
    EXPECT_EQ(service->currentlyEditingGesture(), global);
}

TEST_F(FormServiceTest, ABurstOfSelectionsWithinThePauseLoadsOnlyTheLast)
{
    useItems([] { return QList<PVLFormItemPtr>{field("desc", "desc")}; });
    Gesture* a = addTrigger();
    Gesture* b = addTrigger();
    Gesture* c = addTrigger();
    // The requests fall at 0, 0.02 and 0.04 s, and each one restarts the pause. The clock stands
    // at 0.06 s after the loop and at 0.099 s after the next step, still without a load, which
    // rules out a pause counted from the first request. At 0.101 s, that is 0.061 s after the last
    // request, the single load has run.
    for (Gesture* g : {a, b, c}) {
        window.trigger = g;
        service->loadConfigurationForCurrentSelection();
        advance(0.02);
    }
    EXPECT_EQ(builds, 0);
    advance(0.039);
    EXPECT_EQ(builds, 0);
    advance(0.002);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(service->currentlyEditingGesture(), c);

    // A forced request followed by a plain one within the pause still reloads.
    service->loadConfigurationForCurrentSelectionForceReload(true);
    // This plain request must not cancel the force of the one before it. Row c is already shown,
    // so without the remembered force the load would be skipped and builds would stay at 1.
    service->loadConfigurationForCurrentSelection();
    advance(PVLFormService::kLoadDelay);
    EXPECT_EQ(builds, 2);

    // The immediate load runs at once and drops a pending one.
    window.trigger = a;
    service->loadConfigurationForCurrentSelection();
    // This call needs no clock step: row a is built before time moves, so the count is already 3
    // on the next line. The full second after it is far longer than the pause, so a late extra
    // build would show up.
    service->forceReoadConfigurationForCurrentSelectionWithoutDebounce();
    EXPECT_EQ(builds, 3);
    advance(1);
    EXPECT_EQ(builds, 3);
}

TEST_F(FormServiceTest, MultiSelectionsLoadFromTheWindowsLists)
{
    useItems([] { return QList<PVLFormItemPtr>{field("notes", "notes")}; });
    PVLFormBuilders::shared().setTouchBarMultiSelectionBuilder([this](const QList<Gesture*>&, bool) {
        ++builds;
        auto form = std::make_shared<PVLFormDictionary>();
        form->items = {field("notes", "notes")};
        return PVLFormDescription(form);
    });
    Gesture* a = addTrigger(629, 12);
    Gesture* b = addTrigger(629, 12);
    window.multiActions = {a, b};
    window.level = 3;
    service->loadConfigurationForCurrentSelection();
    advance(PVLFormService::kLoadDelay);
    // With several rows selected, the service names them only through this list. The single row is
    // null and the UUID is empty, so code that works on one row has to allow for that.
    EXPECT_EQ(service->currentlyEditingMultiGestures(), (QList<Gesture*>{a, b}));
    EXPECT_TRUE(service->currentlyEditingAction());
    EXPECT_FALSE(service->currentlyEditingGesture());
    EXPECT_TRUE(service->currentlyEditingUUID().isEmpty());
    // A multi-selection loads nothing from its rows.
    a->setNotes("a");
    // Row a now has notes and the form has a field for them, yet the reload leaves the key out. In
    // a form for several rows a missing value therefore does not mean that the rows have none.
    service->reloadValues();
    EXPECT_FALSE(service->currentFormValues().contains("notes"));
}

TEST_F(FormServiceTest, ATraitPathCreatesTheTraitOnSave)
{
    useItems([] {
        return QList<PVLFormItemPtr>{field("showHud", "trait.showHud", PVLFormTypeCheckbox),
                                     field("hudText", "trait.hudText")};
    });
    Gesture* g = addTrigger();
    select(g);
    // Reading a path through a relation that is not set gives no value at all, rather than false
    // or an empty text, and it does not create the related object.
    EXPECT_FALSE(g->trait());
    EXPECT_FALSE(service->currentFormValues().contains("showHud"));
    service->changeValueForFormElement(shown("showHud"), 1);
    service->changeValueForFormElement(shown("hudText"), "Hello");
    EXPECT_TRUE(window.saveButtonsShown);
    // Both changes are held by the service only. The trait is made by the save and not by the
    // typing, so an edit that is never saved leaves no trait on the row.
    EXPECT_FALSE(g->trait());
    EXPECT_TRUE(service->save());
    ASSERT_TRUE(g->trait());
    EXPECT_TRUE(g->trait()->showHud());
    EXPECT_EQ(g->trait()->hudText(), "Hello");
    EXPECT_EQ(window.storeSaves, 1);
    EXPECT_EQ(window.endEditingCalls, 1);
    EXPECT_GE(window.cellUpdates, 1);
    // Clean again: values reloaded from the row, no edit pending, a second save does nothing.
    EXPECT_EQ(service->currentFormValues().value("hudText"), "Hello");
    EXPECT_FALSE(service->currentFormValues().contains(PVLFormDidEdit));
    EXPECT_FALSE(window.saveButtonsShown);
    // False means here that there was nothing to save. A save in which a value could not be
    // written also returns false, though it does save the store, so the result alone does not tell
    // the two apart.
    EXPECT_FALSE(service->save());
    EXPECT_EQ(window.storeSaves, 1);
}

TEST_F(FormServiceTest, ValuesConvertOnceBetweenNumbersAndText)
{
    struct Case
    {
        const char* keyPath;
        QVariant value;
        QVariant stored;
    };
    // Each case is a key path, the value given by the form and the value expected on the row. Text
    // for a number attribute is parsed; a number for a text attribute is rounded to two places and
    // loses its trailing zeros. So 1.0049 becomes "1", 1234567.126 becomes "1234567.13", and
    // -0.001 becomes "0" with no minus sign left.
    const Case cases[] = {
        {"repeatRate", "2.5", 2.5}, // text into a number
        {"desc", 2.5, "2.5"}, // number into text
        {"desc", 1.0049, "1"}, // at most two fraction digits
        {"desc", 3600, "3600"}, // never grouped
        {"desc", 1234567.126, "1234567.13"},
        {"desc", -0.001, "0"},
        {"keycode", "7", 7},
        {"additionalInteger", 12, "12"}, // text attribute named like a number
    };
    // A locale that groups digits and uses a decimal comma changes nothing.
    const QLocale saved;
    // The default locale belongs to the whole process, so it has to be put back after the loop or
    // later tests would run with it. The copy is taken before this call because a
    // default-constructed QLocale follows the default of that moment. In German style 1234567.13
    // would read 1.234.567,13, which must not reach the stored text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const Case& c : cases) {
        useItems([&c] { return QList<PVLFormItemPtr>{field("f", c.keyPath)}; });
        // Each case needs a new row: selecting the row already shown would be skipped, and the
        // form with the new key path would not be built.
        Gesture* g = addTrigger();
        select(g);
        service->changeValueForFormElement(shown("f"), c.value);
        EXPECT_TRUE(service->save()) << c.keyPath;
        EXPECT_EQ(g->valueForKey(c.keyPath), c.stored) << c.keyPath << " " << c.value.toString().toStdString();
    }
    QLocale::setDefault(saved);
    EXPECT_EQ(PVLFormService::formattedValue(2.5), "2.5");
    EXPECT_EQ(PVLFormService::formattedValue(3), "3");
    EXPECT_EQ(PVLFormService::formattedValue(1.0049), "1");
}

TEST_F(FormServiceTest, AValueThatCannotBeWrittenIsReportedAndTheRestIsSaved)
{
    useItems([] {
        return QList<PVLFormItemPtr>{field("bad", "noSuchAttribute"), field("rate", "repeatRate"),
                                     field("desc", "desc")};
    });
    Gesture* g = addTrigger();
    select(g);
    // The first two changes fail for different reasons: one key path names no attribute, and
    // "fast" cannot be turned into a number. The good value comes last, so it is kept only if the
    // save goes on after a failure.
    service->changeValueForFormElement(shown("bad"), "x");
    service->changeValueForFormElement(shown("rate"), "fast");
    service->changeValueForFormElement(shown("desc"), "kept");
    // One value that cannot be written makes the whole result false, but desc is still written and
    // the store is still saved once. Callers must not read false as "nothing was stored".
    EXPECT_FALSE(service->save());
    EXPECT_EQ(g->desc(), "kept");
    // A failed conversion leaves the attribute without a value; it does not write 0.
    EXPECT_FALSE(g->valueForKey("repeatRate").isValid());
    EXPECT_EQ(window.storeSaves, 1);
}

TEST_F(FormServiceTest, ClearingAFieldWritesNoValue)
{
    useItems([] { return QList<PVLFormItemPtr>{field("desc", "desc"), field("rate", "repeatRate")}; });
    Gesture* g = addTrigger();
    g->setDesc("old");
    g->setRepeatRate(0.5);
    select(g);
    service->changeValueForFormElement(shown("desc"), QVariant());
    // While the edit is pending, a cleared field is held as a null object under its key. Save can
    // then tell it from a field that was not touched, such as rate, whose 0.5 has to survive.
    EXPECT_TRUE(PVLFormIsNullObject(service->currentFormValues().value("desc")));
    EXPECT_TRUE(PVLFormIsNullObject(service->changedFormValues().value("desc")));
    EXPECT_TRUE(service->save());
    EXPECT_FALSE(g->valueForKey("desc").isValid());
    EXPECT_EQ(g->repeatRate(), 0.5);
    // After the save the values are read from the row again, and an attribute without a value
    // gives no key, so the null marker is gone.
    EXPECT_FALSE(service->currentFormValues().contains("desc"));
}

TEST_F(FormServiceTest, ThreeSelectedRowsGetOnlyTheChangedKey)
{
    PVLFormBuilders::shared().setTouchBarMultiSelectionBuilder([](const QList<Gesture*>&, bool) {
        auto form = std::make_shared<PVLFormDictionary>();
        form->items = {field("desc", "desc"), field("notes", "notes")};
        return PVLFormDescription(form);
    });
    QList<Gesture*> rows;
    for (int i = 0; i < 3; ++i) {
        rows << addTrigger(629, 12);
        rows.last()->setDesc(QString("desc %1").arg(i));
        rows.last()->setNotes(QString("notes %1").arg(i));
    }
    window.multiTriggers = rows;
    // The immediate load builds the form within the call, so the clock is not advanced here.
    service->forceReoadConfigurationForCurrentSelectionWithoutDebounce();
    ASSERT_TRUE(shown("notes"));
    service->changeValueForFormElement(shown("notes"), "same for all");
    EXPECT_TRUE(service->save());
    // The rows start with different texts in both attributes. Save writes just the changed key to
    // the three of them, so notes become equal while "desc 0" to "desc 2" stay; writing the whole
    // form back would have wiped out those differences.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->notes(), "same for all");
        EXPECT_EQ(rows[i]->desc(), QString("desc %1").arg(i));
    }
    // The store is saved once for the whole selection, not once per row.
    EXPECT_EQ(window.storeSaves, 1);
}

TEST_F(FormServiceTest, HiddenGroupsGetNoRowsAndNoValuesAndHiddenTopLevelItemsStillLoad)
{
    int hiddenChildLoads = 0;
    int shownGroupLoads = 0;
    QStringList loadOrder;
    useItems([&] {
        PVLFormItemPtr hiddenChild = field("hiddenDesc", "desc");
        hiddenChild->loadingBlock = [&](PVLFormValues&, pvl::ManagedObject*) { ++hiddenChildLoads; };
        PVLFormItemPtr hiddenGroup = group({hiddenChild});
        // Hiding the group also cuts off what is inside it: the child's value is not read and its
        // loading closure does not run, even though the row has a desc.
        hiddenGroup->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject*) { return true; };

        PVLFormItemPtr child = field("notes", "notes");
        child->loadingBlock = [&](PVLFormValues& v, pvl::ManagedObject*) {
            loadOrder << "child";
            // A loading closure may add values under keys that belong to no item. The item's own
            // value is already in place when its closure runs, so notes "n" gives derived "n!".
            v.insert("derived", v.value("notes").toString() + "!");
        };
        PVLFormItemPtr inner = group({child});
        inner->loadingBlock = [&](PVLFormValues&, pvl::ManagedObject*) { loadOrder << "inner"; };
        PVLFormItemPtr outer = group({inner});
        outer->loadingBlock = [&](PVLFormValues&, pvl::ManagedObject*) {
            loadOrder << "outer";
            ++shownGroupLoads;
        };

        PVLFormItemPtr hiddenTop = field("gestureConfig", "gestureConfig");
        hiddenTop->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject*) { return true; };
        // The test row gets no launchPath, so this item is the case of a key path that reads
        // nothing.
        PVLFormItemPtr empty = field("launchPath", "launchPath");
        empty->loadingBlock = [&](PVLFormValues&, pvl::ManagedObject*) { loadOrder << "empty"; };
        return QList<PVLFormItemPtr>{hiddenGroup, outer, hiddenTop, empty};
    });
    Gesture* g = addTrigger();
    g->setDesc("d");
    g->setNotes("n");
    g->setGestureConfig("config");
    select(g);
    // Being shown and having a value are independent: launchPath has a row but no value, while
    // gestureConfig has a value but no row.
    EXPECT_EQ(visibleIDs(), (QStringList{"notes", "launchPath"}));
    EXPECT_FALSE(service->currentFormValues().contains("hiddenDesc"));
    EXPECT_EQ(hiddenChildLoads, 0);
    EXPECT_EQ(service->currentFormValues().value("notes"), "n");
    EXPECT_EQ(service->currentFormValues().value("derived"), "n!");
    // Group closures run innermost first, for each loaded child.
    EXPECT_EQ(loadOrder, (QStringList{"child", "inner", "outer"}));
    EXPECT_EQ(shownGroupLoads, 1);
    // A hidden top-level item is loaded all the same; a key path that reads nothing gives
    // no value and runs no loading closure.
    EXPECT_EQ(service->currentFormValues().value("gestureConfig"), "config");
    EXPECT_FALSE(service->currentFormValues().contains("launchPath"));
}

TEST_F(FormServiceTest, ARememberedValueNeverReplacesTheKeyPathsValue)
{
    // The remembered value is stored under the item's field ID, not under its key path, which is
    // desc here.
    pvl::UserDefaults::standard().setObject("remembered", "from defaults");
    useItems([] {
        PVLFormItemPtr r = field("remembered", "desc");
        r->saveLastStateToUserDefaults = true;
        PVLFormItemPtr toggle = field("toggle", {}, PVLFormTypeCheckbox);
        // A change to this item makes the service evaluate the rows again, and that second pass
        // must not let the remembered value in either.
        toggle->shouldTriggerReload = true;
        return QList<PVLFormItemPtr>{r, toggle};
    });
    Gesture* stored = addTrigger();
    stored->setDesc("from the row");
    select(stored);
    EXPECT_EQ(service->currentFormValues().value("remembered"), "from the row");
    // Re-evaluating the rows after another change keeps it.
    service->changeValueForFormElement(shown("toggle"), 1);
    EXPECT_EQ(service->currentFormValues().value("remembered"), "from the row");

    // This row has no desc, so the remembered value may fill the gap. It is a fallback for a
    // missing value only.
    Gesture* empty = addTrigger();
    select(empty);
    EXPECT_EQ(service->currentFormValues().value("remembered"), "from defaults");

    // Every change is remembered; clearing forgets the remembered value.
    service->changeValueForFormElement(shown("remembered"), "typed");
    EXPECT_EQ(pvl::UserDefaults::standard().objectForKey("remembered"), "typed");
    service->changeValueForFormElement(shown("remembered"), QVariant());
    EXPECT_FALSE(pvl::UserDefaults::standard().objectForKey("remembered").isValid());
}

TEST_F(FormServiceTest, AutoSaveSavesOnEveryChangeAndReloadReevaluatesTheRows)
{
    useItems([] {
        PVLFormItemPtr enabled = field("isEnabled", "isEnabled", PVLFormTypeCheckbox);
        // With this flag the change itself saves, so turning the box on and off again makes two
        // store saves without any call to save.
        enabled->autoSave = true;
        PVLFormItemPtr mode = field("mode", {}, PVLFormTypeTabs);
        // Without a key path a change counts as an edit only because of this flag. The silent item
        // below lacks it, so its value is kept but the save buttons stay hidden.
        mode->canSaveWithoutKeyPath = true;
        PVLFormItemPtr silent = field("silentMode", {}, PVLFormTypeTabs);
        PVLFormItemPtr advanced = field("notes", "notes");
        // The rule looks at the form's current values and not at the row. At the start mode has no
        // value, which reads as 0, so notes are hidden.
        advanced->isHiddenBlock = [](const PVLFormValues& v, pvl::ManagedObject*) {
            return v.value("mode").toInt() != 1;
        };
        return QList<PVLFormItemPtr>{enabled, mode, silent, advanced};
    });
    Gesture* g = addTrigger();
    select(g);
    service->changeValueForFormElement(shown("isEnabled"), 1);
    EXPECT_EQ(window.storeSaves, 1);
    EXPECT_TRUE(g->isEnabled());
    service->changeValueForFormElement(shown("isEnabled"), 0);
    EXPECT_EQ(window.storeSaves, 2);
    EXPECT_FALSE(g->isEnabled());

    // Neither key path nor canSaveWithoutKeyPath: kept, but not an edit, rows unchanged.
    service->changeValueForFormElement(shown("silentMode"), 1);
    EXPECT_EQ(service->currentFormValues().value("silentMode"), 1);
    EXPECT_FALSE(service->currentFormValues().contains(PVLFormDidEdit));
    EXPECT_FALSE(window.saveButtonsShown);

    // Without shouldTriggerReload the rows stay as they were; with it they follow.
    service->changeValueForFormElement(shown("mode"), 1);
    EXPECT_TRUE(window.saveButtonsShown);
    EXPECT_FALSE(visibleIDs().contains("notes"));
    // The flag is set on the item of the form already loaded, and the same value 1 is sent again.
    // Notes appear nonetheless, so a change to an equal value must not be dropped before the rows
    // are evaluated.
    shown("mode")->shouldTriggerReload = true;
    service->changeValueForFormElement(shown("mode"), 1);
    EXPECT_TRUE(visibleIDs().contains("notes"));
}

TEST_F(FormServiceTest, ChangeRulesRunAroundTheChangeAndWritableItemsWithoutIDAreDropped)
{
    QStringList calls;
    useItems([&] {
        PVLFormItemPtr item = field("desc", "desc");
        item->beforeChangeBlock = [&](PVLFormValues& changed, PVLFormValues& current, pvl::ManagedObject* row,
                                      PVLFormService* s, const QVariant& v) {
            calls << "before " + v.toString() + (current.contains("desc") ? " current" : "");
            changed.insert("notes", "set by rule");
            EXPECT_EQ(s, service.get());
            EXPECT_TRUE(row);
        };
        // This rule runs once the new value is among the current ones, which is why it records
        // "after new" and not "after old".
        item->afterChangeBlock = [&](PVLFormValues& current, pvl::ManagedObject*, PVLFormService*) {
            calls << "after " + current.value("desc").toString();
        };
        PVLFormItemPtr noID = field({}, "desc");
        noID->afterChangeBlock = [&](PVLFormValues&, pvl::ManagedObject*, PVLFormService*) { calls << "no id"; };
        return QList<PVLFormItemPtr>{item, noID};
    });
    Gesture* g = addTrigger();
    g->setDesc("old");
    select(g);
    service->changeValueForFormElement(shown("desc"), "new");
    EXPECT_EQ(calls, (QStringList{"before new current", "after new"}));
    // The item is taken by its position because it has no ID to find it by. Without an ID there is
    // no key to keep the value under, so "ignored" is lost and desc stays "new", although both
    // items share that key path; the rule after the change still runs.
    service->changeValueForFormElement(service->currentForm()->items[1], "ignored");
    EXPECT_EQ(calls.last(), "no id");
    EXPECT_EQ(service->currentFormValues().value("desc"), "new");
}

TEST_F(FormServiceTest, SaveRulesOfTheFormAndOfItemsWithoutKeyPath)
{
    QStringList order;
    useForm([&](pvl::ManagedObject*, bool) {
        auto form = std::make_shared<PVLFormDictionary>();
        PVLFormItemPtr color = field("color", {}, PVLFormTypeColorPicker);
        color->canSaveWithoutKeyPath = true;
        // With no key path the service has no attribute to write to, so this closure has to put
        // the value on the row itself.
        color->saveBlock = [&](PVLFormValues& s, pvl::ManagedObject* row) {
            order << "item";
            row->setValueForKey("additionalString", s.value("color"));
        };
        PVLFormItemPtr g = group({color});
        g->saveBlock = [&](PVLFormValues&, pvl::ManagedObject*) { order << "group"; };
        form->items = {g};
        // The item cannot be read from the row for the same reason, so the form's own loading
        // closure supplies its first value.
        form->loadingBlock = [&](PVLFormValues& current, PVLFormValues&, pvl::ManagedObject*) {
            current.insert("color", "loaded by form");
        };
        // The form's closure runs before those of the items and may rewrite the values they are
        // about to use. The item's closure therefore stores the text that already ends in "
        // (saved)"; in the opposite order the row would get the plain colour text.
        form->saveBlock = [&](PVLFormValues& s, pvl::ManagedObject*) {
            order << "form";
            s.insert("color", s.value("color").toString() + " (saved)");
        };
        return PVLFormDescription(form);
    });
    Gesture* g = addTrigger();
    select(g);
    EXPECT_EQ(service->currentFormValues().value("color"), "loaded by form");
    service->changeValueForFormElement(shown("color"), "255, 0, 0, 255");
    EXPECT_TRUE(service->save());
    EXPECT_EQ(order, (QStringList{"form", "item", "group"}));
    EXPECT_EQ(g->additionalString(), "255, 0, 0, 255 (saved)");
}

TEST_F(FormServiceTest, AnotherRowGetsItsOwnValuesEvenFromTheSameDescription)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->items = {field("desc", "desc")};
    // Both rows get the very same description object, so the service must not conclude from an
    // unchanged description that the values are still right.
    useForm([form](pvl::ManagedObject*, bool) { return PVLFormDescription(form); });
    Gesture* a = addTrigger();
    a->setDesc("a");
    Gesture* b = addTrigger();
    b->setDesc("b");
    select(a);
    select(b);
    EXPECT_EQ(service->currentFormValues().value("desc"), "b");
    // Loading the row shown again keeps the laid-out rows and their values.
    const int changes = window.formChanges;
    // Row b is already shown, so the window is not told of a form change and the count stays as it
    // was.
    service->loadFormForTrigger(b, false);
    EXPECT_EQ(window.formChanges, changes);
}

TEST_F(FormServiceTest, LoadingAnotherRowSavesThePendingEditAndTheNotificationSaves)
{
    useItems([] { return QList<PVLFormItemPtr>{field("desc", "desc")}; });
    Gesture* a = addTrigger();
    Gesture* b = addTrigger();
    select(a);
    service->changeValueForFormElement(shown("desc"), "typed in a");
    // The pending text has to be written to a before the service turns to b. Otherwise it would be
    // lost or end up on the wrong row, which the check for an empty desc on b would show.
    select(b);
    EXPECT_EQ(a->desc(), "typed in a");
    EXPECT_FALSE(b->valueForKey("desc").isValid());

    service->changeValueForFormElement(shown("desc"), "typed in b");
    // The notification goes the same way as a direct save: the second store save is for b, and
    // nothing is left pending for the call that follows.
    center.post(PVLPreferencesNotifications::kSaveFormIfNecessary);
    EXPECT_EQ(b->desc(), "typed in b");
    EXPECT_EQ(window.storeSaves, 2);
    EXPECT_FALSE(service->saveIfNecessary());

    // A service that has loaded no row has nothing to save, and both calls must cope with that and
    // return false.
    PVLFormService idle;
    EXPECT_FALSE(idle.saveIfNecessary());
    EXPECT_FALSE(idle.save());
}

TEST_F(FormServiceTest, ResetDropsTheEditsAndRestoresTheStoredValues)
{
    useItems([] { return QList<PVLFormItemPtr>{field("desc", "desc")}; });
    Gesture* g = addTrigger();
    g->setDesc("stored");
    select(g);
    service->changeValueForFormElement(shown("desc"), "typed");
    // Reset throws away the pending change and shows the row's value again without writing to the
    // row, so the save below finds nothing to do and returns false.
    service->reset();
    EXPECT_EQ(service->currentFormValues().value("desc"), "stored");
    EXPECT_TRUE(service->changedFormValues().isEmpty());
    EXPECT_FALSE(window.saveButtonsShown);
    EXPECT_EQ(window.resetFormChanges, 1);
    EXPECT_FALSE(service->save());
    EXPECT_EQ(g->desc(), "stored");
}

TEST_F(FormServiceTest, StoredValuesOfAnotherKindReadAsNoValue)
{
    useItems([] { return QList<PVLFormItemPtr>{field("trait", "trait"), field("apps", "gestures")}; });
    Gesture* g = addTrigger();
    // The attribute does hold something here, but it is an object and not a value a field could
    // show, so the form leaves the key out as if the row had none.
    g->setTrait(store->insert<Trait>());
    select(g);
    EXPECT_FALSE(service->currentFormValues().contains("trait"));
    EXPECT_FALSE(service->currentFormValues().contains("apps"));
}

TEST_F(FormServiceTest, AChosenSnapAreaIsWrittenIntoTheEditedAction)
{
    useItems([] { return QList<PVLFormItemPtr>{field("launchPath", "launchPath")}; });
    Gesture* g = addTrigger();
    select(g);
    HLVDragPoint* area = store->insert<HLVDragPoint>();
    area->setUuid("area-1");
    area->setPreviewFrame("{{0, 0}, {100, 100}}");
    // One call fills three attributes: the area's uuid goes to launchPath, its frame text to
    // additionalString, and the action becomes 168. The form has a field for launchPath only, so
    // the other two do not depend on the form's items.
    service->saveSelectedDragPoint(area);
    EXPECT_EQ(g->launchPath(), "area-1");
    EXPECT_EQ(g->additionalString(), "{{0, 0}, {100, 100}}");
    EXPECT_EQ(g->action(), 168);
    EXPECT_EQ(window.contextChecks, 1);
    EXPECT_EQ(window.storeSaves, 1);
    EXPECT_EQ(service->currentFormValues().value("launchPath"), "area-1");
    // The cells are refreshed on a later turn and not within the call above. The count is
    // therefore taken after the call, and running the waiting work with no time passing must add
    // exactly one update.
    const int updates = window.cellUpdates;
    processEvents();
    advance(0);
    EXPECT_EQ(window.cellUpdates, updates + 1);
}
