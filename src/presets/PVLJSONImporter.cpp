/*
 * Turns the JSON record of a trigger into a Gesture with its Trait, KeySequence, Key and PVLFile
 * objects, reading attached actions recursively. The calls that import a whole trigger meet in
 * importTriggerForGestureAndAppUpdateExisting, which passes the record to fill; fill reads the
 * parts in a fixed order, because later steps test what earlier ones set, such as the trigger
 * type. Values of a wrong kind or range go to reject, which keeps the first message in
 * m_recordDamage, and a record with damage is refused as a whole. A stored trigger is therefore
 * tried on a scratch copy first. Long texts may be put aside while reading and reach their objects
 * when applyLateTexts is called.
 */
#include "presets/PVLJSONImporter.h"

#include "presets/PVLPresetBase64.h"
#include "presets/PVLTriggerRecordVocabulary.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/update/PVLUpdateFeed.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "model/Trait.h"
#include "platform/core/Paths.h"
#include "platform/desktop/Desktop.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

using namespace PVLTriggerRecord;

namespace {

using L = QLatin1String;

// Whole numbers are exact in a JSON number up to 2^53; larger ones, and other numbers
// beyond 10^15, fit no attribute of a trigger.
constexpr double kMaxWholeNumber = 9007199254740992.0;
constexpr double kMaxMagnitude = 1e15;
// Virtual key codes are 16-bit unsigned numbers.
constexpr double kMaxKeyCode = 65535;

// Gives upper case hexadecimal digits with hyphens and no braces. Serves both as a new trigger
// identifier and as the name of an attached file on disk, so it must stay free of characters that
// mean something in a path.
QString freshUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// True for an object without a context, or whose context has no persistent store, such as the
// scratch copy in damageOf. For such objects the importer looks up no identifiers, puts no texts
// aside and writes no files to disk.
bool isDetached(const pvl::ManagedObject* object)
{
    const pvl::ObjectContext* context = object->managedObjectContext();
    return !context || !context->persistentStore();
}

// A true record value: true, or a number other than 0.
bool isTrue(const QJsonValue& v)
{
    return v.isBool() ? v.toBool() : v.isDouble() && v.toDouble() != 0;
}

// Whole numbers are written without point or exponent, so 3.0 gives "3"; 17 significant digits are
// enough to read any other double back unchanged, so 0.5 gives "0.5" and 0.1 gives
// "0.10000000000000001". The magnitude is tested before the cast, which is undefined for a double
// that does not fit qint64. Values that are neither number nor boolean would come out as "0", so
// the caller checks with numberOrBool first.
QString decimalText(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    const double d = v.toDouble();
    if (d == std::trunc(d) && std::fabs(d) <= kMaxWholeNumber)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 17);
}

// The range of a number attribute; whole numbers only where the attribute is one.
struct Range
{
    // Both ends belong to the range.
    double low;
    double high;
};

// The key code test comes first because it is narrower than what its attribute type alone would
// allow. Integer attributes reach up to 2^53, the last point where a double still holds each whole
// number, while the other number types stop at 10^15.
Range rangeOf(const pvl::ManagedObject* object, int attribute, pvl::AttributeType type)
{
    if (object->entity().name() == Key::entityName() && attribute == Key::Attr_code)
        return {0, kMaxKeyCode};
    if (type == pvl::AttributeType::Integer)
        return {-kMaxWholeNumber, kMaxWholeNumber};
    return {-kMaxMagnitude, kMaxMagnitude};
}

// Worded to follow "not" in the message of valueOfKind, as in "not an array".
QString kindName(QJsonValue::Type kind)
{
    switch (kind) {
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("a value");
    }
}

// Where each key of a vocabulary list stands in it (a key may stand twice).
using KeyPositions = QHash<QString, QList<int>>;

// The positions for the lists a trigger record is read with; none for other lists.
const KeyPositions* positionsIn(const std::vector<AttributeKey>& keys)
{
    // A list is recognised by its address, not its contents: a copy of a vocabulary list would
    // find no positions and be read the plain way.
    struct ListPositions
    {
        const std::vector<AttributeKey>* list;
        KeyPositions positions;
    };
    // Built once, on first use. It keeps pointers to the lists, so it relies on the vocabulary
    // functions returning the same vector on each call.
    static const std::vector<ListPositions> lists = [] {
        std::vector<ListPositions> out;
        for (const std::vector<AttributeKey>* list :
             {&readerSettingsAndColours(), &readerCommonProperties(), &readerActionParameters(), &traitKeys(),
              &keySequenceKeys(), &keyKeys()}) {
            ListPositions entry{list, {}};
            // Indexes are appended in rising order; a key that stands at 2 and 7 gets the list 2,
            // 7, and both entries are read from the one value in the record.
            for (size_t i = 0; i < list->size(); ++i)
                entry.positions[QString((*list)[i].key)].append(int(i));
            out.push_back(std::move(entry));
        }
        return out;
    }();
    for (const ListPositions& entry : lists)
        if (entry.list == &keys)
            return &entry.positions;
    return nullptr;
}

} // namespace

PVLJSONImporter::PVLJSONImporter() = default;
PVLJSONImporter::~PVLJSONImporter() = default;

// ---- checked reading ------------------------------------------------------------------------

void PVLJSONImporter::reject(QLatin1String key, const QString& why)
{
    // The first damage stays as the reason given for the whole record; later ones do not replace
    // it but still reach the log through note. Anything in m_recordDamage makes the import of the
    // trigger return null, so call note instead for what should be logged and tolerated.
    if (m_recordDamage.isEmpty())
        m_recordDamage = QStringLiteral("\"%1\" %2").arg(key, why);
    note(key, why);
}

// Logs without damaging the record. A key is logged once for as long as it stays in m_reported, so
// the same trouble in 500 triggers of a preset gives one line; a different reason for a key
// already reported is not logged either.
void PVLJSONImporter::note(QLatin1String key, const QString& why)
{
    const QString k = key;
    if (m_reported.contains(k))
        return;
    m_reported.insert(k);
    PVLLog("PRESET", "\"%1\" of a trigger record: %2", k, why);
}

