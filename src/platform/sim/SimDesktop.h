#pragma once

#include "platform/desktop/Desktop.h"

#include <QHash>
#include <QPair>
#include <QSet>

#include <map>
#include <memory>

#include <deque>
#include <tuple>

#include <QSizeF>
#include <atomic>
#include <mutex>

namespace pvl {

// A desktop held in memory. Tests set it up (screens, pointer, apps, the frontmost app,
// the answers to alerts) and read back what the program did (alerts shown).
class SimDesktop : public Desktop
{
public:
    SimDesktop();

    // ---- Desktop
    QList<Screen> screens() const override;
    QPointF pointerLocation() const override;
    QList<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    qint64 currentProcessId() const override;
    AlertResponse runModalAlert(const AlertRequest& alert) override;
    bool userCanAnswerAlerts() const override { return m_userCanAnswerAlerts.load(); }
    // Without a screen the program keeps this desktop and nobody answers its alerts.
    void setUserCanAnswerAlerts(bool can) { m_userCanAnswerAlerts.store(can); }
    // Answered from the queued panel answers on the next turn of the clock.
    void beginSavePanel(const SavePanelRequest& panel,
                        std::function<void(const SavePanelResponse&)> completion) override;
    void beginOpenPanel(const OpenPanelRequest& panel,
                        std::function<void(const OpenPanelResponse&)> completion) override;
    // Runs the work at once; its reports are kept, and once it reports at least the set
    // share of its total the user is taken to have cancelled.
    void runWithProgress(const ProgressRequest& request,
                         const std::function<void(const ProgressReport&)>& work) override;
    QList<WindowInfo> windowList() const override;
    std::optional<WindowInfo> focusedWindow(qint64 pid) const override;
    QString wifiNetworkName() const override;
    QString keyboardLayout() const override;
    double secondsSinceLastInputEvent() const override;
    qint64 secureInputProcessId() const override;
    void deliverUserNotification(const UserNotification& n) override;
    void activateIgnoringOtherApps() override;
    void setActivationPolicy(ActivationPolicy policy) override;
    ActivationPolicy activationPolicy() const override;
    bool openURL(const QUrl& url) override;
    // Recorded apart from the URLs (openedDocuments); false for a file that does not exist.
    bool openDocument(const QString& path) override;
    void revealInFileManager(const QString& path) override;
    // Records the request (see launchRequests); the app does not start.
    bool launchApplicationWithIdentifier(const QString& identifier) override;

    // ---- driving the simulation
    void setScreens(const QList<Screen>& screens);
    void setPointerLocation(const QPointF& p);
    // Adds (or replaces, by pid) a running application and posts the launch
    // notification for it.
    void launchApplication(const RunningApplication& app);
    // Removes the app and its windows; posts the termination notification.
    void terminateApplication(qint64 pid);
    // Makes the app with this pid frontmost; false when no such app runs. When that
    // changes the frontmost app, the activation notification is posted unless notify
    // is false (an app switch the workspace did not announce).
    bool activateApplication(qint64 pid, bool notify = true);
    void setCurrentProcessId(qint64 pid);

    // Answers for the next alerts, in order; an alert without a queued answer gets
    // button 0, or, when it has a time-out, times out (nobody answered).
    void queueAlertResponse(AlertResponse r);
    QList<AlertRequest> alertsShown() const;
    // Answers for the next save panels, in order; a panel without one is cancelled. When
    // the answer's checkbox state differs from the panel's, the user toggled it once
    // (renaming the file as the panel says); an answer without a path takes the panel's
    // folder (the home folder when it names none) and its file name after that toggle.
    void queueSavePanelResponse(SavePanelResponse r);
    QList<SavePanelRequest> savePanelsShown() const;
    // Answers for the next open panels, in order; a panel without one is cancelled.
    void queueOpenPanelResponse(OpenPanelResponse r);
    QList<OpenPanelRequest> openPanelsShown() const;

