#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

class Gesture;
class PVLScriptActions;
class PVLTouchBarPressRecognizer;
class PivolanAppDelegate;

// What the bar's widgets use of the program around them: the Touch Bar controller's
// visibility and its in-memory widget cache, the action engine's script runners, the
// dispatcher's action runs and the trackpad's haptics. The program installs one over the
// real controller and dispatcher; tests install a recording one. Main thread.
class PVLWidgetEnvironment
{
public:
    virtual ~PVLWidgetEnvironment() = default;

    // ---- Touch Bar controller
    virtual bool touchbarVisible() const = 0;
    // The last content a widget showed, kept by its trigger's uniqueIdentifier.
    virtual void setCacheValue(const QVariantMap& value, const QString& uuid) = 0;
    // Empty when nothing is kept.
    virtual QVariantMap getCacheValueForUUID(const QString& uuid) const = 0;

    // ---- action engine and dispatcher
    // The script runners; null when the program has none.
    virtual PVLScriptActions* scripts() = 0;
    // The trigger's own action and then its attached ones, as a tap would.
    virtual bool performActionForGesture(Gesture* row) = 0;
    // The action rows one after another, in the given order.
    virtual void performActionForGestureChildren(const QList<Gesture*>& rows) = 0;
    // A haptic pattern on every force-capable device (0 plays nothing).
    virtual void actuatey(int pattern) = 0;
    // One predefined action by number, without info.
    virtual void performAction(qint64 action) = 0;
    // Pastes a text into the frontmost app with the clipboard manager's paste (the app's
    // own chord), leaving the user's clipboard as it was.
    virtual void pasteString(const QString& text) = 0;
    // The trigger's HUD; nothing without an engine.
    virtual void showHUDForGesture(Gesture* row) = 0;

    // ---- application delegate
    // From the system's will-sleep until its did-wake.
    virtual bool sleeping() const = 0;

    // ---- Touch Bar controller, for widgets built of several buttons
    // The trigger's icon sized by the settings; none without an icon.
    virtual QImage resizedIconForGesture(Gesture* row, const QVariantMap& settings) = 0;
    // A long press on a part of the trigger's widget: the controller's press and hold.
    virtual void pressAndHold(PVLTouchBarPressRecognizer& recognizer, Gesture* row) = 0;

    // The widgets' environment; a neutral one (nothing visible, no runners) until the
    // program or a test installs its own.
    static PVLWidgetEnvironment& shared();
    // Installs env (not owned); nullptr restores the neutral one.
    static void setShared(PVLWidgetEnvironment* env);
};

// The environment before the program installs its own: no bar visible, no runners, every
// action a no-op (tests derive from it and override what they watch).
class PVLNeutralWidgetEnvironment : public PVLWidgetEnvironment
{
public:
    bool touchbarVisible() const override { return false; }
    void setCacheValue(const QVariantMap&, const QString&) override { }
    QVariantMap getCacheValueForUUID(const QString&) const override { return {}; }
    PVLScriptActions* scripts() override { return nullptr; }
    bool performActionForGesture(Gesture*) override { return false; }
    void performActionForGestureChildren(const QList<Gesture*>&) override { }
    void actuatey(int) override { }
    void performAction(qint64) override { }
    void pasteString(const QString&) override { }
    void showHUDForGesture(Gesture*) override { }
    bool sleeping() const override { return false; }
    QImage resizedIconForGesture(Gesture*, const QVariantMap&) override { return {}; }
    void pressAndHold(PVLTouchBarPressRecognizer&, Gesture*) override { }
};

// Registers the widgets of this library with the bar's widget factory and installs the
// program's environment over the delegate's Touch Bar controller and dispatcher. Call
// after the Touch Bar's installation and before the launch.
void PVLInstallWidgets(PivolanAppDelegate& delegate);
// Only the factory registration (the environment is left as it is); for tests.
void PVLRegisterWidgetTypes();
// The slider widgets' part of it (volume, brightness, script slider).
void PVLRegisterSliderWidgetTypes();
