/*
 * An image well that takes its picture from paste, drag and drop or setImage, and clears it on
 * Delete or Backspace. The full-size image is kept in m_image, and the label shows only a copy
 * scaled to fit. User edits emit imageChanged after the new image is in place, while setImage
 * alone stays silent, so a form can load a value without causing a change report.
 */
#include "preferences/forms/PVLEditableImageView.h"

#include "platform/pasteboard/Pasteboard.h"
#include "preferences/forms/PVLUntrustedImage.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPixmap>

PVLEditableImageView::PVLEditableImageView(QWidget* parent) : QLabel(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
}

void PVLEditableImageView::setImage(const QImage& image)
{
    m_image = image;
    showImage();
}

void PVLEditableImageView::showImage()
{
    if (m_image.isNull()) {
        clear();
        return;
    }
    // Scaling starts from the kept image each time, so repeated resizing does not lose quality:
    // 400 x 200 in a 100 x 100 well shows as 100 x 50. The lower bound of 1 x 1 avoids scaling to
    // an empty size before the well has been laid out.
    const QSize room = contentsRect().size().expandedTo(QSize(1, 1));
    setPixmap(QPixmap::fromImage(m_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PVLEditableImageView::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showImage();
}

bool PVLEditableImageView::paste()
{
    const QImage image = PVLUntrustedImage::fromPasteboard(pvl::generalPasteboard());
    if (image.isNull())
        return false;
    setImage(image);
    emit imageChanged();
    return true;
}

// Emits imageChanged even when the well was already empty.
void PVLEditableImageView::deleteImage()
{
    setImage(QImage());
    emit imageChanged();
}

namespace {

bool isEditKey(const QKeyEvent* event)
{
    return event->matches(QKeySequence::Paste) || event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
}

} // namespace

bool PVLEditableImageView::event(QEvent* event)
{
    // Paste and delete belong to the focused well, not to the window's menu shortcuts.
    if (event->type() == QEvent::ShortcutOverride && isEditKey(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which
        // keyPressEvent then handles, instead of triggering a matching shortcut.
        event->accept();
        return true;
    }
    return QLabel::event(event);
}

void PVLEditableImageView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deleteImage();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void PVLEditableImageView::dragEnterEvent(QDragEnterEvent* event)
{
    // This only asks whether the data may hold an image; dropEvent reads it and can still refuse
    // the drop, leaving the current image untouched.
    if (PVLUntrustedImage::mayHoldImage(event->mimeData()))
        event->acceptProposedAction();
}

void PVLEditableImageView::dropEvent(QDropEvent* event)
{
    const QImage image = PVLUntrustedImage::fromMimeData(event->mimeData());
    if (image.isNull()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setImage(image);
    emit imageChanged();
}
