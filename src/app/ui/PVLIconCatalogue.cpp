/*
 * Turns picture names into icons. A name is stripped of its file suffix and looked up in one
 * table; the desktop theme's icon is preferred, then the program's own SVG, and an unknown name
 * ends as a null icon. Trigger classes are first mapped to names of that table and take the same
 * path. The remaining functions work on finished icons: one inverts the program's pictures for a
 * dark appearance, another renders an icon into an image.
 */
#include "app/ui/PVLIconCatalogue.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

namespace PVLIconCatalogue {
namespace {

// One picture: the program's name for it, the freedesktop names that show the same thing
// (best first; empty where no themed icon fits) and the program's own picture.
struct CatalogueEntry
{
    // The lookup key, matched with its case. It has to be written without "@2x", ".png" or ".svg",
    // since names are stripped of these before the lookup.
    const char* name;
    // Refers to an array that lives as long as the table, because the table is a namespace-scope
    // constant.
    std::initializer_list<const char*> theme;
    // The path below ":/pictures/" without ".svg"; it may contain a folder, as the one for
    // "AppIcon" does.
    const char* own;
};

// clang-format off
const CatalogueEntry kCatalogue[] = {
    // Trigger classes.
    {"trigger-trackpad", {"input-touchpad"}, "trackpad"},
    {"trigger-mouse", {"input-mouse"}, "mouse"},
    {"trigger-keyboard", {"input-keyboard"}, "keyboard"},
    {"trigger-keysequence", {}, "keysequence"},
    {"trigger-drawing", {}, "drawing"},
    {"trigger-remote", {}, "remote"},
    {"trigger-midi", {}, "midi"},
    {"trigger-touchbar", {}, "touchbar"},
    {"trigger-leap", {}, "hand"},
    {"trigger-other", {}, "star"},
    {"action", {}, "action"},
    // Touch Bar items and widgets.
    {"btn", {}, "button"},
    {"ctl", {}, "touchbar"},
    {"basic_folder_multiple", {"folder"}, "folder"},
    {"ios-options", {}, "sliders"},
    {"ios-settings", {"preferences-system"}, "gear"},
    {"NSScriptTemplate", {"text-x-script"}, "script"},
    {"terminal", {"utilities-terminal"}, "terminal"},
    {"md-clock", {}, "clock"},
    {"weather_storm_sun", {"weather-storm"}, "weather"},
    {"music_playlist", {}, "playlist"},
    {"music_mixer", {}, "sliders"},
    {"ios-apps", {}, "apps"},
    {"basic_calendar", {"x-office-calendar"}, "calendar"},
    {"md-clipboard", {"edit-paste"}, "clipboard"},
    {"basic_battery_half", {"battery-good"}, "battery"},
    {"ios-hand", {}, "hand"},
    // Other triggers.
    {"zoom", {}, "maximize"},
    {"close", {}, "close"},
    {"minimize", {}, "minimize"},
    {"bigandsmallcursor", {}, "cursor"},
    {"246-route", {}, "route"},
    // Actions and categories, by their program names.
    {"002-HomeAlt", {"go-home"}, "home"},
    {"014-Clock", {}, "clock"},
    {"038-Callout", {}, "callout"},
    {"041-Lightbulb", {}, "brightness"},
    {"042-Loading", {"view-refresh"}, "cycle"},
    {"048-SmilieHappyAlt", {"face-smile"}, "smiley"},
    {"054-ZoomOut", {"zoom-out"}, "zoom-out"},
    {"055-ZoomIn", {"zoom-in"}, "zoom-in"},
    {"056-PlusCircle", {"list-add"}, "plus"},
    {"06-magnify", {"edit-find"}, "search"},
    {"061-Delete", {}, "delete"},
    {"068-Tools", {"applications-system"}, "tools"},
    {"074-Dashboard", {}, "dashboard"},
    {"085-Connect", {}, "connect"},
    {"089-Binoculars", {"edit-find"}, "search"},
    {"112-Monitor", {"video-display"}, "monitor"},
    {"119-Camera", {"camera-photo"}, "camera"},
    {"121-Mic", {"audio-input-microphone"}, "mic"},
    {"123-SoundLow", {"audio-volume-low"}, "sound-low"},
    {"124-SoundHigh", {"audio-volume-high"}, "sound-high"},
    {"125-Megaphone", {}, "megaphone"},
    {"126-Mute", {"audio-volume-muted"}, "mute"},
    {"131-RewindCircle", {"media-seek-backward"}, "rewind"},
    {"132-PauseCircle", {"media-playback-pause"}, "pause"},
    {"133-PlayCircle", {"media-playback-start"}, "play"},
    {"134-Power", {"system-shutdown"}, "power"},
    {"148-Shrink", {}, "win-shrink"},
    {"149-Fit", {"zoom-fit-best"}, "win-max"},
    {"153-Maximize", {"view-fullscreen"}, "fullscreen"},
    {"155-Revert", {"edit-undo"}, "undo"},
    {"156-Cycle", {"view-refresh"}, "cycle"},
    {"158-Restore", {"view-restore"}, "win-center"},
    {"161-Photos", {"image-x-generic"}, "photo"},
    {"164-glasses-2", {}, "eye"},
    {"202-ForwardButton", {"media-seek-forward"}, "forward"},
    {"210-Exit", {"application-exit"}, "exit"},
    {"212-action2", {}, "action"},
    {"243-Command", {}, "command"},
    {"255-CommandLine", {"utilities-terminal"}, "terminal"},
    {"261-Justified", {"format-justify-fill"}, "text"},
    {"266-TabLeft", {"go-previous"}, "tab-left"},
    {"267-TabRight", {"go-next"}, "tab-right"},
    {"269-NineColumn", {}, "apps"},
    {"27-circle-o", {}, "click"},
    {"270-FourColumn", {}, "apps"},
    {"272-windows", {}, "windows"},
    {"275-broadcast", {"network-wireless"}, "broadcast"},
    {"283-Moon", {"weather-clear-night"}, "moon"},
    {"292-HighFive", {}, "hand"},
    {"307-ABC", {}, "text"},
    {"340-WorkOrder", {}, "script"},
    {"711-trash", {"user-trash"}, "trash"},
    {"72-pin", {}, "pin"},
    {"767-photo-1", {"image-x-generic"}, "photo"},
    {"787-browser-windows", {}, "windows"},
    {"792-tv", {"video-display"}, "tv"},
    {"830-pencil", {"document-edit"}, "pencil"},
    {"908-target-toolbar", {}, "touchbar"},
    {"95-equalizer", {}, "sliders"},
    {"98-palette", {}, "palette"},
    {"apple", {}, "system"},
    {"arrowright", {"go-next"}, "arrow-right"},
    {"beginningofpage", {"go-top"}, "page-top"},
    {"endofpage", {"go-bottom"}, "page-bottom"},
    {"contextmenu", {}, "menu"},
    {"fullscreen", {"view-fullscreen"}, "fullscreen"},
    {"logout", {"system-log-out"}, "logout"},
    {"mouseclick", {}, "click"},
    {"mouseicon", {"input-mouse"}, "mouse"},
    {"overview", {}, "windows"},
    {"pvl", {}, "app/com.diduzuro.Pivolan"},
    {"AppIcon", {}, "app/com.diduzuro.Pivolan"},
    {"trackpadmode", {"input-touchpad"}, "trackpad"},
    {"triggermenubar", {}, "menu"},
    {"questionmark", {"dialog-question"}, "question"},
    {"inuse2", {}, "inuse"},
    // The legacy window's toolbar and app list.
    {"bear", {}, "hand"},
    {"simple2", {"preferences-system"}, "gear"},
    {"actionsettings", {"preferences-other"}, "tools"},
    {"245-QuestionCircle", {"help-contents", "help-browser"}, "question"},
    {"usage", {}, "chart"},
    {"about", {"help-about"}, "info"},
    {"news", {}, "news"},
    {"Mouse", {"input-mouse"}, "mouse"},
    {"Touchpad", {"input-touchpad"}, "trackpad"},
    {"network", {"network-workgroup"}, "globe"},
    // Settings pages.
    {"document-properties", {"document-properties", "preferences-system"}, "gear"},
    {"network-wired", {"network-wired"}, "connect"},
    {"NSTouchBarSidebarTemplate", {}, "touchbar"},
    {"NSSynchronize", {"view-refresh"}, "cycle"},
    // Window places.
    {"left", {}, "win-left"},
    {"right", {}, "win-right"},
    {"top", {}, "win-top"},
    {"bottom", {}, "win-bottom"},
    {"topleft", {}, "win-topleft"},
    {"topright", {}, "win-topright"},
    {"bottomleft", {}, "win-bottomleft"},
    {"bottomright", {}, "win-bottomright"},
    {"max", {}, "win-max"},
    {"maxnext", {}, "win-maxnext"},
    {"center", {}, "win-center"},
    {"centernext", {}, "win-next"},
    {"next", {}, "win-next"},
    {"oldsize", {"view-restore"}, "win-center"},
    {"leftthird", {}, "win-leftthird"},
    {"middlethird", {}, "win-middlethird"},
    {"rightthird", {}, "win-rightthird"},
    {"lefttwothird", {}, "win-lefttwothird"},
    {"righttwothird", {}, "win-righttwothird"},
    {"leftwithoutresizing", {}, "win-leftnoresize"},
    {"rightwithoutresizing", {}, "win-rightnoresize"},
};
// clang-format on

const CatalogueEntry* entryFor(const QString& name)
{
    // Built once, on the first lookup. The pointers stay valid because the table is static and
    // never changes. If a name stood in the table twice, the later entry would win.
    static const QHash<QString, const CatalogueEntry*> byName = [] {
        QHash<QString, const CatalogueEntry*> out;
        for (const CatalogueEntry& entry : kCatalogue)
            out.insert(QLatin1String(entry.name), &entry);
        return out;
    }();
    // A name that is not in the table gives a null pointer, which the callers test for.
    return byName.value(plainName(name));
}

} // namespace

QString plainName(const QString& name)
{
    static const QRegularExpression suffixes(QStringLiteral("(@2x)?(\\.png|\\.svg)?$"));
    QString out = name;
    out.remove(suffixes);
    return out;
}

// The list is empty both for an unknown name and for an entry without themed names, so it cannot
// tell whether a name is in the table; ownPicturePath() can.
QStringList themeNames(const QString& name)
{
    QStringList out;
    if (const CatalogueEntry* entry = entryFor(name))
        for (const char* themed : entry->theme)
            out << QLatin1String(themed);
    return out;
}

QString ownPicturePath(const QString& name)
{
    const CatalogueEntry* entry = entryFor(name);
    // "bear" gives ":/pictures/hand.svg". The empty string for unknown names is a signal that
    // icon() and forDarkAppearance() rely on.
    return entry ? QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(entry->own)) : QString();
}

