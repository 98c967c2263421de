/*
 * Carries one button's touch from its start to its end or cancel. The saved background doubles as
 * the highlight flag: touchBeganAt fills it only while it is empty, and restore, reached from edge
 * slides, lifts, cancels and touches on other cells, puts it back and empties it, so a second
 * restore does nothing. m_allowFeedback is shared with the delayed pulse, which reads it when the
 * timer fires, not when it is started.
 */
#include "touchbar/PVLTouchBarButtonCell.h"

#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarHaptics.h"

#include <QPointer>

namespace {

constexpr double kEdgeMargin = 5;

// The colour blended halfway to white.
QColor highlighted(const QColor& c)
{
    // A button without a background has no colour to blend, so it lights up in opaque mid grey.
    if (!c.isValid())
        return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
    // A channel of 0.2 becomes 0.6 and 1.0 stays 1.0; alpha is carried over unblended.
    const auto mix = [](float v) { return v + (1.0f - v) * 0.5f; };
    return QColor::fromRgbF(mix(c.redF()), mix(c.greenF()), mix(c.blueF()), c.alphaF());
}

} // namespace

PVLTouchBarButtonCell::PVLTouchBarButtonCell(PVLTouchBarButton& button) : m_button(button)
{
    auto& center = pvl::NotificationCenter::defaultCenter();
    QPointer<PVLTouchBarButtonCell> self(this);
    m_revertObserver = pvl::ScopedObserver(
        center, center.addObserver(QLatin1String(kRevertHighlight), nullptr, [self](const pvl::Notification& n) {
            if (self)
                self->revertHighlight(n.object);
        }));
}

PVLTouchBarButtonCell::~PVLTouchBarButtonCell()
{
    m_feedback.cancel();
}

void PVLTouchBarButtonCell::setBackgroundColor(const QColor& c)
{
    m_backgroundColor = c;
    m_button.update();
}

void PVLTouchBarButtonCell::touchBeganAt(const QPointF&)
{
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(kRevertHighlight), this);
    m_allowFeedback = true;
    // An invalid saved colour means "not highlighted", so a button without a background saves
    // transparent instead; restore turns that back into no colour.
    if (!m_previousBackgroundColor.isValid())
        m_previousBackgroundColor = m_backgroundColor.isValid() ? m_backgroundColor : QColor(Qt::transparent);
    setBackgroundColor(highlighted(m_backgroundColor));
    m_feedback.cancel();
    QPointer<PVLTouchBarButtonCell> self(this);
    m_feedback = pvl::clock().callAfter(kFeedbackDelay, [self] {
        if (!self || !self->m_allowFeedback)
            return;
        auto& defaults = pvl::UserDefaults::standard();
        if (defaults.boolForKey(QStringLiteral("PVLTouchBarHapticGlobal")))
            return;
        PVLTouchBarHaptics::actuatey(int(defaults.integerForKey(QStringLiteral("PVLTouchBarHapticFeedback"))), false,
                                     true);
    });
}

void PVLTouchBarButtonCell::touchMovedFrom(const QPointF&, const QPointF& to)
{
    const double width = m_button.width();
    if (to.x() < kEdgeMargin || to.x() > width - kEdgeMargin)
        restore();
    // A move inside the margins keeps the highlight but still silences a pulse that is pending.
    m_allowFeedback = false;
}

void PVLTouchBarButtonCell::touchEndedAt(const QPointF&)
{
    restore();
    m_allowFeedback = false;
    m_button.performClick();
}

void PVLTouchBarButtonCell::touchCancelledAt(const QPointF&)
{
    restore();
    m_allowFeedback = false;
}

void PVLTouchBarButtonCell::revertHighlight(const void* touchedCell)
{
    // The posting cell observes its own notification too and must not react to it.
    if (touchedCell == this)
        return;
    if (m_previousBackgroundColor.isValid()) {
        restore();
        m_allowFeedback = false;
    }
}

void PVLTouchBarButtonCell::restore()
{
    if (!m_previousBackgroundColor.isValid())
        return;
    const QColor saved = m_previousBackgroundColor;
    // Emptied before the repaint, so isHighlighted is already false when the button updates.
    m_previousBackgroundColor = QColor();
    setBackgroundColor(saved == QColor(Qt::transparent) ? QColor() : saved);
}
