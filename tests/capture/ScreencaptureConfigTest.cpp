// The capture configuration window: option strings read into the controls and built
// back, the per-display files, the delay, the open-with item, the window menu from the
// desktop's windows, Save on an action row, and the capture button of the tool window.

#include "CaptureTest.h"
#include "capture/PVLCaptureTool.h"
#include "capture/PVLScreencaptureConfig.h"
#include "capture/PVLScreencaptureProxy.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "platform/store/ObjectContext.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

// One display is set up because the strings these tests expect back from the window hold a single
// file path; built for two displays, the options end in a 0_ and a 1_ file instead.
class ScreencaptureConfigTest : public CaptureTest
{
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        desktop.setScreens({pvl::Screen{QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875), "one"}});
    }
};

TEST_F(ScreencaptureConfigTest, StoredStringsRoundTripThroughTheWindow)
{
    // The string is both the input and the expected output, so its switches have to stand in the
    // order in which the window writes them. The check looks at the controls in between.
    struct Case
    {
        const char* name;
        QString string;
        std::function<void(const PVLScreencaptureControls&)> check;
    };
    // Two semicolons end each item, the last one too, and an option and its value are separate
    // items: "-R;;10,20,300,200;;" is "-R" followed by one value for all four numbers.
    const Case cases[] = {
        {"interactive switches", "-i;;-U;;-w;;-o;;-t;;png;;/shots/Shot.png;;",
         [](const PVLScreencaptureControls& c) {
             EXPECT_EQ(c.tabMode, "interactive");
             EXPECT_TRUE(c.showInteractiveToolbar && c.onlyWindowSelectionMode && c.doNotCaptureWindowShadow);
             // These are the neighbours of the switches above, and a single one set by mistake
             // fails the line: "-o" must not tick the attached-windows box, which belongs to "-a".
             EXPECT_FALSE(c.startInteractionInWindowSelectionMode || c.captureScreen || c.doNotCaptureAttachedWindows);
             EXPECT_EQ(c.whatToDo, 0);
         }},
        {"a rectangle", "-R;;10,20,300,200;;-t;;jpg;;/shots/Shot.jpg;;",
         [](const PVLScreencaptureControls& c) {
             EXPECT_EQ(c.tabMode, "rect");
             EXPECT_EQ(QStringList({c.xField, c.yField, c.widthField, c.heightField}),
                       QStringList({"10", "20", "300", "200"}));
             EXPECT_EQ(c.fileType, 1);
         }},
        {"-a in the window tab sets both boxes", "-a;;-l;;4242;;-t;;pdf;;/shots/Shot.pdf;;",
         [](const PVLScreencaptureControls& c) {
             EXPECT_EQ(c.tabMode, "window");
             EXPECT_EQ(c.windowNumberField, "4242");
             EXPECT_TRUE(c.doNotCapture && c.doNotCaptureAttachedWindows);
         }},
        {"-C sets both boxes",
         "-C;;-x;;-r;;-c;;-t;;tiff;;PVLUploadToImgur;;PVLAdditionallyCopyToClipboard;;/s/a.tiff;;",
         [](const PVLScreencaptureControls& c) {
             // With no "-i", "-R" or "-l" in the string, the mode is the whole screen.
             EXPECT_EQ(c.tabMode, "screen");
             EXPECT_TRUE(c.cursorAndScreen && c.cursorAndScreen_rect);
             EXPECT_TRUE(c.dontPlaySounds && c.metaData && c.alsoClipboard && c.additionallyCopyToCleipboard);
             // The upload word alone picks the follow-up. The additional copy is a box of its own,
             // separate from the "-c" box, and leaves this index as it is.
             EXPECT_EQ(c.whatToDo, 5);
         }},
        {"the delay", "-m;;-T;;2.500000;;-t;;png;;PVLRunTerminalCommand;;/s/a.png;;",
         [](const PVLScreencaptureControls& c) {
             EXPECT_TRUE(c.delayScreenshot && c.onlyMainMonitor);
             // The text field keeps the stored spelling with its six decimals, while the slider
             // holds the number.
             EXPECT_EQ(c.delayTime, "2.500000");
             EXPECT_DOUBLE_EQ(c.delaySlider, 2.5);
             EXPECT_EQ(c.whatToDo, 6);
         }},
        {"open with an application", "-t;;png;;-B;;org.example.Viewer;;/s/a.png;;",
         [](const PVLScreencaptureControls& c) {
             EXPECT_EQ(c.whatToDo, 3);
             EXPECT_EQ(c.bundleIdentifier, "org.example.Viewer");
             EXPECT_EQ(c.openWithTitle, "Open with app org.example.Viewer");
         }},
        {"the editor", "-t;;png;;PVLEditInPVL;;/s/{datetime} x.png;;",
         [](const PVLScreencaptureControls& c) {
             EXPECT_EQ(c.whatToDo, 4);
             // The name loses its folder and extension but keeps the placeholder unexpanded; the
             // date is filled in by the runner when a capture starts.
             EXPECT_EQ(c.fileName, "{datetime} x");
         }},
    };
    // One window goes through all the cases, so a switch left over from one string would show up
    // in the string saved for the next.
    PVLScreencaptureConfig window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.setupWithString(c.string, "yyyy");
        const PVLScreencaptureControls controls = window.controls();
        c.check(controls);
        EXPECT_EQ(controls.dateformat, "yyyy");
        EXPECT_EQ(window.saveableString().toStdString(), c.string.toStdString());
    }
    // The open-with item is the one at index 3.
    window.setupWithString("-t;;png;;-B;;org.example.Viewer;;/s/a.png;;", "y");
    EXPECT_EQ(window.whatToDo()->currentIndex(), 3);
    EXPECT_EQ(window.whatToDo()->itemText(3), "Open with app org.example.Viewer");
}

