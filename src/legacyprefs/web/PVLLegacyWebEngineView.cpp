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
    PVLLegacyPanePage(std::function<QUrl()> home, PVLLegacyWebView* owner)
        : QWebEnginePage(owner), m_home(std::move(home)), m_owner(owner)
    { }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override
    {
        using PVLLegacyWebPanes::Decision;
        // The information panel follows the pages of the information service; the
        // icon collection's links choose an icon and go nowhere.
        const bool information = m_owner->pane() == QLatin1String("information") || m_owner->pane().isEmpty();
        if (information && url.scheme() == QLatin1String("pvl-icon")) {
            emit m_owner->customLinkClicked(url);
            return false;
        }
        // The view's own text pages arrive as data addresses that only the program types.
        if (information && url.scheme() == QLatin1String("data"))
            return type == NavigationTypeTyped;
        const auto view = information ? PVLLegacyWebPanes::View::Information : PVLLegacyWebPanes::View::Pane;
        const QUrl home = information ? PVLLegacyWebPanes::triggerInformationPage() : m_home();
        switch (PVLLegacyWebPanes::navigationPolicy(view, url, home)) {
        case Decision::Allow:
            return true;
        case Decision::OpenInBrowser:
            pvl::desktop().openURL(url);
            return false;
        case Decision::Ignore:
            break;
        }
        PVLLog("PREFS", "web pane: navigation to %1 refused",
               url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    std::function<QUrl()> m_home;
    PVLLegacyWebView* m_owner;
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

void PVLLegacyWebEngineView::loadHTML(const QString& html)
{
    PVLLegacyWebView::loadHTML(html);
    m_pane.clear();
    ensureEngine();
    m_page->setWebChannel(nullptr);
    // Text pages (the idle text, the icon collection) may show the program's own icons.
    m_view->setHtml(html, QUrl(QStringLiteral("qrc:/")));
}

void PVLLegacyWebEngineView::setDrawsBackground(bool draws)
{
    PVLLegacyWebView::setDrawsBackground(draws);
    ensureEngine();
    m_page->setBackgroundColor(draws ? QColor(Qt::white) : QColor(Qt::transparent));
}

void PVLLegacyWebEngineView::install()
{
    PVLLegacyWebView::factory() = [](QWidget* parent) -> PVLLegacyWebView* {
        return new PVLLegacyWebEngineView(parent);
    };
}
