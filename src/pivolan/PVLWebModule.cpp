#include "pivolan/PVLWebModule.h"

#include "actions/PVLActionTopicRouter.h"
#include "app/PVLLog.h"
#include "legacyprefs/PVLLegacyPrintout.h"
#include "legacyprefs/PVLLegacyWebPanes.h"
#include "platform/core/Paths.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "scripting/floating/PVLFloatingHTMLManager.h"
#include "scripting/floating/PVLFloatingHTMLPanel.h"

#include <QApplication>
#include <QLibrary>
#include <QMessageBox>
#include <QPointer>

#include <unistd.h>

namespace {

// Makes floating web windows through the module, loading it for the first one.
class OnDemandFloatingWindows : public PVLFloatingHTMLWindowFactory
{
public:
    std::unique_ptr<PVLFloatingHTMLPanel> makeWindow(const Style& style) override
    {
        const PVLWebModuleParts* parts = PVLWebModule::parts();
        return parts && parts->floatingWindows ? parts->floatingWindows->makeWindow(style) : nullptr;
    }
};

// The web engine will not start its sandbox for the superuser: it ends the whole process
// instead. Run as root, the program keeps going without web views, unless the sandbox was
// switched off on purpose (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox in
// QTWEBENGINE_CHROMIUM_FLAGS).
bool sandboxRefusedForRoot()
{
    if (geteuid() != 0 || qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0)
        return false;
    return !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
                .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                .contains(QLatin1String("--no-sandbox"));
}

// Says on screen why the window that was asked for does not open (one message at a time).
void tellWebViewsNeedAUser()
{
    QMetaObject::invokeMethod(
        qApp,
        [] {
            static QPointer<QMessageBox> shown;
            if (shown || !qobject_cast<QApplication*>(QCoreApplication::instance()))
                return;
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Web views are not available"),
                                        QStringLiteral("Pivolan runs as root, and web pages cannot be shown for "
                                                       "root. Start Pivolan as your own user to use web views, "
                                                       "the usage statistics, printing and the documentation."));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            shown = box;
        },
        Qt::QueuedConnection);
}

} // namespace

namespace PVLWebModule {

const PVLWebModuleParts* parts()
{
    // Tried once: a module that cannot be loaded will not load later in the same run.
    static const bool refusedForRoot = sandboxRefusedForRoot();
    if (refusedForRoot) {
        PVLLog("web", "web views are not available: the web engine does not run as root; start Pivolan as a user");
        tellWebViewsNeedAUser();
        return nullptr;
    }
    static const PVLWebModuleParts* const loaded = []() -> const PVLWebModuleParts* {
        const QString path = pvl::Paths::helperFile(QLatin1String(kFileName));
        // The engine's pages share their graphics context with the application's windows;
        // the module makes that context as it loads.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // Every symbol is bound now: a module that does not fit this program fails here,
        // with the reason, and not later in the middle of a window.
        static QLibrary library(path);
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        auto entry = reinterpret_cast<PVLWebModuleEntry>(library.resolve(PVL_WEB_MODULE_ENTRY));
        if (!entry) {
            PVLLog("web", "web views are not available: %1", library.errorString());
            return nullptr;
        }
        static PVLWebModuleParts parts;
        if (!entry(&parts)) {
            PVLLog("web", "web views are not available: the web engine did not start");
            return nullptr;
        }
        PVLLog("web", "web engine loaded from %1", path);
        return &parts;
    }();
    return loaded;
}

void installOnDemand()
{
    static OnDemandFloatingWindows floatingWindows;
    PVLFloatingHTMLManager::sharedInstance()->setWindowFactory(&floatingWindows);
    // The show-floating-web-view action hands its settings over here.
    PVLActionTopicRouter::extension(PVLActionTopicId::System)
        .add(QStringLiteral("showFloatingHTMLWithSettings:"), [](const PVLOperation& op) {
            PVLFloatingHTMLManager::sharedInstance()->showWithSettings(op.arguments.value(0).toMap());
            return QVariant();
        });
    // The windows and their pages go before the application does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { PVLFloatingHTMLManager::sharedInstance()->reset(); });

    // The legacy window's panes: a plain view (which shows no page) when the module is missing.
    PVLLegacyWebView::factory() = [](QWidget* parent) -> PVLLegacyWebView* {
        const PVLWebModuleParts* parts = PVLWebModule::parts();
        return parts ? parts->makeLegacyWebView(parent) : nullptr;
    };
    PVLLegacyPrintout::printer() = [](const QString& html) {
        if (const PVLWebModuleParts* parts = PVLWebModule::parts())
            parts->printHTML(html);
    };
    PVLInterfaceFiles::shared().registerScene(QLatin1String(PVLRootPreferencesWC::kUsageFile),
                                              {QLatin1String(PVLRootPreferencesWC::kUsageScene),
                                               QStringLiteral("PVLUsageViewcontroller"),
                                               [](QWidget*) -> QObject* {
                                                   const PVLWebModuleParts* parts = PVLWebModule::parts();
                                                   return parts ? parts->makeUsageWindow() : nullptr;
                                               },
                                               {}});
}

} // namespace PVLWebModule
