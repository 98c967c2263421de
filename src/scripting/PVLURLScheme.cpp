/*
 * Takes the URLs handed to Pivolan, sorts them by their beginning and carries out what they ask.
 * openURL posts an accepted URL to the main thread, where handleURL picks one branch: cloud
 * storage redirect, message, preset import, image-host return or, for what is left, the scripting
 * path. Imports need the user's consent; scripting URLs pass the URL permission first and the
 * shared secret second, then run on a pool thread. The pending image-host state and the download's
 * SSL configuration are shared statics. Start-up helpers register the schemes with the desktop and
 * pick URLs out of the command line.
 */
#include "scripting/PVLURLScheme.h"

#include "actions/PVLHudWC.h"
#include "app/PVLLog.h"
#include "dispatch/PVLShortcutter.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/keychain/Keychain.h"
#include "presets/PVLPresetGzip.h"
#include "presets/entry/PVLOpenFileService.h"
#include "presets/entry/PVLPresetEntryPoints.h"
#include "presets/sync/ZODSyncManager.h"
#include "scripting/PVLGenericScriptHandler.h"
#include "scripting/PVLScriptingSecrets.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <mutex>

namespace PVLURLScheme {

namespace {

const QString kImportViaURL = QStringLiteral("pvl://importviaurl/");
// Begins with kImportViaURL, so a URL of this form matches both; whoever strips the beginning has
// to test the longer one first. The two JSON beginnings below relate in the same way.
const QString kImportViaURLUnzip = QStringLiteral("pvl://importviaurl/unzip/");
const QString kJSONImport = QStringLiteral("pvl://jsonimport/");
const QString kJSONImportUncompress = QStringLiteral("pvl://jsonimport/uncompress/");
// No slash at the end, so a question mark with the parameters may follow directly.
const QString kImageHostReturn = QStringLiteral("pvl://imgurauthdone");
const QString kScheme = QStringLiteral("pvl://");

// The scripting path's URL beginnings and their commands, tested in this order.
struct CommandRow
{
    const char* prefix;
    const char* command;
};
constexpr CommandRow kCommandRows[] = {
    {"pvl://delete_trigger/", "delete_trigger"},
    {"pvl://refresh_widget/", "refresh_widget"},
    {"pvl://update_touch_bar_widget/", "update_touch_bar_widget"},
    {"pvl://update_trigger/", "update_trigger"},
    {"pvl://execute_assigned_actions_for_trigger/", "execute_assigned_actions_for_trigger"},
    {"pvl://add_new_trigger/", "add_new_trigger"},
    {"pvl://trigger_action/", "trigger_action"},
    {"pvl://trigger_named/", "trigger_named_async_without_response"},
    {"pvl://trigger_named_async_without_response/", "trigger_named_async_without_response"},
    {"pvl://set_number_variable/", "set_number_variable"},
    {"pvl://set_string_variable/", "set_string_variable"},
    {"pvl://set_persistent_number_variable/", "set_persistent_number_variable"},
    {"pvl://set_persistent_string_variable/", "set_persistent_string_variable"},
};

// The value of one hexadecimal digit in either case, or -1 for other characters: '7' gives 7, 'c'
// and 'C' give 12. percentDecoded relies on the negative result to refuse a bad escape.
int hexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Empty means that importViaURL leaves Qt's default SSL configuration on the request. Returned by
// reference so that setDownloadSslConfiguration can replace it.
std::optional<QSslConfiguration>& downloadSsl()
{
    static std::optional<QSslConfiguration> configuration;
    return configuration;
}

// The user's answer: the index of the button, -1 when nobody can answer.
int ask(pvl::AlertRequest alert)
{
    // Tested before the modal alert starts, since nobody could end it; the message goes to the log
    // instead.
    if (!pvl::desktop().userCanAnswerAlerts()) {
        PVLLog("xw", "nobody can answer \"%1\"", alert.messageText);
        return -1;
    }
    const pvl::AlertResponse response = pvl::desktop().runModalAlert(alert);
    // A timeout must not pass for a button: index 0 is a real answer, so it becomes -1 as well.
    return response.timedOut ? -1 : response.buttonIndex;
}

// An alert whose answer does not matter. It goes through ask, so where no user can answer it is
// logged and the caller carries on.
void tell(pvl::AlertStyle style, const QString& message, const QString& text,
          const QString& button = QStringLiteral("OK"))
{
    pvl::AlertRequest alert;
    alert.style = style;
    alert.messageText = message;
    alert.informativeText = text;
    alert.buttons = {button};
    ask(alert);
}

// Queues fn instead of running it here, so a caller can return before a modal alert opens.
void onMainLater(std::function<void()> fn)
{
    pvl::MainThread::post(std::move(fn));
}

// True for the second button alone. Cancel is index 0, and -1 (nobody there, or timed out) also
// counts as a refusal, so no import goes ahead without a click.
bool confirmImport(const QString& informativeText)
{
    pvl::desktop().activateIgnoringOtherApps();
    pvl::AlertRequest alert;
    alert.style = pvl::AlertStyle::Critical;
    alert.messageText = QStringLiteral("Import PVL trigger(s) via link");
    alert.informativeText = informativeText;
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Yes, import it.")};
    return ask(alert) == 1;
}

void importError()
{
    tell(pvl::AlertStyle::Warning, QStringLiteral("Import Error."),
         QStringLiteral("There was an error while downloading the preset."));
}

// Imports data the user agreed to; true when it was a preset or trigger records.
bool importConfirmed(const QByteArray& data)
{
    if (!PVLPresetEntryPoints::isImportableJSONData(data))
        return false;
    PVLPresetEntryPoints::importJSONData(data, nullptr, false, true);
    return true;
}

// The download of an import link, on the main thread.
QNetworkAccessManager& network()
{
    // Made on the first download and owned by the application object, so it goes away with the
    // application and not during the later destruction of statics.
    static QNetworkAccessManager* manager = new QNetworkAccessManager(qApp);
    return *manager;
}

// How long a preset download may stall before it fails; the message stays up as long.
constexpr int kDownloadTransferTimeoutMs = 60000;

// The on-screen message of a download and import by link, on every screen; the HUDs are
// closed once the preset is imported or the download failed.
QList<QPointer<PVLHudWC>> showImportProgress()
{
    const QString text = pvl::localizedString("\nDownloading & Importing Preset...\n\nThis may take\na moment");
    const QColor color = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.68f);
    QList<QPointer<PVLHudWC>> huds;
    // The HUD takes seconds, the transfer timeout is in milliseconds: 60000 / 1000.0 shows it for
    // 60 seconds at most unless it is closed earlier.
    for (const pvl::Screen& screen : pvl::desktop().screens())
        huds << PVLHudWC::showHudWithBigText(QString(), text, screen, kDownloadTransferTimeoutMs / 1000.0, color);
    return huds;
}

// A HUD may have gone by itself before the download ends. The QPointer is then null and is
// skipped, as is one that is already closing.
void closeImportProgress(const QList<QPointer<PVLHudWC>>& huds)
{
    for (const QPointer<PVLHudWC>& hud : huds)
        if (hud && !hud->isClosing())
            hud->closeHUD(true);
}

// Asks first, because the data cannot be judged before it is loaded, then starts the download and
// returns. The rest happens in the finished handler, which ends in an import error or the success
// message.
void importViaURL(const QString& url)
{
    const bool unzip = url.startsWith(kImportViaURLUnzip);
    // Strips the longer beginning when it is there; removing just the short one would leave
    // "unzip/" in front of the link and the address would fail the https test.
    const QString link = QString(url).remove(unzip ? kImportViaURLUnzip : kImportViaURL);
    if (!confirmImport(QStringLiteral("Do you really want to import this Pivolan trigger(s)? Only import triggers "
                                      "from trusted sources as they may contain malicious scripts or other unwanted "
                                      "functionality.\n\nThe preset will be loaded from: %1")
                           .arg(link)))
        return;
    const QUrl address(link, QUrl::StrictMode);
    // Strict parsing leaves a malformed link invalid instead of repairing it. A host is required
    // as well, since an address can have the https scheme and still name no server.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        PVLLog("xw", "only https allowed");
        return;
    }
    QNetworkRequest request(address);
    // Redirects are followed, but not from https to http, so the rule tested above also holds for
    // the later hops.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (downloadSsl())
        request.setSslConfiguration(*downloadSsl());
    // Counts time without any data moving, not the whole duration: a slow download that keeps
    // delivering goes on. When it expires the reply finishes with an error and takes the error
    // branch below.
    request.setTransferTimeout(kDownloadTransferTimeoutMs);
    QNetworkReply* reply = network().get(request);
    PVLLog("xw", "Downloading & Importing Preset...");
    const QList<QPointer<PVLHudWC>> progress = showImportProgress();
    // Larger downloads than preset files may be are cut off.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Counts the bytes as they arrive, so a server that announces no size or a wrong one is
        // still stopped. abort makes the reply finish with an error, and the finished handler then
        // closes the HUDs and tells the user.
        if (received > PVLPresetGzip::kMaxPresetBytes) {
            PVLLog("xw", "preset download larger than %1 MiB, stopped", PVLPresetGzip::kMaxPresetBytes >> 20);
            reply->abort();
        }
    });
    // The HUD list is captured by value because importViaURL has long returned when this runs.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, unzip, progress] {
        // Deletion waits for the event loop, so the reply can still be read below.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            closeImportProgress(progress);
            // The code only: the message names the link, which may carry a token.
            PVLLog("xw", "preset download failed: network error %1", int(reply->error()));
            importError();
            return;
        }
        // Optional because inflating can fail; an empty result then skips importConfirmed and is
        // reported like data that is no preset.
        std::optional<QByteArray> data = reply->readAll();
        if (unzip)
            data = PVLPresetGzip::inflate(*data);
        const bool imported = data && importConfirmed(*data);
        // Closed before either alert, so the progress message does not stay on screen beside the
        // result.
        closeImportProgress(progress);
        if (!imported) {
            PVLLog("xw", "downloaded preset not imported: no preset data");
            importError();
            return;
        }
        tell(pvl::AlertStyle::Informational, QStringLiteral("Import Finished"),
             QStringLiteral("The preset import has finished!\nPVL will now initialize the preset."));
    });
}

