/*
 * Builds a framed window around one content widget, places it beside an anchor and switches its
 * window kind between popup and tool window. The constructor and setBehavior both go through
 * applyFlags, so the window flags follow m_behavior. Closing the popover deletes it, so a plain
 * pointer to it must not be used afterwards.
 */
#include "preferences/PVLPopover.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

PVLPopover::PVLPopover(QWidget* parent) : QFrame(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setObjectName(QStringLiteral("PVLPopover"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    applyFlags();
}

void PVLPopover::setContentViewController(QWidget* content, const QSize& contentSize)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    layout()->addWidget(content);
    content->setMinimumSize(contentSize);
    resize(contentSize + QSize(12, 12));
}

void PVLPopover::setBehavior(Behavior behavior)
{
    if (behavior == m_behavior)
        return;
    m_behavior = behavior;
    applyFlags();
}

void PVLPopover::applyFlags()
{
    // A popup grabs pointer and keyboard and closes on an outside click, which would
    // also take the answer from an alert of its own; while one is up it is a tool window.
    const bool visible = isVisible();
    // Both values are read first because setWindowFlags hides a visible widget; without the move
    // and show below, a change of behaviour would make an open popover vanish.
    const QPoint at = pos();
    setWindowFlags(m_behavior == Behavior::Transient ? Qt::Popup : (Qt::Tool | Qt::FramelessWindowHint));
    if (visible) {
        move(at);
        show();
    }
}

void PVLPopover::showRelativeToWidget(QWidget* anchor)
{
    QPoint at;
    if (anchor) {
        const QRect bounds(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        // For an anchor 100 wide at x = 200, right() is 299, so the popover starts at 299 - 25 =
        // 274.
        at = QPoint(bounds.right() - bounds.width() / 4, bounds.bottom() + 2);
        if (const QScreen* screen = anchor->screen()) {
            const QRect room = screen->availableGeometry();
            if (at.x() + width() > room.right())
                at.setX(qMax(room.left(), room.right() - width()));
            if (at.y() + height() > room.bottom())
                at.setY(qMax(room.top(), bounds.top() - height() - 2));
        }
    }
    move(at);
    show();
    raise();
    activateWindow();
}
