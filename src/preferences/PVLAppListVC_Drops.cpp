// The app list as a drag source (its apps as preset JSON) and as a drop target for
// application folders and desktop entries, JSON files and JSON text: apps dropped between
// rows are added, triggers dropped onto a row move to that app (or are copied there).

#include "preferences/PVLAppListVC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Desktop.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLTopMenuVC.h"
#include "preferences/PVLTriggerPasteboard.h"
#include "presets/PVLJSONExporter.h"
#include "presets/PVLJSONImporter.h"
#include "presets/PVLOrderedJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QUrl>

namespace {

namespace TP = PVLTriggerPasteboard;

const QLatin1String kAppMatchModeKey("PVLAppProcessMatchMode");
const QLatin1String kUUIDKey("PVLUUID");

bool isAppRecord(const QJsonValue& v)
{
    return v.isObject() && v.toObject().contains(kAppMatchModeKey);
}

bool isTriggerRecord(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    return v.isObject() &&
        (o.contains(QLatin1String("PVLTriggerType")) || o.contains(QLatin1String("PVLTriggerClass")));
}

// What a dropped file is.
enum class FileKind
{
    App,
    Json,
    Other
};

FileKind kindOf(const QString& path)
{
    // Application folders by their exact suffix; desktop entries name applications here.
    if (path.endsWith(QLatin1String(".app")) || path.endsWith(QLatin1String(".desktop")))
        return FileKind::App;
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".json")) || lower.endsWith(QLatin1String(".pvltriggers")))
        return FileKind::Json;
    return FileKind::Other;
}

QStringList localFiles(const QMimeData* data)
{
    QStringList out;
    if (!data || !data->hasUrls())
        return out;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            out << QDir::cleanPath(url.toLocalFile());
    return out;
}

// A JSON file, read only when it is a regular file of at most the limit.
QByteArray readJsonFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > PVLAppListVC::kMaxDroppedFileSize) {
        PVLLog("PREFS", "dropped file refused: %1", path);
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(PVLAppListVC::kMaxDroppedFileSize + 1).left(PVLAppListVC::kMaxDroppedFileSize);
}

std::optional<QJsonDocument> parse(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > PVLAppListVC::kMaxDroppedFileSize)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument json = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return json;
}

} // namespace

// ---- drag out

QMimeData* PVLAppListVC::dragDataForRows(const QList<int>& rows)
{
    QList<APP*> apps;
    for (int row : rows)
        if (row >= 0 && row < m_allApps.size())
            apps << m_allApps[row];
    if (apps.isEmpty())
        return nullptr;
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    PVLRootPreferencesWC* root = rootWC();
    std::optional<QSet<qint64>> classes;
    if (auto* top =
            root ? qobject_cast<PVLTopMenuVC*>(root->columnController(QStringLiteral("PVLTopMenuVC"))) : nullptr) {
        const QList<qint64> selected = top->currentlySelectedTriggerClasses();
        classes = QSet<qint64>(selected.begin(), selected.end());
    }
    auto* data = new QMimeData;
    // The private type marks a drag of this window; it carries nothing of its own.
    data->setData(QLatin1String(TP::kDragMimeType), QByteArray());
    const QByteArray text = toJson(PVLJSONExporter().exportAppsWithMasterPresetAndAdditionalEnabledTriggers(
        apps, delegate ? delegate->masterPreset() : nullptr, classes));
    if (!text.isEmpty())
        data->setData(QLatin1String(TP::kTextMimeType), text);
    return data;
}

// ---- validation

void PVLAppListVC::draggingEntered()
{
    m_dropCache = {};
}

const std::optional<QJsonDocument>& PVLAppListVC::parsedDropJson(const QMimeData* data, const QString& file)
{
    // Read and parsed once per drag and source: the moves of a drag ask again and again.
    const QString key = file.isEmpty() ? QStringLiteral("text:") : file;
    if (m_dropCache.data != data || m_dropCache.key != key) {
        m_dropCache.data = data;
        m_dropCache.key = key;
        m_dropCache.json = parse(file.isEmpty() ? TP::textOf(data) : readJsonFile(file));
    }
    return m_dropCache.json;
}

Qt::DropAction PVLAppListVC::dragOperationForJSONObject(const QJsonDocument& json, PVLDropOperation operation,
                                                        Qt::KeyboardModifiers modifiers)
{
    const Qt::DropAction copyOrMove = (modifiers & Qt::AltModifier) ? Qt::CopyAction : Qt::MoveAction;
    const QJsonValue first = json.isArray() ? json.array().first() : QJsonValue(json.object());
    if (isAppRecord(first))
        return operation == PVLDropOperation::Above ? copyOrMove : Qt::IgnoreAction;
    if (isTriggerRecord(first))
        return operation == PVLDropOperation::On ? copyOrMove : Qt::IgnoreAction;
    return Qt::IgnoreAction;
}

