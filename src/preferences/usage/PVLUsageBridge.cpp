/*
 * Answers the usage page's calls to switch logging, clear the counters and fetch the report. Each
 * handler first asks fromUsagePage, which checks the calling page's current address, and gives an
 * empty answer to another page. The data lives in two places, the user defaults and the running
 * usage log, so clearing and reporting have to deal with both.
 */
#include "preferences/usage/PVLUsageBridge.h"

#include "app/PVLLog.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLUsageLog.h"
#include "platform/core/UserDefaults.h"
#include "preferences/PVLUsageReport.h"

namespace {

const QString kUsageDataKey = QStringLiteral("PVLUsageData");
const QString kEnableLoggingKey = QStringLiteral("PVLEnableUsageLogging");

PVLUsageLog* usageLog()
{
    return PVLShortcutter::sharedInstance()->usageLog();
}

} // namespace

PVLUsageBridge::PVLUsageBridge(std::function<QUrl()> pageURL, QObject* parent)
    : QObject(parent), m_pageURL(std::move(pageURL))
{ }

QUrl PVLUsageBridge::usagePageURL()
{
    // The leading :: picks the free function; without it the method would call itself.
    return ::usagePageURL();
}

bool PVLUsageBridge::isUsagePage(const QUrl& url)
{
    return isUsagePageURL(url);
}

bool PVLUsageBridge::fromUsagePage() const
{
    const QUrl url = m_pageURL ? m_pageURL() : QUrl();
    if (isUsagePage(url))
        return true;
    PVLLog("UI", "usage call from another page ignored");
    return false;
}

QString PVLUsageBridge::setUsageLoggingEnabled(const QVariant& data)
{
    if (!fromUsagePage() || data.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant enabled = data.toMap().value(QStringLiteral("enabled"));
    // The type has to be Bool exactly: an "enabled" of 1 is ignored, not converted.
    if (enabled.typeId() != QMetaType::Bool)
        return {};
    pvl::UserDefaults::standard().setBool(kEnableLoggingKey, enabled.toBool());
    return {};
}

QString PVLUsageBridge::clearUsageData(const QVariant&)
{
    if (!fromUsagePage())
        return {};
    pvl::UserDefaults::standard().setObject(kUsageDataKey, QVariantMap());
    // Counters left in memory would be merged back into the emptied data at the next save.
    if (PVLUsageLog* log = usageLog())
        log->setTodaysUsage({});
    return {};
}

QVariantMap PVLUsageBridge::getUsageData(const QVariant&)
{
    if (!fromUsagePage())
        return {};
    // Saved first so that the report built from the defaults below includes today's counters.
    if (PVLUsageLog* log = usageLog())
        log->saveUsageData();
    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    const QVariant stored = defaults.objectForKey(kUsageDataKey);
    const QVariantMap data = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
    return usageReport(data, defaults.objectForKey(kEnableLoggingKey));
}
