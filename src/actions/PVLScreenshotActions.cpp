/*
 * Turns the screenshot actions into option lists for the installed PVLScreencaptureService and
 * tidies up after a capture. addOperationsTo() binds operation names to the methods; three of them
 * end in capture(), whose completion leads to finished(), where the Dock icon is decided. The
 * fourth opens the configuration window. Work that runs later holds a weak reference to m_alive,
 * so it does nothing once this object is gone.
 */
#include "actions/PVLScreenshotActions.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLSystemControlActions.h"
#include "app/PVLLog.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace {

// A plain pointer that is not owned here: whoever installs a service keeps it alive for as long as
// it is installed.
std::atomic<PVLScreencaptureService*> g_service{nullptr};

} // namespace

PVLScreencaptureService* PVLScreencaptureServiceInstance()
{
    return g_service.load();
}

void PVLSetScreencaptureService(PVLScreencaptureService* service)
{
    g_service.store(service);
}

PVLScreenshotActions::PVLScreenshotActions(PVLAppActions& apps) : m_apps(apps) { }

PVLScreenshotActions::~PVLScreenshotActions() = default;

void PVLScreenshotActions::addOperationsTo(PVLActionTopicRouter& s)
{
    using Op = const PVLOperation&;
    // value() yields an empty QVariant for an argument that was not passed, so a short argument
    // list gives empty text instead of an index out of range. The handlers capture this, so the
    // router must not call them after this object is gone.
    s.add(QStringLiteral("screenshot:dateFormat:"), [this](Op op) {
        screenshot(op.arguments.value(0).toString(), op.arguments.value(1).toString());
        return QVariant();
    });
    s.add(QStringLiteral("takeScreenshotAndEdit"), [this](Op) {
        takeScreenshotAndEdit();
        return QVariant();
    });
    s.add(QStringLiteral("takeScreenshotAndEditInMacOS"), [this](Op) {
        takeScreenshotAndEditInMacOS();
        return QVariant();
    });
    s.add(QStringLiteral("showScreenshotWindow"), [this](Op) {
        showScreenshotWindow();
        return QVariant();
    });
}

QStringList PVLScreenshotActions::editOptions()
{
    return {QStringLiteral("-i"),
            QStringLiteral("-t"),
            QStringLiteral("png"),
            QStringLiteral("PVLEditInPVL"),
            QStringLiteral("~/Pictures/Screenshot_{datetime}_{random}.png"),
            QString()};
}

QStringList PVLScreenshotActions::desktopEditOptions()
{
    // Never over an earlier capture or any other file of that name.
    const QString desktop = QDir::homePath() + QStringLiteral("/Desktop");
    // uniqueFileName() works on the real folder, but the runner gets the path in its "~" form, so
    // only the file name is taken over: "temp.png" becomes "~/Desktop/temp.png".
    const QString path =
        PVLSystemControlActions::uniqueFileName(desktop, QStringLiteral("temp"), QStringLiteral(".png"));
    return {QStringLiteral("-i"),
            QStringLiteral("-U"),
            QStringLiteral("-u"),
            QStringLiteral("-t"),
            QStringLiteral("png"),
            QStringLiteral("~/Desktop/") + QFileInfo(path).fileName(),
            QString()};
}

void PVLScreenshotActions::screenshot(const QString& options, const QString& dateFormat)
{
    // Empty parts are kept, so positions survive the split: "-i;;-t;;png" gives the three options
    // "-i", "-t" and "png".
    capture(options.split(QStringLiteral(";;")), dateFormat);
}

void PVLScreenshotActions::takeScreenshotAndEdit()
{
    pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            capture(editOptions(), QLatin1String(kEditDateFormat));
    });
}

void PVLScreenshotActions::takeScreenshotAndEditInMacOS()
{
    pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            capture(desktopEditOptions(), QLatin1String(kEditDateFormat));
    });
}

void PVLScreenshotActions::capture(const QStringList& options, const QString& dateFormat)
{
    PVLScreencaptureService* service = PVLScreencaptureServiceInstance();
    if (!service) {
        PVLLog("ACT", "screen capture not available yet");
        return;
    }
    service->startScreencaptureWithCommand(options, dateFormat,
                                           [this, alive = std::weak_ptr<int>(m_alive)](const void* imageEditorWindow) {
                                               // The alive check belongs inside the posted call,
                                               // because this object may go between the service's
                                               // answer and the moment the call runs.
                                               pvl::MainThread::post([this, alive, imageEditorWindow] {
                                                   if (alive.lock())
                                                       finished(imageEditorWindow);
                                               });
                                           });
}

void PVLScreenshotActions::finished(const void* imageEditorWindow)
{
    // The Dock icon stays as long as the user still has a window of the program open. The editor
    // window that the capture itself opened does not count; with a null editor window, any visible
    // window keeps the icon. The pointer is only compared, so it may be stale. A hook that is not
    // set is skipped.
    const PVLAppActionHooks& h = m_apps.hooks();
    if (h.preferencesWindowVisible && h.preferencesWindowVisible())
        return;
    if (h.visibleProgramWindows)
        for (const void* window : h.visibleProgramWindows())
            if (window != imageEditorWindow)
                return;
    if (h.hideDockIconIfNecessary)
        h.hideDockIconIfNecessary();
}

void PVLScreenshotActions::showScreenshotWindow()
{
    if (const auto& activate = m_apps.hooks().activateProgram)
        activate();
    PVLScreencaptureService* service = PVLScreencaptureServiceInstance();
    if (!service) {
        PVLLog("ACT", "screen capture not available yet");
        return;
    }
    if (m_configurationWindowMade) {
        service->bringConfigurationWindowToFront();
        return;
    }
    // Set only once a service is there, so a request made before one was installed does not use up
    // the single creation.
    m_configurationWindowMade = true;
    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    service->createConfigurationWindow(defaults.stringForKey(QStringLiteral("PVLLastScreenshotOptions")),
                                       defaults.stringForKey(QStringLiteral("PVLLastScreenshotDateFormat")));
}
