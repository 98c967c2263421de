#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QCoreApplication;

// The language and region pop-ups of the "Basic" and "User Interface" pages: the
// language of the program's texts from the next start ("AppleLanguages") and the locale
// used when dates and times are formatted ("PVLLanguageOverride").
namespace PVLLanguageRegion {

// The language code of a language item's tag; empty for the system-language item (-1)
// and any other tag.
QString languageCodeForTag(int tag);
// The tag the stored first language selects; nothing (the layout's choice stays) for a
// code that no item has. -1 when there is no entry at all.
std::optional<int> tagForStoredLanguages(const QStringList& languages);

// Fills the language pop-up (items tagged -1 to 3) and selects by "AppleLanguages".
void setUpLanguageButton(QComboBox* button);
// Stores the chosen item's language, or removes the program's own entry for the system
// language; writes the defaults out at once.
void changeLanguage(int tag);

// The locale identifiers of the system (ICU), sorted by their lower-cased form.
QStringList availableLocaleIdentifiers();
// Builds the region menu: "System Settings", then "<id> (<display name>)" per locale,
// each item's data its identifier; selects by regionIndexToSelect() with
// "PVLLanguageOverride" and the first preferred language.
void setUpRegionButton(QComboBox* button, const QString& preferredLanguage);
// Index of the region item to select: the stored override, else the preferred language
// (with or without its region part), else the "System Settings" item, the region the
// program then follows; -1 only without such an item. Identifiers compare in any case
// and with "-" or "_". identifiers: the items' data in order (empty for the "System
// Settings" item).
int regionIndexToSelect(const QStringList& identifiers, const QString& storedOverride,
                        const QString& preferredLanguage);
// Stores the item's identifier lower-cased; an empty one removes the key.
void changeRegion(const QString& identifier);

// At start: installs the translations of the first stored language ("AppleLanguages"),
// Qt's own and the program's where they exist; nothing for the system order or English.
// Answers the language installed (empty for none).
QString installTranslations(QCoreApplication& app);

// Wires both pop-ups to their actions.
void connectButtons(QComboBox* language, QComboBox* region);

} // namespace PVLLanguageRegion
