// The Touch Bar item form in the real configuration column: the rows each item type
// shows on each tab, the common, calendar and gesture groups, the plug-in fields and the
// multi-selection form. The widget groups, the save rule and the type rule are recorded
// stand-ins here.

#include "FormCellHarness.h"

#include "preferences/ConfigDicts/PVLConfigDicts.h"
#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"
#include "preferences/forms/PVLFormItem.h"

#include "app/ui/PVLWrappingCheckbox.h"
#include "preferences/forms/PVLFormCheckbox.h"
#include "preferences/forms/PVLFormSegments.h"
#include "preferences/forms/PVLFormTextField.h"

#include "model/PVLData.h"
#include "platform/core/UserDefaults.h"

#include <QSet>

namespace {

// Item class number for the rows made by item(). The trackpad trigger that SetUp adds is made by
// another helper and does not use it.
constexpr qint64 kTouchBarClass = 12;
const QString kPluginIdentifier = "com.example.weather-plugin";

// Serves as the user defaults key of the remembered tab and also as the field id of the tab row,
// so it is used both to set the tab and to find its titles.
const QString kTab = PVLFormConfigTouchBar::kMainTab;

// The widget groups built elsewhere, by builder name and the type they show for.
const std::pair<QString, qint64> kWidgetGroups[] = {
    {PVLTouchBarFormParts::kShellScriptWidget, 642}, {PVLTouchBarFormParts::kAppleScriptWidget, 639},
    {PVLTouchBarFormParts::kNowPlayingWidget, 652},  {PVLTouchBarFormParts::kWeatherWidget, 651},
    {PVLTouchBarFormParts::kClipboardWidget, 668},
};

// The plug-in's description: a group with one text field.
QVariantMap pluginDescription()
{
    // The second option is a plain string on purpose: a description comes from outside the form,
    // and an entry that is no dictionary must not disturb the field beside it. The id "title" is
    // given without the prefix that the form adds.
    return {{PVLFormType, PVLFormTypeFormGroup},
            {PVLFormOptions,
             QVariantList{
                 QVariantMap{{PVLFormType, PVLFormTypeTextField}, {PVLFormFieldID, "title"}, {PVLFormLabel1, "Title:"}},
                 "a plain string"}}};
}

// The parts of the section table of the form, each found by one of its rows.
struct Section
{
    // A section counts as shown when one telling row of it is visible, so the table stays short
    // and need not list whole groups. If such a row is renamed or moved to another group, its
    // entry here must follow.
    const char* name;
    std::function<bool(const PVLFormItemPtr&)> matches;
};

bool isTitle(const PVLFormItemPtr& i, const char* text)
{
    // Type and text must both match, so a field or checkbox with the same label is not taken for
    // the heading.
    return i->formFieldType == PVLFormTypeTitleField && i->formLabel1 == QLatin1String(text);
}

// The order of this table is the order in which sections() lists its names. The expected lists in
// the tests must follow it, whatever order the form uses for its rows.
const Section kSections[] = {
    {"header", [](const PVLFormItemPtr& i) { return isTitle(i, "Select Touch Bar Button Type:"); }},
    {"selector", [](const PVLFormItemPtr& i) { return i->formFieldID == "triggerType"; }},
    {"separator settings", [](const PVLFormItemPtr& i) { return i->formFieldID == "SeparatorBackgroundColor"; }},
    {"tabs", [](const PVLFormItemPtr& i) { return i->formFieldID == "MainTabTouchBar"; }},
    {"enabled", [](const PVLFormItemPtr& i) { return i->formFieldID == "enabledNew"; }},
    {"plug-in", [](const PVLFormItemPtr& i) { return i->formFieldID.startsWith("plugin_var_"); }},
    {"group settings", [](const PVLFormItemPtr& i) { return i->formFieldID == "keepGroupOpen"; }},
    {"button title", [](const PVLFormItemPtr& i) { return isTitle(i, "Button Title:"); }},
    {"type-specific", [](const PVLFormItemPtr& i) { return isTitle(i, "Widget Specific Config:"); }},
    {"common", [](const PVLFormItemPtr& i) { return i->formFieldID == "Notes"; }},
    {"gesture", [](const PVLFormItemPtr& i) { return i->formFieldID == "tbGestureRepeat"; }},
};

// The rows of the type-specific section that tell its groups apart.
const QStringList kTypeSpecificIDs = {"appSwitcherWidth",
                                      "appSwitcherHideActiveApp",
                                      "showBatteryPercentageB",
                                      "slideTriggerPercentage",
                                      "favoriteEmoji",
                                      "dateTimeFormat",
                                      "dockOrder1",
                                      "calendarItemsToShow",
                                      "todayHighlightColor",
                                      "showNextEvent",
                                      "fake_639",
                                      "fake_642",
                                      "fake_651",
                                      "fake_652",
                                      "fake_668"};

// Stores the item settings object (JSON text) in the row's trait.
void setSettings(Gesture* g, const QString& json)
{
    // The settings text lives in the trait, so a row without one gets it first. It is inserted
    // into the row's own context, and the text then replaces what was stored.
    if (!g->trait())
        g->setTrait(g->managedObjectContext()->insert<Trait>());
    g->trait()->setBezierPath(json.toUtf8());
}

} // namespace

