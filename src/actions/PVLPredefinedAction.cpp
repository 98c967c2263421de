// The predefined-action catalogue as data: the categories in their order with the
// condition under which each is offered, the members of each with the condition under
// which each is offered, and the per-number tables of operations, icons and alternative
// names.

#include "actions/PVLPredefinedAction.h"

#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "model/PVLData.h"

#include <QCoreApplication>

#include <initializer_list>

namespace {

// When a category or a member is offered.
enum class When : quint8
{
    // The condition of a member that names none. A new value here needs a case in offered(), which
    // answers false for a value it does not handle.
    Always,
    From1010, // 10.10 and later
    Before1010,
    From1011,
    From1012,
    From1014,
    MouseOrKeyboard, // trigger class 0 (Magic Mouse) or 9 (keyboard shortcut)
    NewUI, // only for the current preferences window
};

// One entry of a category. {5} leaves the condition at Always, while {201, W::From1012} sets it.
// The same number may stand in several categories: 160 is in three of them.
struct Member
{
    qint64 action;
    When when = When::Always;
};

// The "System Functionality" category has one list per kind of system (and one for the
// Leap triggers); every other category one list with conditions.
enum class ListKind : quint8
{
    // Plain uses the category's own members. SystemFunctions ignores them and asks
    // systemFunctions() for the list, which is why that row of the table has an empty one.
    Plain,
    SystemFunctions
};

// One row of the catalogue, turned by categoryRoot into a heading with its children. The rows are
// constant data; what depends on the system or the trigger is decided each time a list is built.
struct Category
{
    // The English name is also the key for the translation, and categoryRoot compares it to find
    // the screenshot category. A changed spelling affects both.
    const char* name;
    const char* icon;
    const char* iconBefore1010; // null: the same icon
    // Tested before the members: if it fails, the whole category is left out, whatever its
    // members' own conditions say.
    When when;
    ListKind kind;
    // A list of this kind does not own its entries. They live as long as the table because the row
    // is initialized directly from the braces; a list assigned later from a temporary would be
    // left pointing at nothing.
    std::initializer_list<Member> members;
};

constexpr qint64 kLeapClass = 10;
constexpr qint64 kKeyboardClass = 9;
constexpr qint64 kSiriRemoteClass = 8;
// Also the class that configuredArrayForGesture passes when it has no row, so a list built without
// a gesture contains the member for mouse or keyboard triggers.
constexpr qint64 kMagicMouseClass = 0;
// The member whose label categoryRoot replaces for triggers other than keyboard shortcuts.
constexpr qint64 kToggleProgram = 101;

using W = When;

// Members of the system-functions category, by kind of system.
const std::initializer_list<Member> kSystemFunctionsLeap = {{5},   {6},   {8},   {115}, {45}, {122},
                                                            {200}, {116}, {117}, {46},  {142}};
const std::initializer_list<Member> kSystemFunctions1011 = {{5},
                                                            {165},
                                                            {196},
                                                            {6},
                                                            {8},
                                                            {115},
                                                            {45},
                                                            {122},
                                                            {200},
                                                            {197},
                                                            {116},
                                                            {117},
                                                            {46},
                                                            {163},
                                                            {164},
                                                            {202},
                                                            {113},
                                                            {114},
                                                            {201, W::From1012},
                                                            {257, W::From1012},
                                                            {173, W::From1012}};
const std::initializer_list<Member> kSystemFunctions1010 = {{5},   {6},   {8},   {115}, {45}, {122},
                                                            {200}, {116}, {117}, {46},  {202}};
// The 10.10 list with 169 added. From 10.10 on that number is offered in the screenshot category,
// which older systems do not get.
const std::initializer_list<Member> kSystemFunctionsOlder = {{5},   {6},   {8},   {115}, {45},  {122},
                                                             {200}, {116}, {117}, {46},  {169}, {202}};

// The categories in their order. The Siri Remote category goes in front of the others.
const Category kCategories[] = {
    {"Siri Remote Mouse Control", "908-target-toolbar", nullptr, W::From1010, ListKind::Plain, {{166}}},
    {"Send Keyboard Shortcut", "307-ABC", nullptr, W::From1010, ListKind::Plain, {{264}}},
    {"Touch Bar Related Actions",
     "908-target-toolbar",
     nullptr,
     W::From1010,
     ListKind::Plain,
     {{188}, {190}, {191}, {205}, {189}}},
    {"Auxilliary Actions",
     "068-Tools@2x",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{-1}, {0}, {129}, {144}, {150}, {160}, {255}, {254}, {256}}},
    {"PVL Related Actions",
     "pvl@2x",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{55}, {101}, {56}, {105}, {139}, {258}, {160}, {161}, {168}, {248}}},
    {"Mouse Click Actions",
     "mouseclick@2x",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{3}, {4}, {54}, {1}, {87}, {88}, {2}, {149}, {111}, {119}}},
    {"Other Mouse Actions",
     "mouseicon@2x",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{272}, {123}, {126}, {140}, {153}, {154}, {155}, {160}, {166}, {68, W::MouseOrKeyboard}}},
    {"Controlling Other Applications",
     "125-Megaphone@2x",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{128},
      {124},
      {162},
      {125},
      {49},
      {204},
      {177},
      {195},
      {172},
      {10},
      {137},
      {246},
      {206},
      {136},
      {138},
      {157},
      {176}}},
    {"Screenshots", "119-Camera@2x", nullptr, W::From1010, ListKind::Plain, {{263, W::From1014}, {171}, {169}, {170}}},
    {"System Functionality", "apple", nullptr, W::Always, ListKind::SystemFunctions, {}},
    {"Navigating Spaces / Desktops",
     "apple",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{113}, {114}, {207}, {208}, {209}, {210}, {211}, {212}, {213}, {214}, {215}, {226},
      {227}, {228}, {229}, {230}, {231}, {232}, {151}, {152}, {216}, {217}, {218}, {219},
      {220}, {222}, {223}, {224}, {225}, {236}, {237}, {238}, {239}, {240}, {241}, {242}}},
    {"Window Interaction",
     "153-Maximize@2x",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{251, W::From1010}, {99}, {100}, {102}, {106}, {107}, {247, W::From1010}, {112}, {50}}},
    {"Window Resize & Move",
     "left",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{251},
      {168},
      {267},
      {268},
      {269},
      {270},
      {74},
      {73},
      {17},
      {18},
      {96},
      {95},
      {19},
      {20},
      {21},
      {48},
      {47},
      {97},
      {98},
      {90},
      {92},
      {91},
      {93},
      {108},
      {109},
      {110},
      {174},
      {175},
      {84},
      {163, W::From1011},
      {164, W::From1011}}},
    {"Keyboard Keys",
     "307-ABC",
     "243-Command@2x",
     W::Always,
     ListKind::Plain,
     {{189}, {128}, {24}, {198}, {25}, {199}, {22}, {23}, {27}, {26},  {28},  {29},  {120}, {121}, {259}, {260},
      {261}, {262}, {31}, {32},  {60}, {61},  {63}, {64}, {62}, {130}, {131}, {132}, {133}, {134}, {135}, {194}}},
    {"Modifier Keys",
     "243-Command@2x",
     nullptr,
     W::From1010,
     ListKind::Plain,
     {{178}, {179}, {180}, {181}, {182}, {183}, {184}, {185}, {186}, {187}}},
    {"System Actions",
     "112-Monitor@2x",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{14}, {13}, {15}, {9}, {158}, {159}, {16}, {85}, {156}}},
    {"Utility Actions",
     "085-Connect@2x",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{249}, {203}, {250}, {59}, {118}, {265}, {86}, {58}, {94}, {167}, {16}, {85}, {127}, {266}, {271, W::NewUI}}},
    {"Mimicking Standard Gestures",
     "292-HighFive@2x",
     nullptr,
     W::Always,
     ListKind::Plain,
     {{11, W::Before1010}, {12, W::Before1010}, {77}, {78}}},
};
// An index into kCategories, not a name. The Siri Remote row has to stay first; a row put in front
// of it would be hidden from other triggers in its place.
constexpr size_t kSiriRemoteCategory = 0;

