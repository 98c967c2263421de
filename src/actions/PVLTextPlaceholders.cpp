/*
 * Fills in the placeholders that stand between markers in text about to be typed or pasted. A
 * plain string is cut at the markers, and each piece goes through replacementStringForPlaceholder,
 * which picks the source by the piece's prefix and returns a piece without a known prefix
 * unchanged. Rich text is instead edited pair by pair in a QTextDocument, so that each replacement
 * takes on the format of its placeholder. Variables and the selection come from the callbacks in
 * Sources, asked only when such a placeholder turns up, and dates are formatted by ICU. No state
 * is kept between calls.
 */
#include "actions/PVLTextPlaceholders.h"

#include "app/PVLLog.h"
#include "platform/core/Clock.h"

#include <QLocale>

#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace PVLTextPlaceholders {

namespace {

// Prefixes are matched with their case, so "@Clipboard" is left as it stands.
const QString kVariable = QStringLiteral("@variable:");
const QString kDateFormat = QStringLiteral("@dateformat:");
const QString kClipboard = QStringLiteral("@clipboard");
const QString kSelection = QStringLiteral("@selection");

QString marker()
{
    return QString::fromUtf16(kMarker);
}

icu::Locale icuLocale(const QString& name)
{
    QString tag = name;
    if (tag.isEmpty()) {
        const QStringList languages = QLocale::system().uiLanguages();
        tag = languages.isEmpty() ? QStringLiteral("en-US") : languages.first();
    }
    // forLanguageTag() expects BCP 47 tags, so "de_DE" has to become "de-DE".
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    // A name ICU cannot read gives US English, so a date is still formatted.
    if (U_FAILURE(status) || locale.isBogus())
        return icu::Locale::getUS();
    return locale;
}

} // namespace

QString describeValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        // QVariant's own text would be "true" or "false".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        // Whole numbers without a fraction, as a number's description has them.
        const double d = value.toDouble();
        // 3.0 gives "3" and 2.5 goes on to the line below. The limit keeps the cast well inside
        // qint64, and the finite test keeps infinity and NaN away from it.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        // Fifteen digits hide binary rounding: 0.1 + 0.2 reads "0.3".
        return QString::number(d, 'g', 15);
    }
    default:
        return value.toString();
    }
}

QString formatDate(const QDateTime& date, const QString& pattern, const QString& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    // Both sides hold UTF-16 units, so the pattern passes without conversion; the length is
    // counted in units, not characters.
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
    icu::SimpleDateFormat formatter(icuPattern, icuLocale(locale), status);
    if (U_FAILURE(status)) {
        PVLLog("ACT", "date pattern %1 cannot be used: %2", pattern, QString::fromLatin1(u_errorName(status)));
        // A pattern that cannot be used makes the placeholder disappear from the text.
        return {};
    }
    icu::UnicodeString out;
    // UDate counts milliseconds since the epoch, as toMSecsSinceEpoch() does. The formatter uses
    // ICU's default time zone, not the one stored in the QDateTime.
    formatter.format(UDate(date.toMSecsSinceEpoch()), out);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.getBuffer()), out.length());
}

QString replacementStringForPlaceholder(const QString& placeholder, const QString& clipboardText,
                                        const Sources& sources)
{
    if (placeholder.startsWith(kVariable)) {
        const QString name = QString(placeholder).remove(kVariable);
        const std::optional<QVariant> value = sources.variable ? sources.variable(name) : std::nullopt;
        // An unknown variable becomes empty text, whereas a missing selection further down leaves
        // its placeholder in place.
        return value ? describeValue(*value) : QString(QLatin1String(""));
    }
    if (placeholder.startsWith(kDateFormat)) {
        const QString pattern = QString(placeholder).remove(kDateFormat);
        // A valid sources.now fixes the time; otherwise the clock is read anew for each date
        // placeholder.
        const QDateTime now = sources.now.isValid() ? sources.now : pvl::clock().currentDateTime();
        return formatDate(now, pattern, sources.locale);
    }
    if (placeholder.startsWith(kClipboard))
        return QString(placeholder).replace(kClipboard, clipboardText);
    if (placeholder.startsWith(kSelection)) {
        const std::optional<QString> selected = sources.selection ? sources.selection() : std::nullopt;
        return selected && !selected->isEmpty() ? QString(placeholder).replace(kSelection, *selected) : placeholder;
    }
    return placeholder;
}

QString replacePVLPlaceholdersInString(const QString& text, const QString& clipboardText, const Sources& sources)
{
    QString out;
    for (const QString& piece : text.split(marker()))
        out += replacementStringForPlaceholder(piece, clipboardText, sources);
    return out;
}

void replacePVLPlaceholdersInAttributedString(PVLAttributedString& text, const QString& clipboardText,
                                              const Sources& sources)
{
    // Text without a marker skips the trip through a document and keeps its formats exactly.
    if (!text.text.contains(marker(), Qt::CaseInsensitive))
        return;
    QTextDocument document;
    text.toDocument(document);
    const int markerLength = int(marker().size());
    for (int from = 0;;) {
        // Document positions and plain-text indices agree: each paragraph break is one
        // character in both.
        const QString plain = document.toPlainText();
        const int open = int(plain.indexOf(marker(), from, Qt::CaseInsensitive));
        if (open < 0)
            break;
        const int close = int(plain.indexOf(marker(), open + markerLength, Qt::CaseInsensitive));
        // An opening marker without a partner stays in the text as it is.
        if (close < 0)
            break;
        const int inner = open + markerLength;
        // With a marker two characters long, opening at 4 and closing at 16, this takes the 10
        // characters from position 6, which is just "@clipboard".
        const QString placeholder = plain.mid(inner, close - inner);
        const QString replacement = replacementStringForPlaceholder(placeholder, clipboardText, sources);
        QTextCursor cursor(&document);
        // The format of the placeholder's first character (of the opening marker's when
        // the placeholder is empty).
        cursor.setPosition(close > inner ? inner + 1 : open + 1);
        // charFormat() describes the character before the cursor, hence the position one past the
        // wanted character. It has to be read before the insertion removes that character.
        const QTextCharFormat format = cursor.charFormat();
        cursor.setPosition(open);
        // Selects the placeholder with both its markers, so that insertText() replaces all of it
        // at once.
        cursor.setPosition(close + markerLength, QTextCursor::KeepAnchor);
        cursor.insertText(replacement, format);
        // The replacement itself is never searched again.
        from = open + int(replacement.size());
    }
    text = PVLAttributedString::fromDocument(document);
}

} // namespace PVLTextPlaceholders
