#pragma once

#include "actions/PVLAppActions.h"

#include <QString>
#include <QStringList>

#include <functional>

class PVLActionTopicRouter;

// The screen-capture runner and its configuration window, as the screenshot actions use
// them. The screen-capture subsystem implements it; until one is installed, captures are
// logged as not available.
class PVLScreencaptureService
{
public:
    // The image-editor window a finished capture opened (null for none), compared with
    // the program's visible windows.
    using Finished = std::function<void(const void* imageEditorWindow)>;
    virtual ~PVLScreencaptureService() = default;
    // Runs one capture with the capture tool's options (the runner's own words, such as
    // "PVLEditInPVL", among them) and the date format of "{datetime}"; `finished` runs
    // once on the main thread when the capture and its follow-up are done.
    virtual void startScreencaptureWithCommand(const QStringList& options, const QString& dateFormat,
                                               Finished finished) = 0;
    // Makes the configuration window, shows it and loads the settings into it (options
    // joined by ";;"); later calls only bring it to the front.
    virtual void createConfigurationWindow(const QString& options, const QString& dateFormat) = 0;
    virtual void bringConfigurationWindowToFront() = 0;
};

// The service the program uses (null: none yet); the capture subsystem installs its own.
PVLScreencaptureService* PVLScreencaptureServiceInstance();
void PVLSetScreencaptureService(PVLScreencaptureService* service);

// The screenshot actions: what each capture passes to the runner and, when it has
// finished, whether the program hides its Dock icon again. Main thread.
class PVLScreenshotActions
{
public:
    static constexpr const char* kEditDateFormat = "yyyy-MM-dd HH.mm.ss";

    explicit PVLScreenshotActions(PVLAppActions& apps);
    ~PVLScreenshotActions();

    void addOperationsTo(PVLActionTopicRouter& system);

    // Action 169: the option text split at ";;".
    void screenshot(const QString& options, const QString& dateFormat);
    void takeScreenshotAndEdit();
    void takeScreenshotAndEditInMacOS();
    void showScreenshotWindow();

    // The option lists of the two fixed captures.
    static QStringList editOptions();
    // The capture to the desktop folder names a file that does not exist yet.
    static QStringList desktopEditOptions();

private:
    void capture(const QStringList& options, const QString& dateFormat);
    void finished(const void* imageEditorWindow);

    PVLAppActions& m_apps;
    bool m_configurationWindowMade = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
