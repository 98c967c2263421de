/*
 * Fills the two pop-ups, one from a fixed language table and one from ICU's locale list, and keeps
 * each choice under its own defaults key. connectButtons() fills and selects both boxes before it
 * connects them; from then on a choice by the user goes to changeLanguage() or changeRegion().
 * installTranslations() reads the language key when it is called at start, so a newly chosen
 * language does not alter the translators already installed.
 */
#include "preferences/settings/PVLLanguageRegion.h"

#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <unicode/uloc.h>

#include <algorithm>
#include <optional>

namespace {

const QString kLanguagesKey = QStringLiteral("AppleLanguages");
const QString kOverrideKey = QStringLiteral("PVLLanguageOverride");

struct LanguageItem
{
    int tag;
    const char* code;
    const char* title;
};

// The rows stand in the order of the pop-up, and each tag becomes its item's data. The empty code
// marks the system item, whose title is localized; the others show their own names as written.
constexpr LanguageItem kLanguages[] = {
    {-1, "", "System Language"}, {0, "en", "English"}, {1, "de", "Deutsch"},
    {2, "zh-hans", "简体中文"},  {3, "ja", "日本語"},
};

QString displayName(const QByteArray& id, const QByteArray& displayLocale)
{
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(id.constData(), displayLocale.constData(), buffer, 256, &status);
    // A name too long for the buffer is reported as a failure, and the plain identifier is shown
    // instead.
    if (U_FAILURE(status) || length <= 0)
        return QString::fromLatin1(id);
    // The length is passed on because a name of exactly 256 units leaves no room for a terminating
    // null, which ICU reports as a mere warning.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), std::min(length, int32_t(256)));
}

} // namespace

namespace PVLLanguageRegion {

QString languageCodeForTag(int tag)
{
    for (const LanguageItem& item : kLanguages)
        if (item.tag == tag)
            return QString::fromUtf8(item.code);
    return {};
}

std::optional<int> tagForStoredLanguages(const QStringList& languages)
{
    if (languages.isEmpty())
        return -1;
    // The comparison is exact: "de" gives 1, while "de-DE" or "DE" gives nothing. The test of the
    // tag keeps an empty first entry from matching the system item's empty code.
    for (const LanguageItem& item : kLanguages)
        if (item.tag >= 0 && languages.first() == QLatin1String(item.code))
            return item.tag;
    return std::nullopt;
}

void setUpLanguageButton(QComboBox* button)
{
    button->clear();
    for (const LanguageItem& item : kLanguages)
        button->addItem(item.tag < 0 ? pvl::localizedString(item.title) : QString::fromUtf8(item.title), item.tag);
    const auto tag = tagForStoredLanguages(pvl::UserDefaults::standard().stringArrayForKey(kLanguagesKey));
    // For a stored code without an item the box stays on its first item, which Qt selects when an
    // empty box receives it.
    if (tag)
        button->setCurrentIndex(button->findData(*tag));
}

void changeLanguage(int tag)
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    const QString code = languageCodeForTag(tag);
    // A tag that no item has, such as 9, also yields an empty code and removes the entry just as
    // -1 does.
    if (code.isEmpty())
        defaults.removeObjectForKey(kLanguagesKey);
    else
        defaults.setObject(kLanguagesKey, QStringList{code});
    defaults.synchronize();
}

QStringList availableLocaleIdentifiers()
{
    QStringList ids;
    const int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i)
        ids << QString::fromLatin1(uloc_getAvailable(i));
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return ids;
}

