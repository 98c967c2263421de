// End to end on a real X display (Xvfb, openbox) in a private session bus: the
// configuration column of the preferences window the program opens at start. A click on
// its undock button (xdotool) makes a second window that xwininfo shows beside the first
// at a third of its width; closing that window with wmctrl docks the column back and the
// preferences window gets its width again. Screenshots (ImageMagick)
// of the "No Selection" form, docked and undocked, are kept in the temporary folder and
// checked for content. A group's name typed into its form (the field found through
// AT-SPI, typed with xdotool) is saved when the list is clicked; sqlite3 reads it from
// the program's store.

#include "../e2e/ProgramStore.h"
#include "PvlAtSpi.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/UserDefaults.h"

#include <QDBusConnection>
#include <QStandardPaths>

namespace {

const QString kWindowName = QStringLiteral("^Pivolan Preferences$");
const QString kUndockedName = QStringLiteral("^Configuration$");
// The window is given this size; the column's undock button sits at its header's
// trailing end, somewhere below the top menu.
const QSize kWindowSize(1000, 640);
const int kUndockButtonX = kWindowSize.width() - 22;
const int kHeaderTop = 44;
const int kHeaderBottom = 170;
const qint64 kGroupType = 630;

class X11ConfigurationPaneEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"xdotool", "import", "xwininfo", "wmctrl"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        // One trigger in the list the window opens on: with none, the list hides the
        // other columns.
        ASSERT_NO_FATAL_FAILURE(
            pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
                PvlRows::addTrigger(store, global, master, 100, 0)->setDesc("Listed");
                Gesture* group = PvlRows::addTrigger(store, global, master, kGroupType, 0);
                group->setNotes("Old Group");
                group->setOrder(1);
            }));
        // The window opens on the family of those rows (the Magic Mouse's), as after a
        // user chose it.
        pivolan.inProgramFolders([] {
            pvl::UserDefaults programDefaults;
            programDefaults.setInteger("PVLLastSelectedTriggerType", 0);
            programDefaults.synchronize();
        });
        storePath = pivolan.dataHome() + "/Pivolan/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1);
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    QString visibleWindow(const QString& name)
    {
        const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", name});
        return found ? found->split('\n', Qt::SkipEmptyParts).value(0) : QString();
    }
    QRect client(const QString& window)
    {
        return display.windowInfo(window).value_or(PvlXDisplay::WindowInfo{}).client;
    }
    bool click(const QString& window, QPoint at)
    {
        return display.run("xdotool",
                           {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())}) &&
            display.run("xdotool", {"click", "1"});
    }

    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    // Starts the program and gives its preferences window the size and place the
    // positions above assume; the window's id, empty when it did not get there.
    QString startAndPlaceWindow(QProcess** running, const QProcessEnvironment& extra = {})
    {
        *running = pvlStartProgramOnDisplay(pivolan, display, extra);
        QString window;
        if (!ProgramUnderTest::waitUntil([&] {
                return !pivolan.logLines().filter("DIDLaunch END").isEmpty() ||
                    (*running)->state() == QProcess::NotRunning;
            }) ||
            !pvlWaitUntil([&] { return !(window = visibleWindow(kWindowName)).isEmpty(); }, PvlXDisplay::kTimeoutMs) ||
            !display.run("xdotool",
                         {"windowsize", "--sync", window, QString::number(kWindowSize.width()),
                          QString::number(kWindowSize.height())}) ||
            !display.run("xdotool", {"windowmove", "--sync", window, "0", "0"}) ||
            !display.run("xdotool", {"windowactivate", "--sync", window}) ||
            !ProgramUnderTest::waitUntil([&] { return client(window).size() == kWindowSize; }))
            return {};
        return window;
    }
    // A click in the middle of the program's element that AT-SPI finds (role, pattern).
    bool clickElement(const QProcess* running, const QStringList& element)
    {
        return clickAt(pvlAtSpi(display, running->processId(), element + QStringList{"where"}));
    }
    // A click at the screen point "x y" that AT-SPI answered.
    bool clickAt(const std::optional<QString>& centre)
    {
        const QStringList at = centre ? centre->split(' ') : QStringList();
        return at.size() == 2 && display.run("xdotool", {"mousemove", at[0], at[1], "click", "1"});
    }
    QString query(const QString& sql)
    {
        const auto out = display.run("sqlite3", {"-readonly", storePath, sql});
        return out ? out->trimmed() : QStringLiteral("sqlite3 failed");
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    QString storePath;
};

