/*
 * Runs a window whose toolbar switches between page widgets. Subclass set-up fills the lists of
 * identifiers, views and actions; buildToolbar turns them into a toolbar, and a click or the first
 * showWindow queues switchPage through displayViewForIdentifier. switchPage saves the outgoing
 * page's window geometry, swaps the widgets and resizes the window. The first switch also queues
 * the centring and showing of the window, which stays hidden until then. Queued calls hold a weak
 * reference to m_alive and do nothing once the controller is gone.
 */
#include "legacyprefs/DBPrefsWindowController.h"

#include "app/PVLLog.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"

#include <QAction>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Hands the condition back so that a caller can log and bail out in one test.
bool checkOrLog(bool condition, const char* message)
{
    if (!condition)
        PVLLog("PREFS", "%1", QString::fromLatin1(message));
    return condition;
}

} // namespace

DBPrefsWindowController::DBPrefsWindowController() = default;

DBPrefsWindowController::~DBPrefsWindowController()
{
    *m_alive = false;
    releaseWindow();
}

QString DBPrefsWindowController::nibName(bool runningOnYosemite)
{
    return runningOnYosemite ? QStringLiteral("Preferences") : QStringLiteral("PreferencesWAL");
}

QRect DBPrefsWindowController::frameForPage(const QRect& windowFrame, int chromeHeight, const QSize& pageSize,
                                            const std::optional<QSize>& rememberedSize)
{
    // A remembered size is a whole window's size, so no chrome is added to it. A page of 800x500
    // under 60 of chrome gives 800x560; a remembered 900x600 stays 900x600.
    const QSize size = rememberedSize ? *rememberedSize : QSize(pageSize.width(), pageSize.height() + chromeHeight);
    return QRect(windowFrame.topLeft(), size);
}

int DBPrefsWindowController::firstTriggersPageHeight(const QList<pvl::Screen>& screens)
{
    double tallest = 0;
    for (const pvl::Screen& s : screens)
        tallest = std::max(tallest, s.visibleFrame.height());
    // The tallest of all screens decides, whichever one the window opens on. The test is strict:
    // exactly 700 still gives 450.
    return tallest > 700 ? 600 : 450;
}

PVLPreferencesWindow* DBPrefsWindowController::window()
{
    // Created on first use through the virtual windowDidLoad, so an override must call the base
    // version or this returns null.
    if (!m_window)
        windowDidLoad();
    return m_window;
}

bool DBPrefsWindowController::isWindowLoaded() const
{
    return !m_window.isNull();
}

void DBPrefsWindowController::windowDidLoad()
{
    if (m_window)
        return;
    auto* w = new PVLPreferencesWindow;
    // Closing must only hide the window, because showWindow brings the same one back later.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(kContentWidth, kContentHeight);
    w->setMinimumSize(kContentWidth, kMinimumHeight);
    m_contentSubview = new QWidget(w);
    m_contentSubview->setObjectName(QStringLiteral("contentSubview"));
    m_contentLayout = new QVBoxLayout(m_contentSubview);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    w->setCentralWidget(m_contentSubview);
    m_window = w;
}

void DBPrefsWindowController::releaseWindow()
{
    if (m_window) {
        // Cleared before hiding, so that the callback can't run during teardown.
        m_window->windowWillClose = nullptr;
        m_window->hide();
        m_window->deleteLater();
    }
    m_window = nullptr;
    m_contentSubview = nullptr;
    m_toolbar = nullptr;
}

void DBPrefsWindowController::addView(QWidget* view, const QString& label, const QIcon& image)
{
    if (!checkOrLog(view, "Attempted to add a nil view when calling -addView:label:image:."))
        return;
    // The label is also the key of the page and its action, so labels must be unique within a
    // layout. The action carries it as object name, from which toggleActivePreferenceView finds
    // the page.
    const QString identifier = label;
    m_toolbarIdentifiers << identifier;
    m_toolbarViews.insert(identifier, view);
    auto* item = new QAction(image, label, this);
    item->setObjectName(identifier);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, item] { toggleActivePreferenceView(item); });
    m_toolbarItems.insert(identifier, item);
}

void DBPrefsWindowController::addView(QWidget* view, const QString& label)
{
    // The label doubles as the name of the icon in the image resources.
    addView(view, label, QIcon(QStringLiteral(":/images/") + label));
}