    // ---- Workspace, session and input context
    // Adds (or replaces, by window number) a window in front of the others.
    void addWindow(const WindowInfo& w);
    void removeWindow(qint64 windowNumber);
    // Changes a window's title and posts the title notification; false when no such
    // window exists.
    bool setWindowTitle(qint64 windowNumber, const QString& title);
    // Makes the window its owner's focused window (and the front one) and posts the
    // focused-window notification; false when no such window exists.
    bool focusWindow(qint64 windowNumber);
    // Posts the Wi-Fi notification when the name changes.
    void setWifiNetworkName(const QString& ssid);
    // Posts the keyboard-layout notification when the layout changes.
    void setKeyboardLayout(const QString& layout);
    // Records an input event now (on the program's clock); idle time counts from here.
    void noteUserInput();
    // -1 (the default) when nobody holds secure input.
    void setSecureInputProcessId(qint64 pid);
    QList<UserNotification> userNotificationsShown() const;
    // The progress windows shown, and the reports of their work ("done/total").
    QList<ProgressRequest> progressShown() const;
    QStringList progressReports() const;
    // The share of the total (0 to 1) at which the user cancels the next work; below 0
    // (the default) never.
    void cancelProgressAt(double share);

    // ---- Accessibility (SimDesktopAccessibility.cpp)
    // Desktop
    std::optional<AXElement> axApplicationElement(qint64 pid) const override;
    QVariant axAttributeValue(const AXElement& element, const QString& attribute) const override;
    AXObserverId axCreateObserver(qint64 pid, AXCallback callback) override;
    void axDestroyObserver(AXObserverId observer) override;
    AXError axAddNotification(AXObserverId observer, const AXElement& element, const QString& notification) override;
    AXError axRemoveNotification(AXObserverId observer, const AXElement& element, const QString& notification) override;
    // Driving: moves the app's keyboard focus to a new element with this role and
    // subrole and reports "AXFocusedUIElementChanged"; returns the element.
    AXElement focusUIElement(qint64 pid, const QString& role, const QString& subrole);
    // Whether the app's accessibility can be reached at all (yes by default).
    void setAccessibilityReachable(qint64 pid, bool reachable);
    // The app's next `count` registrations are refused (CannotComplete); -1 refuses all
    // of them, as without the accessibility permission.
    void refuseAccessibilityRegistrations(qint64 pid, int count);
    // Creating an observer for the app fails.
    void setAccessibilityObserverCreationFails(qint64 pid, bool fails);
    // Observing: the registrations in force on the app's elements, as
    // "<notification> <element>" with the element written "app", "window <number>" or
    // "element <id>", sorted; and the number of registration attempts made so far.
    QStringList accessibilityRegistrations(qint64 pid) const;
    int accessibilityRegistrationAttempts(qint64 pid) const;
    int accessibilityObserverCount() const;

    // ---- Accessibility of windows (SimDesktopWindows.cpp)
    // Desktop
    QStringList axAttributeNames(const AXElement& element) const override;
    bool axIsAttributeSettable(const AXElement& element, const QString& attribute) const override;
    AXError axSetAttributeValue(const AXElement& element, const QString& attribute, const QVariant& value) override;
    AXError axElementAtPosition(const AXElement& root, float x, float y, AXElement* out) const override;
    AXError axPerformAction(const AXElement& element, const QString& action) override;
    AXError axSetMessagingTimeout(const AXElement& element, float seconds) override;
    QList<WindowInfo> windowListAll() const override;
    bool screensHaveSeparateSpaces() const override;
    bool terminateRunningApplication(qint64 pid) override;
    bool hideRunningApplication(qint64 pid) override;
    // Makes the app frontmost (see activateApplication).
    bool bringApplicationToFront(qint64 pid) override;

    // How a window's application answers accessibility calls. A window added with
    // addWindow() behaves as a standard, freely movable and sizable window; its frame is
    // the window-server bounds.
    struct WindowBehaviour
    {
        QString role = QStringLiteral("AXWindow");
        QString subrole = QStringLiteral("AXStandardWindow");
        bool hasPosition = true; // the attributes exist at all
        bool hasSize = true;
        bool positionSettable = true;
        bool sizeSettable = true;
        bool refusesSizes = false; // takes the call and keeps its size
        QSizeF minSize{}; // smaller sizes become this
        QSizeF sizeStep{}; // sizes are rounded down to multiples (0: exact)
        double applyDelay = 0; // changes reach the window this late (program's clock)
        bool fullScreen = false;
        bool minimized = false; // minimised windows are off screen
    };
    void setWindowBehaviour(qint64 windowNumber, const WindowBehaviour& behaviour);
    // A child element of the window (a drawer, a button) with this frame; a button with
    // subrole "AXCloseButton" is the window's close button and closes it when pressed.
    AXElement addAXChild(qint64 windowNumber, const QString& role, const QRectF& frame, const QString& subrole = {});
    // The window answers this value for the attribute, whatever its type (other
    // applications answer anything); an invalid value ends the override.
    void setWindowAttributeOverride(qint64 windowNumber, const QString& attribute, const QVariant& value);
    void setEnhancedUserInterface(qint64 pid, bool on);
    bool enhancedUserInterface(qint64 pid) const;
    void setScreensHaveSeparateSpaces(bool separate);
    // The window's frame as the window server has it; empty when no such window.
    QRectF windowFrame(qint64 windowNumber) const;
    bool isWindowMinimized(qint64 windowNumber) const;
    // Every accessibility call on windows and their apps, in order, with the messaging
    // time-out in force for the element (0: none set).
    struct AXCall
    {
        QString op; // "names", "get", "settable", "set", "at", "action", "timeout"
        AXElement element;
        QString attribute; // or the action
        QVariant value;
        double timeout = 0;
    };
    QList<AXCall> axCalls() const;
    void clearAXCalls();
    // Reads of attributes the element does not have (each an error the real desktop
    // logs).
    int axMissingAttributeReads() const;
    QList<qint64> terminatedByRequest() const;
    QList<qint64> hiddenByRequest() const;

