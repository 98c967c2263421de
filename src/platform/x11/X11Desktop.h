#pragma once

#include "platform/desktop/Desktop.h"
#include "platform/desktop/DesktopEntries.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WorkArea.h"

#include <QHash>
#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace pvl {

class AtSpiAccessibility;
class X11FrameTracker;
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
    void beginSavePanel(const SavePanelRequest& panel,
                        std::function<void(const SavePanelResponse&)> completion) override;
    void beginOpenPanel(const OpenPanelRequest& panel,
                        std::function<void(const OpenPanelResponse&)> completion) override;
    // The work runs on a thread of its own while a modal progress window shows; Cancel
    // there makes the work's next report answer false.
    void runWithProgress(const ProgressRequest& request,
                         const std::function<void(const ProgressReport&)>& work) override;
    QList<WindowInfo> windowList() const override;
    std::optional<WindowInfo> focusedWindow(qint64 pid) const override;
    QString wifiNetworkName() const override;
    QString keyboardLayout() const override;
    double secondsSinceLastInputEvent() const override;
    // X11 has no secure keyboard input of its own; what keeps every other client from the
    // keys is a keyboard grab (password prompts, screen lockers). The holder is the
    // client whose window has the input focus while another client holds the keyboard,
    // as the probe tells (-1 without a probe, when nobody holds it, or when the program
    // itself would be named).
    qint64 secureInputProcessId() const override;
    void setKeyboardHolderProbe(std::function<bool()> heldByAnotherClient);
    void deliverUserNotification(const UserNotification& n) override;
    std::optional<AXElement> axApplicationElement(qint64 pid) const override;
    QVariant axAttributeValue(const AXElement& element, const QString& attribute) const override;
    AXObserverId axCreateObserver(qint64 pid, AXCallback callback) override;
    void axDestroyObserver(AXObserverId observer) override;
    AXError axAddNotification(AXObserverId observer, const AXElement& element, const QString& notification) override;
    AXError axRemoveNotification(AXObserverId observer, const AXElement& element, const QString& notification) override;
    // ---- Window operations: client windows are window elements whose id is the X window;
    // position and size are the window manager's frame.
    QStringList axAttributeNames(const AXElement& element) const override;
    bool axIsAttributeSettable(const AXElement& element, const QString& attribute) const override;
    // A move or resize returns once the window manager applied it (CannotComplete when it
    // did not within the element's messaging time-out).
    AXError axSetAttributeValue(const AXElement& element, const QString& attribute, const QVariant& value) override;
    AXError axElementAtPosition(const AXElement& root, float x, float y, AXElement* out) const override;
    // "AXBoundsForRange" of a text element inside a window (AT-SPI).
    QVariant axParameterizedAttributeValue(const AXElement& element, const QString& attribute,
                                           const QVariant& parameter) const override;
    AXError axPerformAction(const AXElement& element, const QString& action) override;
    AXError axSetMessagingTimeout(const AXElement& element, float seconds) override;
    QList<WindowInfo> windowListAll() const override;
    bool hideRunningApplication(qint64 pid) override;
    // Activates the app's focused (else front) window.
    bool bringApplicationToFront(qint64 pid) override;
    // ---- Pointer image, title bars, workspaces, quitting (X11Desktop_Workspaces.cpp)
    std::optional<QRectF> currentCursorImage() const override;
    // The top frame extent of the client window.
    std::optional<double> titleBarHeight(const AXElement& window) const override;
    // From the frames the server's events told, in their order, up to the raw press.
    std::optional<QRectF> windowFrameAtLastPress(qint64 windowNumber) const override;
    // The EWMH desktops.
    int numberOfDesktops() const override;
    int currentDesktop() const override;
    bool switchToDesktop(int index) override;
    bool moveWindowToDesktop(const AXElement& window, int index) override;
    // ---- The window manager's view: the active window (_NET_ACTIVE_WINDOW) and no menu
    // bar; each screen's visible frame is its work area.
    std::optional<AXElement> windowManagerFocusedWindow(qint64 pid = 0) const override;
    bool hasMenuBar() const override { return false; }
    // Whether the window manager announces itself as EWMH asks (_NET_SUPPORTING_WM_CHECK).
    bool windowManagerSpeaksEwmh() const;
    // Asks the process to end through the process table (the user's own processes only).
    bool terminateRunningApplication(qint64 pid) override;
    // The frame of a window as the window manager draws it (decorations included);
    // nothing when the window is gone.
    std::optional<QRectF> windowFrame(xcb_window_t window) const;
    // The smallest client size the window asks for (WM_NORMAL_HINTS); empty without one.
    QSizeF minimumSize(xcb_window_t window) const;

    void activateIgnoringOtherApps() override;
    void setActivationPolicy(ActivationPolicy policy) override;
    ActivationPolicy activationPolicy() const override;
    // An application's desktop entry starts the application.
    bool openURL(const QUrl& url) override;
    bool openDocument(const QString& path) override;
    void revealInFileManager(const QString& path) override;
    // Through the entry's Exec line (DesktopEntryLauncher.h); why nothing started goes to
    // the log.
    bool launchApplicationWithIdentifier(const QString& identifier) override;

    // The pid of the process that owns the window: its _NET_WM_PID when that names a
    // live process, else what the X resource extension knows of the client; 0 when
    // neither tells.
    qint64 pidOfWindow(xcb_window_t window) const;
    // The window's title (_NET_WM_NAME, else WM_NAME); empty when it has none.
    QString windowTitle(xcb_window_t window) const;
    AtSpiAccessibility& accessibility() const { return *m_accessibility; }
    // The icon of the app's desktop entry (a theme icon name or a file); empty without one.
    QString applicationIconName(qint64 pid) const override;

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
    QList<WindowInfo> listWindows(bool onScreenOnly) const;
    // The struts of the panels and docks that show.
    QList<X11WorkArea::Strut> struts(const QSizeF& desktopSize) const;

    // ---- window operations (X11Desktop_Windows.cpp)
    struct FrameExtents
    {
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
    };
    FrameExtents frameExtents(xcb_window_t window) const;
    // WM_NORMAL_HINTS, client sizes; empty where the window gives none.
    struct SizeHints
    {
        QSize minimum;
        QSize maximum;
        QSize increment;
        QSize base;
        QSize constrain(QSize size) const;
    };
    SizeHints sizeHints(xcb_window_t window) const;
    QList<quint32> clientWindows() const;
    bool isClientWindow(qint64 id) const;
    // Whether a client window is one of an application's own windows, the ones window
    // actions, the switcher and layouts work on: not a dock or panel, not the desktop,
    // not a window kept out of the task bar, not one of this program's own panels.
    bool isApplicationWindow(xcb_window_t window, qint64 pid) const;
    QList<quint32> windowStates(xcb_window_t window) const;
    bool allows(xcb_window_t window, const char* action) const;
    QVariant windowAttribute(const AXElement& element, const QString& attribute, bool* has) const;
    void sendToRoot(xcb_window_t window, const char* type, std::array<quint32, 5> data) const;
    void setWindowState(xcb_window_t window, const char* state, bool on) const;
    void closeWindow(xcb_window_t window) const;
    // Maximised in both directions, or back.
    void toggleMaximized(xcb_window_t window) const;
    float timeoutFor(const AXElement& element) const;
    AXError moveResize(const AXElement& element, std::optional<QPointF> position, std::optional<QSizeF> size);

    X11Connection& m_x;
    DesktopEntries m_entries;
    X11Connection::SubscriptionId m_subscription = 0;
    uint8_t m_xkbFirstEvent = 0;
    std::unique_ptr<NetworkManagerWifi> m_wifi;
    std::unique_ptr<AtSpiAccessibility> m_accessibility;
    std::unique_ptr<UserNotificationCenter> m_notifications;
    std::unique_ptr<X11FrameTracker> m_frameTracker;

    mutable std::mutex m_mutex;
    std::function<bool()> m_keyboardHolderProbe;
    QHash<xcb_window_t, qint64> m_pidByWindow; // the client windows and their apps
    QHash<xcb_window_t, QString> m_titleByWindow; // the last title told
    QList<RunningApplication> m_apps; // in the order they were seen
    qint64 m_frontmostPid = 0;
    xcb_window_t m_activeWindow = XCB_WINDOW_NONE;
    QHash<qint64, xcb_window_t> m_focusedWindowByPid;
    QString m_keyboardLayout;
    ActivationPolicy m_activationPolicy = ActivationPolicy::Accessory;
    QHash<QPair<int, qint64>, float> m_timeouts; // messaging time-outs by element kind and id
};

} // namespace pvl
