/*
 * Turns triggers of the model into ordered JSON records. For each trigger a converter chosen by
 * its class writes the class's own label, addDefaultPropertiesFromGesture adds the shared
 * properties, and the key sequence, the trait and the files follow as nested objects. Child
 * triggers go through the same path one level deeper, up to kMaxNesting. Values pass through put,
 * which leaves a key out when its condition fails, so a missing key means not set. The model is
 * read and not changed.
 */
#include "presets/PVLJSONExporter.h"

#include "presets/PVLPresetBase64.h"
#include "presets/PVLTriggerRecordVocabulary.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "model/Trait.h"
#include "model/vocabulary/PVLLocalization.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

using namespace PVLTriggerRecord;

namespace {

using L = QLatin1String;

// The record form of a stored value: Booleans as true or false, whole numbers as
// integers, other numbers as they are, text as text, data as record Base64.
QJsonValue jsonOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return PVLPresetBase64::encode(value.toByteArray());
    // A valid value of any other type becomes JSON null; unset values do not get this far, since
    // put filters them first.
    default:
        return QJsonValue();
    }
}

bool holds(const QVariant& value, WrittenWhen when)
{
    if (!value.isValid())
        return false;
    // Checked before the switch, so empty data is left out even under Set.
    if (value.typeId() == QMetaType::QByteArray)
        return !value.toByteArray().isEmpty(); // empty data reads back as no data
    switch (when) {
    case WrittenWhen::Set:
        return true;
    case WrittenWhen::NonEmpty:
        return !value.toString().isEmpty();
    case WrittenWhen::Positive:
        return value.toDouble() > 0;
    case WrittenWhen::IntegerPartNonZero:
        return std::trunc(value.toDouble()) != 0;
    case WrittenWhen::IntegerPartPositive:
        return std::trunc(value.toDouble()) > 0;
    case WrittenWhen::NonEmptyNotZero:
        return !value.toString().isEmpty() && value.toString() != QLatin1String("0");
    }
    return false;
}

// Copies one attribute into the record under the given key, or adds nothing when holds refuses the
// value. The default condition is Set, so callers that want to drop empty texts or zeros must say
// so.
void put(PVLOrderedJsonObject& json, const QString& key, const pvl::ManagedObject* object, int attribute,
         WrittenWhen when = WrittenWhen::Set)
{
    const QVariant& value = object->attributeValue(attribute);
    if (holds(value, when))
        json.insert(key, jsonOf(value));
}

} // namespace

// Table-driven form of put: each entry brings its own key, attribute and condition, taken in the
// order of the table. The attributes must belong to the type of object passed in, as they are
// looked up by number.
void PVLTriggerRecord::putAll(PVLOrderedJsonObject& json, const pvl::ManagedObject* object,
                              const std::vector<AttributeKey>& keys)
{
    for (const AttributeKey& k : keys)
        put(json, k.key, object, k.attribute, k.when);
}

