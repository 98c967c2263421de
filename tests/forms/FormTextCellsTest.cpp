/*
 * Drives the text cells of the form with simulated keystrokes and clicks, then compares what the
 * control shows with what the form service holds. Each test builds its items with showForm, looks
 * up the resulting cell by field id and types into its control; where storage matters, it saves
 * and reads the gesture. The tests cover number parsing and display, masked input, steppers, the
 * emoji chooser, text area heights and rich text.
 */
#include "FormCellHarness.h"

#include "app/ui/PVLAttributedString.h"
#include "app/ui/PVLScrollBlockingScrollView.h"
#include "platform/core/UserDefaults.h"
#include "preferences/ConfigDicts/PVLFormDefaultAction.h"
#include "preferences/forms/PVLFormTextArea.h"
#include "preferences/forms/PVLFormTextField.h"
#include "preferences/forms/PVLFormTwoTextfields.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

// The text cells in the real configuration column: values typed through their
// controls reach the form service, stored values show as the column builds the rows.
class FormTextCellsTest : public FormCellHarness
{
protected:
    void TearDown() override
    {
        // The number test changes the process-wide default locale, so it is put back to C here
        // before the next test runs.
        QLocale::setDefault(QLocale::c());
        FormCellHarness::TearDown();
    }
    // Data type 2 makes the cell report doubles; a field without it reports the typed text, even
    // when it has a stepper.
    static PVLFormItemPtr numberField(const QString& id = "num", const QString& keyPath = {})
    {
        PVLFormItemPtr i = field(id, keyPath);
        i->dataType = 2;
        i->formOption = QVariantMap{{"showStepper", true}};
        return i;
    }
    // The cast gives null when the id belongs to another kind of cell, so a wrong row type shows
    // up as a failed ASSERT in tests that check the result.
    PVLFormTextField* textCell(const QString& id) const { return qobject_cast<PVLFormTextField*>(cellFor(id)); }
    PVLFormTextArea* areaCell(const QString& id) const { return qobject_cast<PVLFormTextArea*>(cellFor(id)); }
    // Reads the service's values rather than the control, so a match proves that the cell reported
    // its change.
    QVariant current(const QString& id) const { return bridge->service().currentFormValues().value(id); }
    // Replaces the field's text as typing it would, keystroke by keystroke.
    static void type(QLineEdit* field, const QString& text)
    {
        // In Qt, clearing from code emits no textEdited signal; the key events that follow act as
        // the user's input.
        field->clear();
        QTest::keyClicks(field, text);
    }
};

TEST_F(FormTextCellsTest, NumberFieldsReadPointAndCommaInEveryLocaleAndShowTwoDigits)
{
    struct Case
    {
        QString typed;
        double reported;
    };
    // Point and comma both work as the decimal sign whatever the locale, so "1,5" is 1.5 in
    // English too. Input that does not parse as a whole reports 0: "12abc" is not cut down to 12,
    // "1.234,5" mixes both signs and "1e400" exceeds even a double.
    const Case cases[] = {
        {"1.5", 1.5},
        {"1,5", 1.5},
        {"0", 0},
        {"-2.25", -2.25},
        {"3600", 3600},
        {"abc", 0},
        {"1e400", 0},
        {"1.234,5", 0},
        {"12abc", 0},
        {"", 0},
        // Beyond single precision: junk, not infinity.
        {QString(40, '9'), 0},
    };
    for (const QLocale& locale :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        showForm([] { return QList<PVLFormItemPtr>{numberField()}; });
        PVLFormTextField* cell = textCell("num");
        ASSERT_TRUE(cell);
        for (const Case& c : cases) {
            type(cell->textField(), c.typed);
            // Typing an empty string sends no key events, so the change handler is called directly
            // to make the cell report.
            if (c.typed.isEmpty())
                cell->controlTextDidChange(cell->textField());
            const QVariant reported = current("num");
            EXPECT_EQ(reported.typeId(), QMetaType::Double) << c.typed.toStdString();
            EXPECT_DOUBLE_EQ(reported.toDouble(), c.reported)
                << c.typed.toStdString() << " in " << locale.name().toStdString();
            // The cell must not reformat what is being typed, even when the text is junk that
            // reports 0.
            EXPECT_EQ(cell->textField()->text(), c.typed);
        }

        // Shown: at most two fraction digits, never grouped; the stepper keeps the value.
        // (The first load after typing leaves the typed text.)
        cell->setValue(0);
        struct Shown
        {
            QVariant stored;
            QString text;
        };
        // Numbers and numeric strings are both shown, 3600 without a thousands separator, while a
        // value that is no number, such as a map, leaves the field empty.
        for (const Shown& s : {Shown{3.14159, "3.14"}, Shown{2, "2"}, Shown{1.5, "1.5"}, Shown{3600.0, "3600"},
                               Shown{"2.5", "2.5"}, Shown{QVariantMap{{"a", 1}}, ""}}) {
            cell->setValue(s.stored);
            EXPECT_EQ(cell->textField()->text(), s.text) << s.stored.toString().toStdString();
        }
        cell->setValue(3.14159);
        EXPECT_DOUBLE_EQ(cell->stepper()->value(), 3.14159);
        // A stepper click steps from the full value and reports a number.
        cell->stepper()->setIncrement(1);
        cell->stepper()->stepUp();
        // The step starts from the stored 3.14159 and not from the displayed 3.14: stepping from
        // the text would give 4.14, which is 0.00159 off and far outside the tolerance.
        EXPECT_NEAR(current("num").toDouble(), 4.14159, 1e-5);
        EXPECT_EQ(cell->textField()->text(), "4.14");
    }
}

