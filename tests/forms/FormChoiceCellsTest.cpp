/*
 * Drives the check box, button, slider, popup and segment cells and compares what they show with
 * what they report. Most tests build a form for a new stored trigger, find a cell by its field id,
 * act on the real control inside it and read the form's current values; some also save and read
 * the trigger back. The column is rebuilt by each new form and after a save, so cell pointers have
 * to be fetched again afterwards. The slider test changes the default locale of the whole process,
 * which the fixture sets back.
 */
#include "FormCellHarness.h"

#include "app/ui/PVLWrappingCheckbox.h"
#include "preferences/forms/PVLFormButton.h"
#include "preferences/forms/PVLFormCheckbox.h"
#include "preferences/forms/PVLFormPopupButton.h"
#include "preferences/forms/PVLFormSegments.h"
#include "preferences/forms/PVLFormSlider.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

// A button item's target: answers what the test sets.
class ButtonTarget : public QObject
{
    Q_OBJECT
public:
    QVariant answer;
    // Lets a test tell that one click sends the action exactly once.
    int calls = 0;
    // Invokable so that it can be called by the name the item carries as text. The class is
    // declared in a .cpp file, so the .moc include at the end is needed for its meta-object.
    Q_INVOKABLE QVariant chooseFile()
    {
        ++calls;
        return answer;
    }
};

// One entry of a popup or a segment row: the title is shown and the value is what choosing it
// reports. An empty title with an icon gives an icon-only segment.
PVLFormItemPtr optionItem(const QString& title, const QVariant& value, const QString& icon = {}, bool disabled = false)
{
    PVLFormItemPtr o = PVLFormItem::item();
    o->formLabel1 = title;
    o->formOption = value;
    o->formIconName = icon;
    o->disabled = disabled;
    return o;
}

// Wraps each item as a QVariant, the shape in which setFormOptions() is given its entries; the
// order is kept, so list positions are also the indices the tests use.
QVariantList options(const QList<PVLFormItemPtr>& items)
{
    QVariantList out;
    for (const PVLFormItemPtr& i : items)
        out << PVLFormItem::option(i);
    return out;
}

} // namespace

class FormChoiceCellsTest : public FormCellHarness
{
protected:
    void TearDown() override
    {
        // Done here rather than at the end of the slider test, because a failed ASSERT leaves that
        // test early and the next one would run with its locale.
        QLocale::setDefault(QLocale::c());
        FormCellHarness::TearDown();
    }
    // Null if no cell has the id or if the cell is of another class, so a non-null result also
    // proves the class.
    template <class Cell> Cell* cell(const QString& id) const { return qobject_cast<Cell*>(cellFor(id)); }
    QVariant current(const QString& id) const { return bridge->service().currentFormValues().value(id); }
    // Tells a missing entry from one that holds an invalid value; current() returns an invalid
    // QVariant for both.
    bool hasValue(const QString& id) const { return bridge->service().currentFormValues().contains(id); }
};

TEST_F(FormChoiceCellsTest, ACheckBoxShowsAndReportsZeroOrOne)
{
    struct Case
    {
        QVariant stored;
        Qt::CheckState shown;
    };
    // Nothing stored and a text that is no number both show as unchecked, just like false; only
    // true shows as checked.
    for (const Case& c : {Case{QVariant(), Qt::Unchecked}, Case{true, Qt::Checked}, Case{false, Qt::Unchecked},
                          Case{"abc", Qt::Unchecked}}) {
        Gesture* g = showForm(
            [] {
                PVLFormItemPtr box = field("notesInstead", "notesInstead", PVLFormTypeCheckbox);
                box->formLabel1 = "Show notes instead of description";
                return QList<PVLFormItemPtr>{box};
            },
            [&c](Gesture* g) { g->setValueForKey("notesInstead", c.stored); });
        auto* box = cell<PVLFormCheckbox>("notesInstead");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->checkbox()->checkState(), c.shown) << c.stored.toString().toStdString();
        // Loading a stored value must not count as an edit.
        EXPECT_FALSE(edited());
        box->checkbox()->click();
        // The click turns the box round: the case stored as true reports 0, the other three report
        // 1.
        EXPECT_EQ(current("notesInstead"), QVariant(c.shown == Qt::Checked ? 0 : 1));
        save();
        EXPECT_EQ(g->notesInstead(), c.shown != Qt::Checked);
    }
    // A mixed state reports 0.
    auto* box = cell<PVLFormCheckbox>("notesInstead");
    // Sets the mixed state with -1. The change handler is called directly because a real click
    // would first move the box out of that state.
    box->setValue(-1);
    EXPECT_EQ(box->checkbox()->checkState(), Qt::PartiallyChecked);
    box->checkboxChanged();
    EXPECT_EQ(current("notesInstead"), QVariant(0));
    // The check box may break its label into lines, so line breaks are turned back into blanks
    // before comparing.
    EXPECT_EQ(box->checkbox()->text().replace('\n', ' '), "Show notes instead of description");
}

