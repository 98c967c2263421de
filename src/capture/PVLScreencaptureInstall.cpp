/*
 * Starts captures for the screenshot actions and owns the one options window. Each start makes a
 * new runner, which m_running holds until its end callback drops it or the start returns with no
 * callback pending. The window is made on the first request and reused while it exists.
 */
#include "capture/PVLScreencaptureInstall.h"

#include "capture/PVLImageEditor.h"
#include "capture/PVLScreencaptureConfig.h"
#include "capture/PVLScreencaptureProxy.h"

#include <QWindow>

PVLScreencaptureServices::~PVLScreencaptureServices()
{
    delete m_window.data();
}

void PVLScreencaptureServices::startScreencaptureWithCommand(const QStringList& options, const QString& dateFormat,
                                                             Finished finished)
{
    std::shared_ptr<PVLScreencaptureProxy> proxy = PVLScreencaptureProxy::create();
    m_running.insert(proxy);
    // Only weak references go into the callback: the runner stores it, so a strong one would keep
    // the runner alive through itself, and these services may be gone when it is called.
    std::weak_ptr<PVLScreencaptureProxy> weak = proxy;
    proxy->startScreencaptureWithCommand(options, dateFormat,
                                         [this, alive = std::weak_ptr<int>(m_alive), weak, finished](const QVariant&) {
                                             const std::shared_ptr<PVLScreencaptureProxy> p = weak.lock();
                                             const PVLImageEditor* editor = p ? p->imageEditor() : nullptr;
                                             // The caller is told before the erase, since dropping
                                             // the last reference to the runner also schedules its
                                             // editor for deletion.
                                             if (finished)
                                                 finished(editor ? editor->windowHandle() : nullptr);
                                             if (alive.lock() && p)
                                                 m_running.erase(p);
                                         });
    // A start refused while another capture runs calls nothing: the runner goes at once.
    if (!proxy->waitsForEnd())
        m_running.erase(proxy);
}

PVLScreencaptureConfig* PVLScreencaptureServices::configurationWindow() const
{
    return m_window.data();
}

void PVLScreencaptureServices::createConfigurationWindow(const QString& options, const QString& dateFormat)
{
    if (!m_window)
        m_window = new PVLScreencaptureConfig;
    m_window->show();
    m_window->setupWithString(options, dateFormat);
    bringConfigurationWindowToFront();
}

void PVLScreencaptureServices::bringConfigurationWindowToFront()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
