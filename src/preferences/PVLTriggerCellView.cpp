// The trigger row cell: the choice of layout, texts, icons and colours per trigger, and
// the delegate that paints it with the row backgrounds of level one and level two.

#include "preferences/PVLTriggerCellView.h"

#include "app/PVLColor.h"
#include "app/ui/PVLFittedText.h"
#include "app/ui/PVLIconCatalogue.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Preset.h"
#include "model/Trait.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/archive/Archive.h"
#include "platform/core/UserDefaults.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariantAnimation>

#include <cmath>

namespace {

// These three are compared with Gesture::isTouchpad(), which returns a class number and not a yes
// or no. kPluginItemType below is compared with gestureType() instead, a separate numbering.
constexpr qint64 kKeyboardShortcutClass = 9;
constexpr qint64 kAllTrackpadsClass = 1;
constexpr qint64 kMagicMouseClass = 0;
constexpr qint64 kPluginItemType = 657;
constexpr int kOtherImageSide = 20;

// Trigger types with an icon of their own in the resources or the named images.
struct TypeIcon
{
    // Both ends belong to the range, so {644, 649} covers six types. Each entry sets either a
    // resource or an image name, and chooseIcon looks at the resource first.
    qint64 first;
    qint64 last;
    const char* resource; // a bundle resource path, or null
    const char* imageName; // a named image, or null
};
constexpr TypeIcon kTypeIcons[] = {
    {633, 633, "/Contents/Resources/icons/ioniconpng/md-clock.png", nullptr},
    {638, 638, "/Contents/Resources/icons/ioniconpng/ios-options.png", nullptr},
    {639, 639, "/Contents/Resources/icons/ioniconpng/ios-settings.png", nullptr},
    {642, 642, "/Contents/Resources/icons/batch/terminal.png", nullptr},
    {644, 649, "/Contents/Resources/icons/ioniconpng/ios-hand.png", nullptr},
    {652, 652, "/Contents/Resources/icons/linea/music_playlist.png", nullptr},
    {658, 659, nullptr, "basic_calendar"},
    {668, 668, "/Contents/Resources/icons/ioniconpng/md-clipboard.png", nullptr},
};

// The provider lives in a function so that it is built on first use, whatever the order of static
// initialization. It is empty until setPluginIconProvider is called, so it has to be tested before
// use.
std::function<QImage(const QString&)>& pluginIconProvider()
{
    static std::function<QImage(const QString&)> provider;
    return provider;
}

// Decoded resource and named images, by name: the same few files for every row.
QImage cachedImage(const QString& key, const std::function<QImage()>& load)
{
    // Entries are never dropped, and a null image is kept as well, so a file that cannot be loaded
    // is tried only once. Keys from different loaders share this map and must not collide, hence
    // the "picture:" and "other:" prefixes.
    static QHash<QString, QImage> cache;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QImage image = load();
    cache.insert(key, image);
    return image;
}

QFont withDelta(QFont font, double delta)
{
    // A font sized in pixels reports a point size of -1 and is left alone; adding the delta to it
    // would give a meaningless size.
    if (delta != 0 && font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + delta);
    return font;
}

// A picture of the icon catalogue drawn into 20 x 20 points at the screen's pixel ratio,
// so that it stays sharp when the interface is scaled; null for names it does not know.
QImage cataloguePicture(const QString& name)
{
    // The ratio is part of the cache key: a picture drawn for ratio 1 is not reused at ratio 2,
    // where it would look blurred.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    return cachedImage(QStringLiteral("picture:%1@%2").arg(name).arg(ratio), [&name, ratio] {
        return PVLIconCatalogue::image(PVLIconCatalogue::icon(name), QSize(kOtherImageSide, kOtherImageSide), ratio);
    });
}

