/*
 * Makes and shows the program's settings window. showSettings stores the requested page in the
 * defaults, creates the controller if there is none, and calls showWindow, which reads the page
 * back and has the container show it. The sidebar reaches the container through a callback. The
 * menu bar is built from a table whose rows name a target, and the target decides how a chosen
 * item is carried out.
 */
#include "preferences/settings/PVLSettingsWC.h"

#include "app/PVLLog.h"
#include "app/ui/PVLScreenFit.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "preferences/settings/PVLHelpSearchHandler.h"
#include "preferences/settings/PVLSettingsContainerVC.h"
#include "preferences/settings/PVLSettingsLeft.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QApplication>
#include <QMenuBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// A QPointer turns null when its controller is deleted, whoever deletes it, so showSettings can
// tell that a new one is needed.
QPointer<PVLSettingsWC>& sharedController()
{
    static QPointer<PVLSettingsWC> controller;
    return controller;
}

// Selects how createMainMenu connects a row: to the window, to a service slot, to the focused
// control or to the help search.
enum class Target
{
    Window,
    Application,
    Edit,
    Documentation
};

struct MenuRow
{
    // Rows of one menu must stand together, because a menu is started each time this text differs
    // from the row before.
    const char* menu;
    const char* title;
    const char* key; // empty: none
    Target target;
    // For Edit rows this is the slot invoked by name on the focused widget, so it must match a
    // real slot name. Window and Documentation rows do not read it.
    const char* action;
};

// The settings window's menu bar (Ctrl stands for the Command key).
constexpr MenuRow kMenuRows[] = {
    {"Pivolan", "Close Window", "Ctrl+W", Target::Window, "close"},
    {"Pivolan", "Quit Pivolan", "Ctrl+Q", Target::Application, "quitPVL"},
    {"Pivolan", "Restart Pivolan", "", Target::Application, "restartApp"},
    {"Edit", "Undo", "Ctrl+Z", Target::Edit, "undo"},
    {"Edit", "Redo", "Ctrl+Shift+Z", Target::Edit, "redo"},
    {"Edit", "Copy Selected Item(s)", "Ctrl+C", Target::Edit, "copy"},
    {"Edit", "Cut Selected Item(s)", "Ctrl+X", Target::Edit, "cut"},
    {"Edit", "Paste", "Ctrl+V", Target::Edit, "paste"},
    {"Edit", "Paste and Match Style", "Ctrl+Shift+V", Target::Edit, "paste"},
    {"Edit", "Select All", "Ctrl+A", Target::Edit, "selectAll"},
    {"Help", "Help", "Ctrl+?", Target::Documentation, ""},
    {"Help", "Online documentation", "", Target::Documentation, ""},
};

} // namespace

PVLSettingsWC::PVLSettingsWC(QObject* parent) : QObject(parent), m_window(new QWidget)
{
    m_window->setObjectName(QStringLiteral("PVLSettingsWindow"));
    m_window->setWindowTitle(pvl::localizedString("Pivolan Settings"));
    m_window->resize(860, 600);
    m_split = new QSplitter(Qt::Horizontal, m_window);
    m_split->setObjectName(QStringLiteral("PVLSettingsMainSplitviewVC"));
    m_left = new PVLSettingsLeft(m_split);
    m_container = new PVLSettingsContainerVC(m_split);
    m_container->setSidebar(m_left);
    m_split->addWidget(m_left);
    m_split->addWidget(m_container);
    m_split->setStretchFactor(1, 1);
    // 220 and 640 add up to the window's starting width of 860. The stretch factor above gives
    // extra width to the page, not to the sidebar.
    m_split->setSizes({220, 640});
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);
    m_left->onPageChosen = [this](const QString& identifier) {
        m_container->performSegueWithIdentifier(identifier, m_left);
    };
    createMainMenu();
}

PVLSettingsWC::~PVLSettingsWC()
{
    // The window is created without a parent, so it is deleted here, and the splitter, both panes
    // and the menu bar go with it as its children. If it is already gone, the pointer is null and
    // the delete does nothing.
    delete m_window.data();
}