namespace {

// Both an empty text and "-1" mean that no shortcut is set.
bool isRealShortcut(const QString& shortcut)
{
    return !shortcut.isEmpty() && shortcut != QLatin1String("-1");
}

// A trigger without a class counts as class 0 here and so gets the converter of class 0. Code that
// must tell a missing class from a real 0 reads isTouchpadNumber itself, as the "PVLTriggerClass"
// key does.
qint64 classOf(const Gesture* g)
{
    return g->isTouchpadNumber().value_or(0);
}

// "PVLGestureNotes" for the classes whose label travels under that key.
PVLOrderedJsonObject notesLabel(const Gesture* g)
{
    PVLOrderedJsonObject json;
    put(json, QStringLiteral("PVLGestureNotes"), g, Gesture::Attr_desc, WrittenWhen::NonEmpty);
    return json;
}

using Converter = PVLOrderedJsonObject (PVLJSONExporter::*)(const Gesture*) const;

// One row of the dispatch table: the trigger classes that share a converter, and that converter as
// a member function pointer.
struct ClassConverter
{
    QList<qint64> classes;
    Converter converter;
};

const std::vector<ClassConverter>& classConverters()
{
    // Built once, at the first call. The first row that contains a class wins, so a class belongs
    // in one row. A class in no row makes its triggers unexportable unless they have a parent.
    static const std::vector<ClassConverter> table = {
        {{0}, &PVLJSONExporter::convertMagicMouseGestureToJSON},
        {{1, 4, 5, 6, -20}, &PVLJSONExporter::converTouchpadGestureToJSON},
        {{2}, &PVLJSONExporter::convertNormalMouseButtonToJSON},
        {{3}, &PVLJSONExporter::convertOldAppleRemoteToJSON},
        {{kClassRemote}, &PVLJSONExporter::convertPVLRemoteToJSON},
        {{8}, &PVLJSONExporter::convertSiriRemoteToJSON},
        {{kClassKeyboardShortcut, 13}, &PVLJSONExporter::convertKeyboardShortcutToJSON},
        {{10}, &PVLJSONExporter::convertLeapToJSON},
        {{11}, &PVLJSONExporter::convertOthersToJSON},
        {{kClassTouchBar}, &PVLJSONExporter::convertTouchBarGestureToJSON},
        {{kClassMIDI}, &PVLJSONExporter::convertMIDIToJSON},
        {{kClassDrawing}, &PVLJSONExporter::convertDrawingToJSON},
    };
    return table;
}

Converter converterForClass(qint64 triggerClass)
{
    for (const ClassConverter& c : classConverters())
        if (c.classes.contains(triggerClass))
            return c.converter;
    return nullptr;
}

} // namespace

// ---- class converters -----------------------------------------------------------------------

PVLOrderedJsonObject PVLJSONExporter::convertMagicMouseGestureToJSON(const Gesture* g) const
{
    // The label is all this class adds itself; the shared properties are added to the returned
    // object afterwards.
    return notesLabel(g);
}
PVLOrderedJsonObject PVLJSONExporter::convertNormalMouseButtonToJSON(const Gesture* g) const
{
    return notesLabel(g);
}
PVLOrderedJsonObject PVLJSONExporter::convertOldAppleRemoteToJSON(const Gesture* g) const
{
    return notesLabel(g);
}
PVLOrderedJsonObject PVLJSONExporter::convertSiriRemoteToJSON(const Gesture* g) const
{
    return notesLabel(g);
}
PVLOrderedJsonObject PVLJSONExporter::convertKeyboardShortcutToJSON(const Gesture* g) const
{
    return notesLabel(g);
}
PVLOrderedJsonObject PVLJSONExporter::convertLeapToJSON(const Gesture* g) const
{
    return notesLabel(g);
}
PVLOrderedJsonObject PVLJSONExporter::convertOthersToJSON(const Gesture* g) const
{
    return notesLabel(g);
}
PVLOrderedJsonObject PVLJSONExporter::convertMIDIToJSON(const Gesture* g) const
{
    return notesLabel(g);
}
PVLOrderedJsonObject PVLJSONExporter::convertDrawingToJSON(const Gesture*) const
{
    // An empty object is not a refusal: the trigger is still exported, and its drawing data
    // follows from the trait under "PVLTriggerConfig".
    return {};
}

PVLOrderedJsonObject PVLJSONExporter::converTouchpadGestureToJSON(const Gesture* g) const
{
    PVLOrderedJsonObject json;
    // The tap sequence comes from gestureConfig or, when that is empty, from additionalString. The
    // shared properties leave gestureConfig out for this trigger type, so the sequence does not
    // appear a second time under a general key.
    if (g->gestureType() == kTriggerFourFingerTapSequence) {
        if (!g->gestureConfig().isEmpty())
            json.insert(QStringLiteral("PVL4FingerTapSequence"), g->gestureConfig());
        else
            put(json, QStringLiteral("PVL4FingerTapSequence"), g, Gesture::Attr_additionalString);
    }
    put(json, QStringLiteral("PVLGestureNotes"), g, Gesture::Attr_desc, WrittenWhen::NonEmpty);
    return json;
}

PVLOrderedJsonObject PVLJSONExporter::convertPVLRemoteToJSON(const Gesture* g) const
{
    PVLOrderedJsonObject json;
    // The same desc attribute as the notes label of other classes, but under the remote's own key.
    put(json, QStringLiteral("PVLRemoteTriggerName"), g, Gesture::Attr_desc, WrittenWhen::NonEmpty);
    return json;
}

