// A Touch Bar plug-in as a third party would build it: a Qt plug-in whose root object
// makes items that show a fixed title and forward taps to the host.

#include "scripting/PVLTouchBarPlugin.h"

#include <QObject>

namespace {

class SampleItem : public PVLTouchBarPlugin
{
public:
    QString touchBarTitleString() override { return m_title; }
    void didReceiveNewConfigurationValues(const QVariantMap& values) override
    {
        m_title = values.value(QStringLiteral("title"), m_title).toString();
    }

private:
    QString m_title = QStringLiteral("Sample");
};

} // namespace

class SampleTouchBarPluginFactory : public QObject, public PVLTouchBarPluginFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PVLTouchBarPluginFactory_iid)
    Q_INTERFACES(PVLTouchBarPluginFactory)
public:
    PVLTouchBarPlugin* createInstance() override { return new SampleItem; }
};

#include "SampleTouchBarPlugin.moc"
