#pragma once

#include <QApplication>
#include <QStringList>

#include <functional>
#include <memory>

class PVLLogger;
class QKeyEvent;

// A control that takes key-downs as key equivalents while the user records a keyboard
// shortcut: the shortcut recorder controls and the field editors of the recording
// windows. Answers whether it took the event.
class PVLKeyEquivalentHandler
{
public:
    virtual ~PVLKeyEquivalentHandler() = default;
    virtual bool performKeyEquivalent(QKeyEvent* event) = 0;
};

// What the key routing reaches in the legacy preferences window while a recording runs.
// Any of them may be missing.
struct PVLKeyRecordingTargets
{
    PVLKeyEquivalentHandler* keyboardShortcutRecorder = nullptr;
    // The field editor of the shortcut-for-a-specific-app sheet, while that sheet is the
    // one shown.
    PVLKeyEquivalentHandler* specificAppFieldEditor = nullptr;
    PVLKeyEquivalentHandler* fieldEditor = nullptr;
    QObject* window = nullptr;
    QObject* modalWindow = nullptr; // the sheet shown, if any
};

// The program's application object: installs logging before the launch handler runs and
// routes key-downs to the shortcut and key-sequence recorders while the user records.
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

    // Where the key routing finds the recording window's parts; the legacy preferences
    // window installs it.
    using KeyRecordingTargetsProvider = std::function<PVLKeyRecordingTargets()>;
    static void setKeyRecordingTargetsProvider(KeyRecordingTargetsProvider provider);

    // Key routing of one event on its way to receiver: true when the event was handled
    // here and the normal delivery must not see it. Only key-downs are routed, and only
    // while the application delegate reports a recording.
    static bool routeKeyDown(QObject* receiver, QEvent* event);

    // Delivers every event; key-downs pass through routeKeyDown first.
    bool notify(QObject* receiver, QEvent* event) override;
    // Ends the program: the event loop ends without asking the windows to close.
    static void terminate();
};
