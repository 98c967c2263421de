// The legacy window's panes offscreen: both toolbar layouts and each pane, the web
// panes' pages and navigation policy, and the settings controls that act in code
// (sliders, language and region, snapping, icons, the web server's secret, pointer
// acceleration and reset), with the services they call recorded.

#include "LegacyPrefsTestSupport.h"
#include "PvlLogLines.h"
#include "PvlRefusingKeychain.h"

#include "legacyprefs/PVLLegacyPanes.h"
#include "legacyprefs/PVLLegacySettings.h"
#include "legacyprefs/PVLLegacyWebPanes.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "platform/keychain/Keychain.h"
#include "platform/sim/SimPointerSystem.h"
#include "preferences/PVLUsageReport.h"
#include "preferences/settings/PVLLanguageRegion.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>

namespace {

using Device = pvl::PointerSystem::AccelerationDevice;

// Stands in for the shared preference writer, so a global write ends up as text in commands and
// never reaches the system. The text comes from the inherited command(), the same formatter the
// tests call directly for their expected values.
class RecordingGlobalPreferences : public PVLGlobalPreferences
{
public:
    QStringList commands;
    void writeFloat(const QString& domain, const QString& key, double value) override
    {
        commands << command(domain, key, value);
    }
};

// Puts recorders in place of process-wide services for the length of one test. The pointer system,
// the global preferences, the callbacks in PVLSettingsServices and the touchpad setter are shared
// statics, so whatever a test installs there has to be undone in TearDown.
class LegacySettingsPanesTest : public LoggingLegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LoggingLegacyPrefsTest::SetUp();
        pvl::setPointerSystem(&pointer);
        PVLGlobalPreferences::setShared(&global);
        PVLSettingsServices& s = PVLSettingsServices::shared();
        // The reference makes this assignment replace the shared object in place. Starting from a
        // default one leaves only the five callbacks set below and drops whatever was there
        // before.
        s = PVLSettingsServices();
        // The callbacks capture this, so they must not outlive the fixture. They only note their
        // name, which lets a test compare both which services ran and in what order.
        s.restartApp = [this] { calls << "restartApp"; };
        s.stopWebServer = [this] { calls << "stopWebServer"; };
        s.startWebServer = [this] { calls << "startWebServer"; };
        s.hideDockIconIfNecessary = [this] { calls << "hideDockIconIfNecessary"; };
        s.insertOrRemoveMenubarIcon = [this] { calls << "insertOrRemoveMenubarIcon"; };
    }
    void TearDown() override
    {
        // Everything that points into this fixture is dropped before its members are destroyed,
        // and the base class is torn down last, mirroring SetUp. The touchpad setter is cleared
        // here too, because a test may have stored a lambda that refers to its own local
        // variables.
        PVLSettingsServices::shared() = PVLSettingsServices();
        PVLTouchpadSpeed::setter() = nullptr;
        PVLGlobalPreferences::setShared(nullptr);
        pvl::setPointerSystem(nullptr);
        LoggingLegacyPrefsTest::TearDown();
    }
    // Dereferences wc, so it may only be used between open() and a wc.reset().
    PVLLegacyPanes& panes() { return *wc->panes(); }
    // Hands over the recorded calls and empties the list in one step, so each check sees only what
    // was called since the previous one.
    QStringList takeCalls() { return std::exchange(calls, {}); }
    QStringList toolbarLabels()
    {
        QStringList out;
        for (QAction* a : wc->toolbar()->actions())
            out << (a->text().isEmpty() ? QStringLiteral("|") : a->text());
        return out;
    }

    pvl::SimPointerSystem pointer;
    RecordingGlobalPreferences global;
    QStringList calls;
};

// ---- layouts and panes