// The legacy window's configuration operation of a number, wherever it occurs.
const std::pair<qint64, const char*> kSelectors[] = {
    {49, "chooseLaunchApp:"},
    {59, "showURLSheet:"},
    {118, "showPasteCustomTextSheet:"},
    {119, "showCustomClickSheet:"},
    {124, "showMenubarClickSheet:"},
    {128, "showSendShortcutToAppSheet:"},
    {129, "showDelaySheet:"},
    {136, "showDistributedNotificationSheet:"},
    {137, "showTerminalCommandSheet:"},
    {138, "chooseWorkflow:"},
    {139, "showPresetSheet:"},
    {144, "showDisableGestureRecognitionSheet:"},
    {153, "showMousePositionSheet:"},
    {157, "chooseOpenAppWithApp:"},
    {159, "chooseUnlockScreenPassword:"},
    {162, "showContextMenuClickSheet:"},
    {168, "selectSnapArea"},
    {169, "showScreenshotConfigurator:"},
    {172, "showAppleScriptSheet:"},
    {176, "chooseOpenFolderWithApp:"},
    {177, "chooseShowHideApp:"},
    {195, "showAppleScriptSheetBackground:"},
    {205, "showOpenTouchBarGroupSheet:"},
    {206, "showShellTaskConfigurator:"},
    {246, "showTerminalCommandSheetBlocking:"},
    {248, "selectNamedTriggerSheet:"},
    {249, "showFloatingHTMLConfigurator:"},
    {250, "showCustomPasteConfigurator:"},
    {251, "showCustomMoveResizeConfigurator:"},
    {254, "configureHUDAction:"},
    {255, "configureHapticFeedbackAction:"},
    {258, "showTogglePresetSheet:"},
    {268, "showSaveWindowLayoutSheet:"},
};

