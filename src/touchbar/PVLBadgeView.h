#pragma once

#include <QWidget>

// The Dock's badge on an item (an unread count and the like): a red pill at the top
// right of the view with the text in white, as plain text. Touches pass through it to
// the button beneath.
class PVLBadgeView : public QWidget
{
    Q_OBJECT
public:
    explicit PVLBadgeView(QWidget* parent = nullptr);

    QString badge() const { return m_badge; }
    void setBadge(const QString& badge);
    // The pill's extra width beyond 10 points for a text of that many characters: 5 per
    // character from the second, and for five or more as much as the text needs.
    static double extraWidth(const QString& badge);
    // The pill's rectangle in a view of that size (origin top left).
    static QRectF pillRect(const QString& badge, const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_badge;
};
