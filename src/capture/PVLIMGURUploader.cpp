/*
 * Talks to the image host over HTTP and runs the user's upload command, then carries out the
 * configured steps with the resulting link. An upload first asks for a good access token, which
 * comes fresh from a refresh or out of the keychain, then posts a multipart form, and a failed
 * first post leads to one more round with a forced refresh. The command path reads a password from
 * the keychain, runs the shell line and fills a link template from its output. Work continues in
 * callbacks that hold copies of what they need, so later steps make their own uploader. State
 * shared between calls lives in the user defaults and the keychain.
 */
#include "capture/PVLIMGURUploader.h"

#include "app/PVLLog.h"
#include "capture/PVLImageHostConfiguration.h"
#include "capture/PVLUploadCommand.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/keychain/Keychain.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/pasteboard/Pasteboard.h"
#include "scripting/PVLURLScheme.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>
#include <QUuid>

#include <memory>

namespace {

const QString kAccount = QStringLiteral("Pivolan");
const QString kAccessTokenService = QStringLiteral("PVLImgurAccessToken");
const QString kRefreshTokenService = QStringLiteral("PVLImgurRefreshToken");
const QString kPasswordService = QStringLiteral("PVLScreenshotUploadTerminalPassword");
// Name of the dynamic property by which limitAnswer tells answerObject that it stopped the reply
// itself.
const char* const kTooLarge = "pvlTooLarge";

QNetworkAccessManager& network()
{
    // The application object owns the manager and deletes it on exit. The QPointer then turns
    // null, so a dangling pointer is never returned.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

// Builds the common part of the token request and the upload. Without an SSL configuration of its
// own, the request keeps Qt's default one. The timeout is in milliseconds: a transfer that stands
// still for 120 seconds is aborted and arrives in the finished handler as an error.
QNetworkRequest request(const QUrl& url, const PVLImageHostConfiguration& configuration)
{
    QNetworkRequest r(url);
    if (configuration.ssl)
        r.setSslConfiguration(*configuration.ssl);
    r.setRawHeader("X-Mashape-Key", configuration.gatewayKey.toUtf8());
    r.setTransferTimeout(120000);
    return r;
}

// Refuses answers bigger than the limit while they arrive.
void limitAnswer(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // An answer of exactly 1048576 bytes passes, one byte more is stopped. The property must
        // be set before abort(), because abort() emits finished() and the handler there reads it;
        // testing it here also keeps a reply from being aborted twice.
        if (received > PVLIMGURUploader::kMaxResponseBytes && !reply->property(kTooLarge).toBool()) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    });
}

// The answer as a JSON object, or why it is not one.
std::optional<QVariantMap> answerObject(QNetworkReply* reply, QString* error)
{
    // Tested first, since an aborted reply also carries a network error, whose text would hide the
    // real reason.
    if (reply->property(kTooLarge).toBool()) {
        *error = QStringLiteral("The server's answer is too large.");
        return std::nullopt;
    }
    const QByteArray body = reply->readAll();
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    // A failed request can still have a JSON body. The error text is set and the object is
    // returned as well, so callers must judge success by the error and not by the presence of an
    // answer.
    if (reply->error() != QNetworkReply::NoError) {
        *error = reply->errorString();
        return doc.isObject() ? std::optional<QVariantMap>(doc.object().toVariantMap()) : std::nullopt;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("The server's answer is not a JSON object.");
        return std::nullopt;
    }
    return doc.object().toVariantMap();
}

void alertUploadFailed(const QString& text)
{
    pvl::AlertRequest alert;
    alert.messageText = QStringLiteral("Imgur Upload Failed");
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("OK")};
    pvl::desktop().runModalAlert(alert);
}

// Strict parsing makes QUrl reject a malformed link instead of repairing it, so the text has to be
// escaped before it gets here.
void openLink(const QString& link)
{
    const QString escaped = PVLUploadCommand::escapedLink(link);
    if (!pvl::desktop().openURL(QUrl(escaped, QUrl::StrictMode)))
        PVLLog("xw", "could not open %1", escaped);
}

} // namespace

