/*
 * Turns the JSON bytes in a trigger's trait into typed, bounded settings and writes a form's
 * values back. The named getters go through number, truth, string or colour, which reject values
 * of the wrong kind; each getter then adds its own default and range. Reading works on a map
 * parsed earlier, so an instance does not see later changes to the trait. Writing merges into the
 * stored object, saves it and then posts a notice, which observeChanges passes on as an identifier
 * and reloaded can turn into a fresh map.
 */
#include "touchbar/PVLTouchBarItemSettings.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/VariantTypes.h"
#include "platform/store/ObjectContext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace Keys = PVLTouchBarItemSettingsKeys;

namespace {

constexpr qint64 kPluginItemType = 657;

QString key(const char* k)
{
    return QLatin1String(k);
}

// Keeps the sign, so offsets and gaps may be negative: with a limit of 30, -50 becomes -30. The
// limit must not be negative, or std::clamp gets its bounds in the wrong order.
double clampSigned(double v, double limit)
{
    return std::clamp(v, -limit, limit);
}

} // namespace

QVariantMap PVLTouchBarItemSettings::parse(const Gesture* row)
{
    const Trait* trait = row ? row->trait() : nullptr;
    return trait ? parse(trait->bezierPath()) : QVariantMap();
}

QVariantMap PVLTouchBarItemSettings::parse(const QByteArray& data)
{
    // Returns before the parser runs, so a row that simply has no settings is not logged as an
    // error.
    if (data.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        PVLLog("TB", "error %1", error.errorString());
        return {};
    }
    if (!doc.isObject()) {
        PVLLog("TB", "error %1", QStringLiteral("the item settings are not a JSON object"));
        return {};
    }
    QVariantMap out = doc.object().toVariantMap();
    // Dropping nulls makes contains() answer false for them, as for a missing key. erase already
    // returns the next entry, so the iterator is advanced only when nothing was removed. Nulls
    // nested inside a value are kept.
    for (auto it = out.begin(); it != out.end();) {
        if (!it.value().isValid() || it.value().isNull())
            it = out.erase(it);
        else
            ++it;
    }
    return out;
}

// No value and an empty map mean different things. Stored bytes such as "[]" are not empty but
// hold no object, so the result is a present, empty map, while a trait without bytes gives no
// value.
std::optional<QVariantMap> PVLTouchBarItemSettings::reloaded(const Gesture* row, const QString& uniqueIdentifier)
{
    if (!row || uniqueIdentifier.isEmpty() || row->uniqueIdentifier() != uniqueIdentifier)
        return std::nullopt;
    const Trait* trait = row->trait();
    if (!trait || trait->bezierPath().isEmpty())
        return std::nullopt;
    return parse(trait->bezierPath());
}

// The finite check matters to the callers: std::clamp passes a NaN through, and casting one to an
// integer is undefined.
std::optional<double> PVLTouchBarItemSettings::number(const QString& k) const
{
    const QVariant v = m_json.value(k);
    if (!pvl::isNumericValue(v))
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

bool PVLTouchBarItemSettings::truth(const QString& k) const
{
    const std::optional<double> n = number(k);
    return n && *n != 0;
}

std::optional<QString> PVLTouchBarItemSettings::string(const QString& k) const
{
    const QVariant v = m_json.value(k);
    // The type is compared exactly because toString() would also convert other kinds: a stored 5
    // reads as none here, not as "5".
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

QColor PVLTouchBarItemSettings::colour(const QString& k) const
{
    const std::optional<QString> s = string(k);
    if (!s)
        return {};
    const QStringList parts = s->split(QLatin1Char(','));
    if (parts.size() < 3)
        return {};
    // The first three parts must be finite numbers before the string goes to PVLColor. "10, 20,
    // 30" passes because the parts are trimmed; "10,,30" fails at its empty second part. Further
    // parts are not checked here.
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const double c = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(c))
            return {};
    }
    QColor c = PVLColor::colorWithRGBString(*s);
    return c.isValid() ? c : QColor();
}

