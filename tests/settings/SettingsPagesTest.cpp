// The settings pages offscreen: what their controls store and which services they call.

#include "SettingsTestSupport.h"

#include "StoreRows.h"
#include <QRegularExpression>

#include "input/mouse/PVLDrawingArchive.h"
#include "model/PivolanDataModel.h"
#include "platform/archive/Archive.h"
#include "platform/midi/MidiInput.h"
#include "platform/sim/SimPointerSystem.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "preferences/settings/PVLLanguageRegion.h"
#include "preferences/settings/PVLPointerSpeed.h"
#include "preferences/settings/PVLSensitivityTables.h"
#include "preferences/settings/PVLSettingsDeviceVCs.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsGeneralVC.h"
#include "preferences/settings/PVLSettingsPageParts.h"
#include "preferences/settings/PVLSettingsRemoteVCs.h"
#include "preferences/settings/PVLSettingsSimpleVC.h"
#include "preferences/settings/PVLSettingsSyncVC.h"
#include "preferences/settings/PVLSettingsWindowSnappingVC.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTextEdit>
#include <QToolButton>

namespace {

using PVLSensitivityTables::magicMouseTable;
using PVLSensitivityTables::trackpadTable;

// Adds widget lookup and simulated typing to the shared fixture. The tests change a control or
// call a page's static method, then compare the stored defaults, the keychain or the recorded
// service calls. takeCalls() hands out those calls and empties the list, so each check sees only
// what happened since the previous one.
class SettingsPagesTest : public SettingsTest
{
protected:
    // Finds by object name and by type; a widget of that name but another type gives null as well.
    template <typename T> static T* child(QWidget& page, const QString& name) { return page.findChild<T*>(name); }
    // Looks a box up by its exact visible title, so rewording a label in a page also means
    // changing the tests. Without a match the result is null, and of several equal titles the
    // first found wins.
    static QCheckBox* box(QWidget& page, const QString& title)
    {
        for (QCheckBox* b : page.findChildren<QCheckBox*>())
            if (b->text() == title)
                return b;
        return nullptr;
    }
    // Sees only QPushButton and its subclasses; a QToolButton with the same title is not found.
    static QPushButton* button(QWidget& page, const QString& title)
    {
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == title)
                return b;
        return nullptr;
    }
    // Types into a field and ends the editing as the user does.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        field->del();
        field->insert(text);
        // Sent by hand so that typing an empty text into an already empty field still counts as an
        // edit. It must come before editingFinished, because the secret fields store nothing when
        // editing ends without an edit.
        emit field->textEdited(field->text());
        // Qt sends this on Return or on loss of focus, and neither happens here.
        emit field->editingFinished();
    }
};

// ---- language and region

TEST_F(SettingsPagesTest, LanguageItemsStoreTheirCodesAndTheStoredLanguageSelectsItsItem)
{
    struct Case
    {
        int tag;
        QStringList stored;
    };
    // Tags 0 to 3 each store a list with one code. For -1 and for the unknown tag 7 the list reads
    // back empty.
    for (const Case& c :
         {Case{0, {"en"}}, Case{1, {"de"}}, Case{2, {"zh-hans"}}, Case{3, {"ja"}}, Case{-1, {}}, Case{7, {}}}) {
        PVLLanguageRegion::changeLanguage(c.tag);
        EXPECT_EQ(defaults->persistentDomain().value("AppleLanguages").toStringList(), c.stored) << c.tag;
        // An empty list maps to -1, so 7 comes back as -1. That differs from a list with an
        // unknown code, which gives no tag at all.
        EXPECT_EQ(PVLLanguageRegion::tagForStoredLanguages(c.stored), c.tag < 4 ? c.tag : -1) << c.tag;
    }
    // A code with a region part, or another case, leaves the layout's choice.
    EXPECT_FALSE(PVLLanguageRegion::tagForStoredLanguages({"de-DE"}));
    EXPECT_FALSE(PVLLanguageRegion::tagForStoredLanguages({"EN"}));
    PVLSettingsSimpleVC page;
    // The language has to be stored before the button is set up, since the set-up is what selects
    // the item.
    defaults->setObject("AppleLanguages", QStringList{"ja"});
    PVLLanguageRegion::setUpLanguageButton(page.languageSelectionButton());
    EXPECT_EQ(page.languageSelectionButton()->currentData().toInt(), 3);
}

