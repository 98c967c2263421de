#pragma once

#include <QImage>
#include <QLabel>

// An editable image view (a well): it takes a picture dropped on it or pasted into it
// (the general pasteboard) and gives it up on Delete or Backspace; each such change
// replaces its picture and emits imageChanged(). Dropped and pasted data is decoded as
// untrusted input; what is no picture is refused and changes nothing.
class PVLEditableImageView : public QLabel
{
    Q_OBJECT
public:
    explicit PVLEditableImageView(QWidget* parent = nullptr);

    QImage image() const { return m_image; }
    // Shows the picture (null: empty) without emitting anything.
    void setImage(const QImage& image);

    // What a paste does: the pasteboard's first picture, when it has one, replaces the
    // picture; whether it did.
    bool paste();
    // What Delete does: empties the well.
    void deleteImage();

signals:
    void imageChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImage();

    QImage m_image;
};
