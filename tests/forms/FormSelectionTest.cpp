/*
 * Checks which form a selected row leads to. The table test fills the slots of the shared
 * PVLFormBuilders with stub builders, so the title of a returned form tells which slot was asked,
 * and then runs each case through slotForTrigger and configForTrigger. The other tests cover the
 * No Selection form and selections of several rows. Builders live in that shared object, not in
 * the fixture, and the second test needs the trackpad slot to be empty when it starts.
 */
#include "FormsTestSupport.h"

namespace {

using S = PVLFormBuilderSlot;

enum class Row
{
    Nothing,
    App,
    Trigger
};

struct SelectionCase
{
    Row row;
    qint64 triggerClass;
    qint64 type;
    bool isAction;
    std::optional<S> slot; // none: "No Selection"
};

// Columns are row kind, trigger class, type, action flag and expected slot. Class 12 shows how
// they interact: type 629 leads to DefaultAction with the flag and to TouchBar without it, while
// type 202 leads to Separator for classes 1 and 9 but not for 12. Class 9 is split by type, 624
// going to KeySequence and 625 to Keyboard. Classes 3 and 10 have no slot although a row exists.
const SelectionCase kCases[] = {
    {Row::Nothing, 0, 0, false, std::nullopt},
    {Row::Nothing, 0, 0, true, std::nullopt},
    // The app test comes first, also when the action is asked for.
    {Row::App, 0, 0, false, S::App},
    {Row::App, 0, 0, true, S::App},
    {Row::Trigger, 1, 101, true, S::DefaultAction},
    {Row::Trigger, 12, 629, true, S::DefaultAction},
    {Row::Trigger, 1, 202, false, S::Separator},
    {Row::Trigger, 9, 202, false, S::Separator},
    {Row::Trigger, 1, 630, false, S::Group},
    {Row::Trigger, 2, 630, false, S::Group},
    // Touch Bar separators and groups get the Touch Bar form.
    {Row::Trigger, 12, 202, false, S::TouchBar},
    {Row::Trigger, 12, 630, false, S::TouchBar},
    {Row::Trigger, 1, 101, false, S::Trackpad},
    {Row::Trigger, 4, 101, false, S::Trackpad},
    {Row::Trigger, 5, 101, false, S::Trackpad},
    {Row::Trigger, 6, 101, false, S::Trackpad},
    {Row::Trigger, -20, 101, false, S::Trackpad},
    {Row::Trigger, 0, 3, false, S::MagicMouse},
    {Row::Trigger, 12, 629, false, S::TouchBar},
    {Row::Trigger, 9, 624, false, S::KeySequence},
    {Row::Trigger, 13, 1, false, S::KeySequence},
    {Row::Trigger, 9, 625, false, S::Keyboard},
    {Row::Trigger, 2, 1003, false, S::NormalMouse},
    {Row::Trigger, 8, 300, false, S::SiriRemote},
    {Row::Trigger, 7, 1, false, S::PVLRemote},
    {Row::Trigger, 11, 607, false, S::OtherTriggers},
    {Row::Trigger, 1000, 1, false, S::Drawings},
    {Row::Trigger, 14, 5001, false, S::MIDI},
    {Row::Trigger, 3, 1, false, std::nullopt},
    {Row::Trigger, 10, 1, false, std::nullopt},
};

} // namespace

class FormSelectionTest : public FormsTest
{ };