void DBPrefsWindowController::addSpace(int width)
{
    const QString identifier = QLatin1String(kFlexibleSpace);
    m_toolbarIdentifiers << identifier;
    auto* spacer = new QWidget;
    spacer->setMinimumSize(width, 30);
    auto* item = new QAction(this);
    item->setObjectName(identifier);
    item->setProperty("spacerWidth", width);
    // Spaces share one identifier, so the item's key gets its 1-based place in the layout: a space
    // added as third entry is stored with the suffix 3.
    m_toolbarItems.insert(identifier + QString::number(m_toolbarIdentifiers.size()), item);
    m_toolbarViews.insert(identifier, spacer);
}

void DBPrefsWindowController::addAdvancedToggle(QWidget* view)
{
    const QString identifier = QLatin1String(kAdvancedToggle);
    m_toolbarIdentifiers << identifier;
    if (view)
        view->setFixedSize(145, 46);
    auto* item = new QAction(this);
    item->setObjectName(identifier);
    // The widget travels as a property of the action; with a null view, buildToolbar finds no
    // widget and adds nothing.
    item->setProperty("toggleView", QVariant::fromValue(static_cast<QObject*>(view)));
    m_toolbarItems.insert(identifier, item);
}

void DBPrefsWindowController::buildToolbar()
{
    PVLPreferencesWindow* w = window();
    if (m_toolbar) {
        w->removeToolBar(m_toolbar);
        m_toolbar->deleteLater();
    }
    m_toolbar = new QToolBar(w);
    m_toolbar->setObjectName(QLatin1String(kToolbarIdentifier));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // Counts every entry, not just spaces, to arrive at the same key suffix that addSpace stored.
    int position = 0;
    for (const QString& identifier : m_toolbarIdentifiers) {
        ++position;
        if (identifier == QLatin1String(kFlexibleSpace)) {
            if (QAction* spaceItem = m_toolbarItems.value(identifier + QString::number(position))) {
                // A flexible space: up to its width, less where the window is narrower, so
                // that the items after it never go into the overflow menu.
                auto* spacer = new QWidget(m_toolbar);
                spacer->setMinimumWidth(0);
                spacer->setMaximumWidth(spaceItem->property("spacerWidth").toInt());
                spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                m_toolbar->addWidget(spacer);
            }
        } else if (identifier == QLatin1String(kAdvancedToggle)) {
            QAction* item = m_toolbarItems.value(identifier);
            if (auto* view = item ? qobject_cast<QWidget*>(item->property("toggleView").value<QObject*>()) : nullptr)
                m_toolbar->addWidget(view);
        } else if (QAction* item = m_toolbarItems.value(identifier)) {
            m_toolbar->addAction(item);
        }
    }
    w->addToolBar(Qt::TopToolBarArea, m_toolbar);
}

void DBPrefsWindowController::reset()
{
    buildToolbar();
    // The entry at index 1 is the page opened, so a layout with fewer than two entries switches
    // nothing.
    if (m_toolbarIdentifiers.size() > 1)
        displayViewForIdentifier(m_toolbarIdentifiers.at(1), false);
}

void DBPrefsWindowController::clearToolbarItems()
{
    m_toolbarIdentifiers.clear();
    m_toolbarViews.clear();
    // The actions are owned here and deleted at once. The page widgets are only forgotten, and the
    // one on screen stays reachable through m_currentView.
    qDeleteAll(m_toolbarItems);
    m_toolbarItems.clear();
}

void DBPrefsWindowController::toggleActivePreferenceView(QAction* item)
{
    // Runs even for a null item, and before the switch is queued.
    closeAttachedWindow();
    if (item)
        displayViewForIdentifier(item->objectName(), false);
}

void DBPrefsWindowController::displayViewForIdentifier(const QString& identifier, bool)
{
    pvl::clock().callAfter(0, [alive = std::weak_ptr<bool>(m_alive), this, identifier] {
        if (const auto a = alive.lock(); a && *a)
            switchPage(identifier);
    });
}

QRect DBPrefsWindowController::frameForView(QWidget* view, const QString& identifier) const
{
    const QRect frame = m_window ? m_window->geometry() : QRect();
    const int chrome = m_window && m_contentSubview ? m_window->height() - m_contentSubview->height() : 0;
    std::optional<QSize> remembered;
    if (const auto it = m_viewSizes.constFind(identifier); it != m_viewSizes.constEnd())
        remembered = it->size();
    return frameForPage(frame, chrome, view ? view->size() : QSize(), remembered);
}

