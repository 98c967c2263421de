/*
 * Builds the widgets, profile, channel and bridge of one floating window and keeps them for its
 * life, while the page is replaced at every load the program starts. The load methods call
 * newPage() first, then set the access rules, then load. When a load ends, loadCompletion()
 * injects the bootstrap, swaps the spinner for the web view and asks the window for focus. The
 * profile, channel and bridge are shared by successive pages, so the user agent and the registered
 * object carry over.
 */
#include "scripting/webview/PVLFloatingHTMLVC.h"

#include "platform/core/UserDefaults.h"
#include "scripting/floating/PVLFloatingHTMLManager.h"
#include "scripting/webview/PVLCustomFloatingWebView.h"
#include "scripting/webview/PVLFloatingHTMLBridge.h"
#include "scripting/webview/PVLFloatingHTMLContentView.h"
#include "scripting/webview/PVLFloatingHTMLPage.h"

#include <QAction>
#include <QProgressBar>
#include <QStackedLayout>
#include <QWebChannel>
#include <QWebEngineProfile>

PVLFloatingHTMLVC::PVLFloatingHTMLVC(Window window, QObject* parent) : QObject(parent), m_window(std::move(window))
{
    // Off the record and of this window only: its user agent is its own.
    m_profile = new QWebEngineProfile();
    m_view = new PVLFloatingHTMLContentView();
    auto* stack = new QStackedLayout(m_view);
    // Both widgets stay shown in the same area, so the spinner can be seen when the web view is
    // hidden.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    m_spinner = new QProgressBar(m_view);
    // An empty range makes the bar a busy indicator without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumSize(48, 8);
    m_webview = new PVLCustomFloatingWebView(m_view);
    stack->addWidget(m_spinner);
    stack->addWidget(m_webview);
    stack->setAlignment(m_spinner, Qt::AlignCenter);
    m_channel = new QWebChannel(this);
    // Both answers are fetched at call time, so they follow page changes and a UUID assigned after
    // construction. With no page the caller counts as external.
    m_bridge =
        new PVLFloatingHTMLBridge({[this] { return !m_page || m_page->isExternal(); }, [this] { return uuid; }}, this);
    m_channel->registerObject(QStringLiteral("pvlBridge"), m_bridge);
    // Needs the profile, web view and channel made above, and comes before anything that uses
    // m_page.
    newPage();
    addKeyEquivalents();
    applyBackground(whiteBackground);
    viewDidLoad();
    refreshURL();
}

PVLFloatingHTMLVC::~PVLFloatingHTMLVC()
{
    // The view and the pages go before their profile.
    delete m_view;
    // Includes replaced pages still waiting for their deferred deletion, as they are children of
    // this object too.
    qDeleteAll(findChildren<PVLFloatingHTMLPage*>(Qt::FindDirectChildrenOnly));
    m_page = nullptr;
    delete m_profile;
}

