// The window offscreen: columns registered on their own root, the mode and its
// notifications, undocking, the stored frame and column sizes, focus and menus.

#include "PreferencesTestSupport.h"

#include "app/ui/PVLSharedControls.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLMainSplitViewController.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLNewPreferencesWindow.h"
#include "preferences/PVLOutlineModeSplitController.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLSavedFrames.h"
#include "preferences/PVLUndockedConfigWC.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>

namespace {

namespace N = PVLPreferencesNotifications;

// A level-one list whose table the test controls.
class FakeLevel1 : public QObject, public PVLLevel1Column
{
public:
    PVLPreferencesTableView table;
    int tableAsked = 0;
    void reloadTableViewKeepingSelection() override { }
    PVLPreferencesTableView* tableView() const override
    {
        ++const_cast<FakeLevel1*>(this)->tableAsked;
        return const_cast<PVLPreferencesTableView*>(&table);
    }
    void addNewTrigger(QObject*) override { }
    void doubleClickAction() override { }
};

// A configuration column that may be rebuilding its key-view loop.
class FakeConfiguration : public PVLConfigurationVC
{
public:
    bool recalculating = false;
    void activeFormChanged(const PVLFormDescription&) override { }
    bool currentlyRecalculatingKeyViewLoop() const override { return recalculating; }
};

class WindowTest : public PreferencesTest
{
protected:
    static void layOut(PVLRootPreferencesWC& root)
    {
        // The empty trigger list hides the columns beside it; these tests size them all.
        root.mainSplitViewController()->showAll();
        processEvents();
        root.window()->layout()->activate();
        processEvents();
    }
    // Gives the configuration column the width, the two lists the rest.
    static void setConfigWidth(PVLRootPreferencesWC& root, int width)
    {
        QSplitter* split = root.mainSplitViewController()->splitView();
        const QList<int> sizes = split->sizes();
        const int total = sizes[0] + sizes[1] + sizes[2];
        const int first = (total - width) / 2;
        split->setSizes({first, total - width - first, width});
        layOut(root);
    }
};

TEST_F(WindowTest, ColumnsRegisterOnTheirOwnWindowOnly)
{
    PVLRootPreferencesWC& a = openWindow();
    PVLRootPreferencesWC& b = openWindow();
    ASSERT_TRUE(a.mainUIStructureVC());
    ASSERT_TRUE(b.mainUIStructureVC());
    EXPECT_NE(a.mainUIStructureVC(), b.mainUIStructureVC());
    for (PVLRootPreferencesWC* root : {&a, &b}) {
        EXPECT_EQ(root->mainUIStructureVC()->rootWC(), root);
        EXPECT_EQ(root->mainSplitViewController()->rootWC(), root);
        EXPECT_EQ(root->configurationVC()->rootWC(), root);
        EXPECT_EQ(root->configurationVC(), root->mainSplitViewController()->configurationItem());
        EXPECT_EQ(root->window()->controller(), root);
    }
    // The menu is in place while its window is key: the second window took the focus.
    EXPECT_FALSE(a.mainMenuInstalled());
    EXPECT_TRUE(b.mainMenuInstalled());
    // Each window has a menu bar of its own.
    QMenuBar* barA = a.window()->menuBar();
    QMenuBar* barB = b.window()->menuBar();
    EXPECT_NE(barA, barB);
    QStringList titles;
    for (QAction* menu : barA->actions())
        titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"Pivolan", "File", "Edit", "Presets", "View", "Help"}));
    EXPECT_TRUE(barB->findChild<QAction*>("showNewPreferences"));
    // A controller whose class is no column property stays unregistered.
    PVLPrefsMenuContentContainerVC container;
    EXPECT_TRUE(a.registerColumnController(&container).isEmpty());
    center.post(N::kWindowDidLoad, static_cast<const QObject*>(&a));
    EXPECT_EQ(container.rootWC(), &a);
    EXPECT_EQ(a.columnController("PVLPrefsMenuContentContainerVC"), nullptr);
}

