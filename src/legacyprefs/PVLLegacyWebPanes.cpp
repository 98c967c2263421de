/*
 * Finds the page for a pane, builds the trigger-information address and rules on each navigation
 * by comparing its address with the pane's home or the information page. The page table is shared
 * state that setPageForPane() changes and pageForPane() reads, while the usage page is kept out of
 * it. The base web view only remembers what it was asked to show.
 */
#include "legacyprefs/PVLLegacyWebPanes.h"

#include "app/PVLLinkAddresses.h"
#include "app/PVLLog.h"
#include "preferences/PVLUsageReport.h"
#include "preferences/settings/PVLHelpSearchHandler.h"

#include <QHash>
#include <QHostAddress>
#include <QUrlQuery>

namespace {

// Built on first use and returned by reference, so that replacing a page changes the one shared
// table.
QHash<QString, QUrl>& pages()
{
    static QHash<QString, QUrl> table{
        {QStringLiteral("docs"), PVLHelpSearchHandler::documentationURL()},
        {QStringLiteral("news"), QUrl(QStringLiteral("https://pivolan.app/blog/"))},
    };
    return table;
}

// QUrl keeps schemes in lower case, so an exact comparison is enough.
bool isWeb(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// A local server: "localhost" (and its subdomains) or a loopback address.
bool isLocal(const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    // Parses numeric addresses only and does no name lookup; an ordinary host name gives a null
    // address.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A missing port counts as the scheme's default, so http with no port equals http with port 80.
// Two empty hosts never match.
bool sameSite(const QUrl& a, const QUrl& b)
{
    return isWeb(a) && isWeb(b) && !a.host().isEmpty() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
        a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
        b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

namespace PVLLegacyWebPanes {

QUrl pageForPane(const QString& identifier)
{
    const QString pane = identifier.toLower();
    if (pane == QLatin1String("usage"))
        return usagePageURL();
    return pages().value(pane);
}

void setPageForPane(const QString& identifier, const QUrl& page)
{
    const QString pane = identifier.toLower();
    if (pane == QLatin1String("docs") || pane == QLatin1String("news"))
        pages().insert(pane, page);
}

QUrl triggerInformationPage()
{
    // Trailing slashes are cut so that the joined path has exactly one.
    QString service = PVLLinkAddresses::address(QStringLiteral("triggerInformationService")).toString();
    while (service.endsWith(QLatin1Char('/')))
        service.chop(1);
    return QUrl(service + QLatin1String("/gestures/gestureinfo.php"));
}

QUrl triggerInformationPage(qint64 triggerId, const QString& name)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), QString::number(triggerId));
    // Escaped before it enters the query, so "A&B" travels as "A%26B".
    query.addQueryItem(QStringLiteral("gesturename"), QString::fromLatin1(QUrl::toPercentEncoding(name)));
    QUrl page = triggerInformationPage();
    page.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return page;
}

// The order of the tests matters: local servers are refused before any same-site test can allow
// them. Schemes outside the web are ignored at the end.
Decision navigationPolicy(View view, const QUrl& url, const QUrl& paneHome)
{
    const QString u = url.toString();
    if (u.startsWith(QLatin1String("about:blank")))
        return Decision::Allow;
    const bool web = isWeb(url);
    if (u.startsWith(QLatin1String("http://localhost:")) || (web && isLocal(url) && !sameSite(url, paneHome)))
        return Decision::Ignore;
    const bool archive = url.path().endsWith(QLatin1String(".webarchive"), Qt::CaseInsensitive);
    if (view == View::Information) {
        const QUrl info = triggerInformationPage();
        const bool infoSite = sameSite(url, info);
        if (archive)
            return infoSite ? Decision::Allow : Decision::Ignore;
        if (infoSite && url.path().startsWith(info.path()))
            return Decision::Allow;
        return web ? Decision::OpenInBrowser : Decision::Ignore;
    }
    // Tested before sameSite(), which accepts only http and https.
    if (isUsagePageURL(paneHome))
        return isUsagePageURL(url) ? Decision::Allow : (web ? Decision::OpenInBrowser : Decision::Ignore);
    if (archive && !sameSite(url, paneHome))
        return Decision::Ignore;
    if (sameSite(url, paneHome))
        return Decision::Allow;
    return web ? Decision::OpenInBrowser : Decision::Ignore;
}

} // namespace PVLLegacyWebPanes

void PVLLegacyWebView::loadPane(const QString& pane, const QUrl& page)
{
    // A view shows either text or a page, so each load clears the other.
    m_html.clear();
    m_pane = pane.toLower();
    m_requested = page;
}

void PVLLegacyWebView::loadHTML(const QString& html)
{
    m_html = html;
    m_requested = QUrl();
}

PVLLegacyWebView::Factory& PVLLegacyWebView::factory()
{
    static Factory f;
    return f;
}

PVLLegacyWebView* PVLLegacyWebView::make(QWidget* parent)
{
    // An unset factory, or one that returns null, falls back to the plain view.
    if (const Factory& f = factory())
        if (PVLLegacyWebView* view = f(parent))
            return view;
    return new PVLLegacyWebView(parent);
}
