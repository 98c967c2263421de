#pragma once

#include <QApplication>
#include <QStringList>

#include <memory>

class PVLLogger;

// The program's application object. For now it installs logging before the launch
// handler runs; key routing for the shortcut recorders comes with the recorders.
class PVLApplication : public QApplication
{
    Q_OBJECT
public:
    PVLApplication(int& argc, char** argv);
    // Writes out what is still queued for the log and gives Qt's messages back to Qt.
    ~PVLApplication() override;

    // Installs the shared file logger and routes Qt's own messages into it, unless this
    // is a development machine or admin mode ("PVLAdminModeActive") is on.
    void finishLaunching();

    // The steps of finishLaunching for a given logger and machine; returns whether Qt's
    // messages are routed into the log.
    static bool installLogging(const std::shared_ptr<PVLLogger>& logger, const QString& machineUUID,
                               bool adminModeActive);
    // Hardware identifiers of the developers' own machines, on which Qt's messages keep
    // going to the console.
    static const QStringList& developmentMachineUUIDs();
};