TEST_F(FormSelectionTest, EachRowKindClassTypeAndActionFlagLeadsToItsBuilder)
{
    // Every slot answers a form naming itself and the flag it was asked with.
    for (int s = 0; s < int(S::Count); ++s)
        PVLFormBuilders::shared().setBuilder(S(s), [s](pvl::ManagedObject*, bool isAction) {
            // The slot number is captured by value because the builder runs later, from
            // configForTrigger, when the loop variable is gone.
            auto form = std::make_shared<PVLFormDictionary>();
            form->header.insert(PVLFormTypeTitleField, PVLFormBuilders::slotName(S(s)));
            form->header.insert("isAction", isAction);
            return PVLFormDescription(form);
        });
    for (const SelectionCase& c : kCases) {
        // Stays null for Row::Nothing, which is how an empty selection reaches both calls below.
        pvl::ManagedObject* row = nullptr;
        if (c.row == Row::App)
            row = PvlRows::addApp(*store, "com.example.app", {preset});
        else if (c.row == Row::Trigger)
            row = addTrigger(c.type, c.triggerClass);
        const std::string what = "class " + std::to_string(c.triggerClass) + " type " + std::to_string(c.type) +
            (c.isAction ? " action" : "") + (c.row == Row::App ? " app" : "");
        EXPECT_EQ(PVLFormConfigBase::slotForTrigger(row, c.isAction), c.slot) << what;
        const PVLFormDescription form = PVLFormConfigBase::configForTrigger(row, c.isAction);
        // The form is dereferenced next, so a null one has to end the test here; the remaining
        // cases are then not run.
        ASSERT_TRUE(form) << what;
        const QString expectedTitle = c.slot ? PVLFormBuilders::slotName(*c.slot) : QString("No Selection");
        EXPECT_EQ(form->title(), expectedTitle) << what;
        if (c.slot) {
            // Only the app and action forms hear the flag; the families are asked with NO.
            const bool passed = (*c.slot == S::App || *c.slot == S::DefaultAction) && c.isAction;
            EXPECT_EQ(form->header.value("isAction").toBool(), passed) << what;
        }
    }
}

TEST_F(FormSelectionTest, NoSelectionFormIsBuiltAnewAndAnEmptySlotShowsIt)
{
    const PVLFormDescription a = PVLFormConfigBase::configForTrigger(nullptr, false);
    const PVLFormDescription b = PVLFormConfigBase::configForTrigger(nullptr, false);
    // Both calls have the same arguments, so the two results must differ as objects, not in what
    // they show.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->title(), "No Selection");
    EXPECT_EQ(a->detailTitle(), "No trigger or app selected.");
    EXPECT_EQ(a->header.value(PVLFormTypeImagePicker).toMap().value("name"), "245-QuestionCircle@2x.png");
    EXPECT_TRUE(a->header.value(PVLFormTypeImagePicker).toMap().value("template").toBool());
    // Guards the items[0] accesses below against an empty list.
    ASSERT_EQ(a->items.size(), 1);
    EXPECT_EQ(a->items[0]->formFieldType, "PVLFormTitleField");
    EXPECT_TRUE(a->items[0]->formOption.toMap().value("lightInfoText").toBool());
    EXPECT_TRUE(a->items[0]->formLabel1.startsWith("After selecting an app or trigger"));

    // The trackpad slot is left to its own form: until it is filled, No Selection.
    EXPECT_EQ(PVLFormConfigBase::configForTrigger(addTrigger(101, 1), false)->title(), "No Selection");
}

TEST_F(FormSelectionTest, MultiSelectionFollowsTheFirstRow)
{
    // addTrigger takes the type before the class, the reverse of the column order in kCases.
    Gesture* touchBar = addTrigger(629, 12);
    Gesture* trackpad = addTrigger(101, 1);
    QList<Gesture*> asked;
    // The list is captured by reference, so this builder may only run while this test's locals are
    // alive.
    PVLFormBuilders::shared().setTouchBarMultiSelectionBuilder([&asked](const QList<Gesture*>& rows, bool) {
        asked = rows;
        auto form = std::make_shared<PVLFormDictionary>();
        form->header.insert(PVLFormTypeTitleField, "Touch Bar items");
        return PVLFormDescription(form);
    });
    EXPECT_EQ(PVLFormConfigBase::configForMultiSelection({touchBar, trackpad}, false)->title(), "Touch Bar items");
    // The first row picks the builder, but the builder gets the whole selection in its order,
    // including the trackpad row.
    EXPECT_EQ(asked, (QList<Gesture*>{touchBar, trackpad}));
    // With the trackpad row first the result is an empty form, even though a Touch Bar row is also
    // selected.
    EXPECT_TRUE(PVLFormConfigBase::configForMultiSelection({trackpad, touchBar}, false)->isEmpty());
    EXPECT_TRUE(PVLFormConfigBase::configForMultiSelection({}, true)->isEmpty());
    EXPECT_FALSE(PVLFormConfigBase::saveTransformWithValues({}, trackpad));
}
