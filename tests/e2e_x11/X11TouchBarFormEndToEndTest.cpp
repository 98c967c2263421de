// The Touch Bar item form of the running program, end to end on a real X display (Xvfb,
// openbox) in a private session bus: the preferences window opened with dbus-send shows
// the "Touch Bar" class chosen with xdotool; a button, a date widget and a slider are
// selected in the list and their forms read through AT-SPI. A click on the "Common" tab
// (xdotool, at the place AT-SPI answers) shows the common settings, and Python's plistlib
// reads the remembered tab 2 from the program's defaults file. The clipboard widget's
// long field label keeps clear of its field in a narrowed window (its place and size read
// through AT-SPI). Screenshots (xwd, converted with ImageMagick) of the forms are kept in
// the temporary folder.

#include "../e2e/ProgramStore.h"
#include "PvlAtSpi.h"
#include "X11PreferencesWindowFixture.h"

#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/Paths.h"

#include <QDBusConnection>
#include <QStandardPaths>

namespace {

// The window's layout at its fixture size: the global app, the trigger-class button and
// the list's first row.
const QPoint kFirstAppRow(60, 69);
const QPoint kTriggerTypeButton(103, 33);
const QPoint kFirstTriggerRow(300, 75);

class X11TouchBarFormEndToEndTest : public X11PreferencesWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"xdotool", "xwd", "convert", "dbus-send", "/usr/bin/python3"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(
            pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
                const auto add = [&](qint64 type, const char* name, qint64 order, const QByteArray& settings) {
                    Gesture* g = PvlRows::addTrigger(store, global, master, type, 12);
                    g->setDesc(name);
                    g->setOrder(order);
                    g->setEnabledNew(true);
                    g->setTrait(store.insert<Trait>());
                    g->trait()->setBezierPath(settings);
                };
                add(629, "Play", 0, R"({"PVLTouchBarButtonColor": "0, 120, 255, 255"})");
                add(633, "", 1, R"({"PVLTouchBarDateFormat": "HH:mm", "PVLTouchBarDateWidgetTimeZone": 1002})");
                add(636, "", 2, R"({"PVLTouchBarShowLeftIconForSlider": true, "PVLTBWidgetWidth": 300})");
                add(668, "", 3, "{}");
            }));
        pivolan.inProgramFolders(
            [&] { defaultsFile = pvl::Paths::configDirectory() + "/" + pvl::Paths::bundleIdentifier() + ".plist"; });
    }

    // The centre of the program's element with the role and a name matching the pattern.
    std::optional<QString> where(const QString& role, const QString& pattern)
    {
        return pvlAtSpi(display, running->processId(), {role, pattern, "where"});
    }
    bool clickAt(const std::optional<QString>& centre)
    {
        const QStringList at = centre ? centre->split(' ') : QStringList();
        return at.size() == 2 && display.run("xdotool", {"mousemove", at[0], at[1], "click", "1"});
    }
    // The tab segment with the title, a tool button.
    bool clickTab(const QString& title)
    {
        for (const char* role : {"toggle button", "check box", "radio button", "push button"})
            if (clickAt(where(role, "^" + title + "$")))
                return true;
        return false;
    }
    // What Python's plistlib reads under the key of the program's defaults file.
    QString remembered(const QString& key)
    {
        const auto out = display.run("/usr/bin/python3",
                                     {"-c",
                                      "import plistlib, sys\n"
                                      "with open(sys.argv[1], 'rb') as f:\n"
                                      "    print(plistlib.load(f).get(sys.argv[2]))",
                                      defaultsFile, key});
        return out ? out->trimmed() : QString();
    }

    QProcess* running = nullptr;
    QString defaultsFile;
};

TEST_F(X11TouchBarFormEndToEndTest, TheFormsOfAButtonADateWidgetAndASliderAndTheRememberedCommonTab)
{
    running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    const QString window = openPreferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();

    // The global app and "Touch Bar", the seventh class of the menu.
    ASSERT_TRUE(click(window, kFirstAppRow));
    qsizetype mark = logSize();
    ASSERT_TRUE(click(window, kTriggerTypeButton));
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(waitForLog("DID SELECT TRIGGER TYPE 12", mark)) << log();

    // The button: its title row and the common settings without a tab bar.
    ASSERT_TRUE(pvlWaitUntil([&] { return click(window, kFirstTriggerRow) && where("label", "^Button Title:$"); },
                             PvlXDisplay::kTimeoutMs))
        << log();
    EXPECT_TRUE(where("label", "^Background Color:$")) << log();
    EXPECT_FALSE(screenshot(window, "touchbar-form-button").isNull());

    // The date widget, the next row: its own settings on the first tab.
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(where("label", "^Choose Time Zone:$")) << log();
    EXPECT_TRUE(where("text", "^HH:mm$")) << log();
    EXPECT_FALSE(screenshot(window, "touchbar-form-date").isNull());

    // The "Common" tab shows the common settings and is remembered.
    ASSERT_TRUE(clickTab("Common")) << log();
    EXPECT_TRUE(where("label", "^Modifier based visibility:$")) << log();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return remembered("MainTabTouchBar") == "2"; }))
        << remembered("MainTabTouchBar").toStdString();
    EXPECT_FALSE(screenshot(window, "touchbar-form-date-common").isNull());

    // The slider, two rows below the first, opens on the remembered tab; its own
    // settings on the first.
    ASSERT_TRUE(click(window, kFirstTriggerRow));
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(clickTab("Widget Specific")) << log();
    EXPECT_TRUE(where("label", "^Trigger after sliding:$")) << log();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return remembered("MainTabTouchBar") == "1"; }));
    EXPECT_FALSE(screenshot(window, "touchbar-form-slider").isNull());

    // The clipboard widget, the fourth row: its long field label is on one line in the
    // window as it is, and in a narrower window it breaks into two lines rather than being
    // cut off by its field.
    ASSERT_TRUE(click(window, kFirstTriggerRow + QPoint(0, 3 * 46)));
    const QString favourites = "^Number of Favorite Items to Show:$";
    const auto extents = [&]() -> QRect {
        const QStringList r =
            pvlAtSpi(display, running->processId(), {"label", favourites, "extents"}).value_or("").split(' ');
        return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
    };
    QRect wide;
    ASSERT_TRUE(pvlWaitUntil([&] { return !(wide = extents()).isEmpty(); }, PvlXDisplay::kTimeoutMs)) << log();
    EXPECT_FALSE(screenshot(window, "touchbar-form-clipboard").isNull());
    ASSERT_TRUE(display.run("xdotool", {"windowsize", "--sync", window, "800", "640"}));
    QRect narrow;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            narrow = extents();
            return !narrow.isEmpty() && narrow.x() < wide.x() - 50;
        },
        PvlXDisplay::kTimeoutMs))
        << "the column did not narrow";
    EXPECT_TRUE(narrow.width() >= wide.width() || narrow.height() > wide.height())
        << "the label, " << wide.width() << " wide on one line, is " << narrow.width() << " x " << narrow.height();
    EXPECT_FALSE(screenshot(window, "touchbar-form-clipboard-narrow").isNull());
}

} // namespace
