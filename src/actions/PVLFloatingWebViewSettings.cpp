/*
 * Translates a floating web view action between its database row and a plain settings struct.
 * Reading first tries the row's action string as a JSON object and falls back to the older
 * separated text when it is not one; the HTML text comes from an attached file in both cases.
 * Writing produces the JSON form, so saving a row read in the older form converts it. The position
 * keys are also kept as loaded, which lets an editor that does not know them save without changing
 * them.
 */
#include "actions/PVLFloatingWebViewSettings.h"

#include "app/ui/PVLValueStrings.h"
#include "model/Gesture.h"
#include "model/PVLFile.h"
#include "platform/store/ObjectContext.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace {

constexpr qint64 kFloatingWebView = 249;
const QString kSeparator = QStringLiteral(":::");

// The keys of the settings object.
const QString kFixed = QStringLiteral("PVLUseFixedPosition");
const QString kOrigin = QStringLiteral("PVLFrameOrigin");
const QString kRelativeTo = QStringLiteral("PVLRelativeTo");
const QString kAboveDesktop = QStringLiteral("PVLShowAboveDesktop");
const QString kSize = QStringLiteral("PVLSize");
const QString kUserAgent = QStringLiteral("PVLCustomUserAgent");
const QString kBrowserPrefix = QStringLiteral("PVLSystemBrowserURLPrefix");

// Pairs a JSON key with the member it fills. Reading and writing loop over the same table, so a
// flag added here is handled in both directions.
struct Flag
{
    const char* key;
    bool PVLFloatingWebViewSettings::*member;
};
const Flag kFlags[] = {
    {"PVLUseWhiteBackground", &PVLFloatingWebViewSettings::useWhiteBackground},
    {"PVLCloseOnBrowserOpen", &PVLFloatingWebViewSettings::closeWebViewOnBrowserOpen},
    {"PVLCloseOnOutsideClick", &PVLFloatingWebViewSettings::closeOnOutsideClick},
    {"PVLDoNotCache", &PVLFloatingWebViewSettings::doNotCache},
    {"PVLDrawTitleBezel", &PVLFloatingWebViewSettings::drawBezel},
    {"PVLCenterOnOpen", &PVLFloatingWebViewSettings::centerOnMonitorWithMouse},
    {"PVLShowButtons", &PVLFloatingWebViewSettings::showWindowButtons},
};

// Text goes through flagText because QVariant's own rule counts nearly every non-empty string as
// true, "NO" included. Numbers and booleans convert directly, and a missing key gives an invalid
// variant, which is false.
bool jsonFlag(const QJsonValue& value)
{
    if (value.isString())
        return PVLFloatingWebViewSettings::flagText(value.toString());
    return value.toVariant().toBool();
}

void readCurrentFormat(PVLFloatingWebViewSettings& s, const QJsonObject& o)
{
    s.currentFormat = true;
    for (const Flag& f : kFlags)
        s.*f.member = jsonFlag(o.value(QLatin1String(f.key)));
    // A missing or unreadable size becomes 0 by 0 instead of failing the whole read.
    const QSizeF size = PVLValueStrings::sizeFromString(o.value(kSize).toString()).value_or(QSizeF(0, 0));
    s.width = size.width();
    s.height = size.height();
    // The optional is set for a string only, even an empty one, so toJson can leave out a key the
    // row did not have.
    if (o.value(kBrowserPrefix).isString())
        s.browserURLPrefix = o.value(kBrowserPrefix).toString();
    if (o.value(kUserAgent).isString())
        s.customUserAgent = o.value(kUserAgent).toString();
    s.useFixedPosition = jsonFlag(o.value(kFixed));
    s.frameOrigin = PVLValueStrings::pointFromString(o.value(kOrigin).toString()).value_or(QPointF());
    s.relativeTo = PVLValueStrings::integerValue(o.value(kRelativeTo));
    s.showAboveDesktop = jsonFlag(o.value(kAboveDesktop));
    // The raw values are kept beside the parsed ones. A key that was absent stays absent, and a
    // flag stored as text is written back as text.
    for (const QString& key : {kFixed, kOrigin, kRelativeTo, kAboveDesktop})
        if (o.contains(key))
            s.positionKeys.insert(key, o.value(key));
}

// The columns have other meanings here: additionalString is the size, so the name has to come out
// of the action string.
void readOlderFormat(PVLFloatingWebViewSettings& s, const Gesture* row)
{
    const QString size = row->additionalString();
    if (!size.isEmpty()) {
        const QSizeF read = PVLValueStrings::sizeFromString(size).value_or(QSizeF(0, 0));
        s.width = read.width();
        s.height = read.height();
    }
    s.showWindowButtons = PVLFloatingWebViewSettings::flagText(row->additionalInteger());
    // "1:::News:::0" splits into three parts: close on outside click is true, the name is "News"
    // and do not cache is false. "1:::News" has two parts and leaves doNotCache at its default,
    // false.
    const QStringList parts = row->additionalActionString().split(kSeparator);
    s.closeOnOutsideClick = PVLFloatingWebViewSettings::flagText(parts.value(0));
    if (parts.size() == 3) {
        s.name = parts.at(1);
        s.doNotCache = PVLFloatingWebViewSettings::flagText(parts.last());
    } else if (parts.size() == 2) {
        s.name = parts.last();
    } else {
        s.name = QStringLiteral("");
    }
}

} // namespace

