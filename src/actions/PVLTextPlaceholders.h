#pragma once

#include "app/ui/PVLAttributedString.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The placeholders of custom text: text between two "(PVL)" markers naming a variable
// ("@variable:name"), the current date in a Unicode date pattern ("@dateformat:yyyy"),
// the clipboard text ("@clipboard") or the selected text ("@selection").
namespace PVLTextPlaceholders {

inline constexpr char16_t kMarker[] = u"(PVL)";

// Where the replacements come from.
struct Sources
{
    // A variable's value (temporary before persistent); nothing when neither has it.
    std::function<std::optional<QVariant>(const QString& name)> variable;
    // The selected text; nothing when the selection copy gave none.
    std::function<std::optional<QString>()> selection;
    // The locale of dates: a locale identifier ("de_DE", "fr-CA"); empty for the
    // system's.
    QString locale;
    // The date "@dateformat:" formats (the program's clock when invalid).
    QDateTime now;
};

// A value as text: numbers in plain decimal form, booleans as 1 or 0.
QString describeValue(const QVariant& value);

// The date formatted with a Unicode date pattern in the locale (ICU); empty when the
// pattern cannot be used at all. Never fails on odd patterns.
QString formatDate(const QDateTime& date, const QString& pattern, const QString& locale);

// One row of the placeholder table for the text between two markers.
QString replacementStringForPlaceholder(const QString& placeholder, const QString& clipboardText,
                                        const Sources& sources);
// Plain text: every piece between markers (and outside them) through the table, joined.
QString replacePVLPlaceholdersInString(const QString& text, const QString& clipboardText, const Sources& sources);
// Styled text: each marker pair (found case-insensitively) with the text between is
// replaced by its replacement, which takes the attributes of the placeholder's first
// character. Exactly the pair and what it encloses is replaced; every pass consumes one
// pair, so the expansion always ends.
void replacePVLPlaceholdersInAttributedString(PVLAttributedString& text, const QString& clipboardText,
                                              const Sources& sources);

} // namespace PVLTextPlaceholders
