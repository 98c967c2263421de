// The window base: the page frame, the first page's height by screen, the key
// equivalents and the focus lock after the selector popover opened.

#include "PvlTest.h"

#include "legacyprefs/DBPrefsWindowController.h"
#include "legacyprefs/PVLPreferencesWindow.h"

#include <QLineEdit>
#include <QTest>

namespace {

using Key = PVLPreferencesWindow::KeyEquivalent;

// The window's old size plays no part in the result: left and top are kept, the width comes from
// the page, and the height is the page's plus the toolbar's. A page of 300 under a toolbar of 40
// gives 340, although the window was 640 high. A remembered size replaces both width and height
// and gets no toolbar height added, so 700 stays 700.
TEST(LegacyWindowBase, ThePageFrameKeepsTheTopLeftAndTakesTheRememberedSize)
{
    const QRect window(100, 80, 1015, 640);
    struct Row
    {
        const char* name;
        int chrome;
        QSize page;
        std::optional<QSize> remembered;
        QRect expected;
    } rows[] = {
        {"page size plus toolbar", 40, {1015, 600}, std::nullopt, {100, 80, 1015, 640}},
        {"a shorter page", 40, {1015, 300}, std::nullopt, {100, 80, 1015, 340}},
        {"remembered size wins", 40, {1015, 300}, QSize(1200, 700), {100, 80, 1200, 700}},
        {"no toolbar", 0, {800, 500}, std::nullopt, {100, 80, 800, 500}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DBPrefsWindowController::frameForPage(window, r.chrome, r.page, r.remembered), r.expected) << r.name;
}

// The limit is exclusive: a height of exactly 700 still gives the low page of 450, and so does an
// empty screen list.
TEST(LegacyWindowBase, TheFirstTriggersPageIs600HighOnlyOnScreensTallerThan700)
{
    // The given height goes into the second rectangle, and the first is 30 taller. That tells the
    // two apart: for 700 the full frame is 730, so a comparison with the first rectangle would
    // already give 600 and fail the second row.
    const auto screen = [](double height) { return pvl::Screen{{0, 0, 1920, height + 30}, {0, 30, 1920, height}}; };
    struct Row
    {
        QList<pvl::Screen> screens;
        int expected;
    } rows[] = {
        {{}, 450},
        {{screen(700)}, 450},
        {{screen(701)}, 600},
        {{screen(500), screen(1050)}, 600}, // the tallest decides
    };
    for (const Row& r : rows)
        EXPECT_EQ(DBPrefsWindowController::firstTriggersPageHeight(r.screens), r.expected) << r.screens.size();
    EXPECT_EQ(DBPrefsWindowController::nibName(), "Preferences");
}

// The decision is a static function of four values, so the table needs no window and no key
// events. A recorder turns even Control+Q into None, while an open window of the current style
// takes away W and leaves Q. Shift or Alt spoils the chord, but the keypad flag is ignored.
TEST(LegacyWindowBase, KeyEquivalentsAreControlAloneAndStepAsideForRecordersAndNewWindows)
{
    struct Row
    {
        Qt::KeyboardModifiers modifiers;
        int key;
        bool recorder;
        bool newWindows;
        Key expected;
    } rows[] = {
        {Qt::ControlModifier, Qt::Key_W, false, false, Key::Close},
        {Qt::ControlModifier, Qt::Key_W, false, true, Key::None}, // a current-style window is open
        {Qt::ControlModifier, Qt::Key_Q, false, true, Key::Quit},
        {Qt::ControlModifier, Qt::Key_M, false, false, Key::Miniaturize},
        {Qt::ControlModifier, Qt::Key_H, false, false, Key::None},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_W, false, false, Key::None},
        {Qt::AltModifier, Qt::Key_W, false, false, Key::None},
        {Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Q, false, false, Key::Quit},
        {Qt::ControlModifier, Qt::Key_Q, true, false, Key::None}, // a recorder takes it
    };
    for (const Row& r : rows)
        EXPECT_EQ(PVLPreferencesWindow::keyEquivalentFor(r.modifiers, r.key, r.recorder, r.newWindows), r.expected)
            << r.key << " " << int(r.modifiers);
}

// It adds nothing to PvlTest and gives the tests below a fixture name of their own. They use its
// clock and advance(), so the lock can be measured without real waiting.
class LegacyWindowFocusTest : public PvlTest
{ };

TEST_F(LegacyWindowFocusTest, ControlKeysReachTheWindowAndTheFocusLockHoldsForFourTenths)
{
    PVLPreferencesWindow window;
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    int quits = 0;
    QStringList commands;
    // Both hooks are replaced before the first key is sent, so Control+Q raises a counter instead
    // of ending the test program, and menu commands are recorded as text.
    window.quitApplication = [&] { ++quits; };
    window.performMenuAction = [&](const QString& action) { commands << action; };
    window.show();
    // The keys below depend on focus and on window shortcuts, which Qt gives to an active window,
    // so the test stops here if the window never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    QTest::keyClick(field, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(window.isMinimized());
    // Control+M has just minimized the window; it has to be back on screen before the next
    // shortcut can be tried.
    window.showNormal();
    // The menu's commands are the window's shortcuts.
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(commands, QStringList({"addNew:"}));
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());

    // The lock starts at the time handed in, here the present moment of the test clock. While it
    // holds, the window refuses both to become key and to move the focus.
    window.setLastPopOverTime(clock.absoluteTime());
    EXPECT_FALSE(window.canBecomeKeyWindow());
    EXPECT_FALSE(window.makeFirstResponder(field));
    // The two steps stand on either side of the limit: 0.39 seconds is still locked, and 0.39 +
    // 0.02 = 0.41 is free again.
    advance(0.39);
    EXPECT_TRUE(window.focusLocked());
    advance(0.02);
    EXPECT_TRUE(window.canBecomeKeyWindow());
    EXPECT_TRUE(window.makeFirstResponder(field));
}

TEST_F(LegacyWindowFocusTest, ControlWGoesToTheMenusCloseWhileANewPreferencesWindowIsOpen)
{
    // With a window of the current style open, the window's own Control+W steps aside; the
    // menu's Close must then close this window, not nothing.
    PVLPreferencesWindow window;
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    QStringList commands;
    window.performMenuAction = [&](const QString& action) { commands << action; };
    // This answer makes the window's own handling of Control+W give way. The recorded "close:"
    // then proves that the key went on to the menu command and was not lost.
    window.newPreferencesWindowsOpen = [] { return true; };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(commands, QStringList({"close:"}));
    // Other chords with W are no Close.
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_W, Qt::AltModifier);
    // The list is never cleared, so one single entry here means that neither of the two chords
    // added a second.
    EXPECT_EQ(commands, QStringList({"close:"}));
    // A shortcut field that records takes Control+W as its shortcut.
    window.isShortcutRecorder = [field](QWidget* w) { return w == field; };
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(commands, QStringList({"close:"}));
}

} // namespace