// The image of the catalogue drawn whole into a 20 x 20 image: the vector picture where
// the icon catalogue knows the name, else the named image scaled.
QImage otherImage(const QString& name)
{
    const QImage picture = cataloguePicture(name);
    if (!picture.isNull())
        return picture;
    return cachedImage(QStringLiteral("other:") + name, [&name] {
        const QImage source = PVLImageHelpers::imageNamed(name);
        if (source.isNull())
            return QImage();
        QImage out(kOtherImageSide, kOtherImageSide, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is square whatever the source's shape, so a 40 x 20 picture is stretched to
        // 20 x 20.
        p.drawImage(QRectF(0, 0, kOtherImageSide, kOtherImageSide), source);
        return out;
    });
}

// A trigger without a picture of its own shows the picture of its kind of trigger.
void useTriggerClassPicture(const Gesture* trigger, PVLTriggerCellContent& cell)
{
    // Overwrites any source and name chosen before, so the cell describes the picture it really
    // shows.
    cell.iconSource = PVLTriggerCellContent::IconSource::TriggerClass;
    cell.iconName = PVLIconCatalogue::triggerClassPictureName(trigger->isTouchpad());
    cell.icon = cataloguePicture(cell.iconName);
    cell.iconCentered = true;
}

// The first rule that applies wins: the context's image for an "other" trigger without stored
// data, then stored icon data, the type table, the plugin provider and last the picture of the
// trigger's class. The last step reads cell.kind and cell.showFolder, so the layout has to be
// settled before the call.
void chooseIcon(const Gesture* trigger, const PVLTriggerCellContext& context, PVLTriggerCellContent& cell)
{
    using Source = PVLTriggerCellContent::IconSource;
    const qint64 type = trigger->gestureType();
    const QByteArray stored = trigger->icondata();
    if (trigger->isTouchpad() == PVLTriggerCellView::kOtherTriggersClass && stored.isEmpty()) {
        cell.iconSource = Source::OtherImage;
        cell.iconName = context.otherImages.value(type);
        // A type missing from otherImages gives an empty name and a null icon, which the test
        // below replaces with the class picture.
        cell.icon = cell.iconName.isEmpty() ? QImage() : otherImage(cell.iconName);
        cell.iconCentered = true;
        if (cell.icon.isNull())
            useTriggerClassPicture(trigger, cell);
        return;
    }
    if (!stored.isEmpty()) {
        // Icon data of an imported preset that is no image gives no icon.
        cell.iconSource = Source::StoredData;
        cell.icon = QImage::fromData(stored);
        return;
    }
    for (const TypeIcon& entry : kTypeIcons) {
        if (type < entry.first || type > entry.last)
            continue;
        if (entry.resource) {
            cell.iconSource = Source::Resource;
            // The catalogue is asked by base name: ".../ioniconpng/md-clock.png" becomes
            // "md-clock". The bundled file is read only when the catalogue has no such picture.
            cell.iconName = QLatin1String(entry.resource);
            // The file's name names the picture; the vector one where there is one.
            cell.icon = cataloguePicture(QFileInfo(cell.iconName).completeBaseName());
            if (cell.icon.isNull()) {
                const QString path = PVLTriggerCellView::resourcePath(cell.iconName);
                cell.icon = cachedImage(path, [&path] { return QImage(path); });
            }
        } else {
            cell.iconSource = Source::NamedImage;
            cell.iconName = QLatin1String(entry.imageName);
            cell.icon = cataloguePicture(cell.iconName);
            if (cell.icon.isNull())
                cell.icon = cachedImage(cell.iconName, [&cell] { return PVLImageHelpers::imageNamed(cell.iconName); });
        }
        return;
    }
    if (type == kPluginItemType) {
        cell.iconSource = Source::Plugin;
        cell.iconName = trigger->gestureConfig();
        // Without a provider the icon stays null while the source still says Plugin; the class
        // picture does not step in here.
        if (pluginIconProvider())
            cell.icon = pluginIconProvider()(cell.iconName);
        return;
    }
    // Separators, drawings (their preview) and groups (the folder) show something else.
    if (cell.kind != PVLTriggerCellContent::Kind::Separator && cell.kind != PVLTriggerCellContent::Kind::Drawing &&
        !cell.showFolder)
        useTriggerClassPicture(trigger, cell);
}

} // namespace

QString PVLTriggerCellContent::identifier() const
{
    // The switch has no default, so a Kind added without a case ends at the empty string below.
    switch (kind) {
    case Kind::Separator:
        return QStringLiteral("PVLSeparatorCellView");
    case Kind::Drawing:
        return QStringLiteral("PVLTriggerBezierPathCellView");
    case Kind::Group:
        return QStringLiteral("PVLGroupCellView");
    case Kind::Keyboard:
        return QStringLiteral("PVLKeyboardTriggerCellView");
    case Kind::WithoutDetails:
        return QStringLiteral("PVLTriggerCellWithoutDetails");
    }
    return {};
}

