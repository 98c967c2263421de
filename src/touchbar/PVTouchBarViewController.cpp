/*
 * Creates the bar's host view on demand and turns its Qt show and hide events into delegate calls.
 * The event filter installed in loadView feeds eventFilter, which goes through viewWillAppear or
 * viewWillDisappear to tellDelegateLater, and that queues the call on the program's clock.
 */
#include "touchbar/PVTouchBarViewController.h"

#include "platform/core/Clock.h"
#include "touchbar/PVLCustomTouchBarView.h"

#include <QEvent>

PVTouchBarViewController::PVTouchBarViewController(QObject* parent) : QObject(parent) { }

PVTouchBarViewController::~PVTouchBarViewController()
{
    delete m_view;
}

QWidget* PVTouchBarViewController::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

void PVTouchBarViewController::loadView()
{
    m_view = new PVLCustomTouchBarView;
    m_view->setGeometry(0, 0, 0, 0);
    m_view->installEventFilter(this);
}

bool PVTouchBarViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Show)
            viewWillAppear();
        else if (event->type() == QEvent::Hide)
            viewWillDisappear();
    }
    return QObject::eventFilter(watched, event);
}

void PVTouchBarViewController::viewWillAppear()
{
    tellDelegateLater(&PVTouchBarViewControllerDelegate::touchBarDidAppear);
}

void PVTouchBarViewController::viewWillDisappear()
{
    tellDelegateLater(&PVTouchBarViewControllerDelegate::touchBarDidDisappear);
}

void PVTouchBarViewController::tellDelegateLater(void (PVTouchBarViewControllerDelegate::*call)())
{
    if (!m_delegate)
        return;
    // The queued call holds the delegate through a guarded pointer, so one destroyed in the
    // meantime reads as null and is skipped. The controller itself is not captured.
    QPointer<QObject> delegate = m_delegate;
    pvl::clock().callAfter(0, [delegate, call] {
        if (auto* d = dynamic_cast<PVTouchBarViewControllerDelegate*>(delegate.data()))
            (d->*call)();
    });
}