TEST_F(SettingsPagesTest, RegionSelectionFollowsTheOverrideInAnyCaseThenThePreferredLanguage)
{
    // The empty id at index 0 is the "System Settings" entry. Matching ignores case and takes a
    // hyphen for an underscore, so "en-gb" finds en_GB at 2. A preferred language without its own
    // region entry falls back to the bare language: "fr-BE" finds fr at 4, while "ja_JP" finds
    // nothing and gives 0.
    const QStringList ids = {"", "de_CH", "en_GB", "en_US", "fr"};
    struct Case
    {
        const char* stored;
        const char* preferred;
        int index;
    };
    // The pop-up always shows a region: without an override or a known preferred language,
    // "System Settings" (the region the program then follows).
    for (const Case& c : {Case{"EN_gb", "fr", 2}, Case{"", "fr", 4}, Case{"xx_YY", "en_us", 3}, Case{"", "en-US", 3},
                          Case{"en-gb", "", 2}, Case{"", "fr-BE", 4}, Case{"", "ja_JP", 0}, Case{"", "", 0}})
        EXPECT_EQ(PVLLanguageRegion::regionIndexToSelect(ids, c.stored, c.preferred), c.index)
            << c.stored << "/" << c.preferred;
    // Without an empty id in the list there is nothing to fall back to, hence -1.
    EXPECT_EQ(PVLLanguageRegion::regionIndexToSelect({"de", "fr"}, "", "ja"), -1);

    PVLLanguageRegion::changeRegion("de_CH");
    // The override is stored in lower case, so whoever reads it has to compare without regard to
    // case.
    EXPECT_EQ(defaults->stringForKey("PVLLanguageOverride"), "de_ch");
    PVLLanguageRegion::changeRegion({});
    EXPECT_FALSE(defaults->hasKey("PVLLanguageOverride"));

    // The menu: "System Settings" first, then the system's locales sorted, with names.
    const QStringList locales = PVLLanguageRegion::availableLocaleIdentifiers();
    ASSERT_GT(locales.size(), 100);
    EXPECT_TRUE(std::is_sorted(locales.begin(), locales.end(),
                               [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); }));
    // Written in a case that neither changeRegion() nor the locale list uses. The item must still
    // be found, and its data keeps the list's spelling, de_CH. The preferred "fr" loses to the
    // override.
    defaults->setString("PVLLanguageOverride", "DE_ch");
    QComboBox region;
    PVLLanguageRegion::setUpRegionButton(&region, "fr");
    EXPECT_EQ(region.itemText(0), "System Settings");
    // The first item carries no data, which sets it apart from an item for a real region.
    EXPECT_FALSE(region.itemData(0).isValid());
    EXPECT_EQ(region.currentData().toString(), "de_CH");
    // Only the start is compared, because the name in the brackets is not fixed here.
    EXPECT_TRUE(region.currentText().startsWith("de_CH (")) << region.currentText().toStdString();
}

// ---- sensitivity sliders

TEST_F(SettingsPagesTest, SliderPositionsWriteTheirWholeRowWithItsValueTypes)
{
    PVLSettingsSimpleVC page;
    // A slider reports a value only when it changes, so neighbouring positions have to differ. The
    // round ends at 3 because the fixed values checked after the loop are those of position 3.
    for (qint64 position : {1, 5, 3}) {
        page.magicMouseSensitivitySlider()->setValue(int(position));
        page.trackpadSensitivitySlider()->setValue(int(position));
        EXPECT_EQ(defaults->integerForKey("simpleMMSensitivity"), position);
        for (const auto* table : {&magicMouseTable(), &trackpadTable()})
            for (const PVLSensitivityTables::Row& row : *table) {
                const QVariant stored = defaults->persistentDomain().value(QLatin1String(row.key));
                const QVariant expected = PVLSensitivityTables::valueAt(row, position);
                EXPECT_EQ(stored, expected) << row.key << " at " << position;
                // QVariant compares numbers across types, so an integer 4 equals a double 4.0. The
                // type id is checked separately to catch a value stored with the wrong type.
                EXPECT_EQ(stored.typeId(), expected.typeId()) << row.key;
            }
    }
    EXPECT_EQ(defaults->persistentDomain().value("PVLDefaultsMMZoomAmount"), QVariant(qint64(4)));
    EXPECT_EQ(defaults->persistentDomain().value("tpTwoFingerSwipeSensitivity"), QVariant(0.18f));
    // Position 3 of the Magic Mouse table is exactly what is registered.
    const QVariantMap registered = defaults->registrationDomain();
    // Putting the slider back to 3 therefore gives the same values as never having moved it. A
    // change to a registered value needs the same change in the table's middle position.
    for (const PVLSensitivityTables::Row& row : magicMouseTable())
        EXPECT_EQ(PVLSensitivityTables::valueAt(row, 3), registered.value(QLatin1String(row.key))) << row.key;
    EXPECT_EQ(magicMouseTable().size(), 18);
    EXPECT_EQ(trackpadTable().size(), 12);
    // Outside 1 to 5 nothing is written.
    defaults->removeObjectForKey("swipeIntensity");
    PVLSensitivityTables::apply(magicMouseTable(), 6);
    EXPECT_FALSE(defaults->persistentDomain().contains("swipeIntensity"));
}

