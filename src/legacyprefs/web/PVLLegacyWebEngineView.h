#pragma once

#include "legacyprefs/PVLLegacyWebPanes.h"

#include <QPointer>
#include <QWebEngineView>

class PVLUsageBridge;
class QWebChannel;
class QWebEnginePage;

// The legacy window's pane web view on the web engine. Its page follows the window's
// navigation policy; links to other sites open in the default browser. The usage bridge
// ("pvlUsage", the usage page's three handlers) is attached only while the bundled usage
// page is shown, and answers only that page, checked on every call.
class PVLLegacyWebEngineView : public PVLLegacyWebView
{
    Q_OBJECT
public:
    explicit PVLLegacyWebEngineView(QWidget* parent = nullptr);
    ~PVLLegacyWebEngineView() override;

    void loadPane(const QString& pane, const QUrl& page) override;
    void loadHTML(const QString& html) override;
    void setDrawsBackground(bool draws) override;

    QWebEngineView* webView() const { return m_view; }
    PVLUsageBridge* bridge() const { return m_bridge; }

    // Makes the legacy window use this view for its web panes.
    static void install();

private:
    void ensureEngine();

    QPointer<QWebEngineView> m_view;
    QWebEnginePage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    PVLUsageBridge* m_bridge = nullptr;
};
