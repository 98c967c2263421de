/*
 * Checks the ready-made form descriptions for separators and groups and the item groups for notes,
 * HUD texts and trigger conditions, first as plain data and then as cells on screen. Item lists
 * are reduced to comparable rows of type, id, key path and label, while the shown cells are
 * compared through the harness. Changes then travel from a widget through the form into the stored
 * row, by an explicit save or, for the trigger condition pop-up, at once. The config dicts have to
 * be registered during set-up, because selecting a stored row builds its form by type.
 */
#include "FormCellHarness.h"

#include "preferences/ConfigDicts/PVLConfigDicts.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/forms/PVLFormCheckbox.h"
#include "preferences/forms/PVLFormPopupButton.h"
#include "preferences/forms/PVLFormTextField.h"

#include "app/ui/PVLWrappingCheckbox.h"
#include "platform/store/PersistentStore.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QToolButton>

namespace {

// One item of a description as a test reads it.
struct ItemRow
{
    QString type;
    QString id;
    QString keyPath;
    QString label;

    bool operator==(const ItemRow& o) const
    {
        return type == o.type && id == o.id && keyPath == o.keyPath && label == o.label;
    }
};

// googletest finds this by argument-dependent lookup and prints it when a comparison fails, so it
// has to stay in the namespace of ItemRow.
void PrintTo(const ItemRow& r, std::ostream* os)
{
    *os << "{" << r.type.toStdString() << ", " << r.id.toStdString() << ", " << r.keyPath.toStdString() << ", \""
        << r.label.toStdString() << "\"}";
}

// Reads the given level only: a group counts as one row, and its members are compared by passing
// the result of children().
QList<ItemRow> itemRows(const QList<PVLFormItemPtr>& items)
{
    QList<ItemRow> out;
    for (const PVLFormItemPtr& i : items)
        out << ItemRow{i->formFieldType, i->formFieldID, i->formFieldKeyPath, i->formLabel1};
    return out;
}

QList<PVLFormItemPtr> children(const PVLFormItemPtr& group)
{
    return group->childItems();
}

} // namespace

class FormCommonItemsTest : public FormCellHarness
{
protected:
    void SetUp() override
    {
        FormCellHarness::SetUp();
        PVLRegisterConfigDicts();
    }
    // Shows the builder's own form for a stored row of the type.
    Gesture* showRow(qint64 type, const QString& notes = {})
    {
        // A null notes argument leaves the row's notes untouched, whereas an empty but non-null
        // string would be stored.
        Gesture* g = addStoredTrigger(type);
        if (!notes.isNull())
            g->setNotes(notes);
        selectAndBuild(g);
        return g;
    }
    // Title items are shown by PVLFormTextField cells too, so the list mixes titles with the
    // labels of real text fields; text areas and colour pickers are left out.
    QStringList labels() const
    {
        QStringList out;
        for (PVLFormConfigBaseCell* c : cells())
            if (auto* t = qobject_cast<PVLFormTextField*>(c))
                out << t->label()->text();
        return out;
    }
    PvlFormRow row(const QString& cls, const QString& id = {}, const QVariant& value = {}, bool disabled = false)
    {
        return {cls, id, value, disabled};
    }
};