// Runs the real form in the real column and puts recorders where the form would call its outside
// parts. A test makes a row with item(), shows it with show(), then reads rows, values and cells.
// Edits go through the cells or change(), or through set() when only the visibility rules matter.
class FormTouchBarTest : public FormCellHarness
{
protected:
    void SetUp() override
    {
        FormCellHarness::SetUp();
        PVLRegisterConfigDicts();
        PVLTouchBarFormParts& parts = PVLTouchBarFormParts::shared();
        for (const auto& [name, type] : kWidgetGroups) {
            // The type is copied into the lambda under its own name, because C++17 does not allow
            // a structured binding to be captured directly. The lambda also holds this fixture,
            // which is why TearDown resets the shared parts.
            parts.widgetGroups.insert(name, [this, type = type](pvl::ManagedObject*) {
                ++widgetGroupBuilds;
                PVLFormItemPtr g = PVLFormItem::groupItem();
                // The field id carries the type, for example "fake_651", so a test can tell which
                // widget group is on screen. With no key path behind it, the field must be marked
                // as able to save without one.
                PVLFormItemPtr f = field(QString("fake_%1").arg(type));
                f->canSaveWithoutKeyPath = true;
                g->setFormOptions({PVLFormItem::option(f)});
                // Shows the group for its own type and hides it for others and for a missing
                // trigger. The type is read from the trigger at the time of asking, so a row whose
                // type changes is judged by its new type.
                g->isHiddenBlock = [type](const PVLFormValues&, pvl::ManagedObject* t) {
                    return !t || t->valueForKey("gestureType").toLongLong() != type;
                };
                return g;
            });
        }
        // Records a copy of the values and stores nothing in the row. A later reload therefore
        // brings back the old values, which the tests have to allow for.
        parts.saveBlock = [this](PVLFormValues& values, pvl::ManagedObject* trigger) {
            saved << std::make_pair(values, trigger);
        };
        parts.beforeChangeTriggerTypeBlock = [this](PVLFormValues& changed, PVLFormValues&, pvl::ManagedObject*,
                                                    PVLFormService*, const QVariant& value) {
            typeChanges << value;
            changed.insert("seeded", true);
        };
        // A null result means no fields for that identifier. The known one goes through the real
        // description reader, so the conversion and the prefix are tested along with the form.
        parts.pluginFields = [](const QString& identifier) {
            return identifier == kPluginIdentifier
                ? PVLFormConfigTouchBar::pluginFormItemFromDescription(pluginDescription())
                : nullptr;
        };
        // One listed trackpad trigger keeps the columns beside the list shown.
        selectAndBuild(addStoredTrigger(101));
    }
    void TearDown() override
    {
        // The recorders point to this fixture and the parts are shared between tests, so fresh
        // parts are put in before the base fixture is taken down.
        PVLTouchBarFormParts::shared() = PVLTouchBarFormParts();
        FormCellHarness::TearDown();
    }

    // The fill function runs when the row exists and has its type, but before any form is loaded
    // from it. Attributes that loading should see belong there, as later changes need another
    // show().
    Gesture* item(qint64 type, const std::function<void(Gesture*)>& fill = {})
    {
        Gesture* g = PvlRows::addTrigger(*delegate->managedObjectContext(), global, master, type, kTouchBarClass);
        if (fill)
            fill(g);
        return g;
    }
    // Builds the item's form with the remembered tab (invalid: none remembered).
    void show(Gesture* g, const QVariant& tab = {})
    {
        // The remembered tab must be in the user defaults before the load, since it is read from
        // there and not passed along.
        pvl::UserDefaults::standard().setObject(kTab, tab);
        // Loaded again also when the row was shown before.
        root->setSelectedOverallTrigger(g);
        bridge->service().loadConfigurationForCurrentSelectionForceReload(true);
        // Loading and rebuilding the cells are both delayed, one after the other, so the clock
        // moves by the sum. With less, the checks could still see the previous form or its cells.
        advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    }
    const QList<PVLFormItemPtr>& visible() const { return bridge->service().currentlyVisibleFormElements(); }
    // Returns the service's own dictionary and not a copy. The set() helper depends on this,
    // because what it inserts must reach the visibility rules.
    PVLFormValues& values() const { return bridge->service().currentFormValues(); }
    QStringList sections() const
    {
        // Walks the table and asks for each section whether any visible row matches, so a name
        // appears at most once however many rows of the section are shown.
        QStringList out;
        for (const Section& s : kSections)
            if (std::any_of(visible().begin(), visible().end(), s.matches))
                out << s.name;
        return out;
    }
    QSet<QString> visibleIDs() const
    {
        // Rows without a field id, such as titles, are left out, and an id that occurs twice
        // counts once. For titles there is visibleTitles().
        QSet<QString> ids;
        for (const PVLFormItemPtr& i : visible())
            if (!i->formFieldID.isEmpty())
                ids << i->formFieldID;
        return ids;
    }
    QStringList visibleOf(const QStringList& ids) const
    {
        // The result keeps the order of the ids asked for. Comparisons made with it say which rows
        // are shown, not in which order the form puts them.
        QStringList out;
        const QSet<QString> shownIDs = visibleIDs();
        for (const QString& id : ids)
            if (shownIDs.contains(id))
                out << id;
        return out;
    }
    qsizetype rowsWithCells() const
    {
        // Separators are visible rows but get no cell of their own, so they are left out before
        // the number is compared with the cells in the column.
        return std::count_if(visible().begin(), visible().end(),
                             [](const PVLFormItemPtr& i) { return i->formFieldType != PVLFormTypeSeparator; });
    }
    QStringList visibleTitles() const
    {
        QStringList out;
        for (const PVLFormItemPtr& i : visible())
            if (i->formFieldType == PVLFormTypeTitleField)
                out << i->formLabel1;
        return out;
    }
    bool disabled(const QString& id) const
    {
        // A row without a cell reads as not disabled. Where a test expects false, the row's
        // visibility has to be known from elsewhere.
        PVLFormConfigBaseCell* cell = cellFor(id);
        return cell && cell->disabled();
    }
    // A current value as an edit leaves it (the stand-in save rule stores nothing, so an
    // auto-saved edit would be loaded back), then the next visibility evaluation.
    void set(const QString& id, const QVariant& value)
    {
        values().insert(id, value);
        bridge->service().evaluateFormVisibility();
        advance(PVLConfigurationVC::kRebuildDelay);
    }

