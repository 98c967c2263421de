#include "presets/PVLPresetReader.h"

#include "presets/PVLPresetGzip.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <vector>

namespace PVLPresetReader {

namespace {

constexpr qint64 kReadChunk = qint64(1) << 20;
// Longer keys are none of those that hold trigger records.
constexpr qsizetype kMaxKeyBytes = 256;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isScalarChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
        c == '.';
}

// Follows the JSON text as it comes, without building anything of it: counts values and
// trigger records, watches the nesting, and keeps the text without the blanks between
// tokens (for a file, whose bytes are not kept anywhere else). Syntax is left to the
// parser; a text that is no JSON is refused by it.
class PresetJsonScanner
{
public:
    explicit PresetJsonScanner(bool keepText) : m_keepText(keepText) { }

    // False once the text is refused (error() tells why); a count of trigger records
    // beyond the limit is no refusal yet: the rest is counted, and nothing kept.
    bool feed(const char* data, qsizetype size)
    {
        qsizetype run = 0; // the start of the bytes to keep
        for (qsizetype i = 0; i < size; ++i) {
            const char c = data[i];
            if (m_inString) {
                if (m_escape)
                    m_escape = false;
                else if (c == '\\')
                    m_escape = true;
                else if (c == '"') {
                    m_inString = false;
                    if (m_keyString)
                        finishKey();
                    continue;
                }
                if (m_keyString && m_key.size() < kMaxKeyBytes)
                    m_key.append(c);
                continue;
            }
            if (m_inScalar) {
                if (isScalarChar(c))
                    continue;
                m_inScalar = false;
            }
            if (isBlank(c)) {
                keep(data + run, i - run);
                run = i + 1;
                continue;
            }
            bool ok = true;
            switch (c) {
            case '"':
                m_inString = true;
                m_keyString = !m_stack.empty() && m_stack.back().object && m_stack.back().expectingKey;
                if (m_keyString)
                    m_key.clear();
                else
                    ok = countValue();
                break;
            case ':':
                if (!m_stack.empty() && m_stack.back().object)
                    m_stack.back().expectingKey = false;
                break;
            case ',':
                if (!m_stack.empty() && m_stack.back().object)
                    m_stack.back().expectingKey = true;
                break;
            case '{':
                if (!m_stack.empty() && m_stack.back().recordArray)
                    ++m_records;
                ok = countValue() && open(Frame{true, false, true});
                break;
            case '[': {
                // The top-level array lists records; so do the two keys that hold them.
                const bool records = m_stack.empty() ||
                    (m_stack.back().object &&
                     (m_lastKey == QLatin1String("PVLTriggers") || m_lastKey == QLatin1String("PVLAdditionalActions")));
                ok = countValue() && open(Frame{false, records, false});
                break;
            }
            case '}':
            case ']':
                if (!m_stack.empty())
                    m_stack.pop_back();
                break;
            default:
                if (isScalarChar(c)) {
                    m_inScalar = true;
                    ok = countValue();
                } else {
                    // A byte no JSON text holds outside a string (a stream of zeros):
                    // refused here, not after all of it has been read.
                    m_error = QStringLiteral("no JSON: byte 0x%1 at byte %2")
                                  .arg(uchar(c), 2, 16, QLatin1Char('0'))
                                  .arg(m_offset + i);
                    m_noJson = true;
                    ok = false;
                }
                break;
            }
            if (!ok)
                return false;
            if (m_records > kMaxTriggerRecords && m_keepText) {
                // Over the limit: the rest is only counted, for the message.
                m_keepText = false;
                m_text = QByteArray();
            }
        }
        keep(data + run, size - run);
        m_offset += size;
        return true;
    }

    QString error() const { return m_error; }
    // The refusal was for a byte that is no JSON (not for a limit).
    bool noJson() const { return m_noJson; }
    qint64 triggerRecords() const { return m_records; }
    QByteArray takeText() { return std::move(m_text); }

private:
    struct Frame
    {
        bool object;
        bool recordArray;
        bool expectingKey;
    };

    void keep(const char* data, qsizetype size)
    {
        if (m_keepText && size > 0)
            m_text.append(data, size);
    }
    bool countValue()
    {
        if (++m_values <= kMaxValues)
            return true;
        m_error = QStringLiteral("it holds more than %L1 values").arg(kMaxValues);
        return false;
    }
    bool open(const Frame& frame)
    {
        if (int(m_stack.size()) >= kMaxDepth) {
            m_error = QStringLiteral("it nests more than %1 levels deep").arg(kMaxDepth);
            return false;
        }
        m_stack.push_back(frame);
        return true;
    }
    void finishKey()
    {
        m_keyString = false;
        // A key written with escapes is what it reads as.
        if (m_key.contains('\\'))
            m_lastKey = QJsonDocument::fromJson("[\"" + m_key + "\"]").array().at(0).toString();
        else
            m_lastKey = QString::fromUtf8(m_key);
    }