void PVLIMGURUploader::doOauthAuthentication() const
{
    const PVLImageHostConfiguration configuration = PVLImageHostConfiguration::current();
    if (!configuration.isConfigured()) {
        PVLLog("xw", "image host not configured: no authorisation");
        alertUploadFailed(QStringLiteral("The image host is not configured in this build of Pivolan."));
        return;
    }
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The state is registered before the browser opens, so that it is already known when the
    // answer comes back.
    PVLURLScheme::setPendingImageHostState(state);
    QUrl url = configuration.apiURL(QStringLiteral("/oauth2/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), configuration.clientId);
    // With the "token" response type, OAuth 2 returns the access token directly in the redirect,
    // without a code to exchange for it.
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("token"));
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    pvl::desktop().openURL(url);
}

// Passes on only that the token is good, not its text; a caller that needs the token reads it from
// the keychain. An empty callback is allowed.
void PVLIMGURUploader::refreshTokenWithCallbackBlock(std::function<void()> callback, bool forceRefresh) const
{
    refreshToken(forceRefresh, [callback = std::move(callback)](const QString& error, const QString&) {
        if (error.isEmpty() && callback)
            callback();
    });
}

// Ends in one of three ways: no error and no token while the stored one has not expired, no error
// and the new token after a refresh, or an error text. In the first case, and when the host is not
// configured, done runs before this method returns; otherwise it runs from the reply's handler.
void PVLIMGURUploader::refreshToken(bool force,
                                    std::function<void(const QString& error, const QString& newToken)> done) const
{
    const double expiry = defaults().doubleForKey(QStringLiteral("PVIMGURExpiry"));
    // The expiry is an absolute time on the same clock that wrote it below. This test precedes the
    // configuration check, so an unexpired token needs no configured host.
    if (!force && pvl::clock().absoluteTime() < expiry) {
        done({}, {});
        return;
    }
    const PVLImageHostConfiguration configuration = PVLImageHostConfiguration::current();
    if (!configuration.isConfigured()) {
        done(QStringLiteral("The image host is not configured in this build of Pivolan."), {});
        return;
    }
    pvl::Keychain::shared().readGenericPassword(
        kRefreshTokenService, kAccount,
        [configuration, done = std::move(done)](const std::optional<QString>& refreshToken) {
            QUrlQuery form;
            form.addQueryItem(QStringLiteral("refresh_token"), refreshToken.value_or(QString()));
            form.addQueryItem(QStringLiteral("client_id"), configuration.clientId);
            form.addQueryItem(QStringLiteral("client_secret"), configuration.clientSecret);
            form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
            QNetworkRequest r = request(configuration.apiURL(QStringLiteral("/oauth2/token")), configuration);
            r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
            QNetworkReply* reply = network().post(r, form.toString(QUrl::FullyEncoded).toUtf8());
            limitAnswer(reply);
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
                reply->deleteLater();
                QString error;
                const std::optional<QVariantMap> answer = answerObject(reply, &error);
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QVariant access = answer ? answer->value(QStringLiteral("access_token")) : QVariant();
                // An error already found is kept, as it says more than a missing token would. The
                // type is checked too, so a number or an object under this key is not taken for a
                // token.
                if (error.isEmpty() && (access.typeId() != QMetaType::QString || access.toString().isEmpty()))
                    error = QStringLiteral("The server's answer carries no access token.");
                // Past this test the answer can be dereferenced: answerObject sets an error
                // whenever it returns none.
                if (!error.isEmpty()) {
                    // Status and reason only: the answer may carry tokens.
                    PVLLog("xw", "refresh token failed: status %1, %2", status, error);
                    done(error, {});
                    return;
                }
                const qint64 expiresIn = answer->value(QStringLiteral("expires_in")).toLongLong();
                PVLLog("xw", "refresh token status %1, expires in %2 s", status, expiresIn);
                // With the clock at 1000 and expires_in 3600 the expiry becomes 4600: a call at
                // 4599 uses the stored token, one at 4600 refreshes. A missing expires_in counts
                // as 0, so the next call refreshes again.
                defaults().setDouble(QStringLiteral("PVIMGURExpiry"), pvl::clock().absoluteTime() + double(expiresIn));
                pvl::Keychain::shared().writeGenericPassword(kAccessTokenService, kAccount, access.toString());
                const QVariant refresh = answer->value(QStringLiteral("refresh_token"));
                // The host may leave the refresh token out of its answer; the stored one then
                // stays in place instead of being overwritten with nothing.
                if (refresh.typeId() == QMetaType::QString && !refresh.toString().isEmpty())
                    pvl::Keychain::shared().writeGenericPassword(kRefreshTokenService, kAccount, refresh.toString());
                done({}, access.toString());
            });
        });
}

void PVLIMGURUploader::uploadScreenshot(const QByteArray& image, const QString& fileName, ProgressBlock progressBlock,
                                        ResultBlock resultBlock, bool retry) const
{
    // The name is percent-encoded once, here, because it goes between quotes in a part header: "my
    // shot.png" becomes "my%20shot.png", and a quote or line break cannot end the header early.
    // The second attempt calls upload() directly, since encoding again would give
    // "my%2520shot.png".
    const QString name = fileName.isEmpty() ? QStringLiteral("screenshot.png") : fileName;
    upload(image, QString::fromLatin1(QUrl::toPercentEncoding(name)), std::move(progressBlock), std::move(resultBlock),
           retry);
}