    // ---- Accessibility trees beside the windows: menu bars, menus, the Dock's items
    // (SimDesktopTrees.cpp). A node is a UI element with free attributes under an app
    // element or under another node; its "AXChildren" are the nodes added under it, in
    // order (absent when it has none), its "AXParent" is its parent. Every app element
    // answers "AXTitle" with the app's name and every window "AXParent" with its app.
    AXElement addAXNode(const AXElement& parent, const QVariantMap& attributes);
    // Changes one attribute of a node; an invalid value removes it.
    void setAXNodeAttribute(const AXElement& node, const QString& attribute, const QVariant& value);
    // An attribute the app element answers (the menu bar: "AXMenuBar"); an invalid value
    // removes it.
    void setApplicationAXAttribute(qint64 pid, const QString& attribute, const QVariant& value);
    // Called (outside the desktop's lock) with the action when one is performed on the
    // node; every node answers "AXPress".
    void setAXNodeActionHandler(const AXElement& node, std::function<void(const QString& action)> handler);
    // The actions performed on nodes, in order.
    QList<QPair<AXElement, QString>> axNodeActions() const;
    void clearAXNodeActions();

    // ---- Pointer image, title bars and workspaces (SimDesktopWorkspaces.cpp)
    std::optional<QRectF> currentCursorImage() const override;
    std::optional<double> titleBarHeight(const AXElement& window) const override;
    std::optional<QRectF> windowFrameAtLastPress(qint64 windowNumber) const override;
    int numberOfDesktops() const override;
    int currentDesktop() const override;
    bool switchToDesktop(int index) override;
    bool moveWindowToDesktop(const AXElement& window, int index) override;
    bool supportsSplitView() const override;
    // Driving: the pointer image (nothing: unknown), the title-bar height every window
    // reports (nothing: unknown), the number of workspaces (0: none), split view.
    void setCurrentCursorImage(std::optional<QRectF> hotSpotAndSize);
    void setTitleBarHeight(std::optional<double> height);
    // A press of a pointer button reached the desktop: the frames of the windows now are
    // those at the last press (until then the desktop cannot tell them).
    void notePointerPress();
    void setNumberOfDesktops(int count);
    void setSupportsSplitView(bool supported);
    // The workspace of a window (0 until moved).
    int desktopOfWindow(qint64 windowNumber) const;

    // ---- Application activation, links and files
    // How often the program was brought to the front.
    int activationCount() const;
    QList<QUrl> openedURLs() const;
    QStringList openedDocuments() const;
    QStringList revealedPaths() const;
    // The identifiers the program asked to launch, in order.
    QStringList launchRequests() const;

private:
    // ---- Workspace, session and input context (callers hold m_mutex for the first two)
    WindowInfo* findWindow(qint64 windowNumber);
    void removeWindowLocked(qint64 windowNumber);
    void replaceAndPost(QString& field, const QString& value, const char* notification, const char* key);

    mutable std::mutex m_mutex;
    QList<Screen> m_screens;
    QPointF m_pointer;
    QList<RunningApplication> m_apps;
    qint64 m_frontmostPid = 0;
    qint64 m_ownPid = 0;
    std::deque<AlertResponse> m_alertResponses;
    std::atomic<bool> m_userCanAnswerAlerts{true};
    QList<AlertRequest> m_alerts;
    std::deque<SavePanelResponse> m_savePanelResponses;
    QList<SavePanelRequest> m_savePanels;
    std::deque<OpenPanelResponse> m_openPanelResponses;
    QList<OpenPanelRequest> m_openPanels;