// Nullopt stands for a missing key as well as for a value of the wrong kind, but only the second
// is damage. A JSON null is of the wrong kind here. Callers can take nullopt as "leave this part
// as it is", since the damage is already recorded.
std::optional<QJsonValue> PVLJSONImporter::valueOfKind(const QJsonObject& json, QLatin1String key,
                                                       QJsonValue::Type kind)
{
    const auto it = json.constFind(key);
    if (it == json.constEnd())
        return std::nullopt;
    const QJsonValue v = it.value();
    if (v.type() != kind) {
        reject(key, QStringLiteral("not %1").arg(kindName(kind)));
        return std::nullopt;
    }
    return v;
}

// There are three outcomes: present stays false when the key is missing or holds no text; present
// is true with bytes when the text decodes; present is true with nullopt when it does not. The
// last is only noted, so it does not refuse the record, and callers treat it like empty data.
std::optional<QByteArray> PVLJSONImporter::decodedData(const QJsonObject& json, QLatin1String key, bool* present)
{
    *present = false;
    const std::optional<QJsonValue> v = valueOfKind(json, key, QJsonValue::String);
    if (!v)
        return std::nullopt;
    *present = true;
    std::optional<QByteArray> bytes = PVLPresetBase64::decode(v->toString());
    if (!bytes)
        note(key, QStringLiteral("no Base64, read as no data"));
    return bytes;
}

// Reads one key into one attribute, with the attribute's declared type deciding what is accepted.
// Returns true when the value was taken, which includes a text put aside and data that was
// cleared; false means the attribute was not touched, because the key is missing, rejected or of a
// type that is not read.
bool PVLJSONImporter::readAttribute(const QJsonObject& json, QLatin1String key, pvl::ManagedObject* object,
                                    int attribute)
{
    const auto it = json.constFind(key);
    if (it == json.constEnd())
        return false;
    const QJsonValue v = it.value();
    const pvl::AttributeType type = object->entity().attribute(attribute).type;
    switch (type) {
    case pvl::AttributeType::String: {
        if (!v.isString()) {
            reject(key, QStringLiteral("not text"));
            return false;
        }
        // When setTextLater takes the text, the attribute keeps its former value until
        // applyLateTexts runs, so code that looks at the attribute in between has to ask
        // hasLateText too.
        QString text = v.toString();
        if (setTextLater(object, attribute, v, text.size()))
            return true;
        object->setAttributeValue(attribute, text);
        return true;
    }
    case pvl::AttributeType::Data: {
        bool present = false;
        const std::optional<QByteArray> bytes = decodedData(json, key, &present);
        if (!present)
            return false;
        // Text that does not decode is no data: the attribute is cleared.
        object->setAttributeValue(attribute, bytes && !bytes->isEmpty() ? QVariant(*bytes) : QVariant());
        return true;
    }
    // A date in a record is passed over: it sets nothing and is no damage.
    case pvl::AttributeType::Date:
        return false;
    default:
        break;
    }
    // From here on the attribute is a number, a boolean or of a type without a case of its own.
    // JSON numbers and booleans are both accepted for it; text such as "5" is not converted and
    // counts as damage.
    if (!v.isDouble() && !v.isBool()) {
        reject(key, QStringLiteral("not a number"));
        return false;
    }
    // A boolean attribute keeps true as true; in the other types it becomes the whole number 1,
    // and false becomes 0.
    if (v.isBool()) {
        object->setAttributeValue(
            attribute, type == pvl::AttributeType::Boolean ? QVariant(v.toBool()) : QVariant(qint64(v.toBool())));
        return true;
    }
    const double d = v.toDouble();
    // The range is checked before the casts below, which need a value that fits qint64. For a key
    // code, 0 and 65535 pass, while -1 and 65536 damage the record instead of being clipped.
    const Range range = rangeOf(object, attribute, type);
    if (!std::isfinite(d) || d < range.low || d > range.high) {
        reject(key, QStringLiteral("out of range"));
        return false;
    }
    QVariant value;
    switch (type) {
    // Fractions are cut towards zero: 2.9 is stored as 2 and -2.9 as -2.
    case pvl::AttributeType::Integer:
        value = qint64(std::trunc(d));
        break;
    case pvl::AttributeType::Boolean:
        value = d != 0;
        break;
    case pvl::AttributeType::Double:
        value = d;
        break;
    // Without a more exact type, a whole value such as 3.0 is stored as the integer 3 and 2.5
    // stays a double.
    default:
        value = d == std::trunc(d) ? QVariant(qint64(d)) : QVariant(d);
        break; // kept as given
    }
    object->setAttributeValue(attribute, value);
    return true;
}

// Hands back the JSON value itself, so that the caller can still tell true from 1. Numbers may lie
// between -10^15 and 10^15, both included; the comparison is written as a negation so that a value
// that is not a number fails it as well.
std::optional<QJsonValue> PVLJSONImporter::numberOrBool(const QJsonObject& json, QLatin1String key)
{
    const auto it = json.constFind(key);
    if (it == json.constEnd())
        return std::nullopt;
    const QJsonValue v = it.value();
    if (!v.isDouble() && !v.isBool()) {
        reject(key, QStringLiteral("not a number"));
        return std::nullopt;
    }
    if (v.isDouble() && !(std::fabs(v.toDouble()) <= kMaxMagnitude)) {
        reject(key, QStringLiteral("out of range"));
        return std::nullopt;
    }
    return v;
}

