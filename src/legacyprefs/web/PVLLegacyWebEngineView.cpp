#include "legacyprefs/web/PVLLegacyWebEngineView.h"

#include "app/PVLLog.h"
#include "platform/desktop/Desktop.h"
#include "preferences/usage/PVLUsageBridge.h"

#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

namespace {

// The pane's page: every navigation, in the page or in a frame, goes through the
// window's policy against the page the pane loaded.
class PVLLegacyPanePage : public QWebEnginePage
{
public:
    PVLLegacyPanePage(std::function<QUrl()> home, QObject* parent) : QWebEnginePage(parent), m_home(std::move(home)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        using PVLLegacyWebPanes::Decision;
        switch (PVLLegacyWebPanes::navigationPolicy(PVLLegacyWebPanes::View::Pane, url, m_home())) {
        case Decision::Allow:
            return true;
        case Decision::OpenInBrowser:
            pvl::desktop().openURL(url);
            return false;
        case Decision::Ignore:
            break;
        }
        PVLLog("PREFS", "web pane: navigation to %1 refused", url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    std::function<QUrl()> m_home;
};

} // namespace

PVLLegacyWebEngineView::PVLLegacyWebEngineView(QWidget* parent) : PVLLegacyWebView(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_channel = new QWebChannel(this);
    m_bridge = new PVLUsageBridge([this] { return m_page ? m_page->url() : QUrl(); }, this);
    m_channel->registerObject(QStringLiteral("pvlUsage"), m_bridge);
}

PVLLegacyWebEngineView::~PVLLegacyWebEngineView()
{
    // The view goes before its page.
    delete m_view.data();
    delete m_page;
}

void PVLLegacyWebEngineView::ensureEngine()
{
    if (m_view)
        return;
    // The web engine starts its processes with its first view, so the view is made when
    // a web pane first loads a page, not whenever the window builds its panes.
    m_view = new QWebEngineView(this);
    layout()->addWidget(m_view);
    // The page is this view's, so that it outlives the engine view.
    m_page = new PVLLegacyPanePage([this] { return m_requested; }, this);
    m_view->setPage(m_page);
}

void PVLLegacyWebEngineView::loadPane(const QString& pane, const QUrl& page)
{
    PVLLegacyWebView::loadPane(pane, page);
    ensureEngine();
    // Only the bundled usage page gets the channel; a documentation or news page never
    // sees the bridge's transport at all.
    m_page->setWebChannel(PVLUsageBridge::isUsagePage(page) ? m_channel : nullptr);
    m_view->setUrl(page);
}

void PVLLegacyWebEngineView::install()
{
    PVLLegacyWebView::factory() = [](QWidget* parent) -> PVLLegacyWebView* { return new PVLLegacyWebEngineView(parent); };
}
