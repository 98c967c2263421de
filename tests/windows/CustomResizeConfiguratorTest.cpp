// The custom move-and-resize configurator: the fields read from an action row's JSON
// and written back (only the groups that are on), the sheet saving to and cancelling
// on a row, the dependent fields, and the space bar in the screen-frame field.

#include "WindowsTestSupport.h"

#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "platform/store/ObjectContext.h"
#include "windows/PVLCustomResizeConfigurator.h"
#include "PvlRunTool.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

namespace {

// Parses the text and returns the top-level key names in sorted order, so two key sets compare
// equal whatever order they were written in. Text that does not parse to an object gives an empty
// list.
QStringList keysOf(const QString& json)
{
    QStringList keys = QJsonDocument::fromJson(json.toUtf8()).object().keys();
    keys.sort();
    return keys;
}

// Keys expected in the JSON even when each group is off. The table below states only what a row
// adds to these.
const QStringList kAlwaysWritten = {"PVLActiveOrHoveredWindow", "PVLChangeXOriginRelative", "PVLChangeYOriginRelative",
                                    "PVLDirectionToMove",       "PVLOriginDisplay",         "PVLOriginToUse",
                                    "PVLScreenOrigin",          "PVLScreensToMove",         "PVLUseVisibleFrame"};

} // namespace

