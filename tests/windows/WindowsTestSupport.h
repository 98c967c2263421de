#pragma once

#include "PvlPrinters.h"
#include "PvlTest.h"

#include "platform/permissions/Permissions.h"
#include "platform/sim/SimPermissions.h"
#include "windows/VXMacWinHandler.h"

#include <memory>
#include <ostream>

// Screen layouts in the desktop's top-left coordinates (origin: the first screen's top
// left). The first screen has a 22-point menu bar.
namespace layouts {

inline pvl::Screen screen(QRectF frame, QRectF visible)
{
    return pvl::Screen{frame, visible, QString()};
}

// One screen with a 58-point Dock at the bottom.
inline QList<pvl::Screen> one()
{
    return {screen({0, 0, 1920, 1080}, {0, 22, 1920, 1000})};
}
inline QList<pvl::Screen> sideBySide()
{
    return {screen({0, 0, 1920, 1080}, {0, 22, 1920, 1058}), screen({1920, 0, 1920, 1080}, {1920, 0, 1920, 1080})};
}
inline QList<pvl::Screen> stacked()
{
    return {screen({0, 0, 1920, 1080}, {0, 22, 1920, 1058}), screen({0, 1080, 1920, 1080}, {0, 1080, 1920, 1080})};
}
// A larger screen above the main one.
inline QList<pvl::Screen> aboveMain()
{
    return {screen({0, 0, 1920, 1080}, {0, 22, 1920, 1058}), screen({0, -1440, 2560, 1440}, {0, -1440, 2560, 1440})};
}
// A hidden Dock on the left leaves a 4-point strip.
inline QList<pvl::Screen> hiddenLeftDock()
{
    return {screen({0, 0, 1440, 900}, {4, 22, 1436, 878})};
}

} // namespace layouts

// A simulated desktop with a trusted program, one window manager and helpers to open
// other applications' windows.
class WindowsTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        permissions.setProcessTrusted(true);
        pvl::setPermissions(&permissions);
    }
    void TearDown() override
    {
        handler.reset();
        pvl::setPermissions(nullptr);
        PvlTest::TearDown();
    }
    VXMacWinHandler& makeHandler(VXWindowNeighbours n = {})
    {
        if (!n.showAccessibilityConfiguration)
            n.showAccessibilityConfiguration = [this] { ++permissionWindowShown; };
        if (!n.currentAppSnapSizes)
            n.currentAppSnapSizes = [this] { return appSizes; };
        handler = std::make_unique<VXMacWinHandler>(std::move(n));
        return *handler;
    }
    // Starts an app (frontmost) with one focused window; returns its element.
    pvl::AXElement openWindow(qint64 pid, qint64 number, const QRectF& frame, const QString& title = "Doc",
                              const QString& bundle = "org.example.editor")
    {
        desktop.launchApplication(pvl::RunningApplication{bundle, "Editor", pid, "/usr/bin/editor"});
        desktop.addWindow(pvl::WindowInfo{number, pid, title, frame});
        desktop.activateApplication(pid);
        desktop.focusWindow(number);
        return pvl::AXElement{pvl::AXElement::Kind::Window, pid, number};
    }
    // The sizes the program asked for, in order.
    QList<QSizeF> sizeRequests() const
    {
        QList<QSizeF> out;
        for (const auto& c : desktop.axCalls())
            if (c.op == "set" && c.attribute == "AXSize")
                out.append(c.value.toSizeF());
        return out;
    }

    pvl::SimPermissions permissions;
    std::unique_ptr<VXMacWinHandler> handler;
    VXAppSnapSizes appSizes;
    int permissionWindowShown = 0;
};