namespace PVLTriggerCellView {

double baseFontSizeDelta()
{
    // A setting that is absent or not a number converts to 0, which leaves the fonts at their base
    // size.
    return pvl::UserDefaults::standard().objectForKey(QStringLiteral("PVLNewUIBaseFontSize")).toDouble();
}

// Runs only the icon choice on a cell with its default layout. The result is neither inverted for
// the dark appearance nor aware that the trigger may be a separator, drawing or group.
QImage pictureForTrigger(const Gesture* trigger, const QHash<qint64, QString>& otherImages)
{
    PVLTriggerCellContext context;
    context.otherImages = otherImages;
    PVLTriggerCellContent cell;
    chooseIcon(trigger, context, cell);
    return cell.icon;
}

void setPluginIconProvider(std::function<QImage(const QString&)> provider)
{
    // Plugin icons are not cached in this code, so a new provider takes effect for the next cell
    // built; cells built earlier keep their image.
    pluginIconProvider() = std::move(provider);
}

QString resourcePath(const QString& bundlePath)
{
    // "/Contents/Resources/icons/batch/terminal.png" becomes
    // ":/Resources/icons/batch/terminal.png" in Qt's resource system. A path with another
    // beginning yields an empty string.
    static const QString prefix = QStringLiteral("/Contents/Resources/");
    if (!bundlePath.startsWith(prefix))
        return {};
    return QStringLiteral(":/Resources/") + bundlePath.mid(prefix.size());
}

// Accepts three or four comma-separated finite numbers before handing the string on for
// conversion. "1,0.5,0" passes; "1,,0", "1,0" and "nan,0,0" give an invalid colour, which callers
// test with isValid() to fall back to another one.
QColor colorFromString(const QString& colorString)
{
    const QStringList parts = colorString.split(QLatin1Char(','));
    if (parts.size() != 3 && parts.size() != 4)
        return {};
    for (const QString& part : parts) {
        bool ok = false;
        const double v = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return {};
    }
    return PVLColor::colorWithRGBAStringX(QVariant(colorString));
}

std::optional<QPainterPath> drawingPathFromData(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    // A program started since the drawing was stored may not know the path type yet.
    pvl::Archive::registerTypesForReading<QPainterPath>();
    bool ok = false;
    const QVariant root = pvl::Archive::unarchiveObjectWithData(data, &ok);
    if (!ok)
        return std::nullopt;
    // The archive may hold the path itself or a list that begins with it. Any other content counts
    // as no drawing, just like empty or unreadable data.
    if (root.metaType() == QMetaType::fromType<QPainterPath>())
        return root.value<QPainterPath>();
    if (root.metaType() == QMetaType::fromType<QVariantList>()) {
        const QVariantList list = root.toList();
        if (!list.isEmpty() && list.first().metaType() == QMetaType::fromType<QPainterPath>())
            return list.first().value<QPainterPath>();
    }
    return std::nullopt;
}

void paintDrawingPath(QPainter& painter, const QPainterPath& path, const QRectF& area)
{
    if (path.isEmpty())
        return;
    const QRectF b = path.boundingRect();
    // The smaller ratio wins, so the drawing fits both ways without distortion. The floor of 1
    // prevents a division by zero for a straight line: a path of 100 x 0 in an area of 20 x 20
    // gets min(0.2, 20) = 0.2.
    const double scale = std::min(area.width() / std::max(1.0, b.width()), area.height() / std::max(1.0, b.height()));
    QTransform t;
    // The steps act on the path in reverse order: its centre moves to the origin, it is scaled,
    // then it moves to the area's centre. The path is mapped instead of the painter, so the pen
    // stays 1.5 wide at every scale.
    t.translate(area.center().x(), area.center().y());
    t.scale(scale, scale);
    t.translate(-b.center().x(), -b.center().y());
    painter.setPen(QPen(QColor(220, 40, 40), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(t.map(path));
}

QImage invertedIcon(const QImage& icon)
{
    QImage out = icon.convertToFormat(QImage::Format_ARGB32);
    // InvertRgb leaves the alpha channel alone: a black glyph turns white and its transparent
    // surroundings stay transparent. The work is done on a copy, so the caller's icon is
    // unchanged.
    out.invertPixels(QImage::InvertRgb);
    return out;
}

pvl::PVLRichText detailStringForTrigger(const Gesture* trigger, const QFont& font)
{
    pvl::PVLRichText text;
    // A group's line counts its direct children, for example "Items in Group: 3". Other triggers
    // show their own description or, when that is empty, a dash, so the text returned is never
    // empty.
    if (trigger && trigger->gestureType() == kGroupType) {
        text = pvl::PVLRichText(
            QStringLiteral("%1: %2").arg(pvl::localizedString("Items in Group")).arg(trigger->children().size()));
    } else {
        text = pvl::PVLData::getDetailDescriptionForTrigger(trigger, font);
        if (text.isEmpty())
            text = pvl::PVLRichText(QStringLiteral("-"));
    }
    text.setFont(font);
    return text;
}

// Builds everything the delegate needs to paint a row. The order matters: the kind is decided
// first because the title, the chord flag, the drawing preview and the icon depend on it, and the
// icon has to be chosen before it can be inverted. A null trigger gives a default cell.
PVLTriggerCellContent cellForTrigger(const Gesture* trigger, const PVLTriggerCellContext& context)
{
    using Kind = PVLTriggerCellContent::Kind;
    PVLTriggerCellContent cell;
    if (!trigger)
        return cell;
    const double delta = baseFontSizeDelta();
    cell.titleFont = withDelta(context.baseFont, delta);
    QFont detailFont = context.baseFont;
    // The detail line is one point smaller than the title: a base of 13 with a delta of 2 gives 15
    // and 14. The test skips fonts sized in pixels, which report -1, and fonts too small to
    // shrink.
    if (detailFont.pointSizeF() > 2)
        detailFont.setPointSizeF(detailFont.pointSizeF() - 1);
    cell.detailFont = withDelta(detailFont, delta);
    const qint64 type = trigger->gestureType();
    const qint64 triggerClass = trigger->isTouchpad();

    // 1. The layout and its detail line.
    if (type == kSeparatorType) {
        cell.kind = Kind::Separator;
        QFont bold = QApplication::font();
        bold.setBold(true);
        bold.setPointSizeF(12 + delta);
        cell.detailFont = bold;
        if (!trigger->desc().isEmpty())
            cell.detail = pvl::PVLRichText(trigger->desc());
        // Despite their names, these two fields hold a separator's text colours as strings, for
        // the light and the dark appearance.
        const QString light = trigger->additionalString();
        const QString dark = trigger->additionalInteger();
        if (!context.dark && !light.isEmpty())
            cell.detailColor = colorFromString(light);
        else if (context.dark && !dark.isEmpty())
            cell.detailColor = colorFromString(dark);
        // In the dark appearance a missing or unreadable dark colour falls back to the light one.
        // If that fails too, the colour stays invalid and paint uses the normal label colour.
        if (!cell.detailColor.isValid() && !light.isEmpty())
            cell.detailColor = colorFromString(light);
        // Here only an empty dark string falls back to the light background in gestureConfig; one
        // that cannot be read leaves the separator without a background.
        const QString darkBackground = trigger->additionalActionString();
        cell.backgroundColor =
            colorFromString(context.dark && !darkBackground.isEmpty() ? darkBackground : trigger->gestureConfig());
    } else if (triggerClass == kDrawingClass) {
        // The drawing class is tested before the group type, so a group within that class gets the
        // drawing layout and no folder.
        cell.kind = Kind::Drawing;
        cell.detail = detailStringForTrigger(trigger, cell.detailFont);
    } else if (type == kGroupType) {
        cell.kind = Kind::Group;
        cell.detail = detailStringForTrigger(trigger, cell.detailFont);
        cell.showFolder = true;
    } else if (triggerClass == kKeyboardShortcutClass || triggerClass == kAllTrackpadsClass ||
               triggerClass == kMagicMouseClass) {
        cell.kind = Kind::Keyboard;
        cell.detail = detailStringForTrigger(trigger, cell.detailFont);
    } else {
        // The description is fetched directly, not through detailStringForTrigger, whose dash
        // would make every row look as if it had details. An empty one selects the one-line
        // layout.
        const pvl::PVLRichText detail = pvl::PVLData::getDetailDescriptionForTrigger(trigger, cell.detailFont);
        if (detail.isEmpty() || detail.plainText().isEmpty()) {
            cell.kind = Kind::WithoutDetails;
        } else {
            // Borrows the group layout for its second line only. showFolder stays unset, so the
            // row paints its own icon and not a folder.
            cell.kind = Kind::Group;
            cell.detail = detail;
        }
    }

    // 2, 3. The column's marks and the preset marker.
    cell.level = context.level;
    if (context.level == 1 || context.level == 2) {
        cell.hasPresetMarker = true;
        // Without a preset, or with one that has no colour, presetColor stays invalid and the
        // marker uses its default colour; the text then ends after "Preset:".
        const Preset* preset = trigger->belongsToPreset();
        if (preset && !preset->color().isEmpty())
            cell.presetColor = colorFromString(preset->color());
        cell.presetText = QStringLiteral("%1:\n%2").arg(pvl::localizedString("Preset"),
                                                        preset ? preset->name().trimmed() : QString());
    }
    cell.alwaysShowColorPresetIndicator = context.alwaysShowPresetIndicators;

    // 4. The title.
    if (cell.kind != Kind::Separator)
        cell.title = pvl::PVLData::newGestureDescriptionForGesture(trigger, true, false, false, cell.titleFont);
    // Set only when the title is the trigger's own name or chord. paint lets such a title take
    // over the detail's line, while notes shown in its place are shortened to fit.
    cell.titleIsChord = cell.kind == Kind::Keyboard && !trigger->notesInstead();

    // 5. Corner icons.
    cell.topRightIcon = pvl::PVLData::imageForEnabledStateForGesture(trigger);
    const Trait* trait = trigger->trait();
    cell.bottomRightIcon = pvl::PVLData::imageForTouchBarPlacement(trait ? trait->itemPlacement() : 0);

    // 6. The drawing preview (only the drawing layout has the view for it).
    if (cell.kind == Kind::Drawing && trait)
        cell.bezierPath = drawingPathFromData(trait->bezierPath());

    // 7. The icon.
    chooseIcon(trigger, context, cell);

    // 8. Disabled triggers are drawn faded.
    cell.opacity = pvl::PVLData::enabledStateForGesture(trigger) ? 1.0 : kDisabledOpacity;

    // 9. Grey-scale icons turn light in the dark appearance (groups keep theirs).
    if (context.dark && type != kGroupType && !cell.icon.isNull()) {
        QImage probe = cell.icon;
        if (PVLImageHelpers::isGrayScale(probe)) {
            cell.icon = invertedIcon(cell.icon);
            cell.iconInverted = true;
        }
    }

    // 10. Only groups show that they open.
    cell.showDetailIndicator = type == kGroupType;
    return cell;
}

} // namespace PVLTriggerCellView

// ---- icon container

QColor PVLTriggerCellIconContainerView::backgroundColor(bool dark)
{
    return QColor::fromRgbF(1, 1, 1, dark ? 0.134f : 0.734f);
}

void PVLTriggerCellIconContainerView::paint(QPainter& painter, const QRectF& bounds, bool dark)
{
    const QColor colour = backgroundColor(dark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour);
    painter.setBrush(colour);
    // The plate is inset by 5 on each side, so the 36 x 36 box passed by the delegate shows a
    // plate of 26 x 26.
    painter.drawRoundedRect(bounds.adjusted(5, 5, -5, -5), 5, 5);
    painter.restore();
}

// ---- preset marker

QColor PVLPresetColorCorner::cornerColor(const QColor& presetColor)
{
    return presetColor.isValid() ? presetColor : QColor::fromRgbF(0.128f, 0.067f, 0.268f, 1.0f);
}

QColor PVLPresetColorCorner::textColor(const QColor& corner)
{
    return PVLColor::blackOrWhiteContrastColor(corner);
}

double PVLPresetColorCorner::expandedWidth(double rowWidth)
{
    // In a row narrower than the expanded width the marker stops at the row's width.
    return std::min(rowWidth, kExpandedWidth);
}

void PVLPresetColorCorner::paint(QPainter& painter, const QRectF& bounds, const QColor& presetColor,
                                 const QString& presetName, bool expandToLeft, bool hovered)
{
    const QColor corner = cornerColor(presetColor);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the current opacity, so the marker of a disabled trigger fades along with
    // its row.
    painter.setOpacity(painter.opacity() * 0.87);
    // Rounded on the maximum-x side only: the left corners are square.
    QPainterPath shape;
    // Capped at half the width, because the marker can be narrower than two full corners of 8.
    const double radius = std::min(8.0, bounds.width() / 2);
    shape.addRoundedRect(bounds, radius, radius);
    // A plain rectangle over the left half squares the left corners. It overlaps the rounded
    // shape, which needs the winding rule: with the odd-even rule the overlap would be a hole.
    // simplified() then merges both into one outline, so the hover stroke shows no seam.
    shape.addRect(bounds.adjusted(0, 0, -bounds.width() / 2, 0));
    shape.setFillRule(Qt::WindingFill);
    painter.fillPath(shape.simplified(), corner);
    if (hovered) {
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.665f), 2));
        painter.drawPath(shape.simplified());
    }
    // The text has a margin of 10 on each side, so up to a width of 20 there is no room for it. On
    // a hovered row it appears once the animation has passed that width.
    if (!presetName.isEmpty() && bounds.width() > 20) {
        QFont font = QApplication::font();
        font.setPointSizeF(expandToLeft ? 8 : 10);
        painter.setFont(font);
        painter.setPen(textColor(corner));
        painter.drawText(bounds.adjusted(10, 2, -10, -2), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                         presetName);
    }
    painter.restore();
}

