#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class Gesture;
struct PVLPluginFormItem;

// What the Touch Bar form takes from the forms and services built elsewhere: the
// form-level save rule and the type selector's before-change rule, the widget groups by
// builder name, and the settings fields a Touch Bar plug-in bundle describes (the program
// fills this entry from its plug-in host). An empty widget group entry gives an empty
// group that shows for its widget type only; without a save rule a save only logs;
// without the plug-in entry a plug-in item shows no fields. Tests install stand-ins.
class PVLTouchBarFormParts
{
public:
    using WidgetGroup = std::function<PVLFormItemPtr(pvl::ManagedObject* trigger)>;
    // The settings fields of the plug-in bundle registered under the identifier (one
    // field, usually a group of them); null when no such bundle is loaded or it has none.
    using PluginFields = std::function<std::shared_ptr<const PVLPluginFormItem>(const QString& pluginIdentifier)>;

    static inline const QString kShellScriptWidget = QStringLiteral("shellScriptWidgetForTrigger:");
    static inline const QString kAppleScriptWidget = QStringLiteral("appleScriptWidgetForTrigger:");
    static inline const QString kNowPlayingWidget = QStringLiteral("nowPlayingWidgetForTrigger:");
    static inline const QString kWeatherWidget = QStringLiteral("weatherWidgetForTrigger:");
    static inline const QString kClipboardWidget = QStringLiteral("clipboardWidget:");

    PVLFormSaveRule saveBlock;
    PVLFormBeforeChangeRule beforeChangeTriggerTypeBlock;
    QHash<QString, WidgetGroup> widgetGroups;
    PluginFields pluginFields;

    static PVLTouchBarFormParts& shared();
    // A new widget group from its entry (an empty group for an empty entry), hidden
    // unless the trigger's type is the widget's.
    PVLFormItemPtr widgetGroup(const QString& name, pvl::ManagedObject* trigger) const;
};

// The configuration form of Touch Bar triggers (class 12): one form for every item type,
// whose rows show by the selected row's type and the chosen tab ("MainTabTouchBar": 1
// the type's own settings, 2 the common settings).
class PVLFormConfigTouchBar
{
public:
    static inline const QString kMainTab = QStringLiteral("MainTabTouchBar");
    static inline const QString kTriggerType = QStringLiteral("triggerType");
    static inline const QString kSelectedTimeZone = QStringLiteral("selectedTimeZone");

    // The BOOL is not used.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* trigger, bool isAction);
    static PVLFormDescription configForMultiSelection(const QList<Gesture*>& triggers, bool isAction);
    // The settings all items share (colours, icon, placement, modifiers, font, size,
    // corners, HUD, repeat, long press, visibility, notes); trigger: null in the
    // multi-selection form.
    static PVLFormItemPtr commonGroup(pvl::ManagedObject* trigger);

    // The type choices of the selector, in order (separators between the families).
    static QVariantList typeChoices();
    // A plug-in's field description (the dictionary of PVLTouchBarPluginConfiguration) as
    // the plug-in field the form converts; values of the wrong kind read as absent, and
    // nesting deeper than a few groups is cut off. Null for an empty description.
    static std::shared_ptr<PVLPluginFormItem> pluginFormItemFromDescription(const QVariantMap& description);

    // Whether the rows of the chosen tab's first page show: the tab value absent or 1.
    static bool tabOpen(const PVLFormValues& values);
};
