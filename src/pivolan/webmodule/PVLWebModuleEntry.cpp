// The web module's entry point: the program loads libpivolan-web.so when a window first
// needs the web engine, and takes the makers of its web windows from here. The module
// resolves everything else (the manager, the log, the preferences) from the program.
#include "pivolan/PVLWebModule.h"

#include "legacyprefs/web/PVLLegacyPrintJob.h"
#include "legacyprefs/web/PVLLegacyWebEngineView.h"
#include "preferences/usage/PVLUsageViewcontroller.h"
#include "scripting/webview/PVLFloatingHTMLWindow.h"

#include <QGuiApplication>

namespace QtWebEngineCore {
// The engine's own start-up: makes the graphics context that its pages share with the
// application's windows. The engine runs it by itself only when it is loaded before the
// application object exists, which is not the case for a module loaded on demand.
void initialize();
} // namespace QtWebEngineCore

extern "C" Q_DECL_EXPORT bool pvlWebModuleParts(PVLWebModuleParts* parts)
{
    if (!parts || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QtWebEngineCore::initialize();
    static PVLFloatingHTMLWebFactory floatingWindows;
    parts->floatingWindows = &floatingWindows;
    parts->makeLegacyWebView = [](QWidget* parent) -> PVLLegacyWebView* { return new PVLLegacyWebEngineView(parent); };
    parts->printHTML = PVLLegacyPrintJob::printer();
    parts->makeUsageWindow = [] { return static_cast<QObject*>(PVLUsageViewcontroller::makeUsageWindow()); };
    return true;
}
