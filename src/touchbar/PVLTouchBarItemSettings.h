#pragma once

#include "platform/core/NotificationCenter.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class Gesture;

// The item settings of one Touch Bar trigger: the JSON object kept in its trait's
// `bezierPath`, read with the value every key takes when it is missing. Settings travel
// in presets, so nothing here trusts them: a value of the wrong kind reads as missing,
// numbers that are not finite read as missing, and widths and sizes are held to what
// fits on the bar.
class PVLTouchBarItemSettings
{
public:
    // The bar: 1085 points wide, 30 high; icons are given in pixels at twice that.
    static constexpr double kBarWidth = 1085;
    static constexpr double kBarHeight = 30;
    static constexpr double kMaxIconWidthPixels = 2 * kBarWidth;
    static constexpr double kMaxIconHeightPixels = 2 * kBarHeight;

    PVLTouchBarItemSettings() = default;
    explicit PVLTouchBarItemSettings(const QVariantMap& json) : m_json(json) { }

    // The object of a row: empty for a row without trait or settings; data that does not
    // parse, or parses to something other than an object, is logged ("TB", "error %@")
    // and read as empty. JSON nulls are dropped.
    static QVariantMap parse(const Gesture* row);
    static QVariantMap parse(const QByteArray& data);
    // The row's settings after a change notice for `uniqueIdentifier`: none when the notice
    // is not the row's or its trait holds no settings data.
    static std::optional<QVariantMap> reloaded(const Gesture* row, const QString& uniqueIdentifier);
    static PVLTouchBarItemSettings of(const Gesture* row) { return PVLTouchBarItemSettings(parse(row)); }

    const QVariantMap& json() const { return m_json; }
    bool contains(const QString& key) const { return m_json.contains(key); }

    // ---- what the build and the button set-up read
    // 0 scroll area, 1 left area, 2 right area; other values: not placed.
    qint64 placement() const;
    // Gap after the item (points); a present 0 is no gap.
    double freeSpaceAfterButton() const;
    bool onlyShowIcon() const;
    // Icon size in pixels; 0 when unset (zero or less), for the caller's default.
    double iconWidth() const;
    double iconHeight() const;
    // Font size of the title; unset: none.
    std::optional<double> buttonFontSize() const;
    double cornerRadius() const;
    qint64 applyCornerRadiusTo() const;
    // The item's background as an opaque colour; invalid when unset or not a colour.
    QColor buttonColor() const;
    // The background the item shows: its own, else the default colour of the user
    // defaults (with alpha), else white 0.23.
    QColor effectiveButtonColor() const;
    // The title colour; invalid when unset or not a colour.
    QColor fontColor() const;
    bool alwaysShowButton() const;
    bool runScriptOnInit() const;
    bool keepGroupOpenWhileSwitchingApps() const;
    QString longPressActionName() const;

    // ---- what the button reads when it lays itself out
    std::optional<double> fontSizeLine2() const;
    // The paragraph alignment's stored value (1 left ... 5 natural); unset: none.
    std::optional<qint64> textAlignment() const;
    bool useFixedWidth() const;
    double buttonWidth() const;
    double itemPadding() const;
    // The inline icon's offset and height (defaults 6 and 22).
    double iconTextOffset() const;
    double inlineIconHeight() const;

    // ---- typed reads of any key
    // A JSON number (or truth value) that is finite; none for anything else.
    std::optional<double> number(const QString& key) const;
    // JSON true/false or a number (non-zero is true); anything else reads false.
    bool truth(const QString& key) const;
    // A string; none for anything else.
    std::optional<QString> string(const QString& key) const;
    // A colour string of at least three numbers, opaque; invalid otherwise.
    QColor colour(const QString& key) const;

    // ---- the writer rule of the item's form
    // Starts from the stored object, overwrites the keys that the form shows, keeps
    // every other key, and for plug-in items (type 657) adds each form value whose key
    // begins with "plugin_var_". Stores the object in the row's trait (made when absent)
    // and then tells the bar ("PVLTouchBarItemShouldUpdateJSON" with the trigger's
    // uniqueIdentifier), so the item is rebuilt from the stored settings.
    static void write(Gesture* row, const QVariantMap& formValues, const QStringList& shownKeys);
    // Calls fn with the trigger's uniqueIdentifier whenever an item's settings changed,
    // as long as the returned observer lives.
    static pvl::ScopedObserver observeChanges(std::function<void(const QString& uniqueIdentifier)> fn);

private:
    QVariantMap m_json;
};
