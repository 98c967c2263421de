/*
 * Supplies the names, menus, images, colours and fixed lists that describe triggers and actions,
 * mostly by looking them up in constant tables. Trigger names pass through nameForType, and the
 * picker menus, HUD colour and direction are derived from the names it returns. Action names come
 * from a second index, with a separate path for actions named after modifier keys. Two shared
 * pointers, the services and the plug-in registry, are set from outside and change the results of
 * later calls.
 */
#include "model/PVLData.h"

#include "model/PVLDataTables.h"
#include "model/vocabulary/PVLLocalization.h"
#include "model/vocabulary/PVLPluginRegistry.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/KeyLabels.h"

#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QtNumeric>

#include "model/PVLModifierFlags.h"
#include <array>

namespace pvl {

using namespace vocab;

namespace {

// Neither pointer is owned, so the objects must stay alive until another pointer or null is set.
// Without services the defaults are used; without a registry no plug-in names are found.
const PVLDataServices* g_services = nullptr;
const PVLPluginRegistry* g_pluginRegistry = nullptr;

// These bounds size the index arrays below: 672 slots for types -3 to 668 and 274 for actions -1
// to 272. The index builders do not check them, so a table row outside the range needs the bound
// moved first.
constexpr int kFirstNamedType = -3;
constexpr int kLastNamedType = 668;
constexpr int kFirstAction = -1;
constexpr int kLastAction = 272;
// The X button number of event button 3, the first button after the wheel.
constexpr int kFirstSideButtonOnX = 8;

const char* const kNaturalScrollingKey = "com.apple.swipescrolldirection";
const char* const kRecentColorsKey = "VQColorRecentlyUsed";
constexpr qsizetype kMaxRecentColors = 28;

// English text is returned as written in the table, without a translation lookup.
QString text(const char* s, bool english)
{
    return english ? QString::fromUtf8(s) : localizedString(s);
}

// Index of the name table by type, built once from the constant table.
const TriggerNameEntry* triggerNameEntry(qint64 type)
{
    // Type -3 lands in slot 0 and type 668 in slot 671. A 0 in an entry's type list is skipped as
    // unused, so type 0 never gets a name here. If two entries list the same type, the later one
    // wins.
    static const auto index = [] {
        std::array<const TriggerNameEntry*, kLastNamedType - kFirstNamedType + 1> a{};
        for (const TriggerNameEntry& e : triggerNames())
            for (int t : e.types)
                if (t != 0)
                    a[t - kFirstNamedType] = &e;
        return a;
    }();
    // The type can be any 64-bit number, so it is checked before it becomes an array index. A
    // number inside the range but without an entry also gives null.
    if (type < kFirstNamedType || type > kLastNamedType)
        return nullptr;
    return index[type - kFirstNamedType];
}

const char* actionNameText(qint64 action)
{
    // Each entry covers the actions from first to last, both included. Action 0 is a normal slot
    // here, unlike type 0 above.
    static const auto index = [] {
        std::array<const char*, kLastAction - kFirstAction + 1> a{};
        for (const ActionNameEntry& e : actionNames())
            for (int n = e.first; n <= e.last; ++n)
                a[n - kFirstAction] = e.text;
        return a;
    }();
    // Chosen on each call and ahead of the index, because the text depends on the current
    // services.
    if (action == 171)
        return PVLData::services().runningOnElCapitan() ? "Capture Screenshot then edit in PVL (easiest)"
                                                        : "Capture Screenshot then open in PVL (easiest)";
    if (action < kFirstAction || action > kLastAction)
        return nullptr;
    return index[action - kFirstAction];
}

// The trigger of a registered plug-in whose type number is `type`, or nothing.
std::optional<QString> pluginTriggerName(qint64 type)
{
    // With no registry set, the caller simply goes on to its next fallback.
    if (!g_pluginRegistry)
        return std::nullopt;
    for (const PVLPluginRegistry::Plugin& plugin : g_pluginRegistry->registeredPlugins()) {
        qint64 base = 0;
        // Plug-in numbers start at (index + 1) * 1000: index 2 with own trigger number 5 gives
        // 3005. A plug-in whose base would overflow is passed over, and so is a single trigger
        // whose sum would.
        if (qMulOverflow(plugin.index, qint64(1000), &base) || qAddOverflow(base, qint64(1000), &base))
            continue;
        for (const auto& [own, name] : plugin.triggers) {
            qint64 candidate = 0;
            if (!qAddOverflow(base, own, &candidate) && candidate == type)
                return name;
        }
    }
    return std::nullopt;
}

// The sources are tried in a fixed order: the name table, mouse buttons, scroll names, plug-ins
// and last the prompt text. A type inside the named range but without an entry falls through to
// the later sources. The result is empty only for type 202 or when a source itself holds an empty
// name.
QString nameForType(qint64 type, bool newPrefs, bool english)
{
    if (type >= kFirstNamedType && type <= kLastNamedType) {
        // The separator has a visible name only in the new preferences and in the localized form;
        // the other combinations return an empty string before the table is asked.
        if (type == 202)
            return newPrefs && !english ? localizedString("Visual Separator") : QString();
        // An entry may carry its own English wording; without one, the normal text is used
        // untranslated.
        if (const TriggerNameEntry* e = triggerNameEntry(type))
            return english && e->english ? QString::fromUtf8(e->english) : text(e->text, english);
    }
    static const char* const kMouseButtons[] = {"Leftclick (needs modifier key)", "Rightclick (needs modifier key)",
                                                "Middle Mouse Button"};
    // These three have fixed names, so they are answered before the general button rule: 1000 is
    // the left button and 1002 the middle one.
    if (type >= 1000 && type <= 1002)
        return text(kMouseButtons[type - 1000], english);

    // Read on every fallback: the switch may change while the program runs. The
    // program's own domains never hold this key, so the value comes from the global one.
    const bool natural = UserDefaults::standard().boolForKey(kNaturalScrollingKey);
    // Further buttons carry the number the X server gives them (as xev and xinput show
    // it): their event numbers 3 and up follow the four wheel buttons 4 to 7, so event
    // button 3 is X button 8.
    if (type > 1002 && type <= 2000)
        return QStringLiteral("Button %1").arg(type - 1000 + kFirstSideButtonOnX - 3);
    // The same scroll type has two names, and the current scroll direction decides which one is
    // shown.
    for (const ScrollNameEntry& e : scrollNames())
        if (e.type == type)
            return text(natural ? e.naturalName : e.name, english);
    // Plug-in names are returned as registered, in the English form too.
    if (std::optional<QString> plugin = pluginTriggerName(type))
        return *plugin;
    // Reached when nothing knows the type, so an unknown type yields the prompt and not an empty
    // name.
    return text(newPrefs ? "Please Select a Trigger \u25BA" : "Please Select a Trigger ", english);
}

PVLMenuItem promptItem(const QString& title)
{
    PVLMenuItem item;
    item.tag = -1;
    item.title = title;
    item.enabled = false;
    return item;
}

// Turns a constant table into menu items, prompt first. Items are made anew on each call, so
// scroll names follow the current scroll direction.
QList<PVLMenuItem> menuFromTable(const MenuTable& table)
{
    QList<PVLMenuItem> items;
    // The flag is negated because text() asks whether to leave the text in English, while the
    // table says whether it is localized.
    items.append(promptItem(text(table.promptTitle, !table.promptLocalized)));
    for (const MenuToken& token : table.tokens) {
        // A title is tested first, so the tag of a token matters only when the token has no title.
        if (token.title) {
            items.append(PVLData::titleItemWithTitle(text(token.title, !table.titlesLocalized)));
        } else if (token.tag == MenuToken::kSeparator) {
            PVLMenuItem sep;
            sep.kind = PVLMenuItem::Kind::Separator;
            items.append(sep);
        } else {
            items.append(PVLData::gestureItemWithTag(token.tag));
        }
    }
    return items;
}

// The range [start, end) widened to whole user-perceived characters.
std::pair<qsizetype, qsizetype> composedRange(const QString& s, qsizetype start, qsizetype end)
{
    // A cut inside a surrogate pair or a combined character would show broken text. The start
    // therefore moves back and the end forward.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.setPosition(start);
    if (!finder.isAtBoundary())
        start = std::max<qsizetype>(0, finder.toPreviousBoundary());
    finder.setPosition(end);
    if (!finder.isAtBoundary()) {
        // With a surrogate pair in units 9 and 10, an end of 10 becomes 11. A negative result
        // means no later boundary exists, and the end of the text is used.
        const qsizetype next = finder.toNextBoundary();
        end = next < 0 ? s.size() : next;
    }
    return {start, end};
}

} // namespace

// ---------------------------------------------------------------- services

void PVLData::setServices(const PVLDataServices* services)
{
    // Passing null brings back the defaults.
    g_services = services;
}

const PVLDataServices& PVLData::services()
{
    // Lives for the whole program, so the returned reference stays valid when no services are set.
    static const PVLDataServices defaults;
    return g_services ? *g_services : defaults;
}

void PVLData::setPluginRegistry(const PVLPluginRegistry* registry)
{
    g_pluginRegistry = registry;
}

const PVLPluginRegistry* PVLData::pluginRegistry()
{
    return g_pluginRegistry;
}

// ---------------------------------------------------------------- trigger classes

QMap<qint64, QString> PVLData::getTriggerTypeMapping()
{
    // Uses the untranslated preset names, as the reverse mapping does, so a name can be turned
    // back into its class in any interface language.
    QMap<qint64, QString> map;
    for (const TriggerClassEntry& e : triggerClasses())
        map.insert(e.triggerClass, QString::fromUtf8(e.presetName));
    return map;
}

QHash<QString, qint64> PVLData::getReverseTriggerTypeMapping()
{
    // If two classes shared a preset name, the later table row would win.
    QHash<QString, qint64> map;
    for (const TriggerClassEntry& e : triggerClasses())
        map.insert(QString::fromUtf8(e.presetName), e.triggerClass);
    return map;
}

QString PVLData::getTriggerDescriptionStringForTriggerType(qint64 triggerClass)
{
    // An unknown class gives an empty string.
    for (const TriggerClassEntry& e : triggerClasses())
        if (e.triggerClass == triggerClass)
            return localizedString(e.kindText);
    return QString();
}

// ---------------------------------------------------------------- trigger type names

QString PVLData::getGestureNameForID(qint64 type, bool newPrefs)
{
    return nameForType(type, newPrefs, false);
}

QString PVLData::getEnglishGestureNameForID(qint64 type, bool newPrefs)
{
    return nameForType(type, newPrefs, true);
}

bool PVLData::isWidget(qint64 type)
{
    const auto w = widgetTypes();
    // The binary search needs the widget table in ascending order; a row out of place could make
    // it miss types that are listed.
    return std::binary_search(w.begin(), w.end(), type);
}

bool PVLData::isTouchBarGesture(qint64 type)
{
    return type >= 644 && type <= 649;
}

// ---------------------------------------------------------------- action names

namespace {

// Actions named after modifier keys. Their stored names (the table's, which searches and
// exports keep) carry another keyboard's symbols; on screen they name the keys of this
// keyboard that hold the role, as every other key name does. %1 is the keys' names.
struct KeyNamedAction
{
    qint64 action;
    // A translation must keep the %1, or the key names have nowhere to go.
    const char* title;
    qint64 modifiers;
    bool listed = false; // the names as a list ("Super, Ctrl"), else as a chord
};

const KeyNamedAction kKeyNamedActions[] = {
    {2, "%1+Click", PVLModifierFlags::kCommand},
    {87, "%1+Click", PVLModifierFlags::kControl},
    {88, "%1+Click", PVLModifierFlags::kOption},
    {89, "%1+Click", PVLModifierFlags::kShift},
    {111, "%1+Click", PVLModifierFlags::kCommand | PVLModifierFlags::kShift},
    {119, "More Mouse Buttons & Modifiers (%1) / Custom Click",
     PVLModifierFlags::kControl | PVLModifierFlags::kOption | PVLModifierFlags::kShift | PVLModifierFlags::kCommand,
     true},
    {149, "%1+Double Click (Open in New File Manager Tab)", PVLModifierFlags::kCommand},
    {178, "%1 Key Down", PVLModifierFlags::kShift},
    {179, "%1 Key Up", PVLModifierFlags::kShift},
    {180, "%1 Key Down", PVLModifierFlags::kFn},
    {181, "%1 Key Up", PVLModifierFlags::kFn},
    {182, "%1 Key Down", PVLModifierFlags::kControl},
    {183, "%1 Key Up", PVLModifierFlags::kControl},
    {184, "%1 Key Down", PVLModifierFlags::kOption},
    {185, "%1 Key Up", PVLModifierFlags::kOption},
    {186, "%1 Key Down", PVLModifierFlags::kCommand},
    {187, "%1 Key Up", PVLModifierFlags::kCommand},
};

} // namespace

QString PVLData::getActionNameForID(qint64 action)
{
    // These actions are checked before the ordinary names. Action 111 puts the keys holding the
    // Command and Shift roles in front of "+Click", while action 119 lists four roles separated by
    // commas.
    for (const KeyNamedAction& named : kKeyNamedActions)
        if (named.action == action)
            return localizedString(named.title)
                .arg(named.listed ? pvl::KeyLabels::modifierNames(quint64(named.modifiers)).join(QLatin1String(", "))
                                  : pvl::KeyLabels::modifierText(quint64(named.modifiers)));
    const char* name = actionNameText(action);
    return name ? localizedString(name) : QString();
}

QString PVLData::modifierVisibilityTitle()
{
    // The Fn role is not among the choices offered here.
    constexpr qint64 kAll =
        PVLModifierFlags::kShift | PVLModifierFlags::kControl | PVLModifierFlags::kCommand | PVLModifierFlags::kOption;
    return localizedString("Select modifier key based visibility (%1):")
        .arg(pvl::KeyLabels::modifierNames(quint64(kAll)).join(QLatin1String(", ")));
}

QString PVLData::getEnglishActionNameForID(qint64 action)
{
    // Reads the table directly, without the key-named forms, so the result does not depend on the
    // keyboard. Action 171 still varies with the services.
    const char* name = actionNameText(action);
    return name ? QString::fromUtf8(name) : QString();
}

// ---------------------------------------------------------------- modifier symbols

namespace {
using namespace PVLModifierFlags;
// The modifiers a row shows: the roles, never Caps Lock or the keypad bit.
constexpr quint64 kShownModifiers = kShift | kControl | kOption | kCommand | kFn;
constexpr int kIconOffset = -3, kIconHeight = 30;

PVLRichText iconWithBlank(const char* name)
{
    PVLRichText t = PVLRichText::icon(QString::fromLatin1(name), kIconOffset, kIconHeight);
    t.append(QStringLiteral(" "));
    return t;
}
} // namespace

QString PVLData::getModifierKeyForID(qint64 mask)
{
    // Both values stand for no modifiers. As an unsigned number -1 has every bit set and would
    // otherwise list all the roles.
    if (mask == 0 || mask == -1)
        return QString();
    return pvl::KeyLabels::modifierText(quint64(mask) & kShownModifiers);
}

std::optional<PVLRichText> PVLData::getModifierAttachmentsForBitmask(qint64 mask, qint64 keyCode)
{
    if (mask == 0 || mask == -1)
        return std::nullopt;
    // The side bits are kept here, unlike in getModifierKeyForID, and passed on to modifierText.
    quint64 shown = quint64(mask) & (kShownModifiers | pvl::KeyLabels::SideBits::kMask);
    // For a key code that carries Fn by itself, the bit is dropped so that Fn is not shown as an
    // extra modifier.
    if (!isAllowedFN(keyCode))
        shown &= ~quint64(kFn);
    // The modifiers lead the trigger's own name: "Ctrl+Shift+" before the key.
    PVLRichText result;
    const QString text = pvl::KeyLabels::modifierText(shown);
    if (!text.isEmpty())
        result.append(text + pvl::KeyLabels::kJoiner);
    // A mask with only hidden bits ends here with an empty text, which callers can tell from the
    // missing value returned for 0 and -1.
    return result;
}

bool PVLData::isAllowedFN(qint64 keyCode)
{
    return !keyCodesCarryingFn().contains(keyCode);
}

const QList<qint64>& PVLData::keyCodesCarryingFn()
{
    // Copied from the table once; callers get a reference that stays valid for the rest of the
    // program.
    static const QList<qint64> codes(fnKeyCodes().begin(), fnKeyCodes().end());
    return codes;
}

// ---------------------------------------------------------------- Touch Bar placement

std::optional<PVLRichText> PVLData::getTouchbarPlacement(qint64 placement)
{
    // Only 1 and 2 have an icon, here and in imageForTouchBarPlacement.
    if (placement == 1)
        return iconWithBlank("arrowlefttouchbar");
    if (placement == 2)
        return iconWithBlank("arrowrighttouchbar");
    return std::nullopt;
}

QImage PVLData::imageForTouchBarPlacement(qint64 placement)
{
    if (placement == 1)
        return imageNamed(QStringLiteral("arrowlefttouchbar_picto"));
    if (placement == 2)
        return imageNamed(QStringLiteral("arrowrighttouchbar_picto"));
    return QImage();
}

// ---------------------------------------------------------------- HUD and previews

namespace {
const char* imageForType(std::span<const ImageForTypeEntry> table, qint64 type)
{
    // Type 0 never matches, so a 0 in either type slot of an entry acts as unused. The first
    // matching entry wins.
    for (const ImageForTypeEntry& e : table)
        if (type != 0 && (e.types[0] == type || e.types[1] == type))
            return e.image;
    return nullptr;
}
} // namespace

QString PVLData::hudImageNameForType(qint64 type)
{
    const char* name = imageForType(hudImages(), type);
    return name ? QString::fromLatin1(name) : QString();
}

QColor PVLData::fillColorForType(qint64 type)
{
    // Types 332 to 337 count as hold triggers whatever their names say; for others the displayed
    // name decides.
    const bool hold =
        (type >= 332 && type <= 337) || getGestureNameForID(type).contains(QLatin1String("hold"), Qt::CaseInsensitive);
    return hold ? QColor::fromRgbF(0.223f, 0.0f, 0.371f, 0.6f) : QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.68f);
}

