/*
 * Slides a child view in and out over its parent, and makes the group list that arrives this way.
 * perform builds the view, connects it to the window controller and gives it an animator as a
 * child object, so the two live and die together. Both directions share slide for the visible
 * motion; a timer set straight after it fixes the end state. That timer is shared state as well:
 * while m_end is valid, or once a dismissal has begun, the resize filter leaves the view's
 * geometry alone.
 */
#include "preferences/PVLLevel2Segue.h"

#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLPreferencesBaseVC.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPropertyAnimation>
#include <QWidget>

PVLSegueSlideAnimator::PVLSegueSlideAnimator(QObject* parent) : QObject(parent) { }

void PVLSegueSlideAnimator::setShadow(QWidget* view, bool on)
{
    if (!on) {
        // Qt deletes the installed effect here, so no pointer to it is kept.
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto* shadow = new QGraphicsDropShadowEffect(view);
    shadow->setColor(QColor(0, 0, 0, int(255 * kShadowOpacity)));
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(kShadowRadius * 2);
    view->setGraphicsEffect(shadow);
}

void PVLSegueSlideAnimator::slide(QWidget* view, const QRect& from, const QRect& to, double seconds, bool easeIn)
{
    // Stopping deletes the old animation, because it was started with DeleteWhenStopped; for one
    // that ended by itself the QPointer is already null.
    if (m_animation)
        m_animation->stop();
    // Without this, a presentation cut short by a dismissal would still snap the view back to
    // rest. It also means that callers must set m_end after slide returns, not before.
    m_end.cancel();
    // The shadow shows only while the view moves: at rest it covers the presenting view,
    // which clips the shadow away, and an effect would only slow every repaint down.
    setShadow(view, true);
    view->setGeometry(from);
    auto* animation = new QPropertyAnimation(view, "geometry", view);
    animation->setDuration(int(seconds * 1000));
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(easeIn ? QEasingCurve::InCubic : QEasingCurve::OutCubic);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    m_animation = animation;
}

void PVLSegueSlideAnimator::animatePresentationOfViewController(QWidget* presented, QWidget* presenting)
{
    if (!presented || !presenting)
        return;
    m_presented = presented;
    m_presenting = presenting;
    m_dismissing = false;
    if (presented->parentWidget() != presenting)
        presented->setParent(presenting);
    // Installing the same filter again does not double it, so presenting twice over one view is
    // harmless.
    presenting->installEventFilter(this);
    const QRect frame = presenting->rect();
    presented->setWindowOpacity(1.0);
    // Needed after setParent, which hides a widget when it changes its parent.
    presented->show();
    presented->raise();
    slide(presented, outsideFrame(frame), restingFrame(frame), kPresentationDuration, false);
    m_end = pvl::clock().callAfter(kPresentationDuration, [self = QPointer<PVLSegueSlideAnimator>(this)] {
        if (!self || !self->m_presented || !self->m_presenting)
            return;
        if (self->m_animation)
            self->m_animation->stop();
        // Reads the presenting view's present size, so a resize during the slide is caught up
        // here. The animation is stopped first, or a late frame could move the view again.
        self->m_presented->setGeometry(restingFrame(self->m_presenting->rect()));
        self->setShadow(self->m_presented, false);
    });
}

void PVLSegueSlideAnimator::animateDismissalOfViewController(QWidget* presented, QWidget* presenting)
{
    if (!presented)
        return;
    m_presented = presented;
    m_presenting = presenting;
    m_dismissing = true;
    const QRect frame = presenting ? presenting->rect() : presented->geometry();
    // Starts from wherever the view is, so a dismissal in the middle of a presentation does not
    // jump.
    slide(presented, presented->geometry(), outsideFrame(frame), kDismissalDuration, true);
    // The removal is copied now: setRemoval has to come before the dismissal, and a later call
    // does not affect it.
    m_end = pvl::clock().callAfter(kDismissalDuration, [view = QPointer<QWidget>(presented), removal = m_removal] {
        if (!view)
            return;
        view->hide();
        if (removal)
            removal(view);
        else
            view->deleteLater();
    });
}

bool PVLSegueSlideAnimator::eventFilter(QObject* watched, QEvent* event)
{
    // Width and height follow the presenting view while the view rests on it.
    if (event->type() == QEvent::Resize && watched == m_presenting && m_presented && !m_dismissing && !m_end.isValid())
        m_presented->setGeometry(restingFrame(m_presenting->rect()));
    return QObject::eventFilter(watched, event);
}

namespace PVLLevel2Segue {

QObject* perform(QWidget* source, PVLRootPreferencesWC* root)
{
    QObject* made = PVLInterfaceFiles::shared().performSegue(QStringLiteral("NewPreferences"),
                                                             QStringLiteral("PVLLevel2Segue"), source);
    auto* view = qobject_cast<QWidget*>(made);
    if (!view)
        return made;
    if (auto* controller = qobject_cast<PVLPreferencesBaseVC*>(made))
        controller->setRootWC(root);
    if (root)
        root->setColumnController(QStringLiteral("PVLLevel2VC"), made);
    auto* animator = new PVLSegueSlideAnimator(view);
    // PVLLevel2VC::animator() finds the animator by this name among the view's direct children.
    animator->setObjectName(QStringLiteral("PVLSegueSlideAnimator"));
    animator->animatePresentationOfViewController(view, source);
    return made;
}

} // namespace PVLLevel2Segue
