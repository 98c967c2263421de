/*
 * Checks form items on their own, without cells or a window: how they are built, how options tie
 * parents to children, what a copy keeps, and how a plugin's field description becomes an item.
 * Options hold strings or items in one list. Setting them has a side effect on the items, which
 * then name the new owner as their parent; copying and plugin conversion both show that effect.
 */
#include "preferences/forms/PVLFormItem.h"

#include <gtest/gtest.h>

namespace {

// Sets only the id and the type; a test that needs more fills it in on the returned object.
std::shared_ptr<PVLPluginFormItem> pluginField(const QString& id, const QString& type = "PVLFormTextField")
{
    auto p = std::make_shared<PVLPluginFormItem>();
    p->formFieldID = id;
    p->formFieldType = type;
    return p;
}

} // namespace

TEST(FormItemTest, FreshItemsAreEmptyAndTheConstructorsSetTheirType)
{
    PVLFormItemPtr i = PVLFormItem::item();
    EXPECT_TRUE(i->formFieldID.isEmpty());
    // An invalid variant means that no option was given, which differs from the null object for a
    // cleared value.
    EXPECT_FALSE(i->formOption.isValid());
    EXPECT_FALSE(i->autoSave || i->canSaveWithoutKeyPath || i->shouldTriggerReload || i->saveLastStateToUserDefaults);
    EXPECT_EQ(i->dataType, 0);
    EXPECT_FALSE(i->parentItem());
    EXPECT_EQ(PVLFormItem::separatorItem()->formFieldType, "PVLFormSeparator");
    EXPECT_EQ(PVLFormItem::groupItem()->formFieldType, "PVLFormGroup");
    EXPECT_TRUE(PVLFormItem::groupItem()->isGroup());
}

// These strings are identifiers that must match exactly; the cell registry, for one, is asked for
// a cell by such a string. Two of them keep "Type" in their text, while the title field and the
// tabs drop it: PVLFormTypeTitleField is "PVLFormTitleField". The shortcut recorder has no "Type"
// even in its constant.
TEST(FormItemTest, TheStringTableKeepsTheThreeIrregularStrings)
{
    EXPECT_EQ(PVLFormTypeDetailTitleField, "PVLFormTypeDetailTitleField");
    EXPECT_EQ(PVLFormTypeNoAction, "PVLFormTypeNoAction");
    EXPECT_EQ(PVLFormShortcutRecorder, "PVLFormShortcutRecorder");
    EXPECT_EQ(PVLFormTypeTitleField, "PVLFormTitleField");
    EXPECT_EQ(PVLFormTypeTabs, "PVLFormTabs");
    EXPECT_EQ(PVLFormIsHiddenBlock, "PVLFormIsHiddenBlock");
}

TEST(FormItemTest, ClearedValuesAreTheNullObjectNotAnAbsentValue)
{
    const QVariant null = PVLFormNullObject();
    EXPECT_TRUE(PVLFormIsNullObject(null));
    // Being valid is what lets a cleared value be stored and told from a missing one. A null
    // string is neither: it counts as an ordinary value.
    EXPECT_TRUE(null.isValid());
    EXPECT_FALSE(PVLFormIsNullObject(QVariant()));
    EXPECT_FALSE(PVLFormIsNullObject(QVariant(QString())));
}

TEST(FormItemTest, OptionsSetTheParentOfTheirItemsOnlyAndLeaveStringsAlone)
{
    PVLFormItemPtr popup = PVLFormItem::item();
    popup->setFormOptions({QStringLiteral("One"), QStringLiteral("Two")});
    EXPECT_EQ(popup->formOptions(), (QVariantList{"One", "Two"}));
    EXPECT_TRUE(popup->childItems().isEmpty());

    PVLFormItemPtr group = PVLFormItem::groupItem();
    PVLFormItemPtr a = PVLFormItem::item();
    PVLFormItemPtr b = PVLFormItem::separatorItem();
    // option() wraps an item so that it fits into the variant list beside plain strings.
    group->setFormOptions({PVLFormItem::option(a), QStringLiteral("text"), PVLFormItem::option(b)});
    EXPECT_EQ(a->parentItem(), group);
    EXPECT_EQ(b->parentItem(), group);
    EXPECT_EQ(group->formOptions().at(1).toString(), "text");
    // childItems() leaves out the string but keeps the order of the items, so its positions can
    // differ from those in formOptions(): b is child 1 but option 2.
    EXPECT_EQ(group->childItems(), (QList<PVLFormItemPtr>{a, b}));

    // Nesting to any depth; the group owns its children, the child only points back.
    PVLFormItemPtr outer = PVLFormItem::groupItem();
    outer->setFormOptions({PVLFormItem::option(group)});
    EXPECT_EQ(a->parentItem()->parentItem(), outer);
    std::weak_ptr<PVLFormItem> weakOuter = outer;
    // The group is still held here and still points to its parent. A strong pointer back would
    // keep the outer item alive, and the two would own each other for good.
    outer.reset();
    EXPECT_TRUE(weakOuter.expired());
}

