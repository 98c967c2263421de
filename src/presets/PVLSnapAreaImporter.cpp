/*
 * Turns the snap areas of another program's XML store into objects of this program's store, in two
 * phases. First the XML is streamed token by token: a start element opens an object or marks an
 * attribute, character data is converted into the marked field, and an end element moves the
 * finished object to a list. The object context is touched only after the stream has ended without
 * an error. Then apps and areas are inserted, linked through list indexes noted during parsing,
 * filtered by display, given hot-key triggers and saved, and the closing message is queued.
 */
#include "presets/PVLSnapAreaImporter.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"
#include "model/Preset.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/ObjectContext.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>
#include <QXmlStreamReader>

namespace {

// Values stored in the trigger that endDocument creates, the first through setIsTouchpad and the
// second through setAction. The action number must stay in step with actionParameters(), where the
// rows for 168 say which attributes hold the area's UUID and frame.
constexpr int kKeyboardShortcutClass = 9;
constexpr int kTriggerSnapAreaAction = 168;

// Selects the branch of convert() for an attribute's text. A new value needs a case there, or the
// text would end up as an invalid QVariant.
enum class Conversion
{
    Text,
    Data,
    Boolean,
    Float,
    Integer,
    Size,
    Rect
};

// Ties a name in the file to a field and a conversion. The name is compared case-sensitively, so
// it must be spelled as in the file. The field is a key for setDisplayField with displays, and for
// setValueForKey with areas and apps. Both pointers refer to string literals, so a rule owns no
// memory.
struct AttributeRule
{
    const char* xmlName;
    const char* field;
    Conversion conversion;
};

// The attributes read of each kind of object: Halvora's (lower-case) name, the field
// it goes into and how its text is read.
const std::vector<AttributeRule>& displayRules()
{
    static const std::vector<AttributeRule> rules = {
        {"vendor", "vendorID", Conversion::Integer},    {"serialnumber", "serialNumber", Conversion::Integer},
        {"screensize", "screenSize", Conversion::Size}, {"screenframe", "screenFrame", Conversion::Rect},
        {"resolution", "resolution", Conversion::Size}, {"model", "modelNumber", Conversion::Integer},
        {"maindisplay", "isMain", Conversion::Boolean}, {"displayid", "displayID", Conversion::Integer},
        {"builtin", "isBuiltIn", Conversion::Boolean},
    };
    return rules;
}

// The fields are handed unchanged to setValueForKey of the new HLVDragPoint. Frames and colours
// stay text here, whereas the frame of a display becomes a QRectF.
const std::vector<AttributeRule>& snapAreaRules()
{
    static const std::vector<AttributeRule> rules = {
        {"label", "label", Conversion::Data},
        {"textshadow", "textShadow", Conversion::Boolean},
        {"showpictogram", "showPictogram", Conversion::Boolean},
        {"roundness", "roundness", Conversion::Float},
        {"previewframe", "previewFrame", Conversion::Text},
        {"previewborderwidth", "previewBorderWidth", Conversion::Float},
        {"previewbordercolor", "previewBorderColor", Conversion::Text},
        {"pictogramsize", "pictogramSize", Conversion::Float},
        {"pictogramdistancefromleft", "pictogramDistanceFromLeft", Conversion::Float},
        {"pictogramdistancefrombottom", "pictogramDistanceFromBottom", Conversion::Float},
        {"invisible", "invisible", Conversion::Boolean},
        {"dragpointhighlightcolor", "dragPointHighlightColor", Conversion::Text},
        {"dragpointframe", "dragPointFrame", Conversion::Text},
        {"dragpointcolor", "dragPointColor", Conversion::Text},
        {"dashedborder", "dashedBorder", Conversion::Boolean},
        {"animationduration", "animationDuration", Conversion::Float},
        {"keyboardshortcut", "keyboardShortcut", Conversion::Text},
        {"needsalt", "needsAlt", Conversion::Boolean},
        {"needscmd", "needsCmd", Conversion::Boolean},
        {"needsctrl", "needsCtrl", Conversion::Boolean},
        {"needsfn", "needsFn", Conversion::Boolean},
        {"needsshift", "needsShift", Conversion::Boolean},
    };
    return rules;
}

const std::vector<AttributeRule>& appRules()
{
    static const std::vector<AttributeRule> rules = {
        {"bundleidentifier", "bundleIdentifier", Conversion::Text},
        {"custom1", "custom1", Conversion::Text},
        {"custom2", "custom2", Conversion::Text},
        {"custom3", "custom3", Conversion::Text},
        {"name", "name", Conversion::Text},
    };
    return rules;
}

// A null result means that the attribute is not imported, and startElement then leaves it
// unmarked.
const AttributeRule* ruleFor(const std::vector<AttributeRule>& rules, QStringView xmlName)
{
    for (const AttributeRule& r : rules)
        if (xmlName == QLatin1String(r.xmlName))
            return &r;
    return nullptr;
}

// ---- lenient readings: leading blanks skipped, trailing text ignored, nothing read is 0

const QRegularExpression& numberPattern()
{
    // Matches "12", "12.", ".5" and "-1.5e3". An exponent needs digits, so "1e" matches as "1".
    // The pattern has no anchor of its own because numbers() searches for it anywhere in a text.
    static const QRegularExpression re(QStringLiteral("[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?"));
    return re;
}

// The match is tied to the start of the trimmed text: "12.5pt" gives 12.5, but "pt 12" gives 0,
// where a free search would have found 12.
double leadingDouble(const QString& text)
{
    const QRegularExpressionMatch m = numberPattern().match(text.trimmed(), 0, QRegularExpression::NormalMatch,
                                                            QRegularExpression::AnchorAtOffsetMatchOption);
    return m.hasMatch() ? m.captured().toDouble() : 0.0;
}

// Reading stops at the first character that is no digit, so "12.9" gives 12. The flag stays false
// without a match and is set to false when the digits exceed the range of qint64, so both cases
// give 0.
qint64 leadingInteger(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    bool ok = false;
    const qint64 v = m.hasMatch() ? m.captured().toLongLong(&ok) : 0;
    return ok ? v : 0;
}

// True needs a Y, a T or a digit from 1 to 9 after an optional sign and leading zeros. "YES",
// "true" and "-03" are true; "NO", "0" and "0.5" are false, the last because a point follows the
// zero.
bool leadingBool(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?0*[YyTt1-9]"));
    return re.match(text.trimmed()).hasMatch();
}

// The numbers of a size ("{w, h}") or a rectangle ("{{x, y}, {w, h}}"); all zero when
// the text does not hold as many.
QList<double> numbers(const QString& text, int count)
{
    // Braces and commas need no parsing, since the search just collects numbers: "{{0, 25}, {1440,
    // 875}}" gives 0, 25, 1440 and 875, and surplus numbers are not read. A short list is replaced
    // as a whole, so "{10, 20}" read as a rectangle gives four zeros. The result thus has exactly
    // count entries, which lets convert() index it without a check.
    QList<double> out;
    auto it = numberPattern().globalMatch(text);
    while (it.hasNext() && out.size() < count)
        out << it.next().captured().toDouble();
    if (out.size() < count)
        return QList<double>(count, 0.0);
    return out;
}

QVariant convert(const QString& text, Conversion conversion)
{
    switch (conversion) {
    case Conversion::Text:
        return text;
    case Conversion::Data:
        return text.toUtf8();
    case Conversion::Boolean:
        return leadingBool(text);
    case Conversion::Float:
        return leadingDouble(text);
    case Conversion::Integer:
        return leadingInteger(text);
    case Conversion::Size: {
        const QList<double> n = numbers(text, 2);
        return QSizeF(n[0], n[1]);
    }
    case Conversion::Rect: {
        const QList<double> n = numbers(text, 4);
        return QRectF(n[0], n[1], n[2], n[3]);
    }
    }
    return {};
}

// Displays are gathered in a struct, not in a map of values like areas and apps, so each field
// named in displayRules() needs a branch here. A field without a branch is dropped silently.
void setDisplayField(HLVDisplay& d, const QString& field, const QVariant& v)
{
    if (field == QLatin1String("vendorID"))
        d.vendorID = v.toLongLong();
    else if (field == QLatin1String("serialNumber"))
        d.serialNumber = v.toLongLong();
    else if (field == QLatin1String("screenSize"))
        d.screenSize = v.toSizeF();
    else if (field == QLatin1String("screenFrame"))
        d.screenFrame = v.toRectF();
    else if (field == QLatin1String("resolution"))
        d.resolution = v.toSizeF();
    else if (field == QLatin1String("modelNumber"))
        d.modelNumber = v.toLongLong();
    else if (field == QLatin1String("isMain"))
        d.isMain = v.toBool();
    else if (field == QLatin1String("displayID"))
        d.displayID = v.toLongLong();
    else if (field == QLatin1String("isBuiltIn"))
        d.isBuiltIn = v.toBool();
}

// Takes the text into every pending field of one open object and clears those marks.
template <typename Apply>
void takeText(QSet<QString>& pending, const std::vector<AttributeRule>& rules, const QString& text, Apply apply)
{
    // The marks are cleared after the loop because removing them inside it would disturb the
    // iteration. From then on, text that follows changes nothing until startElement marks another
    // attribute.
    for (const QString& name : std::as_const(pending))
        if (const AttributeRule* r = ruleFor(rules, name))
            apply(QLatin1String(r->field), convert(text, r->conversion));
    pending.clear();
}

// Returns a reference to the pointer itself so that install() can assign through it. The object is
// not owned here: whoever installs it must replace it or install null before destroying it, since
// endDocument calls through this pointer.
PVLSnapAreaDisplayMatching*& installedMatching()
{
    static PVLSnapAreaDisplayMatching* matching = nullptr;
    return matching;
}

} // namespace

