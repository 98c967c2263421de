#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// The stored settings of the pointer, HUD and preset actions, read and written in one
// place for the action form, its sheets and the legacy window's openers. The texts come
// from the action rows, which presets and scripts fill too: every reader takes wrong
// kinds and non-numbers as the writer's defaults and never fails.

// The click description of "Custom Click" (119) in launchPath: the number of left
// clicks (1, 2, 3; 0 for a middle or right click), "1" for a middle click, "1" for a
// right click, then the modifier flags as a decimal integer ("%ld%d%d%@").
namespace PVLCustomClick {

// The click types of the form's and the sheet's choice.
enum ClickType
{
    Left = 0,
    Middle = 1,
    Right = 2,
    LeftDouble = 3,
    LeftTriple = 4
};

struct Click
{
    int clickType = Left;
    qint64 modifiers = 0;
};

// A missing character counts as 0: a short (or nil) text is a left click without
// modifiers unless a character that is there says otherwise.
Click fromString(const QString& launchPath);
QString toString(int clickType, qint64 modifiers);
// The modifier flags as the sheet keeps them (decimal text; empty when none were stored).
QString modifierText(const QString& launchPath);

} // namespace PVLCustomClick

// The HUD object of "Show HUD Overlay" (254): a compact JSON object with five keys.
struct PVLHUDSettings
{
    static inline const QString kTitle = QStringLiteral("PVLActionHUDTitle");
    static inline const QString kDetail = QStringLiteral("PVLActionHUDDetail");
    static inline const QString kBackground = QStringLiteral("PVLActionHUDBackground");
    static inline const QString kDuration = QStringLiteral("PVLActionHUDDuration");
    static inline const QString kSlideDirection = QStringLiteral("PVLActionHUDSlideDirection");

    QString title;
    QString detail;
    QString background; // a colour string
    double duration = 0.9;
    qint64 slideDirection = 0;

    // What the action form writes for a new HUD action.
    static PVLHUDSettings formDefaults();
    // What the legacy HUD sheet writes for a new one: white 0.1 at alpha 0.68.
    static PVLHUDSettings sheetDefaults();

    // The stored object; a key that is missing or of the wrong kind (a background that is
    // no colour string, a duration that is no number), and every key of a text that is
    // no JSON object, takes the value of `defaults`.
    static PVLHUDSettings fromJSON(const QString& launchPath, const PVLHUDSettings& defaults);
    // Compact UTF-8 JSON of the five keys.
    QString toJSON() const;
};

// Colour strings as plain numbers, so a stored colour is written back exactly as read
// (a three-part string gains alpha 255).
namespace PVLColorString {

using RGBA = std::array<double, 4>;
std::optional<RGBA> components(const QString& text);
QString fromComponents(const RGBA& rgba);

} // namespace PVLColorString

// The preset choices of "Switch to Preset" (139) and "Toggle Presets" (258): a JSON
// object from preset identifiers to numbers or booleans, compared by their integer value
// (true is 1, false 0).
namespace PVLPresetChoice {

// The entries in the object's enumeration order; a value that is no number or boolean
// counts as 0. Empty for a text that is no JSON object.
QList<std::pair<QString, qint64>> entries(const QString& json);
// The identifier marked 2 (the last one when several are); empty without one.
QString masterIdentifier(const QList<std::pair<QString, qint64>>& entries);

} // namespace PVLPresetChoice
