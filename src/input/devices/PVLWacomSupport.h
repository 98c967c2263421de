#pragma once

#include <QString>

#include <functional>

// Tablet support: loads the tablet vendor's multitouch framework at run time (it is
// never linked), initialises it with API version 4 and registers the attach callback,
// once, when "PVLWacomEnabled" is on; shows the driver advice once per user. The
// framework's path is "PVLWacomFrameworkPath" when set, else kFrameworkPath.
class PVLWacomSupport
{
public:
    static inline const QString kFrameworkPath =
        QStringLiteral("/Library/Frameworks/WacomMultiTouch.framework/WacomMultiTouch");
    static constexpr int kApiVersion = 4;
    static constexpr int kMaxTablets = 30;

    // The framework's entry points as this program calls them. The attach callback gets
    // the framework's description of the tablet (not read here) and the user data.
    using AttachCallback = void (*)(const void* capability, void* userData);
    using FingerCallback = int (*)(const void* fingers, void* userData);
    using InitializeFn = int (*)(int apiVersion);
    using RegisterAttachFn = int (*)(AttachCallback callback, void* userData);
    using GetAttachedIDsFn = int (*)(int* deviceIds, int bufferSize);
    using RegisterFingerReadFn = int (*)(int deviceId, const void* hitRect, int processingMode, FingerCallback callback,
                                         void* userData);

    struct Neighbours
    {
        // Marks a trackpad connected (the application delegate).
        std::function<void()> trackpadConnected;
        // Shows the driver advice (default: an alert on the desktop).
        std::function<void()> showDriverAdvice;
    };

    explicit PVLWacomSupport(Neighbours neighbours = {});

    static PVLWacomSupport& shared();

    // Queues the start on the main queue and returns at once.
    void startWacomIfNecessary();
    // The start itself (main thread).
    void startWacom();
    // The framework stays loaded and running.
    void stopWacom() { }

    bool wacomActivated() const { return m_wacomActivated; }
    bool wacomSupportEnabled() const { return m_wacomSupportEnabled; }
    int attachedTablets() const { return m_attached; }
    void setNeighbours(Neighbours neighbours) { m_n = std::move(neighbours); }

    static void showDriverAdviceOnDesktop();

private:
    static void myAttachCallback(const void* capability, void* userData);
    static int fingerCallback(const void* fingers, void* userData);

    Neighbours m_n;
    bool m_wacomActivated = false;
    bool m_wacomSupportEnabled = false;
    int m_attached = 0;
    GetAttachedIDsFn m_getAttachedIDs = nullptr;
    RegisterFingerReadFn m_registerFingerRead = nullptr;
};
