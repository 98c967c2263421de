#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

// One picture button of a ThinButtonBar: a plain record made once with all its values.
class ThinButton
{
public:
    enum State : quint32
    {
        Normal = 0,
        PointerOver = 1,
        Pressed = 2
    };

    ThinButton(const QImage& image, const QImage& alterImage, const QRectF& frame, quint32 tag, const QString& tooltip)
        : m_image(image), m_alterImage(alterImage), m_frame(frame), m_tag(tag), m_tooltip(tooltip)
    { }

    // Shown while the pointer is over the button or it is pressed.
    QImage image() const { return m_image; }
    // Shown in the normal state.
    QImage alterImage() const { return m_alterImage; }
    QRectF frame() const { return m_frame; }
    quint32 tag() const { return m_tag; }
    QString tooltip() const { return m_tooltip; }
    quint32 state() const { return m_state; }
    void setState(quint32 state) { m_state = state; }
    bool hitAtPoint(const QPointF& point) const { return m_frame.contains(point); }

private:
    QImage m_image;
    QImage m_alterImage;
    QRectF m_frame;
    quint32 m_tag = 0;
    QString m_tooltip;
    quint32 m_state = Normal;
};

// A light strip of picture buttons without bezels, with a soft shadow, that brighten
// under the pointer. The buttons are drawn and hit-tested by the bar itself; a press and
// release on the same button emits clickedAtButton.
class ThinButtonBar : public QWidget
{
    Q_OBJECT
public:
    explicit ThinButtonBar(QWidget* parent = nullptr);

    // Appends a button of two named pictures scaled to 40 points high, 2 points after
    // the previous one; the bar grows to hold it.
    void addButtonWithImageResource(const QString& imageResource, const QString& alterImageResource, quint32 tag,
                                    const QString& tooltip);
    // A copy of the picture scaled to the height of newSize (its width is not used);
    // a null image (and the log line "Invalid Image") for a null picture.
    static QImage imageResize(const QImage& image, const QSizeF& newSize);

    const QList<ThinButton>& buttons() const { return m_buttons; }
    // The button under the pointer at the last press, or null.
    const ThinButton* pushedButton() const;

    // Gives state to every button under point (in bar coordinates) and Normal to the
    // others; returns the index of the last button hit, or -1.
    int changeState(quint32 state, const QPointF& point);
    // The tooltip of the first button under point; "non" when there is none.
    QString viewStringForToolTip(const QPointF& point) const;
    // Moves the bar to the point rounded down to whole points.
    void setFrameOrigin(const QPointF& origin);

    QSize sizeHint() const override;

signals:
    void clickedAtButton(ThinButtonBar* bar, quint32 tag);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<ThinButton> m_buttons;
    double m_offsetX = 0;
    int m_pushed = -1;
};
