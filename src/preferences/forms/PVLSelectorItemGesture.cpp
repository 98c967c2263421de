/*
 * Holds the selector's trigger catalogues as constant tables and turns them into trees of
 * PVLSelectorItem nodes on request. A caller passes a row or a trigger class; configuredArray
 * picks the tables, roots() and root() walk them, and gestureWithID looks up the names of each
 * entry. Plug-in entries have no table: they are read from the plug-in registry during the call.
 * The tables hold plain source text and type numbers, so translation and naming happen when nodes
 * are built, not at program start. The nodes are returned by value and no state is kept between
 * calls.
 */
#include "preferences/forms/PVLSelectorItemGesture.h"

#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLPluginRegistry.h"

#include <QCoreApplication>

#include <initializer_list>

namespace {

// One entry of a catalogue: the trigger type and what the entry shows besides its name.
struct Entry
{
    // The tables fill these members by position, so their order is part of every table below. In
    // {638, "ios-options", kLine} the three values land in type, icon and separateNext; an entry
    // without an icon but with a line must write nullptr in between, as {321, nullptr, kLine}
    // does.
    qint64 type;
    // The optional texts are null when a table leaves them out; root() copes with null in all
    // three of them.
    const char* icon = nullptr;
    bool separateNext = false;
    const char* details = nullptr;
    const char* selector = nullptr;
};

// The entries are an initializer_list, which refers to an array and does not own a copy. The array
// lives as long as the constant it was written in, so pass categories by pointer or reference, as
// roots() and root() do; a copy would share the original's array.
struct Category
{
    const char* name;
    const char* icon;
    std::initializer_list<Entry> entries;
};

// Gives the bare true in the tables a readable name: the entry is marked separateNext.
constexpr bool kLine = true;

// The hint constants are source texts too: root() passes them through translated() when it builds
// the entry, so the wording here is also the lookup key.
constexpr const char* kTwoFingerRightClicks =
    "Make sure to DISABLE Two Finger Right-Clicks in the desktop's touchpad settings";
constexpr const char* kThreeFingerSwipes =
    "Make sure to DISABLE Three Finger Swipes in the desktop's touchpad settings";
constexpr const char* kFourFingerPinch =
    "Make sure to DISABLE Four Finger Pinch/Spread in the desktop's touchpad settings";
// A handler name kept as text. It is copied into the node's selector, where it takes precedence
// over the standard operation described at standardSelector().
constexpr const char* kSheetForGesture = "showAppropriateSheetForSelectedGesture:";

// ---- Touch Bar (class 12); the plug-in category is made from the loaded bundles.
const Category kTouchBarButtons{
    "Normal Buttons & Groups", "", {{629, "btn"}, {630, "basic_folder_multiple"}, {653, "ctl"}}};
// The table order is the order of the entries in the resulting category, since root() appends them
// one by one. Moving an entry that carries kLine moves its mark as well.
const Category kTouchBarWidgets{"Touch Bar Widgets",
                                "",
                                {{637, "041-Lightbulb@2x"},
                                 {636, "124-SoundHigh@2x"},
                                 {638, "ios-options", kLine},
                                 {639, "NSScriptTemplate"},
                                 {642, "terminal", kLine},
                                 {633, "md-clock"},
                                 {651, "weather_storm_sun"},
                                 {652, "music_playlist"},
                                 {656, "ios-apps"},
                                 {658, "basic_calendar"},
                                 {659, "basic_calendar"},
                                 {635, "ios-apps"},
                                 {668, "md-clipboard"},
                                 {640, "048-SmilieHappyAlt@2x"},
                                 {632, "basic_battery_half"}}};
const Category kTouchBarGestures{
    "Touch Bar Gestures",
    "",
    {{644, "ios-hand"}, {645, "ios-hand"}, {646, "ios-hand"}, {647, "ios-hand"}, {648, "ios-hand"}, {649, "ios-hand"}}};
// Type 202 is kVisualSeparator, which gestureWithID names itself without asking PVLData. The Touch
// Bar, trackpad and mouse catalogues end with this category, while the Siri Remote catalogue has
// 202 as the last entry of its touchpad category instead.
const Category kSeparatorCategory{"PVL UI Separator", "", {{202}}};

// ---- Siri Remote (class 8)
const Category kSiriMouse{
    "Siri Remote Mouse Control", "", {{319, nullptr, false, nullptr, "openSiriRemoteMouseModeDocumentation"}}};
// Offered to both windows, unlike the mouse-control category above, which configuredArray leaves
// out for the new one.
const Category kSiriButtons{
    "Siri Remote Buttons",
    "",
    {{325}, {324}, {322}, {323}, {320}, {321, nullptr, kLine}, {337}, {336}, {334}, {335}, {332}, {333}}};
const Category kSiriTouchpad{"Siri Remote Touchpad", "", {{329}, {330}, {327}, {328, nullptr, kLine}, {331},
                                                          {343}, {344}, {345}, {346, nullptr, kLine}, {326},
                                                          {339}, {340}, {341}, {342, nullptr, kLine}, {338},
                                                          {347}, {348}, {349}, {350, nullptr, kLine}, {202}}};

// ---- Trackpads (classes -20, 1, 4, 5, 6)
const Category kTrackpadOne{
    "Single Finger Gestures",
    "",
    {{157},
     {158, nullptr, kLine},
     {182},
     {183, nullptr, kLine, "Top left and right corner clicks only work on Force Touch trackpads!"},
     {122},
     {124},
     {123, nullptr, kLine},
     {125},
     {127},
     {126, nullptr, kLine},
     {134},
     {135, nullptr, kLine},
     {147},
     {148},
     {149},
     {150}}};
const Category kTrackpadTwo{
    "Two Finger Gestures",
    "",
    {{173},
     {179},
     {174, nullptr, kLine, "Make sure to DISABLE Two Finger Right-Clicks in the desktop's touchpad settings "},
     {113},
     {114, nullptr, kLine},
     {115},
     {116, nullptr, kLine, "Make sure to ENABLE zooming in the desktop's touchpad settings"},
     {117},
     {118, nullptr, kLine, "Make sure to ENABLE rotation in the desktop's touchpad settings"},
     {119},
     {120, nullptr, kLine},
     {161},
     {162},
     {159},
     {160, nullptr, kLine},
     {167},
     {168},
     {165},
     {166}}};
// A hint belongs to a single entry, not to the block it closes. For example 102, 103 and 100 come
// without one, and 101 carries both the line and kThreeFingerSwipes, so reordering a block means
// moving these along with its end.
const Category kTrackpadThree{
    "Three Finger Gestures",
    "",
    {{104},
     {163},
     {140},
     {139, nullptr, kLine,
      "Make sure to DISABLE Three Finger Dragging and Lookup in the desktop's touchpad settings"},
     {112, nullptr, kLine},
     {102},
     {103},
     {100},
     {101, nullptr, kLine, kThreeFingerSwipes},
     {155},
     {156},
     {153},
     {154, nullptr, kLine, kThreeFingerSwipes},
     {132},
     {138},
     {133, nullptr, kLine},
     {143},
     {142},
     {146},
     {145, nullptr, kLine},
     {197},
     {198}}};
const Category kTrackpadFour{
    "Four Finger Gestures",
    "",
    {{110},
     {169},
     {121, nullptr, kLine},
     {108},
     {107},
     {105},
     {106, nullptr, kLine, "Make sure to DISABLE Four Finger Swipes in the desktop's touchpad settings"},
     {194},
     {195, nullptr, kLine, kFourFingerPinch},
     {136},
     {137, nullptr, kLine}}};
const Category kTrackpadFive{"Five And More Finger Gestures",
                             "",
                             {{111},
                              {141, nullptr, kLine},
                              {200},
                              {201, nullptr, kLine},
                              {131},
                              {130},
                              {128},
                              {129, nullptr, kLine, kFourFingerPinch},
                              {151, nullptr, kLine},
                              {199}}};
// Type 164 brings a selector of its own, so choosing it is not handled by the standard operation
// that merely sets the tag.
const Category kTrackpadOwn{"Your Own Gestures", "", {{164, nullptr, false, nullptr, "showTapSequenceSelector"}}};
// Several types here also stand in the categories above: 157, 158, 182 and 183 under the single
// finger gestures, 174 under two, 112 under three, 121 under four and 141 under five. A tag is
// therefore not unique within the trackpad catalogue, and code that searches the tree by tag can
// meet more than one node for the same type.
const Category kTrackpadForce{"FORCE Trackpad Gestures",
                              "",
                              {{203, nullptr, kLine, "Note: this will also produce a left click"},
                               {157},
                               {158},
                               {182},
                               {183},
                               {186},
                               {187},
                               {184},
                               {185, nullptr, kLine},
                               {174},
                               {176},
                               {177, nullptr, kLine, kTwoFingerRightClicks},
                               {175},
                               {180},
                               {181, nullptr, kLine, kTwoFingerRightClicks},
                               {112},
                               {188},
                               {190, nullptr, kLine},
                               {170},
                               {191},
                               {193, nullptr, kLine},
                               {121},
                               {171, nullptr, kLine},
                               {141},
                               {172}}};

// ---- Magic Mouse (class 0)
const Category kMouseOne{"Single Finger Gestures",
                         "",
                         {{1},
                          {2},
                          {3, nullptr, kLine},
                          {23},
                          {24},
                          {32, nullptr, kLine},
                          {18},
                          {19, nullptr, kLine},
                          {34},
                          {33},
                          {35},
                          {36}}};
const Category kMouseTwo{
    "Two Finger Gestures",
    "",
    {{4},
     {44},
     {20, nullptr, kLine},
     {7},
     {8},
     {5},
     {6, nullptr, kLine},
     {14},
     {15, nullptr, kLine, "You can customize the pinching sensitivity in the advanced mouse settings!"},
     {16},
     {17}}};
const Category kMouseThree{"Three Finger Gestures",
                           "",
                           {{9},
                            {45},
                            {21, nullptr, kLine},
                            {13},
                            {12},
                            {10},
                            {11, nullptr, kLine},
                            {30},
                            {37},
                            {31, nullptr, kLine},
                            {42},
                            {41}}};
// The line after 25 sets it apart from the four entries that follow.
const Category kMouseFour{"Four Finger Gestures", "", {{25, nullptr, kLine}, {27}, {26}, {28}, {29}}};
const Category kMouseMoving{"Moving,Resizing and Custom Drawings", "", {{40}, {38}, {39}}};

// ---- Other triggers
const Category kOtherGeneral{"General",
                             "068-Tools@2x",
                             {{643, nullptr, false, nullptr, "showNamedTriggerSheet:"},
                              {654, nullptr, false, nullptr, "showConditionalActivationGroupActivatedSheet:"},
                              {655, nullptr, false, nullptr, "showConditionalActivationGroupDeactivatedSheet:"},
                              {641, nullptr, false, nullptr, "showSerialNumberSheet:"}}};
const Category kOtherWindowButtons{"Window Buttons & Click Actions",
                                   "zoom",
                                   {{613, "bigandsmallcursor@2x"},
                                    {600, "bigandsmallcursor@2x", kLine},
                                    {623, "153-Maximize@2x"},
                                    {614, "153-Maximize@2x"},
                                    {627, "153-Maximize@2x", kLine},
                                    {622, "close"},
                                    {621, "minimize"},
                                    {615, "zoom", kLine},
                                    {601, "close"},
                                    {602, "minimize"},
                                    {603, "zoom", kLine},
                                    {626, "close"},
                                    {625, "minimize"},
                                    {628, "zoom", kLine}}};
// The line after 661 splits the corners into two halves of six. The first half asks for a sheet
// through kSheetForGesture; the second half has no selector, so its entries fall to the standard
// operation.
const Category kOtherCorners{"Screen Corners",
                             "112-Monitor@2x",
                             {{609, "246-route@2x", false, nullptr, kSheetForGesture},
                              {610, "246-route@2x", false, nullptr, kSheetForGesture},
                              {611, "246-route@2x", false, nullptr, kSheetForGesture},
                              {612, "246-route@2x", false, nullptr, kSheetForGesture},
                              {660, "246-route@2x", false, nullptr, kSheetForGesture},
                              {661, "246-route@2x", kLine, nullptr, kSheetForGesture},
                              {664, "246-route@2x"},
                              {665, "246-route@2x"},
                              {666, "246-route@2x"},
                              {667, "246-route@2x"},
                              {662, "246-route@2x"},
                              {663, "246-route@2x"}}};
// These entries give nullptr for the icon to reach the later members by position; latin() turns
// that into a null string.
const Category kOtherBluetooth{"Bluetooth LE (experimental)",
                               "275-broadcast@2x",
                               {{616, nullptr, false, nullptr, kSheetForGesture},
                                {617, nullptr, false, nullptr, kSheetForGesture},
                                {618, nullptr, false, nullptr, kSheetForGesture},
                                {619, nullptr, false, nullptr, kSheetForGesture}}};
const Category kOtherEvents{
    "External Events",
    "283-Moon@2x",
    {{605, "283-Moon@2x"}, {606}, {607, "275-broadcast@2x", false, nullptr, "showReceiveNotificationSheet:"}}};

// Trigger classes with a constant of their own; the five trackpad classes appear as plain numbers
// in configuredArray, where they share one case.
constexpr qint64 kSiriRemoteClass = 8;
constexpr qint64 kTouchBarClass = 12;
constexpr qint64 kMagicMouseClass = 0;

// The context name must stay the same as the one in the translation files. When no translation is
// found, Qt returns the source text, so an entry still has a readable label. Changing a category
// name or hint in the tables changes its key and loses the translation stored under the old
// wording.
QString translated(const char* text)
{
    return QCoreApplication::translate("PVLSelectorItemGesture", text);
}

// For icon names and selectors, which are identifiers and must not be translated. A null pointer
// gives a null QString, so an omitted member leaves the node's field empty.
QString latin(const char* text)
{
    return text ? QString::fromLatin1(text) : QString();
}

// Builds one category: each table entry becomes a child node through gestureWithID, and the
// children are then placed under a root with the translated category name. For kTrackpadOwn this
// yields a root with a single child, tag 164 and selector "showTapSequenceSelector".
PVLSelectorItem root(const Category& category)
{
    QList<PVLSelectorItem> entries;
    entries.reserve(int(category.entries.size()));
    for (const Entry& e : category.entries)
        entries << PVLSelectorItemGesture::gestureWithID(e.type, latin(e.selector), latin(e.icon), e.separateNext,
                                                         e.details ? translated(e.details) : QString());
    return PVLSelectorItemGesture::gestureRootWithName(translated(category.name), entries, latin(category.icon));
}

// Takes pointers so that the constants are read in place. The result keeps the order of the
// argument list, which is the order of the categories in the catalogue.
QList<PVLSelectorItem> roots(std::initializer_list<const Category*> categories)
{
    QList<PVLSelectorItem> out;
    for (const Category* c : categories)
        out << root(*c);
    return out;
}

// The plug-in category, only while at least one bundle is loaded.
void appendPluginCategory(QList<PVLSelectorItem>& out)
{
    // The registry may be absent; the catalogue is then built without plug-ins rather than
    // failing.
    const pvl::PVLPluginRegistry* registry = pvl::PVLData::pluginRegistry();
    if (!registry)
        return;
    const QList<pvl::PVLPluginRegistry::TouchBarBundle> bundles = registry->touchBarPluginBundles();
    // Without this check an empty category root would be listed.
    if (bundles.isEmpty())
        return;
    QList<PVLSelectorItem> entries;
    for (const auto& bundle : bundles) {
        // itemWithName supplies the tag, the identifier and the name; the image passed is empty
        // because the bundle's icon is assigned on the next line.
        PVLSelectorItem entry =
            PVLSelectorItemGesture::itemWithName(bundle.pluginName, bundle.pluginIdentifier, QImage());
        entry.icon = bundle.pluginIcon;
        entries << entry;
    }
    out << PVLSelectorItemGesture::gestureRootWithName(translated("Touch Bar Plugins"), entries, QString());
}

} // namespace

