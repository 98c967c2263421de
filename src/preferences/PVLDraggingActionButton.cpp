/*
 * Runs a timed gesture over the course of a drag: a drag with acceptable data highlights the
 * button, performs one action at once and arms a timer for a second. The timer, a leave or a drop
 * each end the highlight. The armed timers in m_pending are the state the handlers share, and each
 * of these three ways out empties the list. Both actions go through perform(), which looks the
 * slot up on the target by name when it runs.
 */
#include "preferences/PVLDraggingActionButton.h"

#include <QDragEnterEvent>
#include <QMetaMethod>
#include <QMimeData>

namespace {

bool carriesTriggerRows(const QMimeData* data)
{
    return data && (data->hasFormat(QStringLiteral("application/x-pvl-dragtype")) || data->hasText());
}

} // namespace

PVLDraggingActionButton::PVLDraggingActionButton(QWidget* parent) : QToolButton(parent)
{
    setAcceptDrops(true);
}

bool PVLDraggingActionButton::holdPending() const
{
    for (const pvl::Timer& t : m_pending)
        if (t.isValid())
            return true;
    return false;
}

void PVLDraggingActionButton::perform(const QByteArray& action)
{
    if (!m_target || action.isEmpty())
        return;
    const QMetaObject* meta = m_target->metaObject();
    // The slot taking the button wins: for "goBack" the lookup tries goBack(QObject*) first, then
    // goBack(), and does nothing when neither exists.
    const int withSender = meta->indexOfMethod(QMetaObject::normalizedSignature(action + "(QObject*)"));
    if (withSender >= 0) {
        meta->method(withSender).invoke(m_target, Qt::DirectConnection, Q_ARG(QObject*, this));
        return;
    }
    const int plain = meta->indexOfMethod(QMetaObject::normalizedSignature(action + "()"));
    if (plain >= 0)
        meta->method(plain).invoke(m_target, Qt::DirectConnection);
}

void PVLDraggingActionButton::cancelPending()
{
    for (pvl::Timer& t : m_pending)
        t.cancel();
    m_pending.clear();
}

void PVLDraggingActionButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (!carriesTriggerRows(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDown(true);
    perform(m_dragEnteredAction);
    if (!m_dragDidHoldAction.isEmpty())
        m_pending << pvl::clock().callAfter(kHoldDelay, [self = QPointer<PVLDraggingActionButton>(this)] {
            if (!self)
                return;
            // Emptied before the action, so holdPending() is already false while the slot runs.
            self->m_pending.clear();
            self->setDown(false);
            self->perform(self->m_dragDidHoldAction);
        });
}

void PVLDraggingActionButton::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void PVLDraggingActionButton::dragLeaveEvent(QDragLeaveEvent* event)
{
    cancelPending();
    setDown(false);
    QToolButton::dragLeaveEvent(event);
}

void PVLDraggingActionButton::dropEvent(QDropEvent* event)
{
    // The button takes nothing: a drop on it only ends the wait.
    cancelPending();
    setDown(false);
    event->ignore();
}