// Image names, wherever the number occurs.
struct IconNumbers
{
    // The table is grouped by image because many numbers share one: 77 and 113 both use
    // "266-TabLeft@2x". The name is handed on exactly as written, with or without an extension.
    const char* icon;
    std::initializer_list<qint64> numbers; // an aggregate member: its array lives as long
};
const IconNumbers kIcons[] = {
    {"061-Delete@2x", {-1, 191}},
    {"apple", {0}},
    {"270-FourColumn@2x.png", {5, 6, 165, 196}},
    {"074-Dashboard@2x", {8, 126}},
    {"logout", {9, 15, 158}},
    {"048-SmilieHappyAlt@2x", {10, 167}},
    {"055-ZoomIn@2x", {11, 117}},
    {"054-ZoomOut@2x", {12}},
    {"283-Moon@2x", {13, 14, 201}},
    {"164-glasses-2@2x", {16}},
    {"leftwithoutresizing", {17}},
    {"rightwithoutresizing", {18}},
    {"left", {19, 163}},
    {"right", {20, 164}},
    {"max", {21, 197}},
    {"126-Mute@2x", {22}},
    {"133-PlayCircle@2x", {23}},
    {"124-SoundHigh@2x", {24, 198}},
    {"123-SoundLow@2x", {25, 199}},
    {"131-RewindCircle@2x", {26}},
    {"202-ForwardButton@2x", {27}},
    {"041-Lightbulb@2x", {28, 29, 31, 32, 120, 121, 257, 259, 260, 261, 262}},
    {"112-Monitor@2x.png", {45}},
    {"269-NineColumn@2x", {46, 115, 142}},
    {"next", {47, 151}},
    {"maxnext", {48}},
    {"212-action2@2x",
     {49, 157, 172, 176, 195, 205, 207, 208, 209, 210, 211, 212, 213, 214, 215, 226, 227, 228, 229, 230, 231, 232}},
    {"148-Shrink@2x", {50}},
    {"155-Revert@2x", {55}},
    {"134-Power@2x.png", {56, 247}},
    {"089-Binoculars@2x", {58}},
    {"085-Connect@2x", {59, 190, 249}},
    {"beginningofpage", {60}},
    {"endofpage", {61}},
    {"002-HomeAlt@2x", {62}},
    {"trackpadmode@2x", {68}},
    {"153-Maximize@2x", {73, 251}},
    {"149-Fit@2x", {74}},
    {"266-TabLeft@2x", {77, 113}},
    {"267-TabRight@2x", {78, 114}},
    {"oldsize", {84}},
    {"056-PlusCircle@2x", {85}},
    {"27-circle-o@2x", {86, 265}},
    {"topleft", {90}},
    {"bottomleft", {91}},
    {"topright", {92}},
    {"bottomright", {93}},
    {"98-palette@2x", {94}},
    {"bottom", {95}},
    {"top", {96}},
    {"center", {97}},
    {"centernext", {98}},
    {"overview", {99, 100}},
    {"132-PauseCircle@2x", {101}},
    {"close", {102}},
    {"95-equalizer@2x", {105}},
    {"minimize", {106}},
    {"zoom", {107}},
    {"leftthird", {108}},
    {"middlethird", {109}},
    {"rightthird", {110}},
    {"fullscreen", {112}},
    {"06-magnify@2x", {116}},
    {"340-WorkOrder@2x", {118, 203, 250}},
    {"038-Callout@2x", {122, 200}},
    {"bigandsmallcursor@2x", {123}},
    {"triggermenubar@2x", {124}},
    {"261-Justified@2x", {125}},
    {"161-Photos@2x", {127, 266}},
    {"243-Command@2x", {128}},
    {"014-Clock@2x", {129, 144}},
    {"275-broadcast@2x", {136}},
    {"255-CommandLine@2x", {137, 206, 246}},
    {"042-Loading@2x", {138}},
    {"156-Cycle@2x", {139, 258}},
    {"arrowright", {152}},
    {"246-route@2x", {153}},
    {"72-pin@2x", {154}},
    {"158-Restore@2x", {155}},
    {"711-trash@2x", {156}},
    {"210-Exit@2x", {159}},
    {"830-pencil@2x", {160}},
    {"contextmenu@2x", {162}},
    {"908-target-toolbar", {166, 188, 264}},
    {"767-photo-1@2x", {168, 216, 217, 218, 219, 220, 222, 223, 224, 225, 236, 237, 238, 239, 240, 241, 242}},
    {"119-Camera@2x", {169, 170, 171, 263}},
    {"121-Mic@2x", {173}},
    {"lefttwothird", {174}},
    {"righttwothird", {175}},
    {"272-windows@2x", {177, 204}},
    {"792-tv@2x", {202}},
    {"307-ABC", {248}},
    {"787-browser-windows@2x", {267, 268, 269, 270}},
    {"music_mixer", {271}},
};