TEST_F(ScreencaptureConfigTest, FileNamesFoldersAndDisplays)
{
    PVLScreencaptureControls c;
    // Only the follow-up is chosen here. The mode, file type, folder and name in the expected
    // string come from the defaults.
    c.whatToDo = 4;
    // The example of a stored string: the screen, PNG, the editor, ~/Pictures.
    EXPECT_EQ(
        PVLScreencaptureOptions::saveableString(PVLScreencaptureOptions::commandForCurrentlySelectedOptions(c, 1)),
        "-t;;png;;PVLEditInPVL;;" + QDir::homePath() + "/Pictures/Screenshot_{datetime}.png;;");
    // Two displays: a file each, display 0 first; reading it back drops either prefix.
    c.pathField = "/f";
    c.fileName = "Shot";
    const QStringList two = PVLScreencaptureOptions::commandForCurrentlySelectedOptions(c, 2);
    // The files are the last items of the list, so the final two are compared whatever options
    // precede them.
    EXPECT_EQ(two.mid(two.size() - 2), QStringList({"/f/0_Shot.png", "/f/1_Shot.png"}));
    // A leading 2_ is dropped as well, although two displays produce only 0_ and 1_.
    for (const char* file : {"/f/0_Shot.png", "/f/1_Shot.png", "/f/2_Shot.png"}) {
        PVLScreencaptureControls read;
        PVLScreencaptureOptions::setupWithString(read, QString("-t;;png;;") + file + ";;", "y");
        EXPECT_EQ(read.fileName, "Shot") << file;
        EXPECT_EQ(read.pathField, "/f");
    }
    PVLScreencaptureControls read;
    PVLScreencaptureOptions::setupWithString(read, "-t;;png;;/some/folder/2_Shot{datetime}.png;;", "y");
    EXPECT_EQ(read.fileName, "Shot{datetime}");
    EXPECT_EQ(read.pathField, "/some/folder");
    // The rectangle mode writes one file; the folder falls back to the one used last.
    c.tabMode = "rect";
    // The typed folder takes precedence, so "/f" has to be cleared before the last used folder can
    // show in the path.
    c.pathField.clear();
    c.selectedPath = "/last";
    EXPECT_EQ(PVLScreencaptureOptions::commandForCurrentlySelectedOptions(c, 2).last(), "/last/Shot.png");
    // The delay is written with six decimals.
    c.delayScreenshot = true;
    c.delayTime = "2.5";
    const QStringList delayed = PVLScreencaptureOptions::commandForCurrentlySelectedOptions(c, 1);
    // The value is the item after "-T". Were the switch missing, indexOf would give -1, item 0
    // would be read and the comparison would fail.
    EXPECT_EQ(delayed.at(delayed.indexOf("-T") + 1), "2.500000");
}