PVLSnapAreaDisplayMatching* PVLSnapAreaDisplayMatching::installed()
{
    return installedMatching();
}

void PVLSnapAreaDisplayMatching::install(PVLSnapAreaDisplayMatching* matching)
{
    installedMatching() = matching;
}

PVLSnapAreaImporter::PVLSnapAreaImporter() : m_source(sourcePath()), m_defaultsPath(halvoraDefaultsPath()) { }

QString PVLSnapAreaImporter::sourcePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Halvora/storedata");
}

QString PVLSnapAreaImporter::halvoraDefaultsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/Halvora/com.diduzuro.Halvora.plist");
}

void PVLSnapAreaImporter::parseHalvoraXML()
{
    // Reset first, so that each failing path leaves importedCount() at -1. Only endDocument sets a
    // real count. The lists and m_reading are not reset, so a parse expects a freshly constructed
    // importer.
    m_imported = -1;
    QFile file(m_source);
    if (!file.open(QIODevice::ReadOnly)) {
        parseError(QStringLiteral("%1 cannot be read: %2").arg(m_source, file.errorString()));
        return;
    }
    QXmlStreamReader xml(&file);
    // The stream reader's atEnd() also turns true after an error, so the loop ends for a damaged
    // or empty file too. The check of hasError() that follows is what tells such a file from a
    // complete one.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(xml);
            break;
        case QXmlStreamReader::Characters:
            characters(xml.text().toString());
            break;
        case QXmlStreamReader::EndElement:
            endElement(xml.name().toString());
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        parseError(QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber()));
        return;
    }
    endDocument();
}