TEST_F(WindowTest, TheModeComesFromTheLastViewModeKey)
{
    PVLRootPreferencesWC& first = openWindow();
    EXPECT_FALSE(first.mainUIStructureVC()->outlineModeEnabled());
    EXPECT_EQ(defaults->integerForKey("PVLLastViewMode"), 1);
    EXPECT_EQ(first.configurationVC(), first.mainSplitViewController()->configurationItem());

    defaults->setInteger("PVLLastViewMode", 2);
    PVLRootPreferencesWC& outline = openWindow();
    EXPECT_TRUE(outline.mainUIStructureVC()->outlineModeEnabled());
    EXPECT_EQ(outline.configurationVC(), outline.mainUIStructureVC()->outlineViewController()->configurationItem());
    EXPECT_TRUE(outline.mainUIStructureVC()->outlineViewController()->isVisible());
    EXPECT_FALSE(outline.mainSplitViewController()->isVisible());
}

TEST_F(WindowTest, ColumnModeTellsTheListsBeforeItsDelayAndOutlineModeAfter)
{
    PVLRootPreferencesWC& root = openWindow();
    PVLMainUIStructureVC* structure = root.mainUIStructureVC();
    const QStringList names{N::kSelectedTriggerTypeChanged};
    EXPECT_TRUE(postedDuring(names, [&] { structure->enableOutlineView(); }).isEmpty());
    EXPECT_EQ(postedDuring(names, [&] { advance(PVLMainUIStructureVC::kModeSwitchDelay); }), names);
    EXPECT_EQ(postedDuring(names, [&] { structure->enableColumnView(); }), names);
    EXPECT_TRUE(postedDuring(names, [&] { advance(PVLMainUIStructureVC::kModeSwitchDelay); }).isEmpty());
    EXPECT_EQ(defaults->integerForKey("PVLLastViewMode"), 1);
}

TEST_F(WindowTest, UndockingNarrowsToEightHundredAndDockingBackRestores)
{
    PVLRootPreferencesWC& root = openWindow();
    root.window()->setFrameByProgram(QRect(10, 10, 1000, 600));
    layOut(root);
    setConfigWidth(root, 300);
    ASSERT_EQ(root.configurationVC()->width(), 300);

    root.undockConfiguration();
    processEvents();
    EXPECT_EQ(root.window()->geometry().width(), 800);
    ASSERT_TRUE(root.undockedConfigWC());
    EXPECT_EQ(root.configurationVC(), root.undockedConfigWC()->configurationVC());
    EXPECT_EQ(root.configurationVC()->rootWC(), &root);
    EXPECT_TRUE(root.mainSplitViewController()->isItemCollapsed(2));

    // Switching modes keeps the undocked column in use.
    root.mainUIStructureVC()->enableOutlineView();
    advance(0.2);
    EXPECT_EQ(root.configurationVC(), root.undockedConfigWC()->configurationVC());
    root.mainUIStructureVC()->enableColumnView();
    advance(0.2);

    root.dockBack();
    processEvents();
    const QRect once = root.window()->geometry();
    EXPECT_EQ(once.width(), 1000);
    EXPECT_FALSE(root.undockedConfigWC());
    EXPECT_EQ(root.configurationVC(), root.mainSplitViewController()->configurationItem());
    EXPECT_FALSE(root.mainSplitViewController()->isItemCollapsed(2));
    root.dockBack();
    processEvents();
    EXPECT_EQ(root.window()->geometry(), once);
    EXPECT_EQ(root.configurationVC(), root.mainSplitViewController()->configurationItem());

    // A narrow window is never narrower than 800, undocked or docked.
    root.window()->setFrameByProgram(QRect(10, 10, 700, 600));
    processEvents();
    root.undockConfiguration();
    processEvents();
    EXPECT_EQ(root.window()->geometry().width(), 800);
    root.undockConfiguration(); // toggles back
    processEvents();
    EXPECT_FALSE(root.undockedConfigWC());
    EXPECT_EQ(root.window()->geometry().width(), 800);
}