TEST_F(SettingsPagesTest, TheSnappingSwitchTurnsEveryKeyOnButOnlyTheMainKeyOff)
{
    PVLSettingsSimpleVC page;
    QCheckBox* sw = child<QCheckBox>(page, "windowSnappingSwitch");
    ASSERT_TRUE(sw);
    defaults->setBool("maxTop", false);
    defaults->setBool("cornerSnap", false);
    // Off and then on, because a box already checked would report no change and the keys would
    // stay as they are.
    sw->setChecked(false);
    sw->setChecked(true);
    for (const QString& key : PVLSettingsSimpleVC::windowSnappingKeys())
        EXPECT_TRUE(defaults->boolForKey(key)) << key.toStdString();
    // A single key cleared by hand shows what off leaves alone: maxLeft stays false and maxTop
    // stays true, and only windowSnappingEnabled changes. Turning the switch on again would set
    // maxLeft too.
    defaults->setBool("maxLeft", false);
    sw->setChecked(false);
    EXPECT_FALSE(defaults->boolForKey("windowSnappingEnabled"));
    EXPECT_FALSE(defaults->boolForKey("maxLeft"));
    EXPECT_TRUE(defaults->boolForKey("maxTop"));
}

// ---- pointer speeds

TEST_F(SettingsPagesTest, SpeedChangesAreRememberedAtOnceAndAppliedOffTheMainThreadLastValueOnly)
{
    pvl::SimPointerSystem pointer;
    pvl::setPointerSystem(&pointer);
    std::vector<std::function<void()>> jobs;
    // Jobs are collected instead of run, so the test can look at the state between a change and
    // its application.
    services().runInBackground = [&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); };
    PVLPointerSpeed& speed = PVLPointerSpeed::shared();
    speed.setMouseAccelerationTo(2.0);
    speed.setMouseAccelerationTo(3.5);
    speed.setTouchpadAccelerationTo(0.5);
    // Three changes make one job: while one is waiting, later changes only update the remembered
    // speeds.
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_EQ(defaults->doubleForKey("lastAcc"), 3.5);
    EXPECT_EQ(defaults->doubleForKey("lastTpAcc"), 0.5);
    EXPECT_EQ(pointer.pointerAcceleration(PVLPointerSpeed::Device::Mouse), 1.0);
    // The job picks up the speeds when it runs, not when it was queued. The mouse therefore goes
    // from 1.0 straight to 3.5 and never gets 2.0, and the trackpad's 0.5 is applied by the same
    // job.
    jobs.front()();
    EXPECT_EQ(pointer.pointerAcceleration(PVLPointerSpeed::Device::Mouse), 3.5);
    EXPECT_EQ(pointer.pointerAcceleration(PVLPointerSpeed::Device::Trackpad), 0.5);
    // After the job ended, the next change starts another.
    speed.setMouseAccelerationTo(1.2);
    EXPECT_EQ(jobs.size(), 2u);
    jobs.back()();
    EXPECT_DOUBLE_EQ(*pointer.pointerAcceleration(PVLPointerSpeed::Device::Mouse), 1.2);
    // The slider shows the remembered speed.
    PVLSettingsSimpleVC page;
    // The slider works in tenths: a speed of 1.2 stands at 12.
    EXPECT_EQ(page.mouseSpeedSlider()->value(), 12);
    // The simulated pointer lives on this function's stack, so it has to be taken out before the
    // function returns.
    pvl::setPointerSystem(nullptr);
}

// ---- reset all

TEST_F(SettingsPagesTest, ResetAllEmptiesTheSettingsFileRestartsAndKeepsTheKeychain)
{
    // Stored as the opposite of the registered value, so the check after the reset can tell the
    // two apart.
    defaults->setBool("PVLShowControlStrip", false);
    defaults->setDouble("lastAcc", 2);
    // Writes the values to the file first, so that the reset has a filled file to empty.
    defaults->synchronize();
    keychain.writeGenericPassword("PVLScriptingSharedSecret", "Pivolan", "s3cret");

    // Response 0 declines and 1 confirms. After declining, neither the settings nor the program
    // may be touched.
    desktop.queueAlertResponse({0});
    PVLSettingsPageParts::resetAll();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(defaults->hasKey("lastAcc"));

    desktop.queueAlertResponse({1});
    PVLSettingsPageParts::resetAll();
    EXPECT_EQ(takeCalls(), QStringList({"restartApp"}));
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Reset Everything?");
    EXPECT_TRUE(defaults->persistentDomain().isEmpty());
    // A second object reads the file again, which shows that the settings are gone from disk and
    // not just from memory.
    pvl::UserDefaults reread(defaults->persistentPath());
    EXPECT_TRUE(reread.persistentDomain().isEmpty());
    EXPECT_TRUE(defaults->boolForKey("PVLShowControlStrip")) << "the registered value is back";
    EXPECT_EQ(keychain.item("PVLScriptingSharedSecret", "Pivolan"), "s3cret");
}

