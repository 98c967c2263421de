#pragma once

#include "actions/PVLScreenshotActions.h"

#include <QPointer>

#include <memory>
#include <set>

class PVLScreencaptureConfig;
class PVLScreencaptureProxy;

// The screen capture as the screenshot actions use it: a new runner for every capture,
// kept until its capture has finished, and the one configuration tool window. The
// program makes one and installs it with PVLSetScreencaptureService.
class PVLScreencaptureServices : public PVLScreencaptureService
{
public:
    ~PVLScreencaptureServices() override;

    void startScreencaptureWithCommand(const QStringList& options, const QString& dateFormat,
                                       Finished finished) override;
    void createConfigurationWindow(const QString& options, const QString& dateFormat) override;
    void bringConfigurationWindowToFront() override;

    PVLScreencaptureConfig* configurationWindow() const;
    // The runners whose capture has not finished yet.
    std::size_t runningCaptures() const { return m_running.size(); }

private:
    std::set<std::shared_ptr<PVLScreencaptureProxy>> m_running;
    QPointer<PVLScreencaptureConfig> m_window;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