// Every category gets the same tag, so roots can be recognised by it but are told apart by name.
// No selector or English name is set, since a root stands for a group and not for a trigger type.
PVLSelectorItem PVLSelectorItemGesture::gestureRootWithName(const QString& name, const QList<PVLSelectorItem>& children,
                                                            const QString& iconName)
{
    PVLSelectorItem node;
    node.tag = kCategoryRootTag;
    node.children = children;
    node.actionName = name;
    node.iconName = iconName;
    return node;
}

// The full form that the shorter overloads in the header forward to. It stores the localized name
// and the English one side by side. The type is not checked against any table: an unknown number
// still gives a node, with whatever names PVLData returns for it.
PVLSelectorItem PVLSelectorItemGesture::gestureWithID(qint64 type, const QString& selector, const QString& iconName,
                                                      bool separateNext, const QString& details)
{
    PVLSelectorItem node;
    node.tag = type;
    // The separator is a layout element, so its label comes from this class's own translations and
    // not from the trigger names in PVLData.
    if (type == kVisualSeparator) {
        node.actionName = translated("Visual Separator");
        node.englishOriginal = QLatin1String("");
    } else {
        node.actionName = pvl::PVLData::getGestureNameForID(type);
        node.englishOriginal = pvl::PVLData::getEnglishGestureNameForID(type, true);
    }
    node.selector = selector;
    node.iconName = iconName;
    node.separateNext = separateNext;
    node.details = details;
    return node;
}

