#pragma once

#include <QString>

#include <functional>

class PVLFloatingHTMLWindowFactory;
class PVLLegacyWebView;
class QObject;
class QWidget;

// The parts of the program that show web pages (floating web views, the legacy window's
// panes and printing, the usage window) are built as a module of their own,
// libpivolan-web.so, and loaded when the first of them is needed: the web engine, the
// graphics context it shares and the libraries under it stay out of the program until a
// window asks for them.
struct PVLWebModuleParts
{
    PVLFloatingHTMLWindowFactory* floatingWindows = nullptr;
    std::function<PVLLegacyWebView*(QWidget* parent)> makeLegacyWebView;
    std::function<void(const QString& html)> printHTML;
    std::function<QObject*()> makeUsageWindow;
};

// The module's one entry point, an extern "C" function of this name and type; it fills
// the parts and answers false when the web engine cannot start.
#define PVL_WEB_MODULE_ENTRY "pvlWebModuleParts"
using PVLWebModuleEntry = bool (*)(PVLWebModuleParts* parts);

namespace PVLWebModule {

// The module's file name.
inline constexpr const char* kFileName = "libpivolan-web.so";

// Loads the module once; null when it cannot be loaded (said once in the log, and the
// windows that need it show nothing instead).
const PVLWebModuleParts* parts();

// The program's web hooks point at stand-ins that load the module on their first use:
// the floating web windows' factory and their action, the legacy window's web panes
// and printer, the usage window.
void installOnDemand();

} // namespace PVLWebModule
