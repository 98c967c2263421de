/*
 * Parses RTF into an attributed string in one pass over the bytes. Document bytes gather in
 * m_pendingBytes, are decoded by code page into m_pendingText, and are written to a QTextDocument
 * by flush in the format of the current State. Opening a group saves that state and closing it
 * restores it, so formatting, skipping and the colour table end with their group. Pending text
 * must be flushed before its format changes, or it would be written in the new one.
 */
#include "clipboard/PVLRTFReader.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <vector>

namespace PVLRTFReader {

namespace {

// Destinations whose content is never shown text.
constexpr std::array kSkippedDestinations = {
    "fonttbl",
    "stylesheet",
    "info",
    "pict",
    "object",
    "header",
    "headerl",
    "headerr",
    "headerf",
    "footer",
    "footerl",
    "footerr",
    "footerf",
    "footnote",
    "listtable",
    "listoverridetable",
    "revtbl",
    "rsidtbl",
    "generator",
    "xmlnstbl",
    "themedata",
    "colorschememapping",
    "latentstyles",
    "datastore",
    "filetbl",
    "fldinst",
    "nonshppict",
    "shppict",
    "pgdsctbl",
    "private",
    "bkmkstart",
    "bkmkend",
    "field_instruction",
    "mmathPr",
    "userprops",
    "docvar",
    "template",
    "comment",
    "annotation",
    "atnid",
    "atnauthor",
};

// The settings that a group inherits and that end with it. A setting that must outlive its group,
// such as the code page, belongs in Reader instead.
struct State
{
    bool bold = false;
    bool italic = false;
    int colorIndex = 0; // 0: the automatic colour
    int halfPoints = 24; // \fs: 12 pt unless told
    int unicodeSkip = 1; // \uc: fallback characters after \uN
    bool skip = false; // inside a skipped group
    bool colorTable = false;
};

// Reads one document and is good for one run, since the document and the pending buffers are not
// reset.
class Reader
{
public:
    explicit Reader(const QByteArray& rtf) : m_in(rtf), m_cursor(&m_document) { }

    std::optional<PVLAttributedString> run()
    {
        std::vector<State> stack;
        State state;
        // Groups past the depth bound: counted, never read.
        int tooDeep = 0;
        int pendingSkip = 0; // fallback characters still to drop after \uN
        bool sawRTF = false;
        qsizetype i = 0;
        const qsizetype n = m_in.size();
        while (i < n) {
            const char c = m_in.at(i);
            if (tooDeep > 0) {
                // Only braces matter inside a group past the bound; escaped braces and
                // binary data are stepped over.
                if (c == '\\' && i + 1 < n)
                    i += 2;
                else {
                    if (c == '{')
                        ++tooDeep;
                    else if (c == '}')
                        --tooDeep;
                    ++i;
                }
                continue;
            }
            if (c == '{') {
                sawRTF = true;
                ++i;
                // The group past the bound is not pushed, so state stays that of the enclosing
                // group. tooDeep starts at 1 for this brace and is back at 0 at its match, where
                // normal reading resumes.
                if (int(stack.size()) >= kMaxDepth) {
                    tooDeep = 1;
                    continue;
                }
                stack.push_back(state);
                m_groupStart = true;
                continue;
            }
            if (c == '}') {
                ++i;
                // Flushed before the outer state returns, as this text belongs to the group's own
                // format.
                flush(state);
                // A last colour without its closing semicolon is still added to the table.
                if (state.colorTable && m_color.set)
                    endColorEntry();
                // A closing brace without an opening one leaves the state as it is.
                if (!stack.empty()) {
                    state = stack.back();
                    stack.pop_back();
                }
                m_groupStart = false;
                continue;
            }
            if (c == '\\') {
                sawRTF = true;
                i = controlWord(i, state, pendingSkip);
                m_groupStart = false;
                continue;
            }
            ++i;
            m_groupStart = false;
            // Line breaks in the source only wrap the file. Paragraphs come from control words,
            // and a break does not use up a fallback character either.
            if (c == '\r' || c == '\n')
                continue;
            if (state.colorTable) {
                if (c == ';')
                    endColorEntry();
                continue;
            }
            if (state.skip)
                continue;
            if (pendingSkip > 0) {
                --pendingSkip;
                continue;
            }
            // Bytes are kept undecoded for now, because one character may take several of them, as
            // in UTF-8.
            m_pendingBytes.append(c);
        }
        flush(state);
        // Input without a brace or a backslash is not taken for RTF.
        if (!sawRTF)
            return std::nullopt;
        return PVLAttributedString::fromDocument(m_document);
    }

private:
    // Reads the control word or symbol at i; the index after it.
    qsizetype controlWord(qsizetype i, State& state, int& pendingSkip)
    {
        const qsizetype n = m_in.size();
        ++i; // the backslash
        if (i >= n)
            return i;
        const char c = m_in.at(i);
        if (!isLetter(c)) {
            ++i;
            // Escaped braces are consumed here even in skipped groups, so they cannot end the
            // group early.
            if (state.skip || state.colorTable)
                return c == '\'' ? std::min(i + 2, n) : i;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                appendByteOrSkip(c, pendingSkip);
                break;
            case '~':
                appendText(state, QString(QChar(0x00A0)), pendingSkip);
                break;
            case '_':
                appendText(state, QString(QChar(0x2011)), pendingSkip);
                break;
            case '\'': {
                bool ok = false;
                // In code page 1252, \'e9 gives the byte 233, which is decoded later as "é".
                const int byte = m_in.mid(i, 2).toInt(&ok, 16);
                i = std::min(i + 2, n);
                if (ok)
                    appendByteOrSkip(char(byte), pendingSkip);
                break;
            }
            case '*':
                // The group is an optional destination this reader does not know.
                state.skip = true;
                break;
            case '\r':
            case '\n':
                paragraph(state);
                break;
            default: // \- (optional hyphen), \| and others: nothing to show
                break;
            }
            return i;
        }
        const qsizetype start = i;
        while (i < n && isLetter(m_in.at(i)) && i - start < 32)
            ++i;
        const QByteArray word = m_in.mid(start, i - start);
        bool hasParameter = false;
        qint64 parameter = 0;
        bool negative = false;
        if (i < n && m_in.at(i) == '-') {
            negative = true;
            ++i;
        }
        const qsizetype digits = i;
        // Ten digits at most keep the value well inside 64 bits.
        while (i < n && m_in.at(i) >= '0' && m_in.at(i) <= '9' && i - digits < 10) {
            parameter = parameter * 10 + (m_in.at(i) - '0');
            ++i;
        }
        hasParameter = i > digits;
        if (negative)
            parameter = -parameter;
        // One space ends the control word and is not text; a second one would be shown.
        if (i < n && m_in.at(i) == ' ')
            ++i;
        // Bytes of the data that look like braces or backslashes would otherwise be parsed. A
        // negative length counts as 0, and one past the end stops at the end.
        if (word == "bin") {
            // Binary data of the given length: never text.
            return std::min(n, i + std::max<qint64>(0, parameter));
        }
        apply(word, hasParameter, parameter, state, pendingSkip);
        return i;
    }