// Reads the keys of a vocabulary list that the record has, in the order of the list. That order is
// part of the result: where two keys write the same attribute, the one further down the list is
// read last.
void PVLJSONImporter::readKeys(const QJsonObject& json, pvl::ManagedObject* object,
                               const std::vector<AttributeKey>& keys)
{
    auto read = [&](const AttributeKey& k) {
        switch (k.read) {
        case ReadAs::Value:
            readAttribute(json, k.key, object, k.attribute);
            break;
        // Text goes through readAttribute and is kept as written. A number or boolean is turned
        // into text by decimalText, so 12 is stored as "12" and true as "1".
        case ReadAs::DecimalText:
            if (json.value(k.key).isString())
                readAttribute(json, k.key, object, k.attribute);
            else if (const std::optional<QJsonValue> v = numberOrBool(json, k.key))
                setTextNow(object, k.attribute, decimalText(*v));
            break;
        // A switch in the record that stands for a fixed text in the attribute. False, 0 or a
        // missing key writes nothing and leaves the present text alone.
        case ReadAs::AutoAdapt:
            if (const std::optional<QJsonValue> v = numberOrBool(json, k.key); v && isTrue(*v))
                setTextNow(object, k.attribute, QStringLiteral("autoAdapt"));
            break;
        }
    };
    // A record carries a few of a list's many keys: walk the record's own keys once rather
    // than looking up every key of the list, and read the ones present in the list's order.
    const KeyPositions* positions = json.size() < qsizetype(keys.size()) ? positionsIn(keys) : nullptr;
    // The plain way, for a list without positions or a record with at least as many keys as the
    // list. It must read the same keys in the same order as the shorter way below.
    if (!positions) {
        for (const AttributeKey& k : keys)
            read(k);
        return;
    }
    // A key that stands twice in the list adds both positions. Record keys the list does not know
    // are passed over in silence.
    QVarLengthArray<int, 32> present;
    for (auto it = json.constBegin(); it != json.constEnd(); ++it)
        if (const auto p = positions->constFind(it.key()); p != positions->constEnd())
            present.append(p->constData(), p->size());
    // The walk above follows the record's key order, not the list's. If it found positions 7 and
    // then 2, sorting makes the reads run 2, 7 as in the plain way.
    std::sort(present.begin(), present.end());
    for (int i : present)
        read(keys[size_t(i)]);
}

// Either puts a text aside and returns true, or returns false and leaves it to the caller to set
// the attribute. A text is put aside only when m_lateLargeTexts is on, the run is no trial, the
// object has a store and is a Gesture, and the text has at least 512 characters: 511 are set at
// once. The JSON value is kept rather than a converted string.
bool PVLJSONImporter::setTextLater(pvl::ManagedObject* object, int attribute, const QJsonValue& value,
                                   qsizetype length)
{
    // Long enough that the saved store leaves it in the file (two bytes a character).
    constexpr qsizetype kLateTextCharacters = 512;
    // The short way out for ordinary texts. It is allowed only while nothing is put aside, because
    // a short text may otherwise have to void a waiting entry for the same attribute.
    if (m_lateTexts.empty() && (!m_lateLargeTexts || length < kLateTextCharacters))
        return false;
    // Entries are keyed by object identifier and attribute instead of by pointer, so a trigger
    // deleted before applyLateTexts leaves no dangling pointer behind.
    const QPair<qint64, int> slot(object->objectID(), attribute);
    const auto at = m_lateTextAt.constFind(slot);
    // Triggers only: the reader sets no text of a trigger directly after reading one,
    // while it renames files and sets other parts' texts itself.
    if (!m_lateLargeTexts || m_dryRun || isDetached(object) || length < kLateTextCharacters ||
        object->entity().name() != Gesture::entityName()) {
        // A value set now replaces a late one of the same attribute.
        if (at != m_lateTextAt.constEnd())
            m_lateTexts[at.value()].object = 0;
        return false;
    }
    if (at != m_lateTextAt.constEnd()) {
        m_lateTexts[at.value()].value = value;
    } else {
        m_lateTextAt.insert(slot, m_lateTexts.size());
        m_lateTexts.push_back({object->objectID(), attribute, value});
    }
    return true;
}

// Length 0 is below the limit, so the call to setTextLater cannot put anything aside; it only
// voids a waiting entry for this attribute, which applyLateTexts would otherwise write over the
// text set here.
void PVLJSONImporter::setTextNow(pvl::ManagedObject* object, int attribute, const QString& text)
{
    // Set after a late text of the same attribute, it wins as it would have anyway.
    setTextLater(object, attribute, QJsonValue(), 0);
    object->setAttributeValue(attribute, text);
}

// Needed wherever the code asks whether a text attribute is empty, since a text put aside does not
// show in the attribute yet. An entry whose object is 0 was voided by a direct set and does not
// count.
bool PVLJSONImporter::hasLateText(const pvl::ManagedObject* object, int attribute) const
{
    const auto at = m_lateTextAt.constFind(QPair<qint64, int>(object->objectID(), attribute));
    return at != m_lateTextAt.constEnd() && m_lateTexts[at.value()].object != 0;
}

// To be called once reading is done, with the context the triggers live in. Objects are looked up
// again by identifier, and those that are gone or deleted by then, for instance by discard, are
// skipped, as are voided entries.
void PVLJSONImporter::applyLateTexts(pvl::ObjectContext* context)
{
    for (const LateText& late : m_lateTexts) {
        pvl::ManagedObject* object = late.object && context ? context->objectWithID(late.object) : nullptr;
        if (object && !object->isDeleted())
            object->setAttributeValue(late.attribute, late.value.toString());
    }
    // Both containers go together, because m_lateTextAt holds indexes into m_lateTexts. They are
    // emptied without a context too, and the waiting texts are then dropped.
    m_lateTexts.clear();
    m_lateTextAt.clear();
}

// ---- entry points ---------------------------------------------------------------------------

Gesture* PVLJSONImporter::newGestureIn(pvl::ObjectContext* context)
{
    return context ? context->insert<Gesture>() : nullptr;
}

// Finds the triggers of the context that carry this identifier. The trigger being imported can be
// among them, so a caller looking for a clash has to leave it out itself. The context must not be
// null.
QList<Gesture*> PVLJSONImporter::triggersWithIdentifier(pvl::ObjectContext* context, const QString& uuid)
{
    static const pvl::PredicateExpression identifier =
        pvl::PredicateExpression::forKeyPath(QStringLiteral("uniqueIdentifier"));
    return context->fetch<Gesture>(
        pvl::FetchRequest(Gesture::entityName(),
                          pvl::Predicate::comparison(identifier, pvl::Predicate::Operator::EqualTo,
                                                     pvl::PredicateExpression::forConstant(uuid))));
}

Gesture* PVLJSONImporter::importTrigger(const QJsonObject& json, Preset* forPreset)
{
    return importTriggerUpdateExisting(json, forPreset, false);
}

// The row is inserted first because fill needs an object to write to. Whenever the import returns
// null, be it for a cancelled version question or for damage, the row goes again through discard,
// along with the files and attached actions already made for it.
Gesture* PVLJSONImporter::importTriggerUpdateExisting(const QJsonObject& json, Preset* forPreset, bool updateExisting)
{
    Gesture* g = forPreset ? newGestureIn(forPreset->managedObjectContext()) : nullptr;
    if (!g)
        return nullptr;
    Gesture* filled = importTriggerForGestureAndAppUpdateExisting(json, g, forPreset, nullptr, updateExisting);
    if (!filled)
        discard(g); // a cancelled version check leaves no empty row behind
    return filled;
}

