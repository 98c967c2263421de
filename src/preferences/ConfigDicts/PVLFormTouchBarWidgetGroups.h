#pragma once

#include "preferences/forms/PVLFormItem.h"

// The widget-specific groups of the Touch Bar form: each builder ignores its trigger,
// builds new items on every call and returns one group that is hidden unless the
// trigger's type is its widget's. No item has a key path: the values reach the trigger
// through the form's save rule.
class PVLFormConfigTBWeatherWidget
{
public:
    static PVLFormItemPtr weatherWidgetForTrigger(pvl::ManagedObject* trigger);
};

class PVLFormConfigTBNowPlaying
{
public:
    static PVLFormItemPtr nowPlayingWidgetForTrigger(pvl::ManagedObject* trigger);
};

// Also serves the script slider (638), whose form replaces the group's hidden rule; the
// rows then show by the item rules for that type.
class PVLFormConfigTBAppleScript
{
public:
    static PVLFormItemPtr appleScriptWidgetForTrigger(pvl::ManagedObject* trigger);
};

class PVLFormConfigTBShellScript
{
public:
    static PVLFormItemPtr shellScriptWidgetForTrigger(pvl::ManagedObject* trigger);
};

class PVLFormConfigClipboardWidget
{
public:
    static PVLFormItemPtr clipboardWidget(pvl::ManagedObject* trigger);
};

// Puts the save rule, the type rule and the five widget groups into the Touch Bar form's
// parts.
void PVLRegisterTouchBarFormParts();
