/*
 * Converts rows to variant maps and back by handing each call to a fresh exporter or importer, so
 * the codec holds no state between calls.
 */
#include "presets/PVLTriggerRecordsCodec.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLShortcutter.h"
#include "presets/PVLJSONExporter.h"
#include "presets/PVLJSONImporter.h"

#include <QJsonObject>

QVariantMap PVLTriggerRecordsCodec::convertGestureToJSON(Gesture* row)
{
    if (!row)
        return {};
    const std::optional<PVLOrderedJsonObject> record = PVLJSONExporter().convertGestureToJSON(row);
    // A failed export gives the same empty map as a null row; QVariantMap sorts by key, so the
    // exporter's key order ends here.
    return record ? record->toJsonObject().toVariantMap() : QVariantMap();
}

Gesture* PVLTriggerRecordsCodec::importTrigger(const QVariantMap& record, Preset* preset, APP* app)
{
    if (record.isEmpty())
        return nullptr;
    if (!preset)
        if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
            preset = delegate->masterPreset();
    if (!preset)
        return nullptr;
    PVLJSONImporter importer;
    const QJsonObject json = QJsonObject::fromVariantMap(record);
    return app ? importer.importTriggerAndApp(json, preset, app) : importer.importTrigger(json, preset);
}

void PVLInstallTriggerRecords()
{
    // Static, so the address given to the dispatcher stays valid until the program exits.
    static PVLTriggerRecordsCodec codec;
    PVLShortcutter::sharedInstance()->setTriggerRecords(&codec);
}
