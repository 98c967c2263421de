#pragma once

#include "scripting/floating/PVLFloatingHTMLPanel.h"

#include <QString>

#include <memory>

class PVLFloatingHTMLManager;

// The controller of one floating window: shows it, watches for left clicks outside every
// floating window while it is shown (and closes it on one when it should), runs the
// page's hooks when the window becomes key or closes, and drops the outside-click rule
// after a right click in the window.
class PVLFloatingHTMLWC
{
public:
    PVLFloatingHTMLWC(PVLFloatingHTMLManager& manager, std::unique_ptr<PVLFloatingHTMLPanel> window);
    ~PVLFloatingHTMLWC();
    PVLFloatingHTMLWC(const PVLFloatingHTMLWC&) = delete;
    PVLFloatingHTMLWC& operator=(const PVLFloatingHTMLWC&) = delete;

    PVLFloatingHTMLPanel& window() { return *m_window; }
    PVLFloatingHTMLContent& contentViewController() { return m_window->content(); }

    QString uuid;
    bool closeOnOutsideClick = false;

    // Shows the window and starts watching for outside clicks.
    void showWindow();
    // Closes the window (the page's will-close hook runs); no application is re-activated.
    void close();
    bool isMonitoringClicks() const { return m_monitor != 0; }

private:
    void windowWillClose();
    void windowDidBecomeKey();
    void rightMouseDown();
    void removeMonitor();

    PVLFloatingHTMLManager& m_manager;
    std::unique_ptr<PVLFloatingHTMLPanel> m_window;
    quint64 m_monitor = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