TEST_F(X11ConfigurationPaneEndToEndTest, UndockingMakesAWindowBesideThePreferencesAndClosingItDocksBack)
{
    QProcess* running = nullptr;
    const QString window = startAndPlaceWindow(&running);
    ASSERT_FALSE(window.isEmpty()) << log();
    const QRect docked = client(window);

    // The "No Selection" form in the column: its title and detail line on the right.
    QImage shot;
    const QRect column(kWindowSize.width() - 260, 0, 260, 160);
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            shot = pvlWindowScreenshot(display, pivolan, window, "configuration-docked");
            return !shot.isNull() && pvlDarkPixels(shot, column) > 40;
        },
        PvlXDisplay::kTimeoutMs))
        << "dark pixels in the column's header: " << pvlDarkPixels(shot, column);

    // The undock button: a second window right of the narrowed preferences window, as
    // high as it and a third of its width.
    // Clicked down the header's trailing end until the undocked window shows (a click on
    // the header's labels does nothing).
    QString undocked;
    for (int y = kHeaderTop; y <= kHeaderBottom && undocked.isEmpty(); y += 6) {
        ASSERT_TRUE(click(window, QPoint(kUndockButtonX, y)));
        pvlWaitUntil([&] { return !(undocked = visibleWindow(kUndockedName)).isEmpty(); }, 700);
    }
    ASSERT_FALSE(undocked.isEmpty()) << log();
    QRect parent, beside;
    const bool placed = pvlWaitUntil(
        [&] {
            parent = client(window);
            beside = client(undocked);
            return parent.width() < docked.width() && beside.x() == parent.x() + parent.width() &&
                beside.y() == parent.y() && beside.width() == parent.width() / 3 && beside.height() == parent.height();
        },
        PvlXDisplay::kTimeoutMs);
    EXPECT_TRUE(placed) << "preferences " << parent.x() << "," << parent.y() << " " << parent.width() << "x"
                        << parent.height() << "; undocked " << beside.x() << "," << beside.y() << " " << beside.width()
                        << "x" << beside.height();
    EXPECT_EQ(parent.width(), 800);
    QImage undockedShot;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            undockedShot = pvlWindowScreenshot(display, pivolan, undocked, "configuration-undocked");
            return !undockedShot.isNull() && pvlDarkPixels(undockedShot, QRect(0, 0, undockedShot.width(), 160)) > 40;
        },
        PvlXDisplay::kTimeoutMs));

    // Closed by the window manager: the column docks back and the window widens again.
    ASSERT_TRUE(display.run("wmctrl", {"-c", "Configuration"}));
    EXPECT_TRUE(pvlWaitUntil([&] { return visibleWindow(kUndockedName).isEmpty(); }, PvlXDisplay::kTimeoutMs));
    EXPECT_TRUE(pvlWaitUntil([&] { return client(window).width() == docked.width(); }, PvlXDisplay::kTimeoutMs))
        << client(window).width();
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11ConfigurationPaneEndToEndTest, AGroupNameTypedInItsFormIsSavedWhenTheListIsClicked)
{
    QProcess* running = nullptr;
    const QString window = startAndPlaceWindow(&running, pvlAccessibleProgramEnvironment());
    ASSERT_FALSE(window.isEmpty()) << log();

    // The group's row (found through AT-SPI): its form shows the name in a text field.
    // A click while the list is still being laid out can miss the row: clicked again
    // until the form shows.
    // The row and the form's field reach the accessibility bus a while after the window
    // shows on a busy machine: each is waited for.
    std::optional<QString> field;
    for (int attempt = 0; attempt < 4 && !field; ++attempt) {
        std::optional<QString> cell;
        ASSERT_TRUE(pvlWaitUntil(
            [&] {
                cell = pvlAtSpi(display, running->processId(), {"table cell", "^Old Group", "where"});
                return cell.has_value();
            },
            PvlXDisplay::kTimeoutMs))
            << log();
        ASSERT_TRUE(clickAt(cell)) << log();
        pvlWaitUntil(
            [&] {
                field = pvlAtSpi(display, running->processId(), {"text", "^Old Group$", "where"});
                return field.has_value();
            },
            10000);
    }
    ASSERT_TRUE(field) << log();
    ASSERT_TRUE(clickAt(field)) << field->toStdString();
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+a"}));
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "20", "Work Tools"}));
    pvlWindowScreenshot(display, pivolan, window, "group-form-typed");

    // A mouse-down in the list saves the pending form.
    ASSERT_TRUE(clickElement(running, {"table cell", "^Old Group"})) << log();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query(QStringLiteral("SELECT notes FROM Gesture WHERE gestureType = %1;").arg(kGroupType)) ==
            "Work Tools";
    })) << query(QStringLiteral("SELECT notes FROM Gesture;")).toStdString()
        << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