PVLOrderedJsonObject PVLJSONExporter::convertTouchBarGestureToJSON(const Gesture* g) const
{
    PVLOrderedJsonObject json;
    // The desc attribute goes out under one of two keys or not at all: a widget that is neither
    // the button widget nor a named one has no label in its record. Unlike the notes label, an
    // empty text is written here, because the condition is Set.
    const qint64 type = g->gestureType();
    // The button widget's label is a button label too.
    if (!pvl::PVLData::isWidget(type) || type == kTriggerButtonWidget)
        put(json, QStringLiteral("PVLTouchBarButtonName"), g, Gesture::Attr_desc);
    else if (isNamedWidget(type))
        put(json, QStringLiteral("PVLWidgetName"), g, Gesture::Attr_desc);
    return json;
}

// ---- one trigger ----------------------------------------------------------------------------

std::optional<PVLOrderedJsonObject> PVLJSONExporter::convertGestureToJSON(const Gesture* gesture) const
{
    // A trigger handed in from outside is the top of its tree, so nesting is counted from 0.
    return convertGestureToJSON(gesture, 0);
}

// Builds the whole record of one trigger and gives none for a null trigger or for an unknown class
// without a parent. The converter has to run first, since the shared properties are added to the
// object it returns. The depth is passed on for the children's sake.
std::optional<PVLOrderedJsonObject> PVLJSONExporter::convertGestureToJSON(const Gesture* g, int depth) const
{
    if (!g)
        return std::nullopt;
    PVLOrderedJsonObject json;
    // An unknown class refuses a trigger at the top level only. One with a parent, such as an
    // action attached to a trigger, is exported with the shared properties alone.
    if (const Converter converter = converterForClass(classOf(g))) {
        json = (this->*converter)(g);
    } else if (!g->parent()) {
        PVLLog("PRESET", "not exported: trigger \"%1\" (%2) has the unknown trigger class %3",
               pvl::PVLData::gestureNameForGesture(g), g->uniqueIdentifier(), classOf(g));
        return std::nullopt;
    }
    json = addDefaultPropertiesFromGesture(g, std::move(json), depth);
    if (const KeySequence* sequence = g->keySequence(); sequence)
        json.insert(QStringLiteral("PVLKeySequence"), convertKeySequenceForGesture(g));
    if (g->trait()) {
        PVLOrderedJsonObject config = convertTraitForGesture(g);
        // A trait whose values are all at rest gives an empty object, and then the key is left
        // out.
        if (!config.isEmpty())
            json.insert(QStringLiteral("PVLTriggerConfig"), config);
        // Readers take a widget's script type from the record itself, not from its item
        // settings: without it a JavaScript widget would come back as an AppleScript one.
        if (classOf(g) == kClassTouchBar) {
            // For this class the trait's bezierPath attribute holds the item settings as JSON.
            // Data that does not parse gives an empty object and an undefined value, which the
            // type test below rejects.
            const QJsonValue type = QJsonDocument::fromJson(g->trait()->bezierPath())
                                        .object()
                                        .value(QLatin1String("PVLScriptType"));
            if (type.isDouble() || type.isBool() || type.isString())
                json.insert(QStringLiteral("PVLScriptType"), type);
        }
    }
    const QList<PVLFile*> files = g->files();
    if (!files.isEmpty()) {
        std::vector<PVLOrderedJsonObject> out;
        for (const PVLFile* f : files)
            out.push_back(convertFile(f));
        json.insert(QStringLiteral("PVLFiles"), out);
    }
    return json;
}

std::vector<PVLOrderedJsonObject> PVLJSONExporter::convertGesturesToJSON(const QList<Gesture*>& gestures,
                                                                         int* skipped) const
{
    return convertGesturesToJSON(gestures, 0, skipped);
}

// Converts the list in order and leaves out triggers that give no record. Each of these adds one
// to skipped when a counter is given. The counter is not reset, so the caller sets its start value
// and can add up several calls.
std::vector<PVLOrderedJsonObject> PVLJSONExporter::convertGesturesToJSON(const QList<Gesture*>& gestures, int depth,
                                                                         int* skipped) const
{
    std::vector<PVLOrderedJsonObject> out;
    for (const Gesture* g : gestures) {
        if (std::optional<PVLOrderedJsonObject> json = convertGestureToJSON(g, depth))
            out.push_back(std::move(*json));
        else if (skipped)
            ++*skipped;
    }
    return out;
}

