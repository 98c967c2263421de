/*
 * Decides what the status menu contains, without touching any widget. PVLStatusMenuRows walks the
 * constant table kRows from top to bottom, isShown drops the entries the state rules out, and
 * makeRow turns the others into rows with their texts, pictures and enabled flag. The contents of
 * the three disable items are not in the table but in PVLDisableMenuItems, which
 * PVLReflectDisabledState rewrites and makeRow copies from. A submenu entry belongs to the last
 * top-level entry before it, so the order of the table is part of its meaning.
 */
#include "app/statusmenu/PVLStatusMenuModel.h"

#include "model/vocabulary/PVLFormat.h"
#include "model/vocabulary/PVLLocalization.h"

#include <span>

namespace {

using Target = PVLStatusMenuTarget;

// When a row is part of the menu.
enum class Shown : quint8
{
    Always,
    WhileSecureInput,
    CurrentPreferences, // the current preferences window exists on this system
    LegacyPreferences, // earlier systems: only the legacy preferences window
    OldUISwitch, // with the current preferences, while the new UI is in use
    NewUISwitch, // with the current preferences, while the old UI is in use
    WhileSnapAreas,
    WhileClipboardManagerUsed,
    WhileTouchBarStripAvailable, // a check item showing whether the strip is on
};

// Where a row's title comes from.
enum class Title : quint8
{
    Fixed, // the localised text of the table (none for a separator)
    SecureInput,
    ConfigurationVersion,
    PreferencesVersion,
    DisableSubmenu,
    Disabler,
    DisablerPerApp,
    DisablerClipboard,
};

// One entry of the table. Which fields count depends on the title kind: the disable items take
// their text, action and picture from the state, so those columns are empty for them.
struct RowSpec
{
    int level; // 0: the menu; 1: the submenu of the last row of level 0
    const char* text; // nullptr with Title::Fixed: a separator
    Title title;
    const char* action;
    Target target;
    const char* image;
    int imageSize; // square, in points; 0: the image's own size
    Shown shown;
    // PVLStatusMenu::fillMenu makes a submenu only for a row with a submenu title, so an entry
    // followed by level 1 entries needs one here, or Title::DisableSubmenu, for which makeRow
    // supplies it.
    const char* submenuTitle = nullptr;
    const char* toolTip = nullptr;
};

constexpr const char* kDisableFor = " Disable PVL for ...";
constexpr const char* kEnableFor = " Enable PVL for ...";
constexpr const char* kPause = "pausePVL";
constexpr const char* kPlay = "NSPlayTemplate";
constexpr const char* kAction = "NSActionTemplate";

// The status menu, top to bottom. Every image of the menu is a template image.
constexpr RowSpec kRows[] = {
    {0, nullptr, Title::Fixed, nullptr, Target::Delegate, nullptr, 0, Shown::Always},
    {0, "Secure input activated by: %@ (PID: %ld). Limited shortcut functionality.", Title::SecureInput,
     "showSecureInputInfo", Target::Delegate, "NSLockLockedTemplate", 0, Shown::WhileSecureInput},
    {0, nullptr, Title::Fixed, nullptr, Target::Delegate, nullptr, 0, Shown::WhileSecureInput},
    {0, "%@ (Version: %@ | %@)", Title::ConfigurationVersion, "showWindow:", Target::Delegate, kAction, 0,
     Shown::CurrentPreferences},
    {0, "Preferences (Version: %@ | %@)", Title::PreferencesVersion, "showWindow:", Target::Delegate, kAction, 0,
     Shown::LegacyPreferences},
    {0, "Old Configuration UI", Title::Fixed, "showOldPreferences", Target::Delegate, kAction, 0, Shown::OldUISwitch},
    {0, "New Preferences UI", Title::Fixed, "showNewPreferences", Target::Delegate, kAction, 0, Shown::NewUISwitch},
    {0, nullptr, Title::Fixed, nullptr, Target::Delegate, nullptr, 0, Shown::Always},
    {0, nullptr, Title::Fixed, nullptr, Target::Delegate, nullptr, 0, Shown::Always},
    {0, " Release Notes & Documentation", Title::Fixed, nullptr, Target::Delegate, "724-info@2x", 20, Shown::Always,
     "Release Notes"},
    {1, "Documentation", Title::Fixed, "showDocumentation:", Target::Delegate, "739-question@2x", 20, Shown::Always},
    {1, "Stable Version Release Notes", Title::Fixed, "stableReleaseNotes", Target::Delegate, "724-info@2x", 20,
     Shown::Always},
    {0, nullptr, Title::Fixed, nullptr, Target::Delegate, nullptr, 0, Shown::Always},
    {0, " Community & Feedback", Title::Fixed, nullptr, Target::Delegate, "124-bullhorn", 20, Shown::Always,
     "Community & Feedback"},
    {1, "Pivolan Community Forum (Feedback/Questions/Bugs)", Title::Fixed, "reportBug", Target::Delegate,
     "124-bullhorn", 20, Shown::Always},
    {1, nullptr, Title::Fixed, nullptr, Target::Delegate, nullptr, 0, Shown::Always},
    {1, " Visit My Website/Blog", Title::Fixed, "openWebsite:", Target::Delegate, "248-sign", 20, Shown::Always},
    {1, "Follow Me On Twitter", Title::Fixed, "followMeOnTwitter:", Target::Delegate, "209-twitter", 20, Shown::Always},
    {0, nullptr, Title::Fixed, nullptr, Target::Delegate, nullptr, 0, Shown::Always},
    {0, " Snap Areas (Advanced Feature)", Title::Fixed, nullptr, Target::Delegate, "HLVMenubarIcon", 0,
     Shown::WhileSnapAreas, "Snap Areas"},
    {1, "Create New Snap Area (Use Active Window As Template)", Title::Fixed,
     "createDragPointFromCurrentlyActiveWindow", Target::DragPointWC, "addimage", 15, Shown::Always},
    {1, "Edit Snap Areas", Title::Fixed, "editSnappingPoints", Target::DragPointWC, "169-Pencil@2x", 15, Shown::Always},
    {1, "Show Snap Area Instructions", Title::Fixed, "showSnapAreaHelp:", Target::Delegate, "questionmark", 15,
     Shown::Always},
    {1, "Show Snap Area Settings", Title::Fixed, "showSnapAreaSettings", Target::Delegate, kAction, 15, Shown::Always},
    {0, nullptr, Title::Fixed, nullptr, Target::Delegate, nullptr, 0, Shown::WhileTouchBarStripAvailable},
    {0, "Touch Bar Strip", Title::Fixed, "toggleTouchBarStrip:", Target::Delegate, nullptr, 0,
     Shown::WhileTouchBarStripAvailable},
    {0, nullptr, Title::Fixed, nullptr, Target::Delegate, nullptr, 0, Shown::Always},
    {0, nullptr, Title::DisableSubmenu, nullptr, Target::Delegate, kPause, 20, Shown::Always},
    {1, nullptr, Title::Disabler, nullptr, Target::Delegate, nullptr, 20, Shown::Always},
    {1, nullptr, Title::DisablerPerApp, nullptr, Target::Delegate, nullptr, 20, Shown::Always},
    {1, nullptr, Title::DisablerClipboard, nullptr, Target::Delegate, nullptr, 20, Shown::WhileClipboardManagerUsed},
    {0, nullptr, Title::Fixed, nullptr, Target::Delegate, nullptr, 0, Shown::Always},
    {0, "Restart Pivolan", Title::Fixed, "restartApp:", Target::Delegate, nullptr, 0, Shown::Always},
    {0, "Quit Pivolan", Title::Fixed, "actionQuit:", Target::Delegate, nullptr, 0, Shown::Always, nullptr,
     "Click to Quit this App"},
};

bool isShown(Shown shown, const PVLStatusMenuState& s)
{
    // Either flag is enough for the current preferences window, so exactly one of the two version
    // rows is in a menu.
    const bool currentPreferences = s.runningOnMojave || s.runningOnHighSierra;
    switch (shown) {
    case Shown::Always:
        return true;
    case Shown::WhileSecureInput:
        return s.secureInput.has_value();
    case Shown::CurrentPreferences:
        return currentPreferences;
    case Shown::LegacyPreferences:
        return !currentPreferences;
    case Shown::OldUISwitch:
        return currentPreferences && s.useNewUI;
    // runningOnHighSierra is needed here as well: with only runningOnMojave set and useNewUI
    // false, neither switch row is shown.
    case Shown::NewUISwitch:
        return currentPreferences && !s.useNewUI && s.runningOnHighSierra;
    case Shown::WhileSnapAreas:
        return s.dragPointsEnabled;
    case Shown::WhileClipboardManagerUsed:
        return s.clipboardManagerUsed;
    case Shown::WhileTouchBarStripAvailable:
        return s.touchBarStripAvailable;
    }
    return false;
}

QString localized(const char* english)
{
    return pvl::localizedString(english);
}

// Finds the item behind one of the three disable rows. Other titles give null, so makeRow
// dereferences the result only in the cases of those three.
const PVLDisableMenuItem* disableItem(Title title, const PVLStatusMenuState& s)
{
    switch (title) {
    case Title::Disabler:
        return &s.disableItems.pvlDisabler;
    case Title::DisablerPerApp:
        return &s.disableItems.pvlDisablerPerApp;
    case Title::DisablerClipboard:
        return &s.disableItems.pvlDisablerClipboard;
    default:
        return nullptr;
    }
}

// Fills a row from its table entry and the state. Call it only for an entry that isShown accepts,
// as the secure input title reads s.secureInput without testing it.
PVLStatusMenuRow makeRow(const RowSpec& spec, const PVLStatusMenuState& s)
{
    PVLStatusMenuRow row;
    // Both tests are needed: the disable rows have no text either, but their title kind says that
    // it comes from elsewhere.
    if (!spec.text && spec.title == Title::Fixed) {
        row.separator = true;
        return row;
    }
    row.action = QString::fromLatin1(spec.action);
    row.target = spec.target;
    row.imageName = QString::fromLatin1(spec.image);
    row.imageIsTemplate = !row.imageName.isEmpty();
    if (spec.imageSize > 0)
        row.imageSize = QSize(spec.imageSize, spec.imageSize);
    row.toolTip = spec.toolTip ? localized(spec.toolTip) : QString();

    switch (spec.title) {
    case Title::Fixed:
        row.title = localized(spec.text);
        break;
    case Title::SecureInput:
        row.title =
            pvl::fillFormat(localized(spec.text), {s.secureInput->appName, QString::number(s.secureInput->pid)});
        break;
    case Title::ConfigurationVersion:
        row.title =
            pvl::fillFormat(localized(spec.text), {localized("Configuration"), s.shortVersion, s.bundleVersion});
        break;
    case Title::PreferencesVersion:
        row.title = pvl::fillFormat(localized(spec.text), {s.shortVersion, s.bundleVersion});
        break;
    case Title::DisableSubmenu:
        // The row offers the opposite of the present state: pvlCurrentlyDisabled true gives the
        // Enable title with the play picture, false the Disable title with the pause picture. The
        // picture name set from the table is replaced.
        row.title = localized(s.pvlCurrentlyDisabled ? kEnableFor : kDisableFor);
        row.imageName = QString::fromLatin1(s.pvlCurrentlyDisabled ? kPlay : kPause);
        row.imageIsTemplate = true;
        break;
    case Title::Disabler:
    case Title::DisablerPerApp:
    case Title::DisablerClipboard: {
        const PVLDisableMenuItem& item = *disableItem(spec.title, s);
        row.title = item.title;
        row.action = item.action;
        row.imageName = item.imageName;
        row.imageIsTemplate = true;
        row.hidden = item.hidden;
        break;
    }
    }
    if (spec.shown == Shown::WhileTouchBarStripAvailable && !row.separator) {
        row.checkable = true;
        row.checked = s.touchBarStripOn;
    }
    if (spec.submenuTitle)
        row.submenuTitle = localized(spec.submenuTitle);
    else if (spec.title == Title::DisableSubmenu)
        row.submenuTitle = row.title;
    // This comes after the switch because the disable rows get their action there. An action that
    // no receiver answers disables the row; a row without an action, or a state without the
    // function, keeps the row's initial value.
    if (!row.action.isEmpty() && s.answers)
        row.enabled = s.answers(row.target, row.action);
    return row;
}

} // namespace

