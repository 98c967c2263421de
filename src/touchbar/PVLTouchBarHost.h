#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

class Gesture;
class PVLTouchBarPluginFactory;

// What the Touch Bar controller asks of the program around it: the application
// delegate's flags, the context tracker's open group and activation groups, the
// dispatcher's action runs, the HUD, the preferences and the store's migrations.
// The executable's host reaches the real ones; tests give their own. Main thread.
class PVLTouchBarHost
{
public:
    virtual ~PVLTouchBarHost() = default;

    // ---- application delegate
    virtual bool sleeping() const = 0;
    // The user has disabled the program from its menu.
    virtual bool touchDisabled() const = 0;
    // The bar is dismissed because the program was disabled.
    virtual bool tbForcedHidden() const = 0;
    virtual bool runningOnMojave() const = 0;
    // The preferences window on its Touch Bar page.
    virtual void showPreferencesTouchBarPage() = 0;
    // The store's one-shot Touch Bar migrations.
    virtual void runStoreMigrations() = 0;

    // ---- context tracker
    // The program is disabled for the frontmost app.
    virtual bool pvlDisabled() const = 0;
    virtual void setActiveTouchBarGroupName(const QString& name) = 0;
    virtual bool evaluateActivationGroupsAndUpdateTriggersIfChanged() = 0;

    // ---- dispatcher and action engine
    virtual bool performActionForGesture(Gesture* row) = 0;
    virtual Gesture* findGestureWithUUID(const QString& uuid) = 0;
    virtual void showHudWithBigText(const QString& bigText, const QString& littleText, double seconds,
                                    const QColor& colour, qint64 direction) = 0;

    // ---- what the bar's items use (neutral answers where the program has none)
    // Touch Bar rows (class 12) of these types, not on key-down, without children, by
    // order: scope 1 the global rows, scope 2 the frontmost app's and the true
    // activation groups' rows.
    virtual QList<Gesture*> findTouchBarRows(const QList<qint64>& types, qint64 scope) = 0;
    // The held modifier keys as a trigger modifier mask; -1 when none is held.
    virtual qint64 currentEventModifiers() const = 0;
    // The bundle identifier of the app whose triggers are evaluated.
    virtual QString frontmostApp() const = 0;
    // Posts a keyboard shortcut (key codes joined by commas, the key last).
    virtual void performShortcutForBinding(const QString& binding) = 0;
    // The trigger's HUD.
    virtual void showHUDForGesture(Gesture* row) = 0;
    // Re-evaluates the activation groups and keeps the bar as it is.
    virtual bool evaluateActivationGroupsAndUpdateTriggersIfChangedButDoNotHide() = 0;
    // The loaded Touch Bar plug-in with this identifier; null when none is.
    virtual PVLTouchBarPluginFactory* touchBarPluginFactory(const QString& identifier) = 0;

    // ---- what the swipes and long presses use
    // The Touch Bar swipe rows of the type, children included, by order: markedGlobal NO
    // the rows for the program's own bar, YES those marked for swipes anywhere.
    virtual QList<Gesture*> findSwipeRows(qint64 type, bool markedGlobal) = 0;
    // Calls the handler of the script with the arguments in the background (JavaScript or
    // AppleScript); the reply gets the result text, possibly empty.
    virtual void runScriptHandler(const QString& source, const QString& function, const QVariantList& arguments,
                                  bool useJS, std::function<void(const QString&)> reply) = 0;
    // Runs the action rows in order as one sequence.
    virtual void performActionForGestureChildren(const QList<Gesture*>& rows) = 0;
    // Fires the named trigger; the reply gets the run's result text.
    virtual void triggerNamedTrigger(const QString& name, std::function<void(const QString&)> reply) = 0;
    // An enabled swipe trigger marked for global use exists for the frontmost app.
    virtual bool isGlobalTBGesturesUsed() const = 0;
};
