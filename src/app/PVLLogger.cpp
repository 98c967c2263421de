/*
 * Appends log messages as lines to time-stamped files in one folder and keeps only the newest of
 * them. logMessage() checks the open file against the size and age limits, continues or creates a
 * file when that check fails, then writes the line. The file names carry the creation times, so
 * age, order and deletion are worked out from the folder itself and no index is stored. m_fileSize
 * and m_fileCreationTime describe the open file and must be set whenever one is opened.
 */
#include "app/PVLLogger.h"

#include "platform/core/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// logFiles() parses names of this shape back: change its expression and its two parse formats
// together with this pattern, or new files are neither continued nor deleted.
const char* const kDatePattern = "yyyy-MM-dd--HH-mm-ss-zzz";

QDateTime utcFromSeconds(double seconds)
{
    // Rounds down to whole milliseconds: 1.2345 s gives 1234 ms. UTC keeps the order of the names
    // free of time-zone and daylight-saving jumps.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000.0)), Qt::UTC);
}

} // namespace

PVLLogger::PVLLogger(QString logsDirectory, int maximumNumberOfLogFiles)
    : m_directory(std::move(logsDirectory)),
      m_applicationName(pvl::Paths::bundleIdentifier()),
      m_maximumNumberOfLogFiles(std::max(1, maximumNumberOfLogFiles))
{
    pvl::Paths::ensureDirectory(m_directory);
}

PVLLogger::~PVLLogger()
{
    if (m_file.isOpen())
        m_file.close();
}

std::shared_ptr<PVLLogger> PVLLogger::sharedInstance()
{
    // Lives to the end of the process: the writer thread may still hold it at exit.
    static auto* instance = new std::shared_ptr<PVLLogger>(
        std::make_shared<PVLLogger>(pvl::Paths::applicationSupportDirectory() + "/Logs"));
    (*instance)->setMaximumFileSize(kMaximumFileSize);
    (*instance)->setRollingFrequency(kRollingFrequency);
    return *instance;
}

QString PVLLogger::logFileNameForCreationTime(const QString& applicationName, double time)
{
    // The two-argument arg() replaces in one pass, so a "%2" inside the application name stays as
    // it is. The C locale gives the ASCII digits that logFiles() matches.
    return QStringLiteral("%1 %2.log")
        .arg(applicationName, QLocale::c().toString(utcFromSeconds(time), QLatin1String(kDatePattern)));
}

QList<PVLLogger::LogFile> PVLLogger::logFiles() const
{
    // "<app> <date>.log", or "<app> <date> <n>.log" when several files were started
    // within one millisecond.
    const QRegularExpression re(
        QStringLiteral("^%1 (\\d{4}-\\d\\d-\\d\\d)--(\\d\\d-\\d\\d-\\d\\d-\\d{3})(?: (\\d+))?\\.log$")
            .arg(QRegularExpression::escape(m_applicationName)));
    QList<LogFile> files;
    const QStringList names = QDir(m_directory).entryList({QStringLiteral("*.log")}, QDir::Files);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = re.match(name);
        if (!m.hasMatch())
            continue;
        // The expression checks digits only; a month 13 gets this far and is dropped as invalid
        // below.
        const QDateTime created(QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd")),
                                QTime::fromString(m.captured(2), QStringLiteral("HH-mm-ss-zzz")), Qt::UTC);
        if (!created.isValid())
            continue;
        // A name without a number is the first of its millisecond, since createNewLogFile() starts
        // its suffixes at 2.
        files.append({m_directory + '/' + name, double(created.toMSecsSinceEpoch()) / 1000.0,
                      m.captured(3).isEmpty() ? 1 : m.captured(3).toInt()});
    }
    std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
        if (a.creationTime != b.creationTime)
            return a.creationTime > b.creationTime;
        return a.attempt > b.attempt;
    });
    return files;
}

QStringList PVLLogger::sortedLogFilePaths() const
{
    QStringList paths;
    for (const LogFile& f : logFiles())
        paths << f.path;
    return paths;
}

bool PVLLogger::currentFileIsUsable(double time) const
{
    // The size is checked before a line is written, so the last line may carry the file past the
    // limit. A message older than the file gives a negative age, which counts as within the limit.
    return m_file.isOpen() && m_fileSize < m_maximumFileSize && time - m_fileCreationTime < m_rollingFrequency;
}

void PVLLogger::openLogFile(double time)
{
    // At start the newest file is written further while it is within both limits.
    const QList<LogFile> files = logFiles();
    if (!files.isEmpty()) {
        const LogFile& newest = files.first();
        const qint64 size = QFileInfo(newest.path).size();
        if (size < m_maximumFileSize && time - newest.creationTime < m_rollingFrequency) {
            m_file.setFileName(newest.path);
            if (m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                m_fileCreationTime = newest.creationTime;
                m_fileSize = size;
                return;
            }
        }
    }
    createNewLogFile(time);
}

void PVLLogger::createNewLogFile(double time)
{
    // QFile does not take a new name while it is open.
    if (m_file.isOpen())
        m_file.close();
    pvl::Paths::ensureDirectory(m_directory);
    const QString base = logFileNameForCreationTime(m_applicationName, time);
    QString path = m_directory + '/' + base;
    // chopped(4) takes off ".log": "a.log" is followed by "a 2.log", then "a 3.log", until a name
    // is free.
    for (int attempt = 2; QFileInfo::exists(path); ++attempt)
        path = m_directory + '/' + base.chopped(4) + ' ' + QString::number(attempt) + ".log";
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // Reported on stderr, not through the platform log: that would come back here.
        if (!m_reportedOpenFailure)
            std::fprintf(stderr, "Pivolan: cannot create log file %s: %s\n", qPrintable(path),
                         qPrintable(m_file.errorString()));
        m_reportedOpenFailure = true;
        return;
    }
    m_reportedOpenFailure = false;
    m_fileCreationTime = time;
    m_fileSize = 0;
    // Runs after the new file exists, so that it counts among those kept.
    deleteOldLogFiles();
}

void PVLLogger::deleteOldLogFiles()
{
    const QList<LogFile> files = logFiles();
    // With a maximum of 2, entries 0 and 1 stay and deletion starts at entry 2.
    for (qsizetype i = m_maximumNumberOfLogFiles; i < files.size(); ++i) {
        // After the clock is set back, the file being written may sort behind older ones.
        if (files[i].path == m_file.fileName())
            continue;
        if (!QFile::remove(files[i].path))
            qWarning("Could not delete old log file %s", qPrintable(files[i].path));
    }
}

void PVLLogger::logMessage(const PVLLogMessage& message)
{
    if (!currentFileIsUsable(message.timestamp)) {
        // An open file that fails the check has reached a limit, so a new one is due. With none
        // open, the newest file in the folder may still have room.
        if (m_file.isOpen())
            createNewLogFile(message.timestamp);
        else
            openLogFile(message.timestamp);
        // The message is dropped; the next one tries to open a file again.
        if (!m_file.isOpen())
            return;
    }
    QByteArray line = m_formatter.formatLogMessage(message).toUtf8();
    line += '\n';
    // write() gives -1 on failure, which must not reduce the counted size.
    const qint64 written = m_file.write(line);
    if (written > 0)
        m_fileSize += written;
}

void PVLLogger::flush()
{
    if (m_file.isOpen())
        m_file.flush();
}