// ---- colours

TEST_F(SettingsPagesTest, ColoursAreArchivedWithTheirOpacityAndUndecodableDataKeepsTheLayoutColour)
{
    // Two kinds of bad data, bytes that do not decode and a value that is not bytes at all. Both
    // must be stored before the page is made, since it loads its colours then.
    defaults->setObject("previewWindowBackgroundColor", QByteArray("not an archive"));
    defaults->setObject("previewWindowBorderColor", QString("255,0,0"));
    PVLSettingsWindowSnappingVC page;
    EXPECT_EQ(page.backgroundWell()->color(), QColor(Qt::black));
    EXPECT_EQ(page.borderWell()->color(), QColor(Qt::white));
    // The alpha of 128 makes the comparison fail if the archive drops the opacity.
    const QColor halfRed(255, 0, 0, 128);
    page.borderWell()->pick(halfRed);
    EXPECT_EQ(PVLDrawingArchive::colorForKey("previewWindowBorderColor", {}), halfRed);
    // The fallback colour is only shown, not written back, and picking the border colour leaves
    // the background's data alone.
    EXPECT_TRUE(defaults->objectForKey("previewWindowBackgroundColor").toByteArray() == "not an archive");

    PVLSettingsDrawingsVC drawings;
    drawings.strokeWell()->pick(Qt::blue);
    drawings.backgroundWell()->pick(Qt::green);
    EXPECT_EQ(takeCalls(), QStringList({"updateStrokeColor", "updateBackgroundColor"}));
    EXPECT_EQ(PVLDrawingArchive::colorForKey("PVLDrawingStrokeColor", {}), QColor(Qt::blue));
    // Tag 5 belongs to no well of either page, so both setters must ignore it: no colour stored,
    // no service called.
    PVLSettingsColorWell other(5);
    other.setColor(Qt::yellow);
    PVLSettingsDrawingsVC::setColor(other);
    PVLSettingsWindowSnappingVC::setColor(other);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(PVLDrawingArchive::colorForKey("PVLDrawingStrokeColor", {}), QColor(Qt::blue));
}

// ---- window snapping

TEST_F(SettingsPagesTest, CornerSnapStoresTheControlsStateAndBoundSwitchesFollowTheDefaults)
{
    PVLSettingsWindowSnappingVC page;
    QCheckBox* corner = box(page, "Snap to the corners");
    ASSERT_TRUE(corner);
    EXPECT_TRUE(corner->isChecked());
    // Each corner has a key of its own, on unless set, which the window manager obeys
    // while "cornerSnap" is off: the switch takes all four with it.
    const QStringList corners{"snapTopLeft", "snapTopRight", "snapBottomLeft", "snapBottomRight"};
    // All four are set explicitly, so that a false value afterwards can only come from the switch.
    for (const QString& k : corners)
        defaults->setBool(k, true);
    corner->setChecked(false);
    EXPECT_FALSE(defaults->boolForKey("cornerSnap"));
    for (const QString& k : corners)
        EXPECT_FALSE(defaults->boolForKey(k)) << k.toStdString();
    // On sets all four corners, so a corner that was off by itself before does not get its old
    // state back.
    corner->setChecked(true);
    EXPECT_TRUE(defaults->boolForKey("cornerSnap"));
    for (const QString& k : corners)
        EXPECT_TRUE(defaults->boolForKey(k)) << k.toStdString();
    // The Basic page's switch changes the key elsewhere: the control follows.
    defaults->setBool("cornerSnap", false);
    // Pending events run first, so the check also holds when the change reaches the control
    // through the event loop.
    processEvents();
    EXPECT_FALSE(corner->isChecked());
}

