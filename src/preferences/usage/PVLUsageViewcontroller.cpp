#include "preferences/usage/PVLUsageViewcontroller.h"

#include "app/PVLLog.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/usage/PVLUsageBridge.h"

#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// The page of the usage view: it stays on the usage page; links and scripts that lead
// elsewhere (in the page or in a frame) are refused, so that no other page reaches the
// bridge.
class PVLUsagePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        if (PVLUsageBridge::isUsagePage(url))
            return true;
        PVLLog("UI", "usage view: navigation to %1 refused", url.toString());
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

PVLUsageViewcontroller::PVLUsageViewcontroller(QWidget* parent) : QWidget(parent)
{
    viewDidLoad();
}

PVLUsageViewcontroller::~PVLUsageViewcontroller()
{
    // The view goes before its page.
    delete m_webview.data();
    delete m_page;
}

void PVLUsageViewcontroller::viewDidLoad()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webview = new QWebEngineView(this);
    layout->addWidget(m_webview);
    // The page is the controller's, so that it outlives the view.
    m_page = new PVLUsagePage(this);
    m_webview->setPage(m_page);

    m_channel = new QWebChannel(this);
    m_bridge =
        new PVLUsageBridge([page = QPointer<QWebEnginePage>(m_page)] { return page ? page->url() : QUrl(); }, this);
    m_channel->registerObject(QStringLiteral("pvlUsage"), m_bridge);
    m_page->setWebChannel(m_channel);

    pvl::clock().callAfter(0, [view = QPointer<QWebEngineView>(m_webview)] {
        if (view)
            view->setUrl(PVLUsageBridge::usagePageURL());
    });
}

QWidget* PVLUsageViewcontroller::makeUsageWindow()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("PVLUsageWindow"));
    window->setWindowTitle(pvl::localizedString("Usage Statistics"));
    window->resize(900, 640);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PVLUsageViewcontroller(window));
    return window;
}

void PVLUsageViewcontroller::registerInterface()
{
    PVLInterfaceFiles::shared().registerScene(QLatin1String(PVLRootPreferencesWC::kUsageFile),
                                              {QLatin1String(PVLRootPreferencesWC::kUsageScene),
                                               QStringLiteral("PVLUsageViewcontroller"),
                                               [](QWidget*) -> QObject* { return makeUsageWindow(); },
                                               {}});
}