Gesture* PVLJSONImporter::importTriggerAndApp(const QJsonObject& json, Preset* forPreset, APP* andApp)
{
    Gesture* g = forPreset ? newGestureIn(forPreset->managedObjectContext()) : nullptr;
    if (!g)
        return nullptr;
    Gesture* filled = importTriggerForGestureAndApp(json, g, forPreset, andApp);
    if (!filled)
        discard(g);
    return filled;
}

Gesture* PVLJSONImporter::importTriggerForGesture(const QJsonObject& json, Gesture* forGesture, Preset* forPreset)
{
    return importTriggerForGestureAndAppUpdateExisting(json, forGesture, forPreset, nullptr, false);
}

Gesture* PVLJSONImporter::importTriggerForGestureUpdateExisting(const QJsonObject& json, Gesture* forGesture,
                                                                Preset* forPreset, bool updateExisting)
{
    return importTriggerForGestureAndAppUpdateExisting(json, forGesture, forPreset, nullptr, updateExisting);
}

// Passes no app to the import, so fill links nothing to it; the trigger and its direct children
// are linked here, after the record has been accepted.
Gesture* PVLJSONImporter::importTriggerForGestureAndApp(const QJsonObject& json, Gesture* forGesture, Preset* forPreset,
                                                        APP* andApp)
{
    Gesture* g = importTriggerForGestureAndAppUpdateExisting(json, forGesture, forPreset, nullptr, false);
    if (g && andApp) {
        g->addGesturesObject(andApp);
        for (Gesture* child : g->children())
            child->addGesturesObject(andApp);
    }
    return g;
}

// Imports a whole record into a trigger the caller provides and decides whether it counts. On null
// the caller still owns forGesture: a trigger inserted for this import may be partly filled and
// has to be discarded, as the importing calls above do.
Gesture* PVLJSONImporter::importTriggerForGestureAndAppUpdateExisting(const QJsonObject& json, Gesture* forGesture,
                                                                      Preset* forPreset, APP* andApp,
                                                                      bool updateExisting)
{
    if (!forGesture)
        return nullptr;
    // Refused records are counted too, so this is the number tried; m_skipped holds those turned
    // away for damage.
    ++m_triggersRead;
    // A stored trigger changes only when the whole record is sound: it is tried on a
    // copy first.
    if (!forGesture->isInserted() && !isDetached(forGesture)) {
        // A saved trigger cannot simply be thrown away after a failed fill, so damage has to be
        // known before its first attribute changes. New and detached triggers skip the trial and
        // are judged after the real fill.
        if (const QString damage = damageOf(json, forGesture); !damage.isEmpty()) {
            skipDamaged(damage);
            return nullptr;
        }
    }
    // Damage left from an earlier call would otherwise refuse this sound record.
    m_recordDamage.clear();
    Gesture* filled = fill(json, forGesture, forPreset, andApp, updateExisting, 0);
    // A new trigger with damage is not kept: the callers remove what returns as none.
    if (filled && !m_recordDamage.isEmpty()) {
        // The exchange empties m_recordDamage while handing its text on, so the reason is not
        // carried into the next record.
        skipDamaged(std::exchange(m_recordDamage, QString()));
        return nullptr;
    }
    return filled;
}

// Fills a throwaway copy and returns the first damage, or an empty text for a sound record. The
// scratch context is built without a store, which keeps fill from looking up identifiers and from
// writing attached files to disk. Copy and context vanish on return.
QString PVLJSONImporter::damageOf(const QJsonObject& json, const Gesture* like)
{
    pvl::ObjectContext scratch(PivolanDataModel::model(), nullptr);
    Gesture* copy = scratch.insert<Gesture>();
    // The same values, so that the keys whose reading depends on them are read alike.
    for (int i = PVLBaseEntity::AttributeEnd; i < int(copy->entity().attributes().size()); ++i)
        copy->setAttributeValue(i, like->attributeValue(i));
    // m_dryRun has to be on for the whole of fill: it keeps the version question from being asked
    // during the trial and again for the real import, and keeps texts from being put aside. It
    // must be off again before the real fill.
    m_recordDamage.clear();
    m_dryRun = true;
    fill(json, copy, nullptr, nullptr, false, 0);
    m_dryRun = false;
    return std::exchange(m_recordDamage, QString());
}

// Does the bookkeeping for one refused record. m_skipReasons counts by message: three records
// refused for the same reason give one entry with the count 3, while m_firstSkipReason keeps the
// earliest message.
void PVLJSONImporter::skipDamaged(const QString& damage)
{
    ++m_skipped;
    ++m_skipReasons[damage];
    if (m_firstSkipReason.isEmpty())
        m_firstSkipReason = damage;
    PVLLog("PRESET", "trigger record not imported: %1", damage);
}

Gesture* PVLJSONImporter::importChildTrigger(const QJsonObject& json, Gesture* forTrigger, Preset* withOptionalPreset,
                                             APP* andApp, bool updateExisting)
{
    // Starts at depth 1, the depth at which fill reads the children of a top-level trigger.
    return importChildTrigger(json, forTrigger, withOptionalPreset, andApp, updateExisting, 1);
}

// Finds or makes the child and fills it. A child is not judged alone: its damage goes into the
// same m_recordDamage as its parent's, so one bad child refuses the whole record being imported.
// Null comes back for a cancelled version question or when no child could be inserted.
Gesture* PVLJSONImporter::importChildTrigger(const QJsonObject& json, Gesture* forTrigger, Preset* preset, APP* app,
                                             bool updateExisting, int depth)
{
    if (!forTrigger)
        return nullptr;
    Gesture* child = nullptr;
    // Only the trigger's own attached actions can be updated: a record must not reach
    // into another trigger of the store through an identifier.
    if (updateExisting) {
        if (const QString uuid = json.value(L("PVLUUID")).toString(); !uuid.isEmpty()) {
            for (Gesture* own : forTrigger->children()) {
                if (own->uniqueIdentifier() == uuid) {
                    child = own;
                    break;
                }
            }
        }
    }
    // Remembered because only a child inserted here may be discarded here. One found by its
    // identifier was attached before the import, and importChildren decides what becomes of it.
    const bool created = !child;
    if (created)
        child = newGestureIn(forTrigger->managedObjectContext());
    if (!child)
        return nullptr;
    Gesture* filled = fill(json, child, preset, app, updateExisting, depth);
    if (!filled && created)
        discard(child);
    return filled;
}