// All plug-in entries share tag 657, so itemIdentifier is what distinguishes one plug-in from
// another.
PVLSelectorItem PVLSelectorItemGesture::itemWithName(const QString& name, const QString& identifier, const QImage& icon)
{
    PVLSelectorItem node;
    node.tag = kTouchBarPlugin;
    node.itemIdentifier = identifier;
    const pvl::PVLPluginRegistry* registry = pvl::PVLData::pluginRegistry();
    // An absent registry and an unnamed bundle both lead to an empty string here, so the next line
    // needs a single test to fall back to the given name.
    const QString registered = registry ? registry->pluginNameForBundleIdentifier(identifier) : QString();
    node.actionName = registered.isEmpty() ? name : registered;
    node.icon = icon;
    return node;
}

// Chooses the tables for a trigger class. The flag matters for the Siri Remote alone: the new
// window gets two categories, the legacy one three. Each call builds the tree anew, so callers own
// what they get and may change it.
QList<PVLSelectorItem> PVLSelectorItemGesture::configuredArray(qint64 triggerClass, bool usingNewUI)
{
    switch (triggerClass) {
    case kTouchBarClass: {
        QList<PVLSelectorItem> out = roots({&kTouchBarButtons, &kTouchBarWidgets, &kTouchBarGestures});
        // Appended between the fixed categories and the separator, so with plug-ins loaded the
        // list has five roots and without them four, and the separator stays last in both cases.
        appendPluginCategory(out);
        out << root(kSeparatorCategory);
        return out;
    }
    case kSiriRemoteClass:
        if (usingNewUI)
            return roots({&kSiriButtons, &kSiriTouchpad});
        return roots({&kSiriMouse, &kSiriButtons, &kSiriTouchpad});
    // These five classes share one catalogue, including the Force Touch category. A new trackpad
    // class must be added here, or it falls to the default case and gets an empty list.
    case -20:
    case 1:
    case 4:
    case 5:
    case 6:
        return roots({&kTrackpadOne, &kTrackpadTwo, &kTrackpadThree, &kTrackpadFour, &kTrackpadFive, &kTrackpadOwn,
                      &kTrackpadForce, &kSeparatorCategory});
    case kMagicMouseClass:
        return roots({&kMouseOne, &kMouseTwo, &kMouseThree, &kMouseFour, &kMouseMoving, &kSeparatorCategory});
    default:
        return {};
    }
}

QList<PVLSelectorItem> PVLSelectorItemGesture::configuredArrayForGesture(const Gesture* row, bool usingNewUI)
{
    if (!row)
        return {};
    // Despite its name, isTouchpad() is used as a number here: its value is the trigger class, for
    // example 8 for the Siri Remote, not a yes or no.
    return configuredArray(row->isTouchpad(), usingNewUI);
}

// Both arguments are ignored. The function is static, so it hides the base version rather than
// overriding it: a call written with PVLSelectorItemGesture still yields the catalogue of the
// row's class, and the caller must name this class to get the other triggers.
QList<PVLSelectorItem> PVLSelectorItemOther::configuredArrayForGesture(const Gesture*, bool)
{
    return roots({&kOtherGeneral, &kOtherWindowButtons, &kOtherCorners, &kOtherBluetooth, &kOtherEvents});
}