    // ---- Workspace, session and input context
    QList<WindowInfo> m_windows; // front to back
    QHash<qint64, qint64> m_focusedWindowByPid;
    QString m_wifiName;
    QString m_keyboardLayout = QStringLiteral("us");
    std::optional<double> m_lastInputTime;
    qint64 m_secureInputPid = -1;
    QList<UserNotification> m_userNotifications;
    QList<ProgressRequest> m_progress;
    QStringList m_progressReports;
    double m_cancelProgressAt = -1;

    // ---- Accessibility
    struct AXFocusable
    {
        qint64 id = 0;
        QString role;
        QString subrole;
    };
    struct AXObserverEntry
    {
        qint64 pid = 0;
        std::shared_ptr<AXCallback> callback;
        QList<QPair<AXElement, QString>> registrations;
    };
    bool axElementExists(const AXElement& e) const; // with m_mutex held
    // Calls the observers registered for the notification on the element (outside the
    // lock).
    void axDeliver(const AXElement& element, const QString& notification);
    QHash<qint64, qint64> m_axFocusedElementByPid; // pid -> element id
    QHash<qint64, QHash<qint64, AXFocusable>> m_axElementsByPid;
    QSet<qint64> m_axUnreachable;
    QHash<qint64, int> m_axRefusals;
    QHash<qint64, int> m_axAttempts;
    QSet<qint64> m_axObserverCreationFails;
    std::map<AXObserverId, AXObserverEntry> m_axObservers;
    AXObserverId m_axNextObserver = 1;
    qint64 m_axNextElement = 1;
    // ---- Accessibility of windows
    struct AXChild
    {
        qint64 windowNumber = 0;
        QString role;
        QString subrole;
        QRectF frame;
    };
    using ElementKey = std::tuple<int, qint64, qint64>;
    static ElementKey keyOf(const AXElement& e) { return {int(e.kind), e.pid, e.id}; }
    // The attribute's value when the element has it (m_mutex held); sets *has.
    QVariant axWindowAttributeLocked(const AXElement& e, const QString& attribute, bool* has) const;
    void recordCall(const QString& op, const AXElement& e, const QString& attribute,
                    const QVariant& value = {}) const; // m_mutex held
    // Applies a size or position to the window now or after its delay.
    void applyWindowChange(qint64 windowNumber, const QString& attribute, const QVariant& value);
    QHash<qint64, WindowBehaviour> m_windowBehaviour;
    QHash<qint64, AXChild> m_axChildren; // element id -> child
    QSet<qint64> m_enhancedUI;
    QHash<qint64, QVariantMap> m_windowAttributeOverrides;
    bool m_separateSpaces = false;
    std::map<ElementKey, float> m_axTimeouts;
    mutable QList<AXCall> m_axCalls;
    mutable int m_axMissingReads = 0;
    QList<qint64> m_terminatedByRequest;
    QList<qint64> m_hiddenByRequest;
    // ---- Accessibility trees beside the windows
    struct AXNode
    {
        AXElement parent;
        QVariantMap attributes;
        QList<qint64> children;
        std::shared_ptr<std::function<void(const QString&)>> onAction;
    };
    // The node's or app's attribute (m_mutex held); sets *has.
    QVariant axTreeAttributeLocked(const AXElement& e, const QString& attribute, bool* has) const;
    QHash<qint64, AXNode> m_axNodes;
    QHash<qint64, QVariantMap> m_axAppAttributes;
    QList<QPair<AXElement, QString>> m_axNodeActions;
    // ---- Pointer image, title bars and workspaces
    std::optional<QRectF> m_cursorImage;
    std::optional<double> m_titleBarHeight;
    std::optional<QHash<qint64, QRectF>> m_framesAtPress;
    int m_desktopCount = 0;
    int m_currentDesktop = 0;
    QHash<qint64, int> m_desktopOfWindow;
    bool m_splitView = false;
    // ---- Application activation, links and files
    int m_activations = 0;
    ActivationPolicy m_activationPolicy = ActivationPolicy::Accessory;
    QList<QUrl> m_openedURLs;
    QStringList m_openedDocuments;
    QStringList m_revealedPaths;
    QStringList m_launchRequests;
};

} // namespace pvl