    int widgetGroupBuilds = 0;
    // Each entry pairs the values as they were at the time of the save with the trigger they were
    // meant for. The trigger is not owned here.
    QList<std::pair<PVLFormValues, pvl::ManagedObject*>> saved;
    QVariantList typeChanges;
};

TEST_F(FormTouchBarTest, TheRowsOfEachTypeOnEachTab)
{
    using L = QStringList;
    // Types with the same rows share one entry. The first tab's list is used both for tab 1 and
    // for no remembered tab, which must look alike. The type-specific rows are expected on the
    // first tab only.
    struct Case
    {
        QList<qint64> types;
        L tab1; // tab absent or 1
        L tab2;
        L typeSpecific; // shown with tab 1
    };
    // The lists build on each other: a usual widget has the head, the tabs and the enabled switch
    // on both tabs, then its own settings on the first and the common group on the second.
    const L head{"header", "selector"};
    const L widget1 = head + L{"tabs", "enabled", "type-specific"};
    const L widget2 = head + L{"tabs", "enabled", "common"};
    const QList<Case> cases = {
        {{-1}, head, head + L{"common"}, {}},
        {{202}, head + L{"separator settings"}, head + L{"separator settings"}, {}},
        {{629}, head + L{"enabled", "button title", "common"}, head + L{"enabled", "button title", "common"}, {}},
        {{653}, head + L{"enabled", "common"}, head + L{"enabled", "common"}, {}},
        {{630}, head + L{"tabs", "enabled", "group settings"}, widget2, {}},
        {{657}, head + L{"tabs", "enabled", "plug-in"}, widget2, {}},
        {{632}, widget1, widget2, {"showBatteryPercentageB"}},
        {{633}, widget1, widget2, {"dateTimeFormat"}},
        {{635}, widget1, widget2, {"appSwitcherWidth", "appSwitcherHideActiveApp"}},
        {{636, 637}, widget1, widget2, {"appSwitcherWidth", "slideTriggerPercentage"}},
        {{638}, widget1, widget2, {"appSwitcherWidth", "slideTriggerPercentage", "fake_639"}},
        {{639},
         head + L{"tabs", "enabled", "button title", "type-specific"},
         head + L{"tabs", "enabled", "button title", "common"},
         {"fake_639"}},
        {{640}, widget1, widget2, {"appSwitcherWidth", "favoriteEmoji"}},
        {{642},
         head + L{"tabs", "enabled", "button title", "type-specific"},
         head + L{"tabs", "enabled", "button title", "common"},
         {"fake_642"}},
        {{651}, widget1, widget2, {"fake_651"}},
        {{652}, widget1, widget2, {"fake_652"}},
        {{656}, widget1, widget2, {"appSwitcherWidth", "dockOrder1"}},
        {{658}, widget1, widget2, {"appSwitcherWidth", "calendarItemsToShow", "todayHighlightColor"}},
        {{659}, widget1, widget2, {"calendarItemsToShow", "showNextEvent"}},
        {{668}, widget1, widget2, {"appSwitcherWidth", "fake_668"}},
        {{644, 645, 646, 647, 648, 649}, head + L{"enabled", "gesture"}, head + L{"enabled", "gesture"}, {}},
    };
    for (const Case& c : cases) {
        for (qint64 type : c.types) {
            // A plug-in item needs to name its bundle before it is shown. Without the identifier
            // the "plug-in" section would be missing from the first tab.
            Gesture* g = item(type, [](Gesture* g) {
                if (g->gestureType() == 657)
                    g->setGestureConfig(kPluginIdentifier);
            });
            for (const QVariant& tab : {QVariant(), QVariant(1), QVariant(2)}) {
                show(g, tab);
                // An absent tab is an invalid value and does not equal 2, so it falls to the first
                // tab's expectations together with tab 1.
                const bool second = tab == 2;
                // The lists are joined to one text, so a failure prints both rows of names side by
                // side along with the type and tab.
                EXPECT_EQ(sections().join(", "), (second ? c.tab2 : c.tab1).join(", "))
                    << type << " tab " << tab.toInt();
                EXPECT_EQ(visibleOf(kTypeSpecificIDs).join(", "), (second ? L() : c.typeSpecific).join(", "))
                    << type << " tab " << tab.toInt();
                // The column shows a cell for each visible row but the separators.
                EXPECT_EQ(cells().size(), rowsWithCells()) << type;
            }
        }
    }
    // The tab's title names the group's own settings for a group.
    const auto tabTitles = [&] {
        // The titles are read from the tab row's children at the time of the call, so the same
        // helper gives the titles of whichever form was shown last.
        L titles;
        for (const PVLFormItemPtr& t : bridge->service().formItemWithID(kTab)->childItems())
            titles << t->formLabel1;
        return titles;
    };
    show(item(630), 1);
    EXPECT_EQ(tabTitles(), (L{"Group Specific", "Common"}));
    show(item(651), 1);
    EXPECT_EQ(tabTitles(), (L{"Widget Specific", "Common"}));
}