// Without a status area the page is the way to make and edit snap areas; while they are
// switched off it says so instead of doing nothing.
TEST_F(SettingsPagesTest, SnapAreasAreMadeAndEditedFromThePage)
{
    // Both services return this flag, which tells whether snap areas are switched on. It is
    // captured by reference, so the test can flip it between two clicks on the same page.
    bool on = true;
    services().createSnapArea = [&] {
        calls << "createSnapArea";
        return on;
    };
    services().editSnapAreas = [&] {
        calls << "editSnapAreas";
        return on;
    };
    PVLSettingsWindowSnappingVC page;
    struct Case
    {
        const char* title;
        const char* call;
    };
    for (const Case& c : {Case{"Create New Snap Area (Use Active Window As Template)", "createSnapArea"},
                          Case{"Edit Snap Areas", "editSnapAreas"}}) {
        SCOPED_TRACE(c.title);
        QPushButton* b = button(page, c.title);
        ASSERT_TRUE(b);
        on = true;
        b->click();
        EXPECT_EQ(takeCalls(), QStringList{c.call});
        // The count is taken after the successful click, so exactly one more alert must come from
        // the refused one.
        const qsizetype alerts = desktop.alertsShown().size();
        on = false;
        desktop.queueAlertResponse({0});
        b->click();
        // The service is called even while snap areas are off; its false answer is what brings up
        // the alert.
        EXPECT_EQ(takeCalls(), QStringList{c.call});
        ASSERT_EQ(desktop.alertsShown().size(), alerts + 1);
        EXPECT_EQ(desktop.alertsShown().last().messageText, "Snap Areas Are Off");
    }
}

TEST_F(SettingsPagesTest, SnapResetAsksFirstThenDeletesTheThreeEntitiesRebuildsAndSaves)
{
    pvl::ObjectContext store(PivolanDataModel::model(), nullptr);
    services().managedObjectContext = [&store] { return &store; };
    const auto count = [&store](const char* entity) {
        return store.executeFetchRequest(pvl::FetchRequest(QLatin1String(entity))).size();
    };
    // HLVDragPoint appears twice, so a reset that deleted only the first object of an entity would
    // be noticed.
    for (const char* entity : {"HLVDragPoint", "HLVDragPoint", "HLVDragPointApp", "HLVCDisplay"})
        store.insertNewObject(QLatin1String(entity));
    // A preset shares the store with the snap areas and must survive the reset.
    PvlRows::addPreset(store, "Default", 2);

    desktop.queueAlertResponse({0});
    EXPECT_FALSE(PVLSettingsWindowSnappingVC::resetSnapAreas());
    EXPECT_EQ(count("HLVDragPoint"), 2);
    EXPECT_TRUE(calls.isEmpty());

    // Two answers are queued because a confirmed reset shows two alerts: the question, and the
    // closing message that the areas were reset.
    desktop.queueAlertResponse({1});
    desktop.queueAlertResponse({0});
    EXPECT_TRUE(PVLSettingsWindowSnappingVC::resetSnapAreas());
    for (const char* entity : {"HLVDragPoint", "HLVDragPointApp", "HLVCDisplay"})
        EXPECT_EQ(count(entity), 0) << entity;
    EXPECT_EQ(count("Preset"), 1);
    // The windows are rebuilt after the objects are deleted and before the store is saved.
    EXPECT_EQ(takeCalls(), QStringList({"rebuildSnapAreaWindows", "saveStore"}));
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Snap Areas Reset");
}

// ---- MIDI

TEST_F(SettingsPagesTest, MidiSwitchesShowTheStoredChoiceAndConnectOnlyWhatNeedsIt)
{
    pvl::SimMidiInput midi;
    midi.addSource({"a", "Keys", "K61"});
    midi.addSource({"b", "Pads", "P16"});
    midi.addSource({"c", "Knobs", "K8"});
    // Pads is connected although its stored choice is off, and Knobs is the reverse. This tells a
    // switch that shows the choice from one that shows the connection.
    midi.connectSource("b");
    services().midiInput = [&midi] { return &midi; };
    defaults->setInteger(PVLSettingsMIDIVC::autoConnectKey("Pads"), 0);
    defaults->setInteger(PVLSettingsMIDIVC::autoConnectKey("Knobs"), 1);
    PVLSettingsMIDIVC page;
    ASSERT_EQ(page.tableView()->count(), 3);
    QStringList shown;
    for (int row = 0; row < 3; ++row)
        shown << QStringLiteral("%1 %2").arg(page.deviceSwitch(row)->text()).arg(page.deviceSwitch(row)->isChecked());
    // Keys has no stored choice and shows on, so an unset key counts as connect.
    EXPECT_EQ(shown, QStringList({"Keys 1", "Pads 0", "Knobs 1"}));

    struct Case
    {
        int row;
        bool on;
        QStringList connectedAfter;
    };
    // Pads shows off though connected: on leaves it connected once, off disconnects it.
    for (const Case& c :
         {Case{0, false, {"b"}}, Case{0, true, {"b", "a"}}, Case{1, true, {"b", "a"}}, Case{1, false, {"a"}}}) {
        // The rows build on each other. Keys off leaves b alone, Keys on appends a, Pads on does
        // not add b twice, and Pads off leaves a. Knobs shows on throughout, yet c is never
        // connected, because only changing a switch connects its device.
        page.deviceSwitch(c.row)->setChecked(c.on);
        EXPECT_EQ(midi.connectedSources(), c.connectedAfter) << c.row << c.on;
        EXPECT_EQ(
            defaults->persistentDomain().value(PVLSettingsMIDIVC::autoConnectKey(page.deviceSwitch(c.row)->text())),
            QVariant(qint64(c.on)));
    }
}

