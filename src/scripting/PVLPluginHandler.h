#pragma once

#include "app/startup/PVLEngine.h"
#include "model/vocabulary/PVLPluginRegistry.h"
#include "platform/core/NotificationCenter.h"

#include <QImage>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <memory>

class QPluginLoader;
class PVLTouchBarPluginFactory;

// The host of plug-ins. Trigger plug-ins are other processes of the session that
// register a named set of triggers and fire them through distributed notifications;
// plug-in i owns the trigger types 1000 + 1000 * i to 1000 + 1000 * i + 999. Touch Bar
// plug-in bundles are folders "*.pvltouchbarplugin" in the "Plugins" folder of the
// application-support directory, each with an Info file and a Qt plug-in library whose
// root object makes the items.
//
// Notifications come from any process of the session: every payload is checked for
// its shape and what does not fit is ignored. Main thread.
class PVLPluginHandler : public PVLEngine, public pvl::PVLPluginRegistry
{
public:
    static constexpr qint64 kFirstTypeOfPlugins = 1000;
    static constexpr qint64 kTypesPerPlugin = 1000;
    static constexpr qint64 kHighestTriggerId = 999;

    struct Bundle
    {
        QString pluginName;
        QString pluginIdentifier;
        QString path;
        std::shared_ptr<QPluginLoader> pluginBundle; // loaded
        QImage pluginIcon; // null when none was found
        // The root object of the library.
        PVLTouchBarPluginFactory* factory = nullptr;
    };

    PVLPluginHandler();
    ~PVLPluginHandler() override;
    QString description() const override { return QStringLiteral("PVLPluginHandler"); }

    // ---- Trigger plug-ins
    // Registers or updates one plug-in from a registration's user info ({name: {id: name}}).
    void registerApplicationWithDictionary(const QVariantMap& userInfo);
    // 1000 + 1000 * index of the plug-in with that name, or -1.
    qint64 getStartingIDForPluginName(const QString& name) const;
    // Whether a trigger of an active preset uses the plug-in: with no app, one with
    // exactly its starting type; with "global", one of the global pseudo-app; with an
    // app, one of that app or the global pseudo-app. Runs on the main thread (hops there).
    bool checkIfPluginIsUsedInApp(const QString& pluginName, const QString& app);
    // The registry: index (decimal string) -> {plug-in name: {trigger id: trigger name}}.
    QVariantMap plugins() const { return m_plugins; }

    // ---- Touch Bar plug-in bundles
    void loadpluginBundles();
    const QMap<QString, Bundle>& pluginBundles() const { return m_pluginBundles; }
    // The settings fields the bundle registered under the identifier describes for its
    // items (PVLTouchBarPluginConfiguration); empty when it is not loaded or has none.
    QVariantMap configurationFormItems(const QString& pluginIdentifier) const;

    // ---- PVLPluginRegistry
    QList<Plugin> registeredPlugins() const override;
    QString pluginNameForBundleIdentifier(const QString& bundleIdentifier) const override;
    QList<TouchBarBundle> touchBarPluginBundles() const override;

    // The notifications' handlers (the distributed centre calls them).
    void gotPluginRegistration(const QVariantMap& userInfo);
    void gotPluginNotification(const QVariantMap& userInfo);
    void removePluginNotification(const QString& pluginName);

private:
    // The registry index of the plug-in with that name, or 0.
    qint64 indexOfPlugin(const QString& name) const;
    void writeRegistry();
    void showAlert(const QString& message, const QString& text);

    QVariantMap m_plugins;
    QMap<QString, Bundle> m_pluginBundles;
    QList<pvl::ObserverId> m_observers;
    bool m_alertOpen = false;
};