// ---- row backgrounds

namespace {

// The accent lightened by highlightWithLevel: 0.6 (a blend towards white).
QColor highlighted(const QColor& c, double level)
{
    // Each channel moves towards 1 by the given share: 0.2 at level 0.6 becomes 0.2 + 0.8 * 0.6 =
    // 0.68. Alpha is kept.
    return QColor::fromRgbF(float(c.redF() + (1 - c.redF()) * level), float(c.greenF() + (1 - c.greenF()) * level),
                            float(c.blueF() + (1 - c.blueF()) * level), c.alphaF());
}

QColor ruleColor(const QPalette& palette, bool dark)
{
    // Read from the Active group, so the rule keeps its colour when the window loses focus.
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    return dark ? accent : highlighted(accent, 0.6);
}

// Paints a selected row in two layers: the band itself, then a patch over the notch in the
// column's background colour, whose outline continues the right-edge rule.
void drawBand(QPainter& painter, const QRectF& r, const QPalette& palette, bool dark, bool selected, bool focused,
              bool notch)
{
    const QColor band = PVLLevel1RowView::bandColor(palette, selected, focused);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(band, 2));
    painter.setBrush(band);
    painter.drawPath(PVLLevel1RowView::bandPath(r, notch));
    // The notch shows the column's background; the right-edge rule runs on through it.
    const double h = r.height();
    QPainterPath edge;
    // The points repeat those of bandPath and have to change together with them. Without a notch
    // the path is just a line down the right edge, so the fill covers nothing and only the rule
    // shows.
    edge.moveTo(r.right(), r.top());
    if (notch) {
        edge.lineTo(r.right(), r.top() + 0.25 * h);
        edge.lineTo(r.right() - 10, r.top() + 0.5 * h);
        edge.lineTo(r.right(), r.bottom() - 0.25 * h);
    }
    edge.lineTo(r.right(), r.bottom());
    edge.closeSubpath();
    painter.setBrush(dark ? QColor::fromRgbF(0.233f, 0.233f, 0.233f, 1) : QColor::fromRgbF(0.996f, 0.98f, 0.976f, 1));
    painter.setPen(QPen(ruleColor(palette, dark), 2));
    painter.drawPath(edge);
    painter.restore();
}

} // namespace

