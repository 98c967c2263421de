#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class Gesture;

// A button on the bar: a rounded background with an image and a title. It carries a
// tag and the trigger it stands for (its represented object); a click reports the
// button. Template images are drawn in the bar's text colour (white), others as they are.
class PVLTouchBarButton : public QWidget
{
    Q_OBJECT
public:
    // Which corners the radius applies to: all, the two left or the two right ones.
    enum Corners : qint64 { AllCorners = 0, LeftCorners = 1, RightCorners = 2 };

    explicit PVLTouchBarButton(QWidget* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image, bool isTemplate);
    bool imageIsTemplate() const { return m_imageIsTemplate; }
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QColor bezelColor() const { return m_bezelColor; }
    void setBezelColor(const QColor& c);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& c);
    double cornerRadius() const { return m_cornerRadius; }
    qint64 cornersApplied() const { return m_corners; }
    void setCornerRadius(double radius, qint64 applyTo);
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    Gesture* representedObject() const { return m_representedObject; }
    void setRepresentedObject(Gesture* g) { m_representedObject = g; }

    // Fits the width to the title (and image) as now set.
    void adjustFrameForAttributedTitle();

    QSize sizeHint() const override;

signals:
    void clicked(PVLTouchBarButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    bool m_imageIsTemplate = false;
    QString m_title;
    QColor m_bezelColor;
    QColor m_backgroundColor;
    double m_cornerRadius = 6;
    qint64 m_corners = AllCorners;
    qint64 m_tag = 0;
    Gesture* m_representedObject = nullptr;
    bool m_pressed = false;
};
