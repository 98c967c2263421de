#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// Sends a captured image to the image host, or hands the image file to the user's upload
// command, and then does what the user configured with the link: open it, copy it, show
// the "Upload complete" notification. Towards the host it is an OAuth 2 client whose
// tokens live in the keychain (account "Pivolan"); the access token is refreshed when it
// has expired. The object keeps no state: callers make a new one for every use, and the
// work goes on after it is gone. Main thread.
class PVLIMGURUploader
{
public:
    using ProgressBlock = std::function<void(double fraction)>;
    // The host's answer (empty when there is none) and, when the upload failed, why.
    using ResultBlock = std::function<void(const QVariantMap& response, const QString& error)>;
    using FinishedCallback = std::function<void(const QString& fileName)>;

    // Answers bigger than this are refused.
    static constexpr qint64 kMaxResponseBytes = 1024 * 1024;

    // Opens the authorisation page in the browser, with a fresh random state that the
    // return through the URL scheme must carry.
    void doOauthAuthentication() const;

    // Calls callback once the stored access token is good: at once while it has not
    // expired (unless forced), else after a refresh. A failed refresh is logged and the
    // callback not called.
    void refreshTokenWithCallbackBlock(std::function<void()> callback, bool forceRefresh = false) const;

    // Uploads the image bytes under the file name ("screenshot.png" when empty). A failed
    // first attempt is sent once more after a forced refresh; when that fails too (or a
    // refresh fails, or the host is not configured), resultBlock gets the error and the
    // alert "Imgur Upload Failed" follows. resultBlock runs exactly once.
    void uploadScreenshot(const QByteArray& image, const QString& fileName, ProgressBlock progressBlock,
                          ResultBlock resultBlock, bool retry = false) const;

    // Runs the user's command ("PVLScreenshotUploadCommand") on the file; finished gets
    // the file name once the command has ended, then the after-command steps run.
    void uploadViaCommandLineWithFilePath(const QString& filePath, FinishedCallback finished) const;
    // Runs the shell with arguments made by PVLUploadCommand::shellArguments.
    void uploadViaCommandLineCommand(const QStringList& shellArguments, const QString& fileName,
                                     FinishedCallback finished) const;

    void performAfterImgurActionsWithResponseDictionary(const QVariantMap& response) const;
    void performAfterTerminalActionsWithFilename(const QString& fileName,
                                                 const std::optional<QJsonValue>& potentialJson) const;

    // The link of a host's answer: "data" -> "link" when it is a text; empty otherwise.
    static QString linkFromResponse(const QVariantMap& response);

private:
    void upload(const QByteArray& image, const QString& escapedName, ProgressBlock progressBlock,
                ResultBlock resultBlock, bool retry) const;
    // done gets an error text (empty when the token is good) and the new access token
    // when a refresh fetched one.
    void refreshToken(bool force, std::function<void(const QString& error, const QString& newToken)> done) const;
};