// Every field gets a value other than its default first, so that a dropped field shows up as a
// default in the copy.
TEST(FormItemTest, CopyKeepsTheListedFieldsAndDropsTheRest)
{
    PVLFormItemPtr child = PVLFormItem::item();
    PVLFormItemPtr i = PVLFormItem::item();
    i->formFieldType = PVLFormTypeSlider;
    i->formFieldID = "speed";
    i->formFieldKeyPath = "trait.number1";
    i->formLabel1 = "Speed";
    i->formLabel2 = "px";
    i->formOption = QVariantMap{{"placeholder", "x"}};
    i->formData = "png";
    i->formIcon = "icon";
    i->defaultValue = 3;
    i->minValue = 1;
    i->maxValue = 9;
    i->autoSave = i->canSaveWithoutKeyPath = i->shouldTriggerReload = i->saveLastStateToUserDefaults = true;
    i->dataType = 2;
    i->doubleClickFocus = i->doubleClickActivate = i->formIconIsTemplate = i->disabled = true;
    i->formIconName = "gear";
    // The blocks need only be set, since the test looks at whether they are present and does not
    // call them.
    i->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject*) { return true; };
    i->loadingBlock = [](PVLFormValues&, pvl::ManagedObject*) {};
    i->actionBlock = [](PVLFormService*, pvl::ManagedObject*) { return QVariant(); };
    i->action = "press";
    i->setFormOptions({PVLFormItem::option(child)});

    PVLFormItemPtr c = i->copy();
    EXPECT_EQ(c->formFieldType, i->formFieldType);
    EXPECT_EQ(c->formFieldID, "speed");
    EXPECT_EQ(c->formFieldKeyPath, "trait.number1");
    EXPECT_EQ(c->formLabel1, "Speed");
    EXPECT_EQ(c->formLabel2, "px");
    EXPECT_EQ(c->formOption, i->formOption);
    EXPECT_EQ(c->formData, "png");
    EXPECT_EQ(c->formIcon, "icon");
    EXPECT_EQ(c->defaultValue, 3);
    EXPECT_EQ(c->minValue, 1);
    EXPECT_EQ(c->maxValue, 9);
    EXPECT_TRUE(c->autoSave && c->canSaveWithoutKeyPath && c->shouldTriggerReload && c->saveLastStateToUserDefaults);
    // Back to the default 0, not the 2 set above. Code that copies an item has to set the data
    // type, the blocks, the action and the double-click flags again itself.
    EXPECT_EQ(c->dataType, 0);
    EXPECT_FALSE(c->doubleClickFocus || c->doubleClickActivate || c->formIconIsTemplate || c->disabled);
    EXPECT_TRUE(c->formIconName.isEmpty());
    EXPECT_FALSE(c->isHiddenBlock || c->loadingBlock || c->actionBlock);
    EXPECT_TRUE(c->action.isEmpty());
    // The options are shared: the child now names the copy.
    EXPECT_EQ(c->childItems(), QList<PVLFormItemPtr>{child});
    // An item has one parent at a time, so copying changes the original's children: they no longer
    // point to the original, although it still lists them.
    EXPECT_EQ(child->parentItem(), c);
}

TEST(FormItemTest, PluginFieldsConvert)
{
    // A null field gives a null item, so callers must check the result before using it.
    EXPECT_FALSE(PVLFormItem::formItemFromPluginFormItem(nullptr));

    struct Case
    {
        QString id;
        QString expected;
    };
    // An id with a full stop would be a key path into the values: it is dropped.
    for (const Case& c : {Case{"speed", "plugin_var_speed"}, Case{"plugin_var_speed", "plugin_var_speed"}, Case{"", ""},
                          Case{"a.b", ""}}) {
        auto p = pluginField(c.id);
        // Set to false on purpose: the conversion turns it on regardless of the plugin's value,
        // and the item has no key path.
        p->canSaveWithoutKeyPath = false;
        p->dataType = 7;
        p->formLabel1 = "Label";
        p->autoSave = true;
        PVLFormItemPtr i = PVLFormItem::formItemFromPluginFormItem(p.get());
        EXPECT_EQ(i->formFieldID, c.expected) << c.id.toStdString();
        EXPECT_TRUE(i->canSaveWithoutKeyPath);
        // Unlike copy(), the conversion carries the data type over.
        EXPECT_EQ(i->dataType, 7);
        EXPECT_EQ(i->formLabel1, "Label");
        EXPECT_TRUE(i->autoSave);
        EXPECT_TRUE(i->formFieldKeyPath.isEmpty());
        EXPECT_FALSE(i->loadingBlock || i->saveBlock);
    }
}

TEST(FormItemTest, PluginOptionsConvertFieldsWholeAndKeepStrings)
{
    auto strings = pluginField("mode", "PVLFormPopupButton");
    // Each option is a pair of a field and a string; a null field means that the string counts.
    strings->formOptions = {{nullptr, "Fast"}, {nullptr, "Slow"}};
    EXPECT_EQ(PVLFormItem::formItemFromPluginFormItem(strings.get())->formOptions(), (QVariantList{"Fast", "Slow"}));

    auto inner = pluginField("inner", "PVLFormGroup");
    // A group within a group, to show that the conversion goes down through nested options and
    // prefixes ids there too.
    inner->formOptions = {{pluginField("deep"), {}}};
    auto group = pluginField("", "PVLFormGroup");
    group->formOptions = {{pluginField("speed"), {}}, {inner, {}}, {nullptr, "a string among fields"}};
    PVLFormItemPtr g = PVLFormItem::formItemFromPluginFormItem(group.get());
    // All three options survive, but only two are items; the string stays at index 2.
    ASSERT_EQ(g->formOptions().size(), 3);
    const QList<PVLFormItemPtr> children = g->childItems();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0]->formFieldID, "plugin_var_speed");
    EXPECT_EQ(children[0]->parentItem(), g);
    EXPECT_EQ(children[1]->parentItem(), g);
    ASSERT_EQ(children[1]->childItems().size(), 1);
    EXPECT_EQ(children[1]->childItems()[0]->formFieldID, "plugin_var_deep");
    // The parent is the converted inner group, not the outermost one: each level adopts its own
    // children.
    EXPECT_EQ(children[1]->childItems()[0]->parentItem(), children[1]);
    EXPECT_EQ(g->formOptions().at(2).toString(), "a string among fields");
}