QColor PVLLevel1RowView::bandColor(const QPalette& palette, bool selected, bool focusedColumn)
{
    // Only a selected row in the focused column gets the full accent; otherwise the band is a
    // faint blue-grey with an alpha of 0.2.
    if (selected && focusedColumn)
        return palette.color(QPalette::Active, QPalette::Highlight);
    return QColor::fromRgbF(0.237f, 0.296f, 0.403f, 0.2f);
}

QPainterPath PVLLevel1RowView::bandPath(const QRectF& r, bool notch)
{
    const double h = r.height();
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.top());
    // The notch cuts 10 points into the right edge over the middle half of the height. In a row 40
    // high it starts at 10, reaches its tip at 20 and ends at 30.
    if (notch) {
        path.lineTo(r.right(), r.top() + 0.25 * h);
        path.lineTo(r.right() - 10, r.top() + 0.5 * h);
        path.lineTo(r.right(), r.bottom() - 0.25 * h);
    }
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

void PVLLevel1RowView::drawRect(QPainter& painter, const QRectF& r, const QPalette& palette, bool dark, bool selected)
{
    // A selected row gets its right-edge rule from drawBand, where it follows the notch; a
    // straight line here would cut across it.
    if (selected)
        return;
    painter.save();
    painter.setPen(QPen(ruleColor(palette, dark), 2));
    painter.drawLine(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()));
    painter.restore();
}

