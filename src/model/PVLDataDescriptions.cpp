// Names and descriptions of trigger rows: the row name, the plain description per
// trigger class, the attributed descriptions of the current preferences window, the
// enabled state and the HUD of a row.

#include "model/PVLData.h"

#include "model/Gesture.h"
#include "model/PVLModifierFlags.h"
#include "model/Trait.h"
#include "model/vocabulary/PVLFormat.h"
#include "model/vocabulary/PVLLocalization.h"
#include "model/vocabulary/PVLPluginRegistry.h"

namespace pvl {

namespace {

const QString kChildMarker =
    QStringLiteral("     \u2515\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u27A4");
// Built from kChildMarker, so it must stay below it: constants in one source file are initialised
// in the order of their definitions.
const QString kTouchBarChildMarker = QStringLiteral("  ") + kChildMarker;

QString L(const char* english)
{
    return localizedString(english);
}

// The format itself is not translated; callers translate the words they pass in. It is read as
// UTF-8 because several formats contain symbols outside ASCII.
QString fill(const char* format, const QStringList& args)
{
    return fillFormat(QString::fromUtf8(format), args);
}

// Here the whole format is the translation key, so changing its wording also changes which
// translation is found.
QString fillL(const char* format, const QStringList& args)
{
    return fillFormat(L(format), args);
}

// Attribute reads of a row that may be missing: a missing row reads as class 0, type 0.
qint64 triggerClass(const Gesture* g)
{
    // Despite its name, isTouchpad() yields the number of the trigger class, such as 12 or -20,
    // not a yes or no.
    return g ? g->isTouchpad() : 0;
}
qint64 triggerType(const Gesture* g)
{
    return g ? g->gestureType() : 0;
}
const Trait* traitOf(const Gesture* g)
{
    return g ? g->trait() : nullptr;
}

// Only the legacy window replaces the text of a row that has a parent with the child marker.
bool isLegacyChild(const Gesture* g, bool newPrefs)
{
    return !newPrefs && g && g->parent();
}

// The text a class shows as its notes: `notes` for Touch Bar items, `desc` otherwise.
QString notesText(const Gesture* g)
{
    // The empty result for a missing row matters to callers: once they have found notes that are
    // not empty, they may dereference the row.
    if (!g)
        return QString();
    return g->isTouchpad() == 12 ? g->notes() : g->desc();
}

// Modifier mask of a row: the left/right-aware one in `gestureConfig` when the row tells
// left and right keys apart, else `modifierKeys`.
qint64 modifierMask(const Gesture* g)
{
    // The mask is stored as decimal text in this case; text that is no number reads as 0, that is,
    // no modifiers.
    const Trait* t = traitOf(g);
    if (t && t->number1() != 0)
        return g->gestureConfig().toLongLong();
    return g ? g->modifierKeys() : 0;
}

// The row's modifiers leading its name ("Ctrl+Shift+"); none without modifiers.
std::optional<PVLRichText> modifierIcons(const Gesture* g, qint64 keyCode)
{
    std::optional<PVLRichText> icons = PVLData::getModifierAttachmentsForBitmask(modifierMask(g), keyCode);
    // Empty text is turned into "nothing", so callers need to test only the optional before they
    // prepend or append.
    if (icons && icons->isEmpty())
        return std::nullopt;
    return icons;
}

// The row's modifiers standing alone among its marks ("Ctrl+Shift ").
std::optional<PVLRichText> modifierMarks(const Gesture* g)
{
    // No key belongs to these marks, hence the key code -1.
    const std::optional<PVLRichText> lead = modifierIcons(g, -1);
    if (!lead)
        return std::nullopt;
    // The last character is the joining plus sign: "Ctrl+Shift+" becomes "Ctrl+Shift" and then
    // gets a blank. modifierIcons() returns no empty text, so there is a character to drop. The
    // result is rebuilt from plain text and does not carry over any formatting.
    QString text = lead->plainText();
    text.chop(1);
    return PVLRichText(text + QLatin1Char(' '));
}

// The binding string of a keyboard-shortcut row, with the modifier codes in front in the
// legacy window (each prepended: fn, control, option, shift, command, key).
QString shortcutBinding(const Gesture& g, bool newPrefs)
{
    // In the current window the key code stands alone, because newGestureDescriptionForGesture()
    // puts the modifiers in front itself; adding them here would show them twice.
    QString binding = QString::number(g.keycode());
    if (newPrefs)
        return binding;
    struct Group
    {
        // The first two bits tell the right and the left key apart, the third means the key on
        // either side. A zero means the key has no such distinction, and its code pointers are
        // then not read.
        qint64 right, left, generic;
        const char *rightCode, *leftCode, *genericCode;
    };
    // The order of this table is the reverse of the output, since each code is put in front.
    // Control and option with key code 0 grow from "0" to "58,0" and then "59,58,0".
    static const Group kGroups[] = {
        {0x10, 0x8, PVLModifierFlags::kCommand, "54,", "cL,", "55,"},
        {0x4, 0x2, PVLModifierFlags::kShift, "60,", "sL,", "56,"},
        {0x40, 0x20, PVLModifierFlags::kOption, "61,", "aL,", "58,"},
        {0x2000, 0x1, PVLModifierFlags::kControl, "62,", "rL,", "59,"},
        {0, 0, PVLModifierFlags::kFn, nullptr, nullptr, "63,"},
    };
    const Trait* t = g.trait();
    const bool leftRight = t && t->number1() != 0;
    const qint64 mask = leftRight ? g.gestureConfig().toLongLong() : g.modifierKeys();
    for (const Group& group : kGroups) {
        // Both sides may be held at once: key code 0 with both command keys gives "54,0" and then
        // "cL,54,0". The generic code is used only when neither side was found, so one key is not
        // listed twice.
        const bool right = leftRight && group.right && (mask & group.right);
        if (right)
            binding.prepend(QLatin1String(group.rightCode));
        if (leftRight && group.left && (mask & group.left))
            binding.prepend(QLatin1String(group.leftCode));
        else if (!right && (mask & group.generic))
            binding.prepend(QLatin1String(group.genericCode));
    }
    return binding;
}

QString mouseText(const Gesture& g)
{
    const QString name = PVLData::getGestureNameForMouseButton(&g);
    const qint64 mods = g.modifierKeys();
    const qint64 type = g.gestureType();
    const QString symbols = PVLData::getModifierKeyForID(mods);
    QString text = name;
    // Types 1000 and 1001 also lie within the range 996 to 1023 tested last, so their own branches
    // must come first. A mask of zero or below counts as no modifier, and these two types then
    // show a prompt instead of a name.
    if (mods > 0 && type == 1000)
        text = fillL("%@ + Leftclick", {symbols});
    else if (mods > 0 && type == 1001)
        text = fillL("%@ + Rightclick", {symbols});
    else if (mods <= 0 && type == 1000)
        text = L("Leftclick - Select Modifier Key below!");
    else if (mods <= 0 && type == 1001)
        text = L("Rightclick - Select Modifier Key below!");
    else if (mods > 0 && type >= 996 && type <= 1023)
        text = fill("%@ + %@", {symbols, name});
    if (g.triggerOnDown())
        text += L(" (mouse-up)");
    return text;
}

// A mouse row's own name already names its modifiers ("Ctrl + Middle Mouse Button"):
// they are not put in front of it a second time.
bool nameNamesModifiers(const Gesture* g)
{
    if (!g || triggerClass(g) != 2 || g->modifierKeys() <= 0)
        return false;
    // This range must match the one in mouseText(). If they differ, the modifiers appear twice or
    // not at all in the attributed description.
    const qint64 type = g->gestureType();
    return type >= 996 && type <= 1023;
}

// Label of the widgets that show their `desc` beside the kind.
const char* describedWidgetLabel(qint64 type)
{
    // A null label marks a type without a described form; callers must check it before passing it
    // to L().
    switch (type) {
    case 651:
        return "Weather Widget";
    case 639:
        return "Script";
    case 642:
        return "Shell Script/Task";
    default:
        return nullptr;
    }
}

QString touchBarText(const Gesture& g, bool newPrefs)
{
    const qint64 type = g.gestureType();
    const QString typeName = PVLData::getGestureNameForID(type, newPrefs);
    const QString desc = g.desc();
    const char* widgetLabel = describedWidgetLabel(type);
    if (const Gesture* parent = g.parent()) {
        // Only a group (type 630) shows the names of its children. Under another parent the
        // current window gets an empty text, which newGestureDescriptionForGesture() turns into
        // "-", and the legacy window gets the marker.
        if (parent->gestureType() != 630)
            return newPrefs ? QString() : kTouchBarChildMarker;
        // Inside a group the gesture test is nested in the widget test, so a gesture type that
        // isWidget() rejects shows its `desc` as a button does. Outside a group the gesture test
        // stands on its own.
        if (PVLData::isWidget(type)) {
            if (PVLData::isTouchBarGesture(type))
                return fill(" \u2515 \U0001F4C2\U0001F590 %@", {typeName});
            if (widgetLabel && !desc.isEmpty())
                return fill("   \u2515 \U0001F4C2\U0001F300 %@: %@", {L(widgetLabel), desc});
            return fill("   \u2515 \U0001F4C2\U0001F300 %@", {typeName});
        }
        return fill("   \u2515 \U0001F4C2 %@", {desc.isNull() ? L("Enter Touch Bar Button Name") : desc});
    }
    if (type == 657)
        return PVLData::gestureNameForGesture(&g, false);
    // With modifiers the blank around the name changes: a group loses the one after its symbol and
    // a button gains one in front. strippedDescription() trims such blanks again.
    const bool noModifiers = g.modifierKeys() <= 0;
    if (type == 630 && !desc.isEmpty())
        return fill(noModifiers ? "\U0001F4C2 %@" : "\U0001F4C2%@", {desc});
    if (type == 629 && !desc.isEmpty())
        return noModifiers ? desc : fill(" %@", {desc});
    if (type == 629)
        return L("Enter Touch Bar Button Name");
    if (type == 630)
        return L("\U0001F4C2 Enter Group Name");
    if (PVLData::isTouchBarGesture(type))
        return fill("\U0001F590 %@", {typeName});
    if (!PVLData::isWidget(type))
        return typeName;
    // Must come before the general case, which also has a label for 642. Here the kind precedes
    // the `desc`; the general case puts the `desc` first, as in "Berlin: Weather Widget".
    if (type == 642 && !desc.isEmpty())
        return fillL("\U0001F300 Shell Script/Task: %@", {desc});
    if (widgetLabel && !desc.isEmpty())
        return fill("\U0001F300 %@: %@", {desc, L(widgetLabel)});
    return fill("\U0001F300 %@", {typeName});
}

QString midiText(const Gesture& g)
{
    const qint64 type = g.gestureType();
    const QString config = g.gestureConfig();
    // These three types have fixed wordings and must be caught before the general formula, which
    // would otherwise print them as command numbers.
    switch (type) {
    case 5159:
        return fillL("Note/Control %@ On", {config});
    case 5143:
        return fillL("Note/Control %@ Off", {config});
    case 5191:
        return fillL("Value Changed for Control: %@", {config});
    default:
        break;
    }
    // Command numbers are stored with 5000 added. Type 5176 with configuration "7" reads "Command
    // 176 | Control: 7", while anything below 5001 counts as not yet configured.
    if (type < 5001)
        return L("Please configure MIDI trigger.");
    // The control number is the one the row was recorded with.
    return fillL("Command %ld | Control: %ld", {QString::number(type - 5000), QString::number(config.toLongLong())});
}

// The plain description with the group, widget and gesture markers removed.
QString strippedDescription(const Gesture* g)
{
    QString text = PVLData::gestureDescriptionForGesture(g, true);
    // Trims blanks and tabs at both ends but keeps line breaks, so a name of several lines stays
    // as it is.
    auto trimBlanks = [](QString& s) {
        qsizetype start = 0, end = s.size();
        while (start < end && (s[start] == u' ' || s[start] == u'\t'))
            ++start;
        while (end > start && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
            --end;
        s = s.mid(start, end - start);
    };
    // The corner with its folder must go first: removing the folder alone would leave the corner
    // behind. Trimming after each marker takes away the blank that separated it from the text, so
    // a grouped script widget ends as "Script: Clock".
    for (const char* marker : {"\u2515 \U0001F4C2", "\U0001F4C2", "\U0001F300", "\U0001F590"}) {
        text.remove(QString::fromUtf8(marker));
        trimBlanks(text);
    }
    return text;
}

// Name of the disabled-state picture of a row, or empty when the row shows none.
QString enabledStateImageName(const Gesture* g)
{
    // Mouse rows (class 2) can be switched off but show no picture for it. Both the image and the
    // attachment rely on the empty name to mean "show nothing".
    if (!g || triggerClass(g) == 2 || PVLData::enabledStateForGesture(g))
        return QString();
    return PVLData::isDarkMode() ? QStringLiteral("trigger-disabled-dark") : QStringLiteral("trigger-disabled");
}

} // namespace

// ---------------------------------------------------------------- row names

QString PVLData::gestureNameForGesture(const Gesture* gesture, bool newPrefs)
{
    return gestureNameForGestureUseID(gesture, std::nullopt, newPrefs);
}

QString PVLData::gestureNameForGestureUseID(const Gesture* g, std::optional<qint64> useID, bool newPrefs)
{
    // `useID` replaces only the type used for this base name. The special cases below still go by
    // the row's own type.
    QString text = getGestureNameForID(useID.value_or(triggerType(g)), newPrefs);
    if (!g)
        return text;
    const qint64 type = g->gestureType();
    if (type == 657) {
        // A plug-in item shows its plug-in's name; while the plug-in is not loaded, the
        // type name stays.
        const QString plugin =
            pluginRegistry() ? pluginRegistry()->pluginNameForBundleIdentifier(g->gestureConfig()) : QString();
        const QString shown = plugin.isEmpty() ? text : plugin;
        text = g->desc().isNull() ? shown : fill("%@: %@", {shown, g->desc()});
    }
    if (const Trait* t = g->trait()) {
        static const char* const kPointerConditions[] = {"Over Dock", "Over Menubar", "Not over Dock or Menubar"};
        // The condition is stored as text: "2" adds "(Over Menubar)". Empty or unreadable text
        // reads as 0 and adds nothing, and the range check keeps the index within the three
        // entries.
        const qint64 condition = t->trait().toLongLong();
        if (condition >= 1 && condition <= 3)
            text = fill("%@ (%@)", {text, L(kPointerConditions[condition - 1])});
    }
    // The device name wraps the text that already holds the pointer condition, giving for instance
    // "MT: name (Over Dock)".
    switch (g->isTouchpad()) {
    case -20:
        text = fill("MT2: %@", {text});
        break;
    case 5:
        text = fill("MT: %@", {text});
        break;
    case 4:
        text = fillL("Built In: %@", {text});
        break;
    case 6:
        text = fill("%@: %@", {text, L("OT")});
        break;
    default:
        break;
    }
    // These types are described by their configuration alone, so the type name, condition and
    // device prefix gathered above are dropped. A null configuration reads "N/A"; an empty one is
    // still put into the format.
    const QString config = g->gestureConfig();
    switch (type) {
    case 654:
        return config.isNull() ? QStringLiteral("N/A") : fillL("CAG Activated: %@", {config});
    case 655:
        return config.isNull() ? QStringLiteral("N/A") : fillL("CAG Deactivated: %@", {config});
    case 643:
        return config.isNull() ? L("N/A") : fillL("Named Trigger: %@", {config});
    case 607:
        return config.isNull() ? L("N/A") : fillL("Received Distributed Notification: %@", {config});
    case 641:
        return config.isNull() ? QStringLiteral("N/A") : fill("Launch on Mac with Serial Number: %@", {config});
    default:
        return text;
    }
}

QString PVLData::getGestureNameForMouseButton(const Gesture* gesture)
{
    const qint64 type = triggerType(gesture);
    // Type -1 is looked up as -2, so a mouse row without a chosen button gets a different name
    // from other rows of type -1.
    return gestureNameForGestureUseID(gesture, type == -1 ? -2 : type);
}

// ---------------------------------------------------------------- plain description

QString PVLData::gestureDescriptionForGesture(const Gesture* g, bool newPrefs)
{
    const qint64 cls = triggerClass(g);
    const qint64 type = triggerType(g);
    // Groups keep their name in `desc` for class 12 and in `notes` for the others. The row cannot
    // be null here, because a missing row reads as type 0.
    if (newPrefs && type == 630)
        return cls == 12 ? g->desc() : g->notes();
    const bool legacyChild = isLegacyChild(g, newPrefs);
    // A missing row has class 0 and so ends in the first group of cases, where
    // gestureNameForGesture() accepts null. That is why the other cases may dereference `g`.
    switch (cls) {
    case 0:
    case 3:
    case 8:
    case 11:
        return legacyChild ? kChildMarker : gestureNameForGesture(g, false);
    case -20:
    case 1:
    case 4:
    case 5:
    case 6:
        if (legacyChild)
            return kChildMarker;
        if (type == 164)
            return services().tapSequenceDisplayText(g->gestureConfig());
        return gestureNameForGesture(g, newPrefs);
    case 7:
        if (legacyChild)
            return kChildMarker;
        // A name the user typed wins only while no special trigger is chosen (type -1); otherwise
        // the name of the type is shown.
        if (!g->desc().isEmpty() && type == -1)
            return g->desc();
        if (type < 1)
            return L("Enter name or select special trigger");
        return getGestureNameForID(type, newPrefs);
    case 9:
    case 13:
        if (legacyChild)
            return kChildMarker;
        // Class 13 rows are key sequences whatever their type; in class 9 only type 624 is one,
        // and the rest show a single key code.
        if (type == 624 || cls == 13)
            return L("Key Sequence: ") + services().keySequenceDisplayText(g->keySequence());
        return services().keyCodeDisplayText(shortcutBinding(*g, newPrefs));
    case 2:
        return legacyChild ? kChildMarker : mouseText(*g);
    // Has no child check here because touchBarText() treats parents itself and shows more for
    // children of a group.
    case 12:
        return touchBarText(*g, newPrefs);
    case 14:
        return midiText(*g);
    case 1000: {
        if (legacyChild)
            return kChildMarker;
        const Trait* t = g->trait();
        return t && !t->bezierName().isEmpty() ? t->bezierName() : QStringLiteral("-");
    }
    default:
        return QString();
    }
}

// ---------------------------------------------------------------- attributed forms

PVLRichText PVLData::newGestureDescriptionForGesture(const Gesture* g, bool includeModifiers, bool includePlacement,
                                                     bool includeEnabledState, const std::optional<QFont>& font)
{
    const qint64 cls = triggerClass(g);
    const qint64 keyCode = g ? g->keycode() : 0;
    PVLRichText result;
    const QString notes = notesText(g);
    // Notes shown in place of the name also suppress the enabled mark and the placement arrow.
    // Empty notes fall back to the normal description, so the row does not turn blank.
    if (g && g->notesInstead() && !notes.isEmpty()) {
        const std::optional<PVLRichText> icons =
            includeModifiers && cls == 9 ? modifierIcons(g, keyCode) : std::nullopt;
        if (icons) {
            // The notes after the modifiers and the shortcut are bold.
            result = *icons;
            result.append(fill("%@: ", {gestureDescriptionForGesture(g, true)}));
            result.append(notes, true);
        } else {
            result = PVLRichText(notes, true);
        }
    } else {
        const QString text = strippedDescription(g);
        if (text.isEmpty())
            result = PVLRichText(cls == 9 ? L("Please record a keyboard shortcut") : QStringLiteral("-"));
        else
            result = PVLRichText(text, cls == 9);
        // The modifiers lead the name itself, the marks stand before both.
        if (includeModifiers && !nameNamesModifiers(g))
            if (std::optional<PVLRichText> icons = modifierIcons(g, keyCode))
                result.prepend(*icons);
        // Each step puts its part at the very front, so the steps run from the inside out. The
        // finished line reads arrow, disabled mark, modifiers, name; moving a step changes that
        // order.
        if (includeEnabledState)
            if (std::optional<PVLRichText> mark = enabledStateAttachmentForGesture(g))
                result.prepend(*mark);
        if (includePlacement)
            if (const Trait* t = traitOf(g))
                if (std::optional<PVLRichText> arrow = getTouchbarPlacement(t->itemPlacement()))
                    result.prepend(*arrow);
    }
    // Applied last, once all the parts are joined, so that the font reaches the prepended ones
    // too.
    if (font)
        result.setFont(*font);
    return result;
}

PVLRichText PVLData::gestureAttachmentsForGesture(const Gesture* g, const std::optional<QFont>& font)
{
    const qint64 cls = triggerClass(g);
    PVLRichText strip;
    // The parts are prepended here as well, so the strip reads modifiers, placement arrow,
    // disabled mark, with the notes after them.
    if (std::optional<PVLRichText> mark = enabledStateAttachmentForGesture(g))
        strip.prepend(*mark);
    if (cls == 12)
        if (const Trait* t = traitOf(g))
            if (std::optional<PVLRichText> arrow = getTouchbarPlacement(t->itemPlacement()))
                strip.prepend(*arrow);
    // Keyboard shortcuts are left out, since their modifiers belong to the shortcut and are added
    // with it further down.
    if (cls != 9)
        if (std::optional<PVLRichText> marks = modifierMarks(g))
            strip.prepend(*marks);

    const QString notes = notesText(g);
    const bool notesInstead = g && g->notesInstead();
    if (!notes.isEmpty() && !notesInstead) {
        // The line break is needed only when marks stand before the notes; otherwise the strip
        // would open with an empty line.
        PVLRichText part(fill(strip.isEmpty() ? "%@: %@" : "\n%@: %@", {L("Notes"), notes}));
        if (services().runningOnMojave())
            part.setColor(PVLTextRun::Color::Secondary);
        strip.append(part);
    } else if (notesInstead && cls == 9) {
        // The notes have taken the place of the shortcut in the row's title, so a shortcut with
        // modifiers is shown here instead. setBold() is called after the prepend and so covers the
        // marks as well.
        if (std::optional<PVLRichText> icons = modifierIcons(g, g->keycode())) {
            PVLRichText front = *icons;
            front.append(gestureDescriptionForGesture(g, true));
            strip.prepend(front);
            strip.setBold(true);
        }
    }
    if (font)
        strip.setFont(*font);
    return strip;
}

PVLRichText PVLData::getDetailDescriptionForTrigger(const Gesture* g, const std::optional<QFont>& font)
{
    PVLRichText line;
    const QString action = actionNameForGesture(g, true);
    if (!action.isEmpty()) {
        QString text = fill("%@: ", {L("Action")}) + action;
        // A row exists at this point: actionNameForGesture() returns an empty string for null, so
        // a non-empty action proves that `g` is set. The same holds for notesText() below.
        const qsizetype more = g->children().size();
        if (more > 0)
            text += fillL(" and %ld more", {QString::number(more)});
        line.append(text);
    }
    const QString notes = notesText(g);
    if (!notes.isEmpty() && !g->notesInstead()) {
        PVLRichText part(fill(line.isEmpty() ? "%@: %@" : "\n%@: %@", {L("Notes"), notes}));
        if (services().runningOnMojave())
            part.setColor(PVLTextRun::Color::Tertiary);
        else
            part.setStrokeWidth(-3.5);
        line.append(part);
    }
    if (font)
        line.setFont(*font);
    return line;
}

// ---------------------------------------------------------------- enabled state

PVLData::EnabledFlag PVLData::enabledFlagForClass(qint64 triggerClass)
{
    // Reading and writing the state both go through this mapping, so they reach the same
    // attribute. Moving a class to another case makes its rows take their state from a different
    // stored value.
    switch (triggerClass) {
    case -20:
    case 0:
    case 1:
    case 4:
    case 5:
    case 6:
    case 12:
        return EnabledFlag::EnabledNew;
    case 2:
    case 9:
    case 13:
        return EnabledFlag::IsEnabled;
    default:
        return EnabledFlag::None;
    }
}

bool PVLData::enabledStateForGesture(const Gesture* g)
{
    // A missing row and a class without a flag both count as enabled, which keeps the disabled
    // mark away from them.
    if (!g)
        return true;
    switch (enabledFlagForClass(g->isTouchpad())) {
    case EnabledFlag::EnabledNew:
        return g->enabledNew();
    case EnabledFlag::IsEnabled:
        return g->isEnabled();
    case EnabledFlag::None:
        break;
    }
    return true;
}

void PVLData::setEnabledStateForGesture(Gesture* g, bool enabled)
{
    if (!g)
        return;
    switch (enabledFlagForClass(g->isTouchpad())) {
    case EnabledFlag::EnabledNew:
        g->setEnabledNew(enabled);
        break;
    case EnabledFlag::IsEnabled:
        g->setIsEnabled(enabled);
        break;
    case EnabledFlag::None:
        break; // always on
    }
}

QImage PVLData::imageForEnabledStateForGesture(const Gesture* g)
{
    const QString name = enabledStateImageName(g);
    if (name.isEmpty())
        return QImage();
    QImage image = imageNamed(name);
    // Only Touch Bar rows (class 12) get this entry in the image's text metadata; callers can read
    // it from the returned image.
    if (triggerClass(g) == 12)
        image.setText(QStringLiteral("template"), QStringLiteral("true"));
    return image;
}

std::optional<PVLRichText> PVLData::enabledStateAttachmentForGesture(const Gesture* g)
{
    const QString name = enabledStateImageName(g);
    if (name.isEmpty())
        return std::nullopt;
    PVLRichText mark = PVLRichText::icon(name, -5, 18, true);
    // The blank separates the picture from the text the mark is put in front of.
    mark.append(QStringLiteral(" "));
    return mark;
}

// ---------------------------------------------------------------- HUD, configured rows

QImage PVLData::getHUDImageForGesture(const Gesture* g)
{
    // A missing row is looked up as type 0, and a type without a picture gives a null image.
    const QString name = hudImageNameForType(triggerType(g));
    return name.isEmpty() ? QImage() : imageNamed(name);
}

QColor PVLData::getFillColorForGesture(const Gesture* g)
{
    return fillColorForType(triggerType(g));
}

bool PVLData::triggerHasActionConfigured(const Gesture* g)
{
    if (!g)
        return false;
    const QString shortcut = g->shortcut();
    // Action 0 counts as an action; only negative numbers do not. A row with action -1 still
    // qualifies through its shortcut, unless that is empty or the text "-1", which stands for
    // none.
    return g->action() >= 0 || (!shortcut.isEmpty() && shortcut != QLatin1String("-1"));
}

bool PVLData::isConfiguredTrigger(const Gesture* g)
{
    // The type must be stored at all: gestureType() alone cannot tell a missing value from a real
    // number.
    if (!g || !g->gestureTypeNumber())
        return false;
    if (g->gestureType() > 0)
        return true;
    // Rows with a type of 0 or below qualify through a recorded key. Key code 0 is a real key, so
    // the test must include it.
    return g->keycode() >= 0;
}

} // namespace pvl
