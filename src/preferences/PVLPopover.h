#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

// A small window of controls shown beside the control that opened it. While transient
// it is a popup that closes on a click elsewhere; while application-defined (one of its
// own alerts or panels is up) it is a plain tool window that stays until it is set back.
class PVLPopover : public QFrame
{
    Q_OBJECT
public:
    enum class Behavior
    {
        Transient,
        ApplicationDefined
    };

    explicit PVLPopover(QWidget* parent = nullptr);

    // Takes the content (owned from then on) and the size it asks for.
    void setContentViewController(QWidget* content, const QSize& contentSize);
    QWidget* contentViewController() const { return m_content; }

    Behavior behavior() const { return m_behavior; }
    void setBehavior(Behavior behavior);

    // Shows the popover below the anchor's bounds, its left edge at the anchor's right
    // part when the screen has room (the maximum-x edge first).
    void showRelativeToWidget(QWidget* anchor);
    void performClose() { close(); }

private:
    void applyFlags();

    QPointer<QWidget> m_content;
    Behavior m_behavior = Behavior::Transient;
};
