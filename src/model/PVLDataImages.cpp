// Stand-in pictures of the vocabulary's image names: each name's glyph drawn as a
// template image (dark on transparent, or light for pictures shown on dark HUDs).

#include "model/PVLData.h"

#include "model/PVLDataTables.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMutex>
#include <QPainter>

namespace pvl {

namespace {

constexpr int kPixelHeight = 60;

QImage renderGlyph(const vocab::ImageGlyphEntry& entry)
{
    const QString glyph = QString::fromUtf8(entry.glyph);
    QFont font;
    font.setPixelSize(kPixelHeight * 2 / 3);
    const QFontMetricsF metrics(font);
    const int width = std::max(kPixelHeight, int(std::ceil(metrics.horizontalAdvance(glyph))) + 8);
    QImage image(width, kPixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(entry.light ? Qt::white : Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, glyph);
    painter.end();
    image.setText(QStringLiteral("name"), QString::fromLatin1(entry.name));
    return image;
}

} // namespace

QImage PVLData::imageNamed(const QString& name)
{
    // Drawing text needs the GUI application (fonts); without one there is no picture.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QImage();
    static QMutex mutex;
    static QHash<QString, QImage> cache;
    QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    for (const vocab::ImageGlyphEntry& e : vocab::imageGlyphs()) {
        if (name == QLatin1String(e.name)) {
            const QImage image = renderGlyph(e);
            cache.insert(name, image);
            return image;
        }
    }
    return QImage();
}

} // namespace pvl