void PVLLevel1RowView::drawSelectionInRect(QPainter& painter, const QRectF& r, const QPalette& palette, bool dark,
                                           bool selected, bool focusedColumn, bool groupRow)
{
    // Rows that show a folder get a band with a straight edge; the others have the notch.
    drawBand(painter, r, palette, dark, selected, focusedColumn, !groupRow);
}

void PVLLevel2RowView::drawRect(QPainter& painter, const QRectF& r, const QPalette& palette, bool dark, bool selected)
{
    PVLLevel1RowView::drawRect(painter, r, palette, dark, selected);
}

void PVLLevel2RowView::drawSelectionInRect(QPainter& painter, const QRectF& r, const QPalette& palette, bool dark,
                                           bool selected, bool focusedColumn)
{
    drawBand(painter, r, palette, dark, selected, focusedColumn, true);
}

// ---- the delegate

PVLTriggerCellDelegate::PVLTriggerCellDelegate(QAbstractItemView* view, std::function<qint64()> focusedLevel,
                                               bool levelTwoRows)
    : QStyledItemDelegate(view), m_view(view), m_focusedLevel(std::move(focusedLevel)), m_levelTwoRows(levelTwoRows)
{
    // Without mouse tracking the viewport reports moves only while a button is held, and the
    // filter below would miss plain hovering.
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

QSize PVLTriggerCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), PVLTriggerCellView::kRowHeight);
}

// Used by both the hit test and paint, so the area that reacts to the pointer matches the one
// drawn, apart from the slack added for hovering.
QRectF PVLTriggerCellDelegate::presetCornerRect(const QRectF& row, double width)
{
    return QRectF(row.left(), row.top() + 4, width, row.height() - 8);
}

void PVLTriggerCellDelegate::setHovered(int row, double rowWidth)
{
    // Mouse moves within the same marker end here; otherwise each of them would restart the
    // animation from its resting width.
    if (row == m_hoveredRow)
        return;
    m_hoveredRow = row;
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(150);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_hoverWidth = v.toDouble();
            if (m_view)
                m_view->viewport()->update();
        });
    }
    m_animation->stop();
    // The width is shared by all rows, so it is reset before the new row starts to grow. The
    // marker left behind returns to its resting width at once, without an animation.
    m_hoverWidth = PVLPresetColorCorner::kRestingWidth;
    if (row >= 0) {
        m_animation->setStartValue(PVLPresetColorCorner::kRestingWidth);
        m_animation->setEndValue(PVLPresetColorCorner::expandedWidth(rowWidth));
        m_animation->start();
    }
    if (m_view)
        m_view->viewport()->update();
}

bool PVLTriggerCellDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The view is looked at only for the events handled here: the viewport also gets
    // events while the view is being destroyed, when it may no longer be touched.
    const bool handled = event->type() == QEvent::MouseMove || event->type() == QEvent::Leave;
    if (handled && m_view && watched == m_view->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPointF pos = static_cast<QMouseEvent*>(event)->position();
            const QModelIndex index = m_view->indexAt(pos.toPoint());
            const QRect row = m_view->visualRect(index);
            // The model has to implement PVLTriggerCellSource itself; with any other model, a
            // wrapping proxy included, no row counts as hovered.
            auto* source = index.isValid() ? dynamic_cast<const PVLTriggerCellSource*>(index.model()) : nullptr;
            const PVLTriggerCellContent* cell = source ? source->cellAt(index.row()) : nullptr;
            // The row already hovered is tested against its current animated width, so the pointer
            // can travel along the open marker without closing it.
            const double width = m_hoveredRow == index.row() ? m_hoverWidth : PVLPresetColorCorner::kRestingWidth;
            // The strip is thin: a few points of slack make it reachable.
            const bool over =
                cell && cell->hasPresetMarker && presetCornerRect(row, width).adjusted(0, 0, 4, 0).contains(pos);
            setHovered(over ? index.row() : -1, row.width());
        } else if (event->type() == QEvent::Leave) {
            setHovered(-1, 0);
        }
    }
    // The filter only watches: mouse moves and leave events still reach the view.
    return QStyledItemDelegate::eventFilter(watched, event);
}