// ---- Touch Bar

TEST_F(SettingsPagesTest, TouchBarSwitchesRefreshTheStripInTheirOrderAndOnceMoreATenthLater)
{
    struct Case
    {
        const char* name;
        std::function<void()> action;
        QStringList now;
    };
    const QStringList later = {"show YES"};
    // The actions read the stored values, so these two decide which calls the table expects: a
    // hidden strip and a shown icon. The second half of the test reverses both.
    defaults->setBool("PVLShowControlStrip", false);
    defaults->setBool("PVLShowControlStripItem", true);
    const Case cases[] = {
        {"esc", &PVLSettingsTouchBarVC::toggleESC, {"show YES", "reset", "forceUpdate"}},
        {"strip", &PVLSettingsTouchBarVC::toggleHideControlStrip, {"hideControlStrip", "reset", "forceUpdate"}},
        {"icon", &PVLSettingsTouchBarVC::toggleShowPVLIconInControlStrip, {"showSysTrayIcon", "reset", "forceUpdate"}},
        {"cancel", &PVLSettingsTouchBarVC::cancel, {"show YES", "forceUpdate"}},
    };
    for (const Case& c : cases) {
        c.action();
        EXPECT_EQ(takeCalls(), c.now) << c.name;
        // 0.09 s is just short of the delayed refresh, and another 0.02 s makes 0.11 s, just past
        // it. The pending refresh is thus used up before the next case starts.
        advance(0.09);
        EXPECT_TRUE(calls.isEmpty()) << c.name;
        advance(0.02);
        EXPECT_EQ(takeCalls(), later) << c.name;
    }
    defaults->setBool("PVLShowControlStrip", true);
    defaults->setBool("PVLShowControlStripItem", false);
    PVLSettingsTouchBarVC::toggleHideControlStrip();
    PVLSettingsTouchBarVC::toggleShowPVLIconInControlStrip();
    EXPECT_EQ(
        takeCalls(),
        QStringList({"showControlStrip", "reset", "forceUpdate", "removeControlStripIcon", "reset", "forceUpdate"}));
}

// ---- scripting, web server, remote

TEST_F(SettingsPagesTest, TheVariablesListingShowsBothDictionariesAndIsASnapshot)
{
    // Rendering the HTML checks what the user reads: "x<y" comes through whole only if the value
    // was escaped. The two dictionaries differ when empty, as only the persistent one has a
    // sentence for it.
    const auto text = [](const QVariantMap& p, const QVariantMap& t) {
        QTextEdit view;
        view.setHtml(PVLSettingsScripting::userVariablesHTML(p, t));
        return view.toPlainText();
    };
    EXPECT_EQ(text({}, {}), "Persistent Variables\nNo Persistent Variables Set\n\nTemporary Variables\n");
    EXPECT_EQ(text({{"a", 1}, {"b", "x<y"}}, {{"t", "v"}}),
              "Persistent Variables\na: 1\nb: x<y\n\n\nTemporary Variables\nt: v\n");

    delegate->setPersistentVariable("kept", "1");
    PVLSettingsScripting page;
    // The reset clears the delegate's variables, but a page already open keeps its text until
    // refreshUserVariables() is called.
    PVLSettingsScripting::resetVariables();
    EXPECT_TRUE(delegate->persistentVariables().isEmpty());
    EXPECT_TRUE(page.variablesView()->toPlainText().contains("kept: 1"));
    page.refreshUserVariables();
    EXPECT_FALSE(page.variablesView()->toPlainText().contains("kept"));
}