TEST_F(FormTouchBarTest, TheHeaderTheTypeChoicesAndATypeChange)
{
    Gesture* g = item(629);
    show(g);
    const PVLFormDescription form = bridge->service().currentForm();
    EXPECT_EQ(form->title(), "Touch Bar Trigger Configuration");
    EXPECT_EQ(form->detailTitle(), "");
    EXPECT_EQ(form->header.value(PVLFormTypeImagePicker).toMap().value("name"), "touchbar_pop");
    // Both blocks must be set: the loading block fills values that are not plain attributes, and
    // the save block is where the choice made further down arrives.
    ASSERT_TRUE(form->loadingBlock && form->saveBlock);

    const PVLFormItemPtr selector = bridge->service().formItemWithID("triggerType");
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->formFieldType, PVLFormTypeSelectorPopover);
    EXPECT_EQ(selector->formOption.toMap().value("SelectorType"), 1);
    // Picking a type has to take effect at once, so the selector saves itself and reloads the
    // form, whose rows depend on the type. It needs no key path, as the type goes through the
    // form's rules.
    EXPECT_TRUE(selector->autoSave && selector->canSaveWithoutKeyPath && selector->doubleClickFocus &&
                selector->doubleClickActivate && selector->shouldTriggerReload);
    // Turns the choices into short texts of type number and label, with "-" for a separator, so
    // that numbers, labels, order and grouping are compared in one go.
    QStringList choices;
    for (const PVLFormItemPtr& c : selector->childItems())
        choices << (c->formFieldType == PVLFormTypeSeparator
                        ? QString("-")
                        : QString("%1 %2").arg(c->formOption.toLongLong()).arg(c->formLabel1));
    // The form can show types that are not offered in this list, among them 202, 657, 658, 659 and
    // 668. Their absence is part of what the exact comparison checks.
    EXPECT_EQ(choices,
              (QStringList{"629 Touch Bar button",
                           "630 Group",
                           "-",
                           "642 Shell Script / Task Widget",
                           "639 Script Widget",
                           "-",
                           "651 Weather Widget",
                           "656 Dock Widget",
                           "635 App Switcher Widget",
                           "640 Emoji Widget",
                           "633 Date / Time Widget",
                           "652 Now Playing Widget",
                           "636 Volume Slider Widget",
                           "637 Brightness Slider Widget",
                           "632 Remaining Battery Time Widget",
                           "638 Custom Script Slider Widget",
                           "-",
                           "653 Control Strip Button",
                           "-",
                           "644 Two Finger Swipe Left",
                           "645 Two Finger Swipe Right",
                           "646 Three Finger Swipe Left",
                           "647 Three Finger Swipe Right",
                           "648 Four Finger Swipe Left",
                           "649 Four Finger Swipe Right"}));
    // Loaded from the row.
    EXPECT_EQ(values().value("triggerType").toLongLong(), 629);

    // A choice runs the type rule first, then saves at once through the form's rule.
    change("triggerType", 633);
    // The rule was asked exactly once and got the new type. A second entry would mean that saving
    // or reloading had set it off again.
    EXPECT_EQ(typeChanges, QVariantList{633});
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.last().second, g);
    // The last recorded save has the new type and the mark from the type rule together, which
    // shows the order: rule first, then save with the seeds included. The last entry is used
    // because the number of saves is left open.
    EXPECT_EQ(saved.last().first.value("triggerType").toLongLong(), 633);
    EXPECT_EQ(saved.last().first.value("seeded"), true);
}

TEST_F(FormTouchBarTest, PluginFieldsShowWithTheirPrefixOnlyForALoadedBundle)
{
    // A stored plug-in value loads under its own key.
    Gesture* g = item(657, [](Gesture* g) {
        g->setGestureConfig(kPluginIdentifier);
        setSettings(g, R"({"plugin_var_title": "Rain", "PVLTouchBarButtonColor": 3})");
    });
    show(g, 1);
    // The description calls the field "title", and the form shows it as "plugin_var_title". The
    // prefix is also part of the settings key, so the stored "Rain" is found without any
    // translation.
    EXPECT_TRUE(visibleIDs().contains("plugin_var_title"));
    EXPECT_EQ(values().value("plugin_var_title"), "Rain");
    auto* text = qobject_cast<PVLFormTextField*>(cellFor("plugin_var_title"));
    ASSERT_TRUE(text);
    // Follows the value the whole way into the text box on screen, since a value can be loaded and
    // still fail to reach its cell.
    EXPECT_EQ(text->textField()->text(), "Rain");

    // Another bundle, none, no bundle named, or no plug-in host: no plug-in rows, the rest as before.
    for (const QString& identifier : {QString("com.example.other"), QString()}) {
        // The empty identifier stands for an item that names no bundle. In each case the form must
        // still show its other sections, so a missing plug-in does not make the item impossible to
        // edit.
        show(item(657, [&](Gesture* g) { g->setGestureConfig(identifier); }), 1);
        EXPECT_EQ(sections(), (QStringList{"header", "selector", "tabs", "enabled"})) << identifier.toStdString();
    }
    // An empty function stands for a missing plug-in host. Calling it would throw, so the form has
    // to test it first. The item shown next is the one whose plug-in rows appeared before, which
    // leaves the missing host as the only difference.
    PVLTouchBarFormParts::shared().pluginFields = nullptr;
    show(g, 1);
    EXPECT_EQ(sections(), (QStringList{"header", "selector", "tabs", "enabled"}));
}