TEST_F(ScreencaptureConfigTest, BadValuesAndStaleSwitches)
{
    PVLScreencaptureControls c;
    c.tabMode = "rect";
    c.xField = "abc";
    c.yField = "1e999";
    c.widthField = "nan";
    c.heightField = "12.7";
    c.delayScreenshot = true;
    c.delayTime = "inf";
    const QStringList list = PVLScreencaptureOptions::commandForCurrentlySelectedOptions(c, 1);
    // Text, an overflowing number and "nan" each become 0, and 12.7 is cut to 12, not rounded to
    // 13. The infinite delay below becomes 0 in the same way.
    EXPECT_EQ(list.at(list.indexOf("-R") + 1), "0,0,0,12");
    EXPECT_EQ(list.at(list.indexOf("-T") + 1), "0.000000");
    // A short rectangle fills the rest with 0.
    PVLScreencaptureControls read;
    PVLScreencaptureOptions::setupWithString(read, "-R;;5,6;;-t;;png;;/a/b.png;;", "y");
    EXPECT_EQ(QStringList({read.xField, read.yField, read.widthField, read.heightField}),
              QStringList({"5", "6", "0", "0"}));
    // A reused window keeps no switch of the string it showed before.
    PVLScreencaptureConfig window;
    // This string moves the mode, the file type, the follow-up and several boxes off their
    // defaults; the next one names none of those switches, so each has to fall back.
    window.setupWithString("-i;;-w;;-c;;-x;;-T;;3;;-t;;jpg;;PVLEditInPVL;;/a/b.jpg;;", "y");
    window.setupWithString("-t;;png;;/a/c.png;;", "z");
    const PVLScreencaptureControls now = window.controls();
    EXPECT_FALSE(now.onlyWindowSelectionMode || now.alsoClipboard || now.dontPlaySounds || now.delayScreenshot);
    EXPECT_EQ(now.tabMode, "screen");
    EXPECT_EQ(now.whatToDo, 0);
    EXPECT_EQ(window.saveableString(), "-t;;png;;/a/c.png;;");
    // Without a date format, or a string, nothing changes.
    window.setupWithString("-i;;-t;;png;;/a/d.png;;", QString());
    EXPECT_EQ(window.saveableString(), "-t;;png;;/a/c.png;;");
}

TEST_F(ScreencaptureConfigTest, TheWindowMenuListsTheWindowsOnScreen)
{
    // The windows exist before the configuration window is built, as its menu is read straight
    // after construction.
    desktop.addWindow(
        {.windowNumber = 7, .ownerPid = 1, .title = "Notes", .bounds = {10, 20, 300, 200}, .ownerName = "zed"});
    desktop.addWindow(
        {.windowNumber = 8, .ownerPid = 2, .title = "", .bounds = {0, 0, 50.4, 60}, .ownerName = "Alpha"});
    // A width of 0 keeps this window out of the menu, whatever its height and title.
    desktop.addWindow(
        {.windowNumber = 9, .ownerPid = 3, .title = "hidden", .bounds = {0, 0, 0, 60}, .ownerName = "beta"});
    PVLScreencaptureConfig window;
    QStringList titles;
    for (int i = 0; i < window.windowListButton()->count(); ++i)
        titles << window.windowListButton()->itemText(i);
    // Alpha comes first although it was added second. Its empty title drops the "title:" part, and
    // its width of 50.4 is shown as 50.
    EXPECT_EQ(titles, QStringList({"Alpha, {0,0,50,60}, id: 8,", "zed, title: Notes, {10,20,300,200}, id: 7, "}));
    // Calling the signal stands for a user's choice, which setCurrentIndex would not report. Entry
    // 1 is zed's window, hence number 7.
    window.windowListButton()->activated(1);
    EXPECT_EQ(window.controls().windowNumberField, "7");
}