TEST_F(FormChoiceCellsTest, AButtonStoresTheResultOfItsActionAndShowsTheResultDictionary)
{
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    struct Case
    {
        const char* name;
        QVariant result;
        bool saveAsDict;
        QString title;
        bool withIcon;
        QVariant stored; // in the form values
    };
    // The display text is percent-decoded for the title, so "My%20App" is shown as "My App", while
    // the result is stored unchanged.
    const QVariantMap dict{
        {PVLFormButton::kDisplay, "My%20App"}, {PVLFormButton::kIcon, icon}, {PVLFormButton::kResult, "/opt/my app"}};
    const QVariantMap withoutResult{{PVLFormButton::kDisplay, "Only%20a%20title"}};
    // By default only the result entry of a dictionary is stored; SaveAsDict stores the whole
    // dictionary. One without a result entry still changes the title but stores the null object.
    // An answer that is no dictionary is stored as it is and leaves the title "Choose".
    const Case cases[] = {
        {"result", dict, false, "My App", true, "/opt/my app"},
        {"whole dictionary", dict, true, "My App", true, dict},
        {"no result entry", withoutResult, false, "Only a title", false, PVLFormNullObject()},
        {"plain text", "plain", false, "Choose", false, "plain"},
    };
    for (const Case& c : cases) {
        Gesture* g = showForm([&c] {
            PVLFormItemPtr button = field("appPath", {}, PVLFormTypeButton);
            button->formLabel1 = "Choose";
            button->canSaveWithoutKeyPath = true;
            if (c.saveAsDict)
                button->formOption = QVariantMap{{"SaveAsDict", true}, {"DoNotHighlight", true}};
            // Runs at the click, after the form builder has returned. The reference to c stays
            // valid because it names an element of the cases array, which outlives the loop.
            button->actionBlock = [&c](PVLFormService* service, pvl::ManagedObject* trigger) {
                EXPECT_TRUE(service);
                // Asks for service again so that a null one fails the expectation instead of being
                // dereferenced.
                EXPECT_EQ(trigger, service ? service->currentlyEditingGesture() : nullptr);
                return c.result;
            };
            return QList<PVLFormItemPtr>{button};
        });
        ASSERT_TRUE(g);
        auto* button = cell<PVLFormButton>("appPath");
        ASSERT_TRUE(button) << c.name;
        // DoNotHighlight is set only together with SaveAsDict, so this flag also tells which
        // button must not be the default one.
        EXPECT_EQ(button->theButton()->isDefault(), !c.saveAsDict) << c.name;
        EXPECT_FALSE(edited());
        button->theButton()->click();
        EXPECT_EQ(button->theButton()->text(), c.title) << c.name;
        EXPECT_EQ(!button->theButton()->icon().isNull(), c.withIcon) << c.name;
        EXPECT_EQ(current("appPath"), c.stored) << c.name;
        EXPECT_TRUE(edited());
    }
}