TEST_F(FormTouchBarTest, APluginDescriptionOfTheWrongKindsReadsAsAbsent)
{
    // An empty description gives a null item, which callers must check before using it.
    EXPECT_FALSE(PVLFormConfigTouchBar::pluginFormItemFromDescription({}));
    // Nested deeper than six groups: the deepest are left out.
    QVariantMap nested{{PVLFormType, PVLFormTypeTextField}, {PVLFormFieldID, "deep"}};
    // Wraps the text field in ten groups, each holding the last as its single option. The limit
    // keeps a very deep description from driving the reader's recursion without end.
    for (int i = 0; i < 10; ++i)
        nested = {{PVLFormType, PVLFormTypeFormGroup}, {PVLFormOptions, QVariantList{nested}}};
    int depth = 0;
    // Follows the first option down and counts the levels that still have options. Of the ten
    // groups built, six are counted, so the field named "deep" is never reached.
    for (auto f = PVLFormConfigTouchBar::pluginFormItemFromDescription(nested); f && !f->formOptions.isEmpty();
         f = f->formOptions.first().field)
        ++depth;
    EXPECT_EQ(depth, 6);

    // Most keys carry a value of the wrong kind, and none is converted: the text "2" does not
    // become the number 2, and "yes" does not become true. The label and the maximum are correct
    // and are kept, so one bad key does not spoil the others.
    const auto field = PVLFormConfigTouchBar::pluginFormItemFromDescription({{PVLFormType, 5},
                                                                             {PVLFormFieldID, QVariantList{}},
                                                                             {PVLFormLabel1, "Size"},
                                                                             {PVLFormDataType, "2"},
                                                                             {PVLFormMinValue, QVariantMap{}},
                                                                             {PVLFormMaxValue, 9},
                                                                             {PVLFormShouldTriggerReload, "yes"},
                                                                             {PVLFormOptions, "not a list"}});
    ASSERT_TRUE(field);
    EXPECT_EQ(field->formFieldType, "");
    EXPECT_EQ(field->formFieldID, "");
    EXPECT_EQ(field->formLabel1, "Size");
    EXPECT_EQ(field->dataType, 0);
    EXPECT_FALSE(field->minValue.isValid());
    EXPECT_EQ(field->maxValue, 9);
    EXPECT_FALSE(field->shouldTriggerReload);
    EXPECT_TRUE(field->formOptions.isEmpty());
}

TEST_F(FormTouchBarTest, TheCommonGroupPerType)
{
    using L = QStringList;
    // The rows watched in this test, 19 ids. A plain button shows the 15 in the next list, and the
    // remaining four are the second colour, the alternate icon, the alternate font colour and the
    // second line's font size.
    const L checked{"buttonColorString", "buttonColor2String", "iconData",      "alternateIconData",
                    "itemPlacement",     "modifierMode",       "fontColor",     "fontColorAlternate",
                    "fontSize",          "fontSizeLine2",      "textAlignment", "freeSpaceAfter",
                    "useFixedWidth",     "cornerRadius",       "ShowHud",       "repeatEnabled",
                    "namedTriggerName",  "alwaysShow",         "Notes"};
    const L all{"buttonColorString", "iconData",      "itemPlacement",    "modifierMode",  "fontColor",
                "fontSize",          "textAlignment", "freeSpaceAfter",   "useFixedWidth", "cornerRadius",
                "ShowHud",           "repeatEnabled", "namedTriggerName", "alwaysShow",    "Notes"};
    // Takes the list by value, so removing ids changes the copy and the full list can be used
    // again for the next case.
    const auto without = [&](L ids, const L& removed) {
        for (const QString& r : removed)
            ids.removeAll(r);
        return ids;
    };
    // A row states the difference from a plain button. A placement count of 0 means that the type
    // has no placement control, and the count is then not looked at.
    struct Case
    {
        qint64 type;
        L shown;
        int placements;
        bool scrollHint;
    };
    // The two-placement types 668, 635 and 658 are also the ones with the scroll hint, since
    // something that scrolls itself cannot sit in the scrolling centre. The script widget 639 is
    // written out in full because it adds alternate colours and an alternate icon.
    const QList<Case> cases = {
        {629, all, 3, false},
        {639,
         {"buttonColorString", "buttonColor2String", "iconData", "alternateIconData", "itemPlacement", "modifierMode",
          "fontColor", "fontColorAlternate", "fontSize", "textAlignment", "freeSpaceAfter", "useFixedWidth",
          "cornerRadius", "ShowHud", "repeatEnabled", "namedTriggerName", "alwaysShow", "Notes"},
         3,
         false},
        {651, without(all, {"iconData"}), 3, false},
        {668, without(all, {"iconData", "useFixedWidth", "cornerRadius", "repeatEnabled", "namedTriggerName"}), 2,
         true},
        {635,
         without(all,
                 {"buttonColorString", "iconData", "fontColor", "fontSize", "textAlignment", "useFixedWidth",
                  "cornerRadius"}),
         2, true},
        {653, without(all, {"itemPlacement", "alwaysShow"}), 0, false},
        {630, without(all, {"ShowHud", "repeatEnabled", "namedTriggerName"}), 3, false},
        {658,
         without(all,
                 {"buttonColorString", "iconData", "fontColor", "textAlignment", "useFixedWidth", "cornerRadius",
                  "repeatEnabled", "namedTriggerName"})
             << "fontSizeLine2",
         2, true},
        {659, without(all, {"repeatEnabled"}) << "fontSizeLine2", 3, false},
    };
    for (const Case& c : cases) {
        // The common group stands on the second tab where a type has tabs. For 629 and 653, which
        // have none, the remembered tab makes no difference.
        show(item(c.type), 2);
        // Rebuilds the expectation in the order of the watched list. The helper returns ids in
        // that order, while a case may have "fontSizeLine2" added at its end, so a direct
        // comparison would fail on order alone.
        L expected;
        for (const QString& id : checked)
            if (c.shown.contains(id))
                expected << id;
        EXPECT_EQ(visibleOf(checked), expected) << c.type;
        const PVLFormItemPtr placement = bridge->service().formItemWithID("itemPlacement");
        if (c.placements) {
            EXPECT_EQ(placement->childItems().size(), c.placements) << c.type;
        }
        const QString hint =
            "Widgets that need to be scrollable can only be positioned at the left or right side of the "
            "Touch Bar - not in the scrollable center area";
        EXPECT_EQ(visibleTitles().contains(hint), c.scrollHint) << c.type;
    }
}

