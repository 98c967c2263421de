/*
 * Builds sample triggers, with their actions, traits, key sequences and files, as rows in whatever
 * store the caller passes. The helpers insert rows and set the fields many samples share; the
 * table in cases() pairs a name with a function that builds one complete trigger from them.
 * Golden, round-trip and whole-preset tests all walk this table, so a changed sample affects each
 * of them. Nothing here saves the store; that is left to the caller. The table uses the ids 1 to
 * 33, and tests that add rows of their own take numbers from 40 up.
 */
#pragma once

// Triggers of every record-writer class and of every nested object, built in a store.
// Their records are pinned by the golden files and read back by the round trips.

#include "RecordTestSupport.h"

#include "app/ui/PVLImageHelpers.h"

#include <QJsonObject>

#include <functional>
#include <vector>

namespace RecordFixtures {

// The number is padded to twelve decimal digits to fill the last group: uuid(41) ends in
// 000000000041. The same number gives the same identifier in every run, which the golden files
// depend on.
inline QString uuid(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Bytes whose Base64 holds "/" and "+" (written "_" and "+").
inline QByteArray iconBytes()
{
    // The length is given because it exceeds the visible text: six escaped bytes and " icon" make
    // 11, and the twelfth is the literal's terminating zero. Without it the constructor would stop
    // at that zero and return 11 bytes.
    return QByteArray("\xfb\xff\xbf\xfb\xef\xbe icon", 12);
}

// Makes a top-level trigger in the store's preset. Passing std::nullopt gives a trigger without a
// class, which is not the same as class 0. The id must not repeat within one store.
inline Gesture* trigger(RecordStore& s, std::optional<qint64> triggerClass, qint64 type, int id)
{
    Gesture* g = s.context->insert<Gesture>();
    g->setUniqueIdentifier(uuid(id));
    // Despite its name this field holds the class number, from 0 up to 1000 in the table below,
    // and not a yes or no.
    g->setIsTouchpad(triggerClass);
    g->setGestureType(type);
    g->setBelongsToPreset(s.preset);
    return g;
}

// Makes an action attached to a trigger. It gets neither class nor type, and a test that needs a
// class sets it afterwards. The order is stored as given and need not follow the order of the
// calls.
inline Gesture* action(RecordStore& s, Gesture* parent, qint64 actionId, qint64 order, int id)
{
    Gesture* g = s.context->insert<Gesture>();
    g->setUniqueIdentifier(uuid(id));
    g->setAction(actionId);
    g->setOrder(order);
    g->setParent(parent);
    g->setBelongsToPreset(s.preset);
    return g;
}

// Creates the trait on first use and returns the same row afterwards, so several helpers can fill
// one trait; inserting a new one each time would replace the values set before.
inline Trait* traitOf(RecordStore& s, Gesture* g)
{
    if (!g->trait())
        g->setTrait(s.context->insert<Trait>());
    return g->trait();
}

// The settings are stored as compact JSON in the trait's bezierPath, the field that the "drawing"
// case fills with raw bytes. A second call replaces all earlier settings and does not merge with
// them.
inline void setItemSettings(RecordStore& s, Gesture* g, const QJsonObject& settings)
{
    traitOf(s, g)->setBezierPath(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

// The key belongs to no sequence yet: the caller has to put it in one of the sequence's lists.
// Fields other than these three stay unset.
inline Key* key(RecordStore& s, qint64 code, const QString& character, double time)
{
    Key* k = s.context->insert<Key>();
    k->setCode(code);
    k->setCharacter(character);
    k->setTime(time);
    return k;
}

// A named sample. The builder takes the store as an argument, so one case can be built in any
// store; it returns the top trigger, through which the attached rows are reached.
struct Case
{
    const char* name;
    std::function<Gesture*(RecordStore&)> build;
    // Persistent files are read back under fresh names, so their records differ.
    bool sameTextAfterRoundTrip = true;
};

// The table is made once, on the first call, but no row exists until a test runs a builder. A new
// case needs a golden file of its name. The position matters too: the whole-preset fixture deals
// triggers out to three apps by index, so a case inserted in the middle shifts the owners of those
// after it.
inline const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"magic_mouse",
         [](RecordStore& s) {
             // Class 0 is a real class here, and this case fills most of the common fields at
             // once.
             Gesture* g = trigger(s, 0, 3, 1);
             g->setDesc("Swipe left");
             g->setAction(5);
             g->setOrder(3);
             g->setDisplayOrder(1);
             g->setIsEnabled(true);
             g->setEnabledNew(true);
             g->setModifierKeys(0x100000);
             g->setModifierMode(1);
             g->setTriggerOnDown(0);
             g->setRepeatRate(0.5);
             g->setRepeatDelay(0.25);
             g->setNotes("a note");
             g->setNotesInstead(false);
             g->setIcondata(iconBytes());
             Trait* t = traitOf(s, g);
             t->setNamed_trigger("idle");
             t->setNoTouchTimeout(2.5);
             t->setHudText("Hello");
             t->setShowHud(true);
             t->setTriggerPattern(3);
             return g;
         }},
        {"touchpad_tap_sequence",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 5, 164, 2);
             g->setAdditionalString("1,2,4");
             g->setDesc("Taps");
             g->setAction(10);
             // -1 means no required modifiers, while the alternate modifiers are set, so the two
             // fields can be told apart in the record.
             g->setModifierKeys(-1);
             g->setModifierKeysAlternate(0x20000);
             return g;
         }},
        {"normal_mouse",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 2, 2, 3);
             g->setDesc("Middle button");
             g->setAction(7);
             g->setGestureConfig("button:3");
             return g;
         }},
        {"old_remote",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 3, 3, 4);
             g->setDesc("Play");
             return g;
         }},
        {"remote",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 7, 400, 5);
             g->setDesc("Remote A");
             g->setAction(59);
             g->setLaunchPath("https://example.org/a?b=c");
             return g;
         }},
        {"siri_remote",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 8, 401, 6);
             g->setDesc("Menu");
             return g;
         }},
        {"keyboard_shortcut",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 9, 0, 7);
             g->setDesc("Copy twice");
             // Zero is a set key code here, not a missing one.
             g->setKeycode(0);
             g->setModifierKeys(0x100000);
             g->setModifierKeysAlternate(40);
             g->setMerge(1);
             g->setNotes("a");
             Trait* t = traitOf(s, g);
             t->setNumber1(1);
             t->setNumber2(2);
             t->setTrait("Safari");
             // The two actions put different options in launchPath, "autoAdapt" and "under
             // cursor"; one field holds both kinds, so a single action can carry only one of them.
             Gesture* a = action(s, g, 0, 0, 8);
             a->setShortcut("55,56,0");
             a->setAdditionalString("c");
             a->setLaunchPath("autoAdapt");
             Gesture* b = action(s, g, 128, 1, 9);
             b->setShortcut("8,1048576");
             b->setAdditionalString("com.example.editor");
             b->setAdditionalInteger("1");
             b->setLaunchPath("under cursor");
             return g;
         }},
        {"key_sequence",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 13, 0, 10);
             g->setDesc("Sequence");
             KeySequence* k = s.context->insert<KeySequence>();
             k->setAfterTime(0.5);
             k->setAllowRetrigger(true);
             k->setBeforeTime(0.2);
             k->setBetweenTime(0.3);
             k->setDeleteAfterwards(3);
             k->setKeyCount(2);
             k->setUndoAfterwards(true);
             // This key fills the optional fields and the ones below leave them unset, so both
             // shapes occur. Each list gets rows of its own, even where code and character repeat.
             Key* a = key(s, 0, "a", 0.25);
             a->setDown(true);
             a->setDowntime(0.1);
             a->setRequired(true);
             a->setOrderRelevant(true);
             a->setMeta("m");
             k->setDownKeys({a});
             k->setMixedKeys({key(s, 0, "a", 0.5), key(s, 11, "b", 1.5)});
             k->setUpKeys({key(s, 11, "b", 0)});
             g->setKeySequence(k);
             return g;
         }},
        {"leap",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 10, 500, 11);
             g->setDesc("Hand");
             return g;
         }},
        {"others_named_trigger",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 11, 643, 12);
             g->setGestureConfig("my trigger");
             g->setAction(248);
             g->setLaunchPath("other trigger");
             // "b" stands before "a" on purpose: a pass through QJsonObject would sort them, and
             // the golden text shows which order is written.
             g->setActionData(R"({"b":[1,2],"a":"x"})");
             return g;
         }},
        {"others_screen_corner",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 11, 610, 13);
             g->setRepeatDelay(0.7);
             g->setTriggerOnDown(1);
             return g;
         }},
        {"others_proximity",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 11, 617, 14);
             Trait* t = traitOf(s, g);
             t->setComeRSSI("-50");
             t->setLeaveRSSI("-80");
             t->setMessage("AA-BB");
             return g;
         }},
        {"touch_bar_button",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 12, 629, 15);
             g->setDesc(QStringLiteral(""));
             g->setIcondata(PVLImageHelpers::standardCloseImageData());
             g->setIcondata3(iconBytes());
             g->setMerge(1);
             setItemSettings(s, g,
                             {{"PVLTouchBarButtonColor", "255, 0, 0, 255"},
                              {"PVLTouchBarFontSize", 15},
                              {"PVLTBAppSwitcherHideActiveApp", true},
                              {"PVLTouchBarShellScriptConfig", "{}"},
                              {"PVLTouchBarFavoriteEmoji", "x"},
                              {"PVLTouchBarHideRecentlyUsedEmoji", false},
                              {"PVLTouchBarLongPressActionName", "long press"}});
             // Works only after setItemSettings, which has created the trait; moved above that
             // call, trait() would still be null.
             g->trait()->setTrait("long press");
             // The order values 2, 0, 1 differ from the order of insertion: sorted by them, the
             // actions run 17, 18, 16.
             action(s, g, 1, 2, 16);
             action(s, g, 2, 0, 17);
             action(s, g, 3, 1, 18)->setIsTouchpad(99);
             return g;
         }},
        {"touch_bar_button_widget",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 12, 631, 19);
             g->setDesc("Widget label");
             return g;
         }},
        {"touch_bar_date_widget",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 12, 633, 20);
             g->setDesc("Date");
             setItemSettings(s, g, {{"PVLTouchBarDateWidgetTimeZone", 1002}, {"PVLTouchBarDateFormat", "HH:mm"}});
             return g;
         }},
        {"touch_bar_weather_widget",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 12, 651, 21);
             g->setDesc("Weather");
             setItemSettings(s, g, {{"PVLTouchBarWeatherUnit", 1}});
             return g;
         }},
        {"touch_bar_separator",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 12, 202, 22);
             g->setDesc("Sep");
             // The four colours share no component but 255, so two swapped fields would show in
             // the golden text.
             g->setAdditionalString("1, 2, 3, 255");
             g->setAdditionalActionString("4, 5, 6, 255");
             g->setAdditionalInteger("7, 8, 9, 255");
             g->setGestureConfig("10, 11, 12, 255");
             return g;
         }},
        {"touch_bar_group",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 12, 630, 23);
             g->setDesc("Group");
             g->setNotes("Group name");
             // A group member is a full trigger with a class of its own, made top-level and then
             // given a parent. With its action below, this case nests three levels: 23, 24, 25.
             Gesture* a = trigger(s, 12, 629, 24);
             a->setDesc("Member");
             a->setParent(g);
             a->setOrder(0);
             action(s, a, 6, 0, 25);
             return g;
         }},
        {"midi_group",
         [](RecordStore& s) {
             // The type 630 is also that of the touch bar group, but the class is 14. The notes
             // are filled in so that a writer choosing by type alone would give itself away in the
             // record.
             Gesture* g = trigger(s, 14, 630, 26);
             g->setDesc("Knob");
             g->setMerge(64);
             g->setNotes("not a group name");
             return g;
         }},
        {"drawing",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 1000, 1, 27);
             g->setDesc("not written");
             Trait* t = traitOf(s, g);
             t->setBezierName("circle");
             t->setBezierPath(iconBytes());
             // The "proximity" case uses the same two fields for "-50" and "-80"; what they hold
             // depends on the trigger's class.
             t->setLeaveRSSI("0.8");
             t->setComeRSSI("1");
             return g;
         }},
        {"action_parameters",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 11, 643, 28);
             g->setGestureConfig("parameters");
             // Each of the four actions uses additionalActionString differently: a number, JSON
             // for two of them, and a shell path. Only the action id tells them apart.
             Gesture* haptic = action(s, g, 255, 0, 29);
             haptic->setAdditionalActionString("3");
             Gesture* layout = action(s, g, 268, 1, 30);
             layout->setLaunchPath("Desk");
             layout->setAdditionalActionString("{\"windows\":[]}");
             Gesture* web = action(s, g, 249, 2, 31);
             web->setLaunchPath("https://example.org");
             web->setAdditionalString("Page");
             web->setAdditionalActionString("{\"width\":300}");
             Gesture* shell = action(s, g, 206, 3, 32);
             shell->setLaunchPath("echo hi");
             shell->setAdditionalActionString("/bin/sh");
             // An array at the top level, where the named trigger above has an object, so both
             // forms of action data are covered.
             shell->setActionData(R"([1,{"k":true}])");
             return g;
         }},
        {"files",
         [](RecordStore& s) {
             Gesture* g = trigger(s, 11, 643, 33);
             g->setGestureConfig("with files");
             // Four kinds of file follow: content held in the row, content on disk under a marked
             // name, a marked name with no file on disk, and a row with nothing set.
             PVLFile* inMemory = s.context->insert<PVLFile>();
             inMemory->setName("notes.txt");
             inMemory->setContent("hello");
             PVLFile* persistent = s.context->insert<PVLFile>();
             persistent->setName("F1");
             persistent->setOther(PVLFile::persistentSavedFileMarker());
             pvl::Paths::ensureDirectory(pvl::Paths::applicationSupportDirectory() + "/Files");
             QFile disk(pvl::Paths::applicationSupportDirectory() + "/Files/F1");
             // EXPECT and not ASSERT, because ASSERT returns without a value and so does not
             // compile in a function that returns a Gesture pointer.
             EXPECT_TRUE(disk.open(QIODevice::WriteOnly));
             disk.write("disk bytes");
             // Closed before the trigger is returned, so the bytes are on disk by the time a
             // writer reads the file.
             disk.close();
             PVLFile* missing = s.context->insert<PVLFile>();
             missing->setName("F2");
             missing->setOther(PVLFile::persistentSavedFileMarker());
             g->setFiles({inMemory, persistent, missing, s.context->insert<PVLFile>()});
             return g;
         },
         false},
    };
    return table;
}

} // namespace RecordFixtures
