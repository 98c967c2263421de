#include "scripting/PVLGenericScriptHandler.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLRunOrigin.h"
#include "dispatch/PVLShortcutter.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "presets/PVLJSONImporter.h"
#include "presets/entry/PVLPresetEntryPoints.h"
#include "scripting/PVLScriptValues.h"
#include "scripting/PVLScriptingServices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <atomic>
#include <memory>
#include <utility>

using namespace PVLScriptValues;

namespace {

const QString kTag = QStringLiteral("script");
// The trigger classes whose update (or deletion) needs more than a save.
constexpr qint64 kTouchBarClass = 12;
constexpr qint64 kKeyboardShortcutClass = 9;
// A burst of "update_trigger" requests ends after this long without one.
constexpr double kBurstGap = 1.0;
constexpr double kFirstRefreshDelay = 0.01;
constexpr double kLaterRefreshDelay = 0.2;

// Work on the main thread: at once when already there, else queued there. Nothing ever
// waits for it, so no thread blocks on the main thread.
// Everything a command does runs marked as a scripted run.
std::function<void()> scripted(std::function<void()> fn)
{
    return [fn = std::move(fn)] {
        PVLRunOriginScope origin(PVLRunOrigin::Scripting);
        fn();
    };
}

// How long a raise asked for on another thread waits for more commands to serve.
constexpr double kRaiseGatherSeconds = 0.05;

void onMain(std::function<void()> fn)
{
    if (pvl::MainThread::isMainThread())
        scripted(std::move(fn))();
    else
        pvl::MainThread::post(scripted(std::move(fn)));
}

// Work posted to the main queue, run on a later turn.
void later(std::function<void()> fn)
{
    pvl::clock().callAfter(0, scripted(std::move(fn)));
}

// The answer of a trigger's run: the dispatcher answers once per action it ran (scripts
// later than the rest) and adds empty answers of its own when a sequence ends. The first
// real answer is the run's; an empty one counts only when no real one has come by the
// next turn of the main queue.
PVLGenericScriptHandler::Reply runAnswer(PVLGenericScriptHandler::Reply reply)
{
    struct State
    {
        bool answered = false;
        bool emptyPending = false;
    };
    auto state = std::make_shared<State>();
    return [state, reply = std::move(reply)](const QVariant& value) {
        if (state->answered)
            return;
        if (value.isValid()) {
            state->answered = true;
            reply(value);
            return;
        }
        if (std::exchange(state->emptyPending, true))
            return;
        pvl::clock().callAfter(0, [state, reply] {
            if (!std::exchange(state->answered, true))
                reply(QVariant());
        });
    };
}

// A reply that passes on only its first answer.
PVLGenericScriptHandler::Reply once(PVLGenericScriptHandler::Reply reply)
{
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answered, reply = std::move(reply)](const QVariant& value) {
        if (!answered->exchange(true) && reply)
            reply(value);
    };
}

// A number of a variable: any plain value that is no text (booleans are numbers).
bool isNumber(const QVariant& v)
{
    return plainValue(v).isValid() && v.typeId() != QMetaType::QString;
}

// A JSON object from outside: bounded in size; null when the text is none.
std::optional<QJsonObject> jsonObject(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > PVLGenericScriptHandler::kMaxJsonBytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

void postNotification(const QString& name, const QVariantMap& userInfo)
{
    pvl::NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
}

// After a keyboard shortcut changed or went, the hot-key table is built afresh from the
// store: the table holds the keys themselves, and a key left in it stays taken from
// every application.
void reRegisterHotKeysAfterEditOf(qint64 triggerClass)
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (triggerClass != kKeyboardShortcutClass || !delegate || !delegate->storeEngines().hotKeys)
        return;
    delegate->storeEngines().hotKeys->unregisterAll();
    delegate->storeEngines().hotKeys->registerAllHotKeys();
}

} // namespace

