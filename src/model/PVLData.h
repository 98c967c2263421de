#pragma once

#include "model/vocabulary/PVLRichText.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class Gesture;
class KeySequence;

namespace pvl {

class PVLPluginRegistry;

// One item of a legacy trigger-picker menu. The legacy window turns the list into its
// popup menu.
struct PVLMenuItem
{
    enum class Kind
    {
        Item,
        Separator,
        Title
    };

    Kind kind = Kind::Item;
    qint64 tag = 0;
    QString title;
    int indentationLevel = 0;
    bool enabled = true;
    bool hidden = false;
    bool stateOn = false;
    QString imageName; // an image of PVLData::imageNamed(), or empty

    bool operator==(const PVLMenuItem&) const = default;
};

// What a user-default key of the preset whitelist steers beyond the program's own
// behaviour. A preset import applies such keys only after the user agreed.
enum class PVLSettingReach
{
    Local,
    ShellCommand,
    NetworkListener,
    URL,
    PluginRegistry
};

// Services of higher layers that the vocabulary asks for. The application installs its
// implementation; until then (and in tests) these defaults answer.
class PVLDataServices
{
public:
    virtual ~PVLDataServices() = default;

    // Display text of a keyboard-shortcut binding string ("55,56,0").
    virtual QString keyCodeDisplayText(const QString& binding) const { return binding; }
    // Readable form of a custom tap sequence configuration.
    virtual QString tapSequenceDisplayText(const QString& configuration) const { return configuration; }
    // Plain text of an archived attributed string; nothing when the data is no archive.
    virtual std::optional<QString> attributedStringPlainText(const QByteArray& data) const { return {}; }
    // Display text of a key sequence.
    virtual QString keySequenceDisplayText(const KeySequence* sequence) const { return {}; }
    // Path of the application with that bundle identifier, or empty when unknown.
    virtual QString applicationPathForBundleIdentifier(const QString& bundleIdentifier) const { return {}; }
    // The application state's system-generation flags.
    virtual bool runningOnElCapitan() const { return true; }
    virtual bool runningOnMojave() const { return true; }
    // Palette of the first open preferences window (or the main window), when one is open.
    virtual std::optional<QPalette> preferencesWindowPalette() const { return {}; }
};

// The vocabulary of the configuration: trigger classes, trigger type names, action
// names, descriptions, icons, picker menus and the fixed lists. Stateless: every call
// builds its answer from constant tables, its arguments, the user defaults and the
// installed services. Used on the main thread.
class PVLData
{
public:
    PVLData() = delete;

    // --- services of higher layers (not owned; null restores the defaults) ---
    static void setServices(const PVLDataServices* services);
    static const PVLDataServices& services();
    static void setPluginRegistry(const PVLPluginRegistry* registry);
    static const PVLPluginRegistry* pluginRegistry();

    // --- trigger classes ---
    static QMap<qint64, QString> getTriggerTypeMapping();
    static QHash<QString, qint64> getReverseTriggerTypeMapping();
    static QString getTriggerDescriptionStringForTriggerType(qint64 triggerClass);

    // --- trigger type names ---
    static QString getGestureNameForID(qint64 type, bool newPrefs = false);
    static QString getEnglishGestureNameForID(qint64 type, bool newPrefs);
    static bool isWidget(qint64 type);
    static bool isTouchBarGesture(qint64 type);

    // --- names of trigger rows (a null row reads as type 0, class 0) ---
    static QString gestureNameForGesture(const Gesture* gesture, bool newPrefs = false);
    static QString gestureNameForGestureUseID(const Gesture* gesture, std::optional<qint64> useID,
                                              bool newPrefs = false);
    static QString getGestureNameForMouseButton(const Gesture* gesture);

    // --- action names and the one-line summary of what a row does ---
    // The name on screen; modifier keys in it are named as this keyboard's keys.
    static QString getActionNameForID(qint64 action);
    // The stored name, as searches and exports know it.
    static QString getEnglishActionNameForID(qint64 action);
    static QString actionNameForGesture(const Gesture* gesture, bool newPrefs = false);

