#pragma once

#include <QString>

// The bus starts the runner services on demand from service files in the user's D-Bus
// services folder. The program writes them at start, each pointing at the runner
// executable beside the program, and asks the bus to read them again; files that are
// already right are left alone. Returns false when a file could not be written.
bool PVLInstallScriptRunnerServiceFiles(QString runnerExecutable = QString(), QString servicesFolder = QString());

// The user's D-Bus services folder: "dbus-1/services" in the user's data folder.
QString PVLScriptRunnerServicesFolder();
