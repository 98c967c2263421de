// The app list on the delegate's store: its rows, the selection of new rows, both
// deletes, the store's change notice, adding apps and collapsing.

#include "ChoosersTestSupport.h"

#include "platform/plist/PropertyList.h"
#include "platform/store/ObjectsDidChange.h"
#include "preferences/PVLAppListVC.h"
#include "preferences/PVLPreferencesNotifications.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QProcess>

namespace {

// Exercises the app list of the preferences window on a real store, with the clock and the
// desktop's dialogs under the test's control. A test usually fills and saves the store first and
// then calls list(), which opens the window and thereby makes the first fetch. Later store changes
// reach the list through a change notice whose job runs after a short delay, so settle() has to
// come between a change and the checks that depend on the refetch. Answers to alerts and open
// panels are queued before the call that asks for them.
class AppListTest : public ChoosersTest
{
protected:
    PVLAppListVC& list()
    {
        // The window is opened on the first call and kept, so whatever a test needs in the first
        // fetch has to be in the store before it calls list() or rowNames().
        if (!root)
            root = &openWindow();
        auto* l = qobject_cast<PVLAppListVC*>(root->columnController("PVLAppListVC"));
        EXPECT_TRUE(l);
        return *l;
    }
    QStringList rowNames()
    {
        QStringList names;
        for (APP* a : list().allApps())
            names << a->name();
        return names;
    }
    // The work a change notice schedules runs 0.1 seconds after the turn.
    void settle()
    {
        // The first pass lets the notice go out and schedule its job, the 0.2 seconds carry the
        // clock past the job's 0.1, and the last pass delivers what the job caused.
        processEvents();
        advance(0.2);
        processEvents();
    }
    PVLRootPreferencesWC* root = nullptr;
};

TEST_F(AppListTest, FetchShowsOneRowPerAppKeyGlobalFirstAndOnlyActivePresets)
{
    // Six apps are in the store, with the global one, and four rows are expected: one Alpha falls
    // away as a duplicate key and Hidden because its only preset is off.
    Preset* off = PvlRows::addPreset(*context, "Off", 0);
    PvlRows::addApp(*context, "org.b", {master}, "beta");
    PvlRows::addApp(*context, "org.a", {master}, "Alpha");
    PvlRows::addApp(*context, "org.a", {master}, "Alpha"); // same key: one row
    APP* byProcess = PvlRows::addApp(*context, "org.a", {master}, "Alpha");
    byProcess->setProcessName("alpha"); // another key: its own row
    PvlRows::addApp(*context, "org.hidden", {off}, "Hidden"); // switched-off preset
    global->setBundleIdentifier("something.else"); // still first: by name
    ASSERT_TRUE(context->save());

    EXPECT_EQ(rowNames(), QStringList({"Global", "Alpha", "Alpha", "beta"}));
    // The first row shows "All Apps" and the first fetch selected it, nothing newer.
    EXPECT_EQ(list().selectedApp(), global);
    ASSERT_TRUE(list().cellAtRow(0));
    EXPECT_EQ(list().cellAtRow(0)->appNameLabel()->text(), "All Apps");
    EXPECT_EQ(list().cellAtRow(3)->appNameLabel()->text(), "beta");
}

TEST_F(AppListTest, ANewRowBecomesSelectedButNotOnTheFirstPass)
{
    PvlRows::addApp(*context, "org.first", {master}, "First");
    ASSERT_TRUE(context->save());
    // This opens the list, so "First" belongs to the first pass and is not taken for news, though
    // its row is as new to the list as the others.
    ASSERT_EQ(list().selectedApp(), global);

    QStringList posted = postedDuring({PVLPreferencesNotifications::kSelectedAppChanged}, [&] {
        PvlRows::addApp(*context, "org.later", {master}, "Later");
        settle();
    });
    ASSERT_TRUE(list().selectedApp());
    EXPECT_EQ(list().selectedApp()->name(), "Later");
    // One selection change must be announced once, not again for the refetch that led to it.
    EXPECT_EQ(posted.size(), 1);
    // A refetch without news keeps the selection.
    list().fetchAppsAndRemoveDuplicates();
    EXPECT_EQ(list().selectedApp()->name(), "Later");
}

// The highlighted row is always the selected app, whose triggers and form the window
// shows, also when a new app sorts in above it.
TEST_F(AppListTest, TheHighlightedRowIsTheSelectedAppWhereverRowsMove)
{
    PvlRows::addApp(*context, "org.beta", {master}, "Beta");
    PvlRows::addApp(*context, "org.delta", {master}, "Delta");
    ASSERT_TRUE(context->save());
    PVLAppListVC& l = list();
    // Answers null unless exactly one row is highlighted, so a lost or a multiple highlight fails
    // the comparisons below.
    const auto highlighted = [&]() -> APP* {
        const QModelIndexList rows = l.tableview()->selectionModel()->selectedRows();
        return rows.size() == 1 ? l.allApps().value(rows.first().row()) : nullptr;
    };
    l.tableview()->setFocus();
    // The rows are Global, Beta, Delta, so row 2 is Delta.
    l.tableview()->selectRow(2);
    settle();
    ASSERT_EQ(l.selectedApp()->name(), "Delta");
    EXPECT_EQ(highlighted(), l.selectedApp());

    // Alpha goes in at row 1 and pushes Beta to row 2 and Delta to row 3. A highlight that merely
    // kept its row number would now stand on Beta while Alpha is the selected app.
    PvlRows::addApp(*context, "org.alpha", {master}, "Alpha");
    settle();
    ASSERT_EQ(l.selectedApp()->name(), "Alpha");
    EXPECT_EQ(highlighted(), l.selectedApp());

    // The opposite case: Zeta sorts in last and moves no other row, but the highlight has to
    // travel down to it.
    PvlRows::addApp(*context, "org.zeta", {master}, "Zeta");
    settle();
    ASSERT_EQ(l.selectedApp()->name(), "Zeta");
    EXPECT_EQ(highlighted(), l.selectedApp());
}

TEST_F(AppListTest, TheMenusDeleteRefusesTheGlobalAppIgnoringCaseAndSelectsTheRowAbove)
{
    // The identifier is written in lower case so that the refusal is tested in this spelling too.
    global->setBundleIdentifier("pv.g");
    APP* other = PvlRows::addApp(*context, "org.other", {master}, "Other");
    ASSERT_TRUE(context->save());
    list();
    settle();

    list().selectApp(global);
    list().deleteSelectedApp();
    EXPECT_FALSE(global->isDeleted());

    list().selectApp(other);
    // No alert answer is queued: this app has no triggers, so it is deleted without a question.
    list().deleteSelectedApp();
    EXPECT_TRUE(other->isDeleted());
    EXPECT_FALSE(context->hasChanges()); // saved at once
    EXPECT_EQ(list().selectedApp(), global);
    // The default of true makes a missing key fail as well: the entry has to be there and say
    // false.
    EXPECT_FALSE(list().existingApps().value(PVLAppListVC::appKey(other), true));
    settle();
    EXPECT_EQ(rowNames(), QStringList({"Global"}));
}

TEST_F(AppListTest, TheListsDeleteRefusesGlobalAndFinderAndLeavesTheSaveToTheNotice)
{
    global->setBundleIdentifier("pv.g");
    // Mixed case again, so that the refusal does not hang on one spelling of the identifier.
    APP* finder = PvlRows::addApp(*context, "COM.apple.Finder", {master}, "Finder");
    APP* other = PvlRows::addApp(*context, "org.other", {master}, "Other");
    ASSERT_TRUE(context->save());
    list();

    for (APP* kept : {global, finder}) {
        list().selectApp(kept);
        list().deleteSelectedAppFromList();
        EXPECT_FALSE(kept->isDeleted()) << kept->name().toStdString();
    }
    list().selectApp(other);
    list().deleteSelectedAppFromList();
    EXPECT_TRUE(other->isDeleted());
    // Unlike the menu's delete, this one returns with the change still unsaved; the save comes
    // with the job that settle() runs below.
    EXPECT_TRUE(context->hasChanges());
    // The refetch selects the first row; the notice's job saves.
    EXPECT_EQ(list().selectedApp(), global);
    settle();
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(AppListTest, DeletingAnAppWithTriggersAsksFirst)
{
    APP* app = PvlRows::addApp(*context, "org.busy", {master}, "Busy");
    PvlRows::addTrigger(*context, app, master, 101);
    ASSERT_TRUE(context->save());
    list();

    struct Case
    {
        void (PVLAppListVC::*remove)();
        int answer;
        bool deleted;
    };
    // Answer 1 keeps the app and 0 deletes it. The deleting case has to come last, because all
    // three work on the same app.
    for (const Case& c :
         {Case{&PVLAppListVC::deleteSelectedApp, 1, false}, Case{&PVLAppListVC::deleteSelectedAppFromList, 1, false},
          Case{&PVLAppListVC::deleteSelectedAppFromList, 0, true}}) {
        // The count before the call is kept so that exactly one new alert can be required of each
        // case.
        const qsizetype asked = desktop.alertsShown().size();
        list().selectApp(app);
        desktop.queueAlertResponse({c.answer});
        (list().*c.remove)();
        ASSERT_EQ(desktop.alertsShown().size(), asked + 1);
        EXPECT_EQ(desktop.alertsShown().last().messageText, "Delete App?");
        EXPECT_EQ(app->isDeleted(), c.deleted);
    }
}

TEST_F(AppListTest, OneJobPerChangeNoticeDeletedObjectsFirst)
{
    list();
    // Runs the jobs still waiting from opening the window, and the same is done after the save
    // below, so that the counts in the loop start from a quiet clock.
    settle();
    Preset* extra = PvlRows::addPreset(*context, "Extra", 1);
    APP* app = PvlRows::addApp(*context, "org.x", {extra});
    ASSERT_TRUE(context->save());
    settle();

    struct Case
    {
        // The three lists are the inserted, the updated and the deleted objects, in this order.
        pvl::ObjectsDidChange changes;
        int jobs;
        bool storeReapplied;
    };
    const QList<Case> cases{
        {{{extra}, {}, {app}}, 1, false}, // deleted app: save and refetch; the inserted preset is not looked at
        {{{}, {}, {extra, app}}, 1, true}, // the first deleted match decides: a preset re-applies the store
        {{{app}, {}, {}}, 1, false}, // inserted app: refetch
        {{{extra}, {}, {}}, 1, true},      {{{}, {app, extra}, {}}, 0, false}, // updates are ignored
    };
    for (const Case& c : cases) {
        // Serves as a marker: set before each case, it is found cleared afterwards only if the
        // store was applied again.
        delegate->setRemovedPreset(); // changeStore clears it
        const int before = clock.pendingCount();
        // The notice is handed over directly with made-up lists, so nothing is really deleted and
        // the same two objects serve all cases.
        list().handleDataModelChange(c.changes);
        // Counted before the clock moves, since a job that has run is no longer pending. With both
        // a preset and an app deleted it is still one job, not two.
        EXPECT_EQ(clock.pendingCount() - before, c.jobs);
        advance(0.2);
        EXPECT_EQ(!delegate->removedPreset(), c.storeReapplied);
    }
}

TEST_F(AppListTest, RunningAppsAddAnAppMatchedByItsProcessName)
{
    pvl::RunningApplication xterm;
    xterm.bundleIdentifier = "xterm";
    // The name and the process name differ in case here, which shows below which of the two is
    // stored: the app's process name becomes "XTerm", the displayed name.
    xterm.name = "XTerm";
    xterm.processName = "xterm";
    xterm.pid = 4242;
    desktop.launchApplication(xterm);
    list();
    settle();

    QMenu* menu = list().runningAppsMenu(nullptr);
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "XTerm")
            item = a;
    ASSERT_TRUE(item);
    item->trigger();
    // The caller owns the menu, and its actions go with it, so item must not be used after this.
    delete menu;
    settle();

    APP* added = appNamed("XTerm");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->processName(), "XTerm");
    EXPECT_EQ(added->processMatchMode(), 2);
    EXPECT_EQ(added->bundleIdentifier(), "xterm");
    EXPECT_TRUE(added->belongsToPresets().contains(master));
    // Adding from the menu leaves nothing unsaved once the jobs have run.
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(list().selectedApp(), added);
}