    // --- descriptions of trigger rows ---
    static QString gestureDescriptionForGesture(const Gesture* gesture, bool newPrefs = false);
    static PVLRichText newGestureDescriptionForGesture(const Gesture* gesture, bool includeModifiers = true,
                                                       bool includePlacement = true, bool includeEnabledState = true,
                                                       const std::optional<QFont>& font = std::nullopt);
    static PVLRichText gestureAttachmentsForGesture(const Gesture* gesture,
                                                    const std::optional<QFont>& font = std::nullopt);
    static PVLRichText getDetailDescriptionForTrigger(const Gesture* gesture,
                                                      const std::optional<QFont>& font = std::nullopt);

    // --- enabled state ---
    // The attribute that switches rows of a trigger class on and off (none: always on).
    enum class EnabledFlag
    {
        None,
        EnabledNew,
        IsEnabled
    };
    static EnabledFlag enabledFlagForClass(qint64 triggerClass);
    static bool enabledStateForGesture(const Gesture* gesture);
    // Switches the row on or off through its class's attribute; nothing for a class
    // that has none.
    static void setEnabledStateForGesture(Gesture* gesture, bool enabled);
    static QImage imageForEnabledStateForGesture(const Gesture* gesture);
    static std::optional<PVLRichText> enabledStateAttachmentForGesture(const Gesture* gesture);

    // --- configured rows ---
    static bool triggerHasActionConfigured(const Gesture* gesture);
    static bool isConfiguredTrigger(const Gesture* gesture);

    // --- modifier symbols ---
    static QString getModifierKeyForID(qint64 mask);
    // The first choice of a Touch Bar item's modifier visibility, naming the modifier keys.
    static QString modifierVisibilityTitle();
    static std::optional<PVLRichText> getModifierAttachmentsForBitmask(qint64 mask, qint64 keyCode);
    // NO for keys that carry the fn flag by themselves (function, arrow, navigation,
    // volume keys): they show no fn icon.
    static bool isAllowedFN(qint64 keyCode);
    // The virtual key codes of those keys, shared with the shortcut matching and the
    // start-up fn update of stored shortcuts.
    static const QList<qint64>& keyCodesCarryingFn();

    // --- Touch Bar placement ---
    static std::optional<PVLRichText> getTouchbarPlacement(qint64 placement);
    static QImage imageForTouchBarPlacement(qint64 placement);

    // --- HUD of a fired trigger, preview pictures ---
    static QImage getHUDImageForGesture(const Gesture* gesture);
    static QColor getFillColorForGesture(const Gesture* gesture);
    static QString hudImageNameForType(qint64 type);
    static QColor fillColorForType(qint64 type);
    static qint64 getDirectionForGestureID(qint64 type);
    static QImage getPreviewImageForID(qint64 type);

    // --- images (stand-ins drawn from the image name; null for an unknown name) ---
    static QImage imageNamed(const QString& name);

    // --- legacy picker menus ---
    static PVLMenuItem gestureItemWithTag(qint64 type);
    static PVLMenuItem titleItemWithTitle(const QString& title);
    static QList<PVLMenuItem> otherTriggersMenuArray();
    static QList<PVLMenuItem> trackpadMenuArray();
    static QList<PVLMenuItem> magicMouseMenuArray();
    static QList<PVLMenuItem> remoteMenuArray();

    // --- small services ---
    static QString truncateString(const QString& text, qint64 maxChars, bool removeNewLines = false,
                                  qint64 numberOfLines = 0);
    static bool isDarkMode(const QPalette* viewPalette = nullptr);
    static QString getNameForWindowSnappingPosition(qint64 position);

    // --- fixed lists ---
    static QStringList allowedExportImportKeys();
    static PVLSettingReach reachOfExportImportKey(const QString& key);
    static QStringList exportImportKeysNeedingConsent();
    static QMap<QString, QString> twoDigitLanguageCodes();
    static QStringList timeZoneStrings();
    static void saveColorStringToRecentlyUsed(const QVariant& colorString);
};

} // namespace pvl