TEST_F(FormChoiceCellsTest, AButtonWithoutActionBlockSendsItsActionOrDoesNothing)
{
    ButtonTarget target;
    target.answer = "from target";
    showForm([&target] {
        PVLFormItemPtr sent = field("sent", "desc", PVLFormTypeButton);
        sent->target = &target;
        sent->action = "chooseFile";
        PVLFormItemPtr idle = field("idle", "notes", PVLFormTypeButton);
        PVLFormItemPtr mini = field("mini", "launchPath", PVLFormTypeButton);
        // The Mini option is seen only in the control size; this button is never clicked.
        mini->formOption = QVariantMap{{"Mini", true}};
        return QList<PVLFormItemPtr>{sent, idle, mini};
    });
    // The button with neither block nor target is clicked first: after the click on "sent" the
    // form would be edited anyway and a wrong report from this one would go unseen.
    cell<PVLFormButton>("idle")->theButton()->click();
    EXPECT_FALSE(edited());
    EXPECT_EQ(cell<PVLFormButton>("mini")->controlSize(), "mini");
    cell<PVLFormButton>("sent")->theButton()->click();
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(current("sent"), QVariant("from target"));
}

TEST_F(FormChoiceCellsTest, ASliderShowsItsUnitAndReportsTypedValuesOutsideItsRange)
{
    // One locale writes a decimal point and the other a comma. The shown text follows the locale,
    // while typed text is accepted with either sign in both.
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        // Set before the form is built, so that the cells are made and filled under this locale.
        QLocale::setDefault(locale);
        const QString point = locale.decimalPoint();
        showForm([] {
            PVLFormItemPtr percent = field("percent", {}, PVLFormTypeSlider);
            percent->formLabel1 = "Opacity";
            percent->formLabel2 = "%";
            percent->minValue = 10;
            percent->maxValue = 50;
            PVLFormItemPtr small = field("small", {}, PVLFormTypeSlider);
            small->minValue = 0;
            small->maxValue = 2;
            return QList<PVLFormItemPtr>{percent, small};
        });
        auto* percent = cell<PVLFormSlider>("percent");
        ASSERT_TRUE(percent);
        // Nothing shows 0 without the unit.
        EXPECT_EQ(percent->editableValueLabel()->text(), "0");
        // A fraction is written with the locale's sign and the unit: "12.5 %" in the first pass,
        // "12,5 %" in the second.
        percent->setValue(12.5);
        EXPECT_EQ(percent->editableValueLabel()->text(), "12" + point + "5 %");
        percent->setValue(20);
        EXPECT_EQ(percent->editableValueLabel()->text(), "20 %");
        EXPECT_FLOAT_EQ(percent->sliderValue(), 20);

        struct Typed
        {
            QString text;
            double reported;
            float slider;
        };
        // The number is read with or without blank and unit. The report is not held to the range
        // of 10 to 50, but the slider is: "abc" reports 0 with the slider at 10, and "70 %"
        // reports 70 with the slider at 50.
        for (const Typed& t : {Typed{"40%", 40, 40}, Typed{"12.5 %", 12.5, 12.5}, Typed{"12,5", 12.5, 12.5},
                               Typed{"abc", 0, 10}, Typed{"70 %", 70, 50}}) {
            percent->editableValueLabel()->clear();
            QTest::keyClicks(percent->editableValueLabel(), t.text);
            // Read without Return or a change of focus, so the report follows the typing. It is a
            // double even for a whole number such as 40.
            EXPECT_EQ(current("percent").typeId(), QMetaType::Double);
            EXPECT_DOUBLE_EQ(current("percent").toDouble(), t.reported) << t.text.toStdString();
            EXPECT_FLOAT_EQ(percent->sliderValue(), t.slider) << t.text.toStdString();
            // What the user typed is left alone: no unit is added and "12,5" is not rewritten for
            // the locale.
            EXPECT_EQ(percent->editableValueLabel()->text(), t.text);
        }

        // Typed 5 into 0-2: 5 is reported, the slider stops at 2; the next load leaves the
        // typed text, the one after shows the slider's value.
        auto* small = cell<PVLFormSlider>("small");
        small->editableValueLabel()->clear();
        QTest::keyClicks(small->editableValueLabel(), "5");
        EXPECT_DOUBLE_EQ(current("small").toDouble(), 5);
        EXPECT_FLOAT_EQ(small->sliderValue(), 2);
        small->setValue(5);
        EXPECT_EQ(small->editableValueLabel()->text(), "5");
        EXPECT_FLOAT_EQ(small->sliderValue(), 2);
        small->setValue(5);
        EXPECT_EQ(small->editableValueLabel()->text(), "2");

        // Moving the slider reports its value at single precision.
        small->slider()->setValue(150);
        // Position 150 stands for 1.5, so one step is a hundredth here. Single precision holds 1.5
        // exactly, which allows the comparison as a double.
        EXPECT_DOUBLE_EQ(current("small").toDouble(), 1.5);
        EXPECT_EQ(small->editableValueLabel()->text(), "1" + point + "5");
    }
}