void PVLSettingsWC::createMainMenu()
{
    // A repeated call replaces the bar instead of adding a second one. On the first call the
    // pointer is null and nothing is deleted.
    delete m_menuBar;
    m_menuBar = new QMenuBar(m_window);
    m_menuBar->setObjectName(QStringLiteral("Main Menu"));
    m_window->layout()->setMenuBar(m_menuBar);
    QMenu* menu = nullptr;
    QString menuTitle;
    for (const MenuRow& row : kMenuRows) {
        // The first three rows share "Pivolan" and make one menu; the fourth says "Edit" and
        // starts the next. The comparison uses the raw text, not the localized one.
        if (menuTitle != QLatin1String(row.menu)) {
            menuTitle = QLatin1String(row.menu);
            menu = m_menuBar->addMenu(pvl::localizedString(row.menu));
        }
        QAction* item = menu->addAction(pvl::localizedString(row.title));
        if (*row.key)
            item->setShortcut(QKeySequence(QLatin1String(row.key)));
        item->setShortcutContext(Qt::WindowShortcut);
        // As a QByteArray the name is compared by its characters in the handler below; two const
        // char pointers would be compared by address.
        const QByteArray action(row.action);
        switch (row.target) {
        case Target::Window:
            connect(item, &QAction::triggered, m_window.data(), &QWidget::close);
            break;
        case Target::Application:
            connect(item, &QAction::triggered, this, [action] {
                const PVLSettingsServices& s = PVLSettingsServices::shared();
                // Any Application action other than "quitPVL" ends in a restart, so a further one
                // needs its own case here.
                const auto& f = action == "quitPVL" ? s.quitPVL : s.restartApp;
                if (f)
                    f();
            });
            break;
        case Target::Edit:
            connect(item, &QAction::triggered, this, [this, action] { performEditAction(action.constData()); });
            break;
        case Target::Documentation:
            connect(item, &QAction::triggered, this, [] {
                // value(0) gives a null string instead of failing when the search finds nothing.
                const QString item = PVLHelpSearchHandler::searchForItemsWithSearchString({}, 1).value(0);
                PVLHelpSearchHandler::performActionForItem(item);
            });
            break;
        }
    }
}

void PVLSettingsWC::performEditAction(const char* slot)
{
    QWidget* focused = QApplication::focusWidget();
    // The focus can be nowhere, or in another window of the program. Neither may be touched by
    // this window's Edit menu.
    if (!focused || focused->window() != m_window)
        return;
    // The call by name lets one menu serve different kinds of control. On a widget without such a
    // slot, say "undo" on a checkbox, invokeMethod returns false and nothing changes.
    QMetaObject::invokeMethod(focused, slot);
}

void PVLSettingsWC::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    QString page = pvl::UserDefaults::standard().stringForKey(QLatin1String(kSettingsToOpenKey));
    if (page.isEmpty())
        page = QLatin1String(kDefaultPage);
    PVLLog("NEWUI", "Opening Settings %1", page);
    // The default page is a fallback for an unknown identifier while the container is still empty.
    // If a page is already showing, it stays.
    if (!m_container->performSegueWithIdentifier(page, this) && !m_container->currentPage())
        m_container->performSegueWithIdentifier(QLatin1String(kDefaultPage), this);
    // With the page in it, all of the window on the free area of the screen: the page may
    // make it taller than the room below the place the window manager chose.
    PVLScreenFit::keepOnScreen(m_window);
}

void PVLSettingsWC::makeKeyAndOrderFront()
{
    // Clears just the minimized bit, so a window that was maximized before comes back maximized.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool PVLSettingsWC::isWindowVisible() const
{
    return m_window && m_window->isVisible();
}

void PVLSettingsWC::showSettings(const QString& page)
{
    // Written before showWindow, which takes the page from this key and has no parameter for it.
    pvl::UserDefaults::standard().setString(QLatin1String(kSettingsToOpenKey),
                                            page.isEmpty() ? QLatin1String(kDefaultPage) : page);
    QPointer<PVLSettingsWC>& controller = sharedController();
    if (!controller)
        controller = new PVLSettingsWC;
    // A request while the window is open shows the requested page too.
    controller->showWindow();
}

PVLSettingsWC* PVLSettingsWC::existing()
{
    return sharedController();
}

void PVLSettingsWC::resetShared()
{
    // Deleting the controller also clears the shared pointer, so the next request builds a new
    // window. With no controller this does nothing.
    delete sharedController().data();
}
