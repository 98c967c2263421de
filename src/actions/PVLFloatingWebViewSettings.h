#pragma once

#include <QJsonObject>
#include <QPointF>
#include <QString>

#include <optional>

class Gesture;

// The stored settings of a floating web view action (249) in its row, read and written in
// one place for the action form and the legacy sheet:
//   launchPath              the web URL or the path of a local HTML file
//   additionalString        the window's name
//   additionalActionString  a compact JSON object of the window settings ("PVL…" keys)
//   files                   one attached file whose `other` is "html": the HTML text
// Rows written before the JSON object existed keep the size in additionalString, the
// window-buttons flag in additionalInteger and "close on outside click:::name:::do not
// cache" in additionalActionString; they are read, never written.
struct PVLFloatingWebViewSettings
{
    QString url; // null: the row has none
    QString name; // null: the row has none
    double width = 0;
    double height = 0;
    bool showWindowButtons = false;
    bool closeOnOutsideClick = false;
    bool drawBezel = false;
    bool centerOnMonitorWithMouse = false;
    bool doNotCache = false;
    bool useWhiteBackground = false;
    bool closeWebViewOnBrowserOpen = false;
    std::optional<QString> browserURLPrefix;
    std::optional<QString> customUserAgent;
    // Where the window opens (written by the action form only).
    bool useFixedPosition = false;
    QPointF frameOrigin;
    qint64 relativeTo = 0;
    bool showAboveDesktop = false;
    // The HTML text of the first "html" file; null when there is none or its content is
    // no UTF-8 text (htmlUnreadable then).
    QString html;
    bool htmlUnreadable = false;
    // Whether the row held the JSON object, and the keys of it that only the action form
    // edits (the legacy sheet writes them back as they were).
    bool currentFormat = false;
    QJsonObject positionKeys;

    static inline const QString kHTMLFileKind = QStringLiteral("html");

    static PVLFloatingWebViewSettings fromRow(const Gesture* row);
    // The text of the older format's flags as a truth value: leading blanks, a sign and
    // zeros skipped, true when the first other character is one of "YyTt1-9".
    static bool flagText(const QString& text);

    // The settings object: the keys both editors write, then the form's position keys
    // (withPosition) or the position keys as loaded.
    QJsonObject toJson(bool withPosition) const;
    // Writes launchPath, action 249, additionalString and the JSON text, and replaces the
    // row's "html" files by one holding html (none when empty). Other attachments stay;
    // the replaced files are deleted. An unreadable HTML file is kept while the text stays
    // empty, so a save does not throw away what could not be shown.
    void writeIntoRow(Gesture* row, bool withPosition) const;
    // Only the "html" files of the row: replaced by one holding html, none when empty.
    static void replaceHTMLFile(Gesture* row, const QString& html);
};
