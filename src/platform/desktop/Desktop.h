#pragma once

#include "platform/desktop/Accessibility.h"

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace pvl {

// One display. Frames use the top-left origin of the desktop; the visible frame leaves
// out panels and docks.
struct Screen
{
    QRectF frame;
    QRectF visibleFrame;
    QString name;
    // Horizontal dots per inch of the picture (144 on a double-density display).
    double resolution = 72;
    // The display's number (the RandR monitor's position in the server's list, from 1).
    quint32 displayNumber = 0;
    // Whether the display is the computer's own panel (a laptop's).
    bool builtIn = false;
    // Width and height in millimetres; empty when the display does not say.
    QSizeF physicalSize{};
};

struct RunningApplication
{
    QString bundleIdentifier;
    QString name;
    qint64 pid = 0;
    QString executablePath;
    bool hidden = false;
    // ---- identity the context tracker reads
    // The folder the app was started from (its bundle); empty when unknown.
    QString bundlePath{};
    // The name the process table reports for it (the executable's name); empty when
    // unknown.
    QString processName{};
};

// How an alert presents itself: a warning, a plain information or a critical question.
enum class AlertStyle
{
    Warning,
    Informational,
    Critical
};

// A modal alert as the program asks for it: the index of the button the user chose
// comes back (0 for the first button).
struct AlertRequest
{
    QString messageText;
    QString informativeText{};
    QStringList buttons;
    bool hasSuppressionCheckbox = false;
    AlertStyle style = AlertStyle::Warning;
    // An accessory checkbox under the text (none while the title is empty).
    QString accessoryCheckboxTitle{};
    bool accessoryCheckboxChecked = false;
    // An accessory text field whose input is hidden (passwords); its text comes back.
    bool hasSecureTextField = false;
    QString secureTextPlaceholder{};
    // Seconds after which an unanswered alert closes by itself (timedOut in the
    // response); 0 waits for the user however long it takes.
    double timeoutSeconds = 0;
};

// A long piece of work the user can follow and stop: a window with the title, the text,
// a progress bar and a Cancel button.
struct ProgressRequest
{
    QString title;
    QString text{};
};
// The work tells how far it is (done of total, in any unit); false once the user
// cancelled: the work then stops as soon as it can.
using ProgressReport = std::function<bool(qint64 done, qint64 total)>;

struct AlertResponse
{
    int buttonIndex = 0;
    bool suppressionChecked = false;
    bool accessoryChecked = false;
    QString secureText{};
    // Closed by its time-out without an answer; buttonIndex is then -1.
    bool timedOut = false;
};

// A panel in which the user chooses where a file is saved. Extensions are given without
// the dot.
struct SavePanelRequest
{
    QString directory{}; // the folder shown first; empty: the desktop's choice
    QString fileName{}; // the name proposed in the name field
    QString nameFieldLabel{};
    QStringList allowedFileTypes{};
    bool canCreateDirectories = true;
    bool extensionHidden = false;
    // An accessory checkbox (none while the title is empty). Each time the user toggles
    // it, renameOnToggle (when set) gets the new state and the current file name and
    // answers the name the field shows from then on.
    QString accessoryCheckboxTitle{};
    bool accessoryCheckboxChecked = false;
    std::function<QString(bool checked, const QString& fileName)> renameOnToggle{};
};

struct SavePanelResponse
{
    bool ok = false; // false: cancelled
    QString path{}; // the chosen file's absolute path
    bool accessoryChecked = false;
};

// A panel in which the user chooses files to open.
struct OpenPanelRequest
{
    QString directory{};
    QString message{};
    QStringList allowedFileTypes{}; // empty: any file
    bool allowsMultipleSelection = false;
};

struct OpenPanelResponse
{
    bool ok = false; // false: cancelled
    QStringList paths{}; // absolute paths
};

// ---- Workspace, session and input context (read by the context tracker)

// One on-screen window as the window server lists it.
struct WindowInfo
{
    qint64 windowNumber = 0;
    qint64 ownerPid = 0;
    QString title{};
    QRectF bounds{};
    int layer = 0; // 0 for normal windows; panels, menus and the dock sit higher
    double alpha = 1.0;
    // The owning application's name; empty when the server does not say.
    QString ownerName{};
};

// A notification shown by the desktop's notification service.
struct UserNotification
{
    QString title{};
    QString informativeText{};
    QString actionButtonTitle{}; // empty: no action button
    bool playsDefaultSound = false;
    // What the program needs back when the user clicks the notification.
    QVariantMap userInfo{};
};

// ---- Application activation, links and files
// How the program appears: as a regular application (in the task bar and application
// switcher) or as an accessory living only in the status area.
enum class ActivationPolicy
{
    Regular,
    Accessory
};

// The desktop session the program runs in: screens, the pointer, running applications
// and the frontmost one, and modal alerts. Later areas (windows, accessibility, events)
// extend it.
class Desktop
{
public:
    virtual ~Desktop() = default;

    virtual QList<Screen> screens() const = 0;
    // The screen with the menu bar (the first one); a 1920x1080 screen when none exist.
    Screen mainScreen() const;
    virtual QPointF pointerLocation() const = 0;

    virtual QList<RunningApplication> runningApplications() const = 0;
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual qint64 currentProcessId() const = 0;

    virtual AlertResponse runModalAlert(const AlertRequest& alert) = 0;
    // Whether a user can see and answer an alert (false without a screen).
    virtual bool userCanAnswerAlerts() const { return true; }
    // Shows a save or an open panel and returns at once; completion gets the answer
    // later, on the main thread. The defaults answer "cancelled" on the next turn.
    virtual void beginSavePanel(const SavePanelRequest& panel,
                                std::function<void(const SavePanelResponse&)> completion);
    virtual void beginOpenPanel(const OpenPanelRequest& panel,
                                std::function<void(const OpenPanelResponse&)> completion);
    // Runs work, which must not touch the program's state (it may run on a thread of its
    // own), while a progress window shows; returns once the work has ended. Main thread.
    // The default runs it at once with a report that never cancels.
    virtual void runWithProgress(const ProgressRequest& request,
                                 const std::function<void(const ProgressReport&)>& work);

    // ---- Workspace, session and input context (read by the context tracker)
    // Changes of the frontmost app, launches and terminations, focused-window and
    // title changes, Wi-Fi and keyboard-layout changes are posted on the in-process
    // notification centre under the names of WorkspaceNotifications.h.

    // The on-screen windows, front to back, without desktop elements.
    virtual QList<WindowInfo> windowList() const = 0;
    // The focused window of the app with this pid, if it has one.
    virtual std::optional<WindowInfo> focusedWindow(qint64 pid) const = 0;
    // The name (SSID) of the joined Wi-Fi network; empty without one.
    virtual QString wifiNetworkName() const = 0;
    // An identifier of the selected keyboard layout (input source).
    virtual QString keyboardLayout() const = 0;
    // Seconds since the last input event of any kind (keys, pointer, touches).
    virtual double secondsSinceLastInputEvent() const = 0;
    // The pid of the process that holds secure keyboard input; -1 when nobody holds
    // it or it cannot be found out.
    virtual qint64 secureInputProcessId() const = 0;
    // Shows a notification to the user (the desktop's notification service).
    virtual void deliverUserNotification(const UserNotification& n) = 0;

    // ---- Accessibility (types in Accessibility.h; read by the focused-element observer)
    // The application element of the process; nothing when its accessibility cannot be
    // reached.
    virtual std::optional<AXElement> axApplicationElement(qint64 pid) const = 0;
    // The attribute's value; an invalid QVariant when the element is gone or does not
    // have the attribute. Element-valued attributes hold an AXElement.
    virtual QVariant axAttributeValue(const AXElement& element, const QString& attribute) const = 0;
    // An observer of the process's notifications; 0 when none can be made.
    virtual AXObserverId axCreateObserver(qint64 pid, AXCallback callback) = 0;
    // Ends the observer and all its registrations.
    virtual void axDestroyObserver(AXObserverId observer) = 0;
    // Registers or removes one notification on an element of the observer's process.
    virtual AXError axAddNotification(AXObserverId observer, const AXElement& element, const QString& notification) = 0;
    virtual AXError axRemoveNotification(AXObserverId observer, const AXElement& element,
                                         const QString& notification) = 0;

    // ---- Accessibility: reading, changing and pressing other applications' windows
    // (window management). Every call blocks at most the messaging time-out in force for
    // the element. The defaults answer "not available", so a desktop without these
    // facilities still builds and the window operations end silently.
    AXElement axSystemWideElement() const { return AXElement{AXElement::Kind::SystemWide, 0, 0}; }
    // The names of the element's attributes; empty when it is gone.
    virtual QStringList axAttributeNames(const AXElement& element) const { return {}; }
    // Whether the attribute can be changed; false on any error.
    virtual bool axIsAttributeSettable(const AXElement& element, const QString& attribute) const { return false; }
    // Changes the attribute (AX::position takes a QPointF, AX::size a QSizeF, the flags a
    // bool).
    virtual AXError axSetAttributeValue(const AXElement& element, const QString& attribute, const QVariant& value)
    {
        return AXError::CannotComplete;
    }
    // The deepest element at the point (top-left coordinates); from the system-wide
    // element, any application's.
    virtual AXError axElementAtPosition(const AXElement& root, float x, float y, AXElement* out) const
    {
        return AXError::CannotComplete;
    }
    // A parameterised attribute ("AXBoundsForRange" with a range value the element gave,
    // answering a QRectF); an invalid QVariant when the desktop cannot answer it.
    virtual QVariant axParameterizedAttributeValue(const AXElement& element, const QString& attribute,
                                                   const QVariant& parameter) const
    {
        return {};
    }
    // Performs an action (AX::raiseAction, AX::pressAction) on the element.
    virtual AXError axPerformAction(const AXElement& element, const QString& action) { return AXError::CannotComplete; }
    // How long calls on the element may block, in seconds (0: the desktop's default); set
    // on the system-wide element it applies to every element without its own.
    virtual AXError axSetMessagingTimeout(const AXElement& element, float seconds) { return AXError::CannotComplete; }

    // ---- Window server and workspace (window management)
    // Every window the server knows, also those not on screen, front to back.
    virtual QList<WindowInfo> windowListAll() const { return windowList(); }
    // Whether each display has its own set of workspaces (and its own menu bar).
    virtual bool screensHaveSeparateSpaces() const { return false; }
    // Asks the application to quit / hides it; false when no such app runs or the desktop
    // cannot.
    virtual bool terminateRunningApplication(qint64 pid) { return false; }
    virtual bool hideRunningApplication(qint64 pid) { return false; }
    // Makes the application frontmost with only its front window brought forward;
    // false when no such app runs or the desktop cannot.
    virtual bool bringApplicationToFront(qint64 pid) { return false; }
    // The icon of the application (a theme icon name or an image file); empty when the
    // desktop does not know one.
    virtual QString applicationIconName(qint64 pid) const { return {}; }

    // ---- Pointer image, title bars and workspaces (window management)
    // The pointer's current image: hot spot (x, y) and image size (width, height);
    // nothing when the desktop cannot tell.
    virtual std::optional<QRectF> currentCursorImage() const { return std::nullopt; }
    // The height of the window's title bar (its top decoration); nothing when unknown.
    virtual std::optional<double> titleBarHeight(const AXElement& window) const { return std::nullopt; }
    // The window's frame (as windowList() gives it) at the last press of a pointer
    // button: the window manager may have moved or maximised the window on that press
    // before the program handled it. Nothing when the desktop cannot tell; the frame now
    // stands for it then.
    virtual std::optional<QRectF> windowFrameAtLastPress(qint64 windowNumber) const { return std::nullopt; }
    // Workspaces (virtual desktops), counted from 0; a desktop without any has 0.
    virtual int numberOfDesktops() const { return 0; }
    virtual int currentDesktop() const { return -1; }
    virtual bool switchToDesktop(int index) { return false; }
    virtual bool moveWindowToDesktop(const AXElement& window, int index) { return false; }
    // Whether holding a window's full-screen button offers a split view of two windows.
    virtual bool supportsSplitView() const { return false; }

    // ---- The window manager's view (window management)
    // The focused window as the window manager names it (the active window), for the app
    // with this pid (its last focused window) or, with 0, of the whole desktop; nothing
    // where the desktop leaves the question to accessibility.
    virtual std::optional<AXElement> windowManagerFocusedWindow(qint64 pid = 0) const { return std::nullopt; }
    // Whether a menu bar runs across the top of the first screen, outside every visible
    // frame. Without one, each screen's visible frame is all that windows may cover
    // (the work area the window manager publishes) and holds their top edges.
    virtual bool hasMenuBar() const { return true; }

    // ---- Application activation, links and files
    // Brings the program's windows to the front, ignoring the other applications.
    virtual void activateIgnoringOtherApps() = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    // Opens a web address in the default browser; false when nothing could open it.
    virtual bool openURL(const QUrl& url) = 0;
    // Opens the local file as a document, in the application the desktop opens its type
    // with; a file that would start a program when opened (a desktop entry, an
    // executable, a script) is opened as text and never run. False when nothing opened it.
    virtual bool openDocument(const QString& path) { return openURL(QUrl::fromLocalFile(path)); }
    // Shows a file or folder selected in the file manager.
    virtual void revealInFileManager(const QString& path) = 0;
    // Starts the application whose desktop entry is "<identifier>.desktop" in the
    // desktop's application folders, without waiting for it; false when there is no such
    // entry or it could not be started. An identifier is a name, never a path.
    virtual bool launchApplicationWithIdentifier(const QString& identifier);
};

// The desktop the program uses (never null: a simulated one until the application
// installs another); tests install their own.
Desktop& desktop();
void setDesktop(Desktop* d);

// ---- Workspace, session and input context
// The application a workspace notification's user info carries under
// WorkspaceNotifications::kApplicationKey, if any.
std::optional<RunningApplication> applicationFromUserInfo(const QVariantMap& userInfo);

} // namespace pvl

Q_DECLARE_METATYPE(pvl::RunningApplication)