PVLOrderedJsonObject PVLJSONExporter::addDefaultPropertiesFromGesture(const Gesture* g, PVLOrderedJsonObject json) const
{
    return addDefaultPropertiesFromGesture(g, std::move(json), 0);
}

// Adds the properties that do not depend on a class converter. Several attributes change their
// meaning with the trigger's type or class, so one attribute can appear under different keys; a
// reader has to know the type and class to put it back. Keys already in json come from the
// converter and are kept by passing the object through.
PVLOrderedJsonObject PVLJSONExporter::addDefaultPropertiesFromGesture(const Gesture* g, PVLOrderedJsonObject json,
                                                                      int depth) const
{
    const std::optional<qint64> triggerClass = g->isTouchpadNumber();
    const qint64 type = g->gestureType();
    // A missing class compares unequal to any number, so such a trigger takes the non-keyboard
    // branches below.
    const bool keyboard = triggerClass == kClassKeyboardShortcut;

    put(json, QStringLiteral("PVLTriggerType"), g, Gesture::Attr_gestureType);
    if (type > 0) {
        const QString name = pvl::PVLData::gestureNameForGesture(g);
        // The placeholder text says that no trigger type was chosen, so it is no description.
        if (!name.isEmpty() && name != QLatin1String("Please Select a Gesture"))
            json.insert(QStringLiteral("PVLTriggerTypeDescription"), name);
    }
    if (triggerClass) {
        const QString name = pvl::PVLData::getTriggerTypeMapping().value(*triggerClass);
        if (!name.isEmpty())
            json.insert(QStringLiteral("PVLTriggerClass"), name);
    }
    // Tests whether a number is present, not its value: an action number of 0 is written too.
    if (const std::optional<qint64> action = g->actionNumber()) {
        json.insert(QStringLiteral("PVLPredefinedActionType"), *action);
        // The stored name in the user's language, never the key names of the screen.
        json.insert(QStringLiteral("PVLPredefinedActionName"),
                    pvl::localizedString(pvl::PVLData::getEnglishActionNameForID(*action)));
    }
    addActionSpecificThingsToJSONDict(json, g);
    if (isRealShortcut(g->shortcut()))
        json.insert(QStringLiteral("PVLShortcutToSend"), g->shortcut());
    // Screen edge triggers use repeatDelay and triggerOnDown for settings of their own.
    // triggerOnDown is also written under its general key further down, and repeatDelay too when a
    // repeat rate is set.
    if (isScreenEdgeTrigger(type)) {
        put(json, QStringLiteral("PVLDelayBeforeTriggering"), g, Gesture::Attr_repeatDelay);
        put(json, QStringLiteral("PVLAllowDragging"), g, Gesture::Attr_triggerOnDown);
    }
    bool separatorHasConfig = false;
    // A separator keeps its four colours in general attributes, gestureConfig among them. The flag
    // records that gestureConfig has gone out as a colour.
    if (type == kTriggerSeparator) {
        put(json, QStringLiteral("PVLSeparatorFontColor"), g, Gesture::Attr_additionalString);
        put(json, QStringLiteral("PVLSeparatorBackgroundColorDark"), g, Gesture::Attr_additionalActionString);
        put(json, QStringLiteral("PVLSeparatorFontColorDark"), g, Gesture::Attr_additionalInteger);
        put(json, QStringLiteral("PVLSeparatorBackgroundColor"), g, Gesture::Attr_gestureConfig);
        separatorHasConfig = !g->gestureConfig().isNull();
    }
    // Keeps gestureConfig from going out again as a general setting when it was a tap sequence or
    // a separator colour.
    if (type != kTriggerFourFingerTapSequence && !separatorHasConfig)
        put(json, gestureConfigKeyForTriggerId(type), g, Gesture::Attr_gestureConfig);
    put(json, QStringLiteral("PVLEnabled2"), g, Gesture::Attr_enabledNew);
    // modifierKeysAlternate means the keyboard type for a keyboard shortcut and the alternate
    // modifiers for other triggers. The scope is stored on the trait, so without a trait there is
    // no scope key.
    if (keyboard) {
        if (const Trait* t = g->trait())
            put(json, QStringLiteral("PVLKeyboardShortcutScope"), t, Trait::Attr_number2);
        put(json, QStringLiteral("PVLKeyboardShortcutKeyboardType"), g, Gesture::Attr_modifierKeysAlternate);
    } else {
        put(json, QStringLiteral("PVLAlternateModifierKeys"), g, Gesture::Attr_modifierKeysAlternate);
    }
    // The delay belongs to the repeat, so a rate of 0 leaves out both keys.
    if (g->repeatRate() > 0) {
        put(json, QStringLiteral("PVLRepeatRate"), g, Gesture::Attr_repeatRate);
        put(json, QStringLiteral("PVLRepeatDelay"), g, Gesture::Attr_repeatDelay);
    }
    put(json, QStringLiteral("PVLUUID"), g, Gesture::Attr_uniqueIdentifier);
    put(json, QStringLiteral("PVLTriggerOnDown"), g, Gesture::Attr_triggerOnDown);
    put(json, QStringLiteral("PVLNotesInsteadOfDescription"), g, Gesture::Attr_notesInstead);
    // The group test comes first, so a group of the keyboard class writes its notes as
    // "PVLGroupName", not as the layout-independent character. A group of the MIDI class fails
    // that test and uses "PVLNotes".
    const QString notesKey = type == kTriggerGroup && triggerClass != kClassMIDI ? QStringLiteral("PVLGroupName")
        : keyboard ? QStringLiteral("PVLLayoutIndependentChar")
                   : QStringLiteral("PVLNotes");
    put(json, notesKey, g, Gesture::Attr_notes);
    put(json, QStringLiteral("PVLEnabled"), g, Gesture::Attr_isEnabled);
    put(json, QStringLiteral("PVLModifierMode"), g, Gesture::Attr_modifierMode);
    // A keyboard shortcut writes its modifiers as stored. For other triggers -1 means no
    // requirement, and the key is left out.
    if (keyboard) {
        put(json, QStringLiteral("PVLShortcutKeyCode"), g, Gesture::Attr_keycode);
        put(json, QStringLiteral("PVLShortcutModifierKeys"), g, Gesture::Attr_modifierKeys);
    } else if (g->modifierKeysNumber() != -1) {
        put(json, QStringLiteral("PVLRequiredModifierKeys"), g, Gesture::Attr_modifierKeys);
    }
    put(json, QStringLiteral("PVLOrder"), g, Gesture::Attr_order);
    put(json, QStringLiteral("PVLDisplayOrder"), g, Gesture::Attr_displayOrder);
    // The merge attribute has a separate meaning for each of these three classes; for other
    // classes it is not written.
    if (triggerClass == kClassTouchBar)
        put(json, QStringLiteral("PVLMergeIntoTouchBarGroups"), g, Gesture::Attr_merge);
    else if (triggerClass == kClassMIDI)
        put(json, QStringLiteral("PVLMIDIValue"), g, Gesture::Attr_merge);
    else if (keyboard)
        put(json, QStringLiteral("PVLAutoAdaptToKeyboardLayout"), g, Gesture::Attr_merge);

    // Sorted in a local list, so the trigger's own list keeps its order; children with equal order
    // values stay as they were. A trigger at depth kMaxNesting is written without its children,
    // which also bounds the recursion. The null counter means that skipped children are not
    // counted.
    QList<Gesture*> children = g->children();
    if (!children.isEmpty() && depth < kMaxNesting) {
        std::stable_sort(children.begin(), children.end(),
                         [](const Gesture* a, const Gesture* b) { return a->order() < b->order(); });
        json.insert(QStringLiteral("PVLAdditionalActions"), convertGesturesToJSON(children, depth + 1, nullptr));
    }

    // The standard close image is written as a short name instead of its bytes. The image has to
    // match byte for byte; any other icon goes out as Base64.
    const QByteArray icon = g->icondata();
    if (!icon.isEmpty() && icon == PVLImageHelpers::standardCloseImageData())
        json.insert(QStringLiteral("PVLIconData"), QString(kCloseIconName));
    else
        put(json, QStringLiteral("PVLIconData"), g, Gesture::Attr_icondata);
    put(json, QStringLiteral("PVLAlternateIconData"), g, Gesture::Attr_icondata2);
    put(json, QStringLiteral("PVLKnobIconData"), g, Gesture::Attr_icondata3);
    return json;
}

