#pragma once

// Names of the notifications that the desktop posts on the in-process notification
// centre (pvl::NotificationCenter::defaultCenter()) when the user's session becomes
// active or inactive (a switch to another user and back) and when the machine goes to
// sleep and wakes. They carry no user info.
namespace pvl::SessionNotifications {

inline constexpr const char* sessionDidBecomeActive = "PVLWorkspaceSessionDidBecomeActive";
inline constexpr const char* sessionDidResignActive = "PVLWorkspaceSessionDidResignActive";
inline constexpr const char* willSleep = "PVLWorkspaceWillSleep";
inline constexpr const char* didWake = "PVLWorkspaceDidWake";
// The system clock was set (not its regular ticking).
inline constexpr const char* systemClockDidChange = "PVLSystemClockDidChange";

} // namespace pvl::SessionNotifications