// The values go by position: title, picture, hidden, action. The titles name no app until
// PVLReflectDisabledState first runs, and the actions stay as set here, since that function
// changes only titles, pictures and hidden flags.
PVLDisableMenuItems PVLDisableMenuItems::initial()
{
    const QString pause = QString::fromLatin1(kPause);
    return PVLDisableMenuItems{
        {localized("Disable PVL For All Apps"), pause, false, QStringLiteral("togglePivolanOnOff:")},
        {localized("Disable PVL For Active App"), pause, false, QStringLiteral("togglePivolanOnOffForCurrentApp:")},
        {localized("Disable Clipboard Manager For Active App"), pause, false,
         QStringLiteral("toggleClipboardManager:")},
    };
}

PVLStatusIconImage PVLStatusIconImage::normal()
{
    return {QStringLiteral("PVL-icon6"), true};
}

// Not a template, so PVLStatusItem::setImage does not recolour it for a light or dark desktop.
PVLStatusIconImage PVLStatusIconImage::disabled()
{
    return {QStringLiteral("PVL-icon7_disabled"), false};
}

// As the picture is not recoloured, dark mode needs one of its own; the choice is made once, when
// this is called.
PVLStatusIconImage PVLStatusIconImage::updateNote(bool darkMode)
{
    return {darkMode ? QStringLiteral("PVL-icon-note-dark") : QStringLiteral("PVL-icon-note"), false};
}

