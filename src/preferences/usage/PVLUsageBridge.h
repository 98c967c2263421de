#pragma once

#include <QObject>
#include <QUrl>
#include <QVariant>

#include <functional>

// The object the usage page reaches through its web channel ("pvlUsage"): the three
// handlers of the page, each answering through the call's callback. Calls from any page
// other than the program's own usage page, and calls whose data is of the wrong kind,
// change nothing.
class PVLUsageBridge : public QObject
{
    Q_OBJECT
public:
    // pageURL: the address of the page the call comes from.
    explicit PVLUsageBridge(std::function<QUrl()> pageURL, QObject* parent = nullptr);

    // Whether the address is the program's usage page or a file beside it.
    static bool isUsagePage(const QUrl& url);
    static QUrl usagePageURL();

    // {"enabled": bool}: stores it under "PVLEnableUsageLogging". Answers "".
    Q_INVOKABLE QString setUsageLoggingEnabled(const QVariant& data);
    // Empties the stored usage data and today's counters. Answers "".
    Q_INVOKABLE QString clearUsageData(const QVariant& data = {});
    // Merges today's counters into the stored data, then answers the usage report (an
    // empty map for a foreign page).
    Q_INVOKABLE QVariantMap getUsageData(const QVariant& data = {});

private:
    bool fromUsagePage() const;

    std::function<QUrl()> m_pageURL;
};