TEST_F(FormChoiceCellsTest, APopupListsItsOptionsWithTagsAndSelectsTheFirstMatch)
{
    Gesture* g = showForm(
        [] {
            PVLFormItemPtr popup = field("choice", "additionalInteger", PVLFormTypePopupButton);
            // The separator takes up an index but has no tag, so the tags by index are 0, none, 2,
            // 2 and 3. The last value is given as the text "3" and still becomes the number 3.
            popup->setFormOptions(options({optionItem("Zero", 0), PVLFormItem::separatorItem(), optionItem("Two", 2),
                                           optionItem("Also two", 2), optionItem("Three", "3")}));
            PVLFormItemPtr labelled = field("labelled", {}, PVLFormTypePopupButton);
            labelled->formLabel1 = "Mode:";
            labelled->setFormOptions(options({optionItem("A", 1)}));
            return QList<PVLFormItemPtr>{popup, labelled};
        },
        [](Gesture* g) { g->setAdditionalInteger("2"); });
    auto* popup = cell<PVLFormPopupButton>("choice");
    ASSERT_TRUE(popup);
    QComboBox* box = popup->popupButton();
    ASSERT_EQ(box->count(), 5);
    EXPECT_EQ(popup->menuTitle(), "Options");
    EXPECT_TRUE(popup->isSeparatorAt(1));
    EXPECT_EQ(popup->tagAt(1), std::nullopt);
    EXPECT_EQ(popup->tagAt(3), 2);
    EXPECT_EQ(popup->tagAt(4), 3);
    // The stored text "2" selects the first entry tagged 2.
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(popup->label()->text(), "");
    // The leading offset depends on the label: -3 for the popup without one, 9 for the one
    // labelled "Mode:".
    EXPECT_EQ(popup->leadingConstraint(), -3);
    EXPECT_EQ(cell<PVLFormPopupButton>("labelled")->leadingConstraint(), 9);

    // Nothing keeps the selection; an unknown tag selects nothing.
    popup->setValue(QVariant());
    EXPECT_EQ(box->currentIndex(), 2);
    popup->setValue(PVLFormNullObject());
    EXPECT_EQ(box->currentIndex(), 2);
    // No option has the tag 7, so the index becomes -1; the invalid and null values before it left
    // the selection where it was.
    popup->setValue(7);
    EXPECT_EQ(box->currentIndex(), -1);
    popup->setValue(3);
    EXPECT_EQ(box->currentIndex(), 4);

    // The user's choice reports its tag as a number; stored as text in the row.
    EXPECT_FALSE(edited());
    // Emitted by hand because QComboBox sends activated only for a user's choice, not when code
    // sets the index.
    emit box->activated(0);
    EXPECT_EQ(current("choice"), QVariant(qint64(0)));
    // Index 3 is "Also two", which shares the tag 2 with index 2. Only the tag is reported, so the
    // value no longer tells which of the two was chosen.
    emit box->activated(3);
    EXPECT_EQ(current("choice"), QVariant(qint64(2)));
    save();
    EXPECT_EQ(g->additionalInteger(), "2");
}