TEST_F(LegacySettingsPanesTest, BothLayoutsShowEachPaneAndTheWebPanesLoadTheirPages)
{
    struct Case
    {
        bool advanced;
        // Compared as a whole list, so the order of the items counts as well as their presence.
        QStringList identifiers;
    } cases[] = {
        {false,
         {"AdvancedToggle", "Gestures/Triggers", "Basic Settings", "NSToolbarFlexibleSpaceItemIdentifier", "Docs",
          "Usage", "About", "News"}},
        {true,
         {"AdvancedToggle", "Gestures/Triggers", "Advanced Settings", "NSToolbarFlexibleSpaceItemIdentifier", "Docs",
          "Mouse", "Trackpad", "Usage", "About", "News"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.advanced ? "advanced" : "simple");
        // The layout is stored as a number, 0 for simple and 1 for advanced, and has to be set
        // before open() so that the window is built with it.
        defaults->setInteger("simpleOrAdvanced", c.advanced ? 1 : 0);
        open();
        EXPECT_EQ(wc->toolbarIdentifiers(), c.identifiers);
        EXPECT_EQ(wc->currentIdentifier(), "Gestures/Triggers");
        for (const QString& id : c.identifiers) {
            // The toggle and the flexible space are toolbar items without a page, so there is
            // nothing to display for them.
            if (id == "AdvancedToggle" || id.startsWith("NSToolbar"))
                continue;
            wc->displayViewForIdentifier(id);
            advance(0.01);
            QWidget* page = wc->viewForIdentifier(id);
            ASSERT_TRUE(page) << id.toStdString();
            EXPECT_TRUE(page->isVisible()) << id.toStdString();
            EXPECT_EQ(page->parentWidget(), wc->contentSubview()) << id.toStdString();
            // An empty URL means the pane is not a web pane. The web panes share one view, so the
            // page check compares with newsView() each time, and only the requested page and the
            // lower-case pane name tell them apart.
            const QUrl expected = PVLLegacyWebPanes::pageForPane(id);
            if (!expected.isEmpty()) {
                EXPECT_EQ(page, panes().newsView());
                EXPECT_EQ(panes().newsWebView()->requestedPage(), expected) << id.toStdString();
                EXPECT_EQ(panes().newsWebView()->pane(), id.toLower());
            }
        }
        // The window is closed and its controller dropped before the next round, so open() builds
        // a new one from the other layout instead of reusing this one.
        wc->windowWillClose();
        wc.reset();
        processEvents();
    }
    // The lookup ignores case: "USAGE" finds the same page as "Usage".
    EXPECT_EQ(PVLLegacyWebPanes::pageForPane("USAGE"), usagePageURL());
    EXPECT_EQ(PVLLegacyWebPanes::pageForPane("Docs").scheme(), "https");
    EXPECT_EQ(PVLLegacyWebPanes::pageForPane("News").scheme(), "https");
}

TEST_F(LegacySettingsPanesTest, APageOfTheOtherLayoutLeavesTheWindowWhenAnotherPageShows)
{
    // Basic Settings is on screen when the user switches to the advanced layout, which
    // has no such page; every page shown afterwards must take its place, not sit beside it.
    defaults->setInteger("simpleOrAdvanced", 0);
    open();
    wc->displayViewForIdentifier("Basic Settings");
    advance(0.01);
    ASSERT_TRUE(panes().easyView()->isVisible());
    // The layout is switched through the real button, found by its object name, so the path a user
    // takes is tested and not just the stored setting.
    QToolButton* advanced = wc->window()->findChild<QToolButton*>("advancedToolbarButton");
    ASSERT_TRUE(advanced);
    advanced->click();
    advance(0.01);
    for (const char* id : {"Gestures/Triggers", "Mouse", "Advanced Settings"}) {
        SCOPED_TRACE(id);
        wc->displayViewForIdentifier(id);
        advance(0.01);
        EXPECT_EQ(wc->currentIdentifier(), id);
        EXPECT_FALSE(panes().easyView()->isVisible());
        // Being hidden is not enough. The old page must also have left the content view, or it
        // would still be one of its children when the next page is laid out.
        EXPECT_NE(panes().easyView()->parentWidget(), wc->contentSubview());
        EXPECT_TRUE(wc->viewForIdentifier(id)->isVisible());
        // Exactly one page in the content.
        int pages = 0;
        // children() also returns objects that are not widgets, such as layouts, so the cast
        // filters those out. Hidden widgets are not counted either.
        for (QObject* child : wc->contentSubview()->children())
            if (auto* page = qobject_cast<QWidget*>(child); page && page->isVisible())
                ++pages;
        EXPECT_EQ(pages, 1);
    }
}

TEST_F(LegacySettingsPanesTest, DarkModeUsesTheDarkPicturesExceptForMouseAndTrackpad)
{
    defaults->setInteger("simpleOrAdvanced", 1);
    open();
    struct Case
    {
        const char* item;
        const char* light;
        const char* dark;
    } cases[] = {
        {"Gestures/Triggers", "bear.png", "bear_dark.png"},
        {"Advanced Settings", "actionsettings.png", "actionsettings_dark.png"},
        {"Docs", "245-QuestionCircle@2x.png", "245-QuestionCircle@2x_dark.png"},
        {"Mouse", "Mouse.png", "Mouse.png"},
        {"Trackpad", "Touchpad.png", "Touchpad.png"},
        {"Usage", "usage.png", "usage_dark.png"},
        {"About", "about.png", "about_dark.png"},
        {"News", "news.png", "news_dark.png"},
    };
    for (bool dark : {false, true}) {
        // Calls the toolbar setup directly with the dark flag as its last argument, so the result
        // does not depend on the desktop's appearance. The second round runs on the same panes
        // object, so it also shows that the light pictures are replaced.
        panes().setupToolbar(*wc, wc->viewForIdentifier("Gestures/Triggers"), new QWidget, true, dark);
        for (const Case& c : cases) {
            const QString file = panes().imageForItem(c.item);
            EXPECT_EQ(file, dark ? c.dark : c.light) << c.item;
            // QIcon accepts a path that does not exist and only yields a null pixmap later. Asking
            // for the pixmap therefore proves that the picture is really in the resources, which
            // comparing names cannot do.
            EXPECT_FALSE(QIcon(":/images/" + file).pixmap(24).isNull()) << file.toStdString();
        }
    }
    // The suffix goes before the extension, so "simple2" becomes "simple2_dark.png".
    EXPECT_EQ(PVLLegacyPanes::imageName("simple2", true), "simple2_dark.png");
}

TEST_F(LegacySettingsPanesTest, KeyboardAndSnapAreaSettingsShowTheAdvancedLayoutAtTheirTab)
{
    open();
    // The window starts in the simple layout, so the loop below has to cause the switch to the
    // advanced one itself.
    EXPECT_FALSE(wc->toolbarIdentifiers().contains("Advanced Settings"));
    struct Case
    {
        void (WindowController::*show)();
        // The tab is recognised by the object name of its page, which does not equal its index:
        // showKeyboardSettings leads to the page named "2", while the Keyboard tab sits at index
        // 1.
        const char* tabIdentifier;
    } cases[] = {{&WindowController::showKeyboardSettings, "2"}, {&WindowController::showSnapAreaSettings, "3"}};
    for (const Case& c : cases) {
        (wc.get()->*c.show)();
        advance(0.01);
        // Of the two layouts only the advanced one has a Mouse item, so its presence shows that
        // the toolbar was rebuilt.
        EXPECT_TRUE(wc->toolbarIdentifiers().contains("Mouse"));
        EXPECT_EQ(wc->currentIdentifier(), "Advanced Settings");
        EXPECT_EQ(panes().advancedSettingsTabView()->currentWidget()->objectName(), c.tabIdentifier);
    }
    EXPECT_EQ(panes().advancedSettingsTabView()->tabText(1), "Keyboard");
    wc->showDocs();
    advance(0.01);
    EXPECT_EQ(panes().newsWebView()->pane(), "docs");
}

// ---- the navigation policy

TEST_F(LegacySettingsPanesTest, NavigationPolicyOfThePaneAndInformationViews)
{
    using PVLLegacyWebPanes::Decision;
    using PVLLegacyWebPanes::View;
    const QUrl docs("https://docs.pivolan.app/");
    const QUrl usage = usagePageURL();
    // A home page that is itself on a local server. It is the one situation in which a loopback
    // address may load, and the row that uses it keeps the same host and port.
    const QUrl local("http://127.0.0.1:8765/page.html");
    const QUrl info = PVLLegacyWebPanes::triggerInformationPage();
    struct Case
    {
        View view;
        const char* url;
        // The page of the pane the request comes from, since the same address can get different
        // answers. "qrc:/usage-view/index.html" is allowed from the usage page but ignored from
        // the docs page, and a web archive loads from the pane's own site but not from another
        // one. A matching host alone does not suffice either: the docs host over http on port 8080
        // goes to the browser.
        QUrl home;
        Decision expected;
    } cases[] = {
        // the pane's own pages and its site
        {View::Pane, "https://docs.pivolan.app/docs/webserver.html", docs, Decision::Allow},
        {View::Pane, "https://DOCS.pivolan.app/x", docs, Decision::Allow},
        {View::Pane, "about:blank", docs, Decision::Allow},
        {View::Pane, "qrc:/usage-view/index.html", usage, Decision::Allow},
        {View::Pane, "qrc:/usage-view/usage.js", usage, Decision::Allow},
        // elsewhere: the browser, or nothing
        {View::Pane, "https://example.org/", docs, Decision::OpenInBrowser},
        {View::Pane, "http://docs.pivolan.app:8080/", docs, Decision::OpenInBrowser},
        {View::Pane, "https://example.org/", usage, Decision::OpenInBrowser},
        {View::Pane, "qrc:/usage-view/index.html", docs, Decision::Ignore},
        {View::Pane, "qrc:/other/index.html", usage, Decision::Ignore},
        {View::Pane, "qrc:/usage-view/../other.html", usage, Decision::Ignore},
        {View::Pane, "file:///etc/passwd", docs, Decision::Ignore},
        {View::Pane, "javascript:alert(1)", docs, Decision::Ignore},
        {View::Pane, "data:text/html,<b>x</b>", usage, Decision::Ignore},
        // local servers and foreign archives never load
        {View::Pane, "http://localhost:8080/", docs, Decision::Ignore},
        {View::Pane, "http://localhost:8080/", usage, Decision::Ignore},
        {View::Pane, "http://127.0.0.1:9000/", docs, Decision::Ignore},
        {View::Pane, "http://[::1]:9000/", usage, Decision::Ignore},
        {View::Pane, "https://evil.example/x.webarchive", docs, Decision::Ignore},
        {View::Pane, "https://docs.pivolan.app/a.webarchive", docs, Decision::Allow},
        {View::Pane, "http://127.0.0.1:8765/other.html", local, Decision::Allow},
        // the information view
        {View::Information, "https://pivolan.app/gestures/gestureinfo.php?id=3", {}, Decision::Allow},
        {View::Information, "https://pivolan.app/gestures/a.webarchive", {}, Decision::Allow},
        {View::Information, "about:blank", {}, Decision::Allow},
        {View::Information, "https://evil.example/a.webarchive", {}, Decision::Ignore},
        {View::Information, "https://example.org/", {}, Decision::OpenInBrowser},
        {View::Information, "https://pivolan.app/other", {}, Decision::OpenInBrowser},
        {View::Information, "http://localhost:1234/", {}, Decision::Ignore},
        {View::Information, "ftp://example.org/", {}, Decision::Ignore},
    };
    // The information rows pass an empty home, so that view has to decide from the requested
    // address alone. The ".." row for the pane matters because a plain prefix comparison with
    // "qrc:/usage-view/" would accept it.
    for (const Case& c : cases)
        EXPECT_EQ(PVLLegacyWebPanes::navigationPolicy(c.view, QUrl(c.url), c.home), c.expected)
            << c.url << " from " << c.home.toString().toStdString();
    // Ties the view's real start page to the path that the table above expects to be allowed.
    EXPECT_TRUE(info.path().endsWith("/gestures/gestureinfo.php"));
}

// ---- sliders, language, region, snapping

TEST_F(LegacySettingsPanesTest, SensitivitySlidersWriteTheirColumnWithItsTypes)
{
    open();
    QSlider* mm = wc->panes()->easyView()->findChild<QSlider*>("sensitivitySliderMM");
    QSlider* tp = wc->panes()->easyView()->findChild<QSlider*>("sensitivitySliderTP");
    ASSERT_TRUE(mm && tp);
    struct Case
    {
        QSlider* slider;
        int position;
        const char* key;
        // Holds the type as well as the value, because the settings keep whole numbers as qint64
        // and fractions as float.
        QVariant expected;
    } cases[] = {
        {mm, 1, "PVLDefaultsMMZoomAmount", qint64(8)},
        {mm, 1, "cmdScrollSensitivity", 0.16f},
        {mm, 1, "noLiftTwoFingerClick", false},
        {mm, 1, "zoomSensitivityPA", 0.005f},
        {mm, 2, "PVLDefaultsMMZoomAmount", qint64(7)},
        {mm, 2, "cmdScrollSensitivity", 0.2f},
        {mm, 3, "PVLDefaultsMMZoomAmount", qint64(4)},
        {mm, 4, "useVerySensitiveTwoFingerTipTaps", false},
        {mm, 5, "tapPressure3", 0.9f},
        {mm, 5, "cmdScrollSensitivity", 0.2f},
        {tp, 1, "threeFingerClickLiftFinger", false},
        {tp, 1, "rotateSensitivity", qint64(30)},
        {tp, 5, "tp2TipTapSensitivity", 0.62f},
        {tp, 5, "rotateSensitivity", qint64(50)},
        {tp, 4, "touchpadTapPressure34", 0.4f},
    };
    for (const Case& c : cases) {
        // QSlider signals a change only when its value differs from the current one. Moving away
        // first, to 2 for position 1 and to 1 for the others, guarantees that the second call
        // triggers the write.
        c.slider->setValue(c.position == 1 ? 2 : 1);
        c.slider->setValue(c.position);
        const QVariant stored = defaults->objectForKey(c.key);
        // The type is checked separately because QVariant compares numbers across types: a stored
        // double 4.0 would equal qint64(4) and slip through the value check alone.
        EXPECT_EQ(stored.typeId(), c.expected.typeId()) << c.key << " at " << c.position;
        EXPECT_EQ(stored, c.expected) << c.key << " at " << c.position;
    }
    // Outside 1 to 5 nothing is written.
    defaults->removeObjectForKey("PVLDefaultsMMZoomAmount");
    // The key was removed just before, so finding it afterwards would reveal a write from one of
    // these positions.
    for (qint64 position : {0, 6, -1}) {
        PVLLegacySettings::sensitivtySliderMMMoved(position);
        PVLLegacySettings::sensitivtySliderTPMoved(position);
    }
    EXPECT_FALSE(defaults->hasKey("PVLDefaultsMMZoomAmount"));
}

TEST_F(LegacySettingsPanesTest, LanguageAndRegionPopUps)
{
    struct Case
    {
        // Tags 0 to 3 each store one language. A tag outside the offered ones, such as 7 or -1,
        // clears the stored list, and the pop-up then shows the item whose data is -1.
        int tag;
        QStringList stored;
    } cases[] = {{0, {"en"}}, {1, {"de"}}, {2, {"zh-hans"}}, {3, {"ja"}}, {7, {}}, {-1, {}}};
    QComboBox language;
    PVLLegacySettings::updateLanguageButton(&language);
    for (const Case& c : cases) {
        PVLLegacySettings::changeLanguage(c.tag);
        EXPECT_EQ(defaults->stringArrayForKey("AppleLanguages"), c.stored) << c.tag;
        // Moves the selection to the last item first, so that for the other items a correct result
        // must come from the update and cannot be left over from the previous round.
        language.setCurrentIndex(language.count() - 1);
        PVLLegacySettings::updateLanguageButton(&language);
        EXPECT_EQ(language.currentData().toInt(), c.stored.isEmpty() ? -1 : c.tag) << c.tag;
    }
    // A language the pop-up does not offer leaves its selection.
    defaults->setObject("AppleLanguages", QStringList{"fr"});
    // Index 2 is an arbitrary selection to hold on to. "fr" matches no item, so the update must
    // leave the index alone and not fall back to the first item.
    language.setCurrentIndex(2);
    PVLLegacySettings::updateLanguageButton(&language);
    EXPECT_EQ(language.currentIndex(), 2);

    // The stored override is tried first, without regard to case, then the preferred language.
    // "xx" is not offered, so "ja" is taken; "en-US" matches through its language part "en"; "C"
    // matches nothing and leaves the first item selected.
    struct RegionCase
    {
        const char* override_;
        const char* preferred;
        const char* selected; // item value; "" for "System Settings"
    } regions[] = {
        {"de", "en", "de"}, {"DE", "en", "de"},  {"", "ja", "ja"},
        {"xx", "ja", "ja"}, {"", "en-US", "en"}, {"", "C", ""},
    };
    QComboBox region;
    for (const RegionCase& r : regions) {
        defaults->setString("PVLLanguageOverride", r.override_);
        PVLLegacySettings::updateRegionButton(&region, r.preferred);
        EXPECT_EQ(region.itemText(0), "System Settings");
        EXPECT_EQ(region.currentData().toString().toLower(), r.selected) << r.override_ << "/" << r.preferred;
        // The first character of an empty string is the terminating zero, so this says that index
        // 0 is selected exactly when no region is expected.
        EXPECT_EQ(region.currentIndex() == 0, *r.selected == 0);
    }
    // The items carry upper-case codes as their data, while the setting is written in lower case,
    // as the next check shows. Code that compares the two has to fold the case.
    EXPECT_TRUE(region.itemText(region.findData("DE")).endsWith(" / DE"));
    PVLLegacySettings::changeRegion(QVariant("DE"));
    EXPECT_EQ(defaults->stringForKey("PVLLanguageOverride"), "de");
    // An invalid value, as "System Settings" would give, removes the key instead of storing an
    // empty string.
    PVLLegacySettings::changeRegion(QVariant());
    EXPECT_FALSE(defaults->hasKey("PVLLanguageOverride"));
}

TEST_F(LegacySettingsPanesTest, TheStoredLanguageLoadsItsTranslationsAtTheNextStart)
{
    QCoreApplication& app = *QCoreApplication::instance();
    // Looks only at direct children of the application, which is where the installed translators
    // are expected to be found for counting and removal.
    const auto installed = [&app] { return app.findChildren<QTranslator*>(Qt::FindDirectChildrenOnly); };
    const auto removeAll = [&] {
        for (QTranslator* t : installed()) {
            // Translators act on the whole process, so any left behind would change the texts that
            // later tests compare.
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    };
    // No stored language and English behave alike: the returned name is empty and no translator is
    // installed, since the source texts are already English.
    for (int tag : {-1, 0}) {
        PVLLegacySettings::changeLanguage(tag);
        EXPECT_EQ(PVLLanguageRegion::installTranslations(app), "");
    }
    EXPECT_TRUE(installed().isEmpty());
    PVLLegacySettings::changeLanguage(1);
    EXPECT_EQ(PVLLanguageRegion::installTranslations(app), "de");
    // The context belongs to Qt itself, so this shows that the texts of Qt's standard buttons are
    // translated as well as the application's own.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    removeAll();
    // Without a translator, translate() returns the source text, which confirms that the cleanup
    // worked.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST_F(LegacySettingsPanesTest, SnappingSwitchTurnsEverythingOnButOnlySnappingOff)
{
    open();
    QCheckBox* box = panes().easyView()->findChild<QCheckBox*>("windowSnappingSwitch");
    ASSERT_TRUE(box);
    const QStringList areas{"dragMaxLeft", "dragMaxTop", "dragMaxRight", "maxLeft", "maxTop", "maxRight", "cornerSnap"};
    // The areas start switched off, so finding them on afterwards can only be the work of the
    // switch.
    for (const QString& k : areas)
        defaults->setBool(k, false);
    box->setChecked(true);
    EXPECT_TRUE(defaults->boolForKey("windowSnappingEnabled"));
    for (const QString& k : areas)
        EXPECT_TRUE(defaults->boolForKey(k)) << k.toStdString();
    // One area is changed by hand while snapping is on. Switching off must then leave the areas as
    // they are: dragMaxLeft stays true and maxTop stays false, so the user's choice survives.
    defaults->setBool("maxTop", false);
    box->setChecked(false);
    EXPECT_FALSE(defaults->boolForKey("windowSnappingEnabled"));
    EXPECT_TRUE(defaults->boolForKey("dragMaxLeft"));
    EXPECT_FALSE(defaults->boolForKey("maxTop"));
}

// ---- icons

TEST_F(LegacySettingsPanesTest, MenubarIconAlertBranches)
{
    struct Case
    {
        bool checked;
        // The number is the position of the pressed button in the alert: 0 removes the icon now, 1
        // asks for the preference pane first, and 2 cancels. Cancelling keeps the icon, skips the
        // restart and checks the box again.
        int answer; // -1: no alert
        bool showicon;
        bool restarted;
        bool boxAfter;
        bool paneLogged;
    } cases[] = {
        {true, -1, true, true, true, false},
        {false, 0, false, true, false, false},
        {false, 1, false, true, false, true},
        {false, 2, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Cleared in each round, because a restart in the previous row leaves it true and the row
        // that cancels expects it to read false.
        defaults->removeObjectForKey("showPrefsAtNextLaunch");
        // The desktop keeps all alerts shown so far, so only the increase belongs to this row. The
        // log lines are counted in the same way.
        const qsizetype alerts = desktop.alertsShown().size();
        const auto paneLines = [this] {
            return pvlLoggedMessages(*logger, "PREFS").count("the preference pane is not available on this system");
        };
        const qsizetype linesBefore = paneLines();
        QCheckBox box;
        box.setChecked(c.checked);
        // The answer has to be queued before the call, since the alert is both shown and answered
        // inside it.
        if (c.answer >= 0)
            desktop.queueAlertResponse({c.answer});
        // Called for a checked box too, in spite of its name. Checked means that the icon is
        // shown, and then no question is asked.
        PVLLegacySettings::dontShowMenubarIcon(&box);
        EXPECT_EQ(desktop.alertsShown().size(), alerts + (c.answer >= 0 ? 1 : 0));
        EXPECT_EQ(defaults->boolForKey("showicon"), c.showicon);
        EXPECT_EQ(takeCalls(), c.restarted ? QStringList{"restartApp"} : QStringList{});
        EXPECT_EQ(defaults->boolForKey("showPrefsAtNextLaunch"), c.restarted);
        EXPECT_EQ(box.isChecked(), c.boxAfter);
        EXPECT_EQ(paneLines() - linesBefore, c.paneLogged ? 1 : 0);
    }
    const pvl::AlertRequest alert = desktop.alertsShown().last();
    EXPECT_EQ(alert.messageText, "Menubar Icon");
    EXPECT_EQ(alert.buttons,
              (QStringList{"Remove the Menubar Icon now!", "Install Preference Pane then remove icon", "Cancel"}));
}

TEST_F(LegacySettingsPanesTest, DockIconFollowsTheSettingAndTheWindowComesBack)
{
    open();
    // Starts from the policy without a Dock icon, so that the change to Regular can be seen.
    desktop.setActivationPolicy(pvl::ActivationPolicy::Accessory);
    defaults->setBool("showDockIcon", true);
    PVLLegacySettings::dockIconStateChanged(wc->window());
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Regular);
    EXPECT_TRUE(takeCalls().isEmpty());

    defaults->setBool("showDockIcon", false);
    // The recorded service hides nothing, so the window is hidden by hand to give the call
    // something to bring back.
    wc->window()->hide();
    PVLLegacySettings::dockIconStateChanged(wc->window());
    EXPECT_EQ(takeCalls(), QStringList{"hideDockIconIfNecessary"});
    // The window returns after a delay and not within the call: it is still hidden after 0.05 and
    // visible once 0.11 has passed in total.
    advance(0.05);
    EXPECT_FALSE(wc->window()->isVisible());
    advance(0.06);
    EXPECT_TRUE(wc->window()->isVisible());
}

// ---- the web server's secret

TEST_F(LegacySettingsPanesTest, HTTPSecretIsStoredMaskedRemovedWhenEmptyAndAFailedWriteStopsTheRestart)
{
    open();
    // Decides what applying the changes does. When it is on, the server is stopped and then
    // started with the new secret; when it is off, the server is only stopped.
    defaults->setBool("PVLHTTPServerEnabled", true);
    PVLSecretField* field = panes().httpSecretField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->field()->echoMode(), QLineEdit::Password);
    PVLLegacySettings& settings = panes().settings();

    settings.updateSharedHTTPServerSecret("t0p-s3cret");
    EXPECT_EQ(keychain.item("PVLHTTPServerSharedSecret", "Pivolan"), std::optional<QString>("t0p-s3cret"));
    EXPECT_TRUE(settings.applyHTTPServerChanges());
    EXPECT_EQ(takeCalls(), (QStringList{"stopWebServer", "startWebServer"}));

    // An empty field: no secret at all (also when there was none).
    for (int i = 0; i < 2; ++i) {
        // The first pass deletes an existing item and the second finds none to delete, which must
        // not count as a failed write. The expected nullopt means that no item exists, which
        // differs from an item holding an empty string.
        settings.updateSharedHTTPServerSecret("");
        EXPECT_EQ(keychain.item("PVLHTTPServerSharedSecret", "Pivolan"), std::nullopt);
        EXPECT_FALSE(settings.lastSecretWriteFailed());
    }
    defaults->setBool("PVLHTTPServerEnabled", false);
    EXPECT_TRUE(settings.applyHTTPServerChanges());
    EXPECT_EQ(takeCalls(), QStringList{"stopWebServer"});

    // A refused write is reported and the server is not restarted.
    defaults->setBool("PVLHTTPServerEnabled", true);
    PvlRefusingKeychain refusing;
    // Swaps the shared keychain for one that refuses writes. It is a local object, so the usual
    // keychain is put back further down, before this one goes out of scope.
    pvl::Keychain::setShared(&refusing);
    const qsizetype alerts = desktop.alertsShown().size();
    settings.updateSharedHTTPServerSecret("n3w-s3cret");
    EXPECT_TRUE(settings.lastSecretWriteFailed());
    // A failed write is remembered and blocks the restart, so the server is neither stopped nor
    // started while the secret in use differs from the one typed.
    EXPECT_FALSE(settings.applyHTTPServerChanges());
    EXPECT_TRUE(takeCalls().isEmpty());
    // The refused write and the refused apply add two alerts between them, and the first one names
    // the failed save.
    ASSERT_EQ(desktop.alertsShown().size(), alerts + 2);
    EXPECT_EQ(desktop.alertsShown()[alerts].messageText, "The web server secret could not be saved");
    pvl::Keychain::setShared(&keychain);
    // A later successful write clears the failure, after which applying works again.
    settings.updateSharedHTTPServerSecret("n3w-s3cret");
    EXPECT_TRUE(settings.applyHTTPServerChanges());
    EXPECT_EQ(takeCalls(), (QStringList{"stopWebServer", "startWebServer"}));

    // Typed into the field as the user does.
    field->field()->setText("typed-s3cret");
    // setText() does not emit textEdited, so both signals are sent by hand in the order that
    // typing and then leaving the field would produce.
    emit field->field()->textEdited(field->field()->text());
    emit field->field()->editingFinished();
    EXPECT_EQ(keychain.item("PVLHTTPServerSharedSecret", "Pivolan"), std::optional<QString>("typed-s3cret"));

    // Each secret used above ends in "s3cret", so searching for that one piece finds any of them
    // in the log.
    for (const char* tag : {"PREFS", "NEWUI"})
        for (const QString& line : pvlLoggedMessages(*logger, tag))
            EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
}

// ---- pointer acceleration

TEST_F(LegacySettingsPanesTest, AccelerationIsSetRememberedAndRestored)
{
    open();
    PVLLegacySettings& settings = panes().settings();
    // One call has four effects, checked in turn: the system's pointer speed, the remembered
    // lastAcc, the value kept by the settings object, and a single global preference write.
    settings.setMouseAccelerationTo(0.5);
    EXPECT_EQ(pointer.pointerAcceleration(Device::Mouse), 0.5);
    EXPECT_EQ(defaults->doubleForKey("lastAcc"), 0.5);
    EXPECT_EQ(settings.getAccel(), 0.5);
    EXPECT_EQ(settings.acceleration(), QVariant(0.5));
    EXPECT_EQ(global.commands, QStringList{"defaults write -globalDomain com.apple.mouse.scaling -float 0.500000"});

    // The slider of the Mouse pane sets it in tenths.
    panes().mouseSpeedSlider()->setValue(23);
    // The slider holds whole numbers in tenths, so 23 means 2.3. The comparison allows for
    // rounding because the value comes out of a conversion.
    EXPECT_DOUBLE_EQ(*pointer.pointerAcceleration(Device::Mouse), 2.3);

    struct Restore
    {
        const char* name;
        QVariant lastAcc;
        QVariant disable;
        // A negative number means that nothing is applied: the pointer keeps its marker value and
        // no command is written.
        double applied;
        QVariant storedAfter;
    } restores[] = {
        {"missing", {}, {}, 5.0, 5.0},
        {"zero", 0.0, {}, 5.0, 5.0},
        {"stored", 1.5, {}, 1.5, 1.5},
        {"switched off", 1.5, false, -1, 1.5},
        {"switched off by any value", {}, QString("x"), -1, {}},
    };
    for (const Restore& r : restores) {
        SCOPED_TRACE(r.name);
        // No row applies 9, so reading it back afterwards proves that the speed was left alone.
        pointer.setPointerAcceleration(Device::Mouse, 9);
        global.commands.clear();
        defaults->setObject("lastAcc", r.lastAcc);
        defaults->setObject("disableMouseAcceleration", r.disable);
        // Restores the remembered speed, whatever its name suggests. A missing or zero lastAcc
        // becomes 5.0, which is also stored. If disableMouseAcceleration holds any value nothing
        // is applied, even when that value is false, because its presence counts and not its
        // content.
        PVLLegacySettings::disableAcceleration();
        EXPECT_EQ(*pointer.pointerAcceleration(Device::Mouse), r.applied < 0 ? 9 : r.applied);
        EXPECT_EQ(defaults->objectForKey("lastAcc").toDouble(), r.storedAfter.toDouble());
        EXPECT_EQ(global.commands,
                  r.applied < 0 ? QStringList{}
                                : QStringList{PVLGlobalPreferences::command("-globalDomain", "com.apple.mouse.scaling",
                                                                            r.applied)});
    }
    EXPECT_EQ(PVLGlobalPreferences::command("-globalDomain", "com.apple.mouse.scaling", 1.5),
              "defaults write -globalDomain com.apple.mouse.scaling -float 1.500000");
    // The restore is a static function and does not touch the settings object, which still has 2.3
    // from the slider although the last rows left the pointer at 9.
    EXPECT_DOUBLE_EQ(settings.getAccel(), 2.3) << "restoring leaves the window's value";
    EXPECT_TRUE(pvlLoggedMessages(*logger, "TRACKPAD").contains("SETTING MOUSE SPEED"));
}

TEST_F(LegacySettingsPanesTest, SpeedSlidersShowThePointerAccelerationTheSystemHasNow)
{
    // The system's own value wins over the one last set here; without one the slider
    // shows the remembered value.
    struct Case
    {
        const char* name;
        // An empty optional means that the system reports no value for the device, and the slider
        // then falls back to the remembered one.
        std::optional<double> systemMouse, systemTrackpad;
        QVariant lastAcc, lastTpAcc;
        int mouse, trackpad;
    } cases[] = {
        {"system values", 3.2, 1.4, 0.5, 2.0, 32, 14},
        {"system values, nothing remembered", 0.7, 2.5, {}, {}, 7, 25},
        {"no system value", std::nullopt, std::nullopt, 4.5, 1.2, 45, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pointer.setAccelerationAvailable(Device::Mouse, c.systemMouse);
        pointer.setAccelerationAvailable(Device::Trackpad, c.systemTrackpad);
        defaults->removeObjectForKey("lastAcc");
        defaults->removeObjectForKey("lastTpAcc");
        // Only a valid value is written, so that "nothing remembered" means a missing key and not
        // a stored zero.
        if (c.lastAcc.isValid())
            defaults->setDouble("lastAcc", c.lastAcc.toDouble());
        if (c.lastTpAcc.isValid())
            defaults->setDouble("lastTpAcc", c.lastTpAcc.toDouble());
        open();
        // The first row shows 32 from the system's 3.2 although 0.5 is remembered; the last shows
        // 45 from the remembered 4.5 because the system has none.
        EXPECT_EQ(panes().mouseSpeedSlider()->value(), c.mouse);
        EXPECT_EQ(panes().trackpadSpeedSlider()->value(), c.trackpad);
        // Showing the value sets nothing.
        EXPECT_EQ(pointer.pointerAcceleration(Device::Mouse), c.systemMouse);
        wc->windowWillClose();
        wc.reset();
        processEvents();
    }
}

TEST_F(LegacySettingsPanesTest, TrackpadSpeedGoesToATouchpadOrIsOnlyRemembered)
{
    open();
    PVLLegacySettings& settings = panes().settings();
    // Gives the mouse a known speed, so that a trackpad change reaching it by mistake would be
    // noticed.
    pointer.setPointerAcceleration(Device::Mouse, 1);
    // No touchpad setter is installed at this point, so the speed is only remembered, written as a
    // global preference and logged.
    settings.setTouchpadAccelerationTo(1.5);
    EXPECT_EQ(defaults->doubleForKey("lastTpAcc"), 1.5);
    EXPECT_EQ(settings.touchpadAcceleration(), QVariant(1.5));
    EXPECT_EQ(pointer.pointerAcceleration(Device::Mouse), 1.0) << "the mice keep their speed";
    EXPECT_EQ(global.commands, QStringList{"defaults write -g com.apple.trackpad.scaling -float 1.500000"});
    EXPECT_TRUE(pvlLoggedMessages(*logger, "TRACKPAD").contains("no touchpad took the speed; it is remembered"));

    QList<double> given;
    // Returning true tells the caller that a touchpad took the speed. The lambda refers to the
    // local list, so it must be removed once the test ends, which TearDown does.
    PVLTouchpadSpeed::setter() = [&given](double a) {
        given << a;
        return true;
    };
    panes().trackpadSpeedSlider()->setValue(30);
    EXPECT_EQ(given, QList<double>{3.0});
    EXPECT_EQ(defaults->doubleForKey("lastTpAcc"), 3.0);

    // The pairs fit acceleration / 1.5 - 1, limited to the range -1 to 1 that libinput uses. So
    // 0.75 gives -0.5 and 1.5 gives 0, while 7 is cut to 1 and -2 to -1.
    const std::pair<double, double> speeds[] = {{0, -1}, {1.5, 0}, {3, 1}, {7, 1}, {-2, -1}, {0.75, -0.5}};
    for (const auto& [acceleration, speed] : speeds)
        EXPECT_DOUBLE_EQ(PVLTouchpadSpeed::libinputSpeed(acceleration), speed) << acceleration;
}

// ---- reset

TEST_F(LegacySettingsPanesTest, ResetRunsOnlyForYes)
{
    struct Case
    {
        // The position of the pressed button. Only 1, "Yes, reset everything", resets; the third
        // button does as little as "No".
        int answer;
        bool reset;
    } cases[] = {{0, false}, {2, false}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Settings are written anew in each round, so an empty domain afterwards can only come
        // from the reset.
        defaults->setBool("PVLShowControlStrip", false);
        defaults->setDouble("lastAcc", 2);
        keychain.writeGenericPassword("PVLScriptingSharedSecret", "Pivolan", "kept");
        // Brings the values to disk, because the check below reads the file again through a second
        // object.
        defaults->synchronize();
        desktop.queueAlertResponse({c.answer});
        PVLLegacySettings::reset();
        const pvl::AlertRequest alert = desktop.alertsShown().last();
        EXPECT_EQ(alert.messageText, "Really Reset?");
        EXPECT_EQ(alert.buttons, (QStringList{"No", "Yes, reset everything", "NOT RELEVANT / OBSOLETE"}));
        EXPECT_EQ(takeCalls(), c.reset ? QStringList{"restartApp"} : QStringList{});
        EXPECT_EQ(defaults->persistentDomain().isEmpty(), c.reset);
        // A new object on the same path sees what is in the file, so this proves that the reset
        // reached the disk and not just the values in memory.
        EXPECT_EQ(pvl::UserDefaults(defaults->persistentPath()).persistentDomain().isEmpty(), c.reset);
        // Keychain items are outside the reset: the secret is kept even when the answer is yes.
        EXPECT_EQ(keychain.item("PVLScriptingSharedSecret", "Pivolan"), std::optional<QString>("kept"));
    }
    EXPECT_EQ(pvlLoggedMessages(*logger, "RESET").size(), 3);
    EXPECT_EQ(context->executeFetchRequest(pvl::FetchRequest("Preset")).size(), 1) << "the store is not touched";
}

TEST_F(LegacySettingsPanesTest, SmallControlsCallTheirServices)
{
    defaults->setObject("PVLRemoteDeviceDictionary", QVariantMap{{"phone", 1}});
    PVLLegacySettings::resetAllKnownDevices();
    // The key is set to an empty map and not removed, so readers still find a dictionary.
    EXPECT_EQ(defaults->objectForKey("PVLRemoteDeviceDictionary"), QVariant(QVariantMap()));
    PVLLegacySettings::menubarIconStateChanged();
    EXPECT_EQ(takeCalls(), QStringList{"insertOrRemoveMenubarIcon"});
    PVLLegacySettings::restartApp();
    EXPECT_EQ(takeCalls(), QStringList{"restartApp"});
    // A restart also sets this flag, as the menu bar icon test sees when its answer leads to one.
    EXPECT_TRUE(defaults->boolForKey("showPrefsAtNextLaunch"));
}

} // namespace