void PVLSnapAreaImporter::startElement(const QXmlStreamReader& xml)
{
    // Elements are ignored until endElement has seen the close of databaseInfo, so metadata inside
    // that header cannot be taken for objects.
    if (!m_reading)
        return;
    const QStringView element = xml.name();
    const QXmlStreamAttributes attributes = xml.attributes();
    if (element == QLatin1String("relationship") && attributes.hasAttribute(QLatin1String("idrefs"))) {
        const QStringView name = attributes.value(QLatin1String("name"));
        const QStringList ids =
            attributes.value(QLatin1String("idrefs")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The size of a list is the index that the open object will get when endElement appends
        // it: with two apps stored, the links of the third record index 2. This holds because an
        // object is closed before the next one opens.
        for (const QString& id : ids) {
            if (m_currentApp && name == QLatin1String("dragpoints"))
                m_appDragpoints.insert(id, int(m_apps.size())); // a later app replaces an earlier one
            else if (m_currentDragPoint && name == QLatin1String("sitsondisplay"))
                m_dragpointSitsOn[id].append(int(m_snapAreas.size()));
            else if (m_currentDragPoint && name == QLatin1String("snapstodisplay"))
                m_dragpointSnapsTo[id].append(int(m_snapAreas.size()));
        }
        return;
    }
    if (element != QLatin1String("object") && element != QLatin1String("attribute"))
        return;
    // Both objects and attributes carry a "type". One that names none of the three entities, as on
    // an ordinary attribute, leaves the open object as it is, and the code goes on to the
    // attribute's name.
    const QStringView type = attributes.value(QLatin1String("type"));
    const QString id = attributes.value(QLatin1String("id")).toString();
    if (type == QLatin1String("HLVCDISPLAY")) {
        m_currentDisplay = HLVDisplay();
        m_currentDisplay->importID = id;
    } else if (type == QLatin1String("HLVDRAGPOINT")) {
        m_currentDragPoint = Parsed{id, {}};
    } else if (type == QLatin1String("HLVDRAGPOINTAPP")) {
        m_currentApp = Parsed{id, {}};
    }
    const QString name = attributes.value(QLatin1String("name")).toString();
    if (name.isEmpty())
        return;
    // The name is only marked here, because its text arrives with a later token in characters().
    // Names without a rule stay unmarked, so their text is ignored.
    if (m_currentDisplay && ruleFor(displayRules(), name))
        m_pendingDisplay.insert(name);
    if (m_currentDragPoint && ruleFor(snapAreaRules(), name))
        m_pendingDragPoint.insert(name);
    if (m_currentApp && ruleFor(appRules(), name))
        m_pendingApp.insert(name);
}

void PVLSnapAreaImporter::characters(const QString& text)
{
    // Blank text, such as a line break between elements, must not use up the marks before the
    // value itself arrives.
    if (!m_reading || text.trimmed().isEmpty())
        return;
    if (m_currentDisplay)
        takeText(m_pendingDisplay, displayRules(), text,
                 [&](const QString& field, const QVariant& v) { setDisplayField(*m_currentDisplay, field, v); });
    if (m_currentDragPoint)
        takeText(m_pendingDragPoint, snapAreaRules(), text,
                 [&](const QString& field, const QVariant& v) { m_currentDragPoint->values.insert(field, v); });
    if (m_currentApp)
        takeText(m_pendingApp, appRules(), text,
                 [&](const QString& field, const QVariant& v) { m_currentApp->values.insert(field, v); });
}

void PVLSnapAreaImporter::endElement(const QString& name)
{
    if (name == QLatin1String("databaseInfo")) {
        m_reading = true;
        return;
    }
    if (!m_reading)
        return;
    if (name == QLatin1String("attribute")) {
        // An attribute without text leaves nothing pending for the next one.
        m_pendingDisplay.clear();
        m_pendingDragPoint.clear();
        m_pendingApp.clear();
        return;
    }
    if (name != QLatin1String("object"))
        return;
    // The append fixes the index that startElement has already recorded for this object's links,
    // so no finished app or area may be skipped here.
    if (m_currentDisplay)
        m_displays.append(*m_currentDisplay);
    if (m_currentDragPoint) {
        // Each area gets a new UUID of 36 upper-case characters without braces. endDocument copies
        // it into the launch path of a hot-key trigger, which is how that trigger names its area.
        m_currentDragPoint->values.insert(QStringLiteral("uuid"),
                                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        PVLLog("xw", "add dragpoint");
        m_snapAreas.append(*m_currentDragPoint);
    }
    if (m_currentApp)
        m_apps.append(*m_currentApp);
    // Closing all three keeps the attributes of a following object of another type from being
    // stored in the object just finished.
    m_currentDisplay.reset();
    m_currentDragPoint.reset();
    m_currentApp.reset();
    m_pendingDisplay.clear();
    m_pendingDragPoint.clear();
    m_pendingApp.clear();
}

void PVLSnapAreaImporter::endDocument()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    // Checked before anything is inserted. A missing delegate is treated like a closed store, and
    // the count stays -1.
    pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!context) {
        parseError(QStringLiteral("the configuration store is not open"));
        return;
    }
    Preset* master = delegate->masterPreset();

    // The objects are collected in the order of the parsed lists, because the recorded links are
    // positions in those lists. Skipping an entry in either loop would shift the links after it.
    QList<HLVDragPointApp*> apps;
    for (const Parsed& parsed : std::as_const(m_apps)) {
        auto* app = context->insert<HLVDragPointApp>();
        for (auto it = parsed.values.begin(); it != parsed.values.end(); ++it)
            app->setValueForKey(it.key(), it.value());
        apps << app;
    }
    QList<HLVDragPoint*> points;
    for (const Parsed& parsed : std::as_const(m_snapAreas)) {
        auto* point = context->insert<HLVDragPoint>();
        for (auto it = parsed.values.begin(); it != parsed.values.end(); ++it)
            point->setValueForKey(it.key(), it.value());
        point->setImportID(parsed.importID);
        point->setBelongsToPreset(master);
        points << point;
    }
    // Displays are matched by the snap-area controller; without one nothing is matched.
    PVLSnapAreaRefresh* controller = delegate->storeEngines().snapAreas;
    PVLSnapAreaDisplayMatching* matching = PVLSnapAreaDisplayMatching::installed();
    // One display can serve several areas, hence lists of indexes: if its id maps to 0 and 2,
    // points 0 and 2 are linked to the stored display. For a display that no area refers to,
    // value() returns an empty list and nothing happens.
    for (const HLVDisplay& display : std::as_const(m_displays)) {
        HLVCDisplay* stored = matching ? matching->findCoreDataDisplayForDisplay(display) : nullptr;
        if (!stored)
            continue;
        for (int i : m_dragpointSnapsTo.value(display.importID))
            points[i]->setSnapsToDisplay(stored);
        for (int i : m_dragpointSitsOn.value(display.importID))
            points[i]->setSitsOnDisplay(stored);
    }
    // Here the lookup runs from the area to its app, so an area joins at most one. The bound check
    // covers an index that was recorded for an app which never reached the list.
    for (int i = 0; i < points.size(); ++i) {
        const auto app = m_appDragpoints.constFind(m_snapAreas[i].importID);
        if (app != m_appDragpoints.constEnd() && app.value() < apps.size())
            points[i]->addBelongsToAppsObject(apps[app.value()]);
    }

    static const pvl::Predicate globalApp = pvl::Predicate::fromFormat(QStringLiteral("bundleIdentifier like 'PV.G'"));
    int count = 0;
    for (HLVDragPoint* point : std::as_const(points)) {
        // An area linked to no stored display is deleted again, so this has to follow the display
        // loop. While no matching is installed, that applies to all areas and the count ends at 0.
        if (!point->snapsToDisplay() && !point->sitsOnDisplay()) {
            context->deleteObject(point);
            PVLLog("xw", "remove unncessary dragpoint");
            continue;
        }
        // Counted before the hot key is looked up, so an area without one is still reported as
        // imported; it merely gets no trigger.
        ++count;
        const std::optional<QVariantMap> combo = comboForImportID(point->importID());
        if (!combo)
            continue;
        PVLLog("xw", "adding shortcut %1 combo %2", point->keyboardShortcut(),
               QStringLiteral("%1/%2").arg(combo->value(QStringLiteral("keyCode")).toString(),
                                           combo->value(QStringLiteral("modifiers")).toString()));
        auto* trigger = context->insert<Gesture>();
        trigger->setIsTouchpad(kKeyboardShortcutClass);
        trigger->setOrder(delegate->nextGestureID(*context));
        trigger->setShortcut(point->keyboardShortcut());
        trigger->setAction(kTriggerSnapAreaAction);
        // The UUID goes into the launch path and the preview frame into the additional string, the
        // two attributes that actionParameters() lists for action 168.
        trigger->setLaunchPath(point->uuid());
        trigger->setKeycode(combo->value(QStringLiteral("keyCode")).toLongLong());
        trigger->setModifierKeys(combo->value(QStringLiteral("modifiers")).toLongLong());
        trigger->setAdditionalString(point->previewFrame());
        // Only triggers of enabled presets are looked up: the trigger joins the master
        // preset, as its snap area does.
        trigger->setBelongsToPreset(master);
        // When the fetch finds no such app, the trigger is kept without an app link.
        const QList<APP*> global = context->fetch<APP>(pvl::FetchRequest(APP::entityName(), globalApp));
        if (!global.isEmpty()) {
            PVLLog("xw", "found app %1", global.first()->name());
            trigger->addGesturesObject(global.first());
        }
    }
    m_imported = count;

    delegate->saveAction(nullptr);
    pvl::desktop().activateIgnoringOtherApps();
    if (controller)
        controller->finishAddingOrDeleting();
    // Queued so that parseHalvoraXML can return before the alert runs. The lambda copies the count
    // and the restart handler and does not capture this, so the importer may be gone by then. The
    // delegate is looked up again for the same reason.
    pvl::clock().callAfter(0, [count, restart = m_restart] {
        pvl::AlertRequest alert;
        alert.messageText = QStringLiteral("Import Complete");
        alert.informativeText =
            QStringLiteral("Import from Halvora complete (imported %1 Snap Areas). Pivolan will now restart.")
                .arg(count);
        alert.buttons = {QStringLiteral("OK")};
        pvl::desktop().runModalAlert(alert);
        if (restart)
            restart();
        else if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
            d->restartApp();
    });
}

