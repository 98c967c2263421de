// Shows the window manager's overview menu of positions at the pointer, on the X display
// it is started on, over the real desktop's windows: prints "shown" once the menu is up
// and "closed" when it went away; it stays until it is ended. The entries on are
// "Maximize" (first) and "Left half".

#include "platform/core/UserDefaults.h"
#include "platform/permissions/Permissions.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Permissions.h"
#include "windows/VXMacWinHandler.h"
#include "windows/VXOverviewMenu.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    pvl::UserDefaults defaults(folder.filePath("defaults.plist"), folder.filePath("global.plist"));
    defaults.setBool("max_m", true);
    defaults.setBool("left_m", true);
    // This desktop has no menu bar across the top of the screen.
    defaults.setBool("_HIHideMenuBar", true);
    pvl::UserDefaults::setStandard(&defaults);

    pvl::X11Connection x;
    if (!x.isConnected())
        return 1;
    pvl::X11Desktop desktop(x);
    pvl::X11Permissions permissions;
    pvl::setDesktop(&desktop);
    pvl::setPermissions(&permissions);

    int code = 0;
    {
        VXWindowNeighbours n;
        VXMacWinHandler windows(std::move(n));
        VXOverviewMenu overview(windows);
        windows.neighbours().showOverviewMenu = [&overview](const QPointF& p) { overview.showOverviewMenu(p); };
        // Position id 100 asks for the menu at the pointer; the position applies there.
        QTimer::singleShot(0, [&] {
            windows.moveWindowAtPositionToPosition(desktop.pointerLocation(), 100);
            QMenu* menu = overview.theMenu();
            if (!menu)
                return QCoreApplication::exit(3);
            QObject::connect(menu, &QMenu::aboutToHide, [] { say("closed"); });
            if (menu->isVisible())
                say("shown");
            else
                QObject::connect(menu, &QMenu::aboutToShow, [] { say("shown"); });
        });
        code = app.exec();
    }
    pvl::setPermissions(nullptr);
    pvl::setDesktop(nullptr);
    pvl::UserDefaults::setStandard(nullptr);
    return code;
}
