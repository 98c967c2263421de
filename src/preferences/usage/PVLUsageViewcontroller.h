#pragma once

#include <QPointer>
#include <QWebEngineView>
#include <QWidget>

class PVLUsageBridge;
class QWebChannel;
class QWebEnginePage;

// The usage statistics view: a web view showing the program's usage page
// ("usage-view/index.html" of the resources), which asks for the usage report and can
// switch usage logging and clear the data through the bridge. The page may go nowhere
// else: navigations away from the usage page are refused.
class PVLUsageViewcontroller : public QWidget
{
    Q_OBJECT
public:
    explicit PVLUsageViewcontroller(QWidget* parent = nullptr);
    ~PVLUsageViewcontroller() override;

    QWebEngineView* webview() const { return m_webview; }
    PVLUsageBridge* bridge() const { return m_bridge; }

    // The usage window: a window around a new usage view.
    static QWidget* makeUsageWindow();
    // Registers the usage window as the scene "PVLMain" of the interface file "PVLUsage".
    static void registerInterface();

private:
    void viewDidLoad();

    QPointer<QWebEngineView> m_webview;
    QWebEnginePage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    PVLUsageBridge* m_bridge = nullptr;
};