// The user sees one general message, and the exact reason goes to the log. Unlike the success
// message, this alert is run directly, before parseHalvoraXML returns.
void PVLSnapAreaImporter::parseError(const QString& reason)
{
    PVLLog("xw", "Halvora import failed: %1", reason);
    pvl::desktop().activateIgnoringOtherApps();
    pvl::AlertRequest alert;
    alert.messageText = QStringLiteral("Import Error");
    alert.informativeText = QStringLiteral("An error occured while trying to import from Halvora.");
    alert.buttons = {QStringLiteral("OK")};
    pvl::desktop().runModalAlert(alert);
}

std::optional<QVariantMap> PVLSnapAreaImporter::comboForImportID(const QString& importID) const
{
    // Drops the one-letter prefix of the object id, so "p11" becomes "11".
    const QString number = importID.mid(1);
    // Halvora's settings are another program's file: read, never written.
    const pvl::UserDefaults halvora(m_defaultsPath, m_defaultsPath);
    const QVariantMap hotkeys = halvora.persistentDomain().value(QStringLiteral("registeredHotkeys")).toMap();
    // An empty number has to be refused here, because every key ends with the empty string and the
    // first hot key would be taken.
    if (hotkeys.isEmpty() || number.isEmpty())
        return std::nullopt;
    // A key ends in the area's number only where no further digit precedes it ("…11"
    // is not area 1's).
    for (auto it = hotkeys.begin(); it != hotkeys.end(); ++it) {
        const QString& key = it.key();
        if (!key.endsWith(number))
            continue;
        // Index of the character in front of the number. For number "1", the key "area21" has '2'
        // at index 4 and is passed over, while "area1" has a letter there and matches. A key that
        // consists of the number alone gives -1 and matches too.
        const qsizetype before = key.size() - number.size() - 1;
        if (before >= 0 && key.at(before).isDigit())
            continue;
        // A matching key whose value is no map does not end the search. Among several usable keys
        // the lowest in sort order wins, as a QVariantMap is sorted by key.
        if (it.value().typeId() == QMetaType::QVariantMap)
            return it.value().toMap();
    }
    return std::nullopt;
}
