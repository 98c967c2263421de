// The conversion of Touch Bar rows from their old fields (spread over the row and its
// trait) to the item settings JSON kept in the trait's bezierPath.

#include "model/PVLDatabaseMigrationAndMaintenance.h"

#include "platform/core/UserDefaults.h"
#include "platform/predicate/KeyValueObject.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <array>

namespace {

// Selects the object whose valueForKey supplies the field, the row itself or its trait.
enum class Source
{
    Gesture,
    Trait
};
// Float and Integer parse the value's text into a JSON number; AsIs keeps the type the field
// already has.
enum class Conversion
{
    AsIs,
    Float,
    Integer
};
// The trait's number5 tells whether message holds a script path or the script itself, so the two
// conditions send the same field to different keys.
enum class Condition
{
    Always,
    Number5Yes,
    Number5No
};

// Which trigger types a rule applies to (the list ends at the first 0).
struct Types
{
    enum Kind
    {
        // All ignores the list, Only accepts the listed types, and AllBut accepts the types not
        // listed.
        All,
        Only,
        AllBut
    } kind = All;
    // Unused slots are filled with 0, so a rule can name up to six types.
    std::array<int, 6> list{};
    bool contains(qint64 type) const
    {
        // Type 0 must be ruled out first, or it would match the zero padding of a shorter list.
        // With Only {633}, type 633 matches while 634 and 0 do not.
        const bool listed = type != 0 && std::find(list.begin(), list.end(), type) != list.end();
        return kind == All || (kind == Only ? listed : !listed);
    }
};

// Several rules may read one attribute, each writing its own key. For a slider, onlyIcon fills
// both the general key and the knob background key.
struct Rule
{
    Types types;
    Source source;
    const char* attribute;
    const char* key;
    Conversion conversion = Conversion::AsIs;
    Condition condition = Condition::Always;
    int otherKeyType = 0; // the one type that writes otherKey instead of key
    const char* otherKey = nullptr;
};

// These types keep a width in desc. Type 640 is among them but is not a slider, so it gets none of
// the slider keys.
constexpr std::array<int, 6> kWidthWidgets = {635, 636, 637, 638, 640};
constexpr std::array<int, 6> kSliders = {636, 637, 638};
// Must stay the union of 633 and kWidthWidgets. That way desc is read exactly once per type: as a
// date format for 633, as a width for 636, and as a name for 634.
constexpr std::array<int, 6> kDateOrWidthWidgets = {633, 635, 636, 637, 638, 640};

const Types kAll{Types::All, {}};

// One row per source field and key; every rule whose type and condition match is applied.
const Rule kRules[] = {
    {kAll, Source::Gesture, "locked", "PVLScriptType", Conversion::AsIs, Condition::Always, 635,
     "PVLTBAppSwitcherHideActiveApp"},
    {{Types::Only, {633}}, Source::Gesture, "desc", "PVLTouchBarDateFormat"},
    {{Types::Only, {633}}, Source::Trait, "number3", "PVLTouchBarDateWidgetTimeZone"},
    {{Types::Only, kWidthWidgets}, Source::Gesture, "desc", "PVLTBWidgetWidth", Conversion::Float},
    {{Types::AllBut, kDateOrWidthWidgets}, Source::Gesture, "desc", "PVLTBName"},
    {kAll, Source::Trait, "bezierName", "PVLTouchBarButtonColor"},
    {kAll, Source::Trait, "color2", "PVLTouchBarAlternateBackgroundColor"},
    {kAll, Source::Trait, "comeRSSI", "PVLTouchBarFreeSpaceAfterButton"},
    {kAll, Source::Trait, "leaveRSSI", "PVLTouchBarAlwaysShowButton"},
    {kAll, Source::Trait, "iconWidth", "PVLTouchBarItemIconWidth"},
    {kAll, Source::Trait, "iconHeight", "PVLTouchBarItemIconHeight"},
    {kAll, Source::Trait, "onlyIcon", "PVLTouchBarOnlyShowIcon"},
    {kAll, Source::Trait, "itemPlacement", "PVLTouchBarItemPlacement"},
    {kAll, Source::Trait, "itemPadding", "PVLTouchBarItemPadding"},
    {kAll, Source::Trait, "trait", "PVLTouchBarLongPressActionName"},
    {kAll, Source::Trait, "regex", "PVLTouchBarColorRegex"},
    {kAll, Source::Trait, "updateInterval", "PVLTouchBarScriptUpdateInterval"},
    {kAll, Source::Trait, "number5", "PVLTouchBarAppleScriptUsePath"},
    {kAll, Source::Trait, "message", "PVLTouchBarAppleScriptPath", Conversion::AsIs, Condition::Number5Yes},
    {kAll, Source::Trait, "message", "PVLTouchBarShellScriptString", Conversion::AsIs, Condition::Number5No, 639,
     "PVLTouchBarAppleScriptString"},
    {kAll, Source::Trait, "number4", "PVLTouchBarAppleScriptStringRunOnInit"},
    {{Types::Only, kSliders}, Source::Trait, "number1", "PVLTouchBarShowLeftIconForSlider"},
    {{Types::Only, kSliders}, Source::Trait, "number2", "PVLTouchBarShowRightIconForSlider"},
    {{Types::Only, kSliders}, Source::Trait, "number3", "PVLTouchBarSliderTriggerPercentage"},
    {{Types::Only, kSliders}, Source::Trait, "number4", "PVLTouchBarSliderDrawKnobIconWhite"},
    {{Types::Only, kSliders}, Source::Trait, "onlyIcon", "PVLTouchBarSliderDrawKnobBackground"},
    {{Types::Only, kSliders}, Source::Trait, "regex", "PVLTBDrawKnobWithoutPadding", Conversion::Integer},
    {{Types::Only, {632}}, Source::Trait, "number1", "PVLTouchBarShowRemainingBatteryTime"},
    {{Types::Only, {632}}, Source::Trait, "number2", "PVLTouchBarShowBatteryPercentage"},
    {{Types::Only, {630}}, Source::Trait, "number4", "PVLKeepGroupOpenWhileSwitchingApps"},
};

// Only unset values and empty strings or byte arrays count as empty. A stored 0 or false is a real
// setting and is carried over.
bool isEmptyValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().isEmpty();
    return false;
}