// ---- one trigger ----------------------------------------------------------------------------

bool PVLJSONImporter::versionCheckPassed(const QJsonObject& json)
{
    // Returns false only if the user does not choose to go on. A missing version passes, and so
    // does one equal to or below the running version; a version of a wrong kind passes as well,
    // but reject has then marked the record as damaged.
    const auto it = json.constFind(L("PVLRequiredVersion"));
    // Only text and numbers are let through unasked. Any other kind goes on to reject below, so
    // that the trial finds that damage too.
    if (m_dryRun && it != json.constEnd() && (it.value().isString() || it.value().isDouble()))
        return true; // the question is for the record that is really read
    if (it == json.constEnd())
        return true;
    // Fifteen digits keep a number readable as a version: 3.1 gives "3.1" and not
    // "3.1000000000000001". As JSON numbers 3.10 and 3.1 are the same value, so a version "3.10"
    // can only be given as text.
    QString required;
    if (it.value().isString())
        required = it.value().toString();
    else if (it.value().isDouble() && std::isfinite(it.value().toDouble()))
        required = QString::number(it.value().toDouble(), 'g', 15);
    else {
        reject(L("PVLRequiredVersion"), QStringLiteral("not a version"));
        return true;
    }
    // A version set in m_shortVersion takes the place of the application's own.
    const QString current = m_shortVersion.isEmpty() ? QCoreApplication::applicationVersion() : m_shortVersion;
    // Versions compare as dotted numbers: "3.10" is later than "3.9".
    if (PVLUpdateFeed::compareVersions(required, current) <= 0)
        return true;
    pvl::AlertRequest alert;
    alert.messageText = QStringLiteral("Trigger import expects newer Pivolan Version");
    alert.informativeText = QStringLiteral("This trigger import expects Pivolan %1 or higher. You currently have "
                                           "version %2. You may need to upgrade your PVL version to use this preset.")
                                .arg(required, current);
    // The order matters: the return below takes index 0 as the wish to go on.
    alert.buttons = {QStringLiteral("Try import anyways"), QStringLiteral("Cancel")};
    return pvl::desktop().runModalAlert(alert).buttonIndex == 0;
}

// Gives g the identifier of the record if no other trigger of the context has it, and a fresh one
// otherwise. Importing the same record twice as new thus gives the second trigger its own
// identifier and sets m_didReimportExistingUUIDS. A missing or empty identifier, or a detached
// trigger, leaves g as it is.
void PVLJSONImporter::applyUniqueIdentifier(const QJsonObject& json, Gesture* g)
{
    const std::optional<QJsonValue> v = valueOfKind(json, L("PVLUUID"), QJsonValue::String);
    if (!v || v->toString().isEmpty() || isDetached(g))
        return;
    const QString uuid = v->toString();
    const QList<Gesture*> holders = triggersWithIdentifier(g->managedObjectContext(), uuid);
    // A trigger updated from a record that carries its own identifier keeps it.
    const bool takenByAnother = std::any_of(holders.begin(), holders.end(), [g](Gesture* h) { return h != g; });
    if (takenByAnother) {
        g->setUniqueIdentifier(freshUUID());
        m_didReimportExistingUUIDS = true;
    } else {
        g->setUniqueIdentifier(uuid);
    }
}