bool PVLFloatingWebViewSettings::flagText(const QString& text)
{
    // " +007" loses the blank, the plus and two zeros, and the 7 makes it true. "NO" stops at N,
    // which is not in the list, so it is false. A second sign is not skipped and also gives false.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    // Nothing is left for an empty text or for one such as "0" or "-00".
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return QStringLiteral("YyTt123456789").contains(c);
}

PVLFloatingWebViewSettings PVLFloatingWebViewSettings::fromRow(const Gesture* row)
{
    // The defaults are the answer for a null row, with url, name and html left null.
    PVLFloatingWebViewSettings s;
    if (!row)
        return s;
    s.url = row->launchPath();
    const QString text = row->additionalActionString();
    // The older text, such as "1:::News:::0", does not parse as JSON and yields a null document.
    // The test for an object below is what tells the two formats apart; a JSON array would also be
    // read as the older form.
    const QJsonDocument json = text.isEmpty() ? QJsonDocument() : QJsonDocument::fromJson(text.toUtf8());
    if (json.isObject()) {
        readCurrentFormat(s, json.object());
        s.name = row->additionalString();
    } else {
        readOlderFormat(s, row);
    }
    for (const PVLFile* file : row->files()) {
        if (!file || file->other() != kHTMLFileKind)
            continue;
        // Stateless makes a sequence cut off at the end of the content count as an error, instead
        // of being held back for a next call that never comes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder does its work while the QString is built, so hasError() has an answer only
        // after this line.
        const QString html = utf8(file->content());
        if (utf8.hasError())
            s.htmlUnreadable = true;
        else
            s.html = html;
        // The first matching file decides, even when it is unreadable; further ones are not looked
        // at.
        break;
    }
    return s;
}

QJsonObject PVLFloatingWebViewSettings::toJson(bool withPosition) const
{
    QJsonObject o;
    for (const Flag& f : kFlags)
        o.insert(QLatin1String(f.key), this->*f.member);
    // The numbers are rounded to single precision before they become text, as the frame origin is
    // below.
    o.insert(kSize, PVLValueStrings::stringFromSize(QSizeF(float(width), float(height))));
    if (customUserAgent)
        o.insert(kUserAgent, *customUserAgent);
    if (browserURLPrefix)
        o.insert(kBrowserPrefix, *browserURLPrefix);
    if (withPosition) {
        o.insert(kFixed, useFixedPosition);
        o.insert(kOrigin, PVLValueStrings::stringFromPoint(QPointF(float(frameOrigin.x()), float(frameOrigin.y()))));
        o.insert(kRelativeTo, relativeTo);
        o.insert(kAboveDesktop, showAboveDesktop);
    } else {
        // Changes made to useFixedPosition, frameOrigin, relativeTo or showAboveDesktop do not
        // reach the row on this path. A struct read from the older format has no loaded keys, so
        // none are written.
        for (auto it = positionKeys.begin(); it != positionKeys.end(); ++it)
            o.insert(it.key(), it.value());
    }
    return o;
}

void PVLFloatingWebViewSettings::writeIntoRow(Gesture* row, bool withPosition) const
{
    if (!row)
        return;
    // additionalInteger is not touched. A leftover value from the older format does no harm, since
    // fromRow ignores that column once the action string holds an object.
    row->setLaunchPath(url);
    row->setAction(kFloatingWebView);
    row->setAdditionalString(name);
    row->setAdditionalActionString(
        QString::fromUtf8(QJsonDocument(toJson(withPosition)).toJson(QJsonDocument::Compact)));
    if (html.isEmpty() && htmlUnreadable)
        return;
    replaceHTMLFile(row, html);
}

void PVLFloatingWebViewSettings::replaceHTMLFile(Gesture* row, const QString& html)
{
    if (!row)
        return;
    const QByteArray content = html.toUtf8();
    // The matches are collected first, so the row's file list is not changed while it is being
    // walked.
    QList<PVLFile*> stored;
    for (PVLFile* file : row->files())
        if (file && file->other() == kHTMLFileKind)
            stored << file;
    // The same text in one file already: nothing to replace.
    if (!html.isEmpty() && stored.size() == 1 && stored.first()->content() == content)
        return;
    // All matching files go, not just the first one that fromRow reads, so the row ends with at
    // most one.
    for (PVLFile* file : stored) {
        row->removeFilesObject(file);
        // A detached file would stay in the store with no row to reach it.
        if (pvl::ObjectContext* context = file->managedObjectContext())
            context->deleteObject(file);
    }
    // An empty text means no file at all, so the removal above was the whole job.
    if (html.isEmpty())
        return;
    pvl::ObjectContext* context = row->managedObjectContext();
    if (!context)
        return;
    auto* file = context->insert<PVLFile>();
    file->setContent(content);
    file->setOther(kHTMLFileKind);
    row->addFilesObject(file);
}
