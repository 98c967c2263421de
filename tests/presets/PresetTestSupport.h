#pragma once

// Whole-preset tests: the application delegate with its store in the test's home, the
// engines a preset import reaches (recording their calls), an importer whose named
// trigger is recorded, a fixture preset with every kind of row in a store of its own,
// and a canonical dump of a preset's rows.

#include "RecordFixtures.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "model/AppSpecificSettings.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"
#include "model/PVLData.h"
#include "platform/store/EntityDescription.h"
#include "presets/PVLMasterPresetSelection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <algorithm>

// Every engine the import and the master preset selection call, one list for all.
class PresetEngines : public PVLContextRefresh, public PVLTouchBarRefresh
{
public:
    void changedApp(int reason) override { calls << QString("context.changedApp %1").arg(reason); }
    void updateActivationGroups() override { calls << "context.updateActivationGroups"; }
    void resetTouchBar() override { calls << "touchBar.resetTouchBar"; }
    void showTouchbarForCurrentApp() override { calls << "touchBar.showTouchbarForCurrentApp"; }
    void showTouchbarForCurrentAppForceUpdate(bool force) override
    {
        calls << QString("touchBar.showTouchbarForCurrentAppForceUpdate %1").arg(force);
    }
    void forceUpdate() override { calls << "touchBar.forceUpdate"; }
    void closeGroup() override { calls << "touchBar.closeGroup"; }

    QStringList calls;
};

// The named trigger of an import is recorded and answered at once.
class RecordingImporter : public PVLJSONImporter
{
public:
    RecordingImporter() { setShortVersionString(QStringLiteral("4.2")); }
    QStringList fired;

protected:
    void fireNamedTrigger(const QString& name, std::function<void(const QVariant&)> reply) override
    {
        fired << name;
        reply(QStringLiteral("done"));
    }
};

namespace PresetRows {

inline QString valueText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return "0x" + QString::fromLatin1(v.toByteArray().toHex());
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

// The object's attributes "name=value", leaving out those without a value and the
// listed ones.
inline QString attributes(const pvl::ManagedObject* o, const QStringList& leaveOut = {})
{
    if (!o)
        return "-";
    QStringList out;
    const auto& attrs = o->entity().attributes();
    for (int i = 0; i < int(attrs.size()); ++i) {
        if (attrs[size_t(i)].transient || leaveOut.contains(attrs[size_t(i)].name))
            continue;
        const QVariant v = o->attributeValue(i);
        if (v.isValid())
            out << attrs[size_t(i)].name + "=" + valueText(v);
    }
    return o->entity().name() + "{" + out.join(",") + "}";
}

inline QString sortedJoin(QStringList parts)
{
    parts.sort();
    return "[" + parts.join(";") + "]";
}

// A trigger as its record (the canonical form of a trigger row: the preset format
// carries triggers only as records), with the apps it belongs to. Persistent files are
// stored under fresh names, so their names are left out.
inline QString gesture(const Gesture* g)
{
    QStringList apps;
    for (const APP* a : g->gestures())
        apps << a->bundleIdentifier();
    const std::optional<PVLOrderedJsonObject> record = PVLJSONExporter().convertGestureToJSON(g);
    QJsonObject json = record ? record->toJsonObject() : QJsonObject();
    QJsonArray files = json.value("PVLFiles").toArray();
    for (qsizetype i = 0; i < files.size(); ++i) {
        QJsonObject f = files[i].toObject();
        if (f.value("PVLFileOther").toString() == PVLFile::persistentSavedFileMarker())
            f.remove("PVLFileName");
        files[i] = f;
    }
    if (!files.isEmpty())
        json["PVLFiles"] = files;
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)) + " apps" + sortedJoin(apps);
}

// Everything a preset holds, in an order that does not depend on the store's: the
// apps with their per-app settings of the preset and their triggers of the preset, and
// the preset's snap areas with their displays and apps. Identifiers of rows other than
// triggers and snap areas are left out (an import makes new ones), and so is the
// preset's `activated`.
inline QString dump(const Preset* preset)
{
    QStringList apps;
    for (const APP* a : preset->presetApps()) {
        QStringList settings;
        for (const AppSpecificSettings* s : a->specificAppSettings())
            if (s->belongsToPreset() == preset)
                settings << attributes(s, {"uniqueIdentifier"});
        QStringList triggers;
        for (const Gesture* g : a->Apps_Gestures())
            if (g->belongsToPreset() == preset && !g->parent())
                triggers << gesture(g);
        apps << attributes(a, {"uniqueIdentifier"}) + " settings" + sortedJoin(settings) + " triggers" +
                sortedJoin(triggers);
    }
    QStringList points;
    for (const HLVDragPoint* p : preset->presetDragPoints()) {
        QStringList pointApps;
        for (const HLVDragPointApp* a : p->belongsToApps())
            pointApps << attributes(a, {"uniqueIdentifier"});
        points << attributes(p, {"uniqueIdentifier"}) + " snapsTo " +
                attributes(p->snapsToDisplay(), {"uniqueIdentifier"}) + " sitsOn " +
                attributes(p->sitsOnDisplay(), {"uniqueIdentifier"}) + " apps" + sortedJoin(pointApps);
    }
    return attributes(preset, {"uniqueIdentifier", "activated"}) + "\napps" + sortedJoin(apps).replace(";", "\n") +
        "\nsnap areas" + sortedJoin(points).replace(";", "\n");
}

} // namespace PresetRows

class PresetTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        delegate = std::make_unique<PivolanAppDelegate>();
        delegate->setBundleVersion(QStringLiteral("4.2"), 1);
        delegate->storeEngines().contextTracker = &engines;
        delegate->storeEngines().touchBar = &engines;
        ASSERT_TRUE(context());
    }
    void TearDown() override
    {
        clock.advance(10); // pending resets and the delegate's delayed passes run
        delegate.reset();
        RecordTest::TearDown();
    }

    pvl::ObjectContext* context() { return delegate->managedObjectContext(); }
    QString storePath() { return delegate->currentPersistentStore()->path(); }
    // A master preset in the delegate's store, saved.
    Preset* masterPresetNamed(const QString& name)
    {
        Preset* p = context()->insert<Preset>();
        p->setName(name);
        p->setActivated(2);
        delegate->setMasterPreset(p);
        delegate->setMasterPresetName(name);
        delegate->saveAction();
        return p;
    }
    QList<Preset*> presets() { return context()->fetch<Preset>(Preset::fetchRequest()); }
    Preset* presetNamed(const QString& name)
    {
        for (Preset* p : presets())
            if (p->name() == name)
                return p;
        return nullptr;
    }
    QStringList alertMessages() const
    {
        QStringList out;
        for (const pvl::AlertRequest& a : desktop.alertsShown())
            out << a.messageText;
        return out;
    }
    void answer(int button) { desktop.queueAlertResponse(pvl::AlertResponse{button}); }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The source preset "Work" in the source store: the trigger of every record case, an
    // app row pair of one application, an activation group, per-app settings and snap
    // areas, one of them shared with another display.
    Preset* buildFixture()
    {
        RecordStore& s = *source;
        Preset* p = s.preset;
        p->setName("Work");
        p->setColor("12.000000, 34.000000, 56.000000, 255.000000");
        auto app = [&](const QString& bundle, const QString& name) {
            APP* a = s.context->insert<APP>();
            a->setBundleIdentifier(bundle);
            a->setName(name);
            p->addPresetAppsObject(a);
            return a;
        };
        APP* global = app("PV.G", "Global");
        APP* editor = app("com.example.editor", "Editor");
        editor->setAutoInvertIcon(false);
        editor->setCustomValue("cfg");
        AppSpecificSettings* settings = s.context->insert<AppSpecificSettings>();
        settings->setDisablePVL(true);
        settings->setTouchBarMode(3);
        settings->setBelongsToPreset(p);
        editor->addSpecificAppSettingsObject(settings);
        APP* group = app("Evening", "Evening group");
        group->setProcessMatchMode(3);
        group->setActivationPredicate(QByteArray("\x01\x02/condition", 12));
        group->setIconData(RecordFixtures::iconBytes());
        app("com.example.empty", "Empty");

        int n = 0;
        for (const RecordFixtures::Case& c : RecordFixtures::cases()) {
            Gesture* g = c.build(s);
            APP* owner = n % 3 == 0 ? global : n % 3 == 1 ? editor : group;
            g->addGesturesObject(owner);
            for (Gesture* child : g->children())
                child->addGesturesObject(owner);
            ++n;
        }

        HLVCDisplay* display = s.context->insert<HLVCDisplay>();
        display->setBuiltIn(true);
        display->setVendor(1552);
        display->setModel(40);
        display->setResolution("{2560, 1600}");
        display->setScreenFrame("{{0, 0}, {1440, 900}}");
        display->setSerialNumber("S1");
        HLVDragPointApp* pointApp = s.context->insert<HLVDragPointApp>();
        pointApp->setBundleIdentifier("com.example.editor");
        pointApp->setCustom2("c2");
        for (int i = 0; i < 2; ++i) {
            HLVDragPoint* point = s.context->insert<HLVDragPoint>();
            point->setUuid(RecordFixtures::uuid(900 + i));
            point->setDragPointFrame(QString("{{%1, 0}, {100, 100}}").arg(i * 100));
            point->setDragPointColor("1.000000, 2.000000, 3.000000, 255.000000");
            point->setCustom2("only the second custom value");
            point->setLabel(RecordFixtures::iconBytes());
            point->setNeedsCmd(true);
            point->setRoundness(4);
            point->setAnimationDuration(0.25);
            point->setBelongsToPreset(p);
            point->setSnapsToDisplay(display);
            point->setSitsOnDisplay(display);
            point->addBelongsToAppsObject(pointApp);
        }
        s.save();
        return p;
    }
    QByteArray exportSource(bool settings = false) { return PVLJSONExporter().presetJSON(source->preset, settings); }
    // The fixture (changed by adjust, when given) exported and imported once into the
    // delegate's store beside its master preset "Default"; the exported text.
    QByteArray installSource(const std::function<void()>& adjust = {})
    {
        buildFixture();
        if (adjust)
            adjust();
        masterPresetNamed("Default");
        const QByteArray text = exportSource();
        RecordingImporter installer;
        installer.importJSONData(text, nullptr);
        EXPECT_EQ(installer.failureReason(), "");
        EXPECT_TRUE(presetNamed("Work"));
        return text;
    }

    std::unique_ptr<PivolanAppDelegate> delegate;
    PresetEngines engines;
};