qint64 PVLData::getDirectionForGestureID(qint64 type)
{
    const QString name = getGestureNameForID(type).toLower();
    struct Direction
    {
        const char* words[2];
        qint64 direction;
    };
    static const Direction kDirections[] = {
        {{"up", "top"}, 1}, {{"down", "bottom"}, 2}, {{"left", nullptr}, 3}, {{"right", nullptr}, 4}};
    // The rows are tried in order and the first word found decides, so a name with both "top" and
    // "left" gives 1, not 3. Words match anywhere in the lower-cased name, and 0 means none was
    // found.
    for (const Direction& d : kDirections)
        for (const char* w : d.words)
            if (w && name.contains(QLatin1String(w)))
                return d.direction;
    return 0;
}

QImage PVLData::getPreviewImageForID(qint64 type)
{
    const char* name = imageForType(previewImages(), type);
    return name ? imageNamed(QString::fromLatin1(name)) : QImage();
}

// ---------------------------------------------------------------- picker menus

PVLMenuItem PVLData::gestureItemWithTag(qint64 type)
{
    PVLMenuItem item;
    // The tag carries the trigger type, so a chosen item can be mapped back to it.
    item.tag = type;
    item.title = getGestureNameForID(type);
    item.indentationLevel = 2;
    item.imageName = QStringLiteral("menutree");
    return item;
}

