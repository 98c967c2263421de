#pragma once

#include "dispatch/context/PVLContextNeighbours.h"

#include <functional>
#include <memory>

class PivolanAppDelegate;

// The tracker's services as another set offers them: every call goes on to the inner set
// (none: the call does nothing and answers no). A subsystem that answers one of the
// services derives from it, overrides that one and installs itself in front of the set
// it found.
class PVLForwardingContextServices : public PVLContextServices
{
public:
    explicit PVLForwardingContextServices(PVLContextServices* inner) : m_inner(inner) { }

    void remoteServerAppChanged() override
    {
        if (m_inner)
            m_inner->remoteServerAppChanged();
    }
    void startMidiCenter() override
    {
        if (m_inner)
            m_inner->startMidiCenter();
    }
    void remoteControllerStartListening() override
    {
        if (m_inner)
            m_inner->remoteControllerStartListening();
    }
    void remoteControllerStopListening() override
    {
        if (m_inner)
            m_inner->remoteControllerStopListening();
    }
    bool checkIfPluginIsUsedInApp(const QString& plugin, const QString& bundle) override
    {
        return m_inner && m_inner->checkIfPluginIsUsedInApp(plugin, bundle);
    }
    std::unique_ptr<PVLDeviceAccessMediator> createDeviceAccessMediator(const QString& resource) override
    {
        return m_inner ? m_inner->createDeviceAccessMediator(resource) : nullptr;
    }
    void clipboardManagerSavePid() override
    {
        if (m_inner)
            m_inner->clipboardManagerSavePid();
    }
    void startClipboardManager() override
    {
        if (m_inner)
            m_inner->startClipboardManager();
    }
    void floatingHTMLManagerSavePid() override
    {
        if (m_inner)
            m_inner->floatingHTMLManagerSavePid();
    }
    void startWebServer() override
    {
        if (m_inner)
            m_inner->startWebServer();
    }
    void getTrackpadSettings() override
    {
        if (m_inner)
            m_inner->getTrackpadSettings();
    }
    void enableAppleGestureWithNames(const QStringList& names) override
    {
        if (m_inner)
            m_inner->enableAppleGestureWithNames(names);
    }
    void disableAppleGestureWithNames(const QStringList& names) override
    {
        if (m_inner)
            m_inner->disableAppleGestureWithNames(names);
    }

private:
    PVLContextServices* m_inner;
};

// Puts the services `make` builds (given the set in force) in front of the context
// tracker's services each time the start-up slot makes the tracker; they live as long as
// the installation. Call before the launch.
void PVLInstallContextServices(
    PivolanAppDelegate& delegate,
    std::function<std::unique_ptr<PVLForwardingContextServices>(PVLContextServices* inner)> make);
