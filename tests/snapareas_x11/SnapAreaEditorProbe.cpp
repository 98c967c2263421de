// Starts adding a snap area on the display it runs on, as the status menu's "Create New
// Snap Area" does, with the frontmost window's frame given on the command line, over a
// store file of its own; it stays until it is ended. Every snap-area window is a real
// window of the display, so a test drives it with xdotool and reads the store with
// sqlite3.
// Usage: pvl-snap-area-editor-probe <store file> <defaults file> <x> <y> <width> <height>
//        pvl-snap-area-editor-probe --displays <store file> <defaults file>
// The second form only keeps the snap areas' display records, over the display's own
// monitors as RandR tells them, until it is ended.

#include "app/PVLRegisteredDefaults.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/core/UserDefaults.h"
#include "platform/sim/SimDesktop.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/x11/X11Compositing.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11DisplayService.h"
#include "snapareas/HLVDragPointCenter.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool displaysOnly = args.value(1) == QLatin1String("--displays");
    if (displaysOnly)
        args.removeAt(1);
    if (args.size() < (displaysOnly ? 3 : 7))
        return 2;
    pvl::UserDefaults defaults(args.at(2), args.at(2) + QStringLiteral(".global"));
    pvl::UserDefaults::setStandard(&defaults);
    PVLRegisteredDefaults::registerDefaults(false);

    // The display's one screen, as the program's desktop would report it; or the real
    // desktop and its displays.
    pvl::X11Connection x;
    pvl::SimDesktop desktop;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    pvl::Screen s{screen, screen, QStringLiteral("X")};
    s.displayNumber = 1;
    desktop.setScreens({s});
    std::unique_ptr<pvl::X11Desktop> xdesktop;
    std::unique_ptr<pvl::X11DisplayService> displays;
    if (displaysOnly) {
        xdesktop = std::make_unique<pvl::X11Desktop>(x);
        displays = std::make_unique<pvl::X11DisplayService>(x);
        pvl::setDesktop(xdesktop.get());
        pvl::setDisplayService(displays.get());
    } else {
        pvl::setDesktop(&desktop);
    }
    // The snap-area windows are shaped where no compositor runs, as in the program.
    pvl::X11Compositing compositing(x);
    pvl::setCompositingProbe(&compositing);

    QString error;
    std::unique_ptr<pvl::PersistentStore> file =
        pvl::PersistentStore::open(args.at(1), PivolanDataModel::model(), &error);
    if (!file) {
        std::fprintf(stderr, "store: %s\n", qPrintable(error));
        return 1;
    }
    pvl::ObjectContext store(PivolanDataModel::model(), file.get());
    auto* master = store.insert<Preset>();
    master->setName(QStringLiteral("Master"));
    master->setActivated(2);
    store.save();

    const QRectF frontmost = displaysOnly
        ? QRectF()
        : QRectF(args.at(3).toDouble(), args.at(4).toDouble(), args.at(5).toDouble(), args.at(6).toDouble());
    HLVDragPointNeighbours n;
    n.context = [&store] { return &store; };
    n.enabledPresetObjects = [master] { return QSet<Preset*>{master}; };
    n.saveAction = [&store] {
        QString failure;
        if (store.hasChanges() && !store.save(&failure))
            std::fprintf(stderr, "save: %s\n", qPrintable(failure));
    };
    n.masterPreset = [master] { return master; };
    n.focusedWindowRect = [frontmost](qint64) { return frontmost; };
    HLVDragPointCenter centre(n);
    if (!displaysOnly)
        centre.createDragPointFromCurrentlyActiveWindow();
    std::printf(displaysOnly ? "ready\n" : "adding\n");
    std::fflush(stdout);
    const int code = app.exec();
    pvl::setCompositingProbe(nullptr);
    if (displaysOnly)
        pvl::setDisplayService(nullptr);
    pvl::setDesktop(nullptr);
    pvl::UserDefaults::setStandard(nullptr);
    return code;
}