QIcon icon(const QString& name)
{
    // Tried in table order: "245-QuestionCircle" asks for "help-contents", then "help-browser",
    // and falls back to its own "question" picture. Asking hasThemeIcon() first matters, as a
    // missing themed icon would otherwise be returned as a null icon and end the search.
    for (const QString& themed : themeNames(name))
        if (QIcon::hasThemeIcon(themed))
            return QIcon::fromTheme(themed);
    const QString own = ownPicturePath(name);
    return own.isEmpty() ? QIcon() : QIcon(own);
}

// The names returned here are keys of the table above. Renaming one in a single place would leave
// its trigger classes with a null icon.
QString triggerClassPictureName(qint64 triggerClass)
{
    // Several classes share a picture: 3, 7 and 8 all give "trigger-remote". A number without a
    // case, such as 11, gets "trigger-other", so the result is never empty.
    switch (triggerClass) {
    case -20:
    case 1:
    case 4:
    case 5:
    case 6:
        return QStringLiteral("trigger-trackpad");
    case 0:
    case 2:
        return QStringLiteral("trigger-mouse");
    case 3:
    case 7:
    case 8:
        return QStringLiteral("trigger-remote");
    case 9:
        return QStringLiteral("trigger-keyboard");
    case 10:
        return QStringLiteral("trigger-leap");
    case 12:
        return QStringLiteral("trigger-touchbar");
    case 13:
        return QStringLiteral("trigger-keysequence");
    case 14:
        return QStringLiteral("trigger-midi");
    case 1000:
        return QStringLiteral("trigger-drawing");
    default:
        return QStringLiteral("trigger-other");
    }
}