// Text that is not a number becomes 0 under Float and Integer. Under Float "80.5" gives 80.5, and
// under Integer "1" gives 1.
QJsonValue converted(const QVariant& v, Conversion c)
{
    switch (c) {
    case Conversion::Float:
        return v.toString().toDouble();
    case Conversion::Integer:
        return v.toString().toLongLong();
    case Conversion::AsIs:
        break;
    }
    return QJsonValue::fromVariant(v);
}

} // namespace

// Walks the whole rule table and changes neither object, so the caller can decide afterwards
// whether to write. For type 639 with message set, a true number5 yields
// PVLTouchBarAppleScriptPath and a false one PVLTouchBarAppleScriptString; other types get
// PVLTouchBarShellScriptString in the second case.
QJsonObject PVLDatabaseMigrationAndMaintenance::touchBarSettingsFromOldFields(qint64 gestureType,
                                                                              const pvl::KeyValueObject& gesture,
                                                                              const pvl::KeyValueObject* trait)
{
    // A missing trait counts as number5 being off.
    const bool usesPath = trait && pvl::variantToBool(trait->valueForKey(QStringLiteral("number5")));
    QJsonObject settings;
    for (const Rule& rule : kRules) {
        if (!rule.types.contains(gestureType))
            continue;
        if ((rule.condition == Condition::Number5Yes && !usesPath) ||
            (rule.condition == Condition::Number5No && usesPath))
            continue;
        const pvl::KeyValueObject* source = rule.source == Source::Gesture ? &gesture : trait;
        // Without a trait its rules are skipped, while the row's own locked and desc are still
        // converted.
        if (!source)
            continue;
        const QVariant value = source->valueForKey(QString::fromLatin1(rule.attribute));
        if (isEmptyValue(value))
            continue;
        // The alternative key applies to a single type: locked becomes
        // PVLTBAppSwitcherHideActiveApp for 635 and PVLScriptType for 636.
        const char* key = rule.otherKey && gestureType == rule.otherKeyType ? rule.otherKey : rule.key;
        settings.insert(QString::fromLatin1(key), converted(value, rule.conversion));
    }
    return settings;
}

// Each field here is read by at least one rule in kRules. They are emptied for every type once the
// JSON is written, so a field added here without a rule would lose its value.
const QStringList& PVLDatabaseMigrationAndMaintenance::oldTouchBarTraitFields()
{
    static const QStringList fields = {
        QStringLiteral("number1"),    QStringLiteral("number2"),        QStringLiteral("number3"),
        QStringLiteral("number4"),    QStringLiteral("number5"),        QStringLiteral("iconWidth"),
        QStringLiteral("iconHeight"), QStringLiteral("bezierName"),     QStringLiteral("itemPadding"),
        QStringLiteral("comeRSSI"),   QStringLiteral("leaveRSSI"),      QStringLiteral("color2"),
        QStringLiteral("regex"),      QStringLiteral("updateInterval"), QStringLiteral("onlyIcon"),
        QStringLiteral("message")};
    return fields;
}
