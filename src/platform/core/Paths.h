#pragma once

#include <QString>

namespace pvl {

// Where the program keeps its files. Every folder is read from the environment on
// each call, so a test that points HOME or the XDG variables elsewhere gets its own.
namespace Paths {

QString homeDirectory();
// $XDG_DATA_HOME/Pivolan, else ~/.local/share/Pivolan; created (with its parents) when
// missing. The one folder of the store, the logs, the variables and the attached files:
// when it cannot be made, the path is still this one and whoever writes there reports
// the failure.
QString applicationSupportDirectory();
// $XDG_CONFIG_HOME/Pivolan, else ~/.config/Pivolan; created when missing. Holds the
// user-defaults files.
QString configDirectory();
// $TMPDIR, else the user's runtime folder ($XDG_RUNTIME_DIR, when it exists), else /tmp.
QString temporaryDirectory();
// The user's desktop folder (~/Desktop).
QString desktopDirectory();
// The bundle identifier of the program, used to name its files.
QString bundleIdentifier();

// The path of one of the program's helper programs (pivolan-relaunch,
// pivolan-script-runner): beside the program, as in the build folder, else in the
// helpers' folder of an installed program (libexec/pivolan next to bin). The path
// beside the program when the helper is in neither place.
QString helperProgram(const QString& name);
// The same for a program at programPath.
QString helperProgram(const QString& name, const QString& programPath);
// The same for a file the program loads (a module), which need not be executable.
QString helperFile(const QString& name);

// Creates path (and its parents) when missing; false when it cannot be made.
bool ensureDirectory(const QString& path);

} // namespace Paths
} // namespace pvl