void DBPrefsWindowController::switchPage(const QString& identifier)
{
    PVLPreferencesWindow* w = window();
    QWidget* page = m_toolbarViews.value(identifier);
    // Spaces need the explicit test because addSpace registers their widget among the views too.
    if (!page || identifier == QLatin1String(kFlexibleSpace) || identifier == QLatin1String(kAdvancedToggle))
        return;
    // Done before the early return for an unchanged page: clicking the current page's checkable
    // item unchecks it, and this checks it again.
    for (auto it = m_toolbarItems.begin(); it != m_toolbarItems.end(); ++it)
        if (it.value()->isCheckable())
            it.value()->setChecked(it.key() == identifier);
    // The page on screen, kept by itself: a new toolbar layout (simple or advanced) may no
    // longer list it, and it must still leave the window.
    QWidget* old = m_currentView;
    const bool first = m_currentIdentifier.isEmpty();
    if (first && identifier == QLatin1String(kTriggersPage))
        page->resize(page->width(), firstTriggersPageHeight(pvl::desktop().screens()));
    if (page == old)
        return;
    if (old) {
        // Must precede the update of m_currentIdentifier, or the size would be filed under the new
        // page.
        m_viewSizes.insert(m_currentIdentifier, w->geometry());
        m_contentLayout->removeWidget(old);
        old->hide();
        // Without a parent, the page no longer dies with the window and can be shown again.
        old->setParent(nullptr);
    }
    m_currentIdentifier = identifier;
    m_currentView = page;
    // Measured before the page goes in: the toolbar's height over the content.
    const int chrome =
        first ? (m_toolbar ? m_toolbar->sizeHint().height() : 0) : w->height() - m_contentSubview->height();
    std::optional<QSize> remembered;
    if (const auto it = m_viewSizes.constFind(identifier); it != m_viewSizes.constEnd())
        remembered = it->size();
    // Read before the layout takes the page, since the layout then resizes it to the content area.
    const QSize pageSize = page->size();
    m_contentLayout->addWidget(page);
    page->show();
    const QRect frame = frameForPage(w->geometry(), chrome, pageSize, remembered);
    // The window's minimum size still applies, so a smaller page doesn't shrink it below that.
    w->setGeometry(frame);
    w->setWindowTitle(QString());
    w->setFocusProxy(nullptr);
    if (first) {
        pvl::clock().callAfter(0, [alive = std::weak_ptr<bool>(m_alive), this] {
            const auto a = alive.lock();
            if (!a || !*a || !m_window)
                return;
            // Centred on the main screen's visible frame.
            const QRectF visible = pvl::desktop().mainScreen().visibleFrame;
            QRect g = m_window->geometry();
            g.moveCenter(visible.center().toPoint());
            // A window taller than the visible frame would start above it. With a frame from 25 to
            // 725 and a height of 800, centring puts the top near -25, and this moves it to 25.
            if (g.top() < visible.top())
                g.moveTop(int(visible.top()));
            m_window->setGeometry(g);
            m_window->show();
            m_window->raise();
            m_window->activateWindow();
            // From here on, showWindow only brings the existing window forward.
            m_didAlreadyShow = true;
        });
    }
}

void DBPrefsWindowController::showWindow()
{
    PVLPreferencesWindow* w = window();
    pvl::desktop().setActivationPolicy(pvl::ActivationPolicy::Regular);
    if (m_didAlreadyShow) {
        w->show();
        // Also brings the window back from a minimised state, which show() alone would keep.
        w->showNormal();
        w->raise();
        w->activateWindow();
        return;
    }
    if (!m_currentIdentifier.isEmpty() || (m_toolbar && !m_toolbarIdentifiers.isEmpty()))
        return; // the first page switch is on its way
    clearToolbarItems();
    if (pvl::UserDefaults::standard().integerForKey(QStringLiteral("simpleOrAdvanced")) != 0)
        setupToolbarAdvanced();
    else
        setupToolbarSimple();
    // The base set-up methods add nothing, so without a subclass's override the call ends here.
    if (!checkOrLog(!m_toolbarIdentifiers.isEmpty(), "No items were added to the toolbar in -setupToolbar."))
        return;
    // Set-up may have built the toolbar already by calling reset(). The page switch is then queued
    // twice, and the second one finds the page already current and returns.
    if (!m_toolbar)
        buildToolbar();
    if (m_toolbarIdentifiers.size() > 1)
        displayViewForIdentifier(m_toolbarIdentifiers.at(1), false);
}
