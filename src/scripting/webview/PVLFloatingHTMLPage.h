#pragma once

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>
#include <functional>
#include <utility>

// Notes every main-frame or frame request of a page for web content (http, https) before
// it is sent; it runs on the engine's network thread.
class PVLFloatingHTMLRequestWatch : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    bool sawWebContent() const { return m_sawWebContent.load(); }

private:
    std::atomic<bool> m_sawWebContent{false};
};

// The page of a floating window: its navigation policy, its alerts (user notifications
// that do not block the page) and its file inputs (an open panel). A page counts as
// external from the moment it shows or frames web content, for the rest of its life:
// the window makes a new page whenever the program loads other content.
class PVLFloatingHTMLPage : public QWebEnginePage
{
    Q_OBJECT
public:
    struct Owner
    {
        std::function<QString()> browserPrefix;
        std::function<bool()> closeOnBrowserOpen;
        std::function<void()> hideWindow;
        std::function<void()> resignKey;
    };
    PVLFloatingHTMLPage(QWebEngineProfile* profile, Owner owner, QObject* parent);

    // Whether calls of this page need the secret of web pages: its address is a web
    // address, or it has shown or framed web content.
    bool isExternal() const;
    // The engine's settings for local pages (other origins and files readable), or its
    // defaults for pages from the web.
    void applySecurityFor(const QUrl& url);
    // Whether the last navigation of the main frame was refused (opened in the browser,
    // handed to the URL scheme or to the bridge); answers once. The engine reports a
    // refused navigation as a failed load of the page that is still shown.
    bool takeRefusedNavigation() { return std::exchange(m_refusedNavigation, false); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    Owner m_owner;
    PVLFloatingHTMLRequestWatch m_watch;
    bool m_refusedNavigation = false;
};