// The preset is inside the URL itself, so it is decoded and tested before the user is asked; a
// broken payload ends in the log without any prompt.
void importPayload(const QString& url)
{
    const bool uncompress = url.startsWith(kJSONImportUncompress);
    // toLatin1 turns characters outside Latin-1 into '?', which is no Base64 character, so such a
    // payload fails in the strict decoding that follows.
    const QByteArray base64 = QString(url).remove(uncompress ? kJSONImportUncompress : kJSONImport).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    std::optional<QByteArray> data;
    if (decoded)
        data = uncompress ? PVLPresetGzip::inflate(*decoded) : std::optional<QByteArray>(*decoded);
    // Stateless, so a sequence cut off at the end counts as an error instead of being kept for
    // more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to a string; without this conversion
    // hasError would stay false for bad text. The string itself is not needed.
    if (data)
        (void)QString(utf8(*data));
    if (!data || utf8.hasError() || !PVLPresetEntryPoints::isImportableJSONData(*data)) {
        PVLLog("xw", "preset payload refused: no Base64, compressed or JSON text of a preset");
        return;
    }
    if (!confirmImport(QStringLiteral("Do you really want to import this Pivolan trigger(s)? Only import triggers "
                                      "from trusted sources as they may contain malicious scripts or other unwanted "
                                      "functionality.")))
        return;
    importConfirmed(*data);
}

