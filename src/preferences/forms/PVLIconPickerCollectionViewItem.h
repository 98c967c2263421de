#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

// One icon of the icon picker's grid: an image view that shows the icon scaled into the
// item keeping its aspect ratio. A click selects the item.
class PVLIconPickerCollectionViewItem : public QWidget
{
    Q_OBJECT
public:
    explicit PVLIconPickerCollectionViewItem(QWidget* parent = nullptr);

    QLabel* iconView() const { return m_iconView; }
    // The picture shown (null: an empty item).
    QImage image() const { return m_image; }
    void setImage(const QImage& image);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImage();

    QLabel* m_iconView = nullptr;
    QImage m_image;
};