TEST_F(WindowTest, OnlyAResizeByTheUserStoresTheFrame)
{
    PVLRootPreferencesWC& root = openWindow();
    root.window()->move(30, 40);
    processEvents();
    advance(1);
    EXPECT_FALSE(defaults->hasKey("PVLPrefsWindowFrame"));
    root.window()->setFrameByProgram(QRect(30, 40, 840, 480));
    processEvents();
    advance(1);
    EXPECT_FALSE(defaults->hasKey("PVLPrefsWindowFrame"));

    const QStringList posted = postedDuring({N::kWindowDidResize}, [&] {
        root.window()->resize(900, 500);
        processEvents();
        advance(PVLNewPreferencesWindow::kLiveResizeEndDelay);
    });
    EXPECT_EQ(posted.size(), 1);
    const QString stored = defaults->stringForKey("PVLPrefsWindowFrame");
    EXPECT_TRUE(stored.startsWith(
        QStringLiteral("%1 %2 900 500 ").arg(root.window()->geometry().x()).arg(root.window()->geometry().y())))
        << stored.toStdString();

    // A new window opens with that frame, cut to the screen with its decoration (the test
    // screen is narrower).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    PVLRootPreferencesWC& next = openWindow();
    EXPECT_EQ(next.window()->geometry().height(), 500);
    EXPECT_EQ(
        next.window()->frameGeometry().width(),
        std::min(900 + next.window()->frameGeometry().width() - next.window()->geometry().width(), screen.width()));
    EXPECT_TRUE(screen.contains(next.window()->frameGeometry()));
}

TEST_F(WindowTest, StoredFramesAreCheckedAndPulledOntoAScreen)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const struct
    {
        const char* text;
        std::optional<QRect> expected;
    } cases[] = {
        {"100 50 900 600 0 0 1920 1080", QRect(100, 50, 900, 600)},
        {"100 50 900 600", QRect(100, 50, 900, 600)},
        // On the second screen, kept there.
        {"2000 100 800 600 1920 0 1280 1024", QRect(2000, 100, 800, 600)},
        // Off every screen: moved onto the first; partly off: moved in.
        {"-5000 -5000 800 600", QRect(0, 0, 800, 600)},
        {"1500 900 800 600", QRect(1120, 480, 800, 600)},
        // Larger than its screen: cut to it.
        {"0 0 4000 3000", QRect(0, 0, 1920, 1080)},
        // Malformed, short or without size: nothing.
        {"", std::nullopt},
        {"100 50 900", std::nullopt},
        {"a b c d", std::nullopt},
        {"100 50 0 600", std::nullopt},
        {"100 50 -900 600", std::nullopt},
        {"100 50 nan 600", std::nullopt},
        {"1e300 50 900 600", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVLSavedFrames::windowFrameFromString(QLatin1String(c.text), screens), c.expected) << c.text;
}

// A frame stored on a larger screen or at a smaller scale: the window, its layout's
// minimum included, lies on the screen, and that placing is not stored as the user's size.
TEST_F(WindowTest, AFrameLargerThanTheScreenIsPlacedOnItAndNotStored)
{
    PVLRootPreferencesWC& root = openWindow();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    root.window()->setMinimumSize(area.width() + 300, area.height() + 200);
    root.window()->openAt(QRect(area.center(), QSize(area.width() * 2, area.height() * 2)));
    processEvents();
    advance(1);
    EXPECT_TRUE(area.contains(root.window()->frameGeometry()))
        << root.window()->frameGeometry().width() << "x" << root.window()->frameGeometry().height();
    EXPECT_FALSE(defaults->hasKey("PVLPrefsWindowFrame"));
}

TEST_F(WindowTest, AMalformedStoredFrameLeavesTheDesignedOne)
{
    PVLRootPreferencesWC& designed = openWindow();
    const QRect frame = designed.window()->geometry();
    defaults->setString("PVLPrefsWindowFrame", "garbage 1 2");
    PVLRootPreferencesWC& root = openWindow();
    EXPECT_EQ(root.window()->geometry(), frame);
}

