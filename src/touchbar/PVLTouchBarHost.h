#pragma once

#include <QColor>
#include <QString>

class Gesture;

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
};