void PVLFloatingHTMLVC::viewDidLoad()
{
    m_spinner->show();
    if (pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLDontShowHTMLOverlaySpinner")))
        m_spinner->hide();
}

void PVLFloatingHTMLVC::newPage()
{
    PVLFloatingHTMLPage* old = m_page;
    PVLFloatingHTMLPage::Owner owner;
    owner.browserPrefix = [this] { return browserPrefix; };
    owner.closeOnBrowserOpen = [this] { return closeOnBrowserOpen; };
    // The manager reads an empty UUID as every window, so uuid must be set before a page can
    // trigger this.
    owner.hideWindow = [this] { PVLFloatingHTMLManager::sharedInstance()->hideFloatingWindow(uuid); };
    owner.resignKey = [this] {
        if (m_window.resignKey)
            m_window.resignKey();
    };
    m_page = new PVLFloatingHTMLPage(m_profile, std::move(owner), this);
    m_page->setWebChannel(m_channel);
    m_page->setBackgroundColor(whiteBackground ? Qt::white : Qt::transparent);
    connect(m_page, &QWebEnginePage::loadFinished, this, &PVLFloatingHTMLVC::loadCompletion);
    // The view gets the new page before the old one is let go, so it is never left pointing at a
    // deleted page.
    m_webview->setPage(m_page);
    if (old) {
        // A late loadFinished from the old page would otherwise be handled as if the new page had
        // loaded.
        old->disconnect(this);
        // Deferred, which keeps the old page valid if one of its own calls led here.
        old->deleteLater();
    }
}

void PVLFloatingHTMLVC::loadCompletion(bool ok)
{
    // A refused navigation loaded nothing: the page shown was set up by its own load, and
    // setting it up again would run "pvlReady" and PVLInitialize() once more (a page
    // that opens a browser link from "pvlReady" would then open it again and again).
    if (!ok && m_page->takeRefusedNavigation())
        return;
    // The bridge's client, "pvlReady", then PVLInitialize().
    m_page->runJavaScript(PVLFloatingHTMLBridge::bootstrapScript());
    if (m_spinner) {
        m_spinner->hide();
    }
    setWebViewHidden(false);
    if (m_window.makeKey)
        m_window.makeKey();
    makeWebViewFirstResponder();
    emit loadCompleted(ok);
}

void PVLFloatingHTMLVC::setWebViewHidden(bool hidden)
{
    if (m_webview)
        m_webview->setVisible(!hidden);
}

void PVLFloatingHTMLVC::blankPage()
{
    newPage();
    m_page->setHtml(QString());
}

void PVLFloatingHTMLVC::loadURLInMainFrame(const QUrl& url)
{
    newPage();
    // Must follow newPage(), which replaces the page whose settings are changed here.
    m_page->applySecurityFor(url);
    m_page->load(url);
}

void PVLFloatingHTMLVC::loadHTMLInMainFrame(const QString& html)
{
    newPage();
    // The empty address selects the local rules, as the HTML comes from the program.
    m_page->applySecurityFor(QUrl());
    m_page->setHtml(html);
}

void PVLFloatingHTMLVC::setCustomUserAgent(const QString& userAgent)
{
    // An empty agent restores the engine's own.
    m_profile->setHttpUserAgent(userAgent);
}

void PVLFloatingHTMLVC::applyBackground(bool white)
{
    // The widget and the page each paint a background, so both must change for transparency to
    // show. The value is not stored here: later pages take theirs from whiteBackground.
    m_view->setAutoFillBackground(white);
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Window, white ? Qt::white : Qt::transparent);
    m_view->setPalette(palette);
    if (m_page)
        m_page->setBackgroundColor(white ? Qt::white : Qt::transparent);
}

void PVLFloatingHTMLVC::makeWebViewFirstResponder()
{
    if (m_webview)
        m_webview->setFocus(Qt::OtherFocusReason);
}

void PVLFloatingHTMLVC::callPageInitialize()
{
    // The typeof test keeps a page without this function from raising a script error.
    m_page->runJavaScript(QStringLiteral("if (typeof PVLInitialize === 'function') PVLInitialize();"));
}

void PVLFloatingHTMLVC::callPageWillClose()
{
    m_page->runJavaScript(QStringLiteral("if (typeof PVLWillCloseWindow === 'function') PVLWillCloseWindow();"));
}

// Copy, cut, paste, select all, undo and redo reach the page wherever the focus is in
// the window.
void PVLFloatingHTMLVC::addKeyEquivalents()
{
    const struct
    {
        QKeySequence::StandardKey key;
        QWebEnginePage::WebAction action;
    } keys[] = {
        {QKeySequence::Copy, QWebEnginePage::Copy},   {QKeySequence::Cut, QWebEnginePage::Cut},
        {QKeySequence::Paste, QWebEnginePage::Paste}, {QKeySequence::SelectAll, QWebEnginePage::SelectAll},
        {QKeySequence::Undo, QWebEnginePage::Undo},   {QKeySequence::Redo, QWebEnginePage::Redo},
    };
    for (const auto& k : keys) {
        auto* action = new QAction(m_view);
        action->setShortcuts(k.key);
        // The shortcut works while the focus is in the content view or any widget inside it.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The action is copied because k ends with the loop, while m_page is read at the time of
        // the key press and so names the current page.
        connect(action, &QAction::triggered, this, [this, a = k.action] { m_page->triggerAction(a); });
        m_view->addAction(action);
    }
}