// Writes what depends on the action, not on the trigger: the shortcut's extra keys, the action's
// own JSON data and the parameters the vocabulary lists for its number. The first two do not need
// an action number, so they come before the early return.
void PVLJSONExporter::addActionSpecificThingsToJSONDict(PVLOrderedJsonObject& json, const Gesture* g) const
{
    if (isRealShortcut(g->shortcut())) {
        put(json, QStringLiteral("PVLLayoutIndependentActionChar"), g, Gesture::Attr_additionalString);
        // Only a shortcut that adapts to the keyboard layout says so: reading the key
        // sets launchPath, which other shortcut actions use for their own parameter.
        if (g->launchPath() == QLatin1String("autoAdapt"))
            json.insert(QStringLiteral("PVLAutoAdaptActionToKeyboardLayout"), true);
    }
    if (const QByteArray data = g->actionData(); !data.isEmpty()) {
        // Stored bytes are parsed and nested as real JSON, not as text. Data that does not parse
        // is neither an object nor an array and adds no key.
        const QJsonDocument doc = QJsonDocument::fromJson(data);
        if (doc.isObject())
            json.insert(QStringLiteral("PVLAdditionalActionData"), doc.object());
        else if (doc.isArray())
            json.insert(QStringLiteral("PVLAdditionalActionData"), doc.array());
    }
    const std::optional<qint64> action = g->actionNumber();
    if (!action)
        return;
    // The loop does not stop at a match, because one action can have several parameters.
    for (const ActionParameter& p : actionParameters()) {
        if (!p.actions.contains(*action))
            continue;
        if (!p.writtenAsInteger) {
            put(json, p.key, g, p.attribute);
            continue;
        }
        // The attribute may hold the number as text: " 42 " is written as 42, while "4.5" or an
        // empty text fails to parse and leaves the key out.
        bool ok = false;
        const qint64 value = g->attributeValue(p.attribute).toString().trimmed().toLongLong(&ok);
        if (ok)
            json.insert(p.key, value);
    }
}

