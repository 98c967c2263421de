#pragma once

#include "platform/core/NotificationCenter.h"

#include <QLineEdit>

#include <functional>

class PVLEventHandler;

// The recorder field of a normal-mouse trigger: while the pointer is over it, the next
// button press or wheel movement becomes the trigger type of that button or direction
// (1000 + button number; wheel 999/998 left/right, 996/997 down/up), kept in tag() and
// reported to the owner's action. Meanwhile the event handler's own handling of other
// buttons and its scroll tap stand aside, so that the press or scroll reaches the field.
// A "YarrowClickNotification" (userInfo "button": the number, not 0) records 1000 + the
// number, also only while the pointer is over the field.
class PVLMouseClickRecognizer : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr const char* kYarrowClickNotification = "YarrowClickNotification";

    explicit PVLMouseClickRecognizer(PVLEventHandler* eventHandler, QWidget* parent = nullptr);
    ~PVLMouseClickRecognizer() override;

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    // The owner's operation, called with the field after every recording.
    void setAction(std::function<void(PVLMouseClickRecognizer*)> action) { m_action = std::move(action); }
    bool currentlyFetchingClick() const { return m_currentlyFetchingClick; }

    // The pointer entered or left the field.
    void mouseEntered();
    void mouseExited();
    // A button press of the event's numbering (0 left, 1 right, 2 middle, 3 and up).
    void recordButton(int button);
    // The context-menu request: the right button.
    void menuForEvent();
    // Point deltas: horizontal (axis 2) and vertical (axis 1).
    void scrollWheel(double horizontal, double vertical);
    void yarrowClickEventReceived(qint64 button);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void report(const char* what);
    void standAside(bool recording);

    PVLEventHandler* m_eventHandler;
    qint64 m_tag = 0;
    std::function<void(PVLMouseClickRecognizer*)> m_action;
    bool m_currentlyFetchingClick = false;
    pvl::ScopedObserver m_observer;
};
