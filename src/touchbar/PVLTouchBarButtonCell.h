#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"

#include <QColor>
#include <QObject>
#include <QPointF>

class Gesture;
class PVLTouchBarButton;

// The touch side of a bar button: a touch highlights the button (its background lifted
// halfway to white) and, 0.06 s later unless the finger moved, plays the haptic pulse of
// the user default "PVLTouchBarHapticFeedback"; sliding near the button's edge takes the
// highlight away; lifting the finger anywhere sends the action. Only the most recently
// touched button stays highlighted ("PVLRevertHighlight" between the cells).
class PVLTouchBarButtonCell : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kRevertHighlight = "PVLRevertHighlight";
    static constexpr double kFeedbackDelay = 0.06;

    explicit PVLTouchBarButtonCell(PVLTouchBarButton& button);
    ~PVLTouchBarButtonCell() override;

    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& c) { m_titleColor = c; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& c);
    QColor previousBackgroundColor() const { return m_previousBackgroundColor; }
    bool allowFeedback() const { return m_allowFeedback; }
    bool isHighlighted() const { return m_previousBackgroundColor.isValid(); }
    Gesture* representedObject() const { return m_representedObject; }
    void setRepresentedObject(Gesture* g) { m_representedObject = g; }

    // Positions in the button's coordinates.
    void touchBeganAt(const QPointF& at);
    void touchMovedFrom(const QPointF& from, const QPointF& to);
    void touchEndedAt(const QPointF& at);
    void touchCancelledAt(const QPointF& at);
    void revertHighlight(const void* touchedCell);

private:
    // Puts the saved background back and forgets it.
    void restore();

    PVLTouchBarButton& m_button;
    QColor m_titleColor;
    QColor m_backgroundColor;
    QColor m_previousBackgroundColor;
    bool m_allowFeedback = false;
    Gesture* m_representedObject = nullptr;
    pvl::Timer m_feedback;
    pvl::ScopedObserver m_revertObserver;
};
