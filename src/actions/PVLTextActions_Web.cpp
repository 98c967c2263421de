// The selected text (copied through the clipboard), URLs with the selection, web
// searches, and the hand-over of custom moves and floating web views.

#include "actions/PVLTextActions.h"

#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/PVLFile.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

// Key used for the copy shortcut when the layout has no letter c.
constexpr int kAnsiC = 8;
const QString kSelectionSlot = QStringLiteral("%@");

// Characters a URL text may keep as they are when the rest is escaped: the reserved
// ones and "%" (so escapes already in the text stay).
const QByteArray kKeptInURL = QByteArrayLiteral("!$&'()*+,;=:/?@[]~%");

// Escapes what a URL cannot hold (UTF-8); a "#" stays the fragment marker.
QString escapedURLText(const QString& text)
{
    // A space becomes "%20", while an existing "%20" stays and is not doubled into "%2520".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kKeptInURL + '#'));
}

// Strict parsing refuses a malformed text where the tolerant mode would repair it, which lets
// urlWithSelection notice that escaping is needed. Every failure comes back as an empty QUrl, so
// callers need to test only isValid().
QUrl strictURL(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.isEmpty() ? url : QUrl();
}

} // namespace

QString PVLTextActions::selectionToClipBoard()
{
    pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
    // A save of its own, separate from m_clipboardDump, so a selection fetched in the middle of a
    // paste sequence does not disturb the clipboard kept for resetState.
    const pvl::PasteboardItems saved = pasteboard.save();
    pasteboard.clearContents();
    // Taken after clearing, because the clearing may itself count as a change. From here on a
    // different count means that the copy has arrived.
    const qint64 empty = pasteboard.changeCount();
    m_actions.performShortcutForBinding(commandBinding(QStringLiteral("c"), kAnsiC));
    // A second, longer wait follows only if the first saw no change.
    if (!pasteboard.waitForChange(empty, 0.01))
        pasteboard.waitForChange(empty, 0.05);
    // Only what the copy put there counts: a copy that changed nothing selected nothing.
    QString text;
    if (pasteboard.changeCount() != empty) {
        // Plain text is preferred; the next type is read only when the one before it gave nothing.
        for (const char* type : {pvl::Pasteboard::kPlainText, pvl::Pasteboard::kRTF, pvl::Pasteboard::kHTML}) {
            text = QString::fromUtf8(pasteboard.dataForType(QLatin1String(type)));
            if (!text.isEmpty())
                break;
        }
    }
    // Needed on every path, even when the copy changed nothing, as the clipboard was cleared
    // above.
    pasteboard.restoreTransient(saved);
    return text;
}

QUrl PVLTextActions::urlWithSelection(const QString& text, const QString& selection)
{
    // The selection is one query component: "&", "#", "+" and "=" in it are escaped.
    const QString component = QString::fromLatin1(QUrl::toPercentEncoding(selection));
    // Joining the parts with the escaped selection fills every slot: "q=%@" splits into "q=" and
    // "", and the selection "a&b" makes it "q=a%26b". Text without a slot is a single part and
    // stays unchanged.
    const QStringList parts = text.split(kSelectionSlot);
    // Tried as written first, so a text that is already a valid URL is not altered by escaping.
    if (const QUrl url = strictURL(parts.join(component)); url.isValid())
        return url;
    // Escaping the text around the selection only, so nothing of the selection can turn
    // into a URL delimiter.
    QStringList escaped;
    for (const QString& part : parts)
        escaped << escapedURLText(part);
    // The selection was escaped above and is joined in after the parts, so it is not escaped
    // twice.
    return strictURL(escaped.join(component));
}

QUrl PVLTextActions::searchURL(const QString& host, const QString& query)
{
    // arg() with two strings fills both slots in one pass, so a percent sequence in the inserted
    // text is not mistaken for a slot. The host goes in unescaped; one that makes no valid URL
    // gives an invalid result, which oneFingerSearch logs.
    return strictURL(
        QStringLiteral("https://%1/search?q=%2").arg(host, QString::fromLatin1(QUrl::toPercentEncoding(query))));
}

void PVLTextActions::openURL(const QString& text)
{
    // The selection is fetched only if the text has a slot, since that sends a copy shortcut to
    // the front application and borrows the clipboard. An empty selection does not stop the
    // opening; the slots are just left blank.
    const QString selection = text.contains(kSelectionSlot) ? selectionToClipBoard() : QString();
    const QUrl url = urlWithSelection(text, selection);
    if (!url.isValid()) {
        if (!text.isEmpty())
            PVLLog("ACT", "not a URL: %1", text);
        return;
    }
    if (!pvl::desktop().openURL(url))
        PVLLog("ACT", "could not open %1", url.toString());
}