// Builds the rows in table order, with submenus one level deep. With dragPointsEnabled false, for
// example, the Snap Areas entry sets parentShown to false and the four level 1 entries after it
// are skipped too, although their own rule is Always.
QList<PVLStatusMenuRow> PVLStatusMenuRows(const PVLStatusMenuState& state)
{
    QList<PVLStatusMenuRow> rows;
    bool parentShown = false;
    for (const RowSpec& spec : std::span(kRows)) {
        if (spec.level == 0) {
            parentShown = isShown(spec.shown, state);
            if (parentShown)
                rows.append(makeRow(spec, state));
        } else if (parentShown && isShown(spec.shown, state)) {
            // parentShown is true only after a level 0 row was appended, so rows is not empty and
            // its last row is the parent.
            rows.last().submenu.append(makeRow(spec, state));
        }
    }
    return rows;
}

// Rewrites the disable items for the given flags and returns the icon to show. With only
// perAppDisabled true and the app name Editor, the per-app item gets the Enable text for Editor
// and the play picture, the clipboard item the Disable text and the pause picture, and the icon is
// the disabled one.
PVLStatusIconImage PVLReflectDisabledState(PVLDisableMenuItems& items, bool clipboardDisabled, bool perAppDisabled,
                                           bool globalDisabled, bool clipboardManagerUsed,
                                           const QString& frontmostAppName)
{
    const QString pause = QString::fromLatin1(kPause);
    const QString play = QString::fromLatin1(kPlay);
    // The global state outranks the other two: their items are hidden with whatever titles they
    // had, and these are renewed by the next call with globalDisabled false.
    if (globalDisabled) {
        items.pvlDisabler.title = localized("Enable Pivolan For All Apps");
        items.pvlDisabler.imageName = play;
        items.pvlDisablerPerApp.hidden = true;
        items.pvlDisablerClipboard.hidden = true;
        return PVLStatusIconImage::disabled();
    }
    items.pvlDisabler.title = localized("Disable Pivolan For All Apps");
    items.pvlDisabler.imageName = pause;
    items.pvlDisablerPerApp.hidden = false;
    // Without the clipboard manager the hidden flag is left as it was, so an item hidden by the
    // global state stays hidden until a call finds the manager in use.
    if (clipboardManagerUsed)
        items.pvlDisablerClipboard.hidden = false;

    items.pvlDisablerClipboard.title =
        pvl::fillFormat(localized(clipboardDisabled ? "Enable Clipboard Manager For Active App (%@)"
                                                    : "Disable Clipboard Manager For Active App (%@)"),
                        {frontmostAppName});
    items.pvlDisablerClipboard.imageName = clipboardDisabled ? play : pause;

    items.pvlDisablerPerApp.title = pvl::fillFormat(
        localized(perAppDisabled ? "Enable pivolan For Active App (%@)" : "Disable pivolan For Active App (%@)"),
        {frontmostAppName});
    items.pvlDisablerPerApp.imageName = perAppDisabled ? play : pause;
    // clipboardDisabled has no part in the icon; it shows only in the clipboard item.
    return perAppDisabled ? PVLStatusIconImage::disabled() : PVLStatusIconImage::normal();
}
