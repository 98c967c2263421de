// The top menu: choosing trigger classes, the feature-settings button, the used-class
// marks, the Siri Remote examples and the preset button's title.

#include "ChoosersTestSupport.h"

#include "preferences/PVLAppListVC.h"
#include "preferences/PVLChooserEnvironment.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLTopMenuVC.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

namespace N = PVLPreferencesNotifications;

// Tests the menu that picks a trigger class, together with what depends on the choice: the
// notification, the stored default, the settings button, the marks on used classes and the app
// that receives example gestures. The menu is reached through a preferences window that opens on
// first use, so defaults and connected devices can be set beforehand. A choice is written to the
// defaults and read back by the next window. The cut of the preset button's title is tested on its
// own, without a window.
class TopMenuTest : public ChoosersTest
{
protected:
    void TearDown() override
    {
        // The shared environment may still hold a function that refers to a finished test's local
        // variables, so it is emptied here.
        PVLChooserEnvironment::shared() = {};
        ChoosersTest::TearDown();
    }
    PVLTopMenuVC& menu()
    {
        // Setting root back to nullptr makes the next call open a new window, which is how a test
        // sees the starting class chosen again.
        if (!root)
            root = &openWindow();
        auto* m = qobject_cast<PVLTopMenuVC*>(root->columnController("PVLTopMenuVC"));
        EXPECT_TRUE(m);
        return *m;
    }
    QString itemText(qint64 tag)
    {
        for (QAction* a : menu().dropdownMenu()->actions())
            if (a->data().toLongLong() == tag)
                return a->text();
        // An empty string means that no item carries this tag.
        return {};
    }
    PVLRootPreferencesWC* root = nullptr;
};

TEST_F(TopMenuTest, ChoosingAClassPostsOnceWithTheClassAlreadyTaken)
{
    // The window opens on another class than the one chosen below.
    pvl::UserDefaults::standard().setInteger("PVLLastSelectedTriggerType", 0);
    PVLTopMenuVC* top = &menu();
    qint64 seen = -1;
    pvl::ScopedObserver observer(center,
                                 center.addObserver(N::kSelectedTriggerTypeChanged, top, [&](const pvl::Notification&) {
                                     // Read while the notification is being delivered: 9 shows
                                     // that the class is taken before the post, and -1 would mean
                                     // that nothing was posted.
                                     seen = top->selectedTriggerType();
                                 }));
    menu().selectedTriggerTypeChanged(9);
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(root->currentRootTriggersPredicate().isNull(), false);
    EXPECT_EQ(pvl::UserDefaults::standard().integerForKey("PVLLastSelectedTriggerType"), 9);
    EXPECT_EQ(menu().triggerTypeButton()->text(), "Keyboard Shortcuts");

    // The same class again, or any class while a recorder runs, does nothing at all.
    const QStringList again = postedDuring({N::kSelectedTriggerTypeChanged}, [&] { menu().activateTriggerWithTag(9); });
    EXPECT_TRUE(again.isEmpty());
    // The two recording flags are tried one at a time. Class 12 differs from the current 9, so
    // only the flag can be the reason for the silence.
    delegate->setCurrentlyRecordingKeySequence(true);
    const QStringList recording =
        postedDuring({N::kSelectedTriggerTypeChanged}, [&] { menu().activateTriggerWithTag(12); });
    EXPECT_TRUE(recording.isEmpty());
    EXPECT_EQ(menu().selectedTriggerType(), 9);
    delegate->setCurrentlyRecordingKeySequence(false);
    delegate->setCurrentlyRecordingShortcut(true);
    EXPECT_TRUE(postedDuring({N::kSelectedTriggerTypeChanged}, [&] { menu().activateTriggerWithTag(12); }).isEmpty());
    delegate->setCurrentlyRecordingShortcut(false);

    // A new window starts on the stored class.
    PVLRootPreferencesWC& second = openWindow();
    EXPECT_EQ(qobject_cast<PVLTopMenuVC*>(second.columnController("PVLTopMenuVC"))->selectedTriggerType(), 9);
}

