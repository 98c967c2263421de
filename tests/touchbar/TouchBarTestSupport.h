#pragma once

#include "QuietTouchBarHost.h"

#include "PvlPrinters.h"
#include "PvlTest.h"
#include "StoreRows.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "platform/store/ObjectContext.h"
#include "platform/touchbar/TouchBarPresenter.h"
#include "touchbar/PVLRecordingTouchBarBuild.h"
#include "touchbar/PVLTouchBarCenter.h"
#include "touchbar/PVLTouchBarHost.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <ostream>

// The program around the controller, as flags the test sets and a record of what the
// controller asked for.
class FakeTouchBarHost : public QuietTouchBarHost
{
public:
    bool sleepingFlag = false;
    bool touchDisabledFlag = false;
    bool tbForcedHiddenFlag = false;
    bool pvlDisabledFlag = false;
    QStringList calls;
    QList<Gesture*> performed;

    bool sleeping() const override { return sleepingFlag; }
    bool touchDisabled() const override { return touchDisabledFlag; }
    bool tbForcedHidden() const override { return tbForcedHiddenFlag; }
    bool runningOnMojave() const override { return true; }
    void showPreferencesTouchBarPage() override { calls << "preferences TB"; }
    void runStoreMigrations() override { calls << "migrations"; }
    bool pvlDisabled() const override { return pvlDisabledFlag; }
    void setActiveTouchBarGroupName(const QString& name) override { calls << "groupName " + name; }
    bool evaluateActivationGroupsAndUpdateTriggersIfChanged() override
    {
        calls << "evaluateGroups";
        return false;
    }
    bool performActionForGesture(Gesture* row) override
    {
        performed << row;
        return true;
    }
    Gesture* findGestureWithUUID(const QString& uuid) override
    {
        for (Gesture* row : known) {
            if (!row->isDeleted() && row->uniqueIdentifier() == uuid)
                return row;
        }
        return nullptr;
    }
    // The rows the store holds, for the lookups by identifier.
    QList<Gesture*> known;

    // ---- swipes and long presses
    // The swipe rows by type, for the program's bar and for swipes anywhere.
    QHash<qint64, QList<Gesture*>> swipeRows;
    QHash<qint64, QList<Gesture*>> globalSwipeRows;
    bool globalSwipesUsed = true;
    // What a script handler answers.
    QString scriptReply;
    QList<Gesture*> findSwipeRows(qint64 type, bool markedGlobal) override
    {
        return (markedGlobal ? globalSwipeRows : swipeRows).value(type);
    }
    void runScriptHandler(const QString&, const QString& function, const QVariantList& arguments, bool useJS,
                          std::function<void(const QString&)> reply) override
    {
        calls << QStringLiteral("%1 %2 %3 %4")
                     .arg(useJS ? "js" : "as", function, QString::number(arguments.value(0).toDouble(), 'f', 3),
                          QString::number(arguments.value(1).toDouble(), 'f', 3));
        if (reply)
            reply(scriptReply);
    }
    void performActionForGestureChildren(const QList<Gesture*>& rows) override
    {
        QStringList ids;
        for (const Gesture* row : rows)
            ids << row->uniqueIdentifier();
        calls << "children " + ids.join(',');
    }
    void triggerNamedTrigger(const QString& name, std::function<void(const QString&)> reply) override
    {
        calls << "named " + name;
        if (reply)
            reply(QStringLiteral("done"));
    }
    bool isGlobalTBGesturesUsed() const override { return globalSwipesUsed; }
    void showHudWithBigText(const QString& bigText, const QString& littleText, double seconds, const QColor&,
                            qint64 direction) override
    {
        calls << QStringLiteral("hud [%1] [%2] %3 %4").arg(bigText, littleText).arg(seconds).arg(direction);
    }
};

// A controller over a recording presenter, a recording build and the fake host, with
// the registered Touch Bar defaults and a store for trigger rows.
class TouchBarTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        defaults->registerDefaults({{"PVLTouchBarSupportEnabled", true},
                                    {"PVLShowControlStripItem", true},
                                    {"PVLShowControlStrip", true},
                                    {"PVLDismissIfNothingToShow", true}});
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        preset = PvlRows::addPreset(*store, "Default", 2);
        global = PvlRows::addApp(*store, "PV.G", {preset});
    }
    void TearDown() override
    {
        center.reset();
        store.reset();
        PvlTest::TearDown();
    }

    // A Touch Bar trigger row of the type (629: a plain button; 653: the control-strip
    // button), with optional modifier keys and item settings.
    Gesture* touchBarRow(qint64 type, qint64 modifierKeys = -1, const QByteArray& settings = {})
    {
        Gesture* g = PvlRows::addTrigger(*store, global, preset, type, 12, -1);
        g->setModifierKeys(modifierKeys);
        g->setUniqueIdentifier(QStringLiteral("row-%1").arg(++m_rows));
        host.known << g;
        if (!settings.isEmpty()) {
            Trait* t = store->insert<Trait>();
            t->setBezierPath(settings);
            g->setTrait(t);
        }
        return g;
    }

    // Creates the controller (the build answers `rows` and `controlStripRows`).
    void create(const QList<Gesture*>& rows, const QList<Gesture*>& controlStripRows = {})
    {
        auto b = std::make_unique<PVLRecordingTouchBarBuild>();
        build = b.get();
        build->buttonRows = rows;
        build->controlStripRows = controlStripRows;
        center = std::make_unique<PVLTouchBarCenter>(presenter, std::move(b), host);
    }

    // The persisted value of a key, or nothing when the key is not written.
    std::optional<bool> written(const char* key) const
    {
        const QVariant v = defaults->persistentDomain().value(QLatin1String(key));
        return v.isValid() ? std::optional<bool>(pvl::variantToBool(v)) : std::nullopt;
    }
    void forget(const char* key) { defaults->removeObjectForKey(QLatin1String(key)); }

    // The presenter's calls since the last take, without the lines the filter drops.
    QStringList takePresenterCalls(const QStringList& keepPrefixes)
    {
        QStringList out;
        for (const QString& line : presenter.takeCalls()) {
            for (const QString& prefix : keepPrefixes) {
                if (line.startsWith(prefix)) {
                    out << line;
                    break;
                }
            }
        }
        return out;
    }

    pvl::RecordingTouchBarPresenter presenter;
    FakeTouchBarHost host;
    PVLRecordingTouchBarBuild* build = nullptr;
    std::unique_ptr<PVLTouchBarCenter> center;
    std::unique_ptr<pvl::ObjectContext> store;
    Preset* preset = nullptr;
    APP* global = nullptr;

private:
    int m_rows = 0;
};
