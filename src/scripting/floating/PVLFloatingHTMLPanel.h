#pragma once

#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>

class PVLFloatingHTMLContent;

// The window of one floating web view as its controller drives it. The engine's window
// implements it; the manager's tests use a recording one. Coordinates are the desktop's
// (top-left origin).
class PVLFloatingHTMLPanel
{
public:
    // Stacking: above every other window, the desktop's normal level (after a right
    // click), or under every other window on the desktop.
    enum class Level
    {
        Floating,
        Normal,
        Desktop
    };

    virtual ~PVLFloatingHTMLPanel() = default;

    // Fixed when the window is made.
    virtual bool showsButtons() const = 0;
    virtual bool stickToDesktop() const = 0;

    virtual PVLFloatingHTMLContent& content() = 0;

    virtual bool isVisible() const = 0;
    virtual void show() = 0;
    // Gives up the keyboard focus, then closes (hides) the window; the will-close hook
    // runs first.
    virtual void resignKeyAndClose() = 0;
    virtual void resignKey() = 0;
    virtual void makeKey() = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual QRectF frame() const = 0;
    virtual void setLevel(Level level) = 0;
    virtual void setHasShadow(bool shadow) = 0;
    // Whether a point of the desktop lies on this window while it is visible.
    virtual bool containsPoint(const QPointF& point) const { return isVisible() && frame().contains(point); }

    // What the window tells its controller (set by the controller).
    struct Hooks
    {
        std::function<void()> willClose;
        std::function<void()> didBecomeKey;
        std::function<void()> rightMouseDown;
    };
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

protected:
    Hooks m_hooks;
};

// Makes the windows; the window's style follows the manager's flags at the time it is
// made.
class PVLFloatingHTMLWindowFactory
{
public:
    struct Style
    {
        bool showButtons = false;
        bool drawTitleBarBezels = false;
        bool showAboveDesktop = false;
    };
    virtual ~PVLFloatingHTMLWindowFactory() = default;
    // Null when no window can be made.
    virtual std::unique_ptr<PVLFloatingHTMLPanel> makeWindow(const Style& style) = 0;
};