// One attempt at the upload. The retry flag does two jobs: it forces a token refresh beforehand,
// and it marks the attempt as the last, so a failure is reported instead of tried again. That
// bounds an upload to two posts.
void PVLIMGURUploader::upload(const QByteArray& image, const QString& escapedName, ProgressBlock progressBlock,
                              ResultBlock resultBlock, bool retry) const
{
    // The single way out for final failures. The caller gets its result before the modal alert
    // goes up.
    auto fail = [resultBlock](const QVariantMap& response, const QString& error) {
        PVLLog("xw", "image upload failed: %1", error);
        if (resultBlock)
            resultBlock(response, error);
        alertUploadFailed(error);
    };
    if (!PVLImageHostConfiguration::current().isConfigured()) {
        fail({}, QStringLiteral("The image host is not configured in this build of Pivolan."));
        return;
    }
    refreshToken(
        retry,
        [image, escapedName, progressBlock, resultBlock, retry, fail](const QString& error, const QString& newToken) {
            // A failed refresh is final even on the first attempt: no image is posted and no
            // second round starts.
            if (!error.isEmpty()) {
                fail({}, error);
                return;
            }
            // Kept as a function of the token because it has two callers below, one with the new
            // token at hand and one that must wait for the keychain. It captures everything by
            // value, as the uploader may be gone by then.
            auto send = [image, escapedName, progressBlock, resultBlock, retry, fail](const QString& token) {
                const PVLImageHostConfiguration configuration = PVLImageHostConfiguration::current();
                auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
                QHttpPart type;
                type.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"type\""));
                type.setBody("file");
                multipart->append(type);
                QHttpPart file;
                file.setHeader(QNetworkRequest::ContentDispositionHeader,
                               QStringLiteral("form-data; name=\"image\"; filename=\"%1\"").arg(escapedName));
                file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
                file.setBody(image);
                multipart->append(file);
                QNetworkRequest r = request(configuration.gatewayURL(QStringLiteral("/3/image")), configuration);
                r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
                QNetworkReply* reply = network().post(r, multipart);
                // The post reads from the multipart while it is being sent, so it has to live as
                // long as the reply; as the reply's child it is deleted along with it.
                multipart->setParent(reply);
                limitAnswer(reply);
                QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                                 [progressBlock](qint64 sent, qint64 total) {
                                     // Qt reports a total of -1 when the size is unknown, and it
                                     // can be 0, so both are skipped before the division. 512000
                                     // of 2048000 bytes gives 0.25. On a second attempt the
                                     // fraction starts over.
                                     if (progressBlock && total > 0)
                                         progressBlock(double(sent) / double(total));
                                 });
                QObject::connect(reply, &QNetworkReply::finished, reply,
                                 [reply, image, escapedName, progressBlock, resultBlock, retry, fail] {
                                     reply->deleteLater();
                                     QString error;
                                     const std::optional<QVariantMap> answer = answerObject(reply, &error);
                                     const QVariantMap response = answer.value_or(QVariantMap());
                                     // A reply without a network error still counts as failed when
                                     // it has no link, because the steps below depend on one.
                                     if (error.isEmpty() && linkFromResponse(response).isEmpty())
                                         error = QStringLiteral("The server's answer carries no link.");
                                     if (!error.isEmpty()) {
                                         // The first failure of whatever kind, network, status or
                                         // missing link, is only logged. The caller hears nothing
                                         // until the second attempt has ended, which keeps
                                         // resultBlock to a single call.
                                         if (!retry) {
                                             PVLLog("xw", "image upload failed, once more: %1", error);
                                             PVLIMGURUploader().upload(image, escapedName, progressBlock, resultBlock,
                                                                       true);
                                         } else {
                                             fail(response, error);
                                         }
                                         return;
                                     }
                                     // Success is reported first; opening, copying and notifying
                                     // follow.
                                     if (resultBlock)
                                         resultBlock(response, {});
                                     PVLIMGURUploader uploader;
                                     uploader.performAfterImgurActionsWithResponseDictionary(response);
                                     if (!defaults().boolForKey(QStringLiteral("PVLDisableUploadNotification"))) {
                                         const QString link = linkFromResponse(response);
                                         pvl::UserNotification n;
                                         n.title = QStringLiteral("Upload complete");
                                         n.informativeText = QStringLiteral("Screenshot was uploaded to %1").arg(link);
                                         n.actionButtonTitle = QStringLiteral("Copy URL");
                                         n.playsDefaultSound = true;
                                         n.userInfo.insert(QStringLiteral("link"), link);
                                         pvl::UserNotificationCenter::defaultCenter().deliverNotification(n);
                                     }
                                 });
            };
            // A token just fetched is used directly, without waiting for the keychain to give back
            // what was written to it. An empty one means the stored token has not expired and has
            // to be read.
            if (!newToken.isEmpty()) {
                send(newToken);
                return;
            }
            pvl::Keychain::shared().readGenericPassword(
                kAccessTokenService, kAccount,
                [send](const std::optional<QString>& token) { send(token.value_or(QString())); });
        });
}

