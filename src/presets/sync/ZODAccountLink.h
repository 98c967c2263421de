#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The authorisation of the cloud-storage account that an online file system would
// need: a desktop authorisation in the browser that returns on the URL scheme "db-"
// followed by the app key. The link keeps the authorised client (its access token).
class ZODAccountLink
{
public:
    virtual ~ZODAccountLink() = default;

    virtual void setupWithAppKey(const QString& appKey) = 0;
    virtual bool hasAuthorizedClient() const = 0;
    // Starts the authorisation; openURL opens the authorisation page. state travels
    // with the request and must come back in the redirect.
    virtual void authorizeDesktopApplication(const QString& state, const std::function<void(const QUrl&)>& openURL) = 0;
    // Makes the authorised client from the redirect's access token.
    virtual void setAuthorizedClient(const QString& accessToken) = 0;
    // Forgets the authorised client and its stored token.
    virtual void unlinkAndResetClients() = 0;
};

// The link of this build: the online storage service is not reached (it needs the
// network); authorisation logs that it is not available and never completes.
class ZODUnavailableAccountLink : public ZODAccountLink
{
public:
    void setupWithAppKey(const QString& appKey) override;
    bool hasAuthorizedClient() const override { return false; }
    void authorizeDesktopApplication(const QString& state, const std::function<void(const QUrl&)>& openURL) override;
    void setAuthorizedClient(const QString& accessToken) override;
    void unlinkAndResetClients() override { }
};

// A redirect of the authorisation, read from its URL: "db-<app key>://..." with the
// answer in the fragment or the query ("access_token" or "error", and "state").
struct ZODAuthorizationRedirect
{
    enum class Kind
    {
        NotARedirect,
        Success,
        Failure
    };
    Kind kind = Kind::NotARedirect;
    QString accessToken;
    QString state;
    QString error;

    static ZODAuthorizationRedirect parse(const QUrl& url, const QString& appKey);
};
