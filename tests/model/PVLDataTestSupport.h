#pragma once

#include "PvlPrinters.h"
#include "PvlTest.h"

#include "model/PVLData.h"
#include "model/vocabulary/PVLPluginRegistry.h"
#include "platform/core/Paths.h"
#include "platform/plist/PropertyList.h"

#include <QCoreApplication>
#include <QTranslator>

#include <optional>

// A translation table that marks every display text it is asked for, so a test can tell
// a localized text ("[key]") from a raw one.
class MarkingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) != "Localizable")
            return QString();
        return QStringLiteral("[%1]").arg(QString::fromUtf8(source));
    }
};

class FakePluginRegistry : public pvl::PVLPluginRegistry
{
public:
    QList<Plugin> registeredPlugins() const override { return plugins; }
    QString pluginNameForBundleIdentifier(const QString& id) const override { return bundles.value(id); }

    QList<Plugin> plugins;
    QHash<QString, QString> bundles;
};

class PVLDataFixture : public PvlTest
{
protected:
    void TearDown() override
    {
        if (m_translator)
            QCoreApplication::removeTranslator(m_translator.get());
        pvl::PVLData::setPluginRegistry(nullptr);
        pvl::PVLData::setServices(nullptr);
        PvlTest::TearDown();
    }

    void installMarkingTranslator()
    {
        m_translator = std::make_unique<MarkingTranslator>();
        QCoreApplication::installTranslator(m_translator.get());
    }

    // Writes the natural-scrolling switch into the global domain (nothing: key absent)
    // and reopens the user defaults on it.
    void setNaturalScrolling(std::optional<bool> on)
    {
        QVariantMap global;
        if (on)
            global.insert("com.apple.swipescrolldirection", *on);
        pvl::PropertyList::writeFile(pvl::Paths::configDirectory() + "/.GlobalPreferences.plist", global);
        pvl::UserDefaults::setStandard(nullptr);
        defaults = std::make_unique<pvl::UserDefaults>();
        pvl::UserDefaults::setStandard(defaults.get());
    }

    FakePluginRegistry registry;

private:
    std::unique_ptr<MarkingTranslator> m_translator;
};
