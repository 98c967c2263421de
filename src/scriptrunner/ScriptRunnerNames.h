#pragma once

// The three services this executable can serve, each under its own bus name with its
// own service file. Every service exports one object at kObjectPath whose interface is
// the service name followed by "Protocol".
//
// D-Bus has no null string: where a request tells a missing text apart from an empty one
// (the source of a script, the strings of a shell task), the text travels as a list of at
// most one string, the empty list standing for no text.
namespace pvl::runner {

// The script runner of this system, and the two runners beside it: the general script
// runner (the same requests) and the shell-task runner.
inline constexpr const char* kAppleScriptRunnerName = "com.diduzuro.PivolanAppleScriptRunner";
inline constexpr const char* kGeneralRunnerName = "com.diduzuro.PivolanScriptRunner";
inline constexpr const char* kShellRunnerName = "com.diduzuro.PivolanShellScriptRunner";

inline constexpr const char* kObjectPath = "/";

// Script requests.
inline constexpr const char* kRunSource = "runAppleScript"; // (as source, d timeout, b useJavaScript) -> s
inline constexpr const char* kRunHandler =
    "runAppleScriptFunction"; // (s source, s function, av arguments, b useJavaScript) -> s
inline constexpr const char* kRunFile = "runAppleScriptAtPath"; // (s path, d timeout) -> s
// Shell requests.
inline constexpr const char* kRunShellTask =
    "runShellTaskWithLaunchPath"; // (as launchPath, as parameters, as script, as environment) -> s

} // namespace pvl::runner
