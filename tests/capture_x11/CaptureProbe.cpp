// Runs the program's capture tool on the display it is started on, with the real
// desktop's pixels, and exits with the tool's status; or shows the capture
// configuration window with a stored option string until it is ended.
// Usage: pvl-capture-probe <tool arguments...>
//        pvl-capture-probe --config <option string> <date format>

#include "capture/PVLInProcessCaptureTool.h"
#include "capture/PVLScreencaptureConfig.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11ScreenImages.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    pvl::X11Connection connection;
    if (!connection.isConnected())
        return 3;
    pvl::X11Desktop desktop(connection);
    pvl::setDesktop(&desktop);
    pvl::X11ScreenImages images(connection);
    pvl::setScreenImages(&images);

    const QStringList arguments = app.arguments().mid(1);
    PVLInProcessCaptureTool tool;
    std::unique_ptr<PVLScreencaptureConfig> window;
    if (arguments.value(0) == QLatin1String("--config")) {
        window = std::make_unique<PVLScreencaptureConfig>();
        window->setupWithString(arguments.value(1), arguments.value(2));
        window->show();
    } else {
        tool.launch(arguments, [](int status) { QCoreApplication::exit(status); });
    }
    const int status = app.exec();
    window.reset();
    pvl::setScreenImages(nullptr);
    pvl::setDesktop(nullptr);
    return status;
}