TEST_F(FormChoiceCellsTest, SegmentsPreselectMatchOrFallBackToTheFirstAndReportTheOptionsValue)
{
    PVLFormItemPtr tabs = field("MainTab", {}, PVLFormTypeTabs);
    // For a segment row the item's own formOption names the value selected at the start, here 2,
    // before any value is set.
    tabs->formOption = 2;
    tabs->setFormOptions(options({optionItem("General", 0), optionItem("Appearance", 1), optionItem("", 2, "NSFolder"),
                                  optionItem("", 3, "NSFolder", true)}));
    // Stands alone without a column: setFormItem() is enough to build the segments, so selection
    // can be tested without a trigger.
    PVLFormSegments segments(nullptr);
    segments.setFormItem(tabs);
    ASSERT_EQ(segments.segments().size(), 4);
    EXPECT_EQ(segments.selectedSegment(), 2);
    // A segment with an icon and no title gets a fixed width.
    EXPECT_EQ(segments.segments()[2]->width(), PVLFormSegments::kIconOnlyWidth);
    EXPECT_TRUE(segments.segments()[2]->isEnabled());
    EXPECT_FALSE(segments.segments()[3]->isEnabled());
    EXPECT_EQ(segments.segments()[1]->text(), "Appearance");
    // Each segment carries its option's value as the property "tag".
    EXPECT_EQ(segments.segments()[1]->property("tag").toLongLong(), 1);

    struct Case
    {
        QVariant value;
        int selected;
    };
    // Values are matched with the options' values, and the text "2" matches the number 2. Nothing,
    // the null object and the unknown 9 all fall back to the first segment, unlike the popup,
    // which keeps its selection or clears it.
    for (const Case& c : {Case{1, 1}, Case{QVariant(), 0}, Case{"2", 2}, Case{9, 0}, Case{PVLFormNullObject(), 0}}) {
        segments.setValue(c.value);
        EXPECT_EQ(segments.selectedSegment(), c.selected) << c.value.toString().toStdString();
    }

    // In the column: a click reports the option's value.
    showForm([] {
        PVLFormItemPtr t = field("MainTab", {}, PVLFormTypeTabs);
        t->setFormOptions(options({optionItem("General", 0), optionItem("Appearance", 1)}));
        return QList<PVLFormItemPtr>{t};
    });
    auto* shown = cell<PVLFormSegments>("MainTab");
    EXPECT_EQ(shown->selectedSegment(), 0);
    // The first segment is selected for display only; the form has no value for the field until a
    // click reports one.
    EXPECT_FALSE(hasValue("MainTab"));
    shown->segments()[1]->click();
    EXPECT_EQ(current("MainTab"), QVariant(1));
}

TEST_F(FormChoiceCellsTest, DisabledRulesDisableEachKindsControl)
{
    showForm([] {
        QList<PVLFormItemPtr> items;
        for (const QString& type : {PVLFormTypeCheckbox, PVLFormTypeButton, PVLFormTypeSlider, PVLFormTypePopupButton,
                                    PVLFormTypeTabs, PVLFormTypeTextField}) {
            PVLFormItemPtr i = field(type + "Field", {}, type);
            // The rule ignores its arguments and disables every item, so each kind is tested under
            // the same condition.
            i->isDisabledBlock = [](const PVLFormValues&, pvl::ManagedObject*) { return true; };
            items << i;
        }
        return items;
    });
    // One cell for each of the six types; without this count a type that made no cell would go
    // unnoticed in the loop.
    ASSERT_EQ(cells().size(), 6);
    for (PVLFormConfigBaseCell* c : cells()) {
        EXPECT_TRUE(c->disabled()) << c->metaObject()->className();
        // keyView() has to be non-null before the next line asks it whether it is enabled.
        ASSERT_TRUE(c->keyView()) << c->metaObject()->className();
        EXPECT_FALSE(c->keyView()->isEnabled()) << c->metaObject()->className();
    }
    // The slider's value text keeps its state.
    EXPECT_TRUE(cell<PVLFormSlider>(PVLFormTypeSlider + "Field")->editableValueLabel()->isEnabled());
}

#include "FormChoiceCellsTest.moc"
