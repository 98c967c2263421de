// The pictures of triggers and actions: a theme's icon where the theme has a fitting one,
// else the program's own vector picture (also when the theme lacks the named icon); the
// vector application icon; and text fitted into a box.

#include "IconThemeFixture.h"

#include "app/ui/PVLFittedText.h"
#include "app/ui/PVLIconCatalogue.h"
#include "app/ui/PVLImageHelpers.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QPainter>

namespace {

TEST_F(IconThemeTest, AThemesFittingIconComesFirstElseTheOwnPicture)
{
    struct Case
    {
        QStringList themeHas;
        const char* name;
        bool themed;
    };
    const Case cases[] = {
        {{"audio-volume-high"}, "124-SoundHigh@2x", true},
        {{"audio-volume-high"}, "124-SoundHigh@2x.png", true},
        {{}, "124-SoundHigh@2x", false},
        // The theme lacks the better name but has the second.
        {{"help-browser"}, "245-QuestionCircle@2x.png", true},
        // A name that no themed icon fits is always the program's own.
        {{"audio-volume-high", "left"}, "left", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useTheme(c.themeHas);
        const QImage shown = PVLIconCatalogue::image(PVLIconCatalogue::icon(c.name), QSize(24, 24), 1);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.pixelColor(12, 12) == QColor(Qt::magenta), c.themed);
    }
    EXPECT_EQ(PVLIconCatalogue::plainName("124-SoundHigh@2x.png"), "124-SoundHigh");
    EXPECT_EQ(PVLIconCatalogue::themeNames("245-QuestionCircle@2x"), QStringList({"help-contents", "help-browser"}));
}

TEST_F(IconThemeTest, TheApplicationIconAndOwnPicturesAreVectorDrawn)
{
    // A drawing has no pixel sizes of its own (a raster icon lists its image's): it is
    // drawn anew, sharp, at whatever size a scaled screen asks for.
    const QIcon raster(QStringLiteral(":/images/questionmark.png"));
    ASSERT_FALSE(raster.availableSizes().isEmpty());
    for (const QIcon& icon : {PVLIconCatalogue::applicationIcon(), PVLIconCatalogue::icon("mouseicon@2x")}) {
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(icon.availableSizes().isEmpty());
        EXPECT_EQ(icon.pixmap(512, 512).size(), QSize(512, 512));
    }
    // Drawn light for the dark appearance: the own picture's dark grey lines turn light.
    const QIcon mouse = PVLIconCatalogue::icon("mouseicon@2x");
    const QImage dark = PVLIconCatalogue::forDarkAppearance(mouse, "mouseicon@2x").pixmap(48, 48).toImage();
    int light = 0, darkLines = 0;
    for (int y = 0; y < dark.height(); ++y)
        for (int x = 0; x < dark.width(); ++x)
            if (qAlpha(dark.pixel(x, y)) == 255)
                (qGray(dark.pixel(x, y)) > 160 ? light : darkLines)++;
    EXPECT_GT(light, 20);
    EXPECT_EQ(darkLines, 0);
}

// ---- fitted text

TEST(FittedText, WrappedIntoTheBoxAndElidedWhereItEnds)
{
    QFont font;
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    const double line = metrics.lineSpacing();
    const QString title = QStringLiteral("Execute Terminal Command (Async, non-blocking)");
    const QString huge = QStringLiteral("word ").repeated(200);
    struct Case
    {
        QString text;
        double width;
        double height;
        int lines;
        bool elided;
    };
    const Case cases[] = {
        {title, 1000, line * 3, 1, false},
        {title, metrics.horizontalAdvance(title) / 2 + 20, line * 2.5, 2, false},
        {title, metrics.horizontalAdvance(title) / 3 + 10, line * 2.5, 2, true},
        {huge, 150, line * 3.9, 3, true},
        {huge, 150, line * 0.4, 1, true}, // less than a line: still one, elided
        {QStringLiteral("Averyveryveryveryverylongwordwithoutanyspace"), 60, line * 2, 2, true},
        {QStringLiteral("   "), 100, line, 0, false},
        {QString(), 100, line, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(30).toStdString() + " " + std::to_string(c.width));
        const QStringList lines = PVLFittedText::lines(c.text, font, c.width, c.height);
        ASSERT_EQ(lines.size(), c.lines);
        for (const QString& l : lines)
            EXPECT_LE(metrics.horizontalAdvance(l), c.width + 0.5) << l.toStdString();
        if (!lines.isEmpty()) {
            EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.elided);
        }
    }
    // Drawn, it stays inside its box.
    QImage canvas(300, 100, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRectF box(10, 10, 150, line * 2);
    const double drawn = PVLFittedText::draw(painter, box, huge, Qt::AlignTop);
    painter.end();
    EXPECT_DOUBLE_EQ(drawn, line * 2);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qGray(canvas.pixel(x, y)) < 128) {
                EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(QPointF(x, y))) << x << "," << y;
            }
}

} // namespace