// Before any class was chosen, the window opens on the first one the machine has.
TEST_F(TopMenuTest, FirstWindowOpensOnAClassTheMachineHas)
{
    struct Case
    {
        const char* name;
        bool magicMouse, trackpad;
        qint64 shown;
        const char* title;
    };
    // A Magic Mouse comes before a trackpad, as the last row with both connected shows, and the
    // keyboard shortcuts are what is left without either.
    const Case cases[] = {
        {"neither", false, false, 9, "Keyboard Shortcuts"},
        {"a trackpad", false, true, 1, "Trackpad"},
        {"a Magic Mouse", true, true, 0, "Magic Mouse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared in each round, because a stored class would win over the devices.
        pvl::UserDefaults::standard().removeObjectForKey("PVLLastSelectedTriggerType");
        delegate->setMagicMouseConnected(c.magicMouse);
        delegate->setTrackpadConnected(c.trackpad);
        root = nullptr;
        EXPECT_EQ(menu().selectedTriggerType(), c.shown);
        EXPECT_EQ(menu().triggerTypeButton()->text(), c.title);
    }
    // Once chosen, the choice wins over the devices.
    menu().selectedTriggerTypeChanged(13);
    delegate->setTrackpadConnected(true);
    // With both devices connected and nothing stored, this window would open on class 0; the
    // stored 13 has to win.
    root = nullptr;
    EXPECT_EQ(menu().selectedTriggerType(), 13);
}

TEST_F(TopMenuTest, FeatureButtonAndTriggerClassesFollowTheTable)
{
    struct Case
    {
        qint64 tag;
        bool visible;
        QString title;
        QList<qint64> classes;
    };
    // The order of the rows matters. Class 4 leaves the title as it was, and the empty title it
    // expects is the one set by class 13 just before. Placed after class 14, it would have to
    // expect "MIDI Settings". Neighbouring rows also need different tags, since choosing the
    // current class again does nothing.
    const QList<Case> cases{
        {2, false, "", {2}},
        {9, true, "Keyboard Settings", {9}},
        {3, false, "", {3}},
        {8, true, "Add Example Configuration", {8}},
        {11, false, "", {11}},
        {14, true, "MIDI Settings", {14}},
        {13, false, "", {13}},
        {4, true, "", {1, 6, 4, 5, -20}}, // outside the table: shown, title kept
        {1, true, "Trackpad Settings", {1, 6, 4, 5, -20}},
        {1000, true, "Drawing Settings", {1000}},
    };
    for (const Case& c : cases) {
        menu().activateTriggerWithTag(c.tag);
        // isVisibleTo asks whether the button itself is hidden within the menu, whatever the state
        // of the window around it.
        EXPECT_EQ(menu().featureSettingsButton()->isVisibleTo(&menu()), c.visible) << c.tag;
        EXPECT_EQ(menu().featureSettingsButton()->text(), c.title) << c.tag;
        EXPECT_EQ(menu().currentlySelectedTriggerClasses(), c.classes) << c.tag;
    }
}

TEST_F(TopMenuTest, MarksFollowTheClassesInUseAfterASave)
{
    Gesture* shortcut = PvlRows::addTrigger(*context, global, master, 0, 9);
    // Saved before the refresh, as the marks are tested against the classes in use after a save.
    delegate->saveAction();
    menu().refreshPopupButton();
    // A filled bullet marks a class with triggers and a hollow one a class without. Class 12 has
    // none here.
    EXPECT_EQ(itemText(9), QString::fromUtf8(" \u2022 Keyboard Shortcuts"));
    EXPECT_EQ(itemText(12), QString::fromUtf8(" \u25E6 Touch Bar"));

    // This was the only trigger of class 9, so its mark turns hollow again.
    context->deleteObject(shortcut);
    delegate->saveAction();
    menu().refreshPopupButton();
    EXPECT_EQ(itemText(9), QString::fromUtf8(" \u25E6 Keyboard Shortcuts"));
}

TEST_F(TopMenuTest, TheSiriRemoteButtonAddsExamplesToTheSelectedAppUnlessAskedForSettings)
{
    QList<APP*> given;
    PVLChooserEnvironment::shared().addSiriExampleGestures = [&](pvl::ObjectContext* c, const QList<APP*>& apps) {
        EXPECT_EQ(c, context);
        given = apps;
    };
    APP* app = PvlRows::addApp(*context, "org.tv", {master}, "TV");
    ASSERT_TRUE(context->save());
    menu();
    auto* apps = qobject_cast<PVLAppListVC*>(root->columnController("PVLAppListVC"));
    ASSERT_TRUE(apps);
    // The app was added straight to the store, so the list has to fetch it before it can be
    // selected.
    apps->fetchAppsAndRemoveDuplicates();
    apps->selectApp(app);
    menu().activateTriggerWithTag(8);

    QStringList pages;
    pvl::ScopedObserver observer(center, center.addObserver(N::kShowSettings, nullptr, [&](const pvl::Notification& n) {
        pages << n.userInfo.value("page").toString();
    }));
    // With class 8 current, 0 adds the examples to the selected app and opens no page, while 2
    // below opens the settings page and adds nothing.
    menu().showFeatureSettings(0);
    EXPECT_EQ(given, QList<APP*>({app}));
    EXPECT_TRUE(pages.isEmpty());

    // Emptied so that the first call's app cannot be taken for a result of the second.
    given.clear();
    menu().showFeatureSettings(2);
    EXPECT_TRUE(given.isEmpty());
    EXPECT_EQ(pages, QStringList({"PVLSettingsSimple"}));

    menu().activateTriggerWithTag(14);
    // The same 0 opens a page for class 14; the examples belong to class 8.
    menu().showFeatureSettings(0);
    EXPECT_EQ(pages.last(), "PVLSettingsMIDI");
}

TEST(TopMenuPresetTitle, CutsAfterTwentyCharactersWithoutSplittingOne)
{
    const QString prefix = "Preset: ";
    const QString arrow = QString::fromUtf8(" \u25BE");
    struct Case
    {
        QString name;
        QString shown;
    };
    // One character on screen, but two UTF-16 units in a QString. After 19 letters, a cut at 20
    // units would leave half of it.
    const QString face = QString::fromUtf8("\U0001F600");
    // A letter followed by a combining accent: two code points that count as one character, so
    // counting code points would not be enough either.
    const QString eAcute = QString::fromUtf8("e\u0301");
    // In the second row 26 letters are cut after T, the twentieth, with no ellipsis. In the next
    // two, the twentieth character takes two units, so the part kept is 21 units long.
    const QList<Case> cases{
        {"Short", "Short"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST"},
        {QString(19, 'x') + face + "tail", QString(19, 'x') + face},
        {QString(19, 'x') + eAcute + "tail", QString(19, 'x') + eAcute},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVLTopMenuVC::presetButtonTitle(c.name), prefix + c.shown + arrow) << c.name.toStdString();
}

} // namespace