TEST_F(WindowTest, ColumnSizesComeBackFromTheAutosaveArray)
{
    PVLRootPreferencesWC& root = openWindow();
    root.window()->setFrameByProgram(QRect(10, 10, 1200, 600));
    layOut(root);
    PVLMainSplitViewController* split = root.mainSplitViewController();
    const QList<int> sizes = split->splitView()->sizes();
    const auto entry = [](int width, const char* hidden) {
        return QStringLiteral("0.000000, 0.000000, %1.000000, 500.000000, %2, NO")
            .arg(width)
            .arg(QLatin1String(hidden));
    };
    defaults->setObject(
        PVLMainSplitViewController::autosaveKey(),
        QStringList{entry(sizes[0] + 40, "NO"), entry(sizes[1] - 40, "NO"), entry(sizes[2], "NO"), entry(10, "YES")});
    split->restoreColumnSizes();
    layOut(root);
    EXPECT_EQ(split->splitView()->sizes(), (QList<int>{sizes[0] + 40, sizes[1] - 40, sizes[2]}));

    // A malformed entry leaves its column alone; "YES" hides one; a short array restores
    // what it has.
    defaults->setObject(PVLMainSplitViewController::autosaveKey(),
                        QStringList{"0, 0, wide, 500, NO", entry(sizes[1], "YES")});
    split->restoreColumnSizes();
    EXPECT_FALSE(split->isItemCollapsed(0));
    EXPECT_TRUE(split->isItemCollapsed(1));
    EXPECT_FALSE(split->isItemCollapsed(2));
    EXPECT_TRUE(split->showActionColumn());
    EXPECT_FALSE(split->showActionColumn());
    // What the split view writes reads back.
    split->splitView()->setSizes(split->splitView()->sizes());
    emit split->splitView()->splitterMoved(10, 1);
    const QStringList written = defaults->stringArrayForKey(PVLMainSplitViewController::autosaveKey());
    ASSERT_EQ(written.size(), 3);
    for (const QString& w : written)
        EXPECT_TRUE(PVLSavedFrames::subviewFrameFromString(w)) << w.toStdString();
}

// The sizes come back a second after the window opens, when the lists may already have
// hidden and shown their columns: what was written is what showed, and a column hidden by
// the restore shows with room again (an even share with the trigger list), never with no
// width at all.
TEST_F(WindowTest, ColumnsHiddenAndShownAroundTheRestoreKeepTheirRoom)
{
    PVLRootPreferencesWC& root = openWindow();
    root.window()->setFrameByProgram(QRect(10, 10, 1200, 600));
    layOut(root);
    PVLMainSplitViewController* split = root.mainSplitViewController();
    QSplitter* view = split->splitView();
    const auto settle = [&] {
        processEvents();
        root.window()->layout()->activate();
        processEvents();
    };
    const auto written = [&] {
        QList<PVLSavedFrames::SubviewFrame> frames;
        for (const QString& entry : defaults->stringArrayForKey(PVLMainSplitViewController::autosaveKey()))
            frames.append(PVLSavedFrames::subviewFrameFromString(entry).value_or(PVLSavedFrames::SubviewFrame{}));
        return frames;
    };

    // Hidden: the frames written are those the columns take once laid out.
    split->hideActionColumn();
    settle();
    const QList<int> shown = view->sizes();
    auto frames = written();
    ASSERT_EQ(frames.size(), 3);
    EXPECT_TRUE(frames[1].hidden);
    EXPECT_EQ(frames[0].width, shown[0]);
    EXPECT_EQ(frames[2].width, shown[2]);

    // Restored while hidden, then shown: the action column shares the trigger list's room
    // evenly.
    split->restoreColumnSizes();
    settle();
    ASSERT_TRUE(split->isItemCollapsed(1));
    ASSERT_TRUE(split->showActionColumn());
    settle();
    const QList<int> sizes = view->sizes();
    EXPECT_GT(sizes[1], 100) << sizes[0] << " " << sizes[1] << " " << sizes[2];
    EXPECT_NEAR(sizes[1], sizes[0], 1) << sizes[0] << " " << sizes[1] << " " << sizes[2];
    frames = written();
    ASSERT_EQ(frames.size(), 3);
    EXPECT_FALSE(frames[1].hidden);
    EXPECT_EQ(frames[1].width, sizes[1]);
}