    void apply(const QByteArray& word, bool hasParameter, qint64 parameter, State& state, int& pendingSkip)
    {
        const bool atGroupStart = m_groupStart;
        // A destination is recognised only as the first thing in its group. The same word later on
        // is treated as an ordinary control word.
        if (atGroupStart) {
            if (word == "colortbl") {
                flush(state);
                state.colorTable = true;
                m_colors.clear();
                m_color = {};
                return;
            }
            for (const char* destination : kSkippedDestinations)
                if (word == destination) {
                    flush(state);
                    state.skip = true;
                    return;
                }
        }
        if (state.colorTable) {
            if (word == "red")
                m_color.red = int(parameter);
            else if (word == "green")
                m_color.green = int(parameter);
            else if (word == "blue")
                m_color.blue = int(parameter);
            m_color.set = true;
            return;
        }
        if (word == "ansicpg" && hasParameter) {
            m_codePage = int(parameter);
            return;
        }
        if (word == "uc" && hasParameter) {
            state.unicodeSkip = int(std::clamp<qint64>(parameter, 0, 16));
            return;
        }
        if (state.skip)
            return;
        // \b and \b1 switch on, \b0 switches off.
        const bool on = !hasParameter || parameter != 0;
        // Flushes only on a real change, so a repeated control word does not split the text into
        // more pieces.
        auto change = [&](auto member, auto value) {
            if (state.*member != value) {
                flush(state);
                state.*member = value;
            }
        };
        if (word == "b")
            change(&State::bold, on);
        else if (word == "i")
            change(&State::italic, on);
        else if (word == "cf")
            change(&State::colorIndex, int(std::max<qint64>(0, parameter)));
        else if (word == "fs" && hasParameter && parameter > 0)
            change(&State::halfPoints, int(std::min<qint64>(parameter, 2000)));
        else if (word == "plain") {
            flush(state);
            state.bold = state.italic = false;
            state.colorIndex = 0;
            state.halfPoints = 24;
        } else if (word == "par" || word == "sect")
            paragraph(state);
        else if (word == "line")
            appendText(state, QString(QChar::LineSeparator), pendingSkip, false);
        else if (word == "tab")
            appendText(state, QStringLiteral("\t"), pendingSkip, false);
        else if (word == "u" && hasParameter) {
            // A signed 16-bit value; negative numbers stand for the upper half.
            const auto unit = char16_t(parameter < 0 ? parameter + 65536 : parameter);
            flushBytes();
            m_pendingText.append(QChar(unit));
            pendingSkip = state.unicodeSkip;
            return;
        } else if (word == "emdash")
            appendText(state, QString(QChar(0x2014)), pendingSkip, false);
        else if (word == "endash")
            appendText(state, QString(QChar(0x2013)), pendingSkip, false);
        else if (word == "bullet")
            appendText(state, QString(QChar(0x2022)), pendingSkip, false);
        else if (word == "lquote")
            appendText(state, QString(QChar(0x2018)), pendingSkip, false);
        else if (word == "rquote")
            appendText(state, QString(QChar(0x2019)), pendingSkip, false);
        else if (word == "ldblquote")
            appendText(state, QString(QChar(0x201C)), pendingSkip, false);
        else if (word == "rdblquote")
            appendText(state, QString(QChar(0x201D)), pendingSkip, false);
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    void appendByteOrSkip(char byte, int& pendingSkip)
    {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        m_pendingBytes.append(byte);
    }

    // Symbols such as \~ can stand as a fallback character and are then dropped. Words such as
    // \tab pass false: they are shown and end any skipping still due.
    void appendText(State& state, const QString& text, int& pendingSkip, bool countsAsFallback = true)
    {
        if (state.skip)
            return;
        if (countsAsFallback && pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        pendingSkip = 0;
        flushBytes();
        m_pendingText += text;
    }

    // Bytes of the document's code page become text.
    void flushBytes()
    {
        if (m_pendingBytes.isEmpty())
            return;
        // 1252 becomes "windows-1252". Where Qt has no decoder of that name, the bytes are read as
        // Latin-1, so the text is kept in some form.
        const QByteArray name = m_codePage == 65001 ? QByteArray("UTF-8") : "windows-" + QByteArray::number(m_codePage);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            m_pendingText += decoder.decode(m_pendingBytes);
        else
            m_pendingText += QString::fromLatin1(m_pendingBytes);
        m_pendingBytes.clear();
    }

    // Writes the text gathered so far in the format of the state it was read in.
    void flush(const State& state)
    {
        flushBytes();
        if (m_pendingText.isEmpty())
            return;
        QTextCharFormat format;
        format.setFontWeight(state.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(state.italic);
        // \fs24 is 12 points.
        format.setFontPointSize(state.halfPoints / 2.0);
        if (state.colorIndex > 0 && state.colorIndex < m_colors.size() && m_colors[state.colorIndex].isValid())
            format.setForeground(m_colors[state.colorIndex]);
        m_cursor.insertText(m_pendingText, format);
        m_pendingText.clear();
    }

    void paragraph(const State& state)
    {
        if (state.skip)
            return;
        // Written before the new block, so the text stays in the paragraph it ends.
        flush(state);
        m_cursor.insertBlock();
    }

    void endColorEntry()
    {
        // An entry without components gives an invalid colour but keeps its place. In
        // "{\colortbl;\red255\green0\blue0;}" entry 0 is invalid and entry 1 is red, so \cf1 shows
        // red. flush leaves the foreground unset for index 0, invalid colours and indexes past the
        // table.
        m_colors.append(m_color.set ? QColor(m_color.red, m_color.green, m_color.blue) : QColor());
        m_color = {};
    }

    struct PendingColor
    {
        int red = 0;
        int green = 0;
        int blue = 0;
        // Tells an entry with no components from black, which is also 0, 0, 0.
        bool set = false;
    };

    // Only a reference, so the bytes must outlive the reader.
    const QByteArray& m_in;
    // Declared before m_cursor, which is constructed on it.
    QTextDocument m_document;
    QTextCursor m_cursor;
    QByteArray m_pendingBytes;
    QString m_pendingText;
    QList<QColor> m_colors;
    PendingColor m_color;
    int m_codePage = 1252;
    // True only directly after an opening brace. run clears it after controlWord returns, so apply
    // still sees it for the group's first word.
    bool m_groupStart = false;
};

} // namespace

std::optional<PVLAttributedString> read(const QByteArray& rtf)
{
    return Reader(rtf).run();
}

QString plainText(const QByteArray& rtf)
{
    const auto text = read(rtf);
    // Input that is not RTF gives a null string.
    return text ? text->text : QString();
}

} // namespace PVLRTFReader
