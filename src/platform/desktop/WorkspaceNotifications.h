#pragma once

// Names and user-info keys of the notifications that the desktop posts on the
// in-process notification centre (pvl::NotificationCenter::defaultCenter()) when the
// workspace, the focused window or the input context changes. Delivery is
// synchronous on the thread that noticed the change.
namespace pvl::WorkspaceNotifications {

// An app became frontmost. userInfo[kApplicationKey] holds its RunningApplication.
inline constexpr const char* didActivateApplication = "PVLWorkspaceDidActivateApplication";
// An app was started. userInfo[kApplicationKey] holds its RunningApplication.
inline constexpr const char* didLaunchApplication = "PVLWorkspaceDidLaunchApplication";
// An app ended. userInfo[kApplicationKey] holds its RunningApplication.
inline constexpr const char* didTerminateApplication = "PVLWorkspaceDidTerminateApplication";

// The focused window of an app changed. userInfo[kPidKey] (qint64) names the app,
// userInfo[kWindowNumberKey] the new focused window (0 when none).
inline constexpr const char* focusedWindowDidChange = "PVLFocusedWindowDidChange";
// A window's title changed. userInfo[kPidKey] and [kWindowNumberKey] name the window,
// userInfo[kTitleKey] holds the new title.
inline constexpr const char* windowTitleDidChange = "PVLWindowTitleDidChange";

// The joined Wi-Fi network changed; userInfo[kSSIDKey] holds the new name ("" when
// none).
inline constexpr const char* wifiNetworkDidChange = "PVLWiFiNetworkDidChange";
// The selected keyboard layout changed; userInfo[kKeyboardLayoutKey] holds it.
inline constexpr const char* keyboardLayoutDidChange = "PVLKeyboardLayoutDidChange";

inline constexpr const char* kApplicationKey = "NSWorkspaceApplicationKey";
inline constexpr const char* kPidKey = "pid";
inline constexpr const char* kWindowNumberKey = "windowNumber";
inline constexpr const char* kTitleKey = "title";
inline constexpr const char* kSSIDKey = "ssid";
inline constexpr const char* kKeyboardLayoutKey = "keyboardLayout";

} // namespace pvl::WorkspaceNotifications