void PVLTextActions::oneFingerSearch()
{
    const QString selection = selectionToClipBoard();
    // Unlike openURL, a search without a selection has nothing to look for and ends here.
    if (selection.isEmpty())
        return;
    QString host = pvl::UserDefaults::standard().stringForKey(QLatin1String(kSearchHostKey)).trimmed();
    // A host set to spaces only counts as unset because of the trimming above.
    if (host.isEmpty())
        host = QLatin1String(kDefaultSearchHost);
    const QUrl url = searchURL(host, selection);
    if (!url.isValid()) {
        PVLLog("ACT", "web search host %1 makes no URL", host);
        return;
    }
    pvl::desktop().openURL(url);
}

void PVLTextActions::customResizeAndMove(Gesture* row)
{
    if (!row)
        return;
    const QString text = row->launchPath();
    // Only a null text stops here; an empty one goes on and is sent as an invalid description.
    if (text.isNull())
        return;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
    // Text that is not a JSON object becomes an invalid QVariant, and the windows topic is still
    // called with the row.
    const QVariant description = json.isObject() ? QVariant(json.object().toVariantMap()) : QVariant();
    if (PVLActionTopic* windows = m_n.topic(PVLActionTopicId::Windows))
        windows->perform({PVLActionTopicId::Windows, QStringLiteral("customMoveAndResize:"), {description}, row});
}

QVariantMap PVLTextActions::floatingWebViewSettings(const Gesture* row)
{
    QVariantMap settings;
    if (!row)
        return settings;
    const QString actionString = row->additionalActionString();
    const QJsonDocument json = QJsonDocument::fromJson(actionString.toUtf8());
    if (json.isObject()) {
        // A JSON object supplies all the settings itself; the row's size and button fields are
        // read only in the other format.
        settings = json.object().toVariantMap();
    } else {
        // The other format is a list separated by ":::". "yes:::0:::1" closes on an outside click
        // and does not cache; a lone "1" closes on an outside click but leaves caching on.
        const QStringList parts = actionString.split(QStringLiteral(":::"));
        const QString first = parts.value(0).trimmed();
        const bool closeOnOutsideClick = first.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
            first.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || first.toLongLong() != 0;
        // Counts only with exactly three parts, so a shorter list cannot have its first value read
        // as the cache setting.
        const bool doNotCache = parts.size() == 3 && parts.last().trimmed().toLongLong() != 0;
        // A null string means the field is not set, and the key is then left out instead of being
        // stored empty.
        if (!row->additionalString().isNull())
            settings.insert(QStringLiteral("PVLSize"), row->additionalString());
        if (!row->additionalInteger().isNull())
            settings.insert(QStringLiteral("PVLShowButtons"), row->additionalInteger().trimmed().toLongLong());
        settings.insert(QStringLiteral("PVLCloseOnOutsideClick"), closeOnOutsideClick);
        settings.insert(QStringLiteral("PVLDoNotCache"), doNotCache);
    }
    const QString path = row->launchPath();
    QUrl url;
    // A path of fewer than two characters counts as no address.
    if (path.size() >= 2) {
        // Matches "https" too; everything else is taken as a local file path.
        if (path.startsWith(QLatin1String("http"))) {
            url = QUrl(path);
        } else {
            QString expanded = path;
            // Only a leading "~" stands for the home directory; one further on belongs to the file
            // name.
            if (expanded.startsWith(QLatin1Char('~')))
                expanded.replace(0, 1, QDir::homePath());
            url = QUrl::fromLocalFile(expanded);
        }
    }
    // With several html files the last one wins, and it also replaces a PVLHTML entry from the
    // JSON.
    for (const PVLFile* file : row->files())
        if (file && file->other() == QLatin1String("html"))
            settings.insert(QStringLiteral("PVLHTML"), QString::fromUtf8(file->content()));
    // A PVLURL from the JSON settings survives when the row's own path gives no usable URL.
    if (url.isValid() && !url.isEmpty())
        settings.insert(QStringLiteral("PVLURL"), url);
    // The row's identifier goes before one from the JSON, and a new one is made only if both are
    // empty, so the result is never without PVLUUID. A row with neither gets a different
    // identifier on every call.
    QString identifier = row->uniqueIdentifier();
    if (identifier.isEmpty())
        identifier = settings.value(QStringLiteral("PVLUUID")).toString();
    if (identifier.isEmpty())
        identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    settings.insert(QStringLiteral("PVLUUID"), identifier);
    return settings;
}

void PVLTextActions::showFloatingWebViewWithConfig(Gesture* row)
{
    if (!row)
        return;
    // Read now and copied into the posted function, which therefore does not need the row to exist
    // when it runs.
    const QVariantMap settings = floatingWebViewSettings(row);
    // Shown from the main queue after the action has returned.
    pvl::MainThread::post([this, settings, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        if (PVLActionTopic* system = m_n.topic(PVLActionTopicId::System))
            system->perform({PVLActionTopicId::System, QStringLiteral("showFloatingHTMLWithSettings:"), {settings}});
    });
}
