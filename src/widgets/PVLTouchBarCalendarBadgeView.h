#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// The overlay of a calendar date button: the weekday name in small letters along the top
// edge and, when the day has items, a small red capsule with their number along the
// bottom edge. Clicks and touches pass through it to the button beneath.
class PVLTouchBarCalendarBadgeView : public QWidget
{
    Q_OBJECT
public:
    explicit PVLTouchBarCalendarBadgeView(QWidget* parent = nullptr);

    QString badge() const { return m_badge; }
    // Empty: no capsule. Redraws the view.
    void setBadge(const QString& badge);
    QString day() const { return m_day; }
    // Shown at the next redraw.
    void setDay(const QString& day) { m_day = day; }
    QColor textColor() const { return m_textColor; }
    // Invalid: white. Shown at the next redraw.
    void setTextColor(const QColor& color) { m_textColor = color; }

    // The capsule's widening for a badge of that many characters: 2 → 5, 3 → 10, 4 → 15,
    // otherwise 0 (a circle).
    static double capsuleWidening(const QString& badge);
    // The capsule in a view of that size (origin top left, the capsule at the bottom).
    static QRectF capsuleRect(const QString& badge, const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_badge;
    QString m_day;
    QColor m_textColor;
};
