#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtPlugin>

class QWidget;
class PVLTouchBarPlugin;

// The host side offered to Touch Bar plug-in instances (the Touch Bar controller).
class PVLTouchBarPluginDelegate
{
public:
    virtual ~PVLTouchBarPluginDelegate() = default;
    // Runs the actions of the trigger the sender was built for.
    virtual void executeAssignedPVLActions(PVLTouchBarPlugin* sender) = 0;
    // Sets the title of the sender's button.
    virtual void updateWithString(const QString& text, PVLTouchBarPlugin* sender) = 0;
};

// One Touch Bar item made by a plug-in. Every call has a default, so a plug-in offers
// only what it has; the Touch Bar asks, in order, for a title (it then shows its own
// button), a button, or a view.
class PVLTouchBarPlugin
{
public:
    virtual ~PVLTouchBarPlugin() = default;

    virtual void setDelegate(PVLTouchBarPluginDelegate* delegate) { m_delegate = delegate; }
    PVLTouchBarPluginDelegate* delegate() const { return m_delegate; }
    // The item settings of its trigger, after each change.
    virtual void didReceiveNewConfigurationValues(const QVariantMap& values) { Q_UNUSED(values); }
    // A title for the program's own button; empty: none.
    virtual QString touchBarTitleString() { return {}; }
    virtual QWidget* touchBarButton() { return nullptr; }
    virtual QWidget* touchBarView() { return nullptr; }

    // The uniqueIdentifier of the trigger the instance was built for (set by the host).
    QString triggerUUID() const { return m_triggerUUID; }
    void setTriggerUUID(const QString& uuid) { m_triggerUUID = uuid; }

private:
    PVLTouchBarPluginDelegate* m_delegate = nullptr;
    QString m_triggerUUID;
};

// The root object of a plug-in's library (its principal class): makes one instance per
// Touch Bar item. The library declares it with
//   Q_PLUGIN_METADATA(IID PVLTouchBarPluginFactory_iid)
//   Q_INTERFACES(PVLTouchBarPluginFactory)
class PVLTouchBarPluginFactory
{
public:
    virtual ~PVLTouchBarPluginFactory() = default;
    virtual PVLTouchBarPlugin* createInstance() = 0;
};

#define PVLTouchBarPluginFactory_iid "com.diduzuro.Pivolan.TouchBarPluginFactory/1.0"
Q_DECLARE_INTERFACE(PVLTouchBarPluginFactory, PVLTouchBarPluginFactory_iid)

// What a plug-in's root object may also offer: the settings its items show in the
// item's configuration form, as one field description (usually a group). A field is a
// dictionary under the form engine's keys: "PVLFormType" (a field type such as
// "PVLFormTextField", "PVLFormCheckbox", "PVLFormGroup"), "PVLFormFieldID" (the settings
// key; the form stores it as "plugin_var_" + id), "PVLFormLabel1", "PVLFormLabel2",
// "PVLFormOption", "PVLFormOptions" (a list of fields or strings), "PVLFormDefault",
// "PVLFormMinValue", "PVLFormMaxValue", "PVLFormDataType" and the switches
// "PVLFormShouldTriggerReload", "PVLFormAutoSave". The root object declares it with
//   Q_INTERFACES(PVLTouchBarPluginFactory PVLTouchBarPluginConfiguration)
class PVLTouchBarPluginConfiguration
{
public:
    virtual ~PVLTouchBarPluginConfiguration() = default;
    virtual QVariantMap configurationFormItems() const = 0;
};

#define PVLTouchBarPluginConfiguration_iid "com.diduzuro.Pivolan.TouchBarPluginConfiguration/1.0"
Q_DECLARE_INTERFACE(PVLTouchBarPluginConfiguration, PVLTouchBarPluginConfiguration_iid)
