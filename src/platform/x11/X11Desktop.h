#pragma once

#include "platform/desktop/Desktop.h"
#include "platform/x11/DesktopEntries.h"
#include "platform/x11/X11Connection.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <mutex>

namespace pvl {

class AtSpiAccessibility;
class NetworkManagerWifi;
class UserNotificationCenter;

// The desktop of an X11 session (also XWayland): applications and windows from the
// window manager's EWMH/ICCCM properties, the process table and the desktop entries;
// screens from RandR and the work area; idle time from the screen-saver extension; the
// keyboard layout from XKB; the Wi-Fi name from NetworkManager; accessibility through
// AT-SPI; alerts, links and files through Qt and the desktop's services.
//
// The workspace notifications (activation, launch, termination, focused window, title,
// keyboard layout, Wi-Fi) are posted on the in-process notification centre from the
// property changes the window manager makes, on the thread that owns the connection.
class X11Desktop : public QObject, public Desktop
{
    Q_OBJECT
public:
    // The connection must outlive the desktop. Desktop entries are read from the data
    // folders given (the user's and the system's when empty).
    explicit X11Desktop(X11Connection& connection, QStringList dataDirs = {}, QObject* parent = nullptr);
    ~X11Desktop() override;

    // ---- Desktop
    QList<Screen> screens() const override;
    QPointF pointerLocation() const override;
    QList<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    qint64 currentProcessId() const override;
    AlertResponse runModalAlert(const AlertRequest& alert) override;
    void beginSavePanel(const SavePanelRequest& panel, std::function<void(const SavePanelResponse&)> completion) override;
    void beginOpenPanel(const OpenPanelRequest& panel, std::function<void(const OpenPanelResponse&)> completion) override;
    QList<WindowInfo> windowList() const override;
    std::optional<WindowInfo> focusedWindow(qint64 pid) const override;
    QString wifiNetworkName() const override;
    QString keyboardLayout() const override;
    double secondsSinceLastInputEvent() const override;
    // X11 has no secure keyboard input that one process holds (no equivalent of a
    // password field locking out every other reader), so nobody holds it: -1.
    qint64 secureInputProcessId() const override;
    void deliverUserNotification(const UserNotification& n) override;
    std::optional<AXElement> axApplicationElement(qint64 pid) const override;
    QVariant axAttributeValue(const AXElement& element, const QString& attribute) const override;
    AXObserverId axCreateObserver(qint64 pid, AXCallback callback) override;
    void axDestroyObserver(AXObserverId observer) override;
    AXError axAddNotification(AXObserverId observer, const AXElement& element, const QString& notification) override;
    AXError axRemoveNotification(AXObserverId observer, const AXElement& element,
                                 const QString& notification) override;
    void activateIgnoringOtherApps() override;
    void setActivationPolicy(ActivationPolicy policy) override;
    ActivationPolicy activationPolicy() const override;
    bool openURL(const QUrl& url) override;
    void revealInFileManager(const QString& path) override;

    // The pid of the process that owns the window: its _NET_WM_PID when that names a
    // live process, else what the X resource extension knows of the client; 0 when
    // neither tells.
    qint64 pidOfWindow(xcb_window_t window) const;
    // The window's title (_NET_WM_NAME, else WM_NAME); empty when it has none.
    QString windowTitle(xcb_window_t window) const;
    AtSpiAccessibility& accessibility() const { return *m_accessibility; }
    // The icon of the app's desktop entry (a theme icon name or a file); empty without one.
    QString applicationIconName(qint64 pid) const;

private:
    void onEvent(const xcb_generic_event_t* event);
    // Re-reads the client list: new apps are launched, apps without windows ended.
    void refreshClients(bool notify);
    // Re-reads the active window: the frontmost app and the focused window.
    void refreshActive(bool notify);
    void refreshKeyboardLayout(bool notify);
    QString readKeyboardLayout() const;
    RunningApplication describeApplication(qint64 pid, xcb_window_t window) const;
    const DesktopEntry* entryOf(qint64 pid, xcb_window_t window) const;
    std::optional<WindowInfo> readWindow(xcb_window_t window, qint64 pid, bool onScreenOnly) const;
    void postTitleChange(xcb_window_t window);

    X11Connection& m_x;
    DesktopEntries m_entries;
    X11Connection::SubscriptionId m_subscription = 0;
    uint8_t m_xkbFirstEvent = 0;
    std::unique_ptr<NetworkManagerWifi> m_wifi;
    std::unique_ptr<AtSpiAccessibility> m_accessibility;
    std::unique_ptr<UserNotificationCenter> m_notifications;

    mutable std::mutex m_mutex;
    QHash<xcb_window_t, qint64> m_pidByWindow;     // the client windows and their apps
    QHash<xcb_window_t, QString> m_titleByWindow;  // the last title told
    QList<RunningApplication> m_apps;              // in the order they were seen
    qint64 m_frontmostPid = 0;
    xcb_window_t m_activeWindow = XCB_WINDOW_NONE;
    QHash<qint64, xcb_window_t> m_focusedWindowByPid;
    QString m_keyboardLayout;
    ActivationPolicy m_activationPolicy = ActivationPolicy::Accessory;
};

} // namespace pvl
