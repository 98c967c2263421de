#pragma once

#include "app/PVLLog.h"
#include "app/PVLLogger.h"

#include <QFile>
#include <QStringList>

// The messages a test's logger has written under the tag, oldest first (all that was
// logged before the call is flushed to its files first).
inline QStringList pvlLoggedMessages(const PVLLogger& logger, const QString& tag)
{
    PVLLogFlush();
    QStringList out;
    const QStringList files = logger.sortedLogFilePaths();
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        QFile f(*it);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split('|');
            if (parts.size() >= 3 && parts[1] == tag)
                out << parts[2];
        }
    }
    return out;
}

// A logger writing under a test's home for as long as it lives, and what it wrote.
class PvlTestLogger
{
public:
    explicit PvlTestLogger(const QString& home) : m_logger(std::make_shared<PVLLogger>(home + "/Logs"))
    {
        PVLLogAddLogger(m_logger);
    }
    ~PvlTestLogger() { PVLLogRemoveLogger(m_logger); }
    PvlTestLogger(const PvlTestLogger&) = delete;
    PvlTestLogger& operator=(const PvlTestLogger&) = delete;
    QStringList messages(const QString& tag) const { return pvlLoggedMessages(*m_logger, tag); }

private:
    std::shared_ptr<PVLLogger> m_logger;
};
