#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

// The legacy window's three web panes ("Docs", "Usage", "News") share one web view; each
// pane loads its own page when it is shown. What the window's web views may follow is
// decided by one pure function.
namespace PVLLegacyWebPanes {

// The page of a pane by its identifier in any case ("docs", "news", "usage"); empty for
// any other pane. The documentation and news addresses can be replaced (tests serve
// their own pages).
QUrl pageForPane(const QString& identifier);
void setPageForPane(const QString& identifier, const QUrl& page);
// The trigger-information page of the information web view (on the delegate's
// information service).
QUrl triggerInformationPage();
// The page that describes a trigger: its id and name in the query, the name
// percent-escaped as UTF-8 (so "&", "#" and "=" stay part of it).
QUrl triggerInformationPage(qint64 triggerId, const QString& name);

enum class View
{
    Pane,
    Information
};
enum class Decision
{
    Allow,
    OpenInBrowser,
    Ignore
};

// What a navigation to `url` in a window web view does. `paneHome` is the page the pane
// view loaded (empty for the information view). The pane view follows its own page and
// the pages of the same site; the usage page only within the bundled usage folder;
// links to other web sites open in the default browser. Local servers
// ("http://localhost:", loopback addresses) and foreign ".webarchive" files are never
// followed, so that no page of another origin runs where the usage bridge listens.
Decision navigationPolicy(View view, const QUrl& url, const QUrl& paneHome);

} // namespace PVLLegacyWebPanes

// The shared web view of the panes. The program installs the web-engine view; without it
// (tests without a web engine) a plain view remembers the page it was asked to show.
class PVLLegacyWebView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Loads the pane's page; the usage page gets the usage bridge, no other page does.
    virtual void loadPane(const QString& pane, const QUrl& page);
    // The page last asked for.
    QUrl requestedPage() const { return m_requested; }
    QString pane() const { return m_pane; }
    // Shows a page of text (no address, no scripts' reach beyond it).
    virtual void loadHTML(const QString& html);
    QString shownHTML() const { return m_html; }
    // Whether the view paints its own background behind the page.
    virtual void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    bool drawsBackground() const { return m_drawsBackground; }

    using Factory = std::function<PVLLegacyWebView*(QWidget* parent)>;
    static Factory& factory();
    static PVLLegacyWebView* make(QWidget* parent);

signals:
    // A link of a scheme the view does not follow itself was clicked (the icon
    // collection's icons).
    void customLinkClicked(const QUrl& link);

protected:
    QUrl m_requested;
    QString m_pane;
    QString m_html;
    bool m_drawsBackground = true;
};
