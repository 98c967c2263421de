// Shows one floating web window through the manager on the display it is started on
// and prints the window's id once its page has loaded; it stays until it is ended.
// Usage: pvl-floating-window-probe <html file>

#include "scripting/floating/PVLFloatingHTMLManager.h"
#include "scripting/floating/PVLFloatingHTMLWC.h"
#include "scripting/webview/PVLFloatingHTMLVC.h"
#include "scripting/webview/PVLFloatingHTMLWindow.h"

#include <QApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    PVLFloatingHTMLWebFactory factory;
    PVLFloatingHTMLManager manager;
    manager.setWindowFactory(&factory);
    manager.showWithSettings({{"PVLUUID", "probe"},
                              {"PVLURL", QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]))},
                              {"PVLSize", "{400, 300}"},
                              {"PVLUseFixedPosition", 1},
                              {"PVLFrameOrigin", "{100, 100}"},
                              {"PVLUseWhiteBackground", 1}});
    QCoreApplication::processEvents();
    PVLFloatingHTMLWC* wc = manager.controller("probe");
    if (!wc)
        return 1;
    auto& window = static_cast<PVLFloatingHTMLWindow&>(wc->window());
    QObject::connect(&window.contentViewController(), &PVLFloatingHTMLVC::loadCompleted, [&window](bool ok) {
        std::printf("%s 0x%llx\n", ok ? "loaded" : "failed", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    const int code = app.exec();
    manager.reset();
    return code;
}
