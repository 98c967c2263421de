// The click recogniser, drawing preview and placeholder menu cells in a real
// configuration column (offscreen): the trigger types recorded from Qt's own mouse and
// wheel events, the preview's box, the menu's date previews in the language of
// "PVLLanguageOverride" and the placeholder texts it reports.

#include "FormCellHarness.h"

#include "app/ui/PVLScalingBezierPathView.h"
#include "input/mouse/PVLMouseClickRecognizer.h"
#include "model/PVLData.h"
#include "preferences/forms/PVLClickAndTextInsertCells.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainterPath>
#include <QTest>
#include <QWheelEvent>

#include <unicode/timezone.h>

#include <memory>

namespace {

// ICU's default time zone for one test.
class IcuTimeZone
{
public:
    // createDefault returns a copy the caller owns, and it is taken in the initialiser, before the
    // body replaces the default; the other order would save the test's zone instead of the
    // previous one.
    explicit IcuTimeZone(const char* id) : m_saved(icu::TimeZone::createDefault())
    {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
    }
    // adoptDefault takes ownership, so the saved zone is released to ICU; keeping it in the
    // unique_ptr as well would delete it twice.
    ~IcuTimeZone() { icu::TimeZone::adoptDefault(m_saved.release()); }

private:
    std::unique_ptr<icu::TimeZone> m_saved;
};

// QList::value gives a null action for an index out of range, so a missing entry and an entry
// without a submenu both come back as nullptr.
QMenu* submenu(QMenu* menu, int index)
{
    return menu->actions().value(index) ? menu->actions().value(index)->menu() : nullptr;
}

QStringList titles(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->text();
    return out;
}

} // namespace

class FormClickTextCellsTest : public FormCellHarness
{
protected:
    static PVLFormItemPtr recognizer(const QString& keyPath)
    {
        PVLFormItemPtr i = field("clickType", keyPath, PVLFormTypeMouseClickRecognizer);
        i->formLabel1 = "Click or scroll here";
        i->canSaveWithoutKeyPath = true;
        return i;
    }
    PVLMouseClickRecognizer* recognizerField() const
    {
        auto* cell = qobject_cast<PVLFormMouseClickRecognizerCell*>(cellFor("clickType"));
        return cell ? cell->clickRecognizerField() : nullptr;
    }
    PVLFormCustomTextInsertDropDown* dropDown() const
    {
        return qobject_cast<PVLFormCustomTextInsertDropDown*>(cellFor("customTextInsert"));
    }
};

TEST_F(FormClickTextCellsTest, TheRecognizerRecordsButtonsAndScrollsAsTriggerTypes)
{
    showForm([] { return QList<PVLFormItemPtr>{recognizer({})}; });
    PVLMouseClickRecognizer* field = recognizerField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "Click or scroll here");

    const std::pair<Qt::MouseButton, qint64> presses[] = {
        {Qt::LeftButton, 1000}, {Qt::RightButton, 1001}, {Qt::MiddleButton, 1002}, {Qt::BackButton, 1003}};
    for (const auto& [button, type] : presses) {
        // A press without a release is sent, so the trigger type has to be recorded on the press
        // itself; a left press must already leave 1000 in the form values.
        QTest::mousePress(field, button, Qt::NoModifier, QPoint(5, 5));
        EXPECT_EQ(bridge->service().currentFormValues().value("clickType"), type);
        EXPECT_EQ(field->text(), pvl::PVLData::getGestureNameForID(type));
    }
    // The sign and axis of the angle delta pick the type: 120 units are one notch of a common
    // wheel, so {0, -120} is one vertical notch and gives 996, {120, 0} a horizontal one and gives
    // 998. The pixel delta passed below is null, which leaves the angle as the sole source.
    const std::pair<QPoint, qint64> scrolls[] = {{{0, -120}, 996}, {{0, 120}, 997}, {{-120, 0}, 999}, {{120, 0}, 998}};
    for (const auto& [delta, type] : scrolls) {
        QWheelEvent wheel(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), QPoint(), delta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(field, &wheel);
        EXPECT_EQ(bridge->service().currentFormValues().value("clickType"), type);
    }
    // The last scroll left 998 behind, so a 1001 afterwards must come from the context menu event,
    // which is raised here as if by the keyboard, with no right press since.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(field, &menu);
    EXPECT_EQ(bridge->service().currentFormValues().value("clickType"), 1001);
    EXPECT_TRUE(edited());
}

TEST_F(FormClickTextCellsTest, AStoredTriggerTypeShowsItsNameAndANewRowThePrompt)
{
    // A type without a name (a new row has no button yet): the recorder keeps asking for
    // one instead of going blank.
    constexpr qint64 kNamelessType = 202;
    // Guards the case itself: once type 202 had a name, the second row would no longer exercise
    // the prompt.
    ASSERT_TRUE(pvl::PVLData::getGestureNameForID(kNamelessType).isEmpty());
    const std::pair<qint64, QString> rows[] = {{1002, pvl::PVLData::getGestureNameForID(1002)},
                                               {kNamelessType, "Click or scroll here"}};
    for (const auto& [type, shown] : rows) {
        SCOPED_TRACE(type);
        showForm([] { return QList<PVLFormItemPtr>{recognizer("gestureType")}; }, {}, type, 2);
        ASSERT_TRUE(recognizerField());
        // The tag carries the stored type even where the text falls back to the prompt: for 202
        // the tag is 202 and the text "Click or scroll here".
        EXPECT_EQ(recognizerField()->tag(), type);
        EXPECT_EQ(recognizerField()->text(), shown);
        EXPECT_FALSE(edited());
    }
}