TEST_F(FormCommonItemsTest, TheSeparatorAndGroupFormsAsDescriptionsAndAsCells)
{
    const ItemRow title{PVLFormTypeTitleField, "", "", ""};
    const auto titled = [&](const QString& text) { return ItemRow{PVLFormTypeTitleField, "", "", text}; };
    const QString hint =
        "Hint: Use colors with transparency for the separator, then it will look good in dark and in light-mode.";
    PVLFormDescription separator = PVLFormCommonItems::separatorConfigForTrigger(nullptr);
    EXPECT_EQ(separator->title(), "Visual Separator");
    EXPECT_EQ(separator->detailTitle(),
              "Visual Separators do not have any real functionality, however they allow you "
              "to structure your PVL setup by separating section.");
    EXPECT_EQ(separator->header.value(PVLFormTypeImagePicker).toMap().value("name"), "NSFolder");
    // The ids say what is edited, the key paths where it is kept: the separator reuses general
    // fields, so its dark background lands in additionalActionString and its dark font colour in
    // additionalInteger. A changed pairing would make stored separators load the wrong colours.
    EXPECT_EQ(
        itemRows(separator->items),
        (QList<ItemRow>{
            titled("Separator Text:"),
            {PVLFormTypeTextArea, "desc", "desc", ""},
            {PVLFormTypeColorPicker, "SeparatorBackgroundColor", "gestureConfig", "Background:"},
            {PVLFormTypeColorPicker, "SeparatorBackgroundColorDark", "additionalActionString", "Background Dark Mode:"},
            {PVLFormTypeColorPicker, "SeparatorFontColor", "additionalString", "Font Color:"},
            {PVLFormTypeColorPicker, "SeparatorFontColorDark", "additionalInteger", "Font Color Dark Mode:"},
            titled(hint)}));
    for (int i = 2; i < 6; ++i) {
        EXPECT_TRUE(separator->items[i]->saveLastStateToUserDefaults);
        EXPECT_EQ(separator->items[i]->formOption.toMap().value("SaveAsString"), true);
    }
    EXPECT_EQ(separator->items[6]->formOption.toMap().value("lightInfoText"), true);

    PVLFormDescription group = PVLFormCommonItems::groupConfigForTrigger(nullptr);
    EXPECT_EQ(group->title(), "Group Configuration");
    EXPECT_EQ(group->detailTitle(), "Groups allow you to organize your setup.");
    EXPECT_EQ(itemRows(group->items),
              (QList<ItemRow>{titled(" Open a group by double-clicking it."),
                              titled("Group Name:"),
                              {PVLFormTypeTextField, "notes", "notes", ""}}));
    EXPECT_EQ(group->items[2]->formOption.toMap().value("ShowEmojiPicker"), true);

    // Chosen for stored rows of types 202 and 630.
    Gesture* sep = showRow(202);
    EXPECT_EQ(root->configurationVC()->titleLabel()->text(), "Visual Separator");
    EXPECT_FALSE(root->configurationVC()->iconLabel()->pixmap().isNull());
    EXPECT_EQ(rows(),
              (QList<PvlFormRow>{row("PVLFormTextField"), row("PVLFormTextArea", "desc"),
                                 row("PVLFormColorPicker", "SeparatorBackgroundColor"),
                                 row("PVLFormColorPicker", "SeparatorBackgroundColorDark"),
                                 row("PVLFormColorPicker", "SeparatorFontColor"),
                                 row("PVLFormColorPicker", "SeparatorFontColorDark"), row("PVLFormTextField")}));
    EXPECT_EQ(labels(), (QStringList{"Separator Text:", hint}));
    Q_UNUSED(sep);

    Gesture* g = showRow(630, "Work");
    EXPECT_EQ(root->configurationVC()->titleLabel()->text(), "Group Configuration");
    EXPECT_EQ(rows(),
              (QList<PvlFormRow>{row("PVLFormTextField"), row("PVLFormTextField"),
                                 row("PVLFormTextField", "notes", "Work")}));
    // The empty third entry is the notes field, whose item has no label.
    EXPECT_EQ(labels(), (QStringList{" Open a group by double-clicking it.", "Group Name:", ""}));
    auto* name = qobject_cast<PVLFormTextField*>(cellFor("notes"));
    EXPECT_EQ(name->textField()->text(), "Work");
    EXPECT_FALSE(name->emojiButton()->isHidden());
    // keyClicks types at the cursor and does not replace the text, so "Work" has to go first.
    name->textField()->clear();
    QTest::keyClicks(name->textField(), "Private");
    save();
    EXPECT_EQ(g->notes(), "Private");
    // In the store's file as sqlite3 reads it.
    QProcess sqlite;
    // A separate process reads the file, so what it prints was really written by the save and does
    // not come from objects in memory. The sqlite3 command has to be on the path, otherwise
    // waitForFinished returns false and the test stops there.
    sqlite.start("sqlite3",
                 {delegate->currentPersistentStore()->path(),
                  QString("SELECT notes FROM Gesture WHERE uniqueIdentifier = '%1'").arg(g->uniqueIdentifier())});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), "Private");
}

