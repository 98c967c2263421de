#pragma once

#include "platform/store/EntityDescription.h"

#include <QJsonValue>
#include <QLatin1String>
#include <QList>

#include <optional>
#include <vector>

class PVLOrderedJsonObject;
namespace pvl {
class ManagedObject;
}

// The vocabulary of trigger records: which record key feeds which attribute, under which
// condition the writer emits it, and in which order the reader applies it. Attributes are
// named by their index in the entity class (Gesture::Attr_launchPath, Key::Attr_code, ...).
// Trigger class names come from the configuration vocabulary (PVLData::getTriggerTypeMapping).
namespace PVLTriggerRecord {

// When the writer emits a number, text or data attribute.
enum class WrittenWhen
{
    Set, // the attribute has a value
    NonEmpty, // text of at least one character, data of at least one byte
    Positive, // a number greater than 0 (YES for a Boolean)
    IntegerPartNonZero, // the number cut to an integer is not 0
    IntegerPartPositive, // the number cut to an integer is greater than 0
    NonEmptyNotZero, // text of at least one character other than "0"
};

// How the reader turns a record value into the attribute.
enum class ReadAs
{
    Value, // the JSON kind of the attribute, stored as it comes
    DecimalText, // a number stored as its decimal text in a text attribute
    AutoAdapt, // a true value stores the text "autoAdapt"
};

struct AttributeKey
{
    QLatin1String key;
    int attribute;
    WrittenWhen when = WrittenWhen::Set;
    ReadAs read = ReadAs::Value;
};

// One action parameter: the action ids that carry it, its key and its Gesture attribute.
// writtenAsInteger: the text attribute travels as the JSON number of its integer value.
struct ActionParameter
{
    QList<qint64> actions;
    QLatin1String key;
    int attribute;
    bool writtenAsInteger = false;
};

// Writes every listed attribute that its condition lets through, in the list's order.
void putAll(PVLOrderedJsonObject& json, const pvl::ManagedObject* object, const std::vector<AttributeKey>& keys);

// The writer's action parameters, in the order it writes them within an action id.
const std::vector<ActionParameter>& actionParameters();

// The reader's plain Gesture keys of its fill steps, each list in application order
// (a later key feeding the same attribute wins).
const std::vector<AttributeKey>& readerSettingsAndColours(); // after the action data
const std::vector<AttributeKey>& readerCommonProperties(); // after the gesture configuration
const std::vector<AttributeKey>& readerActionParameters(); // after the attached actions

// The trigger configuration object's Trait keys read from any record, in reading order.
const std::vector<AttributeKey>& traitKeys();
// Key sequence object and key object, in writing order.
const std::vector<AttributeKey>& keySequenceKeys();
const std::vector<AttributeKey>& keyKeys();
// The three key arrays of a key sequence object, in writing order, with the KeySequence
// relationship each fills.
struct KeyArray
{
    QLatin1String key;
    int relationship;
};
const std::vector<KeyArray>& keyArrays();

// The kind of JSON value the program reads a setting as. Records from outside carry
// what their writer had at hand ("12" for a font size, 1 for a colour's text); the reader
// stores each setting in the kind its readers take.
enum class ValueKind
{
    Kept, // read by nothing of the program (plug-ins, later versions): stored as it comes
    Text,
    Number,
    Flag, // true or false; a number counts as true when it is not 0
};

// The value in the given kind where the conversion is exact: numbers and their decimal
// text both ways, "true" and "false" for a flag; true and false stay for numbers and
// flags, whose readers take them as 1 and 0. Otherwise nothing, and why names the kind
// wanted ("not a number"). Kept values and JSON null come back as they are.
std::optional<QJsonValue> valueAsKind(const QJsonValue& value, ValueKind kind, QString* why);
// The kind a number or text attribute is read as; Kept for data (Base64 text), which
// the reader checks itself.
ValueKind kindOfAttribute(pvl::AttributeType type);

struct ItemKey
{
    QLatin1String key;
    ValueKind kind;
};

// Item-settings keys the reader takes from a trigger configuration object, with the kind
// the bar, the widgets and the item's form read each as: the 87 of the format, then the
// four that older readers dropped although the writer writes them.
const std::vector<ItemKey>& retainedItemKeys();

// The `gestureConfig` key the writer uses for a trigger id.
QLatin1String gestureConfigKeyForTriggerId(qint64 triggerId);
// Moving the pointer into a screen corner or to the top or bottom edge: these triggers
// carry a delay and a dragging switch.
bool isScreenEdgeTrigger(qint64 triggerId);
// Bluetooth LE proximity triggers.
bool isProximityTrigger(qint64 triggerId);
// Touch Bar widgets whose label travels as "PVLWidgetName".
bool isNamedWidget(qint64 triggerId);

inline constexpr qint64 kClassKeyboardShortcut = 9;
inline constexpr qint64 kClassRemote = 7;
inline constexpr qint64 kClassTouchBar = 12;
inline constexpr qint64 kClassMIDI = 14;
inline constexpr qint64 kClassDrawing = 1000;
inline constexpr qint64 kTriggerFourFingerTapSequence = 164;
inline constexpr qint64 kTriggerSeparator = 202;
inline constexpr qint64 kTriggerGroup = 630;
inline constexpr qint64 kTriggerButtonWidget = 631;
inline constexpr qint64 kTriggerDateWidget = 633;
inline constexpr qint64 kTriggerWeatherWidget = 651;
inline constexpr qint64 kTriggerPlugin = 657;
inline constexpr qint64 kActionHapticFeedback = 255;

inline constexpr QLatin1String kCloseIconName("Standard Close Icon");
inline constexpr QLatin1String kDateWidgetTimeZone("PVLTouchBarDateWidgetTimeZone");
inline constexpr double kTimeZoneOffset = 1000;
// Attached actions nest at most this deep; deeper ones are neither read nor written.
inline constexpr int kMaxNesting = 32;

} // namespace PVLTriggerRecord