PVLMenuItem PVLData::titleItemWithTitle(const QString& title)
{
    PVLMenuItem item;
    item.kind = PVLMenuItem::Kind::Title;
    // Lies far below the first named type, -3, so a heading is not mistaken for a named trigger.
    item.tag = -1230;
    item.title = title;
    item.enabled = false;
    return item;
}

QList<PVLMenuItem> PVLData::otherTriggersMenuArray()
{
    return menuFromTable(otherTriggersMenu());
}
QList<PVLMenuItem> PVLData::trackpadMenuArray()
{
    return menuFromTable(trackpadMenu());
}
QList<PVLMenuItem> PVLData::magicMouseMenuArray()
{
    return menuFromTable(magicMouseMenu());
}
QList<PVLMenuItem> PVLData::remoteMenuArray()
{
    return menuFromTable(remoteMenu());
}

// ---------------------------------------------------------------- small services

QString PVLData::truncateString(const QString& input, qint64 maxChars, bool removeNewLines, qint64 numberOfLines)
{
    QString s = input;
    // Each newline becomes one space, so the length stays the same.
    if (removeNewLines)
        s = s.split(u'\n').join(u' ');
    const qsizetype size = s.size();
    // Clamped to the text: a limit of 10 on a text of 4 gives 4, and a negative limit gives 0.
    // Lengths count UTF-16 units, not visible characters.
    const qsizetype width = qBound<qint64>(0, maxChars, size);
    // Every line is a range of at most `width` characters clamped to the text, widened
    // to whole characters; a last line shorter than the width is kept.
    auto [start, end] = composedRange(s, 0, width);
    QString result = s.mid(start, end - start);
    // The first line is already taken, so a line count below 1 still gives one line. A width of 0
    // would never advance and only add empty lines. Each line starts where the widened previous
    // one ended, so no text is repeated.
    for (qint64 line = 1; line < numberOfLines && width > 0 && end < size; ++line) {
        const auto [ls, le] = composedRange(s, end, std::min(size, end + width));
        result += u'\n' + s.mid(ls, le - ls);
        end = le;
    }
    // Marks left-over text and is not counted in the width: "abcdefghij" with width 4 and two
    // lines becomes "abcd", a newline, then "efgh" and the ellipsis.
    if (end < size)
        result += QChar(0x2026);
    return result;
}