TEST_F(FormClickTextCellsTest, ThePreviewCollapsesWithoutADrawing)
{
    QPainterPath drawing;
    drawing.moveTo(0, 0);
    drawing.lineTo(30, 40);
    // The item asks for 70 by 70 in both cases. Without a value the box shrinks to 1 by 1; with
    // one it takes the full 70 by 70, not the 30 by 40 extent of the line drawn above.
    const std::pair<QVariant, QSize> cases[] = {{QVariant(), QSize(1, 1)},
                                                {QVariant::fromValue(drawing), QSize(70, 70)}};
    for (const auto& [value, size] : cases) {
        PVLScalingBezierPathCell cell;
        PVLFormItemPtr item = field("BezierPath", {}, PVLFormTypeScalingBezierPath);
        item->formOption = QVariantMap{{"Width", 70}, {"Height", 70}};
        cell.setFormItem(item);
        cell.setValue(value);
        EXPECT_EQ(cell.boxSize(), size);
        EXPECT_EQ(cell.scalingBezierPathView()->bezierPath(), value.value<QPainterPath>());
    }
}

TEST_F(FormClickTextCellsTest, DatePreviewsFollowTheLanguageOverride)
{
    IcuTimeZone berlin("Europe/Berlin");
    // 2027-01-01 14:05:09 UTC, 15:05:09 in Berlin.
    clock.setNow(1798761600.0 + 14 * 3600 + 5 * 60 + 9);
    showForm([] { return QList<PVLFormItemPtr>{field("customTextInsert", {}, PVLFormTypeCustomTextInsertDropDown)}; });
    ASSERT_TRUE(dropDown());
    struct Case
    {
        const char* language;
        QStringList dates;
    };
    // The numeric previews are the same in both languages; the zone name at the end is what tells
    // them apart, "MEZ" in German and "GMT+1" in US English.
    const Case cases[] = {
        {"de_DE", {"01/01/27 03:05:09 PM", "01/01/27", "01.01.2027", "15:05:09", "03:05:09 PM", "MEZ"}},
        {"en_US", {"01/01/27 03:05:09 PM", "01/01/27", "01.01.2027", "15:05:09", "03:05:09 PM", "GMT+1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The override changes after the cell was built, so the language has to be read when the
        // menu opens.
        defaults->setObject("PVLLanguageOverride", QString::fromLatin1(c.language));
        QMenu* menu = dropDown()->menu();
        dropDown()->menuWillOpen(menu);
        EXPECT_EQ(titles(menu), QStringList({"Date & Time", "User Variables", "Other"}));
        QStringList dates = titles(submenu(menu, 0));
        // Six previews are followed by two more entries, the custom format at index 6 and the
        // documentation at index 7, which the next test triggers.
        ASSERT_EQ(dates.size(), 8);
        EXPECT_EQ(dates.mid(0, 6), c.dates);
    }
    // Each opening takes the time anew.
    advance(2);
    dropDown()->menuWillOpen(dropDown()->menu());
    EXPECT_EQ(titles(submenu(dropDown()->menu(), 0)).value(3), "15:05:11");
}

TEST_F(FormClickTextCellsTest, AChoiceIsReportedAsItsPlaceholder)
{
    // "name" is both a persistent and a temporary variable and must be listed once.
    delegate->setPersistentVariables({{"name", "Ada"}, {"city", "Paris"}});
    delegate->setTempVariables({{"name", "Bea"}});
    showForm([] { return QList<PVLFormItemPtr>{field("customTextInsert", {}, PVLFormTypeCustomTextInsertDropDown)}; });
    ASSERT_TRUE(dropDown());
    QMenu* menu = dropDown()->menu();
    dropDown()->menuWillOpen(menu);
    QStringList variables = titles(submenu(menu, 1));
    variables.sort();
    EXPECT_EQ(variables, QStringList({"Variable: city", "Variable: name"}));

    const auto choose = [&](int sub, int index) {
        submenu(menu, sub)->actions().at(index)->trigger();
        return bridge->service().currentFormValues().value("customTextInsert").toString();
    };
    EXPECT_EQ(choose(0, 2), "(PVL)@dateformat:dd.MM.yyyy(PVL)");
    EXPECT_EQ(choose(0, 6), "(PVL)@dateformat:REPLACE_THIS_WITH_CUSTOM_FORMAT(PVL)");
    EXPECT_EQ(choose(2, 0), "(PVL)@selection(PVL)");
    EXPECT_EQ(choose(2, 1), "(PVL)@clipboard(PVL)");
    // As the order of the variables is left open, the expected name is taken from the action's
    // data, which holds the bare name without the "Variable: " prefix of its title.
    const QString variable = submenu(menu, 1)->actions().at(0)->data().toString();
    EXPECT_EQ(choose(1, 0), "(PVL)@variable:" + variable + "(PVL)");
    // The documentation item opens the date pattern page.
    submenu(menu, 0)->actions().at(7)->trigger();
    ASSERT_FALSE(desktop.openedURLs().isEmpty());
    EXPECT_TRUE(desktop.openedURLs().last().toString().contains("tr35-dates"));
}
