// The delegate's status-bar icon, status menu and permission onboarding window.

#include "app/PVLActionTarget.h"
#include "app/PivolanAppDelegate.h"
#include "app/onboarding/PVLAccessibilityWarningWC.h"
#include "app/statusmenu/PVLStatusBar.h"
#include "app/statusmenu/PVLStatusMenu.h"

#include <QMenu>

// Creates the status menu and the accessibility window on demand and passes the delegate's menu
// calls on to them. One lazily made block holds it all: menuActions() allocates it, statusMenu()
// calls that and then adds the menu. The forwarding methods go through statusMenu(), so even the
// first query or update builds the menu. Menu and window share one action table.
struct PivolanAppDelegate::MenuParts
{
    // Members are destroyed in reverse order, so the window and the menu go before the status bar
    // and the action table they were given.
    PVLActionTable actions;
    PVLStatusBar statusBar;
    std::unique_ptr<PVLStatusMenu> statusMenu;
    std::unique_ptr<PVLAccessibilityWarningWC> accessibilityWarningWC;
};

// Defined here because MenuParts is complete only in this file, and delete needs the complete type
// to run the members' destructors.
void PivolanAppDelegate::MenuPartsDeleter::operator()(MenuParts* parts) const
{
    delete parts;
}

PVLActionTable& PivolanAppDelegate::menuActions()
{
    if (!m_menuParts)
        m_menuParts.reset(new MenuParts);
    return m_menuParts->actions;
}

PVLStatusMenu& PivolanAppDelegate::statusMenu()
{
    // Must come first: this call makes sure m_menuParts exists before it is dereferenced below.
    PVLActionTable& actions = menuActions();
    if (!m_menuParts->statusMenu) {
        m_menuParts->statusMenu = std::make_unique<PVLStatusMenu>(m_menuParts->statusBar, this);
        m_menuParts->statusMenu->setDelegateTarget(&actions);
    }
    // Set on each call, not just at creation, so an existing menu also gets the current build
    // number.
    m_menuParts->statusMenu->setBuildNumber(m_bundleBuildNumber);
    return *m_menuParts->statusMenu;
}

PVLStatusItem* PivolanAppDelegate::statusItem()
{
    return statusMenu().statusItem();
}

void PivolanAppDelegate::insertOrRemoveMenubarIcon()
{
    statusMenu().insertOrRemoveMenubarIcon();
}

void PivolanAppDelegate::menuClick()
{
    statusMenu().menuClick();
}

QMenu* PivolanAppDelegate::createMenu()
{
    return statusMenu().createMenu();
}

void PivolanAppDelegate::changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(bool clipboardDisabled,
                                                                                       bool perAppDisabled,
                                                                                       bool globalDisabled)
{
    statusMenu().changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(clipboardDisabled, perAppDisabled,
                                                                               globalDisabled);
}

void PivolanAppDelegate::registerPlugins()
{
    statusMenu().registerPlugins();
}

// Creates nothing: the result is null until showAccessibilityWarningWindow() has made a
// controller, and the delegate keeps ownership.
PVLAccessibilityWarningWC* PivolanAppDelegate::accessibilityWarningWC() const
{
    return m_menuParts ? m_menuParts->accessibilityWarningWC.get() : nullptr;
}

void PivolanAppDelegate::showAccessibilityWarningWindow()
{
    PVLActionTable& actions = menuActions();
    auto& controller = m_menuParts->accessibilityWarningWC;
    // A visible window is left as it is; a controller whose window is no longer visible is
    // replaced by a new one, so pointers obtained earlier from accessibilityWarningWC() then
    // dangle.
    if (controller && controller->isWindowVisible())
        return;
    controller = PVLAccessibilityWarningWC::accessibilityWarningWC(this, &actions);
    controller->showWindow();
}
