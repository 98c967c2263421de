/*
 * Builds one RTF string in a single walk over the text: each accepted run becomes a braced group
 * with its own formats, and the gaps between runs go out as plain text in font 0. Fonts and
 * colours get their numbers on first use while the body grows, so the header with both tables is
 * made after the body, although it precedes it in the result.
 */
#include "clipboard/PVLRTFWriter.h"

#include <QColor>
#include <QStringList>

namespace {

// The text of a run: RTF's special characters escaped, everything outside ASCII as
// UTF-16 units in \uN (signed, as RTF readers expect) with "?" for readers without.
void appendEscaped(QByteArray& out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == '\n' || u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            // Other control characters carry nothing a reader could show.
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}

// Font and colour numbers are list positions that the body already refers to, so entries may only
// be appended and header() must keep their order.
class Tables
{
public:
    int font(const QString& family)
    {
        const QString name = family.isEmpty() ? QStringLiteral("Helvetica") : family;
        qsizetype at = m_fonts.indexOf(name);
        if (at < 0) {
            m_fonts << name;
            at = m_fonts.size() - 1;
        }
        return int(at);
    }
    // Colour 0 is the reader's default ("auto").
    int color(const QColor& color)
    {
        if (!color.isValid())
            return 0;
        const QRgb rgb = color.rgb();
        qsizetype at = m_colors.indexOf(rgb);
        if (at < 0) {
            m_colors << rgb;
            at = m_colors.size() - 1;
        }
        // The empty entry before the first semicolon of the colour table is number 0, so the first
        // stored colour is 1.
        return int(at) + 1;
    }
    QByteArray header() const
    {
        QByteArray out = "{\\fonttbl";
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil ";
            appendEscaped(out, m_fonts[i]);
            out += ";}";
        }
        out += "}\n{\\colortbl;";
        for (const QRgb rgb : m_colors)
            out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) + "\\blue" +
                QByteArray::number(qBlue(rgb)) + ';';
        out += "}\n";
        return out;
    }

private:
    QStringList m_fonts;
    QList<QRgb> m_colors;
};

QByteArray formatWords(const QTextCharFormat& format, Tables& tables)
{
    QByteArray out = "\\f" + QByteArray::number(tables.font(format.fontFamilies().toStringList().value(0)));
    const double points = format.fontPointSize() > 0 ? format.fontPointSize() : 12;
    // RTF counts sizes in half points: 10.5 becomes \fs21.
    out += "\\fs" + QByteArray::number(qRound(points * 2));
    out += format.fontWeight() >= QFont::Bold ? "\\b" : "\\b0";
    out += format.fontItalic() ? "\\i" : "\\i0";
    out += format.fontUnderline() ? "\\ul" : "\\ulnone";
    out += format.fontStrikeOut() ? "\\strike" : "\\strike0";
    // Without the property, foreground() gives a default brush whose black is a valid colour, and
    // the text would lose the reader's default.
    const QColor color = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
    out += "\\cf" + QByteArray::number(tables.color(color));
    // The space ends the last control word; without it, text starting with 5 after \cf1 would read
    // as \cf15.
    return out + ' ';
}

} // namespace

namespace PVLRTFWriter {

QByteArray write(const PVLAttributedString& text)
{
    Tables tables;
    // Takes number 0 before a run can, because \deff0 and writePlain refer to the default font by
    // that number.
    tables.font(QString());
    QByteArray body;
    // Walk the text: paragraph breaks become \par, each run carries its formats.
    int position = 0;
    const auto writePlain = [&](int end) {
        for (; position < end; ++position) {
            if (text.text.at(position) == QLatin1Char('\n')) {
                body += "\\par\n";
                continue;
            }
            int stop = position;
            while (stop < end && text.text.at(stop) != QLatin1Char('\n'))
                ++stop;
            body += "\\plain\\f0\\fs24 ";
            appendEscaped(body, QStringView(text.text).mid(position, stop - position));
            position = stop - 1;
        }
    };
    for (const PVLAttributedString::Run& run : text.runs) {
        // A run that overlaps, is out of order, empty or out of range is passed over; whatever of
        // its text is still unwritten goes out as plain text.
        if (run.start < position || run.length <= 0 || run.start + run.length > text.text.size())
            continue;
        writePlain(run.start);
        body += "{" + formatWords(run.format, tables);
        appendEscaped(body, QStringView(text.text).mid(run.start, run.length));
        body += '}';
        position = run.start + run.length;
    }
    writePlain(int(text.text.size()));
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0\n" + tables.header() + body + "\n}";
}

} // namespace PVLRTFWriter