// Reads one record into g, for top-level triggers and attached actions alike. Null means the
// version question was cancelled, and g is then unchanged. Damage does not stop the reading: it
// gathers in m_recordDamage and the outer call has to check it. preset and app may be null; depth
// is 0 for the top-level record and grows by one with each level of attached actions.
Gesture* PVLJSONImporter::fill(const QJsonObject& json, Gesture* g, Preset* preset, APP* app, bool updateExisting,
                               int depth)
{
    // 1-3: version, identifier, preset.
    if (!versionCheckPassed(json))
        return nullptr;
    applyUniqueIdentifier(json, g);
    if (preset)
        g->setBelongsToPreset(preset);

    // 4-6: trigger id, the item-settings working object, trigger class.
    readAttribute(json, L("PVLTriggerType"), g, Gesture::Attr_gestureType);
    // A working copy of the item settings that the Trait keeps as JSON in its bezierPath. Nullopt
    // means there are none, which differs from an empty object: a script type further down is only
    // taken in when settings exist. importTraitWithMutableDict merges the copy into the Trait.
    std::optional<QJsonObject> itemSettings;
    if (const Trait* t = g->trait()) {
        const QJsonDocument doc = QJsonDocument::fromJson(t->bezierPath());
        if (doc.isObject())
            itemSettings = doc.object();
    }
    if (const std::optional<QJsonValue> v = valueOfKind(json, L("PVLTriggerClass"), QJsonValue::String)) {
        // Built once: every record of a preset asks for it.
        static const QHash<QString, qint64> classes = pvl::PVLData::getReverseTriggerTypeMapping();
        // A class name that is not in the mapping clears the attribute and is no damage. The Touch
        // Bar class makes sure that a settings object exists, which the script type step relies
        // on.
        const auto it = classes.constFind(v->toString());
        g->setIsTouchpad(it == classes.constEnd() ? std::nullopt : std::optional<qint64>(it.value()));
        if (it != classes.constEnd() && it.value() == kClassTouchBar && !itemSettings)
            itemSettings = QJsonObject();
    }

    // 7-9: labels, action, shortcut, names, script type, the app switcher's switch.
    if (const std::optional<QJsonValue> v = valueOfKind(json, L("PVLWidgetWidth"), QJsonValue::String)) {
        // The same key means two things: a date widget takes the text as its date format, other
        // triggers as their description. The trigger type must have been read by now.
        // PVLRemoteTriggerName writes the same description and is read afterwards, so it comes
        // last where a record has both.
        if (g->gestureType() == kTriggerDateWidget) {
            if (!itemSettings)
                itemSettings = QJsonObject();
            itemSettings->insert(QStringLiteral("PVLTouchBarDateFormat"), *v);
        } else {
            setTextNow(g, Gesture::Attr_desc, v->toString());
        }
    }
    readAttribute(json, L("PVLRemoteTriggerName"), g, Gesture::Attr_desc);
    if (g->gestureType() == kTriggerGroup)
        readAttribute(json, L("PVLGroupName"), g, Gesture::Attr_notes);
    readAttribute(json, L("PVLPredefinedActionType"), g, Gesture::Attr_action);
    readAttribute(json, L("PVLShortcutToSend"), g, Gesture::Attr_shortcut);
    // The trigger name and the notification name share one attribute. The order decides: with both
    // in the record, the notification name is read last.
    readAttribute(json, L("PVLTriggerName"), g, Gesture::Attr_gestureConfig);
    readAttribute(json, L("PVLDistributedNotificationName"), g, Gesture::Attr_gestureConfig);
    if (const auto it = json.constFind(L("PVLScriptType")); it != json.constEnd() && itemSettings) {
        // The widgets read a number: other text would silently run the script as the
        // wrong kind.
        QString why;
        if (const std::optional<QJsonValue> v = valueAsKind(it.value(), ValueKind::Number, &why))
            itemSettings->insert(QStringLiteral("PVLScriptType"), *v);
        else
            reject(L("PVLScriptType"), why);
    }
    readAttribute(json, L("PVLHideActiveAppInAppSwitcher"), g, Gesture::Attr_locked);

    // 10-13: action data, settings and colours, gesture configuration, common properties.
    if (const auto it = json.constFind(L("PVLAdditionalActionData")); it != json.constEnd()) {
        // Kept as compact JSON in one attribute, whatever the object or array contains. Other
        // kinds, a JSON null among them, are damage, and a missing key leaves the present data
        // alone.
        if (it.value().isObject())
            g->setActionData(QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact));
        else if (it.value().isArray())
            g->setActionData(QJsonDocument(it.value().toArray()).toJson(QJsonDocument::Compact));
        else
            reject(L("PVLAdditionalActionData"), QStringLiteral("not an object or array"));
    }
    readKeys(json, g, readerSettingsAndColours());
    // A fallback for a configuration that is still empty after the names and settings above. A
    // long text put aside leaves the attribute looking empty, hence the second test; without it
    // the fallback would compete with that text.
    if (g->gestureConfig().isEmpty() && !hasLateText(g, Gesture::Attr_gestureConfig))
        readAttribute(json, L("PVLAdditionalConfiguration"), g, Gesture::Attr_gestureConfig);
    // Read without such a test, so a serial number in the record replaces what the steps before
    // put into the attribute.
    readAttribute(json, L("PVLMachineSerialNumber"), g, Gesture::Attr_gestureConfig);
    readKeys(json, g, readerCommonProperties());

    // 14-16: icons, attached actions, action parameters.
    importIcons(json, g);
    importChildren(json, g, preset, app, updateExisting, depth);
    readKeys(json, g, readerActionParameters());

    // 17-19: extra settings, key sequence, files.
    if (const std::optional<QJsonValue> v = valueOfKind(json, L("PVLTriggerConfig"), QJsonValue::Object))
        g->setTrait(importTraitWithMutableDict(v->toObject(), g, itemSettings));
    // The scope is stored in the Trait, so this step follows the one that may have made it. A
    // Trait inserted just for the scope is linked only when the value was read; otherwise it is
    // discarded, so that a rejected scope leaves no empty Trait behind.
    if (json.contains(L("PVLKeyboardShortcutScope"))) {
        Trait* t = g->trait();
        const bool created = !t;
        if (created)
            t = g->managedObjectContext()->insert<Trait>();
        if (readAttribute(json, L("PVLKeyboardShortcutScope"), t, Trait::Attr_number2) && created)
            g->setTrait(t);
        else if (created)
            discard(t);
    }
    // A key sequence is replaced as a whole, not merged. The old one is fetched before the new one
    // takes its place and discarded afterwards, when the trigger no longer points to it.
    if (const std::optional<QJsonValue> v = valueOfKind(json, L("PVLKeySequence"), QJsonValue::Object)) {
        KeySequence* old = g->keySequence();
        g->setKeySequence(importKeySequence(v->toObject(), g));
        if (old)
            discard(old);
    }
    importFiles(json, g);
    return g;
}

void PVLJSONImporter::importIcons(const QJsonObject& json, Gesture* g)
{
    struct Icon
    {
        QLatin1String key;
        int attribute;
    };
    static const Icon icons[] = {
        {L("PVLIconData"), Gesture::Attr_icondata},
        {L("PVLAlternateIconData"), Gesture::Attr_icondata2},
        {L("PVLKnobIconData"), Gesture::Attr_icondata3},
    };
    // For each icon, a missing key keeps the present image, while a key whose text is empty or no
    // Base64 clears it, or for the weather widget's alternate icon leaves a file without bytes.
    for (const Icon& icon : icons) {
        // The main icon may hold the name of the standard close image in place of Base64, so the
        // name has to be compared before anything is decoded. A value that is not text does not
        // match and is rejected by decodedData.
        if (icon.attribute == Gesture::Attr_icondata && json.value(icon.key).toString() == kCloseIconName) {
            g->setIcondata(PVLImageHelpers::standardCloseImageData());
            continue;
        }
        bool present = false;
        const std::optional<QByteArray> bytes = decodedData(json, icon.key, &present);
        if (!present)
            continue;
        // The weather widget keeps its alternate icon as an attached file.
        if (icon.attribute == Gesture::Attr_icondata2 && g->gestureType() == kTriggerWeatherWidget) {
            // The marker is set before storeFileBytes, because that call takes it away again for a
            // detached trigger. The new file becomes the trigger's only one, and the former files
            // are discarded after the exchange.
            PVLFile* file = g->managedObjectContext()->insert<PVLFile>();
            file->setOther(PVLFile::persistentSavedFileMarker());
            storeFileBytes(file, bytes);
            const QList<PVLFile*> old = g->files();
            g->setFiles({file});
            for (PVLFile* f : old)
                discard(f);
            continue;
        }
        g->setAttributeValue(icon.attribute,
                             bytes && !bytes->isEmpty() ? QVariant(PVLImageHelpers::importedIconData(*bytes))
                                                        : QVariant());
    }
}

