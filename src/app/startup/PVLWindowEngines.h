#pragma once

#include "app/startup/PVLEngine.h"

#include <QString>

// The windows of other subsystems that the application delegate opens: the Live View,
// the current preferences windows and the legacy preferences window.

// A window controller.
class PVLWindowEngine : public PVLEngine
{
public:
    virtual void showWindow() = 0;
    virtual bool isWindowVisible() const = 0;
    // Brings the window in front of the others as the key window.
    virtual void makeKeyAndOrderFront() = 0;
};

// One current preferences window.
class PVLPreferencesWindowEngine : public PVLWindowEngine
{
public:
    // Builds the window's main menu.
    virtual void createMainMenu() = 0;
};

// The legacy preferences window (one for the process).
class PVLLegacyPreferencesEngine : public PVLWindowEngine
{
public:
    virtual void selectTouchBarTab() = 0;
    virtual void selectKeyboardTab() = 0;
    virtual void selectGesturesTab() = 0;
    virtual void selectPVLRemoteTab() = 0;
    virtual void showKeyboardSettings() = 0;
    virtual void showSnapAreaSettings() = 0;
    // An Edit or File menu action named by its selector ("copyGesture:", "undo:", ...);
    // YES when the window handled it.
    virtual bool performMenuAction(const QString& selector) = 0;
};
