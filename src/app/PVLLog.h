#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <source_location>
#include <type_traits>

class PVLLogger;

// One log call as the logging facility carries it to the loggers. The source position is
// kept with the record but never written to the file.
struct PVLLogMessage
{
    double timestamp = 0; // seconds since 1 January 1970 UTC, from pvl::clock()
    QString tag;
    QString message;
    const char* file = "";
    const char* function = "";
    unsigned line = 0;
};

// The text of a log call together with the place of the call. Built implicitly from a
// string, so the source position is that of the PVLLog call itself.
struct PVLLogFormat
{
    PVLLogFormat(const QString& t, const std::source_location& w = std::source_location::current()) : text(t), where(w)
    { }
    PVLLogFormat(const char* t, const std::source_location& w = std::source_location::current())
        : text(QString::fromUtf8(t)), where(w)
    { }
    QString text;
    std::source_location where;
};

// Hands one finished message to the logging facility; returns at once.
void PVLLogSubmit(const QString& tag, QString message, const std::source_location& where);
// True while at least one logger is installed (nothing is formatted otherwise).
bool PVLLogIsActive();

// Text of one argument of a formatted log call.
inline QString PVLLogArgument(const QString& s)
{
    return s;
}
inline QString PVLLogArgument(const char* s)
{
    return QString::fromUtf8(s);
}
template <typename T> QString PVLLogArgument(const T& v)
{
    if constexpr (std::is_same_v<T, bool>)
        return v ? QStringLiteral("YES") : QStringLiteral("NO");
    else if constexpr (std::is_enum_v<T>)
        return QString::number(qint64(v));
    else if constexpr (std::is_arithmetic_v<T>)
        return QString::number(v);
    else if constexpr (std::is_same_v<T, QStringView>)
        return v.toString();
    else if constexpr (std::is_constructible_v<QString, const T&>)
        return QString(v); // QLatin1String, QChar, QByteArray (as UTF-8)
    else
        return QVariant::fromValue(v).toString();
}

// The program's one log call: a short tag saying where the line comes from, and the
// message. Without arguments the message is written exactly as given; with arguments,
// the placeholders %1, %2, ... of the format are replaced by them in one pass
// (QString::arg). Returns at once: formatting of the line and writing happen on the
// logging queue, in call order.
//
//   PVLLog("WAKE", "DIDWAKE");
//   PVLLog("xw", "moved window %1 to %2", windowId, screenName);
template <typename... Args> void PVLLog(const QString& tag, const PVLLogFormat& format, const Args&... args)
{
    if (!PVLLogIsActive())
        return;
    if constexpr (sizeof...(Args) == 0)
        PVLLogSubmit(tag, format.text, format.where);
    else
        PVLLogSubmit(tag, format.text.arg(PVLLogArgument(args)...), format.where);
}

// The logging facility: the installed loggers receive every message, in call order, on
// one writer thread of the facility.
void PVLLogAddLogger(std::shared_ptr<PVLLogger> logger);
// Delivers what was logged before the call, then removes the logger.
void PVLLogRemoveLogger(const std::shared_ptr<PVLLogger>& logger);
// Blocks until every message logged before the call has been written and the files
// flushed. Does nothing when called from the writer thread itself.
void PVLLogFlush();

// Writes the bytes of one platform log message under the tag "ASL". The bytes are
// decoded as UTF-8; bytes that are not valid UTF-8 give the text "(null)". The banner
// flag is ignored.
void MyNSLogCStringFunction(const char* bytes, unsigned length, bool withSysLogBanner);
// Routes Qt's own messages (qDebug, qWarning, ...) into MyNSLogCStringFunction, or puts
// back the handler that was there before.
void PVLLogRoutePlatformLog(bool route);
bool PVLLogIsRoutingPlatformLog();
