#pragma once

#include "preferences/PVLPopover.h"

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;
class WindowController;

// The Edit and File commands of the legacy window, as the application delegate offers
// them (by selector: "undo:", "copyGesture:", ...). Each answers whether the window took
// the command; a declined one goes on to the focused control. The gate: the window is
// the active window and no sheet of it is open (enableWCUndoManager). Also the key
// monitor that copies the selected row on Control+Shift+C, the remote-control name
// reset and the preset popover. Owned by the window controller; main thread.
class PVLLegacyCommands : public QObject
{
    Q_OBJECT
public:
    // Commands within this many seconds after a shortcut recording ended are ignored:
    // the keys that ended the recording must not also run a command.
    static constexpr double kRecordingGraceSeconds = 0.2;

    explicit PVLLegacyCommands(WindowController& window);
    ~PVLLegacyCommands() override;

    // The command named by the selector: whether the window took it; nothing when the
    // selector is none of the commands here.
    std::optional<bool> perform(const QString& selector);

    bool undo();
    bool redo();
    bool closeWindow();
    bool quitApplication();
    bool cutGesture();
    bool copyGesture();
    bool selectAllGestures();
    bool pasteGesture();
    bool deleteGesture();
    bool addNewGesture();

    // Clears the selected row's name, redraws the table and sends the apps and actions to
    // the connected remote-control apps.
    void setRemoteSpecial();
    // The preset list in a popover beside the sender (transient: a click outside closes it).
    void showPresetPopover(QWidget* sender);
    PVLPopover* presetPopover() const { return m_presetPopover; }

    // Watches the program's key presses while the window is loaded.
    void installKeyMonitor();
    void removeKeyMonitor();

    // The text of one trigger export: a record or an array of records, each with its
    // trigger class (what the importer reads), within the preset size limit. Anything
    // else gives nothing.
    static std::optional<QJsonArray> triggerExport(const QByteArray& text);
    // Whether a record or one of its attached actions runs a script, a shell task or a
    // terminal command (script widgets of the Touch Bar included).
    static bool runsCode(const QJsonArray& records);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool gate() const;
    bool withinRecordingGrace() const;
    QWidget* focusWidget() const;
    bool focusIsTextField() const;
    bool focusIsOutline() const;
    bool focusIsAppTable() const;
    bool undoOrRedo(bool redo);
    void refuseClipboard(const QString& why);

    WindowController& m_window;
    bool m_monitoring = false;
    QPointer<PVLPopover> m_presetPopover;
};