struct PVLGenericScriptHandler::Context
{
    QString name;
    QVariantMap parameters; // plain values only
    Caller caller;
    Reply reply; // answers once
};

PVLGenericScriptHandler* PVLGenericScriptHandler::sharedInstance()
{
    static PVLGenericScriptHandler* instance = [] {
        PVLLog(kTag, "init");
        return new PVLGenericScriptHandler;
    }();
    return instance;
}

const QHash<QString, PVLGenericScriptHandler::Command>& PVLGenericScriptHandler::table()
{
    using H = PVLGenericScriptHandler;
    static const QHash<QString, Command> commands = {
        {QStringLiteral("get_dock_badge_for"), &H::getDockBadgeFor},
        {QStringLiteral("get_active_touch_bar_group"), &H::getActiveTouchBarGroup},
        {QStringLiteral("is_true_tone_enabled"), &H::isTrueToneEnabled},
        {QStringLiteral("get_location"), &H::getLocation},
        {QStringLiteral("set_persistent_string_variable"), &H::setPersistentStringVariable},
        {QStringLiteral("set_string_variable"), &H::setStringVariable},
        {QStringLiteral("set_persistent_number_variable"), &H::setPersistentNumberVariable},
        {QStringLiteral("set_number_variable"), &H::setNumberVariable},
        {QStringLiteral("get_number_variable"), &H::getNumberVariable},
        {QStringLiteral("get_string_variable"), &H::getStringVariable},
        {QStringLiteral("delete_trigger"), &H::deleteTrigger},
        {QStringLiteral("execute_assigned_actions_for_trigger"), &H::executeAssignedActionsForTrigger},
        {QStringLiteral("trigger_named"), &H::triggerNamed},
        {QStringLiteral("trigger_named_async_without_response"), &H::triggerNamedAsyncWithoutResponse},
        {QStringLiteral("add_new_trigger"), &H::addNewTrigger},
        {QStringLiteral("trigger_action"), &H::triggerAction},
        {QStringLiteral("update_trigger"), &H::updateTrigger},
        {QStringLiteral("refresh_widget"), &H::refreshWidget},
        {QStringLiteral("update_touch_bar_widget"), &H::updateTouchBarWidget},
    };
    return commands;
}

QStringList PVLGenericScriptHandler::commandNames()
{
    return table().keys();
}

void PVLGenericScriptHandler::performActionsForScriptCommand(const QString& name, const QVariantMap& parameters,
                                                             Reply reply)
{
    performActionsForScriptCommand(name, parameters, Caller{}, std::move(reply));
}

void PVLGenericScriptHandler::performActionsForScriptCommandFromWebserver(const QString& name,
                                                                          const QVariantMap& parameters, Reply reply)
{
    performActionsForScriptCommand(name, parameters, Caller{false, false, true}, std::move(reply));
}

void PVLGenericScriptHandler::performActionsForScriptCommand(const QString& name, const QVariantMap& parameters,
                                                             bool doNotClose, Reply reply)
{
    performActionsForScriptCommand(name, parameters, Caller{doNotClose, false, false}, std::move(reply));
}

void PVLGenericScriptHandler::performActionsForScriptCommand(const QString& name, const QVariantMap& parameters,
                                                             const Caller& caller, Reply reply)
{
    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    Context c{name, plainParameters(parameters), caller, once(std::move(reply))};
    if (!caller.fromWebserver && !boolValue(defaults.objectForKey(QStringLiteral("PVLAllowExternalScripting")))) {
        c.reply(QStringLiteral("error: external Pivolan scripting disabled"));
        return;
    }
    if (!caller.doNotClose)
        closeFloatingWindowsOrRaiseCurrentApp(c.parameters);

    const auto command = table().constFind(name);
    if (command == table().constEnd()) {
        c.reply(QVariant());
        return;
    }
    (this->*command.value())(c);

    // The setting or the parameter, read as a boolean: a stored NO means no.
    const QString makeKey = QStringLiteral("PVLFloatingHTMLMakeKeyAfterTrigger");
    if (boolValue(defaults.objectForKey(makeKey)) || boolValue(c.parameters.value(makeKey))) {
        later([this] {
            if (m_services)
                m_services->makeVisibleFloatingWindowsKey();
        });
    }
}