qint64 PVLTouchBarItemSettings::placement() const
{
    const std::optional<double> n = number(Keys::kItemPlacement);
    // Clamped before the cast, since a double outside the range of qint64 has no defined result.
    // 1e300 becomes 1000 and -7 becomes -1; fractions are cut towards zero, so 1.9 reads as 1.
    return n ? qint64(std::clamp(*n, -1.0, 1000.0)) : 0;
}

double PVLTouchBarItemSettings::freeSpaceAfterButton() const
{
    // Missing gives 5 while a stored 0 stays 0. Negative gaps are allowed, down to -1085.
    return clampSigned(number(Keys::kFreeSpaceAfterButton).value_or(5), kBarWidth);
}

bool PVLTouchBarItemSettings::onlyShowIcon() const
{
    return truth(Keys::kOnlyShowIcon);
}

double PVLTouchBarItemSettings::iconWidth() const
{
    const double w = number(Keys::kItemIconWidth).value_or(0);
    // Zero and negative sizes count as unset, and larger ones are capped: 5000 becomes 2170.
    return w > 0 ? std::min(w, kMaxIconWidthPixels) : 0;
}

double PVLTouchBarItemSettings::iconHeight() const
{
    const double h = number(Keys::kItemIconHeight).value_or(0);
    return h > 0 ? std::min(h, kMaxIconHeightPixels) : 0;
}

std::optional<double> PVLTouchBarItemSettings::buttonFontSize() const
{
    const std::optional<double> n = number(Keys::kButtonFontSize);
    if (!n)
        return std::nullopt;
    return std::clamp(*n, 0.0, kBarHeight);
}

double PVLTouchBarItemSettings::cornerRadius() const
{
    // A stored 0 gives square corners; only a missing value takes the 6.
    return std::clamp(number(Keys::kButtonCornerRadius).value_or(6), 0.0, kBarHeight);
}

qint64 PVLTouchBarItemSettings::applyCornerRadiusTo() const
{
    const std::optional<double> n = number(Keys::kApplyCornerRadiusTo);
    return n ? qint64(std::clamp(*n, -1.0, 1000.0)) : 0;
}

QColor PVLTouchBarItemSettings::buttonColor() const
{
    return colour(Keys::kButtonColor);
}

QColor PVLTouchBarItemSettings::effectiveButtonColor() const
{
    const QColor own = buttonColor();
    if (own.isValid())
        return own;
    const QVariant fallback = pvl::UserDefaults::standard().objectForKey(key("PVLDefaultTouchBarButtonColor"));
    // A default that is not a string, or not a valid colour, falls through to the grey below, so a
    // broken preference still leaves a background.
    if (fallback.typeId() == QMetaType::QString) {
        const QColor c = PVLColor::colorWithRGBAString(fallback);
        if (c.isValid())
            return c;
    }
    // White 0.23, through the colour string and back, as the form stores it.
    return PVLColor::colorWithRGBAString(PVLColor::stringFromColor(QColor::fromRgbF(0.23f, 0.23f, 0.23f, 1.0f)));
}

QColor PVLTouchBarItemSettings::fontColor() const
{
    return colour(Keys::kFontColor);
}

bool PVLTouchBarItemSettings::alwaysShowButton() const
{
    return truth(Keys::kAlwaysShowButton);
}

bool PVLTouchBarItemSettings::runScriptOnInit() const
{
    return truth(Keys::kAppleScriptStringRunOnInit);
}

bool PVLTouchBarItemSettings::keepGroupOpenWhileSwitchingApps() const
{
    return truth(Keys::kKeepGroupOpenWhileSwitchingApps);
}

QString PVLTouchBarItemSettings::longPressActionName() const
{
    return string(Keys::kLongPressActionName).value_or(QString());
}

std::optional<double> PVLTouchBarItemSettings::fontSizeLine2() const
{
    const std::optional<double> n = number(Keys::kButtonFontSizeLine2);
    if (!n)
        return std::nullopt;
    return std::clamp(*n, 0.0, kBarHeight);
}