// The program itself, run from where no desktop entry names its picture, shows its own
// window icon in the running apps.
TEST_F(AppListTest, TheProgramItselfShowsItsOwnPictureInTheRunningApps)
{
    pvl::RunningApplication self;
    self.bundleIdentifier = "com.diduzuro.Pivolan";
    self.name = "Pivolan";
    // The entry carries the id of this very test process, so it stands for the program itself.
    self.pid = QCoreApplication::applicationPid();
    desktop.launchApplication(self);
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    // The window icon belongs to the whole application. It is put back before the first ASSERT, so
    // that a failure cannot leave the red picture to later tests.
    const QIcon before = QGuiApplication::windowIcon();
    QGuiApplication::setWindowIcon(QIcon(picture));
    list();
    settle();
    std::unique_ptr<QMenu> menu(list().runningAppsMenu(nullptr));
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Pivolan")
            item = a;
    QGuiApplication::setWindowIcon(before);
    ASSERT_TRUE(item);
    // A pixel from the middle of the plain red picture is enough to tell it from another icon.
    EXPECT_EQ(item->icon().pixmap(16, 16).toImage().pixel(8, 8), QColor(Qt::red).rgb());
}

TEST_F(AppListTest, AppsFromTheFileSystemTakeTheirIdentifierOrTheErrorText)
{
    const QString apps = QDir::homePath() + "/.local/share/applications";
    QDir().mkpath(apps + "/tools");
    // An ASSERT in here leaves only the lambda: a failed write is reported, but the test goes on.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The file lies in a subfolder and has dots and a marked-up Name, to show what the identifier
    // and the row's name are made from.
    write(apps + "/tools/my.editor.desktop", "[Desktop Entry]\nType=Application\nName=<b>Editor</b>\nExec=ed\n");
    write(apps + "/broken.desktop", "Name=No group\n");
    write(apps + "/link.desktop", "[Desktop Entry]\nType=Link\nURL=http://x\n");
    const QString bundle = QDir::homePath() + "/Some.Tool.app";
    QDir().mkpath(bundle + "/Contents");
    ASSERT_TRUE(pvl::PropertyList::writeFile(bundle + "/Contents/Info.plist",
                                             QVariantMap{{"CFBundleIdentifier", "org.example.tool"}}));
    // A bundle folder with nothing in it, not even Contents.
    QDir().mkpath(QDir::homePath() + "/Empty.app");
    const QString binary = QDir::homePath() + "/Binary.app";
    QDir().mkpath(binary + "/Contents");
    ASSERT_TRUE(pvl::PropertyList::writeFile(binary + "/Contents/Info.plist",
                                             QVariantMap{{"CFBundleIdentifier", "org.example.binary"}},
                                             pvl::PropertyList::Format::Binary));
    const QString unreadable = QDir::homePath() + "/Garbled.app";
    QDir().mkpath(unreadable + "/Contents");
    // The XML breaks off in the middle of a key, so the file exists but cannot be parsed.
    write(unreadable + "/Contents/Info.plist", "<?xml version=\"1.0\"?><plist><dict><key>CFBundle");

    // Another reader of the format agrees on what the fixtures say.
    for (const auto& [folder, identifier] :
         {std::pair{bundle, QString("org.example.tool")}, std::pair{binary, QString("org.example.binary")}}) {
        QProcess python;
        // plistlib recognises the XML and the binary form by itself, so one command checks both
        // fixtures.
        python.start("python3",
                     {"-c", "import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb'))['CFBundleIdentifier'])",
                      folder + "/Contents/Info.plist"});
        ASSERT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), identifier);
        EXPECT_EQ(PVLAppListVC::bundleIdentifierAtPath(folder), identifier);
    }

    struct Case
    {
        QString path;
        QString name;
        QString identifier;
    };
    // The name comes from the file name, without its extension and with dots turned to
    // underscores: Some.Tool.app gives Some_Tool. A desktop entry's identifier is its path below
    // applications with the slash as a dash, so tools/my.editor.desktop gives tools-my.editor.
    // Where no identifier can be read, even for a file that does not exist, the app is still
    // added, with the error text in its place.
    const QList<Case> cases{
        {apps + "/tools/my.editor.desktop", "my_editor", "tools-my.editor"},
        {apps + "/broken.desktop", "broken", "error_no_bundle_identifier"},
        {apps + "/link.desktop", "link", "error_no_bundle_identifier"},
        {apps + "/missing.desktop", "missing", "error_no_bundle_identifier"},
        {bundle, "Some_Tool", "org.example.tool"},
        {QDir::homePath() + "/Empty.app", "Empty", "error_no_bundle_identifier"},
        {unreadable, "Garbled", "error_no_bundle_identifier"},
        {binary, "Binary", "org.example.binary"},
    };
    list();
    for (const Case& c : cases) {
        desktop.queueOpenPanelResponse({true, {c.path}});
        list().chooseNewAppFromFilesystem();
        settle();
        APP* added = appNamed(c.name);
        ASSERT_TRUE(added) << c.path.toStdString();
        EXPECT_EQ(added->bundleIdentifier(), c.identifier) << c.path.toStdString();
        // Unlike an app added from the running ones, one chosen as a file gets no process name.
        EXPECT_TRUE(added->processName().isEmpty());
        EXPECT_EQ(list().selectedApp(), added);
    }
    // Cancelling adds nothing.
    const qsizetype rows = list().allApps().size();
    desktop.queueOpenPanelResponse({false, {}});
    list().chooseNewAppFromFilesystem();
    settle();
    EXPECT_EQ(list().allApps().size(), rows);
    // A name from a file is shown as text, never as markup.
    EXPECT_EQ(list().cellAtRow(int(list().allApps().indexOf(appNamed("my_editor"))))->appNameLabel()->textFormat(),
              Qt::PlainText);
}