void PVLGenericScriptHandler::closeFloatingWindowsOrRaiseCurrentApp(const QVariantMap& parameters)
{
    const QVariant close = parameters.value(QStringLiteral("closeFloatingHTMLMenu"));
    const bool hideOne = close.typeId() == QMetaType::QString && close.toString().size() >= 6;
    if (!hideOne && !boolValue(close)) {
        // Posted, never waited for; one raise pending at a time serves a burst of commands.
        if (m_raisePending.exchange(true))
            return;
        auto raise = [this] {
            m_raisePending.store(false);
            if (m_services)
                m_services->bringCurrentApplicationToFront();
        };
        // From another thread (the HTTP server's) the raise waits a moment, so that it
        // serves every command that comes meanwhile instead of waking the main thread for
        // each; a command that comes after it starts is followed by a raise of its own.
        if (pvl::MainThread::isMainThread())
            onMain(std::move(raise));
        else
            pvl::clock().callAfter(kRaiseGatherSeconds, scripted(std::move(raise)));
        return;
    }
    onMain([this, close, hideOne] {
        if (!m_services)
            return;
        if (hideOne)
            m_services->hideFloatingWindow(close.toString());
        else
            m_services->hideAllFloatingWindows();
    });
}

// ---- Commands answered on the caller's thread ------------------------------------------

void PVLGenericScriptHandler::getDockBadgeFor(const Context& c)
{
    if (!m_services) {
        c.reply(QVariant());
        return;
    }
    const QString app = mainString(c.parameters, QStringLiteral("app"));
    const QVariant interval = c.parameters.value(QStringLiteral("update_interval"));
    if (interval.isValid()) {
        const double seconds = numberValue(interval).toDouble();
        if (seconds >= 0.5)
            m_services->setDockStatusCheckTime(seconds);
        m_services->startLoadDockItemBadges(false);
    } else {
        m_services->startLoadDockItemBadges(true);
    }
    c.reply(plainValue(m_services->dockStatusLabels().value(app)));
}

void PVLGenericScriptHandler::getActiveTouchBarGroup(const Context& c)
{
    c.reply(m_services ? m_services->activeTouchBarGroupName() : QString(""));
}

void PVLGenericScriptHandler::isTrueToneEnabled(const Context& c)
{
    c.reply(m_services && m_services->isTrueToneEnabled() ? 1 : 0);
}

void PVLGenericScriptHandler::getLocation(const Context& c)
{
    if (!m_services) {
        c.reply(QVariant());
        return;
    }
    m_services->startUpdatingLocation();
    QString format = mainString(c.parameters, QStringLiteral("format"));
    if (format.isEmpty())
        format = QStringLiteral("{LAT},{LON}");
    if (!c.caller.scriptCommand) {
        // Nobody waits for a later answer: the request only starts the updates.
        c.reply(QVariant());
        return;
    }
    later([this, format, reply = c.reply] {
        if (m_services)
            m_services->currentLocationWithFormat(format, [reply](const QString& location) {
                reply(location.isEmpty() ? QVariant() : QVariant(location));
            });
        else
            reply(QVariant());
    });
}

// ---- Variables ---------------------------------------------------------------------------

