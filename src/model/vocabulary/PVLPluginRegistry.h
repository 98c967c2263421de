#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <utility>

namespace pvl {

// The registry of plug-ins that add triggers of their own, as the vocabulary reads it.
// Plug-in i's own trigger n has the trigger type 1000 + 1000 * i + n. The plug-in
// handler implements it; tests use a fake.
class PVLPluginRegistry
{
public:
    struct Plugin
    {
        qint64 index = 0; // the plug-in's index in the registry
        QString name; // the plug-in's name
        QList<std::pair<qint64, QString>> triggers; // own trigger number -> trigger name
    };

    virtual ~PVLPluginRegistry() = default;

    // The registered plug-ins with their triggers, in the registry's order.
    virtual QList<Plugin> registeredPlugins() const = 0;
    // The "pluginName" of the Touch Bar plug-in bundle with that identifier; empty when
    // no such bundle is loaded.
    virtual QString pluginNameForBundleIdentifier(const QString& bundleIdentifier) const = 0;

    // One loaded Touch Bar plug-in bundle as the trigger pickers list it.
    struct TouchBarBundle
    {
        QString pluginName;
        QString pluginIdentifier;
        QImage pluginIcon; // null when the bundle has none
    };
    // The loaded Touch Bar plug-in bundles, in the registry's order; none by default.
    virtual QList<TouchBarBundle> touchBarPluginBundles() const { return {}; }
};

} // namespace pvl
