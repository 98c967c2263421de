#pragma once

// The names under which the program and its relaunch helper know each other: their
// application identifiers in the session's process table, and the notification by
// which the program asks the helper to restart it.
namespace pvl {

inline constexpr const char* kProgramIdentifier = "com.diduzuro.Pivolan";
inline constexpr const char* kRelaunchHelperIdentifier = "com.diduzuro.PVLRelaunch";
inline constexpr const char* kRestartNotification = "com.diduzuro.Pivolan.restart";

} // namespace pvl
