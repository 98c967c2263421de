#pragma once

#include <QMainWindow>

#include <functional>

class QKeyEvent;

// The legacy preferences window: a main window that takes the Control key equivalents of
// closing, quitting and minimising, carries the program's menu commands as shortcuts
// (there is no global menu bar here), and after the action-selector popover opened
// refuses the focus for a short while so the click that opened it does not take it back.
class PVLPreferencesWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr double kFocusLockSeconds = 0.4;

    enum class KeyEquivalent
    {
        None,
        Close,
        Quit,
        Miniaturize
    };
    // What a key-down does: only the Control key alone counts (Control stands for the
    // command key), never while a shortcut recorder has the focus; closing only while no
    // current-style preferences window is open.
    static KeyEquivalent keyEquivalentFor(Qt::KeyboardModifiers modifiers, int key, bool recorderHasFocus,
                                          bool newPreferencesWindowsOpen);

    explicit PVLPreferencesWindow(QWidget* parent = nullptr);
    ~PVLPreferencesWindow() override;

    // Absolute time (seconds) the action-selector popover last opened.
    double lastPopOverTime() const { return m_lastPopOverTime; }
    void setLastPopOverTime(double t) { m_lastPopOverTime = t; }
    bool focusLocked() const;
    bool canBecomeKeyWindow() const { return !focusLocked(); }
    // Gives the widget the focus; refused while the focus lock holds.
    bool makeFirstResponder(QWidget* widget);

    // Runs the key equivalent of the event; whether it ran one.
    bool performKeyEquivalent(QKeyEvent* event);

    // Whether the focused widget records a shortcut (the key equivalents then stay off).
    std::function<bool(QWidget* focus)> isShortcutRecorder;
    // Whether current-style preferences windows are open; quitting the application.
    std::function<bool()> newPreferencesWindowsOpen;
    std::function<void()> quitApplication;
    // Called when the window is about to close (the close button or Control+W).
    std::function<void()> windowWillClose;

    // The menu commands carried as shortcuts, by the delegate's action name.
    struct MenuShortcut
    {
        const char* action;
        const char* keys;
    };
    static const QList<MenuShortcut>& menuShortcuts();
    // Sends a menu command (default: the application delegate's menu actions).
    std::function<void(const QString& action)> performMenuAction;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    double m_lastPopOverTime = -1e9;
    bool m_restoringFocus = false;
};
