/*
 * Keeps a check box title wrapped by storing the line breaks in the button's own text. Each resize
 * runs layout(), which feeds the wrapped text back through setTitle(); splitString() first turns
 * the earlier breaks into spaces, so the words are filled afresh for the new width.
 */
#include "app/ui/PVLWrappingCheckbox.h"

#include <QFontMetricsF>
#include <QRegularExpression>

void PVLWrappingCheckbox::setTitle(const QString& title)
{
    const QString wrapped = wrapString(title, width() - kBoxWidth, font());
    // Unchanged text is not set again, so a resize that leaves the lines as they were ends here.
    if (wrapped != text())
        setText(wrapped);
}

void PVLWrappingCheckbox::layout()
{
    setTitle(text());
}

void PVLWrappingCheckbox::resizeEvent(QResizeEvent* event)
{
    QCheckBox::resizeEvent(event);
    layout();
}

QString PVLWrappingCheckbox::wrapString(const QString& text, int maxWidth, const QFont& forFont)
{
    return splitString(text, maxWidth, forFont).join(QLatin1Char('\n'));
}

QStringList PVLWrappingCheckbox::splitString(const QString& text, int maxWidth, const QFont& font)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{0085}\\v\\f]"));
    static const QRegularExpression whitespace(QStringLiteral("\\s"));
    QString flat = text;
    flat.replace(lineBreaks, QStringLiteral(" "));
    // A blank title gives no lines, which wrapString() joins to an empty string.
    if (flat.trimmed().isEmpty())
        return {};
    const QStringList words = flat.split(whitespace);
    const QFontMetricsF metrics(font);
    QStringList lines;
    QString current = words.first();
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString trial = current + QLatin1Char(' ') + words.at(i);
        // With maxWidth 100, a trial measuring 100.9 is cut to 100 and still fits; at 101 the line
        // is closed and the word starts the next one.
        if (maxWidth >= int(metrics.horizontalAdvance(trial))) {
            current = trial;
        } else {
            lines.append(current);
            current = words.at(i);
        }
    }
    lines.append(current);
    return lines;
}
