#pragma once

#include <QString>

#include <memory>
#include <optional>

// A date formatter for the widgets: Unicode date patterns ("EEEE d. MMMM, HH:mm") in a
// locale and a time zone, through ICU. Any pattern is accepted: one that ICU refuses
// formats as the empty text (and is logged once). Main thread.
class PVLDateFormatter
{
public:
    // locale: a language identifier ("de", "en-US", "de_DE"); one that ICU has no names of
    // months for ("C", an unknown language) formats in English.
    PVLDateFormatter(const QString& pattern, const QString& locale);
    ~PVLDateFormatter();
    PVLDateFormatter(const PVLDateFormatter&) = delete;
    PVLDateFormatter& operator=(const PVLDateFormatter&) = delete;

    // A zone by its name ("Asia/Tokyo"); false (and the zone left as it was) when the
    // name is unknown.
    bool setTimeZoneName(const QString& name);
    // A fixed offset from GMT in seconds.
    void setTimeZoneOffset(int seconds);

    // The time (seconds since 1970 UTC) in the pattern.
    QString format(double secondsSince1970) const;

    // The locale's pattern of the short time style without a date ("HH:mm", "h:mm a").
    static QString shortTimePattern(const QString& locale);
    // The locale's pattern of the short date style without a time ("dd.MM.yy", "M/d/yy").
    static QString shortDatePattern(const QString& locale);
    // The locale the widgets format in: the user default "PVLLanguageOverride" when it
    // holds a value, else the user's first preferred language.
    static QString preferredLocale();

private:
    struct Format;
    std::unique_ptr<Format> m_format;
};
