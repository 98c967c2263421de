#pragma once

#include <QMetaType>
#include <QString>

#include <functional>

// The accessibility service of the desktop as the program uses it: elements of an app's
// user interface, their attributes, and observers that report changes of the focused
// window, the focused element and window titles. The Desktop interface carries the
// operations (Desktop.h, section "Accessibility").
namespace pvl {

// One element of an app's accessibility tree.
struct AXElement
{
    // SystemWide: the element of the whole desktop (element-at-point look-ups and the
    // default messaging time-out).
    enum class Kind
    {
        Application,
        Window,
        UIElement,
        SystemWide
    };
    Kind kind = Kind::Application;
    qint64 pid = 0;
    // Window: the window number; UIElement: an identifier the desktop gave it; 0 for
    // the application element.
    qint64 id = 0;

    bool operator==(const AXElement&) const = default;
};

// Results of the accessibility operations.
enum class AXError : int
{
    Success = 0,
    Failure = -25200,
    IllegalArgument = -25201,
    InvalidUIElement = -25202,
    CannotComplete = -25204,
    AttributeUnsupported = -25205,
    ActionUnsupported = -25206,
    NotificationUnsupported = -25207,
    NotificationAlreadyRegistered = -25209,
    NotificationNotRegistered = -25210,
    APIDisabled = -25211,
    NoValue = -25212,
};

// An observer of one process's accessibility notifications; 0 names none.
using AXObserverId = quint64;
// Called on the main thread with the element the notification was registered on.
using AXCallback = std::function<void(const AXElement& element, const QString& notification)>;

namespace AX {
// Notifications.
inline constexpr const char* focusedWindowChanged = "AXFocusedWindowChanged";
inline constexpr const char* focusedUIElementChanged = "AXFocusedUIElementChanged";
inline constexpr const char* titleChanged = "AXTitleChanged";
// Attributes.
inline constexpr const char* focusedWindow = "AXFocusedWindow"; // of an app: an AXElement
inline constexpr const char* focusedUIElement = "AXFocusedUIElement"; // of an app: an AXElement
inline constexpr const char* title = "AXTitle"; // of a window: text
inline constexpr const char* role = "AXRole"; // text
inline constexpr const char* subrole = "AXSubrole"; // text
inline constexpr const char* position = "AXPosition"; // QPointF, top-left
inline constexpr const char* size = "AXSize"; // QSizeF
inline constexpr const char* window = "AXWindow"; // of a UI element: an AXElement
inline constexpr const char* windows = "AXWindows"; // of an app: QVariantList of AXElement
inline constexpr const char* children = "AXChildren"; // QVariantList of AXElement
inline constexpr const char* fullScreen = "AXFullScreen"; // of a window: bool
inline constexpr const char* minimized = "AXMinimized"; // of a window: bool
inline constexpr const char* hidden = "AXHidden"; // of an app: bool
inline constexpr const char* enhancedUserInterface = "AXEnhancedUserInterface"; // of an app: bool
inline constexpr const char* closeButton = "AXCloseButton"; // of a window: an AXElement
inline constexpr const char* minimizeButton = "AXMinimizeButton"; // of a window: an AXElement
inline constexpr const char* zoomButton = "AXZoomButton"; // of a window: an AXElement
inline constexpr const char* fullScreenButton = "AXFullScreenButton"; // of a window: an AXElement
inline constexpr const char* parent = "AXParent"; // an AXElement
// Role values.
inline constexpr const char* windowRole = "AXWindow";
inline constexpr const char* drawerRole = "AXDrawer";
// Actions.
inline constexpr const char* raiseAction = "AXRaise";
inline constexpr const char* pressAction = "AXPress";
inline constexpr const char* zoomWindowAction = "AXZoomWindow";
} // namespace AX

} // namespace pvl

Q_DECLARE_METATYPE(pvl::AXElement)