// The state text of the authorisation under way; empty when none is awaited. The mutex guards
// every access to it.
struct ImageHostState
{
    std::mutex mutex;
    QString pending;
};
ImageHostState& imageHostState()
{
    static ImageHostState state;
    return state;
}

// Accepts the return from the image host if its "state" parameter equals the one set through
// setPendingImageHostState, then stores account and tokens. A return without a match changes
// nothing, and the pending state stays for the genuine one.
void imageHostReturn(const QString& url)
{
    if (url.contains(QLatin1String("access_denied"))) {
        pvl::desktop().activateIgnoringOtherApps();
        tell(pvl::AlertStyle::Informational, QStringLiteral("IMGUR Access Denied"),
             QStringLiteral("You denied access to your IMGUR account. Pivolan will not be able to upload your "
                            "screenshots."));
        return;
    }
    const QVariantMap params = paramtersFromURL(url).value_or(QVariantMap());
    const QVariant state = params.value(QStringLiteral("state"));
    QString expected;
    {
        // Comparison and clearing share one lock, so of two returns with the same state just one
        // can match. Afterwards expected is non-empty exactly when this return was accepted.
        ImageHostState& s = imageHostState();
        std::lock_guard<std::mutex> lock(s.mutex);
        expected = s.pending;
        // One return per authorisation.
        if (!expected.isEmpty() && state.typeId() == QMetaType::QString &&
            PVLScriptingSecrets::secretsEqual(state.toString(), expected))
            s.pending.clear();
        else
            expected.clear();
    }
    if (expected.isEmpty()) {
        PVLLog("xw", "image-host return ignored: not the state of an authorisation started here");
        return;
    }
    // Missing parameters, and values whose escapes did not decode, give an empty string. The
    // lambda holds params by reference and must not outlive this call.
    auto text = [&params](const char* key) {
        const QVariant v = params.value(QLatin1String(key));
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // The lifetime becomes a point in time: "3600" is stored as the current absolute time plus
    // 3600. Missing or non-numeric text converts to 0, which means expired at once.
    defaults.setDouble(QStringLiteral("PVIMGURExpiry"),
                       pvl::clock().absoluteTime() + double(text("expires_in").toLongLong()));
    defaults.setString(QStringLiteral("PVLIMGURAccountID"), text("account_id"));
    defaults.setString(QStringLiteral("PVLIMGURAccountUser"), text("account_username"));
    pvl::Keychain::shared().writeGenericPassword(QStringLiteral("PVLImgurAccessToken"), QStringLiteral("Pivolan"),
                                                 text("access_token"));
    pvl::Keychain::shared().writeGenericPassword(QStringLiteral("PVLImgurRefreshToken"), QStringLiteral("Pivolan"),
                                                 text("refresh_token"));
    // Posted after the settings and both tokens are written, so that observers can find the new
    // account there.
    pvl::NotificationCenter::defaultCenter().post(QStringLiteral("PVLIMGURRegistratioNDone"), nullptr, params);
    if (!text("account_id").isEmpty()) {
        // Queued, so the observers and this handler are done before the modal alert opens. Without
        // an account id there is no success message.
        onMainLater([] {
            tell(pvl::AlertStyle::Informational, QStringLiteral("Success"),
                 QStringLiteral("Pivolan can now post screenshots to your IMGUR account."));
        });
    }
}

// The last step of the scripting path, reached after permission and secret were both granted. A
// known command goes to the script handler, whose reply is dropped because a URL has nowhere to
// return it; an empty command means a trigger's own URL.
void runScriptingURL(const QString& decoded, const QString& command, const QVariantMap& params)
{
    // Leaves the main thread, where the secret check answers, so that actions do not block it. The
    // strings are captured by value as the caller is gone by then. The priority orders the pool's
    // queue and does not change the thread's own priority.
    QThreadPool::globalInstance()->start(
        [decoded, command, params] {
            if (!command.isEmpty()) {
                PVLGenericScriptHandler::sharedInstance()->performActionsForScriptCommand(command, params,
                                                                                          [](const QVariant&) {});
                return;
            }
            if (decoded.startsWith(kScheme))
                PVLShortcutter::sharedInstance()->performActionForURL(decoded);
        },
        QThread::HighPriority);
}

// Decodes the URL, then chains two checks that answer through callbacks: permission for URLs, then
// the shared secret. Either may answer after a prompt, so this returns before the outcome is
// known. A refusal at any stage ends the chain.
void scriptingPath(const QString& url)
{
    const std::optional<QString> decoded = percentDecoded(url);
    if (!decoded) {
        PVLLog("script", "URL refused: its escapes do not decode");
        return;
    }
    const QString command = scriptingCommandForURL(*decoded);
    // Names the command but none of the parameters, since this text is shown in the prompt and
    // logged, and the parameters may include the secret.
    const QString request = QStringLiteral("URL %1").arg(command.isEmpty() ? QStringLiteral("trigger") : command);
    auto afterPermission = [decoded = *decoded, command, request](bool allowed) {
        if (!allowed) {
            PVLLog("script", "URL scripting not allowed: %1", request);
            return;
        }
        const QVariantMap params = paramtersFromURL(decoded).value_or(QVariantMap());
        PVLScriptingSecrets::careForScriptingSecretWithParams(params, request, [decoded, command, params](bool ok) {
            if (ok)
                runScriptingURL(decoded, command, params);
        });
    };
    // Ordinary commands and trigger URLs are content with a permission given for good.
    if (!alwaysAsksPermission(command)) {
        PVLScriptingSecrets::showScriptingWarningIfNecessary(afterPermission);
        return;
    }
    // For the remaining commands a standing permission counts only if a secret is configured,
    // because the secret check then still stands behind it. With no secret set, alwaysAsk is true
    // and the user is asked each time.
    PVLScriptingSecrets::scriptingSecretConfigured([afterPermission](bool secretSet) {
        PVLScriptingSecrets::showScriptingWarningIfNecessary(afterPermission, !secretSet);
    });
}

} // namespace