void PVLJSONImporter::importChildren(const QJsonObject& json, Gesture* g, Preset* preset, APP* app, bool updateExisting,
                                     int depth)
{
    // Without the key the present attached actions stay as they are; an empty array removes them
    // all.
    const std::optional<QJsonValue> v = valueOfKind(json, L("PVLAdditionalActions"), QJsonValue::Array);
    if (!v)
        return;
    // Bounds the recursion from fill through importChildTrigger back to fill, so that a deeply
    // nested record cannot exhaust the stack. Triggers at depth 0 up to kMaxNesting - 1 may have
    // attached actions; one at kMaxNesting that lists some, even an empty array, damages the
    // record.
    if (depth >= kMaxNesting) {
        reject(L("PVLAdditionalActions"),
               QStringLiteral("attached actions nested more than %1 levels deep").arg(kMaxNesting));
        return;
    }
    QList<Gesture*> collected;
    const QJsonArray elements = v->toArray();
    for (const QJsonValue& element : elements) {
        if (!element.isObject()) {
            reject(L("PVLAdditionalActions"), QStringLiteral("an element is not an object"));
            continue;
        }
        Gesture* child = importChildTrigger(element.toObject(), g, preset, app, updateExisting, depth + 1);
        // With updateExisting, two elements carrying the same identifier lead to the same child.
        // It is listed once and keeps the values of both reads, the second over the first.
        if (!child || collected.contains(child))
            continue;
        child->setParent(g);
        if (app)
            child->addGesturesObject(app);
        collected.append(child);
    }
    // Attached actions the record no longer lists are deleted with their own parts.
    const QList<Gesture*> old = g->children();
    // The old list has to be taken before this exchange. Children that were updated in place stand
    // in both lists, and the contains test below saves them from being deleted.
    g->setChildren(collected);
    for (Gesture* child : old)
        if (!collected.contains(child))
            discard(child);
}

// Replaces the attached files as a whole: each element makes a new PVLFile and none is matched
// with an existing one. Without the key the present files stay; an empty array removes them.
void PVLJSONImporter::importFiles(const QJsonObject& json, Gesture* g)
{
    const std::optional<QJsonValue> v = valueOfKind(json, L("PVLFiles"), QJsonValue::Array);
    if (!v)
        return;
    QList<PVLFile*> files;
    const QJsonArray elements = v->toArray();
    for (const QJsonValue& element : elements) {
        if (element.isObject())
            files.append(importFile(element.toObject(), g));
        else
            reject(L("PVLFiles"), QStringLiteral("an element is not an object"));
    }
    const QList<PVLFile*> old = g->files();
    g->setFiles(files);
    for (PVLFile* f : old)
        discard(f);
}

// ---- parts of a trigger ---------------------------------------------------------------------

Trait* PVLJSONImporter::importTrait(const QJsonObject& json, Gesture* forGesture)
{
    // The merged settings come back through this reference; here nobody needs them, so they end
    // with the call.
    std::optional<QJsonObject> none;
    return importTraitWithMutableDict(json, forGesture, none);
}

// Returns a copy of the configuration in which each known value has the kind it is read as. A
// value that valueAsKind cannot convert is damage and stays in the copy as it came.
QJsonObject PVLJSONImporter::inReadKinds(const QJsonObject& config, const Trait* t)
{
    struct Known
    {
        QLatin1String key;
        ValueKind kind;
    };
    // Every key the program reads, item setting or Trait attribute (two that are both
    // are read as the same kind); what the reader does not know stays as it comes.
    static const QHash<QString, Known> known = [t] {
        // Filled once, with the Trait of the first call. Only the attribute types of its entity
        // are used, and the pointer is not kept, so the table serves later calls with other
        // Traits.
        QHash<QString, Known> out;
        const auto attribute = [t](QLatin1String key, int attribute) {
            return Known{key, kindOfAttribute(t->entity().attribute(attribute).type)};
        };
        for (const ItemKey& k : retainedItemKeys())
            out.insert(k.key, {k.key, k.kind});
        // Inserted after the item settings, so for a key in both lists the attribute's kind is the
        // one that stays.
        for (const AttributeKey& k : traitKeys())
            out.insert(k.key, attribute(k.key, k.attribute));
        out.insert(L("PVLNoTouchNamedTrigger"), attribute(L("PVLNoTouchNamedTrigger"), Trait::Attr_named_trigger));
        out.insert(L("PVLNoTouchTimeout"), attribute(L("PVLNoTouchTimeout"), Trait::Attr_noTouchTimeout));
        return out;
    }();
    // The walk runs over the original while changes go into the copy, so inserting cannot disturb
    // the iterators.
    QJsonObject out = config;
    for (auto it = config.constBegin(); it != config.constEnd(); ++it) {
        const auto k = known.constFind(it.key());
        if (k == known.constEnd())
            continue;
        QString why;
        if (const std::optional<QJsonValue> v = valueAsKind(it.value(), k->kind, &why); !v)
            reject(k->key, why);
        else if (*v != it.value())
            out.insert(it.key(), *v);
    }
    return out;
}

