#pragma once

#include "app/PVLLogfileFormatter.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// The program's file logger: writes each message as one line (PVLLogfileFormatter plus a
// line feed, UTF-8) into rolling files "<bundle id> <yyyy-MM-dd--HH-mm-ss-SSS>.log" in a
// folder. A file is not written further once it has reached the maximum size or is
// older than the rolling frequency; the next line starts a new file, after which only
// the newest files (the one being written included) are kept. Times are those of the
// messages, so rolling follows the program's clock.
//
// logMessage() and flush() are called by the logging facility on its writer thread only
// (see PVLLog.h); the setters may be called from any thread.
class PVLLogger
{
public:
    static constexpr qint64 kMaximumFileSize = 1048576;
    static constexpr double kRollingFrequency = 172800;
    static constexpr int kMaximumNumberOfLogFiles = 2;

    // Creates the folder when it is missing.
    explicit PVLLogger(QString logsDirectory, int maximumNumberOfLogFiles = kMaximumNumberOfLogFiles);
    ~PVLLogger();
    PVLLogger(const PVLLogger&) = delete;
    PVLLogger& operator=(const PVLLogger&) = delete;

    // The one logger of the process, writing into the "Logs" folder of the application-
    // support directory and keeping two files. Every call sets the maximum file size
    // and the rolling frequency to the program's values.
    static std::shared_ptr<PVLLogger> sharedInstance();

    void setMaximumFileSize(qint64 bytes) { m_maximumFileSize = bytes; }
    qint64 maximumFileSize() const { return m_maximumFileSize; }
    void setRollingFrequency(double seconds) { m_rollingFrequency = seconds; }
    double rollingFrequency() const { return m_rollingFrequency; }

    QString logsDirectory() const { return m_directory; }
    // This logger's files in the folder, newest first (the first is the one written).
    QStringList sortedLogFilePaths() const;
    // The name a file created at the given time gets (without a collision suffix).
    static QString logFileNameForCreationTime(const QString& applicationName, double time);

    // Writes one line; starts a new file first when needed.
    void logMessage(const PVLLogMessage& message);
    // Pushes written lines to the file.
    void flush();

private:
    struct LogFile
    {
        QString path;
        double creationTime = 0;
        int attempt = 0;
    };
    QList<LogFile> logFiles() const;
    bool currentFileIsUsable(double time) const;
    void openLogFile(double time);
    void createNewLogFile(double time);
    void deleteOldLogFiles();

    const QString m_directory;
    const QString m_applicationName;
    const int m_maximumNumberOfLogFiles;
    std::atomic<qint64> m_maximumFileSize{kMaximumFileSize};
    std::atomic<double> m_rollingFrequency{kRollingFrequency};
    PVLLogfileFormatter m_formatter;

    // Writer-thread state.
    QFile m_file;
    double m_fileCreationTime = 0;
    qint64 m_fileSize = 0;
    bool m_reportedOpenFailure = false;
};