TEST_F(SettingsPagesTest, SecretsGoToTheKeychainOnlyAfterARealEditAndAreHiddenUntilRevealed)
{
    keychain.writeGenericPassword("PVLScriptingSharedSecret", "Pivolan", "old");
    // The delegate holds its own copy of the secret beside the keychain. A new secret has to clear
    // that copy, or requests would still be checked against "old".
    delegate->setScriptingSecret("old");
    PVLSettingsScripting page;
    QLineEdit* field = page.sharedScriptingSecretField()->field();
    EXPECT_TRUE(field->text().isEmpty()) << "a stored secret is never shown";
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->placeholderText(), "A secret is set (type to replace it)");
    page.sharedScriptingSecretField()->revealButton()->setChecked(true);
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    page.sharedScriptingSecretField()->revealButton()->setChecked(false);

    // Editing ends without an edit here. As the field starts empty even when a secret is set,
    // storing its text now would replace the secret with nothing.
    emit field->editingFinished();
    EXPECT_EQ(keychain.item("PVLScriptingSharedSecret", "Pivolan"), "old");
    type(field, "n3w");
    EXPECT_EQ(keychain.item("PVLScriptingSharedSecret", "Pivolan"), "n3w");
    EXPECT_TRUE(delegate->scriptingSecret().isEmpty()) << "the next request reads the keychain";

    PVLSettingsWebServerVC web;
    type(web.secretField()->field(), "h77p");
    EXPECT_EQ(keychain.item("PVLHTTPServerSharedSecret", "Pivolan"), "h77p");
}

TEST_F(SettingsPagesTest, ApplyRestartsTheWebServerEvenUnchangedAndPortsOutsideTheRangeAreRefused)
{
    // Applying always stops the server first and starts it again only if the setting is on, so two
    // applies give two full restarts.
    defaults->setBool("PVLHTTPServerEnabled", true);
    PVLSettingsWebServerVC::applyHTTPServerChanges();
    PVLSettingsWebServerVC::applyHTTPServerChanges();
    EXPECT_EQ(takeCalls(), QStringList({"stopWebServer", "startWebServer", "stopWebServer", "startWebServer"}));
    defaults->setBool("PVLHTTPServerEnabled", false);
    PVLSettingsWebServerVC::applyHTTPServerChanges();
    EXPECT_EQ(takeCalls(), QStringList({"stopWebServer"}));

    // Zero and 65536 lie just outside the range, "80a" has trailing text, and the last value is
    // too large for 32 bits. An invalid variant means refused.
    for (const char* refused : {"0", "65536", "-1", "80a", "", "99999999999"})
        EXPECT_FALSE(PVLSettingsWebServerVC::acceptPort(refused).isValid()) << refused;
    EXPECT_EQ(PVLSettingsWebServerVC::acceptPort(" 8080 "), QVariant(qint64(8080)));
    EXPECT_EQ(PVLSettingsWebServerVC::acceptPort("65535"), QVariant(qint64(65535)));
    EXPECT_EQ(PVLSettingsWebServerVC::acceptPort("1"), QVariant(qint64(1)));

    defaults->setInteger("PVLHTTPServerPort", 9000);
    PVLSettingsWebServerVC page;
    EXPECT_EQ(page.portField()->text(), "9000");
    type(page.portField(), "70000");
    EXPECT_EQ(defaults->integerForKey("PVLHTTPServerPort"), 9000);
    // A refused port leaves the stored one and puts it back into the field, so field and setting
    // do not drift apart.
    EXPECT_EQ(page.portField()->text(), "9000");
    type(page.portField(), "9100");
    EXPECT_EQ(defaults->integerForKey("PVLHTTPServerPort"), 9100);
}

TEST_F(SettingsPagesTest, TheRemotePageShowsOnlyWhetherAPasswordIsSetAndHandsOnANewOnesDigest)
{
    bool isSet = true;
    // The page learns only yes or no, through a callback, so it has no password to show.
    services().remotePasswordIsSet = [&isSet](std::function<void(bool)> answer) { answer(isSet); };
    PVLSettingsPVLRemoteVC page;
    QLineEdit* field = page.pvlRemotePasswordField()->field();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->placeholderText(), "A secret is set (type to replace it)");
    // Leaving the field without typing changes nothing.
    emit field->editingFinished();
    EXPECT_TRUE(calls.isEmpty());
    type(field, "pässword");
    ASSERT_EQ(calls.size(), 1);
    // The recorded call is "setRemotePassword" and the digest, divided by a space; section() drops
    // the first word.
    const QString digest = calls.first().section(' ', 1);
    EXPECT_EQ(digest, PVLSettingsPVLRemoteVC::passwordDigest("pässword"));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(digest).hasMatch()) << digest.toStdString();
    // This is the well-known MD5 value for "abc". It fixes the digest's algorithm and its
    // lower-case hex form.
    EXPECT_EQ(PVLSettingsPVLRemoteVC::passwordDigest("abc"), "9098b617171e5464c43a69093fed6963");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(defaults->hasKey("PVRPassword"));
    takeCalls();
    // An empty password is handed on as an empty string after the space, not as the digest of an
    // empty text.
    type(field, "");
    EXPECT_EQ(takeCalls(), QStringList({"setRemotePassword "}));

    defaults->setObject("PVLRemoteDeviceDictionary", QVariantMap{{"x", true}});
    PVLSettingsPVLRemoteVC::resetAllKnownDevices();
    EXPECT_TRUE(defaults->dictionaryForKey("PVLRemoteDeviceDictionary").isEmpty());
    box(page, "Enable PVL Remote")->setChecked(false);
    EXPECT_EQ(takeCalls(), QStringList({"enableRemoteServer 0"}));
}

