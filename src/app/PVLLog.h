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

// A text of a log call (its tag or its format): a string literal, kept as the pointer
// until the line is written, or a string. Only a constant expression converts from
// `const char*`, so a pointer into a buffer that may change or go away cannot be kept:
// pass such text as a QString.
class PVLLogText
{
public:
    consteval PVLLogText(const char* literal) : m_literal(literal) { }
    PVLLogText(const QString& text) : m_text(text) { }
    PVLLogText(QLatin1String text) : m_text(text) { }
    QString toString() const { return m_literal ? QString::fromUtf8(m_literal) : m_text; }

private:
    const char* m_literal = nullptr;
    QString m_text;
};

// The text of a log call together with the place of the call. Built implicitly from a
// string, so the source position is that of the PVLLog call itself.
struct PVLLogFormat
{
    PVLLogFormat(const QString& t, const std::source_location& w = std::source_location::current()) : text(t), where(w)
    { }
    consteval PVLLogFormat(const char* t, const std::source_location& w = std::source_location::current())
        : text(t), where(w)
    { }
    PVLLogText text;
    std::source_location where;
};

// One argument of a log call as it waits for the line to be formatted: numbers as they
// are (the logging thread writes them out), anything else as its text.
struct PVLLogValue
{
    enum class Kind : quint8
    {
        Text,
        Signed,
        Unsigned,
        Double
    };
    Kind kind = Kind::Text;
    union
    {
        qint64 signedValue;
        quint64 unsignedValue;
        double doubleValue = 0;
    };
    QString text;

    QString toString() const;
};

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

// The argument kept for the logging thread: numbers and strings as they are (copying a
// string shares its text), anything else converted here, on the calling thread, so that
// the line never reads the caller's objects later.
template <typename T> PVLLogValue PVLLogKeep(const T& v)
{
    PVLLogValue value;
    if constexpr (std::is_enum_v<T>) {
        value.kind = PVLLogValue::Kind::Signed;
        value.signedValue = qint64(v);
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if constexpr (std::is_signed_v<T>) {
            value.kind = PVLLogValue::Kind::Signed;
            value.signedValue = v;
        } else {
            value.kind = PVLLogValue::Kind::Unsigned;
            value.unsignedValue = v;
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        value.kind = PVLLogValue::Kind::Double;
        value.doubleValue = double(v);
    } else {
        value.text = PVLLogArgument(v);
    }
    return value;
}

// Up to this many arguments wait for the logging thread; a call with more formats its
// line itself.
inline constexpr int kPVLLogKeptArguments = 4;

// Hands one log call to the logging facility; returns at once. The message is the format
// as it is (no arguments) or the format with the arguments put in.
void PVLLogSubmit(const PVLLogText& tag, const PVLLogFormat& format, PVLLogValue* arguments, int count);
// True while at least one logger is installed (nothing is formatted otherwise).
bool PVLLogIsActive();

// The program's one log call: a short tag saying where the line comes from, and the
// message. Without arguments the message is written exactly as given; with arguments,
// the placeholders %1, %2, ... of the format are replaced by them in one pass
// (QString::arg). Returns at once: the caller only keeps the literal texts and the
// arguments; the line is put together and written on the logging thread, in call order.
//
//   PVLLog("WAKE", "DIDWAKE");
//   PVLLog("xw", "moved window %1 to %2", windowId, screenName);
template <typename... Args> void PVLLog(const PVLLogText& tag, const PVLLogFormat& format, const Args&... args)
{
    if (!PVLLogIsActive())
        return;
    if constexpr (sizeof...(Args) == 0) {
        PVLLogSubmit(tag, format, nullptr, 0);
    } else if constexpr (sizeof...(Args) <= kPVLLogKeptArguments) {
        PVLLogValue values[] = {PVLLogKeep(args)...};
        PVLLogSubmit(tag, format, values, int(sizeof...(Args)));
    } else {
        PVLLogSubmit(tag, PVLLogFormat(format.text.toString().arg(PVLLogArgument(args)...), format.where), nullptr, 0);
    }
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
