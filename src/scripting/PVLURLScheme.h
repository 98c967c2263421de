#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The program as the handler of "pvl" and "pvlfeedback" URLs (links in pages, other
// programs, a second start of the program). handleURL sorts a URL by its beginning:
// preset import by link or by embedded payload, the cloud-storage and image-host
// authorisation returns, two fixed alerts, and otherwise a scripting command or a
// trigger, after the URL-scripting permission and the general secret. URLs carry no
// reply.
//
// URLs come from any program or page: one longer than kMaxURLBytes, or one whose escapes
// do not decode as UTF-8, runs nothing.
namespace PVLURLScheme {

inline constexpr qsizetype kMaxURLBytes = 64 * 1024;
inline constexpr const char* kDesktopEntryName = "com.diduzuro.Pivolan.desktop";
// The schemes this program is the default handler of, in the order they are registered.
inline const QStringList& handledSchemes()
{
    static const QStringList schemes = {QStringLiteral("pvlfeedback"), QStringLiteral("pvl")};
    return schemes;
}
// The cloud-storage service's authorisation redirect.
inline constexpr const char* kCloudStorageRedirect = "db-k7rpw2ufx9bqna4://";

// Every percent escape replaced, the bytes read as UTF-8 ("+" stays "+"); nothing when an
// escape is malformed or the bytes are no UTF-8.
std::optional<QString> percentDecoded(const QString& text);

// The query's pieces split at "&": key before the first "=", value after it, each
// percent-decoded; a value that does not decode is the null marker (a null
// std::nullptr_t value, which the command table takes as absent); pieces without "=",
// with an empty or undecodable key are skipped; later keys win.
QVariantMap parseParams(const QString& query);
// parseParams of the text after the first "?" (empty without one); nothing for nothing.
std::optional<QVariantMap> paramtersFromURL(const QString& text);

// The command of a decoded scripting-path URL ("pvl://set_string_variable/?..."), or an
// empty text when the URL names none (then it names a trigger).
QString scriptingCommandForURL(const QString& decoded);
// Commands that change the configuration or run actions: without a general secret they
// ask for the URL-scripting permission every time, even after "Yes, don't ask again".
bool alwaysAsksPermission(const QString& command);

// Sorts and handles one URL (main thread).
void handleURL(const QString& url);

// Adds the schemes to the program's desktop entry and makes it their default handler in
// the user's "mimeapps.list" (through xdg-mime, only when it is not already).
void registerURLScheme();

// The arguments of a start that are URLs of the handled schemes (or the cloud-storage
// redirect).
QStringList urlsFromArguments(const QStringList& arguments);
// Hands the URLs to a copy that runs already (method "OpenURL" on the session bus);
// false when none runs or it cannot be reached.
bool handOverURLsToRunningCopy(const QStringList& urls);
// What "OpenURL" and a start with URLs do: checks the URL and handles it on the main
// queue; false when it is no URL of the handled schemes or too long.
bool openURL(const QString& url);

// The image-host authorisation started in the browser sends this state value; its return
// is taken only with it, once.
void setPendingImageHostState(const QString& state);

// The TLS settings of preset downloads (tests trust their own server here).
void setDownloadSslConfiguration(const std::optional<QSslConfiguration>& configuration);

} // namespace PVLURLScheme