TEST_F(WindowTest, FocusRetriesStopWhenTheWindowCloses)
{
    PVLRootPreferencesWC& root = openWindow();
    FakeLevel1 level1;
    root.setColumnController("PVLLevel1VC", &level1);
    root.focusRoot(nullptr);
    advance(0.35);
    const int whileOpen = level1.tableAsked;
    EXPECT_GE(whileOpen, 3);
    root.window()->close();
    advance(1);
    EXPECT_LE(level1.tableAsked, whileOpen + 1);
    // Shown, the table takes the focus at once.
    PVLRootPreferencesWC& other = openWindow();
    FakeLevel1 shown;
    shown.table.setParent(other.mainUIStructureVC()->topMenuView());
    shown.table.show();
    other.setColumnController("PVLLevel1VC", &shown);
    QApplication::setActiveWindow(other.window());
    other.focusRoot(nullptr);
    EXPECT_TRUE(shown.table.hasFocus());
    shown.table.setParent(nullptr);
}

TEST_F(WindowTest, FocusChangesAnnounceTablesAndSearchFields)
{
    PVLRootPreferencesWC& root = openWindow();
    QWidget* area = root.mainUIStructureVC()->topMenuView();
    auto* first = new PVLSearchField(area);
    auto* second = new PVLSearchField(area);
    auto* table = new PVLPreferencesTableView(area);
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(table)})
        w->show();
    QApplication::setActiveWindow(root.window());
    processEvents();

    QList<std::pair<QString, const void*>> posted;
    std::vector<pvl::ScopedObserver> observers;
    for (const char* name : {N::kTableFocused, N::kSearchFieldBecameActive, N::kSearchFieldBecameInActive})
        observers.emplace_back(center, center.addObserver(name, nullptr, [&posted, name](const pvl::Notification& n) {
            posted.append({QLatin1String(name), n.object});
        }));
    using P = QList<std::pair<QString, const void*>>;
    first->setFocus();
    EXPECT_EQ(posted, (P{{N::kSearchFieldBecameActive, first}}));
    posted.clear();
    // From one search field straight into another: the first one is left too.
    second->setFocus();
    EXPECT_EQ(posted, (P{{N::kSearchFieldBecameInActive, first}, {N::kSearchFieldBecameActive, second}}));
    EXPECT_EQ(root.window()->currentlyActiveSearchField(), second);
    posted.clear();
    table->setFocus();
    EXPECT_EQ(posted, (P{{N::kTableFocused, table}, {N::kSearchFieldBecameInActive, second}}));
    EXPECT_EQ(root.window()->currentlyActiveSearchField(), nullptr);

    // While the configuration column rebuilds its key-view loop the focus stays.
    FakeConfiguration configuration;
    configuration.recalculating = true;
    root.setPVLConfigurationVC(&configuration);
    posted.clear();
    first->setFocus();
    EXPECT_TRUE(table->hasFocus());
    EXPECT_TRUE(posted.isEmpty());
    root.setPVLConfigurationVC(root.mainSplitViewController()->configurationItem());
}

TEST_F(WindowTest, ResigningMainEndsRecordingAndEmulationButNotForTheUndockedColumn)
{
    PVLRootPreferencesWC& root = openWindow();
    root.window()->setFrameByProgram(QRect(10, 10, 1000, 600));
    const QStringList names{N::kResignMainWindow};
    root.undockConfiguration();
    QApplication::setActiveWindow(root.undockedConfigWC());
    EXPECT_TRUE(postedDuring(names, [&] { root.windowDidResignMain(); }).isEmpty());
    EXPECT_TRUE(root.mainMenuInstalled());
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    delegate->setCurrentlyRecordingShortcutNewUI(true);
    EXPECT_EQ(postedDuring(names, [&] { root.windowDidResignMain(); }), names);
    EXPECT_FALSE(delegate->currentlyRecordingShortcutNewUI());
    EXPECT_FALSE(root.mainMenuInstalled());
    // Becoming key puts the menu back.
    root.windowDidBecomeKey();
    EXPECT_TRUE(root.mainMenuInstalled());
}

} // namespace