// Works on UTF-8 bytes, not characters, because one character may be spread over several escapes:
// "%C3%A9" gives the bytes 0xC3 0xA9 and then a single "é". A cut-off escape, a non-hex digit or
// bytes that are not UTF-8 make the whole text fail; there is no partial result. A plus sign stays
// a plus sign.
std::optional<QString> percentDecoded(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray utf8Text = text.toUtf8();
    for (qsizetype i = 0; i < utf8Text.size(); ++i) {
        const char c = utf8Text[i];
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // Both digits must exist: in "a%4" the percent sign is at 1 and the size is 3, so 1 + 2 >=
        // 3 refuses it, while "%41" passes with 0 + 2 < 3.
        if (i + 2 >= utf8Text.size())
            return std::nullopt;
        const int hi = hexDigit(char16_t(uchar(utf8Text[i + 1])));
        const int lo = hexDigit(char16_t(uchar(utf8Text[i + 2])));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // For "%C3" this is 12 * 16 + 3 = 195.
        bytes.append(char(hi * 16 + lo));
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

// Splits before decoding, so an escaped '&' or '=' stays part of its key or value. From
// "a=1&&b=2=3&=4&c" come a = "1" and b = "2=3"; the piece without a key and the one without '='
// are dropped. When a key is repeated the last value wins.
QVariantMap parseParams(const QString& query)
{
    QVariantMap map;
    for (const QString& piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const std::optional<QString> key = percentDecoded(piece.left(equals));
        if (!key || key->isEmpty())
            continue;
        const std::optional<QString> value = percentDecoded(piece.mid(equals + 1));
        // A value that does not decode keeps its key with a null pointer as value, so a reader can
        // tell it from a missing key and from an empty string.
        map.insert(*key, value ? QVariant(*value) : QVariant::fromValue(nullptr));
    }
    return map;
}

// Null text gives no map at all; a URL without a question mark gives an empty one. The callers
// here treat both as no parameters.
std::optional<QVariantMap> paramtersFromURL(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    const qsizetype question = text.indexOf(QLatin1Char('?'));
    if (question < 0)
        return QVariantMap();
    return parseParams(text.mid(question + 1));
}

// Expects text that is already percent-decoded and compares with case. Empty means no known
// command, which the scripting path treats as a trigger URL.
QString scriptingCommandForURL(const QString& decoded)
{
    for (const CommandRow& row : kCommandRows)
        if (decoded.startsWith(QLatin1String(row.prefix)))
            return QLatin1String(row.command);
    return {};
}

// The commands for which a standing URL permission is not enough by itself; scriptingPath still
// accepts it when a shared secret is configured.
bool alwaysAsksPermission(const QString& command)
{
    return command == QLatin1String("trigger_action") || command == QLatin1String("add_new_trigger") ||
        command == QLatin1String("update_trigger");
}

// Runs on the main thread when it comes through openURL, and some branches block in a modal alert.
// The first matching beginning wins, and scriptingPath must stay last because it takes whatever
// the others left.
void handleURL(const QString& url)
{
    // UTF-8 never needs fewer bytes than the string has UTF-16 units, so the first test refuses
    // huge texts without converting them. The second is the exact one: "é" is one unit but two
    // bytes.
    if (url.size() > kMaxURLBytes || url.toUtf8().size() > kMaxURLBytes) {
        PVLLog("script", "URL refused: longer than %1 KiB", kMaxURLBytes / 1024);
        return;
    }
    if (url.startsWith(QLatin1String(kCloudStorageRedirect))) {
        ZODSyncManager::sharedSyncManager().handleOpenURL(QUrl(url));
        return;
    }
    if (url.startsWith(QLatin1String("pvl://error/")) || url.startsWith(QLatin1String("pvl://mouse"))) {
        onMainLater([] {
            pvl::desktop().activateIgnoringOtherApps();
            tell(pvl::AlertStyle::Informational, QStringLiteral("Unexpected Error."),
                 QStringLiteral("An unexpected error happened. If this keeps happening, please contact "
                                "support@diduzuro.com."),
                 QStringLiteral("Ok"));
        });
        return;
    }
    if (url.startsWith(QLatin1String("pvlfeedback"))) {
        pvl::desktop().activateIgnoringOtherApps();
        tell(pvl::AlertStyle::Informational, QStringLiteral("Feedback Reporter currently not available."),
             QStringLiteral("I'm currently working on a new open source feedback reporting tool. The old one is "
                            "currently offline. I hope to have a new solution soon!"),
             QStringLiteral("Ok"));
        return;
    }
    if (url.startsWith(kImportViaURL)) {
        pvl::desktop().activateIgnoringOtherApps();
        importViaURL(url);
        return;
    }
    if (url.startsWith(kJSONImport)) {
        importPayload(url);
        return;
    }
    if (url.startsWith(kImageHostReturn)) {
        imageHostReturn(url);
        return;
    }
    scriptingPath(url);
}

// Replaces any earlier state, so just the latest authorisation can be completed. An empty state
// cancels the waiting, as an empty one never matches.
void setPendingImageHostState(const QString& state)
{
    ImageHostState& s = imageHostState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.pending = state;
}

// Makes Pivolan the default handler of its schemes through xdg-mime, unless the user's list
// already says so. The program runs in the background and its outcome is only logged.
void registerURLScheme()
{
    QStringList mimeTypes;
    for (const QString& scheme : handledSchemes())
        mimeTypes << QStringLiteral("x-scheme-handler/") + scheme;
    PVLOpenFileService::addHandledMimeTypes(mimeTypes);
    PVLOpenFileService::installOpenWithFiles();

    // Already the default handler: nothing to change.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // A list that cannot be opened leaves the text empty, which counts as not registered. At most
    // 1 MiB is read.
    QFile list(config + QStringLiteral("/mimeapps.list"));
    QByteArray text;
    if (list.open(QIODevice::ReadOnly))
        text = list.read(1 << 20);
    bool all = true;
    // The entry name has to follow the equals sign directly, so Pivolan must come first among the
    // handlers of a type. One type that fails is enough to register all of them again.
    for (const QString& type : mimeTypes)
        all = all && text.contains((type + QLatin1Char('=') + QLatin1String(kDesktopEntryName)).toUtf8());
    if (all)
        return;
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
        PVLLog("LAUNCH", "xdg-mime is not installed: pvl links do not open Pivolan");
        return;
    }
    auto* process = new QProcess(qApp);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    // Covers a process that did start, including one that crashed later. The object is deleted
    // here or in the error handler below.
    QObject::connect(process, &QProcess::finished, process, [process](int code) {
        if (code == 0)
            PVLLog("LAUNCH", "URL schemes registered");
        else
            PVLLog("LAUNCH", "xdg-mime ended with %1", code);
        process->deleteLater();
    });
    // A process that never started sends no finished signal, so it is deleted here. Other errors
    // are left alone, because finished still follows when the process ends.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        PVLLog("LAUNCH", "xdg-mime did not start");
        process->deleteLater();
    });
    process->start(QStringLiteral("xdg-mime"),
                   QStringList{QStringLiteral("default"), QLatin1String(kDesktopEntryName)} + mimeTypes);
}