// Lays the record's configuration over the settings handed in: keys of the record replace their
// old values, other settings stay. Works on the trigger's own Trait, or on a new one that is not
// linked yet; the caller has to pass the result to setTrait.
Trait* PVLJSONImporter::importTraitWithMutableDict(const QJsonObject& given, Gesture* g,
                                                   std::optional<QJsonObject>& itemSettings)
{
    QJsonObject settings = itemSettings.value_or(QJsonObject());
    Trait* t = g->trait() ? g->trait() : g->managedObjectContext()->insert<Trait>();
    const QJsonObject json = inReadKinds(given, t);

    // Plugin variables have names the vocabulary cannot list, so for plugin triggers they are
    // picked by their prefix and stored as they come, except for nulls.
    if (g->gestureType() == kTriggerPlugin) {
        for (auto it = json.begin(); it != json.end(); ++it)
            if (it.key().startsWith(QLatin1String("plugin_var_")) && !it.value().isNull())
                settings.insert(it.key(), it.value());
    }
    readAttribute(json, L("PVLNoTouchNamedTrigger"), t, Trait::Attr_named_trigger);
    readAttribute(json, L("PVLNoTouchTimeout"), t, Trait::Attr_noTouchTimeout);

    // Says which of two script sources applies, 0 for the script text and 1 for the path. The loop
    // sets it along with the source it finds; with both in a record, the one further down
    // retainedItemKeys decides.
    const QString usePath = QStringLiteral("PVLTouchBarAppleScriptUsePath");
    for (const ItemKey& item : retainedItemKeys()) {
        const QLatin1String key = item.key;
        const auto it = json.constFind(key);
        if (it == json.constEnd() || it.value().isNull())
            continue;
        // The time zone is stored shifted by kTimeZoneOffset, so it must not pass through the
        // plain insert below. A boolean is no zone and is ignored without damage.
        if (key == kDateWidgetTimeZone) {
            if (const std::optional<QJsonValue> v = numberOrBool(json, key); v && v->isDouble())
                settings.insert(key, v->toDouble() + kTimeZoneOffset);
            continue;
        }
        // The placement is kept twice, in the settings and as an attribute of the Trait, and both
        // have to follow the record.
        settings.insert(key, it.value());
        if (key == L("PVLTouchBarItemPlacement"))
            readAttribute(json, key, t, Trait::Attr_itemPlacement);
        else if (key == L("PVLTouchBarAppleScriptString"))
            settings.insert(usePath, 0);
        else if (key == L("PVLTouchBarAppleScriptPath"))
            settings.insert(usePath, 1);
    }
    readKeys(json, t, traitKeys());
    // With no settings at all, the present bezierPath is left alone rather than replaced by an
    // empty object.
    if (!settings.isEmpty())
        t->setBezierPath(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    // Handed back so that the caller's working copy matches what was stored.
    itemSettings = settings;
    return t;
}

// Makes a new sequence that is not linked to the trigger; fill does that. Each entry of keyArrays
// names an array in the record and the relationship its keys go into. An element that is no object
// damages the record, but the rest is still read.
KeySequence* PVLJSONImporter::importKeySequence(const QJsonObject& json, Gesture* g)
{
    KeySequence* sequence = g->managedObjectContext()->insert<KeySequence>();
    readKeys(json, sequence, keySequenceKeys());
    for (const KeyArray& array : keyArrays()) {
        const std::optional<QJsonValue> v = valueOfKind(json, array.key, QJsonValue::Array);
        if (!v)
            continue;
        QList<pvl::ManagedObject*> keys;
        const QJsonArray elements = v->toArray();
        for (const QJsonValue& element : elements) {
            if (element.isObject())
                keys.append(importKey(element.toObject(), g));
            else
                reject(array.key, QStringLiteral("an element is not an object"));
        }
        sequence->setToMany(array.relationship, keys);
    }
    return sequence;
}

Key* PVLJSONImporter::importKey(const QJsonObject& json, Gesture* g)
{
    Key* key = g->managedObjectContext()->insert<Key>();
    readKeys(json, key, keyKeys());
    return key;
}

PVLFile* PVLJSONImporter::importFile(const QJsonObject& json, Gesture* g)
{
    PVLFile* file = g->managedObjectContext()->insert<PVLFile>();
    readAttribute(json, L("PVLFileName"), file, PVLFile::Attr_name);
    readAttribute(json, L("PVLFileOther"), file, PVLFile::Attr_other);
    bool present = false;
    const std::optional<QByteArray> bytes = decodedData(json, L("PVLFileContent"), &present);
    // The marker read just above decides where the bytes go: to disk, under a new name that
    // replaces the one from the record, or into the object itself. It can be tested at once
    // because only texts of a Gesture are put aside.
    if (file->other() == PVLFile::persistentSavedFileMarker())
        storeFileBytes(file, bytes);
    else if (bytes && !bytes->isEmpty())
        file->setContent(*bytes);
    return file;
}

// Expects a file that already carries the marker for files kept on disk. Without bytes the file
// gets its new name, but nothing is written.
void PVLJSONImporter::storeFileBytes(PVLFile* file, const std::optional<QByteArray>& bytes)
{
    // The disk file is named by a fresh identifier: the name a record carries never
    // becomes a path.
    file->setName(freshUUID());
    // Without a store the bytes are kept in the object and the marker is cleared. The trial in
    // damageOf comes this way too, so checking a record leaves nothing on disk.
    if (isDetached(file)) {
        // A trigger that is run and never stored writes nothing into "Files".
        file->setOther(QString());
        if (bytes && !bytes->isEmpty())
            file->setContent(*bytes);
        return;
    }
    if (!bytes || bytes->isEmpty())
        return;
    const QString folder = pvl::Paths::applicationSupportDirectory() + QStringLiteral("/Files");
    // QSaveFile writes to a temporary file and puts it under the final name on commit, so a failed
    // write leaves no half-written file there.
    QSaveFile out(folder + QLatin1Char('/') + file->name());
    // The steps depend on their order: the folder must exist before the file is opened, and a
    // short write must prevent the commit. A failure is logged and the import goes on, since it is
    // no fault of the record. m_writtenFiles lists only files that were committed.
    if (!pvl::Paths::ensureDirectory(folder) || !out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() ||
        !out.commit())
        PVLLog("PRESET", "could not write the attached file %1: %2", file->name(), out.errorString());
    else
        m_writtenFiles.append(out.fileName());
}

// Deletes an object along with the files and attached actions of a trigger. Null and objects
// already deleted are ignored, so a part reached in two ways does no harm.
void PVLJSONImporter::discard(pvl::ManagedObject* object)
{
    if (!object || object->isDeleted())
        return;
    // Parts deleted along with a trigger go through here too, for their files' sake.
    if (object->entity().name() == Gesture::entityName()) {
        // Children go through discard themselves, so the files of deeper levels are reached as
        // well.
        auto* g = static_cast<Gesture*>(object);
        for (PVLFile* f : g->files())
            discard(f);
        for (Gesture* child : g->children())
            discard(child);
    }
    // A persistent file that was never saved is known to nobody else: its bytes go now
    // (saved ones go when their deletion is saved).
    if (object->entity().name() == PVLFile::entityName() && object->isInserted()) {
        // The path has to be asked for while the object still exists. It is empty when there is no
        // file on disk to remove.
        if (const QString path = static_cast<PVLFile*>(object)->persistentFilePath(); !path.isEmpty())
            QFile::remove(path);
    }
    // Comes last, because the steps above still read the object's entity, parts and path.
    object->managedObjectContext()->deleteObject(object);
}
