#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>

class PVLClipboardManager;
class PVLClipboardOverviewVC;
class PVLClipboardWindow;

// While the clipboard window is the active window, every key press of the application
// passes here first: the window's key table (PVLClipboardKeys) decides what the key does
// and whether it goes on to the focused widget.
class PVLClipboardKeyMonitor : public QObject
{
public:
    PVLClipboardKeyMonitor(PVLClipboardWindow& window, PVLClipboardOverviewVC& overview);
    // Key presses the monitor looked at.
    int keysSeen() const { return m_keysSeen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PVLClipboardWindow* m_window;
    PVLClipboardOverviewVC* m_overview;
    int m_keysSeen = 0;
};

// The controller of the clipboard window: loads it (at the frame it had when it last
// closed, user default "PVLClipboardFrame"), follows its activation (the key monitor, the
// task-bar entry, hide on blur) and its closing ("PVLClipboardClosed"). Main thread only.
class PVLClipboardManagerWC : public QObject
{
public:
    static constexpr const char* kFrameKey = "PVLClipboardFrame";
    static constexpr const char* kDarkModeKey = "PVLClipboardManagerDarkMode";
    static constexpr const char* kShowDockIconKey = "PVLCMShowDockIcon";
    static constexpr const char* kHideOnBlurKey = "PVLCMHideOnBlur";
    // The window's frame when it was never closed.
    static constexpr QRectF kDefaultFrame{200, 150, 720, 460};

    explicit PVLClipboardManagerWC(PVLClipboardManager& manager);
    ~PVLClipboardManagerWC() override;

    PVLClipboardWindow* window() const { return m_window.get(); }
    PVLClipboardOverviewVC* overviewVC() const { return m_overviewVC; }
    PVLClipboardKeyMonitor* keyMonitor() const { return m_keyMonitor; }
    bool closed() const { return m_closed; }

    // The window's frame in top-left screen coordinates (its content, without the
    // decoration the window manager adds).
    QRectF frame() const;
    void setFrame(const QRectF& frame);
    // Above every other window (the settings' on-top level) or a normal window.
    void setOnTop(bool onTop);
    bool isOnTop() const;
    bool isVisible() const;
    // Whether the window is the active (key) window.
    bool isKeyWindow() const;
    // Shows and activates the window and clears the search.
    void showWindow();
    void close();

    // ---- window life
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();

    PVLClipboardManager& m_manager;
    std::unique_ptr<PVLClipboardWindow> m_window;
    QPointer<PVLClipboardOverviewVC> m_overviewVC;
    // Removed with deleteLater: the window may lose the focus while the monitor is
    // handling a key (Escape closes the window).
    QPointer<PVLClipboardKeyMonitor> m_keyMonitor;
    bool m_closed = false;
};
