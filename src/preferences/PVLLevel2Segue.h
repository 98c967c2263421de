#pragma once

#include "platform/core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>

#include <functional>

class PVLRootPreferencesWC;
class QWidget;

// Slides the group list in over the level-one list and out again. The presented view
// becomes a child of the presenting view, placed just right of it, and moves to cover
// it in 0.2 s (ease-out) with a black shadow (opacity 0.3, radius 7) along its left
// edge; dismissal moves it out to the right in 0.3 s (ease-in) and then removes it.
// While it rests it follows the presenting view's size. The end of each slide is kept
// on the program's clock, so the view's final state does not depend on how the desktop
// paces the animation frames.
class PVLSegueSlideAnimator : public QObject
{
    Q_OBJECT
public:
    static constexpr double kPresentationDuration = 0.2;
    static constexpr double kDismissalDuration = 0.3;
    static constexpr double kShadowOpacity = 0.3;
    static constexpr double kShadowRadius = 7;

    explicit PVLSegueSlideAnimator(QObject* parent = nullptr);

    void animatePresentationOfViewController(QWidget* presented, QWidget* presenting);
    // Slides the view out and removes it when the slide ends: hidden, then by the
    // removal given (by default deleted later).
    void animateDismissalOfViewController(QWidget* presented, QWidget* presenting);
    void setRemoval(std::function<void(QWidget*)> removal) { m_removal = std::move(removal); }

    // The slide running now, if any (tests read its end values).
    QPropertyAnimation* currentAnimation() const { return m_animation; }
    // The frames of the two slides for a presenting view of this size.
    static QRect restingFrame(const QRect& presenting) { return QRect(0, 0, presenting.width(), presenting.height()); }
    static QRect outsideFrame(const QRect& presenting)
    {
        return QRect(presenting.width(), 0, presenting.width(), presenting.height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void slide(QWidget* view, const QRect& from, const QRect& to, double seconds, bool easeIn);
    void setShadow(QWidget* view, bool on);

    QPointer<QWidget> m_presented;
    QPointer<QWidget> m_presenting;
    QPointer<QPropertyAnimation> m_animation;
    pvl::Timer m_end;
    bool m_dismissing = false;
    std::function<void(QWidget*)> m_removal;
};

// The segue "PVLLevel2Segue" from level one to the group list.
namespace PVLLevel2Segue {

// Makes the destination scene of the segue as a child of the level-one view, hands it
// the window controller, registers it there as "PVLLevel2VC" and slides it in. The made
// controller, or none when the interface file has no such segue.
QObject* perform(QWidget* source, PVLRootPreferencesWC* root);

} // namespace PVLLevel2Segue