// The placement control shows each of its three places: the middle one by its title,
// the left and right ones by their pictograms.
TEST_F(FormTouchBarTest, ThePlacementControlShowsAllThreePlaces)
{
    // A group (630) is one of the types with three placements, and its control is on the second
    // tab. A type with two would fail the size check below.
    show(item(630), 2);
    auto* placement = qobject_cast<PVLFormSegments*>(cellFor("itemPlacement"));
    ASSERT_TRUE(placement);
    const QList<QAbstractButton*> segments = placement->segments();
    ASSERT_EQ(segments.size(), 3);
    // The middle place is recognised by its text. The outer two have pictograms instead and are
    // examined in the loop, which leaves out index 1.
    EXPECT_EQ(segments[1]->text(), "Scrollable Center");
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        // Asks for the picture at the size the segment really uses, since an icon can be fine at
        // one size and empty at another.
        const QPixmap shown = segments[i]->icon().pixmap(segments[i]->iconSize());
        ASSERT_FALSE(shown.isNull());
        // Something is drawn: not every pixel is transparent.
        const QImage image = shown.toImage();
        // The search stops at the first pixel that is not fully transparent. A picture that failed
        // to load can still be a pixmap of the right size, so testing for null alone would not be
        // enough.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
    }
    // Left and right are told apart.
    EXPECT_NE(segments[0]->icon().pixmap(18).toImage(), segments[2]->icon().pixmap(18).toImage());
}

TEST_F(FormTouchBarTest, TheCommonGroupsSwitchesAndRules)
{
    // Mode 0 without keys loads as the placeholder choice: the keys are greyed out until a
    // mode is chosen.
    Gesture* g = item(629, [](Gesture* g) {
        g->setModifierMode(0);
        g->setModifierKeys(0);
        g->setRepeatRate(0);
    });
    show(g);
    // The stored mode is 0, but with no keys it loads as -1, the choice that means nothing was
    // picked. The save rule turns -1 back into mode 0, so loading and saving fit together.
    EXPECT_EQ(values().value("modifierMode").toLongLong(), -1);
    EXPECT_TRUE(disabled("modifierKeys"));
    set("modifierMode", 1);
    EXPECT_FALSE(disabled("modifierKeys"));

    // Fixed width and the repeat sliders follow their switches.
    EXPECT_TRUE(disabled("fixedWidth"));
    EXPECT_TRUE(disabled("repeatRate"));
    EXPECT_TRUE(disabled("repeatDelay"));
    // Real clicks are used here, so the path from the checkbox through the form to the dependent
    // cells is tested. Both switches start off, and one click turns each on.
    qobject_cast<PVLFormCheckbox*>(cellFor("useFixedWidth"))->checkbox()->click();
    qobject_cast<PVLFormCheckbox*>(cellFor("repeatEnabled"))->checkbox()->click();
    // One wait is enough for both clicks. The cells must be looked up again after it, as
    // disabled() does, because the column may have built new ones.
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_FALSE(disabled("fixedWidth"));
    EXPECT_FALSE(disabled("repeatRate"));

    // The second line's size shows while a title holds a line break.
    EXPECT_FALSE(visibleIDs().contains("fontSizeLine2"));
    set("gestureName", "Two\nlines");
    // The row appears from the current name alone, with nothing saved in between, and goes away
    // again when the name is back to one line.
    EXPECT_TRUE(visibleIDs().contains("fontSizeLine2"));
    set("gestureName", "One line");
    EXPECT_FALSE(visibleIDs().contains("fontSizeLine2"));

    // The HUD hint shows only where no form loading set "MainTab".
    EXPECT_FALSE(visibleTitles().contains("Can also contain PVL scripting variables wrapped in curly braces {}"));
}