TEST_F(FormTextCellsTest, TypedTextSurvivesOneLoadAndTheStepperReportsNumbersForTextFields)
{
    showForm([] {
        PVLFormItemPtr text = field("text", "desc");
        text->formOption = QVariantMap{{"showStepper", true}, {"step", 5}};
        text->minValue = 0;
        text->maxValue = 100;
        return QList<PVLFormItemPtr>{numberField(), text};
    });
    PVLFormTextField* number = textCell("num");
    type(number->textField(), "2.50");
    // Typing sets a flag that makes the next load leave the text alone and clear the flag. Without
    // it, the value coming back from the form would turn "2.50" into "2.5" under the user's hands.
    // The second load finds the flag cleared and formats normally.
    EXPECT_TRUE(number->triggeredByInput());
    number->setValue(2.5);
    EXPECT_EQ(number->textField()->text(), "2.50");
    EXPECT_FALSE(number->triggeredByInput());
    number->setValue(2.5);
    EXPECT_EQ(number->textField()->text(), "2.5");

    // A text field with a stepper: typing reports the text, the stepper a number.
    PVLFormTextField* text = textCell("text");
    EXPECT_FALSE(text->stepper()->isHidden());
    type(text->textField(), "10 apples");
    EXPECT_EQ(current("text"), QVariant("10 apples"));
    // The stepper starts from the number at the beginning of the text: 10 from "10 apples" plus
    // the step of 5 gives 15, and that number replaces the text as the field's value.
    text->stepper()->stepUp();
    EXPECT_EQ(current("text").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(current("text").toDouble(), 15);
    EXPECT_EQ(text->stepper()->maximum(), 100);
}

TEST_F(FormTextCellsTest, TheSecureFieldShowsItsStringMaskedAndReportsEveryKeystroke)
{
    Gesture* g = showForm(
        [] {
            PVLFormItemPtr secret = field("secret", "desc");
            secret->formOption = QVariantMap{{"secureInput", true}, {"placeholder", "Password"}};
            return QList<PVLFormItemPtr>{secret};
        },
        [](Gesture* g) { g->setDesc("hunter2"); });
    PVLFormTextField* cell = textCell("secret");
    ASSERT_TRUE(cell);
    // The cell has both a plain and a masked control. Only the masked one is visible and filled;
    // the plain one stays empty, so the secret is not held in readable form by a hidden field.
    EXPECT_TRUE(cell->textField()->isHidden());
    EXPECT_FALSE(cell->secureTextField()->isHidden());
    EXPECT_EQ(cell->secureTextField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(cell->secureTextField()->text(), "hunter2");
    EXPECT_EQ(cell->textField()->text(), "");
    QStringList reports;
    // Puts the cursor behind the loaded text, so that the new characters are appended to it.
    QTest::keyClick(cell->secureTextField(), Qt::Key_End);
    // Types one character at a time and reads the service after each, which would expose a cell
    // that reports only when editing ends.
    for (const QChar c : QStringLiteral("!x")) {
        QTest::keyClicks(cell->secureTextField(), QString(c));
        reports << current("secret").toString();
    }
    EXPECT_EQ(reports, (QStringList{"hunter2!", "hunter2!x"}));
    save();
    EXPECT_EQ(g->desc(), "hunter2!x");
}

TEST_F(FormTextCellsTest, OptionsShapeTheFieldAndTitleRows)
{
    showForm(
        [] {
            PVLFormItemPtr both = field("both", "desc");
            both->formLabel1 = "Both:";
            both->formLabel2 = "px";
            // When an item asks for both a stepper and the emoji picker, the emoji button stays
            // hidden.
            both->formOption = QVariantMap{{"showStepper", true}, {"ShowEmojiPicker", true}};
            PVLFormItemPtr emoji = field("emoji");
            emoji->formOption = QVariantMap{{"ShowEmojiPicker", true}, {"BackgroundColor", QColor(Qt::red)}};
            PVLFormItemPtr bold = field("", {}, PVLFormTypeTitleField);
            bold->formLabel1 = "Title";
            PVLFormItemPtr light = field("", {}, PVLFormTypeTitleField);
            light->formLabel1 = "Hint";
            light->formOption = QVariantMap{{"lightInfoText", true}};
            PVLFormItemPtr bound = field("bound", "notes", PVLFormTypeTitleField);
            return QList<PVLFormItemPtr>{both, emoji, bold, light, bound};
        },
        [](Gesture* g) { g->setNotes("from the row"); });
    // The rows are taken by position because the title rows have an empty field id and cannot be
    // looked up by it.
    const QList<PVLFormConfigBaseCell*> all = cells();
    ASSERT_EQ(all.size(), 5);
    auto* both = qobject_cast<PVLFormTextField*>(all[0]);
    EXPECT_TRUE(both->emojiButton()->isHidden());
    EXPECT_FALSE(both->afterLabel()->isHidden());
    EXPECT_EQ(both->afterLabel()->text(), "px");
    // The spacing depends on what surrounds the field: 9 points before it with a leading label and
    // 2 without; 20 after it in the row with stepper and trailing label, 18 with the emoji button
    // alone.
    EXPECT_EQ(both->textFieldTrailingSpace(), 20);
    EXPECT_EQ(both->leadingLabelSpace(), 9);
    auto* emoji = qobject_cast<PVLFormTextField*>(all[1]);
    EXPECT_FALSE(emoji->emojiButton()->isHidden());
    EXPECT_EQ(emoji->textFieldTrailingSpace(), 18);
    EXPECT_EQ(emoji->leadingLabelSpace(), 2);
    // Qt paints a child widget's Window colour only when autoFillBackground is on, so the palette
    // entry alone would not be enough.
    EXPECT_TRUE(emoji->autoFillBackground());
    EXPECT_EQ(emoji->palette().color(QPalette::Window), QColor(Qt::red));
    auto* bold = qobject_cast<PVLFormTextField*>(all[2]);
    auto* light = qobject_cast<PVLFormTextField*>(all[3]);
    EXPECT_EQ(bold->identifier(), PVLFormTypeTitleField);
    // A title row uses the same cell class but has no text field, so code working on these cells
    // must expect null from textField().
    EXPECT_FALSE(bold->textField());
    EXPECT_TRUE(bold->label()->font().bold());
    EXPECT_FALSE(light->label()->font().bold());
    EXPECT_EQ(light->label()->text(), "Hint");
    // This title has a key path and no label text of its own, so it shows the value stored in the
    // gesture's notes.
    EXPECT_EQ(qobject_cast<PVLFormTextField*>(all[4])->label()->text(), "from the row");
}

TEST_F(FormTextCellsTest, TheEmojiButtonFocusesTheFieldPostsAndInsertsTheChoice)
{
    showForm([] {
        PVLFormItemPtr notes = field("notes", "notes");
        notes->formOption = QVariantMap{{"ShowEmojiPicker", true}};
        return QList<PVLFormItemPtr>{notes, field("area", "desc", PVLFormTypeTextArea)};
    });
    // Keyboard focus needs an active window, and clicking the emoji button is meant to move the
    // focus into the field.
    root->window()->activateWindow();
    processEvents();
    int posted = 0;
    pvl::ScopedObserver observer(center,
                                 center.addObserver(PVLFormTextField::kShowEmojiPicker, root->window(),
                                                    [&](const pvl::Notification&) { ++posted; }));
    PVLFormTextField* cell = textCell("notes");
    type(cell->textField(), "Group ");
    cell->emojiButton()->click();
    EXPECT_EQ(posted, 1);
    QMenu* chooser = cell->emojiChooser();
    ASSERT_TRUE(chooser);
    QList<QToolButton*> choices = chooser->findChildren<QToolButton*>();
    ASSERT_FALSE(choices.isEmpty());
    // Copied before the click, so the comparison does not rely on the button still existing once a
    // choice is made.
    const QString chosen = choices.first()->text();
    choices.first()->click();
    // An inserted emoji must be reported to the service just like typed text, and it lands after
    // the existing "Group ".
    EXPECT_EQ(current("notes"), QVariant("Group " + chosen));
    EXPECT_EQ(cell->textField()->text(), "Group " + chosen);
}

TEST_F(FormTextCellsTest, TheTextAreaGrowsShrinksAndRemembersDraggedHeights)
{
    // Heights are remembered in the user defaults per field id, under a common prefix.
    const QString key = PVLFormTextArea::kHeightKeyPrefix + "desc";
    showForm([] { return QList<PVLFormItemPtr>{field("desc", "desc", PVLFormTypeTextArea)}; });
    PVLFormTextArea* area = areaCell("desc");
    ASSERT_TRUE(area);
    EXPECT_EQ(area->height(), 35);
    // The button adds 100 points to the starting height of 35. Shrinking takes them off again and
    // stops at 35, so the second shrink changes nothing.
    area->growButton()->click();
    EXPECT_EQ(area->height(), 135);
    area->shrinkButton()->click();
    EXPECT_EQ(area->height(), 35);
    area->shrinkButton()->click();
    EXPECT_EQ(area->height(), 35);
    // Buttons are not remembered.
    EXPECT_FALSE(defaults->objectForKey(key).isValid());

    // A drag is relative: 35 + 95 = 130. The dragged height then becomes the lower limit for the
    // shrink button, which is why the click below leaves it at 130.
    area->mouseDragged(95);
    EXPECT_EQ(area->height(), 130);
    area->shrinkButton()->click();
    EXPECT_EQ(area->height(), 130);
    // Down to 20 points or less: ignored, the last height stays and is stored.
    area->mouseDragged(-110);
    EXPECT_EQ(area->height(), 130);
    EXPECT_EQ(defaults->objectForKey(key).toDouble(), 130);
    // Exactly one point above the ignored range: 130 - 109 = 21 is accepted, whereas 130 - 110 =
    // 20 was not.
    area->mouseDragged(-109);
    EXPECT_EQ(area->height(), 21);
    EXPECT_EQ(area->blockingScrollView()->height(), 21);

    // The next text area of that field id starts at the stored height; other ids at 35;
    // a stored height of 1 point or less falls back to 35.
    defaults->setObject(key, 130.0);
    defaults->setObject(PVLFormTextArea::kHeightKeyPrefix + "tiny", 1.0);
    // Building the form again creates new cells, which is when stored heights are read; the cells
    // are therefore looked up afresh instead of using the earlier pointer.
    showForm([] {
        return QList<PVLFormItemPtr>{field("desc", "desc", PVLFormTypeTextArea),
                                     field("tiny", "notes", PVLFormTypeTextArea),
                                     field("other", "launchPath", PVLFormTypeTextArea)};
    });
    EXPECT_EQ(areaCell("desc")->height(), 130);
    EXPECT_EQ(areaCell("tiny")->height(), 35);
    EXPECT_EQ(areaCell("other")->height(), 35);
}

// A terminal command and a text snippet are written as they should be run or typed:
// Tab goes into their text, like Return, and the focus stays in the field.
TEST_F(FormTextCellsTest, TabIsTypedIntoTheTerminalCommandAndTheTextSnippet)
{
    // Searches only the group's direct children and returns a null item if the id is missing,
    // which the ASSERT below catches before the item is used.
    const auto fieldOf = [](const PVLFormItemPtr& group, const QString& id) {
        for (const PVLFormItemPtr& i : group->childItems())
            if (i->formFieldID == id)
                return i;
        return PVLFormItemPtr();
    };
    const PVLFormItemPtr command =
        fieldOf(PVLFormDefaultAction::runTerminalCommandInBackground(false), "terminalCommand");
    const PVLFormItemPtr inBackground =
        fieldOf(PVLFormDefaultAction::runTerminalCommandInBackground(true), "terminalCommand");
    const PVLFormItemPtr text = fieldOf(PVLFormDefaultAction::pasteCustomText(), "textToPaste");
    ASSERT_TRUE(command && inBackground && text);
    for (const PVLFormItemPtr& item : {command, inBackground, text}) {
        SCOPED_TRACE(item->formFieldID.toStdString());
        // The second field gives Tab somewhere to go: if the text area let Tab change the focus,
        // no tab character would reach the text.
        showForm([&] { return QList<PVLFormItemPtr>{item, field("after", "desc")}; }, [](Gesture*) {});
        PVLFormTextArea* area = areaCell(item->formFieldID);
        ASSERT_TRUE(area);
        area->textView()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(area->textView(), "a");
        QTest::keyClick(area->textView(), Qt::Key_Tab);
        QTest::keyClicks(area->textView(), "b");
        EXPECT_EQ(area->textView()->toPlainText(), "a\tb");
        const QVariant reported = current(item->formFieldID);
        // The snippet or command may be reported as an attributed string or as plain text, so
        // either is reduced to its text before the check.
        const QString stored = reported.typeId() == qMetaTypeId<PVLAttributedString>()
            ? reported.value<PVLAttributedString>().text
            : reported.toString();
        EXPECT_TRUE(stored.contains("a\tb")) << stored.toStdString();
        EXPECT_FALSE(area->textView()->tabChangesFocus());
    }
}

TEST_F(FormTextCellsTest, TheTextAreaTakesReturnAndTabAndReportsPlainOrRichText)
{
    Gesture* g = showForm(
        [] {
            PVLFormItemPtr plain = field("desc", "desc", PVLFormTypeTextArea);
            plain->formOption = QVariantMap{{"Placeholder", "Write here"}};
            // This item has no key path, so its value is checked in the service only and not on
            // the gesture.
            PVLFormItemPtr rich = field("rich", {}, PVLFormTypeTextArea);
            rich->formOption = QVariantMap{{"AllowRichText", true}};
            return QList<PVLFormItemPtr>{plain, rich};
        },
        [](Gesture* g) { g->setDesc("first"); });
    PVLFormTextArea* plain = areaCell("desc");
    EXPECT_EQ(plain->textView()->toPlainText(), "first");
    EXPECT_EQ(plain->textView()->placeholderText(), "Write here");
    // Filling the cell with the stored text must not count as an edit by the user.
    EXPECT_FALSE(edited());
    // Typing starts at the cursor, so it is moved behind the loaded "first"; otherwise the new
    // line could end up in front of it.
    plain->textView()->moveCursor(QTextCursor::End);
    QTest::keyClick(plain->textView(), Qt::Key_Return);
    QTest::keyClick(plain->textView(), Qt::Key_Tab);
    QTest::keyClicks(plain->textView(), "second");
    EXPECT_EQ(current("desc"), QVariant("first\n\tsecond"));
    save();
    EXPECT_EQ(g->desc(), "first\n\tsecond");

    PVLFormTextArea* rich = areaCell("rich");
    ASSERT_TRUE(rich->allowRichText());
    rich->setValue(QVariant::fromValue(PVLAttributedString("styled")));
    EXPECT_EQ(rich->textView()->toPlainText(), "styled");
    // Values of other kinds leave the text as it is.
    rich->setValue(QVariantList{1, 2});
    EXPECT_EQ(rich->textView()->toPlainText(), "styled");
    // The cursor is not placed first, so the check below asks only that "styled" is still
    // contained, wherever the "!" went.
    QTest::keyClicks(rich->textView(), "!");
    const QVariant reported = current("rich");
    ASSERT_EQ(reported.typeId(), qMetaTypeId<PVLAttributedString>());
    EXPECT_TRUE(reported.value<PVLAttributedString>().text.contains("styled"));

    // Disabling makes the text view read-only.
    rich->setDisabled(true);
    EXPECT_TRUE(rich->textView()->isReadOnly());
}

TEST_F(FormTextCellsTest, TwoFieldsShareTheItemsValueAndStoredValuesOfOtherKindsShowEmpty)
{
    showForm(
        [] {
            PVLFormItemPtr two = field("two", "desc", PVLFormTypeTwoTextFields);
            two->formLabel1 = "Width";
            two->formLabel2 = "Height";
            return QList<PVLFormItemPtr>{two, field("data", "icondata")};
        },
        [](Gesture* g) { g->setIcondata(QByteArray("\x89PNG")); });
    auto* two = qobject_cast<PVLFormTwoTextfields*>(cellFor("two"));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->label1()->text(), "Width");
    EXPECT_EQ(two->label2()->text(), "Height");
    // Both fields write the one value of the item, so the last edit wins: after "10" and then "20"
    // the value is "20", not a pair.
    QTest::keyClicks(two->textField1(), "10");
    EXPECT_EQ(current("two"), QVariant("10"));
    QTest::keyClicks(two->textField2(), "20");
    EXPECT_EQ(current("two"), QVariant("20"));
    // Raw bytes are not turned into text; the field stays empty for a stored value that is neither
    // text nor a number.
    EXPECT_EQ(textCell("data")->textField()->text(), "");
}