// Captures nothing: it notes each launch and holds the end callback, so the test decides when the
// capture is over.
class RecordingTool : public PVLCaptureTool
{
public:
    bool launch(const QStringList& arguments, Ended ended) override
    {
        launches << arguments;
        // Read during the launch itself, because a look at the defaults afterwards could not tell
        // whether they were written before or after it.
        optionsAtLaunch = pvl::UserDefaults::standard().stringForKey("PVLLastScreenshotOptions");
        pending = std::move(ended);
        return true;
    }
    QList<QStringList> launches;
    QString optionsAtLaunch;
    Ended pending;
};

TEST_F(ScreencaptureConfigTest, SaveWritesTheRowAndTheButtonCaptures)
{
    pvl::ObjectContext store{PivolanDataModel::model(), nullptr};
    // Both sheets below edit this same row, so what the first one saves is what the second must
    // leave untouched.
    Gesture* row = store.insert<Gesture>();
    row->setLaunchPath("-i;;-t;;png;;/a/b.png;;");
    row->setAdditionalString("yy");
    {
        // Given a row, the window acts as a sheet with a Save button and starts from the row's
        // stored options, here the interactive tab at index 0.
        PVLScreencaptureConfig sheet(row);
        EXPECT_TRUE(sheet.modalConfig());
        EXPECT_FALSE(sheet.saveButton()->isHidden());
        EXPECT_EQ(sheet.tabMode()->currentIndex(), 0);
        sheet.setupWithString("-m;;-t;;jpg;;/a/c.jpg;;", "dd");
        sheet.save();
        EXPECT_EQ(sheet.result(), PVLScreencaptureConfig::kSaved);
        EXPECT_EQ(row->launchPath(), "-m;;-t;;jpg;;/a/c.jpg;;");
        EXPECT_EQ(row->additionalString(), "dd");
        // Saving sets the row's action as well as its two strings.
        EXPECT_EQ(row->action(), 169);
        EXPECT_EQ(sheet.actionString(), row->launchPath());
    }
    {
        PVLScreencaptureConfig sheet(row);
        sheet.setupWithString("-x;;-t;;png;;/a/d.png;;", "dd");
        sheet.cancel();
        EXPECT_EQ(sheet.result(), PVLScreencaptureConfig::kCancelled);
        // Cancelling drops the edited string, so the row still holds what the first sheet saved.
        EXPECT_EQ(row->launchPath(), "-m;;-t;;jpg;;/a/c.jpg;;");
    }
    // The tool window keeps the options before it captures, and closes.
    RecordingTool tool;
    PVLSetCaptureTool(&tool);
    PVLScreencaptureConfig window;
    EXPECT_TRUE(window.saveButton()->isHidden());
    window.show();
    window.setupWithString("-x;;-t;;png;;" + homePath() + "/s.png;;", "yyyy");
    window.takeScreenshot();
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(tool.launches.size(), 1);
    // The tool gets plain arguments without the empty item after the last separator, while the
    // defaults keep the stored form with its semicolons.
    EXPECT_EQ(tool.launches.first(), QStringList({"-x", "-t", "png", homePath() + "/s.png"}));
    EXPECT_EQ(tool.optionsAtLaunch, "-x;;-t;;png;;" + homePath() + "/s.png;;");
    EXPECT_EQ(defaults->stringForKey("PVLLastScreenshotDateFormat"), "yyyy");
    ASSERT_NE(window.screencaptureProxy(), nullptr);
    // Status 1 reports a failed capture, and the runner must be released after that too. The end
    // reaches it through the event queue, so events are processed before the check.
    tool.pending(1);
    processEvents();
    EXPECT_EQ(window.screencaptureProxy(), nullptr);
    // The tool is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    PVLSetCaptureTool(nullptr);
}

} // namespace