// Other names the picker's search matches.
const std::pair<qint64, const char*> kAlternativeNames[] = {
    {49, "Open Application"},
    {203, "Show Clipboard Manager"},
    {251, "Snap to custom position"},
};

// The facts that the conditions depend on, gathered once in configuredArray and passed down
// unchanged, so a whole list is judged by the same values.
struct Context
{
    qint64 triggerClass;
    bool usingNewUI;
    PVLPredefinedAction::System system;
};

// Decides for categories and members alike. Each system condition reads one flag and does not
// derive it from the others, so a System for 10.12 must have the flags for 10.10 and 10.11 set as
// well.
bool offered(When when, const Context& c)
{
    switch (when) {
    case W::Always:
        return true;
    case W::From1010:
        return c.system.atLeast1010;
    case W::Before1010:
        // The exact opposite of From1010, so of two entries with these conditions one is always
        // offered and the other is not.
        return !c.system.atLeast1010;
    case W::From1011:
        return c.system.atLeast1011;
    case W::From1012:
        return c.system.atLeast1012;
    case W::From1014:
        return c.system.atLeast1014;
    case W::MouseOrKeyboard:
        return c.triggerClass == kMagicMouseClass || c.triggerClass == kKeyboardClass;
    case W::NewUI:
        return c.usingNewUI;
    }
    // Reached only by a value without a case above; such an entry stays hidden.
    return false;
}

// Looks the English text up in the "PVLPredefinedAction" context, which has to match the one in
// the translation data. Where no translation is found, Qt returns the English text itself.
QString translated(const char* text)
{
    return QCoreApplication::translate("PVLPredefinedAction", text);
}