TEST_F(FormCommonItemsTest, EachCallBuildsNewItems)
{
    PVLFormItemPtr first = PVLFormCommonItems::hudGroup();
    // Marks the first group: if the builder handed out a shared item, this block would turn up in
    // the second one and hide the group in other forms.
    first->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject*) { return true; };
    PVLFormItemPtr second = PVLFormCommonItems::hudGroup();
    EXPECT_NE(first, second);
    EXPECT_FALSE(second->isHiddenBlock);
    // The members must be new as well, since a copied group holding the same child pointers would
    // still share their state.
    EXPECT_NE(children(first)[1], children(second)[1]);
    EXPECT_NE(PVLFormCommonItems::separatorConfigForTrigger(nullptr),
              PVLFormCommonItems::separatorConfigForTrigger(nullptr));

    // The groups end with a separator; the check box's label is the argument when given.
    struct Case
    {
        PVLFormItemPtr group;
        QList<ItemRow> items;
    };
    const ItemRow sep{PVLFormTypeSeparator, "", "", ""};
    const Case cases[] = {
        {PVLFormCommonItems::notesGroup(),
         {{PVLFormTypeTextField, "Notes", "desc", "Notes:"},
          {PVLFormTypeCheckbox, "notesInstead", "notesInstead", "Show notes instead of description"},
          sep}},
        {PVLFormCommonItems::whereToTrigger(),
         {{PVLFormTypeTitleField, "", "", "Trigger Conditions:"},
          {PVLFormTypePopupButton, "whereToTrigger", "trait.trait", ""},
          sep}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(itemRows(children(c.group)), c.items);
    // Null and empty differ: a null QString gives the default label, while "" is taken as given
    // and leaves the check box without text. Testing with isEmpty() in the builder would merge the
    // two.
    EXPECT_EQ(children(PVLFormCommonItems::hudGroup(QString()))[1]->formLabel1, "Show when button is pressed");
    EXPECT_EQ(children(PVLFormCommonItems::hudGroup(""))[1]->formLabel1, "");
    EXPECT_EQ(children(PVLFormCommonItems::hudGroup("Show when shortcut is triggered"))[1]->formLabel1,
              "Show when shortcut is triggered");
    EXPECT_EQ(itemRows(children(PVLFormCommonItems::hudGroup())),
              (QList<ItemRow>{{PVLFormTypeTitleField, "", "", "HUD Overlay"},
                              {PVLFormTypeCheckbox, "ShowHud", "trait.showHud", "Show when button is pressed"},
                              {PVLFormTypeTextField, "HudText", "trait.hudText", "HUD Title:"},
                              {PVLFormTypeTextField, "HudDetailText", "trait.hudDetailText", "HUD Detail Text:"},
                              {PVLFormTypeTitleField, "", "",
                               "Can also contain PVL scripting variables wrapped in curly braces {}"},
                              sep}));
}

TEST_F(FormCommonItemsTest, TheHudTextsFollowTheCheckBoxAndTheHintTheFirstTab)
{
    const QString hint = "Can also contain PVL scripting variables wrapped in curly braces {}";
    // Without a tab switch the hint shows; the texts are disabled until the box is ticked.
    Gesture* g = showForm([] { return QList<PVLFormItemPtr>{PVLFormCommonItems::hudGroup()}; });
    EXPECT_TRUE(labels().contains(hint));
    EXPECT_TRUE(cellFor("HudText")->disabled());
    EXPECT_TRUE(cellFor("HudDetailText")->disabled());
    qobject_cast<PVLFormCheckbox*>(cellFor("ShowHud"))->checkbox()->click();
    // The enabled state follows after the delayed rebuild, so the clock is moved on by that delay
    // and the cells are looked up anew.
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_FALSE(cellFor("HudText")->disabled());
    EXPECT_FALSE(cellFor("HudDetailText")->disabled());
    QTest::keyClicks(qobject_cast<PVLFormTextField*>(cellFor("HudText"))->textField(), "Hello");
    save();
    ASSERT_TRUE(g->trait());
    EXPECT_TRUE(g->trait()->showHud());
    EXPECT_EQ(g->trait()->hudText(), "Hello");

    // With a "MainTab": shown on tab 0 only.
    struct Case
    {
        QVariant tab;
        bool shown;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        showForm([&c] {
            PVLFormItemPtr tabs = field("MainTab", {}, PVLFormTypeTabs);
            // The tab item has no key path, so its loading block puts the chosen tab into the
            // values; the hint's visibility is then decided from "MainTab".
            tabs->loadingBlock = [&c](PVLFormValues& v, pvl::ManagedObject*) { v.insert("MainTab", c.tab); };
            return QList<PVLFormItemPtr>{tabs, PVLFormCommonItems::hudGroup()};
        });
        EXPECT_EQ(labels().contains(hint), c.shown) << c.tab.toInt();
    }
}

TEST_F(FormCommonItemsTest, WhereToTriggerSavesEachChoiceAtOnceIntoANewTrait)
{
    // Each index is stored as its decimal text, so choosing entry 2 must leave "2" in the trait.
    for (qint64 value : {0, 1, 2, 3}) {
        Gesture* g = showForm([] { return QList<PVLFormItemPtr>{PVLFormCommonItems::whereToTrigger()}; });
        EXPECT_FALSE(g->trait());
        auto* popup = qobject_cast<PVLFormPopupButton*>(cellFor("whereToTrigger"));
        ASSERT_TRUE(popup);
        ASSERT_EQ(popup->popupButton()->count(), 4);
        EXPECT_EQ(popup->popupButton()->itemText(3), "Trigger while mouse is NOT over Dock or menubar");
        // Setting the index from code would not emit activated, which Qt reserves for a user's
        // choice, so the signal is sent by hand.
        emit popup->popupButton()->activated(int(value));
        ASSERT_TRUE(g->trait()) << value;
        EXPECT_EQ(g->trait()->trait(), QString::number(value));
        // save() was not called, so a context without changes and a form without edits show that
        // the choice itself reached the store.
        EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
        EXPECT_FALSE(edited());
        // Shown again from the stored text.
        advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
        // The wait covers a rebuild that may replace the cells, so the old pointer is not used
        // again.
        popup = qobject_cast<PVLFormPopupButton*>(cellFor("whereToTrigger"));
        EXPECT_EQ(popup->popupButton()->currentIndex(), int(value));
    }
}
