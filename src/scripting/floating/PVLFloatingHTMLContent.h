#pragma once

#include <QString>
#include <QUrl>

// What a floating window shows and how: the content half of the window's view
// controller, kept apart from the web engine so that the manager's rules (load an
// address once, blank the view while the content changes) run and are tested without
// one. The engine's view controller implements the page operations.
//
// At most one of html and urlToLoad describes the content: loading HTML clears the
// address and the last loaded address.
class PVLFloatingHTMLContent
{
public:
    virtual ~PVLFloatingHTMLContent() = default;

    QString uuid;
    QUrl urlToLoad;
    QUrl lastLoadedURL;
    QString html;
    bool whiteBackground = false;
    bool drawTitlebarBezels = false;
    bool closeOnBrowserOpen = false;
    // Comma-separated address prefixes that open in the default browser.
    QString browserPrefix;

    // Loads urlToLoad unless it is the address loaded last (two absent addresses are not
    // equal); remembers it as the last loaded one in both cases.
    void refreshURL();
    // Shows the HTML (no base address) in place of any address.
    void showHTML(const QString& newHTML);

    // ---- the page operations of the engine's view
    virtual void setWebViewHidden(bool hidden) = 0;
    // An empty page in the main frame: the old content disappears at once.
    virtual void blankPage() = 0;
    virtual void loadURLInMainFrame(const QUrl& url) = 0;
    virtual void loadHTMLInMainFrame(const QString& html) = 0;
    // Empty: the engine's own user agent.
    virtual void setCustomUserAgent(const QString& userAgent) = 0;
    virtual void applyBackground(bool white) = 0;
    virtual void makeWebViewFirstResponder() = 0;
    // The page hooks: PVLInitialize() when the window became key, PVLWillCloseWindow()
    // before it closes (both only when the page defines them).
    virtual void callPageInitialize() = 0;
    virtual void callPageWillClose() = 0;
};