TEST(CustomResizeSettingsTest, WritesOnlyTheGroupsThatAreOn)
{
    // The base carries values for fields whose groups are still off. A writer that went by "value
    // is not zero" instead of by the group's switch would be caught: newWindowXAbsolute is 7 here,
    // yet PVLNewXAbsolute may appear only in the row that sets changeXOrigin.
    PVLCustomResizeSettings base;
    base.newWindowWidthAbsolute = 500;
    base.newWindowWidthRelative = 50;
    base.addX = 20;
    base.fillRemainingSpaceToRight = true;
    base.newWindowXAbsolute = 7;
    const struct
    {
        const char* what;
        std::function<void(PVLCustomResizeSettings&)> change;
        // Only the keys added to kAlwaysWritten. For width and height the mode picks the value
        // key: with the width switched on, mode 0 writes the points, 1 the percentage, 2 the fill
        // flags and 3 the added points.
        QStringList extraKeys;
    } rows[] = {
        {"nothing on", [](auto&) {}, {}},
        {"width in points",
         [](auto& s) { s.changeWindowWidth = true; },
         {"PVLChangeWidthRelative", "PVLChangeWindowWidth", "PVLNewWindowWidthAbsolute"}},
        {"width in percent",
         [](auto& s) { s.changeWindowWidth = true, s.changeWindowWidthRelative = 1; },
         {"PVLChangeWidthRelative", "PVLChangeWindowWidth", "PVLNewWindowWidthRelative"}},
        {"width filled",
         [](auto& s) { s.changeWindowWidth = true, s.changeWindowWidthRelative = 2; },
         {"PVLChangeWidthRelative", "PVLChangeWindowWidth", "PVLFillRight"}},
        {"points added to the width",
         [](auto& s) { s.changeWindowWidth = true, s.changeWindowWidthRelative = 3; },
         {"PVLAddToWidth", "PVLChangeWidthRelative", "PVLChangeWindowWidth"}},
        {"height added",
         [](auto& s) { s.changeWindowHeight = true, s.changeWindowHeightRelative = 3; },
         {"PVLAddToHeight", "PVLChangeHeightRelative", "PVLChangeWindowHeight"}},
        {"horizontal position",
         [](auto& s) { s.changeXOrigin = 1; },
         {"PVLChangeXOrigin", "PVLNewXAbsolute", "PVLNewXRelative"}},
        {"vertical position",
         [](auto& s) { s.changeYOrigin = 1; },
         {"PVLChangeYOrigin", "PVLNewYAbsolute", "PVLNewYRelative"}},
        {"title and frame",
         [](auto& s) { s.windowTitleToMatch = "Doc*", s.specificScreenRect = "{{0, 0}, {1, 1}}"; },
         {"PVLSpecificScreenFrame", "PVLTitleToMatch"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh copy for each row, so a switch turned on by one row does not leak into the next.
        PVLCustomResizeSettings s = base;
        r.change(s);
        QStringList expected = kAlwaysWritten + r.extraKeys;
        // The extra keys were appended after the common ones, so the joined list must be sorted
        // again to match the order from keysOf.
        expected.sort();
        EXPECT_EQ(keysOf(s.json()), expected);
        // Read back, the switched-on groups come out as they went in.
        const PVLCustomResizeSettings back = PVLCustomResizeSettings::fromJSON(s.json());
        // The JSON is compared, not the structs. Values of groups that are off are not written, so
        // in "nothing on" the base's addX of 20 is lost on the way and the structs would differ.
        EXPECT_EQ(back.json(), s.json());
    }
    // Every field at once survives the trip.
    PVLCustomResizeSettings all;
    all.changeWindowWidth = all.changeWindowHeight = all.useVisibleFrame = true;
    all.directionToMove = 3, all.useAsOrigin = 4, all.screenOrigin = 6, all.activeOrHoveredWindow = 2;
    // The modes have to fit the values set next: width mode 1 writes the 33.5 percent and height
    // mode 0 writes the 480 points. A value set for a mode that is not chosen would not be
    // written, and the struct comparison at the end would fail.
    all.screensToMove = 2, all.changeWindowWidthRelative = 1, all.changeWindowHeightRelative = 0;
    all.newWindowWidthRelative = 33.5, all.newWindowHeightAbsolute = 480;
    all.changeXOrigin = all.changeYOrigin = 1, all.originDisplay = 3, all.changeXOriginRelative = 1;
    all.newWindowXRelative = 12.5, all.newWindowXAbsolute = -40, all.newWindowYRelative = 2, all.newWindowYAbsolute = 9;
    all.windowTitleToMatch = "Report*", all.specificScreenRect = "{{1920, 0}, {1920, 1080}}";
    // Whole structs can be compared here because each value set above belongs to a group that is
    // on.
    EXPECT_EQ(PVLCustomResizeSettings::fromJSON(all.json()), all);
}

TEST(CustomResizeSettingsTest, ForeignJSONReadsAsAbsent)
{
    // Empty text, an array at the top level and broken JSON all end in default settings rather
    // than in an error.
    EXPECT_EQ(PVLCustomResizeSettings::fromJSON(""), PVLCustomResizeSettings());
    EXPECT_EQ(PVLCustomResizeSettings::fromJSON("[1, 2]"), PVLCustomResizeSettings());
    EXPECT_EQ(PVLCustomResizeSettings::fromJSON("{not json"), PVLCustomResizeSettings());
    // Each value is checked for its type and not converted: the strings "2" and "12" leave their
    // number fields at 0, and the number 5 leaves the title empty. A fraction in a whole-number
    // field is cut, so 1.8 becomes 1. PVLAddToWidth is read although the width switch is absent,
    // so reading, unlike writing, does not depend on the switches.
    const auto s = PVLCustomResizeSettings::fromJSON(
        R"({"PVLScreensToMove": "2", "PVLChangeXOrigin": 1.8, "PVLUseVisibleFrame": true,
            "PVLTitleToMatch": 5, "PVLNewXAbsolute": "12", "PVLAddToWidth": 2.5})");
    EXPECT_EQ(s.screensToMove, 0);
    EXPECT_EQ(s.changeXOrigin, 1);
    EXPECT_TRUE(s.useVisibleFrame);
    EXPECT_TRUE(s.windowTitleToMatch.isEmpty());
    EXPECT_EQ(s.newWindowXAbsolute, 0);
    EXPECT_EQ(s.addX, 2.5);
}

class CustomResizeConfiguratorTest : public WindowsTest
{
protected:
    // The row starts with action 3, which is not the 251 that a save sets, so the tests can tell a
    // saved row from an untouched one. A null QString as json stands for a row that was never
    // configured.
    Gesture* newRow(const QString& json, const QString& name)
    {
        Gesture* g = store.insert<Gesture>();
        g->setAction(3);
        g->setLaunchPath(json);
        g->setAdditionalActionString(name);
        return g;
    }
    pvl::ObjectContext store{PivolanDataModel::model(), nullptr};
};

TEST_F(CustomResizeConfiguratorTest, OpensSavesAndCancels)
{
    // A row without JSON opens with everything off and its name.
    Gesture* row = newRow(QString(), "Left edge");
    {
        // The inner scope destroys the sheet before the row is checked and before a second sheet
        // opens on the same row.
        PVLCustomResizeConfigurator sheet(row);
        EXPECT_EQ(sheet.settings(), PVLCustomResizeSettings());
        EXPECT_EQ(sheet.name(), "Left edge");
        sheet.cancel();
        EXPECT_EQ(sheet.result(), PVLCustomResizeConfigurator::kCancelled);
    }
    EXPECT_EQ(row->action(), 3);
    // isNull is stricter than isEmpty: a cancel that left an empty but non-null string in the row
    // would fail here as well.
    EXPECT_TRUE(row->launchPath().isNull());

    // Saved, the row is action 251 with the JSON and the name; reopened, it shows them.
    PVLCustomResizeSettings s;
    s.screensToMove = -2;
    s.specificScreenRect = "{{1920, 0}, {1920, 1080}}";
    s.changeWindowWidth = true;
    s.changeWindowWidthRelative = 3;
    s.addX = 120;
    s.activeOrHoveredWindow = 2;
    s.windowTitleToMatch = "Report*";
    // Only the JSON is put in the row, and the action stays 3. The 251 seen further down can
    // therefore come only from save().
    row->setLaunchPath(s.json());
    {
        PVLCustomResizeConfigurator sheet(row);
        EXPECT_EQ(sheet.settings(), s);
        // findChild returns the first line edit it meets, so this relies on the name field coming
        // before the other line edits in the sheet's object tree. If that order changes, the text
        // lands in another field.
        sheet.findChild<QLineEdit*>()->setText("Wide report");
        sheet.save();
        EXPECT_EQ(sheet.result(), PVLCustomResizeConfigurator::kSaved);
    }
    EXPECT_EQ(row->action(), 251);
    EXPECT_EQ(row->additionalActionString(), "Wide report");
    EXPECT_EQ(PVLCustomResizeSettings::fromJSON(row->launchPath()), s);
    // The stored JSON has to stay on one line, so an indented writer would fail here.
    EXPECT_FALSE(row->launchPath().contains('\n'));
    // A JSON reader outside the program takes it.
    const PvlToolRun tool = pvlRunTool("python3", {"-m", "json.tool"}, row->launchPath().toUtf8());
    // Stops the test if the tool rejects the text, since its output could not be parsed below.
    ASSERT_TRUE(tool.ok()) << tool.describe();
    // A missing key would read as 0, so 120 shows both that the key is there and that its value
    // came through.
    EXPECT_EQ(QJsonDocument::fromJson(tool.out).object().value("PVLAddToWidth").toDouble(), 120);
}

TEST_F(CustomResizeConfiguratorTest, DependentFieldsAndTheSpaceBarInTheFrameField)
{
    desktop.setScreens(layouts::sideBySide());
    // x 2500 lies on the second screen, which spans 1920 to 3840. The frame read later can then
    // not be confused with that of the first screen.
    desktop.setPointerLocation(QPointF(2500, 300));
    PVLCustomResizeConfigurator sheet(newRow(QString(), "x"));
    sheet.show();
    // The sheet has to be shown and active, because the test goes on to check the focus widget and
    // sends key presses to a field.
    sheet.activateWindow();
    advance(0.01);
    EXPECT_FALSE(sheet.showWindowTitleField());
    EXPECT_TRUE(sheet.showDirectionsField());
    EXPECT_FALSE(sheet.showScreenFrameField());
    EXPECT_FALSE(sheet.mouseMoveTimerRunning());

    // The boxes are addressed by their place among the sheet's children: 0 is the window choice, 1
    // the screen choice. A combo box added before them shifts both numbers.
    const QList<QComboBox*> boxes = sheet.findChildren<QComboBox*>();
    // Selects by the stored value, not by the row in the list. An unknown value makes findData
    // return -1, which clears the selection. setCurrentIndex emits currentIndexChanged but not
    // activated, so a sheet listening only to the latter would not follow.
    const auto choose = [&](int boxIndex, int value) {
        QComboBox* box = boxes.at(boxIndex);
        box->setCurrentIndex(box->findData(value));
    };
    choose(0, 2); // the window choice: titles
    choose(1, -2); // the screen choice: a screen with a frame
    EXPECT_FALSE(sheet.showScreenFrameField()) << "the fields follow 10 ms later";
    advance(0.01);
    EXPECT_TRUE(sheet.showWindowTitleField());
    EXPECT_FALSE(sheet.showDirectionsField());
    EXPECT_TRUE(sheet.showScreenFrameField());
    EXPECT_TRUE(sheet.mouseMoveTimerRunning());
    EXPECT_EQ(QApplication::focusWidget(), sheet.specificRectField());

    // The timer reads the frame of the screen under the pointer (bottom-left origin).
    advance(PVLCustomResizeConfigurator::kMousePollInterval);
    EXPECT_EQ(sheet.specificScreenRectTemp(), "{{1920, 0}, {1920, 1080}}");
    // The letters are there to show that the space bar replaces the whole text: a frame merely
    // appended or inserted would leave "ab" in the field.
    QTest::keyClicks(sheet.specificRectField(), "ab");
    QTest::keyClick(sheet.specificRectField(), Qt::Key_Space);
    EXPECT_EQ(sheet.specificRectField()->text(), "{{1920, 0}, {1920, 1080}}") << "the space is not typed";

    // Another screen choice hides the field; the timer runs on until the sheet closes.
    choose(1, -1);
    advance(0.01);
    EXPECT_FALSE(sheet.showScreenFrameField());
    EXPECT_TRUE(sheet.mouseMoveTimerRunning());
    sheet.cancel();
    EXPECT_FALSE(sheet.mouseMoveTimerRunning());
}