TEST_F(FormTouchBarTest, RepeatLoadsOnOnlyAboveOneThousandth)
{
    // The limit itself counts as off: 0.001 loads as 0 and 0.002 as 1. Tiny leftovers such as
    // 0.0005 are thus not taken for a repeat that somebody switched on.
    struct Case
    {
        double rate;
        int enabled;
    };
    for (const Case& c : {Case{0, 0}, Case{0.0005, 0}, Case{0.001, 0}, Case{0.002, 1}, Case{0.5, 1}}) {
        show(item(629, [&c](Gesture* g) { g->setRepeatRate(c.rate); }));
        EXPECT_EQ(values().value("repeatEnabled").toInt(), c.enabled) << c.rate;
        // The slider must agree with the loaded switch from the start, without a click, so it is
        // greyed out exactly when repeat loads as off.
        EXPECT_EQ(disabled("repeatRate"), c.enabled == 0) << c.rate;
    }
}

TEST_F(FormTouchBarTest, TheMultiSelectionFormSeesTypeZero)
{
    // Loads the multi-selection form directly through the service, as show() handles one row only.
    // The waiting time is the same, since loading and rebuilding are delayed here too.
    const auto showSeveral = [&](const QList<Gesture*>& rows) {
        bridge->service().loadFormForMultiSelection(rows, false);
        advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    };
    // The first tab is remembered, yet rows of the common group such as "Notes" are expected
    // below. The multi-selection form must therefore not depend on the tab.
    pvl::UserDefaults::standard().setObject(kTab, 1);
    // Button, separator and widget are mixed on purpose. One separator among other items must not
    // switch the form to the separator's colours, which needs a selection of separators alone.
    showSeveral({item(629), item(202), item(651)});
    const PVLFormDescription form = bridge->service().currentForm();
    EXPECT_EQ(form->title(), "Touch Bar (Multi Selection)");
    EXPECT_EQ(form->detailTitle(),
              "Multiple items are selected. Values you change will be saved to all of them.\nValues "
              "shown below are standard values and do not reflect the state of the selected triggers.");
    ASSERT_FALSE(form->items.isEmpty());
    EXPECT_EQ(form->items.first()->formFieldKeyPath, "enabledNew");
    // For a single item this switch could act at once. With several selected it must wait for the
    // save, so that looking through the form changes none of them.
    EXPECT_FALSE(form->items.first()->autoSave);
    // Every sub-group shows, but the rows of 639 and 642 and the second line's size; three
    // placements; the HUD hint, since nothing set "MainTab".
    const QStringList rows =
        visibleOf({"enabledNew", "buttonColorString", "buttonColor2String", "iconData", "alternateIconData",
                   "itemPlacement", "fontColorAlternate", "fontSizeLine2", "cornerRadius", "ShowHud", "repeatEnabled",
                   "namedTriggerName", "alwaysShow", "Notes"});
    EXPECT_EQ(rows,
              (QStringList{"enabledNew", "buttonColorString", "iconData", "itemPlacement", "cornerRadius", "ShowHud",
                           "repeatEnabled", "namedTriggerName", "alwaysShow", "Notes"}));
    // Three placements are offered because type zero is not one of the types limited to two, even
    // though a real selection may contain such items.
    EXPECT_EQ(bridge->service().formItemWithID("itemPlacement")->childItems().size(), 3);
    EXPECT_TRUE(visibleTitles().contains("Can also contain PVL scripting variables wrapped in curly braces {}"));
    EXPECT_EQ(cells().size(), rowsWithCells());

    // Only separators: the separator's colours instead of the common group.
    showSeveral({item(202), item(202)});
    // "Notes" is asked for so that its absence proves that the common group was replaced and not
    // just extended. The enabled switch stays in both forms.
    EXPECT_EQ(visibleOf({"enabledNew", "SeparatorBackgroundColor", "SeparatorFontColorDark", "Notes"}),
              (QStringList{"enabledNew", "SeparatorBackgroundColor", "SeparatorFontColorDark"}));
    EXPECT_EQ(bridge->service().currentForm()->items[1]->formFieldType, PVLFormTypeSeparator);
}