    bool m_keepText;
    QByteArray m_text;
    QString m_error;
    std::vector<Frame> m_stack;
    QByteArray m_key;
    QString m_lastKey;
    qint64 m_values = 0;
    qint64 m_records = 0;
    qint64 m_offset = 0;
    bool m_noJson = false;
    bool m_inString = false;
    bool m_escape = false;
    bool m_keyString = false;
    bool m_inScalar = false;
};

QString tooManyRecords(qint64 counted, bool all)
{
    return all ? QStringLiteral("The preset holds %L1 trigger records; Pivolan imports at most %L2 at a time.")
                     .arg(counted)
                     .arg(kMaxTriggerRecords)
               : QStringLiteral("The preset holds more than %L1 trigger records; Pivolan imports at most %L1 at a "
                                "time.")
                     .arg(kMaxTriggerRecords);
}

// The scanner's verdict and, when it lets the text pass, the parsed text.
Result conclude(PresetJsonScanner& scanner, bool scanned, const QByteArray& text, bool offsetsTell)
{
    Result result;
    result.triggerRecords = scanner.triggerRecords();
    if (result.triggerRecords > kMaxTriggerRecords) {
        result.error = tooManyRecords(result.triggerRecords, scanned);
        result.overLimit = true;
        return result;
    }
    if (!scanned) {
        result.error = scanner.noJson() ? scanner.error()
                                        : QStringLiteral("The preset cannot be imported: %1.").arg(scanner.error());
        result.overLimit = !scanner.noJson();
        return result;
    }
    QJsonParseError parseError;
    QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = offsetsTell
            ? QStringLiteral("no JSON: %1 at byte %2").arg(parseError.errorString()).arg(parseError.offset)
            : QStringLiteral("no JSON: %1").arg(parseError.errorString());
        return result;
    }
    result.document = std::move(doc);
    return result;
}

} // namespace

Result readData(const QByteArray& data)
{
    if (data.size() > PVLPresetGzip::kMaxPresetBytes) {
        Result result;
        result.error = QStringLiteral("the data is larger than %1 MiB").arg(PVLPresetGzip::kMaxPresetBytes >> 20);
        result.overLimit = true;
        return result;
    }
    PresetJsonScanner scanner(false);
    const bool scanned = scanner.feed(data.constData(), data.size());
    return conclude(scanner, scanned, data, true);
}

Result readFile(const QString& path, const Progress& progress, Inflate inflate)
{
    Result result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return result;
    }
    const qint64 size = file.size();
    if (size > PVLPresetGzip::kMaxPresetBytes) {
        result.error = QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(PVLPresetGzip::kMaxPresetBytes >> 20);
        result.overLimit = true;
        return result;
    }
    PresetJsonScanner scanner(true);
    bool cancelled = false;
    // Reads the file's next piece into buffer, telling the progress.
    auto read = [&](char* buffer, qint64 capacity) -> qint64 {
        if (progress && !progress(file.pos(), size)) {
            cancelled = true;
            return -1;
        }
        return file.read(buffer, std::min(capacity, kReadChunk));
    };
    bool scanned = true;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (inflate == Inflate::ByName &&
        (suffix == QLatin1String("gz") || suffix == QLatin1String("pvlpresetcompressed"))) {
        QString error;
        const PVLPresetGzip::StreamResult inflated = PVLPresetGzip::inflateStream(
            read, [&](const char* data, qsizetype n) { return scanner.feed(data, n); }, &error);
        if (inflated == PVLPresetGzip::StreamResult::Stopped) {
            scanned = false;
        } else if (inflated == PVLPresetGzip::StreamResult::Failed && !cancelled) {
            // Refused for the count of records when that is what it got to.
            result.triggerRecords = scanner.triggerRecords();
            const bool tooMany = scanner.triggerRecords() > kMaxTriggerRecords;
            result.error =
                tooMany ? tooManyRecords(scanner.triggerRecords(), false) : QStringLiteral("%1: %2").arg(path, error);
            result.overLimit = tooMany || error.contains(QLatin1String("larger than"));
            return result;
        }
    } else {
        QByteArray buffer(qsizetype(kReadChunk), Qt::Uninitialized);
        for (;;) {
            const qint64 n = read(buffer.data(), buffer.size());
            if (n <= 0) {
                if (n < 0 && !cancelled) {
                    result.error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
                    return result;
                }
                break;
            }
            if (!scanner.feed(buffer.constData(), qsizetype(n))) {
                scanned = false;
                break;
            }
        }
    }
    if (cancelled) {
        result.cancelled = true;
        return result;
    }
    if (progress && scanned)
        progress(size, size);
    return conclude(scanner, scanned, scanner.takeText(), false);
}

} // namespace PVLPresetReader
