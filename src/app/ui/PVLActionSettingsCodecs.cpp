/*
 * Translates action settings between their stored text and typed values: a mouse click as digits
 * followed by modifiers, a colour as comma-separated numbers, HUD settings as JSON, and preset
 * choices as a JSON object of numbers. The functions keep no state. The HUD reader uses the colour
 * parser to decide whether a background is usable, and masterIdentifier works on the list that
 * entries returns.
 */
#include "app/ui/PVLActionSettingsCodecs.h"

#include "app/ui/PVLValueStrings.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

// ---- custom click ------------------------------------------------------------------------

namespace {

// The digit at index i of the text; 0 when the text is shorter or the character is no
// digit.
int digitAt(const QString& text, int i)
{
    return i < text.size() && text.at(i).isDigit() ? text.at(i).digitValue() : 0;
}

} // namespace

namespace PVLCustomClick {

// The first three characters stand for left, middle and right, and the rest is the modifier
// number. Right is tested first and wins over middle, which wins over left. "2005" reads as a
// double left click with modifiers 5; an empty text falls through to a single left click.
Click fromString(const QString& launchPath)
{
    Click click;
    if (digitAt(launchPath, 2) != 0) {
        click.clickType = Right;
    } else if (digitAt(launchPath, 1) != 0) {
        click.clickType = Middle;
    } else {
        const int n = digitAt(launchPath, 0);
        click.clickType = n == 2 ? LeftDouble : n == 3 ? LeftTriple : Left;
    }
    click.modifiers = PVLValueStrings::integerValue(launchPath.mid(3));
    return click;
}

// Writes the form fromString reads: a right click with modifiers 12 becomes "00112", a triple left
// click with none "3000".
QString toString(int clickType, qint64 modifiers)
{
    const int leftClicks = clickType == LeftTriple ? 3 : clickType == LeftDouble ? 2 : clickType == Left ? 1 : 0;
    return QStringLiteral("%1%2%3%4")
        .arg(leftClicks)
        .arg(clickType == Middle ? 1 : 0)
        .arg(clickType == Right ? 1 : 0)
        .arg(modifiers);
}

QString modifierText(const QString& launchPath)
{
    return launchPath.size() > 3 ? launchPath.mid(3) : QString();
}

} // namespace PVLCustomClick

// ---- colour strings ----------------------------------------------------------------------

namespace PVLColorString {

// "10, 20, 30" gives 10, 20, 30 and an alpha of 255. A wrong number of parts or one bad part
// rejects the whole text.
std::optional<RGBA> components(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    RGBA rgba{0, 0, 0, 255};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        rgba[size_t(i)] = parts.at(i).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(rgba[size_t(i)]))
            return std::nullopt;
    }
    return rgba;
}

QString fromComponents(const RGBA& rgba)
{
    return QString::asprintf("%f, %f, %f, %f", rgba[0], rgba[1], rgba[2], rgba[3]);
}

} // namespace PVLColorString

// ---- HUD ---------------------------------------------------------------------------------

PVLHUDSettings PVLHUDSettings::formDefaults()
{
    PVLHUDSettings s;
    s.background = QStringLiteral("38.719535, 38.720697, 38.720067, 213.662109");
    s.duration = 0.9;
    return s;
}

PVLHUDSettings PVLHUDSettings::sheetDefaults()
{
    PVLHUDSettings s;
    // Gives "25.500000, 25.500000, 25.500000, 173.400000", since the stored components run on a
    // scale of 255.
    s.background = PVLColorString::fromComponents({0.1 * 255, 0.1 * 255, 0.1 * 255, 0.68 * 255});
    s.duration = 0.9;
    return s;
}

// Starts from the defaults and replaces each field only when its value is usable, so one bad field
// does not cost the others. Text that is no JSON object returns the defaults unchanged.
PVLHUDSettings PVLHUDSettings::fromJSON(const QString& launchPath, const PVLHUDSettings& defaults)
{
    PVLHUDSettings s = defaults;
    const QJsonDocument doc = QJsonDocument::fromJson(launchPath.toUtf8());
    if (!doc.isObject())
        return s;
    const QJsonObject o = doc.object();
    if (o.value(kTitle).isString())
        s.title = o.value(kTitle).toString();
    if (o.value(kDetail).isString())
        s.detail = o.value(kDetail).toString();
    const QString background = o.value(kBackground).toString();
    // A missing or non-string background arrives here as an empty text, which has too few parts,
    // so the default stays. An accepted text is kept as written.
    if (PVLColorString::components(background))
        s.background = background;
    const QJsonValue duration = o.value(kDuration);
    if (duration.isDouble() && std::isfinite(duration.toDouble()))
        s.duration = duration.toDouble();
    const QJsonValue direction = o.value(kSlideDirection);
    if (direction.isDouble() || direction.isBool())
        s.slideDirection = PVLValueStrings::integerValue(direction);
    return s;
}

// Writes all the fields, including those equal to a default, so the text does not depend on which
// defaults a later fromJSON is given.
QString PVLHUDSettings::toJSON() const
{
    QJsonObject o;
    o.insert(kTitle, title.isNull() ? QString(QLatin1String("")) : title);
    o.insert(kDetail, detail.isNull() ? QString(QLatin1String("")) : detail);
    o.insert(kBackground, background);
    o.insert(kDuration, duration);
    o.insert(kSlideDirection, slideDirection);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// ---- preset choices ----------------------------------------------------------------------

namespace PVLPresetChoice {

QList<std::pair<QString, qint64>> entries(const QString& json)
{
    QList<std::pair<QString, qint64>> out;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return out;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonValue v = it.value();
        // A value that is neither number nor boolean keeps its key and counts as 0.
        out.append({it.key(), v.isDouble() || v.isBool() ? PVLValueStrings::integerValue(v) : 0});
    }
    return out;
}

// The last entry with value 2 wins: a = 2, b = 2 gives "b". Without such an entry the result is a
// null string.
QString masterIdentifier(const QList<std::pair<QString, qint64>>& entries)
{
    QString master;
    for (const auto& [identifier, value] : entries)
        if (value == 2)
            master = identifier;
    return master;
}

} // namespace PVLPresetChoice
