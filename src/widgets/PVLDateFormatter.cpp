#include "widgets/PVLDateFormatter.h"

#include "app/PVLLog.h"
#include "platform/core/UserDefaults.h"

#include <QLocale>

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// Whether ICU has names of months for the locale: its root data, which the C locale and
// unknown languages get, names them "M01" to "M12" only.
bool hasMonthNames(const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status))
        return false;
    int32_t count = 0;
    const icu::UnicodeString* months = symbols.getMonths(count);
    return count > 0 && months[0] != icu::UnicodeString(u"M01");
}

// The ICU locale of a language identifier as it stands (the root locale for C and
// unknown languages).
icu::Locale patternLocale(const QString& name)
{
    UErrorCode status = U_ZERO_ERROR;
    QString tag = name;
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    const icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    return U_FAILURE(status) ? icu::Locale::getRoot() : locale;
}

// The ICU locale whose names of months and weekdays a formatter uses: English where ICU
// has none for the language, so that a widget never reads "M12". The patterns (24-hour
// times, the order of a date) stay those of the language itself.
icu::Locale icuLocale(const QString& name)
{
    const icu::Locale locale = patternLocale(name);
    return hasMonthNames(locale) ? locale : icu::Locale::getEnglish();
}

// The pattern of a style's formatter (which it takes over); the fallback when it has none.
QString stylePattern(icu::DateFormat* made, const QString& fallback)
{
    std::unique_ptr<icu::DateFormat> style(made);
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(style.get());
    if (!simple)
        return fallback;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(pattern.getBuffer()), pattern.length());
}

} // namespace

struct PVLDateFormatter::Format
{
    std::unique_ptr<icu::SimpleDateFormat> icu;
};

PVLDateFormatter::PVLDateFormatter(const QString& pattern, const QString& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icuLocale(locale), status);
    if (U_FAILURE(status)) {
        PVLLog("TB", "date pattern %1 cannot be used: %2", pattern, QString::fromLatin1(u_errorName(status)));
        return;
    }
    m_format = std::make_unique<Format>();
    m_format->icu = std::move(format);
}

PVLDateFormatter::~PVLDateFormatter() = default;

bool PVLDateFormatter::setTimeZoneName(const QString& name)
{
    if (name.isEmpty())
        return false;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toIcu(name)));
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return false;
    if (m_format)
        m_format->icu->adoptTimeZone(zone.release());
    return true;
}

void PVLDateFormatter::setTimeZoneOffset(int seconds)
{
    if (m_format)
        m_format->icu->adoptTimeZone(new icu::SimpleTimeZone(seconds * 1000, icu::UnicodeString(u"GMT")));
}

QString PVLDateFormatter::format(double secondsSince1970) const
{
    if (!m_format)
        return {};
    icu::UnicodeString out;
    m_format->icu->format(UDate(secondsSince1970 * 1000.0), out);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.getBuffer()), out.length());
}

QString PVLDateFormatter::shortTimePattern(const QString& locale)
{
    return stylePattern(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, patternLocale(locale)),
                        QStringLiteral("HH:mm"));
}

QString PVLDateFormatter::shortDatePattern(const QString& locale)
{
    return stylePattern(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, patternLocale(locale)),
                        QStringLiteral("yyyy-MM-dd"));
}

QString PVLDateFormatter::preferredLocale()
{
    const QString override = pvl::UserDefaults::standard().stringForKey(QStringLiteral("PVLLanguageOverride"));
    if (!override.isEmpty())
        return override;
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QStringLiteral("en") : languages.first();
}
