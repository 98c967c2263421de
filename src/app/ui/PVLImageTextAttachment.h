#pragma once

#include <QImage>
#include <QRectF>
#include <QTextCharFormat>

class QTextDocument;

// An icon inside text (trigger descriptions, Touch Bar titles): the picture is shown at
// most iconHeight points high (shrunk, never enlarged) and moved up from the baseline by
// verticalOffset points (down when negative).
//
// In a document the icon is one object character whose format is format(); documents
// that show such icons call registerHandler() once. The format keeps the picture and both
// numbers, so the icon survives an attributed-string archive.
class PVLImageTextAttachment
{
public:
    static constexpr int ObjectType = QTextFormat::UserObject + 11;
    enum Property
    {
        ImageProperty = QTextFormat::UserProperty + 110,
        VerticalOffsetProperty,
        IconHeightProperty
    };

    PVLImageTextAttachment(const QImage& image, double andVerticalOffset, double andIconHeight);

    QImage image() const { return m_image; }
    double verticalOffset() const { return m_verticalOffset; }
    double iconHeight() const { return m_iconHeight; }

    // (0, verticalOffset, w * k, h * k) for a picture of w x h points, where k shrinks a
    // picture taller than iconHeight to that height. The y grows upwards from the baseline.
    QRectF attachmentBoundsForTextContainer() const;

    // The character format of this icon, to insert as an object character.
    QTextCharFormat format() const;
    static PVLImageTextAttachment fromFormat(const QTextFormat& format);
    // Lets the document lay out and draw the icons of its object characters.
    static void registerHandler(QTextDocument& document);

    // The size the icon takes in a line, and where it is drawn within that box.
    QSizeF intrinsicSize() const;
    QRectF imageRectInObjectRect(const QRectF& rect) const;

private:
    PVLImageTextAttachment() = default;

    QImage m_image;
    double m_verticalOffset = 0;
    double m_iconHeight = 0;
};