TEST_F(FormTouchBarTest, TheCalendarGroups)
{
    show(item(658), 1);
    // The list holds the rows of both calendar groups, so the result shows what 658 has and also
    // what it lacks: the date switch, the next event choice with its notice, and the calendar
    // colour.
    EXPECT_EQ(visibleOf({"calendarItemsToShow", "displayFormat", "defaultCalendarApp", "defaultReminderApp",
                         "todayHighlightColor", "weekendHighlightColor", "openTodayView", "calNames", "calTimeFormat",
                         "calDateFormat", "showDate", "showNextEvent", "showNextEventEvenIf", "useCalendarColor"}),
              (QStringList{"calendarItemsToShow", "displayFormat", "defaultCalendarApp", "defaultReminderApp",
                           "todayHighlightColor", "weekendHighlightColor", "openTodayView", "calNames", "calTimeFormat",
                           "calDateFormat"}));
    EXPECT_EQ(bridge->service().formItemWithID("todayHighlightColor")->formLabel1, "Today Highlight Color)");
    EXPECT_EQ(bridge->service().formItemWithID("weekendHighlightColor")->formLabel1, "Weekend Highlight Color)");
    const QString placeholders = "Available placeholders: {eventTitle}, {attendanceStatus}, {startTime}, {-}, "
                                 "{endTime}, {@}, {location}, {calendarName}, {nextLabel}. If not applicable they will "
                                 "be replaced by an empty string.";
    EXPECT_TRUE(visibleTitles().contains(placeholders));
    EXPECT_EQ(bridge->service().formItemWithID("displayFormat")->formOption.toMap().value("Placeholder"),
              "{eventTitle}\n{attendanceStatus}{all-day}{startTime} {-} {endTime} {@} {location}");

    // The next-events group: the notice follows the events choice.
    struct Case
    {
        // An invalid value means that the key is not stored at all, which is a different case from
        // a stored 0 even though both must disable the notice.
        QVariant stored;
        bool noticeDisabled;
    };
    // Any choice other than 0 enables the notice, from 1 up to the larger values 1000 and 1001. An
    // item without the key behaves as if 0 were stored.
    for (const Case& c :
         {Case{QVariant(), true}, Case{0, true}, Case{1, false}, Case{1000, false}, Case{1001, false}}) {
        show(item(659,
                  [&c](Gesture* g) {
                      // Settings are written just for a valid value. For the first case the row is
                      // left without any, so the form really has to cope with a missing key.
                      if (c.stored.isValid())
                          setSettings(g, QString(R"({"PVLTouchBarCalendarShowNextEvent": %1})").arg(c.stored.toInt()));
                  }),
             1);
        EXPECT_EQ(disabled("showNextEventEvenIf"), c.noticeDisabled) << c.stored.toInt();
    }
    // Still looks at the last item of the loop, stored with 1001. Compared with 658, this group
    // adds the date and next event rows and drops the date format, the highlight colour and the
    // today view.
    EXPECT_EQ(visibleOf({"showDate", "showNextEvent", "calendarItemsToShow", "showNextEventEvenIf", "displayFormat",
                         "useCalendarColor", "calNames", "calTimeFormat", "calDateFormat", "todayHighlightColor",
                         "openTodayView"}),
              (QStringList{"showDate", "showNextEvent", "calendarItemsToShow", "showNextEventEvenIf", "displayFormat",
                           "useCalendarColor", "calNames", "calTimeFormat"}));
    EXPECT_TRUE(visibleTitles().contains(placeholders));
    set("showNextEvent", 0);
    // The notice follows the current value too, without the item being saved or loaded again.
    EXPECT_TRUE(disabled("showNextEventEvenIf"));
}

TEST_F(FormTouchBarTest, TheGestureGroupOnlyForTouchBarSwipes)
{
    show(item(644));
    // Swipe types have no tabs, so the three rows show although no tab was remembered.
    EXPECT_EQ(visibleOf({"tbGestureRepeat", "tbGestureMods", "tbGestureGlobal"}),
              (QStringList{"tbGestureRepeat", "tbGestureMods", "tbGestureGlobal"}));
    // The modifier and global choices store themselves, while the repeat choice waits for the next
    // save. A change to one of these marks alters when an edit reaches the row.
    EXPECT_TRUE(bridge->service().formItemWithID("tbGestureMods")->autoSave);
    EXPECT_TRUE(bridge->service().formItemWithID("tbGestureGlobal")->autoSave);
    EXPECT_FALSE(bridge->service().formItemWithID("tbGestureRepeat")->autoSave);
    // The hint must be the last title of the form, so a title added below the gesture group would
    // be noticed here.
    EXPECT_EQ(visibleTitles().last(),
              "If you assign the \"Run Script (async in background)\" action, PVL will automatically pass the moved "
              "percentage to the script.");
    // A button, a widget and a separator stand for the types that are no swipes. They are shown
    // with the first tab, where the gesture rows would be if the type check failed.
    for (qint64 type : {629, 651, 202}) {
        show(item(type), 1);
        EXPECT_FALSE(visibleIDs().contains("tbGestureRepeat")) << type;
    }
}

TEST_F(FormTouchBarTest, SliderIconsAndTheManualTimeZoneFollowTheirChoices)
{
    // The left icon is on and the right one off, so exactly one of the two pickers shows at the
    // start. The knob picker depends on neither switch.
    show(item(636,
              [](Gesture* g) {
                  setSettings(g, R"({"PVLTouchBarShowLeftIconForSlider": true,
                                                  "PVLTouchBarShowRightIconForSlider": false})");
              }),
         1);
    EXPECT_EQ(visibleOf({"iconData", "alternateIconData", "knobIconData"}), (QStringList{"iconData", "knobIconData"}));
    // Both switches are flipped before the wait, which swaps the two pickers: the left one goes
    // and the right one appears. A picker tied to the wrong switch would stay as it was.
    qobject_cast<PVLFormCheckbox*>(cellFor("showLeftIconForSlider"))->checkbox()->click();
    qobject_cast<PVLFormCheckbox*>(cellFor("showRightIconForSlider"))->checkbox()->click();
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_EQ(visibleOf({"iconData", "alternateIconData", "knobIconData"}),
              (QStringList{"alternateIconData", "knobIconData"}));

    // The date widget: the offset field only for the manual choice.
    show(item(633), 1);
    const PVLFormItemPtr zone = bridge->service().formItemWithID("selectedTimeZone");
    // The choices must match the zone list entry by entry, because the save rule uses the chosen
    // number as an index into that list. An extra or missing choice would shift the stored zone.
    ASSERT_EQ(zone->childItems().size(), pvl::PVLData::timeZoneStrings().size());
    EXPECT_EQ(zone->childItems()[0]->formLabel1, "Enter manually (GMT+ x)");
    // A new date item has no zone stored and comes up with the manual choice at index 0, so the
    // offset field is there. Choosing index 1 names a zone, and the field is hidden.
    EXPECT_TRUE(visibleIDs().contains("timeZoneGMT"));
    set("selectedTimeZone", 1);
    EXPECT_FALSE(visibleIDs().contains("timeZoneGMT"));
}
