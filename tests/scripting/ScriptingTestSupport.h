#pragma once

#include "PvlQuietActionEngine.h"

// The command table over the application delegate's store in the test's home, the shared
// dispatcher with a recording action engine, recording services and an in-memory
// keychain.

#include "../common/PvlTest.h"
#include "../common/StoreRows.h"
#include "PvlPrinters.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLShortcutter.h"
#include "model/Gesture.h"
#include "platform/keychain/Keychain.h"
#include "platform/store/ObjectContext.h"
#include "scripting/PVLGenericScriptHandler.h"
#include "scripting/PVLScriptingServices.h"

#include <QStringList>

#include <mutex>
#include <optional>
#include <ostream>

// Every call the table made on its services, as short lines.
class RecordingScriptingServices : public PVLScriptingServices
{
public:
    // Read by the test while no command runs; written by the table from any thread
    // (the web server runs commands on its own threads).
    QStringList calls;
    QVariantMap labels;
    bool trueTone = false;
    std::optional<bool> doNotDisturb;
    QString group;
    // The location answers after this many seconds of the virtual clock.
    double locationDelay = 0.5;

    void setDockStatusCheckTime(double s) override { record(QStringLiteral("dockCheckTime %1").arg(s)); }
    void startLoadDockItemBadges(bool force) override { record(QStringLiteral("loadBadges %1").arg(force)); }
    QVariantMap dockStatusLabels() override { return labels; }
    bool isTrueToneEnabled() override { return trueTone; }
    void startUpdatingLocation() override { record("startLocation"); }
    void currentLocationWithFormat(const QString& format, std::function<void(const QString&)> reply) override
    {
        record("location " + format);
        pvl::clock().callAfter(locationDelay, [format, reply] {
            QString filled = format;
            reply(filled.replace("{LAT}", "52.5").replace("{LON}", "13.4"));
        });
    }
    void hideFloatingWindow(const QString& uuid) override { record("hide " + uuid); }
    void hideAllFloatingWindows() override { record("hideAll"); }
    void makeVisibleFloatingWindowsKey() override { record("makeKey"); }
    void bringCurrentApplicationToFront() override { record("front"); }
    QString activeTouchBarGroupName() override { return group; }
    void refreshTouchBar() override { record(QStringLiteral("refresh at %1").arg(pvl::clock().now(), 0, 'f', 2)); }
    void evaluateActivationGroups() override { record("groups"); }
    std::optional<bool> doNotDisturbState() override { return doNotDisturb; }

private:
    void record(const QString& call)
    {
        std::lock_guard<std::mutex> lock(m_callsMutex);
        calls << call;
    }
    std::mutex m_callsMutex;
};

// Records each action it is given and answers with the action's number as text, after
// answerDelay seconds of the virtual clock (0: at once).
class RecordingActions : public PvlQuietActionEngine
{
public:
    QStringList* ran = nullptr;
    double answerDelay = 0;
    void setupWithSource(PVLEventSource*) override { }
    void performActionReal(qint64 action, Gesture* info, const QList<Gesture*>&, const PVLReply& reply) override
    {
        ran->append(QString::number(action));
        const QString answer = QStringLiteral("ran %1").arg(action);
        if (!reply)
            return;
        if (answerDelay > 0)
            pvl::clock().callAfter(answerDelay, [reply, answer] { reply(answer); });
        else
            reply(answer);
    }
    void performShortcutForBinding(const QString&, bool) override { }
    quint16 keyCodeForCharacter(const QString&) override { return 0xFFFF; }
    void tabletMoveToX(double, double) override { }
    void showHUDForGesture(Gesture*) override { }
};

class ScriptingTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        pvl::Keychain::setShared(&keychain);
        // As the program's registered defaults have it.
        defaults->setBool("PVLAllowExternalScripting", true);
        delegate = std::make_unique<PivolanAppDelegate>();
        ASSERT_TRUE(context());
        auto engine = std::make_unique<RecordingActions>();
        engine->ran = &ran;
        actions = engine.get();
        PVLShortcutter::sharedInstance()->setPerform(std::move(engine));
        table()->setServices(&services);
        table()->resetDebounce();
        master = PvlRows::addPreset(*context(), "Master", 2);
        delegate->setMasterPreset(master);
        global = PvlRows::addApp(*context(), "PV.G", {master}, "Global");
        delegate->saveAction();
    }
    void TearDown() override
    {
        table()->resetDebounce();
        table()->setServices(nullptr);
        advance(10);
        PVLShortcutter::sharedInstance()->setPerform(nullptr);
        delegate.reset();
        pvl::Keychain::setShared(nullptr);
        PvlTest::TearDown();
    }

    static PVLGenericScriptHandler* table() { return PVLGenericScriptHandler::sharedInstance(); }
    pvl::ObjectContext* context() { return delegate->managedObjectContext(); }

    // The command's reply; nullopt when no reply came within `within` seconds of the
    // virtual clock. An invalid QVariant is the answer "nothing".
    std::optional<QVariant> run(const QString& name, const QVariantMap& parameters,
                                PVLGenericScriptHandler::Caller caller = {true, false, false}, double within = 5)
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        table()->performActionsForScriptCommand(name, parameters, caller, [answer](const QVariant& v) { *answer = v; });
        for (double t = 0; !*answer && t <= within; t += 0.01)
            advance(0.01);
        return *answer;
    }
    // A named trigger (type 643) of the global pseudo-app running the actions: its own
    // first, then its attached actions.
    Gesture* namedTrigger(const QString& name, const QList<qint64>& actionNumbers)
    {
        Gesture* trigger = PvlRows::addNamedTrigger(*context(), global, master, 643, name, actionNumbers.value(0));
        trigger->setUniqueIdentifier(QStringLiteral("UUID-%1").arg(name));
        qint64 order = 0;
        for (qint64 a : actionNumbers.mid(1)) {
            Gesture* child = context()->insert<Gesture>();
            child->setAction(a);
            child->setOrder(order++);
            child->setParent(trigger);
            child->setBelongsToPreset(master);
        }
        delegate->saveAction();
        return trigger;
    }

    pvl::InMemoryKeychain keychain;
    std::unique_ptr<PivolanAppDelegate> delegate;
    RecordingScriptingServices services;
    RecordingActions* actions = nullptr;
    QStringList ran;
    Preset* master = nullptr;
    APP* global = nullptr;
};