Qt::DropAction PVLAppListVC::validateDrop(const PVLDropInfo& drop)
{
    if (drop.source == m_tableview)
        return Qt::IgnoreAction;
    if (drop.operation == PVLDropOperation::On && (drop.row < 0 || drop.row >= m_allApps.size()))
        return Qt::IgnoreAction;
    for (const QString& path : localFiles(drop.data)) {
        switch (kindOf(path)) {
        case FileKind::App:
            return drop.operation == PVLDropOperation::Above ? Qt::CopyAction : Qt::IgnoreAction;
        case FileKind::Json: {
            const std::optional<QJsonDocument>& json = parsedDropJson(drop.data, path);
            return json ? dragOperationForJSONObject(*json, drop.operation, drop.modifiers) : Qt::IgnoreAction;
        }
        case FileKind::Other:
            break;
        }
    }
    if (!drop.data || !drop.data->hasText())
        return Qt::MoveAction;
    const std::optional<QJsonDocument>& json = parsedDropJson(drop.data, {});
    return json ? dragOperationForJSONObject(*json, drop.operation, drop.modifiers) : Qt::IgnoreAction;
}

// ---- drop

bool PVLAppListVC::acceptDrop(const PVLDropInfo& drop)
{
    // Data from this window's own lists is known; files and other programs' text are
    // not, and ask first.
    const bool foreign = !drop.source;
    const QStringList files = localFiles(drop.data);
    if (!files.isEmpty()) {
        for (const QString& path : files) {
            if (kindOf(path) == FileKind::App)
                addAppAtPath(path);
            else if (kindOf(path) == FileKind::Json)
                importJSONData(readJsonFile(path), drop.operation, drop.row, drop.modifiers, true);
        }
    } else if (drop.data && drop.data->hasText()) {
        importJSONData(TP::textOf(drop.data), drop.operation, drop.row, drop.modifiers, foreign);
    }
    m_dropCache = {};
    // Moved triggers and imported apps are kept at once, as every other drop is.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
    fetchAppsAndRemoveDuplicates();
    // The trigger lists fetch the selected app's rows again: a trigger moved to another
    // app leaves them at once, one copied or imported to this app joins them.
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kPresetImportFinished));
    return true;
}

bool PVLAppListVC::changeAppForExistingGesture(const QJsonObject& record, APP* app)
{
    const QString uuid = record.value(kUUIDKey).toString();
    Gesture* trigger = uuid.isEmpty() ? nullptr : PVLLevel1VC::findGestureWithUUID(uuid);
    if (!trigger || !app)
        return false;
    // Listed in its new app as a root trigger: a group item would otherwise hang in a
    // group of another app, shown nowhere.
    if (Gesture* parent = trigger->parent()) {
        parent->removeChildrenObject(trigger);
        trigger->setParent(nullptr);
    }
    trigger->setGestures({app});
    PVLLog("PREFS", "moved trigger %1 to app %2", uuid, app->name());
    return true;
}

void PVLAppListVC::importJSONData(const QByteArray& data, PVLDropOperation operation, int row,
                                  Qt::KeyboardModifiers modifiers, bool askFirst)
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    Preset* master = delegate ? delegate->masterPreset() : nullptr;
    const std::optional<QJsonDocument> json = parse(data);
    if (!json || !master)
        return;
    if (operation == PVLDropOperation::Above) {
        QJsonArray apps;
        if (json->isArray())
            apps = json->array();
        else if (isAppRecord(json->object()))
            apps.append(json->object());
        for (const QJsonValue& v : std::as_const(apps))
            if (!isAppRecord(v))
                return; // only app records come in as apps
        if (apps.isEmpty() || (askFirst && !TP::userAgreesToImport()))
            return;
        PVLJSONImporter().importAppsFromPresetContent(apps, master);
        return;
    }
    APP* target = row >= 0 && row < m_allApps.size() ? m_allApps[row] : nullptr;
    const std::optional<QJsonArray> records = TP::recordsFromText(data);
    if (!target || !records)
        return;
    QJsonArray copies;
    for (const QJsonValue& v : *records) {
        if ((modifiers & Qt::AltModifier) || !changeAppForExistingGesture(v.toObject(), target))
            copies.append(v);
    }
    if (copies.isEmpty() || (askFirst && !TP::userAgreesToImport()))
        return;
    PVLJSONImporter importer;
    for (const QJsonValue& v : std::as_const(copies))
        importer.importTriggerAndApp(v.toObject(), master, target);
}