// The Leap class is tested first, so it gets its list on any system. The system tests then run
// from new to old: a 10.11 system also counts as at least 10.10, and the reverse order would give
// it the older list. The returned list refers to the tables above, which last as long as the
// program.
std::initializer_list<Member> systemFunctions(const Context& c)
{
    if (c.triggerClass == kLeapClass)
        return kSystemFunctionsLeap;
    if (c.system.atLeast1011)
        return kSystemFunctions1011;
    if (c.system.atLeast1010)
        return kSystemFunctions1010;
    return kSystemFunctionsOlder;
}

// Builds the heading of one category with a node for each member offered in this context, in table
// order. The caller has already tested the category's own condition. If no member passes, the
// heading is still returned, without children.
PVLSelectorItem categoryRoot(const Category& category, const Context& c)
{
    QList<PVLSelectorItem> nodes;
    const std::initializer_list<Member> members =
        category.kind == ListKind::SystemFunctions ? systemFunctions(c) : category.members;
    for (const Member& m : members) {
        if (!offered(m.when, c))
            continue;
        // The node is a fresh value, so the label set below changes this list only. Just the
        // displayed name is replaced; the tag, the English original and the icon stay those of the
        // action.
        PVLSelectorItem node = PVLPredefinedAction::nodeForAction(m.action);
        // Outside keyboard shortcuts the toggle says what it does now.
        if (m.action == kToggleProgram && c.triggerClass != kKeyboardClass)
            node.actionName = translated("(Enable) / DISABLE Pivolan");
        nodes << node;
    }
    // The screenshot category keeps its English name.
    const bool screenshots = qstrcmp(category.name, "Screenshots") == 0;
    // The older icon is used only before 10.10 and only where one is given. "Keyboard Keys" is the
    // one row that has it: "243-Command@2x" before 10.10 and "307-ABC" after.
    const char* icon = !c.system.atLeast1010 && category.iconBefore1010 ? category.iconBefore1010 : category.icon;
    return PVLPredefinedAction::predefinedActionRootWithName(
        screenshots ? QLatin1String(category.name) : translated(category.name), nodes, QLatin1String(icon));
}

} // namespace

PVLPredefinedAction::System PVLPredefinedAction::System::fromDelegate(const PivolanAppDelegate* d)
{
    // Without a delegate the result is a System with its default values.
    if (!d)
        return {};
    // Filled by position, so the order must match the members of System: Yosemite is 10.10, El
    // Capitan 10.11, Sierra 10.12 and Mojave 10.14.
    return {d->runningOnYosemite(), d->runningOnElCapitan(), d->runningOnSierra(), d->runningOnMojave()};
}

// Searches the table from the top. An empty result means that the number has no configuration
// operation: 195 gives "showAppleScriptSheetBackground:", while 5 gives nothing.
QString PVLPredefinedAction::selectorForAction(qint64 action)
{
    for (const auto& [number, selector] : kSelectors)
        if (number == action)
            return QLatin1String(selector);
    return {};
}

// Goes through the images and the numbers under each; the first image that lists the number wins,
// so a number entered twice keeps the earlier one. 164 gives "right", while 3 is not listed and
// gives an empty name.
QString PVLPredefinedAction::iconNameForAction(qint64 action)
{
    for (const auto& [icon, numbers] : kIcons)
        for (qint64 n : numbers)
            if (n == action)
                return QLatin1String(icon);
    return {};
}

// The name is translated at each call, not when the table is built, so it follows the translation
// installed at that moment. Most numbers have no entry and give an empty string.
QString PVLPredefinedAction::alternativeNameForAction(qint64 action)
{
    for (const auto& [number, name] : kAlternativeNames)
        if (number == action)
            return translated(name);
    return {};
}

// Makes a heading rather than an action: the shared root tag stands where an action has its
// number, and neither a selector nor an English original is set.
PVLSelectorItem PVLPredefinedAction::predefinedActionRootWithName(const QString& name,
                                                                  const QList<PVLSelectorItem>& children,
                                                                  const QString& iconName)
{
    PVLSelectorItem root;
    root.tag = kCategoryRootTag;
    root.actionName = name;
    root.children = children;
    root.iconName = iconName;
    return root;
}