// Starts at 1 because the first argument is the program itself. The colon belongs to the test, so
// a longer word that merely begins with a scheme's name is not taken for a URL.
QStringList urlsFromArguments(const QStringList& arguments)
{
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        bool handled = a.startsWith(QLatin1String(kCloudStorageRedirect));
        for (const QString& scheme : handledSchemes())
            handled = handled || a.startsWith(scheme + QLatin1Char(':'));
        if (handled)
            urls << a;
    }
    return urls;
}

bool handOverURLsToRunningCopy(const QStringList& urls)
{
    // The links themselves stay out of the log: they may carry the secret.
    return PVLOpenFileService::handOverToRunningCopy(QStringLiteral("OpenURL"), urls, false);
}

// True means accepted and queued, not carried out: handleURL runs later and may still refuse the
// URL, for instance by its exact size in bytes.
bool openURL(const QString& url)
{
    // The empty string stands in the place of the program name, which urlsFromArguments skips.
    if (urlsFromArguments({QString(), url}).isEmpty() || url.size() > kMaxURLBytes) {
        PVLLog("script", "not a URL Pivolan opens");
        return false;
    }
    onMainLater([url] { handleURL(url); });
    return true;
}

// Takes effect with the next download, as importViaURL reads it when it builds a request; no value
// goes back to Qt's default.
void setDownloadSslConfiguration(const std::optional<QSslConfiguration>& configuration)
{
    downloadSsl() = configuration;
}

} // namespace PVLURLScheme
