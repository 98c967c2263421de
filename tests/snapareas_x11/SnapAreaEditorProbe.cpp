// Starts adding a snap area on the display it runs on, as the status menu's "Create New
// Snap Area" does, with the frontmost window's frame given on the command line, over a
// store file of its own; it stays until it is ended. Every snap-area window is a real
// window of the display, so a test drives it with xdotool and reads the store with
// sqlite3.
// Usage: pvl-snap-area-editor-probe <store file> <defaults file> <x> <y> <width> <height>

#include "app/PVLRegisteredDefaults.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/core/UserDefaults.h"
#include "platform/sim/SimDesktop.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/x11/X11Compositing.h"
#include "platform/x11/X11Connection.h"
#include "snapareas/HLVDragPointCenter.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 7)
        return 2;
    const QStringList args = QCoreApplication::arguments();
    pvl::UserDefaults defaults(args.at(2), args.at(2) + QStringLiteral(".global"));
    pvl::UserDefaults::setStandard(&defaults);
    PVLRegisteredDefaults::registerDefaults(false);

    // The display's one screen, as the program's desktop would report it.
    pvl::SimDesktop desktop;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    pvl::Screen s{screen, screen, QStringLiteral("X")};
    s.displayNumber = 1;
    desktop.setScreens({s});
    pvl::setDesktop(&desktop);
    // The snap-area windows are shaped where no compositor runs, as in the program.
    pvl::X11Connection x;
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

    const QRectF frontmost(args.at(3).toDouble(), args.at(4).toDouble(), args.at(5).toDouble(), args.at(6).toDouble());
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
    centre.createDragPointFromCurrentlyActiveWindow();
    std::printf("adding\n");
    std::fflush(stdout);
    const int code = app.exec();
    pvl::setCompositingProbe(nullptr);
    pvl::setDesktop(nullptr);
    pvl::UserDefaults::setStandard(nullptr);
    return code;
}
