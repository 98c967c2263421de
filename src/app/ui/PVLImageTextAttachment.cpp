/*
 * Shows icons inside a QTextDocument as object characters. format() packs the picture and its two
 * numbers into a character format, and fromFormat() rebuilds the attachment from it. The
 * document's layout asks the handler for the size of the box in the line and later has it draw the
 * icon there; both calls start from the format, so the handler keeps no state. registerHandler()
 * must have run on a document before its icons can appear.
 */
#include "app/ui/PVLImageTextAttachment.h"

#include "app/ui/PVLImageHelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace {

// Lays out and draws the icon characters of one document.
class AttachmentHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        return PVLImageTextAttachment::fromFormat(format).intrinsicSize();
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override
    {
        const PVLImageTextAttachment a = PVLImageTextAttachment::fromFormat(format);
        // The painter belongs to the layout, so the settings changed here are put back afterwards.
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setOpacity(1.0);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(a.imageRectInObjectRect(rect), a.image());
        painter->restore();
    }
};

} // namespace

PVLImageTextAttachment::PVLImageTextAttachment(const QImage& image, double andVerticalOffset, double andIconHeight)
    : m_image(image), m_verticalOffset(andVerticalOffset), m_iconHeight(andIconHeight)
{ }

QRectF PVLImageTextAttachment::attachmentBoundsForTextContainer() const
{
    const QSizeF size = PVLImageHelpers::pointSize(m_image);
    // A 32 x 32 point picture with icon height 16 gets k = 0.5; one 12 points high keeps k = 1.
    const double k = size.height() > m_iconHeight && size.height() > 0 ? m_iconHeight / size.height() : 1.0;
    return QRectF(0, m_verticalOffset, size.width() * k, size.height() * k);
}

QTextCharFormat PVLImageTextAttachment::format() const
{
    QTextCharFormat f;
    f.setObjectType(ObjectType);
    f.setProperty(ImageProperty, QVariant::fromValue(m_image));
    f.setProperty(VerticalOffsetProperty, m_verticalOffset);
    f.setProperty(IconHeightProperty, m_iconHeight);
    return f;
}

PVLImageTextAttachment PVLImageTextAttachment::fromFormat(const QTextFormat& format)
{
    PVLImageTextAttachment a;
    a.m_image = format.property(ImageProperty).value<QImage>();
    a.m_verticalOffset = format.doubleProperty(VerticalOffsetProperty);
    a.m_iconHeight = format.doubleProperty(IconHeightProperty);
    return a;
}

void PVLImageTextAttachment::registerHandler(QTextDocument& document)
{
    // The document owns the handler and deletes it. The registration belongs to the current
    // layout, so a document given another layout needs it again.
    document.documentLayout()->registerHandler(ObjectType, new AttachmentHandler(&document));
}

// Text lines sit on the bottom of an inline object, so an icon moved up gets the offset
// as extra height above the baseline; one moved down is drawn below the baseline.
QSizeF PVLImageTextAttachment::intrinsicSize() const
{
    const QRectF bounds = attachmentBoundsForTextContainer();
    // Height 16 with offset 4 takes 20; with offset -3 it stays 16.
    return QSizeF(bounds.width(), bounds.height() + std::max(0.0, bounds.y()));
}

QRectF PVLImageTextAttachment::imageRectInObjectRect(const QRectF& rect) const
{
    const QRectF bounds = attachmentBoundsForTextContainer();
    // Flips the upward offset into the painter's downward y. With the box bottom at 100 and height
    // 16, offset 4 spans 80 to 96 and offset -3 spans 87 to 103.
    return QRectF(rect.left(), rect.bottom() - bounds.y() - bounds.height(), bounds.width(), bounds.height());
}

#include "PVLImageTextAttachment.moc"