bool PVLData::isDarkMode(const QPalette* viewPalette)
{
    // Before Mojave the answer is false without looking at a palette.
    if (!services().runningOnMojave())
        return false;
    // The most specific palette wins: the given view's, then the preferences window's, then the
    // application's.
    QPalette palette;
    if (viewPalette)
        palette = *viewPalette;
    else if (std::optional<QPalette> window = services().preferencesWindowPalette())
        palette = *window;
    else
        palette = QGuiApplication::palette();
    // Dark means the background is darker than its text; equal lightness counts as light.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

QString PVLData::getNameForWindowSnappingPosition(qint64 position)
{
    // The name is returned untranslated, and an unknown position gives an empty string.
    for (const NamedIdEntry& e : windowPositionNames())
        if (e.id == position)
            return QString::fromUtf8(e.text);
    return QString();
}

// ---------------------------------------------------------------- fixed lists

QStringList PVLData::allowedExportImportKeys()
{
    QStringList keys;
    keys.reserve(qsizetype(exportImportKeys().size()));
    for (const char* k : exportImportKeys())
        keys.append(QString::fromLatin1(k));
    return keys;
}

PVLSettingReach PVLData::reachOfExportImportKey(const QString& key)
{
    // The stored reach is cast straight to the enum, so the table's numbers must match the enum's
    // values. A key without a row counts as Local.
    for (const SettingReachEntry& e : exportImportKeyReach())
        if (key == QLatin1String(e.key))
            return PVLSettingReach(e.reach);
    return PVLSettingReach::Local;
}

QStringList PVLData::exportImportKeysNeedingConsent()
{
    QStringList keys;
    // Takes each key of the reach table whatever its reach value, so a row added there also
    // appears in this list.
    for (const SettingReachEntry& e : exportImportKeyReach())
        keys.append(QString::fromLatin1(e.key));
    return keys;
}

QMap<QString, QString> PVLData::twoDigitLanguageCodes()
{
    // The language name is the key and the code the value, so iterating gives the languages in
    // name order.
    QMap<QString, QString> map;
    for (const LanguageEntry& e : languages())
        map.insert(QString::fromUtf8(e.name), QString::fromLatin1(e.code));
    return map;
}

QStringList PVLData::timeZoneStrings()
{
    // The two localized choices come first, so the time zone identifiers start at index 2.
    QStringList list{localizedString("Enter manually (GMT+ x)"), localizedString("System Time Zone")};
    for (const char* id : timeZoneIdentifiers())
        list.append(QString::fromLatin1(id));
    return list;
}

void PVLData::saveColorStringToRecentlyUsed(const QVariant& colorString)
{
    // A null value leaves the stored list untouched.
    if (colorString.metaType().id() == QMetaType::Nullptr)
        return;
    UserDefaults& defaults = UserDefaults::standard();
    QVariantList colors = defaults.arrayForKey(kRecentColorsKey);
    // Removed before the value is added again, so a colour used twice moves to the front instead
    // of appearing twice.
    colors.removeAll(colorString);
    const QString color = colorString.toString();
    // Only strings longer than 7 characters are added, so "#FF0000" is not. A value that fails
    // this test has still been taken out of the list above. With 30 stored colours, the loop cuts
    // down to 27 and the new one makes 28.
    if (colorString.metaType().id() == QMetaType::QString && color.size() > 7) {
        // Trim to make room even when the stored list already holds too many entries.
        while (colors.size() > kMaxRecentColors - 1)
            colors.removeLast();
        colors.prepend(color);
    }
    // Written back even when nothing was added, so that a removal is stored too.
    defaults.setObject(kRecentColorsKey, colors);
}

} // namespace pvl