void PVLGenericScriptHandler::setVariable(const Context& c, bool number, bool temporary, bool persistent)
{
    const QString name = mainString(c.parameters, QStringLiteral("variableName"));
    QVariant value = c.parameters.value(QStringLiteral("to"));
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (name.isEmpty() || !value.isValid() || !delegate) {
        c.reply(QStringLiteral("error setting"));
        return;
    }
    if (number)
        value = numberValue(value);
    else
        value = value.toString();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        delegate->updateVariables([&](QVariantMap& temp, QVariantMap& stored) {
            if (temporary)
                temp.insert(name, value);
            if (persistent)
                stored.insert(name, value);
        });
    }
    // A persistent variable is on disk before the caller hears "success": a program that
    // is killed afterwards still has it.
    if (persistent && !delegate->savePersistentVariables())
        PVLLog(kTag, "the variables file could not be written");
    // The groups are evaluated on the main thread, without the lock held: a caller on
    // another thread never holds the table's lock while it waits for the main thread.
    if (name.startsWith(QLatin1String("customVariable"))) {
        onMain([this] {
            if (m_services)
                m_services->evaluateActivationGroups();
        });
    }
    c.reply(QStringLiteral("success"));
}

void PVLGenericScriptHandler::setPersistentStringVariable(const Context& c)
{
    setVariable(c, false, true, true);
}

void PVLGenericScriptHandler::setStringVariable(const Context& c)
{
    setVariable(c, false, true, false);
}

void PVLGenericScriptHandler::setPersistentNumberVariable(const Context& c)
{
    setVariable(c, true, false, true);
}

void PVLGenericScriptHandler::setNumberVariable(const Context& c)
{
    setVariable(c, true, true, false);
}

void PVLGenericScriptHandler::getNumberVariable(const Context& c)
{
    const QString name = mainString(c.parameters, QStringLiteral("variableName"));
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (name.isEmpty() || !delegate) {
        c.reply(QVariant());
        return;
    }
    if (name == QLatin1String("SystemDoNotDisturbState")) {
        const std::optional<bool> state = m_services ? m_services->doNotDisturbState() : std::nullopt;
        c.reply(state.value_or(false) ? 1 : 0);
        return;
    }
    const QVariant temp = delegate->tempVariables().value(name);
    if (isNumber(temp)) {
        c.reply(plainValue(temp));
        return;
    }
    const QVariant stored = delegate->persistentVariables().value(name);
    c.reply(isNumber(stored) ? plainValue(stored) : QVariant());
}

void PVLGenericScriptHandler::getStringVariable(const Context& c)
{
    const QString name = mainString(c.parameters, QStringLiteral("variableName"));
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (name.isEmpty() || !delegate) {
        c.reply(QVariant());
        return;
    }
    for (const QVariant& v : {delegate->tempVariables().value(name), delegate->persistentVariables().value(name)}) {
        if (v.typeId() == QMetaType::QString) {
            c.reply(v);
            return;
        }
    }
    c.reply(QVariant());
}

// ---- Triggers: the work runs on the main thread and answers from there -----------------

void PVLGenericScriptHandler::deleteTrigger(const Context& c)
{
    const QString uuid = mainString(c.parameters, QStringLiteral("uuid"));
    onMain([uuid, reply = c.reply] {
        Gesture* trigger = uuid.isEmpty() ? nullptr : PVLShortcutter::sharedInstance()->findGestureWithUUID(uuid);
        if (!trigger || !trigger->managedObjectContext()) {
            reply(QStringLiteral("not found"));
            return;
        }
        pvl::ObjectContext* context = trigger->managedObjectContext();
        const qint64 triggerClass = trigger->isTouchpad();
        for (Gesture* child : trigger->children())
            context->deleteObject(child);
        context->deleteObject(trigger);
        // Saved before the answer, like an added or updated trigger: a program ended right
        // after "deleted" must not bring the trigger back.
        if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
            delegate->saveAction();
        reRegisterHotKeysAfterEditOf(triggerClass);
        reply(context->hasChanges() ? QStringLiteral("error: the deletion could not be saved")
                                    : QStringLiteral("deleted"));
    });
}

void PVLGenericScriptHandler::executeAssignedActionsForTrigger(const Context& c)
{
    PVLLog(kTag, "Trigger execute_assigned_actions_for_trigger");
    const QString uuid = mainString(c.parameters, QStringLiteral("uuid"));
    onMain([uuid, reply = c.reply] {
        PVLShortcutter::sharedInstance()->performActionForGestureUUID(uuid, runAnswer(reply));
    });
}

