/*
 * Ties one window's events to its page and to a desktop-wide press subscription. showWindow()
 * subscribes, and both paths of close() end in removeMonitor(). An outside press closes the window
 * first and reports its UUID to the manager afterwards.
 */
#include "scripting/floating/PVLFloatingHTMLWC.h"

#include "platform/desktop/Desktop.h"
#include "platform/events/RawInputEvent.h"
#include "scripting/floating/PVLFloatingHTMLContent.h"
#include "scripting/floating/PVLFloatingHTMLManager.h"

PVLFloatingHTMLWC::PVLFloatingHTMLWC(PVLFloatingHTMLManager& manager, std::unique_ptr<PVLFloatingHTMLPanel> window)
    : m_manager(manager), m_window(std::move(window))
{
    m_window->setHooks({[this] { windowWillClose(); }, [this] { windowDidBecomeKey(); }, [this] { rightMouseDown(); }});
}

PVLFloatingHTMLWC::~PVLFloatingHTMLWC()
{
    removeMonitor();
    // Emptied while the controller is still whole, so the window's own destruction cannot call
    // back into it.
    m_window->setHooks({});
}

void PVLFloatingHTMLWC::showWindow()
{
    m_window->show();
    if (m_monitor)
        return;
    // Every left press anywhere on the desktop, the other applications' included.
    m_monitor =
        pvl::rawInputEvents().subscribe([this, alive = std::weak_ptr<int>(m_alive)](const pvl::RawInputEvent& event) {
            // The weak token turns a delivery after destruction into a no-op.
            if (!alive.lock() || event.type != pvl::RawInputEvent::Type::ButtonDown || event.button != 0)
                return;
            if (!closeOnOutsideClick || m_manager.isOnFloatingWindow(event.location))
                return;
            // A copy, because the member would die with the controller while the manager still
            // reads its argument.
            const QString closing = uuid;
            close();
            // Last: this may end the controller.
            m_manager.closedByOutsideClick(closing);
        });
}

void PVLFloatingHTMLWC::close()
{
    // A visible window unsubscribes through its will-close hook; a hidden one runs no hook, so the
    // else branch does it.
    if (m_window->isVisible())
        m_window->resignKeyAndClose();
    else
        removeMonitor();
}

void PVLFloatingHTMLWC::windowWillClose()
{
    removeMonitor();
    m_window->content().callPageWillClose();
}

void PVLFloatingHTMLWC::windowDidBecomeKey()
{
    m_window->content().callPageInitialize();
}

void PVLFloatingHTMLWC::rightMouseDown()
{
    m_window->setLevel(m_window->stickToDesktop() ? PVLFloatingHTMLPanel::Level::Desktop
                                                  : PVLFloatingHTMLPanel::Level::Normal);
    pvl::desktop().activateIgnoringOtherApps();
    // Until the window is shown again with its settings.
    closeOnOutsideClick = false;
}

void PVLFloatingHTMLWC::removeMonitor()
{
    if (m_monitor)
        pvl::rawInputEvents().unsubscribe(m_monitor);
    // Zero means not subscribed, so showWindow() can subscribe again.
    m_monitor = 0;
}