QString PVLIMGURUploader::linkFromResponse(const QVariantMap& response)
{
    const QVariant data = response.value(QStringLiteral("data"));
    // The types are checked step by step: {"data": {"link": "x"}} gives "x", while a "data" that
    // is a list or a "link" that is a number gives an empty string, which callers treat as no
    // link.
    if (data.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant link = data.toMap().value(QStringLiteral("link"));
    return link.typeId() == QMetaType::QString ? link.toString() : QString();
}

void PVLIMGURUploader::performAfterImgurActionsWithResponseDictionary(const QVariantMap& response) const
{
    const QString link = linkFromResponse(response);
    // The upload has already made sure of a link, but this method is public and can be given any
    // answer.
    if (link.isEmpty())
        return;
    if (defaults().boolForKey(QStringLiteral("PVLScreenshotOpenImgurInBrowser")))
        openLink(link);
    if (defaults().boolForKey(QStringLiteral("PVLCopyImgurURLToClipboard")))
        pvl::generalPasteboard().setString(PVLUploadCommand::escapedLink(link));
}

void PVLIMGURUploader::uploadViaCommandLineWithFilePath(const QString& filePath, FinishedCallback finished) const
{
    const QString command = defaults().stringForKey(QStringLiteral("PVLScreenshotUploadCommand"));
    // Takes what follows the last slash: "/tmp/a/shot.png" gives "shot.png", and a path without a
    // slash is kept whole.
    const QString fileName = filePath.section(QLatin1Char('/'), -1);
    pvl::Keychain::shared().readGenericPassword(
        kPasswordService, kAccount,
        [command, filePath, fileName, finished = std::move(finished)](const std::optional<QString>& password) {
            // An empty password counts as none, so shellArguments sees a single form of "not set".
            const std::optional<QString> stored =
                password && !password->isEmpty() ? password : std::optional<QString>();
            PVLIMGURUploader().uploadViaCommandLineCommand(PVLUploadCommand::shellArguments(command, filePath, stored),
                                                           fileName, finished);
        });
}

void PVLIMGURUploader::uploadViaCommandLineCommand(const QStringList& shellArguments, const QString& fileName,
                                                   FinishedCallback finished) const
{
    // Nothing to run: the steps after the command still follow, with no output.
    const bool empty = shellArguments.size() < 2 || shellArguments.at(1).trimmed() == QLatin1String("&& exit");
    // Shared by the empty and the real command, so both end in the same order: the caller's
    // callback first, then the link steps. The exit code is only logged; a command that fails
    // still goes on to both.
    auto after = [fileName, finished](const QByteArray& output, int exitCode) {
        PVLLog("xw", "upload command ended: %1, %2 bytes of output", exitCode, output.size());
        if (finished)
            finished(fileName);
        PVLIMGURUploader().performAfterTerminalActionsWithFilename(fileName, PVLUploadCommand::jsonFromOutput(output));
    };
    if (empty) {
        // Runs at once, so here finished is called before this method returns.
        after({}, 0);
        return;
    }
    // The line holds placeholders' parameters, never the path or the password.
    PVLLog("xw", "upload command: %1", shellArguments.at(1));
    PVLUploadCommand::run(shellArguments, after);
}

void PVLIMGURUploader::performAfterTerminalActionsWithFilename(const QString& fileName,
                                                               const std::optional<QJsonValue>& potentialJson) const
{
    // The template is filled once, so the link that is opened and the one that is copied are the
    // same. The two settings are independent; both, one or neither may apply.
    const QString filled = PVLUploadCommand::filledTemplate(
        defaults().stringForKey(QStringLiteral("PVLScreenshotCustomClipboardURL")), fileName, potentialJson);
    if (defaults().boolForKey(QStringLiteral("PVLScreenshotOpenInBrowser")))
        openLink(filled);
    if (defaults().boolForKey(QStringLiteral("PVLCopyScreenshotToClipboard")))
        pvl::generalPasteboard().setString(PVLUploadCommand::escapedLink(filled));
}