TEST_F(AppListTest, CollapseTogglesTheStoredStateAndTheCells)
{
    list();
    settle();
    list().collapse();
    // The stored state and the cells are read after the clock has moved on, here and after each
    // later toggle.
    advance(0.3);
    EXPECT_TRUE(pvl::UserDefaults::standard().boolForKey("PVLAppListCollapsed"));
    EXPECT_EQ(list().collapseButton()->text(), ">>>");
    ASSERT_TRUE(list().cellAtRow(0));
    EXPECT_TRUE(list().cellAtRow(0)->isSmall());
    // A small cell has no name label at all, so code that reads a name from a cell has to allow
    // for null.
    EXPECT_FALSE(list().cellAtRow(0)->appNameLabel());

    list().collapse();
    advance(0.3);
    EXPECT_FALSE(pvl::UserDefaults::standard().boolForKey("PVLAppListCollapsed"));
    EXPECT_EQ(list().collapseButton()->text(), "<<<");
    EXPECT_FALSE(list().cellAtRow(0)->isSmall());

    // A new window of a collapsed list starts collapsed.
    list().collapse();
    advance(0.3);
    // The second window gets no collapse() of its own; it can know the state only from what the
    // first one stored. list() still answers the first window, so the new controller is looked up
    // here.
    PVLRootPreferencesWC& second = openWindow();
    auto* l = qobject_cast<PVLAppListVC*>(second.columnController("PVLAppListVC"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->collapseButton()->text(), ">>>");
}

} // namespace