int regionIndexToSelect(const QStringList& identifiers, const QString& storedOverride, const QString& preferredLanguage)
{
    // "en-US", "en_us" and "EN_US" name the same region.
    const auto same = [](const QString& a, const QString& b) {
        // An empty string matches nothing here. Otherwise a missing override would match the empty
        // identifier of the "System Settings" item, and the preferred language would not be tried.
        return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
    };
    const auto indexOf = [&](QString wanted) {
        // Works on its own copy, taken by value, so the caller's string keeps its hyphens.
        wanted.replace(QLatin1Char('-'), QLatin1Char('_'));
        for (int i = 0; i < identifiers.size(); ++i)
            if (same(QString(identifiers[i]).replace(QLatin1Char('-'), QLatin1Char('_')), wanted))
                return i;
        return -1;
    };
    // Each step runs only if the one before found nothing. With the identifiers "", "de", "de_DE"
    // and no override, the preferred "de-AT" is first sought as "de_AT", which is absent, then as
    // "de", which gives index 1.
    int index = indexOf(storedOverride);
    if (index < 0)
        index = indexOf(preferredLanguage);
    // A preferred language with a region the menu lacks: the language alone.
    if (index < 0)
        index = indexOf(preferredLanguage.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0));
    // Without a region of its own the program follows the system's: that item.
    if (index < 0)
        index = int(identifiers.indexOf(QString()));
    return index;
}

void setUpRegionButton(QComboBox* button, const QString& preferredLanguage)
{
    button->clear();
    button->addItem(pvl::localizedString("System Settings"));
    const QByteArray current = QLocale().name().toLatin1();
    // Starts with an empty entry for the "System Settings" item, so that positions in this list
    // equal positions in the menu; both must grow together in the loop.
    QStringList identifiers{QString()};
    for (const QString& id : availableLocaleIdentifiers()) {
        button->addItem(QStringLiteral("%1 (%2)").arg(id, displayName(id.toLatin1(), current)), id);
        identifiers << id;
    }
    button->setCurrentIndex(
        regionIndexToSelect(identifiers, pvl::UserDefaults::standard().stringForKey(kOverrideKey), preferredLanguage));
}

void changeRegion(const QString& identifier)
{
    // The "System Settings" item carries no data, so choosing it arrives here as an empty
    // identifier.
    if (identifier.isEmpty())
        pvl::UserDefaults::standard().removeObjectForKey(kOverrideKey);
    else
        pvl::UserDefaults::standard().setString(kOverrideKey, identifier.toLower());
}

QString installTranslations(QCoreApplication& app)
{
    const QString language = pvl::UserDefaults::standard().stringArrayForKey(kLanguagesKey).value(0);
    // A first language that is not in the table, such as "fr", installs nothing.
    if (language.isEmpty() || language == QLatin1String("en") || !tagForStoredLanguages({language}))
        return {};
    // Qt names Simplified Chinese "zh_CN"; the others by their two letters.
    const QString qtName = language == QLatin1String("zh-hans") ? QStringLiteral("zh_CN") : language;
    QString installed;
    const auto load = [&app, &installed, &language](const QString& file, const QString& folder) {
        // A translator that loads stays a child of the application and lives as long as it does;
        // one that fails is deleted at once.
        auto* translator = new QTranslator(&app);
        if (translator->load(file, folder) && QCoreApplication::installTranslator(translator)) {
            // Either file is enough, so the language is also reported when only one of the two
            // could be installed.
            installed = language;
            return;
        }
        delete translator;
    };
    load(QStringLiteral("qtbase_") + qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Loaded second on purpose of order: Qt asks the translator installed last first, so the
    // program's texts come before Qt's own.
    load(QStringLiteral("pivolan_") + qtName, QStringLiteral(":/translations"));
    return installed;
}

void connectButtons(QComboBox* language, QComboBox* region)
{
    setUpLanguageButton(language);
    setUpRegionButton(region, QLocale::system().uiLanguages().value(0));
    // The box serves as context object, so the connection ends with it. The signal comes from
    // choices by the user, so selecting an item in code writes nothing.
    QObject::connect(language, &QComboBox::activated, language,
                     [language](int index) { changeLanguage(language->itemData(index).toInt()); });
    QObject::connect(region, &QComboBox::activated, region,
                     [region](int index) { changeRegion(region->itemData(index).toString()); });
}

} // namespace PVLLanguageRegion