// Paints from back to front: row background, icon or separator, texts, corner icons, preset
// marker. Nothing is computed from the trigger here; the cell already holds texts, colours and
// icon. If the model supplies no cell, the row is left unpainted.
void PVLTriggerCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    auto* source = dynamic_cast<const PVLTriggerCellSource*>(index.model());
    const PVLTriggerCellContent* cell = source ? source->cellAt(index.row()) : nullptr;
    if (!cell)
        return;
    const QRectF r = option.rect;
    const QPalette& palette = option.palette;
    const bool dark = pvl::PVLData::isDarkMode(&palette);
    const bool selected = option.state & QStyle::State_Selected;
    const qint64 focused = m_focusedLevel ? m_focusedLevel() : -1;
    // Emphasis needs the selected row's own level to have the focus. Level 0 is ruled out
    // explicitly, so a cell without a level is not emphasized even if the callback returns 0.
    const bool emphasized = selected && cell->level != 0 && focused == cell->level;
    painter->save();

    // The row: band and notch when selected, the right-edge rule otherwise.
    if (!selected && (option.features & QStyleOptionViewItem::Alternate))
        painter->fillRect(r, palette.color(QPalette::AlternateBase));
    if (selected) {
        if (m_levelTwoRows)
            PVLLevel2RowView::drawSelectionInRect(*painter, r, palette, dark, selected, focused == 2);
        else
            PVLLevel1RowView::drawSelectionInRect(*painter, r, palette, dark, selected, focused == 1, cell->showFolder);
    } else {
        (m_levelTwoRows ? PVLLevel2RowView::drawRect : PVLLevel1RowView::drawRect)(*painter, r, palette, dark, false);
    }

    // Set after the background is drawn, so a disabled trigger fades while its selection band and
    // rule keep their full strength.
    painter->setOpacity(cell->opacity);
    const QColor labelColour = palette.color(emphasized ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = emphasized ? labelColour : palette.color(QPalette::PlaceholderText);
    const QRectF content = r.adjusted(8, 0, -12, 0);

    if (cell->kind == PVLTriggerCellContent::Kind::Separator) {
        if (cell->backgroundColor.isValid())
            painter->fillRect(r.adjusted(0, 1, -12, -1), cell->backgroundColor);
        painter->setFont(cell->detailFont);
        painter->setPen(cell->detailColor.isValid() ? cell->detailColor : labelColour);
        painter->drawText(content, Qt::AlignCenter, cell->detail.plainText());
    } else {
        // The icon container with the icon, the folder or the drawing preview.
        const QRectF box(content.left(), r.center().y() - 18, 36, 36);
        PVLTriggerCellIconContainerView::paint(*painter, box, dark);
        // Leaves 36 - 16 = 20 points each way, the side for which the catalogue pictures are
        // drawn.
        const QRectF inner = box.adjusted(8, 8, -8, -8);
        if (cell->kind == PVLTriggerCellContent::Kind::Drawing) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor::fromRgbF(1, 1, 1, 0.4f));
            painter->drawRoundedRect(inner.adjusted(-3, -3, 3, 3), 4, 4);
            if (cell->bezierPath)
                PVLTriggerCellView::paintDrawingPath(*painter, *cell->bezierPath, inner);
            painter->restore();
        } else if (cell->showFolder) {
            const QIcon folder = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
            folder.paint(painter, inner.toRect());
        }
        // A group with a folder keeps the folder even if icon data is stored for it.
        if (!cell->icon.isNull() && !cell->showFolder) {
            // Centred icons are never enlarged: one of 16 x 16 stays that size, while other icons
            // are scaled to fill 20 x 20 in proportion. Sizes are device independent, so 40 x 40
            // pixels at ratio 2 count as 20 x 20.
            const QSizeF size = cell->iconCentered
                ? cell->icon.deviceIndependentSize().boundedTo(inner.size())
                : cell->icon.deviceIndependentSize().scaled(inner.size(), Qt::KeepAspectRatio);
            const QRectF target(inner.center().x() - size.width() / 2, inner.center().y() - size.height() / 2,
                                size.width(), size.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, cell->icon);
        }

        // The texts: title, and the detail line below it when the layout has one.
        const QRectF texts = content.adjusted(46, 4, -20, -4);
        // Pictures in the title (the Touch Bar placement arrow) are as high as its line and
        // centred on it.
        const QFontMetricsF titleMetrics(cell->titleFont);
        QTextDocument title;
        title.setDocumentMargin(0);
        title.setDefaultFont(cell->titleFont);
        // The style sheet affects only HTML inserted after it is set, so it has to come before
        // applyTo.
        title.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(labelColour.name()));
        cell->title.applyTo(title, int(std::ceil(titleMetrics.height())));
        // The height read below depends on where the lines break, so the width has to be set
        // before any size is asked for.
        title.setTextWidth(texts.width());
        const bool twoLines = cell->hasDetail();
        const double lineRoom = texts.height() / (twoLines ? 2 : 1);
        // A chord or a gesture's name is never cut short: too wide for its line (a narrow
        // column, a large scale) it breaks after its "+" signs or at its spaces and takes
        // the detail's line as well.
        bool showDetail = twoLines;
        if (cell->titleIsChord && title.size().height() > lineRoom + 0.5) {
            // A zero-width space after each "+" gives the layout a place to break. insertText
            // replaces the sign found and leaves the cursor behind the new text, so the next
            // search does not find the same sign again.
            for (QTextCursor plus = title.find(QStringLiteral("+")); !plus.isNull();
                 plus = title.find(QStringLiteral("+"), plus))
                plus.insertText(QStringLiteral("+\u200B"));
            // The detail gives way only if the wrapped title then fits the whole height. With 40
            // points in all, a title 34 high takes the row alone; one of 50 would not fit anyway,
            // so the detail stays and the title is shortened to its 20.
            showDetail = twoLines && title.size().height() > texts.height() + 0.5;
        }
        const double room = showDetail ? lineRoom : texts.height();
        const double titleHeight = std::min(title.size().height(), room);
        const double titleTop = showDetail ? texts.top() : texts.center().y() - titleHeight / 2;
        painter->save();
        if (title.size().height() > room + 0.5) {
            // A title longer than its room (long notes): the lines that fit, the last one
            // elided, never a line cut through or over the detail line.
            painter->setFont(cell->titleFont);
            painter->setPen(labelColour);
            QString plain = cell->title.plainText();
            // U+FFFC stands for a picture in the rich text; in plain text it would show up as a
            // stray symbol.
            plain.remove(QChar(0xFFFC));
            PVLFittedText::draw(*painter, QRectF(texts.left(), texts.top(), texts.width(), room), plain,
                                showDetail ? Qt::AlignTop : Qt::AlignVCenter);
        } else {
            // The document draws from its own origin, so the painter is moved there and the clip
            // is given in the moved coordinates. The surrounding save and restore keep both away
            // from the detail line.
            painter->translate(texts.left(), titleTop);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.palette.setColor(QPalette::Text, labelColour);
            ctx.clip = QRectF(0, 0, texts.width(), titleHeight);
            painter->setClipRect(ctx.clip);
            title.documentLayout()->draw(painter, ctx);
        }
        painter->restore();
        if (showDetail) {
            painter->setFont(cell->detailFont);
            painter->setPen(secondary);
            // Starts at the title's actual bottom and not at the halfway line, so a short title
            // leaves more room for the detail. Line breaks in the detail are collapsed, since it
            // is shown as one elided line.
            const QRectF detailRect(texts.left(), texts.top() + titleHeight, texts.width(),
                                    texts.height() - titleHeight);
            painter->drawText(
                detailRect, Qt::AlignLeft | Qt::AlignTop,
                QFontMetrics(cell->detailFont)
                    .elidedText(cell->detail.plainText().simplified(), Qt::ElideRight, int(detailRect.width())));
        }
        if (cell->showDetailIndicator) {
            painter->setPen(secondary);
            painter->drawText(QRectF(r.right() - 30, r.top(), 14, r.height()), Qt::AlignCenter, QStringLiteral("›"));
        }
    }

    // Corner icons: the disabled mark top right, the Touch Bar placement bottom right
    // (inverted on emphasized rows and in the dark appearance).
    if (!cell->topRightIcon.isNull())
        painter->drawImage(QRectF(r.right() - 30, r.top() + 3, 14, 14), cell->topRightIcon);
    // Only the placement icon is inverted on emphasized or dark rows; the mark at the top right is
    // drawn as it is.
    if (!cell->bottomRightIcon.isNull())
        painter->drawImage(QRectF(r.right() - 30, r.bottom() - 17, 14, 14),
                           emphasized || dark ? PVLTriggerCellView::invertedIcon(cell->bottomRightIcon)
                                              : cell->bottomRightIcon);

    // The preset marker: on emphasized rows, or on every row when asked to.
    if (cell->hasPresetMarker && (emphasized || cell->alwaysShowColorPresetIndicator)) {
        // Only the hovered row uses the animated width and receives the text; the other markers
        // stay narrow and blank.
        const bool hovered = index.row() == m_hoveredRow;
        const double width = hovered ? m_hoverWidth : PVLPresetColorCorner::kRestingWidth;
        PVLPresetColorCorner::paint(*painter, presetCornerRect(r, width), cell->presetColor,
                                    hovered ? cell->presetText : QString(), false, hovered);
    }
    painter->restore();
}