void PVLGenericScriptHandler::triggerNamed(const Context& c)
{
    const QString name = mainString(c.parameters, QStringLiteral("trigger_name"));
    onMain([name, reply = c.reply] { PVLShortcutter::sharedInstance()->triggerNamedTrigger(name, runAnswer(reply)); });
}

void PVLGenericScriptHandler::triggerNamedAsyncWithoutResponse(const Context& c)
{
    PVLLog(kTag, "Trigger trigger_named_async");
    const QString name = mainString(c.parameters, QStringLiteral("trigger_name"));
    c.reply(QStringLiteral("Done!"));
    later([name] { PVLShortcutter::sharedInstance()->triggerNamedTrigger(name); });
}

void PVLGenericScriptHandler::addNewTrigger(const Context& c)
{
    PVLLog(kTag, "Trigger add_new_trigger");
    const QByteArray data = mainString(c.parameters, QStringLiteral("json")).toUtf8();
    if (data.isEmpty() || data.size() > kMaxJsonBytes) {
        c.reply(QVariant());
        return;
    }
    onMain([data, reply = c.reply] {
        // A record refused for its values says why, as the other refusals do.
        QString refusal;
        const QString uuid = PVLPresetEntryPoints::importJSONData(data, nullptr, false, false, &refusal);
        if (!uuid.isEmpty())
            reply(uuid);
        else if (!refusal.isEmpty())
            reply(QStringLiteral("error: trigger not added: %1").arg(refusal));
        else
            reply(QVariant());
    });
}

void PVLGenericScriptHandler::triggerAction(const Context& c)
{
    PVLLog(kTag, "Trigger trigger_action");
    const QString text = mainString(c.parameters, QStringLiteral("json"));
    const QByteArray data = text.toUtf8();
    if (data.isEmpty() || data.size() > kMaxJsonBytes) {
        c.reply(QVariant());
        return;
    }
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        // Texts whose quotes all arrive escaped.
        QString unescaped = text;
        unescaped.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        doc = QJsonDocument::fromJson(unescaped.toUtf8(), &error);
    }
    PVLLog(kTag, "error %1", error.errorString());
    if (!doc.isObject()) {
        c.reply(QVariant());
        return;
    }
    onMain([record = doc.object(), reply = c.reply] {
        // A trigger that lives only for this run: a context without a store, kept alive
        // for as long as the run holds its reply.
        auto context = std::make_shared<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        Gesture* trigger = context->insert<Gesture>();
        Preset* preset = context->insert<Preset>();
        PVLJSONImporter importer;
        if (!importer.importTriggerForGesture(record, trigger, preset)) {
            const QString refusal = importer.firstSkipReason();
            reply(refusal.isEmpty() ? QVariant() : QVariant(QStringLiteral("error: trigger not run: %1").arg(refusal)));
            return;
        }
        PVLShortcutter::sharedInstance()->performActionForGesture(
            trigger, runAnswer([context, reply](const QVariant& result) { reply(result); }));
    });
}

void PVLGenericScriptHandler::updateTrigger(const Context& c)
{
    const QString uuid = mainString(c.parameters, QStringLiteral("uuid"));
    const QVariant json = c.parameters.value(QStringLiteral("json"));
    if (!json.isValid()) {
        c.reply(QStringLiteral("error: trigger not updated: no \"json\" record given"));
        return;
    }
    // The answer follows the save: a caller that heard it may rely on the update. It is
    // empty, or says why nothing was updated (no record, no uuid, no such trigger, or a
    // record refused for its values).
    onMain([this, uuid, text = json.toString(), reply = c.reply] { reply(updateTriggerMT(uuid, text)); });
}