QIcon triggerClassIcon(qint64 triggerClass)
{
    return icon(triggerClassPictureName(triggerClass));
}

QIcon genericActionIcon()
{
    // This entry has no themed names, so the picture is the same under every desktop theme.
    return icon(QStringLiteral("action"));
}

// Inverts the colours of the program's own pictures, so that dark lines turn light. Null icons,
// themed icons and names outside the table come back unchanged.
QIcon forDarkAppearance(const QIcon& icon, const QString& name)
{
    if (icon.isNull() || !icon.name().isEmpty() || ownPicturePath(name).isEmpty())
        return icon; // a themed icon (it has a name) or none of the program's pictures
    QIcon light;
    // Inverting works on pixels, so the scalable picture is replaced by bitmaps at these sides,
    // from which QIcon chooses for the size it is asked to draw. Beyond 64 there is no sharper
    // version to choose.
    for (const int side : {16, 24, 32, 48, 64}) {
        // In this format the colour values are not multiplied by alpha, and InvertRgb leaves alpha
        // alone: black at alpha 128 becomes white at alpha 128, so soft edges stay soft.
        QImage drawn = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        drawn.invertPixels(QImage::InvertRgb);
        light.addPixmap(QPixmap::fromImage(drawn));
    }
    return light;
}

QIcon applicationIcon()
{
    // Built straight from the program's picture without asking the theme, so a desktop theme
    // cannot replace it.
    return QIcon(ownPicturePath(QStringLiteral("AppIcon")));
}

// Renders an icon at a size in points for a given pixel ratio. A null icon, or a size with a side
// of zero or less, gives a null image.
QImage image(const QIcon& icon, const QSize& points, qreal devicePixelRatio)
{
    if (icon.isNull() || points.isEmpty())
        return {};
    // A ratio of zero or below counts as 1, which keeps the image from having no pixels.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // 16 by 16 points at a ratio of 1.5 make 24 by 24 pixels.
    QImage out((QSizeF(points) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter begins, so that painting is measured in points: the 16 by 16
    // rectangle below then fills all 24 by 24 pixels.
    out.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels, which would show through wherever the icon is
    // transparent.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    icon.paint(&painter, QRect(QPoint(0, 0), points));
    // Ended by hand so that the painter has let go of the image before it is returned.
    painter.end();
    return out;
}

} // namespace PVLIconCatalogue