// ---- parts of a trigger ---------------------------------------------------------------------

PVLOrderedJsonObject PVLJSONExporter::convertTraitForGesture(const Gesture* g) const
{
    // Collects the trait's settings into one object. As with the trigger itself, attributes are
    // reused: comeRSSI and leaveRSSI hold signal limits for a proximity trigger but the direction
    // flag and the certainty for a drawing. The class and type tests choose the right key.
    PVLOrderedJsonObject json;
    const Trait* t = g->trait();
    if (!t)
        return json;
    const std::optional<qint64> triggerClass = g->isTouchpadNumber();
    if (triggerClass == kClassDrawing) {
        put(json, QStringLiteral("PVLRequiredDrawingCertainty"), t, Trait::Attr_leaveRSSI);
        put(json, QStringLiteral("PVLDrawingDirectionShouldMatter"), t, Trait::Attr_comeRSSI);
        put(json, QStringLiteral("PVLDrawingName"), t, Trait::Attr_bezierName);
        put(json, QStringLiteral("PVLDrawingBezierPath"), t, Trait::Attr_bezierPath);
    }
    // A trigger without a class is treated like the listed classes, in line with classOf, which
    // counts it as class 0.
    if (!triggerClass || QList<qint64>{0, 1, 4, 5, -20}.contains(*triggerClass)) {
        put(json, QStringLiteral("PVLNoTouchNamedTrigger"), t, Trait::Attr_named_trigger);
        put(json, QStringLiteral("PVLNoTouchTimeout"), t, Trait::Attr_noTouchTimeout);
    }
    if (triggerClass == kClassKeyboardShortcut)
        put(json, QStringLiteral("PVLLeftRightModifierDifferentiation"), t, Trait::Attr_number1, WrittenWhen::Positive);
    if (triggerClass == kClassTouchBar) {
        // The item settings are copied one by one into this object instead of being nested under a
        // key. Data that does not parse gives no settings and the loop does not run.
        const QJsonDocument doc = QJsonDocument::fromJson(t->bezierPath());
        const QJsonObject settings = doc.object();
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            // The stored time zone number is shifted by kTimeZoneOffset and the record holds it
            // without the shift: a stored kTimeZoneOffset + 3 is written as 3. A value that is not
            // a number is copied as it is.
            if (it.key() == kDateWidgetTimeZone && it.value().isDouble())
                json.insert(it.key(), it.value().toDouble() - kTimeZoneOffset);
            else
                json.insert(it.key(), it.value());
        }
    }
    if (isProximityTrigger(g->gestureType())) {
        put(json, QStringLiteral("PVLBTLEComeRSSI"), t, Trait::Attr_comeRSSI);
        put(json, QStringLiteral("PVLBTLELeaveRSSI"), t, Trait::Attr_leaveRSSI);
        put(json, QStringLiteral("PVLBTLEUUID"), t, Trait::Attr_message);
    }
    // One attribute, two meanings: the long-press action's name for the Touch Bar class, the
    // trigger restrictions for the rest.
    put(json,
        triggerClass == kClassTouchBar ? QStringLiteral("PVLTouchBarLongPressActionName")
                                       : QStringLiteral("PVLTriggerRestrictions"),
        t, Trait::Attr_trait, WrittenWhen::NonEmpty);
    put(json, QStringLiteral("PVLHUDText"), t, Trait::Attr_hudText, WrittenWhen::NonEmpty);
    put(json, QStringLiteral("PVLHUDImage"), t, Trait::Attr_hudImage);
    put(json, QStringLiteral("PVLHUDDetailText"), t, Trait::Attr_hudDetailText, WrittenWhen::NonEmpty);
    put(json, QStringLiteral("PVLShowHUD"), t, Trait::Attr_showHud, WrittenWhen::Positive);
    // The pattern counts by its integer part, so both 0 and 0.4 leave the key out.
    put(json, QStringLiteral("PVLGestureForceFeedbackPattern"), t, Trait::Attr_triggerPattern,
        WrittenWhen::IntegerPartNonZero);
    return json;
}