std::optional<qint64> PVLTouchBarItemSettings::textAlignment() const
{
    const std::optional<double> n = number(Keys::kButtonTextAlignment);
    // Unset is kept apart from a stored 0, so the caller can tell that no alignment was chosen.
    if (!n)
        return std::nullopt;
    return qint64(std::clamp(*n, -1.0, 1000.0));
}

bool PVLTouchBarItemSettings::useFixedWidth() const
{
    return truth(Keys::kButtonUseFixedWidth);
}

double PVLTouchBarItemSettings::buttonWidth() const
{
    return std::clamp(number(Keys::kButtonWidth).value_or(0), 0.0, kBarWidth);
}

double PVLTouchBarItemSettings::itemPadding() const
{
    return clampSigned(number(Keys::kItemPadding).value_or(0), kBarWidth);
}

double PVLTouchBarItemSettings::iconTextOffset() const
{
    return clampSigned(number(Keys::kIconTextOffset).value_or(6), kBarHeight);
}

// Reads the same key as iconHeight() under other rules: unset gives 22 instead of 0, and the cap
// is 30 instead of 60. A stored 44 is therefore 44 there and 30 here.
double PVLTouchBarItemSettings::inlineIconHeight() const
{
    const std::optional<double> n = number(Keys::kItemIconHeight);
    return n ? std::clamp(*n, 0.0, kBarHeight) : 22;
}

void PVLTouchBarItemSettings::write(Gesture* row, const QVariantMap& formValues, const QStringList& shownKeys)
{
    if (!row)
        return;
    // Starting from the parsed object keeps the keys the form does not show. Stored data that does
    // not parse counts as empty, so this save replaces it.
    QVariantMap json = parse(row);
    for (const QString& k : shownKeys) {
        // A shown key without a form value keeps its stored value instead of being cleared.
        if (formValues.contains(k))
            json.insert(k, formValues.value(k));
    }
    if (row->gestureType() == kPluginItemType) {
        for (auto it = formValues.begin(); it != formValues.end(); ++it) {
            if (it.key().startsWith(Keys::kPluginVariablePrefix))
                json.insert(it.key(), it.value());
        }
    }
    // A new trait has to be inserted into the row's own context. Without a context the method ends
    // here, with nothing stored and no notice sent.
    Trait* trait = row->trait();
    if (!trait) {
        pvl::ObjectContext* context = row->managedObjectContext();
        if (!context)
            return;
        trait = context->insert<Trait>();
        row->setTrait(trait);
    }
    trait->setBezierPath(QJsonDocument(QJsonObject::fromVariantMap(json)).toJson(QJsonDocument::Compact));
    // The form keeps two of the keys in the trait too, where other readers look.
    const PVLTouchBarItemSettings stored(json);
    // The copy goes through the typed getter, so it can differ from the JSON: a form value of 5000
    // stays 5000 there, but the trait gets 1000. Keys that are not shown leave the trait's copies
    // alone.
    if (shownKeys.contains(Keys::kItemPlacement))
        trait->setItemPlacement(stored.placement());
    if (shownKeys.contains(Keys::kLongPressActionName))
        trait->setTrait(stored.longPressActionName());
    // Told after the data is stored: whoever rebuilds the item reads it from the trait.
    pvl::NotificationCenter::defaultCenter().post(QStringLiteral("PVLTouchBarItemShouldUpdateJSON"), nullptr,
                                                  {{QStringLiteral("object"), row->uniqueIdentifier()}});
}

// The identifier is read from the "object" entry that write() fills, so both must use the same
// notice name and key. A notice without that entry calls fn with an empty string, which reloaded()
// turns down.
pvl::ScopedObserver PVLTouchBarItemSettings::observeChanges(std::function<void(const QString&)> fn)
{
    auto& center = pvl::NotificationCenter::defaultCenter();
    return pvl::ScopedObserver(center,
                               center.addObserver(QStringLiteral("PVLTouchBarItemShouldUpdateJSON"), nullptr,
                                                  [fn = std::move(fn)](const pvl::Notification& n) {
                                                      fn(n.userInfo.value(QStringLiteral("object")).toString());
                                                  }));
}