// ---- sync and clipboard

TEST_F(SettingsPagesTest, SyncRestartsOnlyWhileOn)
{
    struct Case
    {
        const char* name;
        bool on;
        std::function<void()> action;
        QStringList calls;
    };
    // Choosing a provider or resetting restarts sync only while it is on. Changing the switch
    // always stops it first, even when turning it on, and the reset comes before the restart.
    const Case cases[] = {
        {"provider while off", false, &PVLSettingsSyncVC::selectSyncProvider, {}},
        {"provider while on", true, &PVLSettingsSyncVC::selectSyncProvider, {"stop sync", "start sync"}},
        {"reset while off", false, &PVLSettingsSyncVC::resetSyncStatus, {"resetSync"}},
        {"reset while on", true, &PVLSettingsSyncVC::resetSyncStatus, {"resetSync", "stop sync", "start sync"}},
        {"switch off", false, &PVLSettingsSyncVC::changeSyncEnabledState, {"stop sync"}},
        {"switch on", true, &PVLSettingsSyncVC::changeSyncEnabledState, {"stop sync", "start sync"}},
        {"delete", false, &PVLSettingsSyncVC::deleteCloudData, {"removeCloudData"}},
    };
    for (const Case& c : cases) {
        defaults->setBool("PVLDropboxSyncActive", c.on);
        c.action();
        EXPECT_EQ(takeCalls(), c.calls) << c.name;
    }
    // The page's provider pop-up stores 2 for iCloud Drive.
    defaults->setBool("PVLDropboxSyncActive", false);
    PVLSettingsSyncVC page;
    EXPECT_EQ(page.providerButton()->currentText(), "Dropbox") << "no provider stored is Dropbox";
    page.providerButton()->setCurrentIndex(1);
    // Setting the index in code does not send activated(), which Qt keeps for the user's choice,
    // so it is sent by hand.
    emit page.providerButton()->activated(1);
    // The stored number is not the index: the second item, index 1, is stored as 2.
    EXPECT_EQ(defaults->integerForKey("PVLSyncCloudProvider"), 2);
    EXPECT_TRUE(calls.isEmpty());
    page.enableSyncButton()->setChecked(true);
    EXPECT_EQ(takeCalls(), QStringList({"stop sync", "start sync"}));

    PVLClipboardManagerSettingsVC clipboard;
    button(clipboard, "Clear History")->click();
    EXPECT_EQ(takeCalls(), QStringList({"clearClipboardHistory"}));
}

// ---- general

TEST_F(SettingsPagesTest, ThePriorityIsRaisedOnlyBelowZero)
{
    int nice = 0;
    // The value is captured by reference, so changing nice later changes what the next reading
    // gets.
    services().ownProcessNiceValue = [&nice] { return nice; };
    for (const auto& [value, raised] :
         {std::pair{-1, true}, std::pair{0, false}, std::pair{5, false}, std::pair{-20, true}}) {
        nice = value;
        // A new page is needed for each value because the priority is read while the page is made.
        PVLSettingsGeneralVC page;
        EXPECT_EQ(page.priorityIncreasedSuccessfully(), raised) << value;
        EXPECT_EQ(page.statusButton()->text().startsWith("Priority raised"), raised) << value;
    }
    nice = 0;
    PVLSettingsGeneralVC page;
    nice = -1;
    EXPECT_FALSE(page.priorityIncreasedSuccessfully()) << "read once on loading";
    // Clicking the status button reads the value again, so the page now sees the -1 set after it
    // was made.
    page.statusButton()->click();
    EXPECT_TRUE(page.priorityIncreasedSuccessfully());
    // No helper to install or remove on this system: no buttons for it.
    for (QPushButton* b : page.findChildren<QPushButton*>())
        EXPECT_FALSE(b->text().contains("Priority Helper")) << b->text().toStdString();
    box(page, "Update to beta versions")->setChecked(true);
    EXPECT_EQ(takeCalls(), QStringList({"setUpdateURL"}));
    EXPECT_TRUE(defaults->boolForKey("updateToBeta"));
    box(page, "Launch Pivolan on Startup")->setChecked(true);
    EXPECT_TRUE(calls.isEmpty()) << "the login item follows on a later turn";
    // Advancing by zero seconds runs what was put off to the next turn without letting time pass.
    advance(0);
    EXPECT_EQ(takeCalls(), QStringList({"synchronizeLoginItem"}));
}

} // namespace
