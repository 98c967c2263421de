#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the scripting command table asks of the subsystems around it that have no place
// in the layers below it: the Dock, the display's colour adaptation, the location, the
// floating web windows, the Touch Bar and the system's do-not-disturb switch. The program
// installs the real ones (or stand-ins that say the facility is not available on this
// system); tests install recording fakes. Calls come on the main thread unless a comment
// says otherwise.
class PVLScriptingServices
{
public:
    virtual ~PVLScriptingServices() = default;

    // ---- Dock badges (any thread)
    // The interval after which each reading of the Dock schedules the next; 0 or less
    // stops the repetition.
    virtual void setDockStatusCheckTime(double seconds) = 0;
    // Reads the Dock's badges: the first call always, later ones only when forced.
    virtual void startLoadDockItemBadges(bool force) = 0;
    // The badge texts by Dock item title (and URL).
    virtual QVariantMap dockStatusLabels() = 0;

    // ---- Display (any thread)
    virtual bool isTrueToneEnabled() = 0;

    // ---- Location
    virtual void startUpdatingLocation() = 0;
    // Calls reply once with the format filled in from the current fix ("perm" when
    // location access is denied), possibly later.
    virtual void currentLocationWithFormat(const QString& format, std::function<void(const QString&)> reply) = 0;

    // ---- Floating web windows
    virtual void hideFloatingWindow(const QString& uuid) = 0;
    virtual void hideAllFloatingWindows() = 0;
    // Every visible floating window makes its window the key window.
    virtual void makeVisibleFloatingWindowsKey() = 0;

    // ---- The context tracker
    // Brings the application the tracker holds as current to the front, front window only.
    virtual void bringCurrentApplicationToFront() = 0;
    // Re-evaluates the conditional activation groups (a variable they may test changed).
    virtual void evaluateActivationGroups() = 0;

    // ---- Touch Bar
    virtual QString activeTouchBarGroupName() = 0;
    // resetTouchBar, showTouchbarForCurrentAppForceUpdate: YES, updateFramesAfterWidgetChange.
    virtual void refreshTouchBar() = 0;

    // ---- Notifications: the system's do-not-disturb switch, when the desktop tells it.
    virtual std::optional<bool> doNotDisturbState() = 0;
};

// The program's location service as the command table's neighbours reach it: the widgets
// library, above this one, installs it at start; until then location requests answer as
// with nothing to report. Main thread.
class PVLLocationSource
{
public:
    virtual ~PVLLocationSource() = default;
    virtual void startUpdatingLocation() = 0;
    // Calls reply once, later, with the format filled in, "perm" or "n/a".
    virtual void currentLocationWithFormat(const QString& format, std::function<void(const QString&)> reply) = 0;

    // Null until installed.
    static PVLLocationSource*& shared()
    {
        static PVLLocationSource* source = nullptr;
        return source;
    }
};
