#pragma once

#include "scripting/PVLCancellableDelayedClosure.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <mutex>

class PVLScriptingServices;

// The one table of named commands through which other programs drive the program. A
// command is a name and a map of parameters; it answers through a reply callback with a
// string, a number, or nothing (an invalid QVariant). The callback is called exactly
// once: at once for commands that answer on the caller's thread, later (on the main
// thread) for those whose work runs there. No caller ever blocks on the main thread, so
// a command that waits for a trigger's actions cannot deadlock when called there.
//
// Parameter values from outside count only as strings, numbers and booleans; any other
// value is treated as an absent parameter. The empty key holds the direct parameter and
// wins over a command's named main key.
class PVLGenericScriptHandler
{
public:
    using Reply = std::function<void(const QVariant& reply)>;

    // How a caller reaches the table.
    struct Caller
    {
        // Keep the floating web windows and the frontmost app as they are.
        bool doNotClose = false;
        // A script command waits for a later answer ("get_location" answers it).
        bool scriptCommand = false;
        // The HTTP server, which has its own switch and secret.
        bool fromWebserver = false;
    };

    static PVLGenericScriptHandler* sharedInstance();

    // Not owned; null makes the commands that need them answer nothing.
    void setServices(PVLScriptingServices* services) { m_services = services; }
    PVLScriptingServices* services() const { return m_services; }

    // The entries of the callers; they differ only in the caller flags.
    void performActionsForScriptCommand(const QString& name, const QVariantMap& parameters, Reply reply);
    void performActionsForScriptCommandFromWebserver(const QString& name, const QVariantMap& parameters, Reply reply);
    void performActionsForScriptCommand(const QString& name, const QVariantMap& parameters, bool doNotClose,
                                        Reply reply);
    void performActionsForScriptCommand(const QString& name, const QVariantMap& parameters, const Caller& caller,
                                        Reply reply);

    // The names of the table, in no particular order.
    static QStringList commandNames();

    // ---- The debounced Touch Bar refresh of "update_trigger" (main thread)
    void scheduleDebouncedTouchBarRefresh();
    double updateTriggerDelay() const { return m_updateTriggerDelay; }
    qint64 updateTriggerCount() const { return m_updateTriggerCount; }
    // Drops a pending refresh and starts the next burst afresh (tests, shutdown).
    void resetDebounce();

    // The longest JSON text a command reads.
    static constexpr qint64 kMaxJsonBytes = qint64(16) << 20;

private:
    struct Context;
    using Command = void (PVLGenericScriptHandler::*)(const Context&);
    static const QHash<QString, Command>& table();

    void getDockBadgeFor(const Context& c);
    void getActiveTouchBarGroup(const Context& c);
    void isTrueToneEnabled(const Context& c);
    void getLocation(const Context& c);
    void setPersistentStringVariable(const Context& c);
    void setStringVariable(const Context& c);
    void setPersistentNumberVariable(const Context& c);
    void setNumberVariable(const Context& c);
    void getNumberVariable(const Context& c);
    void getStringVariable(const Context& c);
    void deleteTrigger(const Context& c);
    void executeAssignedActionsForTrigger(const Context& c);
    void triggerNamed(const Context& c);
    void triggerNamedAsyncWithoutResponse(const Context& c);
    void addNewTrigger(const Context& c);
    void triggerAction(const Context& c);
    void updateTrigger(const Context& c);
    void refreshWidget(const Context& c);
    void updateTouchBarWidget(const Context& c);

    // Writes one variable; temporary and/or persistent; replies "success" or
    // "error setting".
    void setVariable(const Context& c, bool number, bool temporary, bool persistent);
    // Updates the stored trigger and saves; the answer for the caller.
    QVariant updateTriggerMT(const QString& uuid, const QString& text);
    void closeFloatingWindowsOrRaiseCurrentApp(const QVariantMap& parameters);

    PVLScriptingServices* m_services = nullptr;
    // The variable setters write under this lock.
    std::mutex m_lock;
    // A raise of the current application is posted to the main thread and not yet run.
    std::atomic<bool> m_raisePending{false};

    // "update_trigger" debounce (main thread)
    PVLCancellableDelayedClosure m_updateTriggerBlock;
    double m_lastUpdateTriggerTime = 0;
    double m_updateTriggerDelay = 0;
    qint64 m_updateTriggerCount = 0;
};