PVLOrderedJsonObject PVLJSONExporter::convertKeySequenceForGesture(const Gesture* g) const
{
    PVLOrderedJsonObject json;
    // The caller has tested for a sequence already; without one the result is an empty object.
    const KeySequence* sequence = g->keySequence();
    if (!sequence)
        return json;
    putAll(json, sequence, keySequenceKeys());
    for (const KeyArray& array : keyArrays()) {
        const QList<pvl::ManagedObject*>& keys = sequence->toMany(array.relationship);
        // A relationship without keys gives no key in the record, not an empty array.
        if (keys.isEmpty())
            continue;
        std::vector<PVLOrderedJsonObject> out;
        // The cast is unchecked: each relationship in keyArrays() must hold Key objects and
        // nothing else.
        for (const pvl::ManagedObject* k : keys)
            out.push_back(convertKey(static_cast<const Key*>(k)));
        json.insert(array.key, out);
    }
    return json;
}

PVLOrderedJsonObject PVLJSONExporter::convertKey(const Key* key) const
{
    PVLOrderedJsonObject json;
    putAll(json, key, keyKeys());
    return json;
}

PVLOrderedJsonObject PVLJSONExporter::convertFile(const PVLFile* file) const
{
    PVLOrderedJsonObject json;
    // The stored content goes in first as the fallback: it stays when the file has no path or
    // cannot be opened.
    put(json, QStringLiteral("PVLFileContent"), file, PVLFile::Attr_content);
    put(json, QStringLiteral("PVLFileName"), file, PVLFile::Attr_name, WrittenWhen::NonEmpty);
    put(json, QStringLiteral("PVLFileOther"), file, PVLFile::Attr_other, WrittenWhen::NonEmpty);
    // A name that is not a plain file name in the "Files" folder gives no path: such a
    // file is never read.
    const QString path = file->persistentFilePath();
    if (path.isEmpty())
        return json;
    QFile disk(path);
    // The bytes on disk go under the same key as the stored content. Even an empty file writes the
    // key here, while empty stored content does not.
    if (disk.open(QIODevice::ReadOnly))
        json.insert(QStringLiteral("PVLFileContent"), PVLPresetBase64::encode(disk.readAll()));
    return json;
}