QVariant PVLGenericScriptHandler::updateTriggerMT(const QString& uuid, const QString& text)
{
    // The item is told to reload whatever comes of the update.
    const auto reload = qScopeGuard([&uuid] {
        postNotification(QStringLiteral("PVLTouchBarItemShouldUpdateJSON"), {{QStringLiteral("object"), uuid}});
    });
    const std::optional<QJsonObject> record = jsonObject(text.toUtf8());
    if (!record)
        return QStringLiteral("error: trigger not updated: the \"json\" value is no JSON object");
    // The trigger is named by the "uuid" parameter (or the direct one), never by the
    // record. An unknown trigger imports nothing: the record would otherwise become a new
    // trigger without a preset or app. Either way the caller hears why nothing changed.
    if (uuid.isEmpty()) {
        PVLLog(kTag, "update_trigger: no uuid");
        return QStringLiteral("error: trigger not updated: no \"uuid\" parameter names the trigger");
    }
    Gesture* trigger = PVLShortcutter::sharedInstance()->findGestureWithUUID(uuid);
    if (!trigger) {
        PVLLog(kTag, "update_trigger: no trigger %1", uuid);
        return QStringLiteral("error: trigger not updated: no trigger has the uuid %1").arg(uuid);
    }
    QVariant answer;
    PVLJSONImporter importer;
    if (!importer.importTriggerForGestureUpdateExisting(*record, trigger, nullptr, true) &&
        !importer.firstSkipReason().isEmpty())
        answer = QStringLiteral("error: trigger not updated: %1").arg(importer.firstSkipReason());
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
    const qint64 triggerClass = trigger->isTouchpad();
    if (triggerClass == kTouchBarClass)
        scheduleDebouncedTouchBarRefresh();
    reRegisterHotKeysAfterEditOf(triggerClass);
    return answer;
}

void PVLGenericScriptHandler::scheduleDebouncedTouchBarRefresh()
{
    const double now = pvl::clock().now();
    if (now - m_lastUpdateTriggerTime > kBurstGap) {
        m_lastUpdateTriggerTime = 0;
        m_updateTriggerCount = 0;
    }
    ++m_updateTriggerCount;
    m_updateTriggerDelay = m_updateTriggerCount < 3 ? kFirstRefreshDelay : kLaterRefreshDelay;
    m_updateTriggerBlock.call(true);
    // Every request counts as activity of the burst, the first one too: otherwise the
    // second request of a burst would still see the time of the previous burst and
    // start counting afresh.
    m_lastUpdateTriggerTime = now;
    m_updateTriggerBlock = PVLCancellableDelayedClosure::schedule(m_updateTriggerDelay, [this] {
        if (m_services)
            m_services->refreshTouchBar();
        m_lastUpdateTriggerTime = pvl::clock().now();
    });
}

void PVLGenericScriptHandler::resetDebounce()
{
    m_updateTriggerBlock.call(true);
    m_updateTriggerBlock = {};
    m_lastUpdateTriggerTime = 0;
    m_updateTriggerDelay = 0;
    m_updateTriggerCount = 0;
}

void PVLGenericScriptHandler::refreshWidget(const Context& c)
{
    PVLLog(kTag, "Trigger refresh_widget");
    const QString uuid = mainString(c.parameters, QStringLiteral("uuid"));
    c.reply(QVariant());
    later([uuid] {
        postNotification(QStringLiteral("PVLTriggerTouchBarWidgetFromExternal"), {{QStringLiteral("object"), uuid}});
    });
}

void PVLGenericScriptHandler::updateTouchBarWidget(const Context& c)
{
    PVLLog(kTag, "Trigger update_touch_bar_widget");
    QVariantMap copy = c.parameters;
    const QVariant direct = copy.value(QString());
    if (direct.isValid())
        copy.insert(QStringLiteral("uuid"), direct);
    c.reply(QVariant());
    later([copy] {
        postNotification(QStringLiteral("PVLUpdateWidgetContentFromExternal"), {{QStringLiteral("object"), copy}});
    });
}
