/*
 * Decides what a floating page may load and how it talks to the user. Each navigation is
 * classified by address and then followed, opened in the browser, handed to the URL scheme or
 * dropped. The request watch adds what the address alone cannot show, namely web content inside
 * frames, and isExternal() combines both. Alerts are posted and do not wait, while file selection
 * blocks in a nested event loop.
 */
#include "scripting/webview/PVLFloatingHTMLPage.h"

#include "platform/desktop/Desktop.h"
#include "platform/notify/UserNotificationCenter.h"
#include "scripting/PVLURLScheme.h"
#include "scripting/floating/PVLFloatingHTMLBridgeCalls.h"

#include <QEventLoop>
#include <QPointer>
#include <QWebEngineSettings>

#include "platform/core/MainThread.h"

void PVLFloatingHTMLRequestWatch::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // Only documents count: an image or script fetched from the web does not make the page
    // external.
    const auto type = info.resourceType();
    if (type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
        type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
        return;
    // Set and never cleared, hence a new page for new content. Atomic because isExternal() reads
    // it from another thread.
    if (PVLFloatingHTMLBridgeCalls::isWebAddress(info.requestUrl().scheme()))
        m_sawWebContent.store(true);
}

PVLFloatingHTMLPage::PVLFloatingHTMLPage(QWebEngineProfile* profile, Owner owner, QObject* parent)
    : QWebEnginePage(profile, parent), m_owner(std::move(owner))
{
    setUrlRequestInterceptor(&m_watch);
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

bool PVLFloatingHTMLPage::isExternal() const
{
    // Three sources, as each can be the only one to tell. Local HTML framing an https page has no
    // web address of its own, but the watch has seen the frame; a load just started may show only
    // in requestedUrl().
    return m_watch.sawWebContent() || PVLFloatingHTMLBridgeCalls::isWebAddress(url().toString()) ||
        PVLFloatingHTMLBridgeCalls::isWebAddress(requestedUrl().toString());
}

void PVLFloatingHTMLPage::applySecurityFor(const QUrl& url)
{
    // Reading other origins and files is for the user's own pages only: a file or the
    // window's own HTML. Pages from the web keep the engine's default security.
    const bool local = url.isEmpty() || url.isLocalFile() || url.scheme() == QLatin1String("data");
    QWebEngineSettings* s = settings();
    for (const auto attribute :
         {QWebEngineSettings::LocalContentCanAccessRemoteUrls, QWebEngineSettings::LocalContentCanAccessFileUrls}) {
        // Both branches are needed, because one page can move from a file to a web address and
        // must then lose the wider access.
        if (local)
            s->setAttribute(attribute, true);
        else
            s->resetAttribute(attribute);
    }
}

bool PVLFloatingHTMLPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    using Kind = PVLFloatingHTMLBridgeCalls::Navigation::Kind;
    const PVLFloatingHTMLBridgeCalls::Navigation decision = PVLFloatingHTMLBridgeCalls::decideNavigation(
        address, m_owner.browserPrefix ? m_owner.browserPrefix() : QString());
    // Written for every main-frame decision, so a followed navigation also clears an older
    // refusal. Frames leave it alone, since loadCompletion() asks about the main frame only.
    if (isMainFrame)
        m_refusedNavigation = decision.kind != Kind::Follow;
    switch (decision.kind) {
    case Kind::OpenInBrowser:
        if (m_owner.closeOnBrowserOpen && m_owner.closeOnBrowserOpen() && m_owner.hideWindow)
            m_owner.hideWindow();
        pvl::desktop().openURL(url);
        return false;
    case Kind::HandleURL:
        if (decision.resignKey && m_owner.resignKey)
            m_owner.resignKey();
        PVLURLScheme::handleURL(address);
        return false;
    case Kind::Bridge:
        return false;
    case Kind::Follow:
        break;
    }
    // Done before the load goes ahead, so the new document starts under its own rules. The
    // settings belong to the whole page, so a frame's address must not change them.
    if (isMainFrame)
        applySecurityFor(url);
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void PVLFloatingHTMLPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    // The page goes on at once; the notification follows from the main queue.
    pvl::MainThread::post([msg] {
        pvl::UserNotification n;
        n.title = tr("Floating Webview Alert");
        n.informativeText = msg;
        n.actionButtonTitle = tr("OK");
        n.playsDefaultSound = true;
        pvl::UserNotificationCenter::defaultCenter().deliverNotification(n);
    });
}

QStringList PVLFloatingHTMLPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    // The engine asks for the answer at once: the panel runs modally.
    pvl::OpenPanelRequest request;
    request.allowsMultipleSelection = false;
    QEventLoop loop;
    QStringList chosen;
    bool answered = false;
    // The callback writes to locals by reference, which works because this function does not
    // return before the answer has come.
    pvl::desktop().beginOpenPanel(request, [&](const pvl::OpenPanelResponse& response) {
        // At most one path is passed on; a cancelled panel leaves the list empty, which means no
        // file.
        if (response.ok)
            chosen = response.paths.mid(0, 1);
        answered = true;
        loop.quit();
    });
    // If the panel answered inside the call above, quit() came before the loop ran and had no
    // effect; exec() would then wait for good.
    if (!answered)
        loop.exec();
    return chosen;
}
