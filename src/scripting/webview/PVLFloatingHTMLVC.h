#pragma once

#include "scripting/floating/PVLFloatingHTMLContent.h"
#include "scripting/webview/PVLCustomFloatingWebView.h"

#include <QObject>
#include <QPointer>

#include <functional>

class PVLFloatingHTMLBridge;
class PVLFloatingHTMLContentView;
class PVLFloatingHTMLPage;
#include <QProgressBar>
class QWebChannel;
class QWebEngineProfile;

// The content of a floating window on the web engine: the content view with the web view
// and the spinner, the page with its web channel and bridge, the bootstrap after every
// load and the page hooks. Every load the program starts gets a new page, so that what
// one page saw (web content in a frame) never carries over to other content, nor the
// other way round.
class PVLFloatingHTMLVC : public QObject, public PVLFloatingHTMLContent
{
    Q_OBJECT
public:
    struct Window
    {
        std::function<void()> makeKey;
        std::function<void()> resignKey;
    };
    explicit PVLFloatingHTMLVC(Window window, QObject* parent = nullptr);
    ~PVLFloatingHTMLVC() override;

    PVLFloatingHTMLContentView* view() const { return m_view; }
    PVLCustomFloatingWebView* webview() const { return m_webview; }
    PVLFloatingHTMLPage* page() const { return m_page; }
    PVLFloatingHTMLBridge* bridge() const { return m_bridge; }

    // PVLFloatingHTMLContent
    void setWebViewHidden(bool hidden) override;
    void blankPage() override;
    void loadURLInMainFrame(const QUrl& url) override;
    void loadHTMLInMainFrame(const QString& html) override;
    void setCustomUserAgent(const QString& userAgent) override;
    void applyBackground(bool white) override;
    void makeWebViewFirstResponder() override;
    void callPageInitialize() override;
    void callPageWillClose() override;

signals:
    // After the bootstrap of a completed load (tests wait on it).
    void loadCompleted(bool ok);

private:
    void viewDidLoad();
    void newPage();
    void loadCompletion(bool ok);
    void addKeyEquivalents();

    Window m_window;
    QWebEngineProfile* m_profile = nullptr;
    PVLFloatingHTMLContentView* m_view = nullptr;
    QPointer<PVLCustomFloatingWebView> m_webview;
    QPointer<QProgressBar> m_spinner;
    PVLFloatingHTMLPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    PVLFloatingHTMLBridge* m_bridge = nullptr;
};