// Makes the node of one action. Both names are looked up by number in PVLData; the selector, the
// icon and the alternative name are taken as the caller gives them, and empty ones are allowed.
PVLSelectorItem PVLPredefinedAction::predefinedActionWithID(qint64 action, const QString& selector,
                                                            const QString& iconName,
                                                            const QString& alternativeActionName)
{
    PVLSelectorItem node;
    node.tag = action;
    node.actionName = pvl::PVLData::getActionNameForID(action);
    node.englishOriginal = pvl::PVLData::getEnglishActionNameForID(action);
    node.selector = selector;
    node.iconName = iconName;
    node.alternativeActionName = alternativeActionName;
    return node;
}

// Combines the three table lookups. The node depends on the number alone, so an action that stands
// in several categories gets the same icon and selector in each.
PVLSelectorItem PVLPredefinedAction::nodeForAction(qint64 action)
{
    return predefinedActionWithID(action, selectorForAction(action), iconNameForAction(action),
                                  alternativeNameForAction(action));
}

// Returns the headings to offer for a trigger, in table order. A few trigger types have a fixed
// short list, chosen before anything else; for them the class, the system and the kind of window
// make no difference.
QList<PVLSelectorItem> PVLPredefinedAction::configuredArray(qint64 triggerType, qint64 triggerClass, bool usingNewUI,
                                                            const System& system)
{
    // The Magic Mouse's touch-top triggers only move, resize or record.
    if (triggerType == 38 || triggerType == 39 || triggerType == 40) {
        // These numbers are named directly, so no condition is applied to them, and the heading
        // has no icon.
        return {predefinedActionRootWithName(translated("Window Resize & Move, Custom Gestures"),
                                             {nodeForAction(74), nodeForAction(73), nodeForAction(160)}, QString())};
    }
    // The Touch Bar's script slider runs a background script only.
    if (triggerType == 638)
        return {predefinedActionRootWithName(translated("Custom Slider Actions"), {nodeForAction(195)}, QString())};
    const Context c{triggerClass, usingNewUI, system};
    QList<PVLSelectorItem> roots;
    for (size_t i = 0; i < std::size(kCategories); ++i) {
        const Category& category = kCategories[i];
        // The class test is an extra one: a Siri Remote trigger still has to pass the row's own
        // condition, 10.10 or later. For a keyboard trigger the list therefore starts with "Send
        // Keyboard Shortcut", or before 10.10 with "Auxilliary Actions".
        if (i == kSiriRemoteCategory && triggerClass != kSiriRemoteClass)
            continue;
        if (offered(category.when, c))
            roots << categoryRoot(category, c);
    }
    return roots;
}

QList<PVLSelectorItem> PVLPredefinedAction::configuredArrayForGesture(const Gesture* row, bool usingNewUI)
{
    // No row counts as type 0, which has no fixed list, so the general catalogue is returned.
    const qint64 type = row ? row->gestureType() : 0;
    // The value is used as the number of the trigger class, not as a yes or no.
    const qint64 triggerClass = row ? row->isTouchpad() : 0;
    // The system flags are read anew at each call from the shared delegate; fromDelegate also
    // accepts a null one.
    return configuredArray(type, triggerClass, usingNewUI, System::fromDelegate(PivolanAppDelegate::shared()));
}

// Maps action numbers to image names by building the list for no gesture in the current window and
// collecting its children. Only numbers offered there are included: 142, which stands in the Leap
// list alone, is missing even though it has an icon.
QHash<qint64, QString> PVLPredefinedAction::actionIconNames()
{
    // An action found in several categories is inserted more than once, which changes nothing,
    // because its icon depends only on its number. Actions without an icon get no entry, so a
    // lookup for them finds nothing instead of an empty name.
    QHash<qint64, QString> icons;
    for (const PVLSelectorItem& root : configuredArrayForGesture(nullptr, true))
        for (const PVLSelectorItem& node : root.children)
            if (!node.iconName.isEmpty())
                icons.insert(node.tag, node.iconName);
    return icons;
}
