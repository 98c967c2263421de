#pragma once

#include "platform/core/Clock.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QToolButton>

// A button that acts when a drag of trigger rows rests on it: when the drag enters it
// highlights itself, performs its drag-entered action on its target at once and its
// drag-did-hold action 1.0 s later (each a slot of the target taking the button as
// its argument, performed only when the target has it); leaving cancels the pending
// hold and removes the highlight. The group list's back button uses it, so that a
// trigger can be dragged out of a group into level one.
class PVLDraggingActionButton : public QToolButton
{
    Q_OBJECT
public:
    static constexpr double kHoldDelay = 1.0;

    explicit PVLDraggingActionButton(QWidget* parent = nullptr);

    void setTarget(QObject* target) { m_target = target; }
    QObject* target() const { return m_target; }
    // Slot names without arguments list ("goBack"); empty for none.
    QByteArray dragEnteredAction() const { return m_dragEnteredAction; }
    void setDragEnteredAction(const QByteArray& action) { m_dragEnteredAction = action; }
    QByteArray dragDidHoldAction() const { return m_dragDidHoldAction; }
    void setDragDidHoldAction(const QByteArray& action) { m_dragDidHoldAction = action; }
    bool holdPending() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void perform(const QByteArray& action);
    void cancelPending();

    QPointer<QObject> m_target;
    QByteArray m_dragEnteredAction;
    QByteArray m_dragDidHoldAction;
    QList<pvl::Timer> m_pending;
};
