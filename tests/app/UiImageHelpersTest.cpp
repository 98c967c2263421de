/*
 * Checks the image and string helpers on pictures built in memory, on files the tests write below
 * the home path, and against the md5sum tool. Tables of cases pair a source with its expected
 * size, pixels or verdict. Sources are flat fills or a small grey square on a transparent ground,
 * so a size, a single pixel or a whole-image comparison settles a result. What the helpers encode
 * or save is read back through Qt's own readers before it is judged, so the written bytes are
 * tested too.
 */
#include "PvlTest.h"
#include "UiTestSupport.h"

#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLStringHelpers.h"
#include "platform/desktop/AppResolver.h"
#include "PvlRunTool.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QUrl>

using namespace PVLImageHelpers;

using UiTestSupport::filled;

namespace {

QImage decodePng(const QByteArray& data)
{
    // Data that is no PNG leaves the image null with size 0x0, which matches no expected size, so
    // a bad encoding shows up as a failed comparison.
    QImage image;
    image.loadFromData(data, "PNG");
    return image;
}

// A grey disc on a transparent ground: the typical template-like icon.
QImage greyIcon(QImage::Format format)
{
    // Painted in ARGB32 first and converted at the end: QPainter cannot paint on an indexed image,
    // and this way every format starts from the same picture.
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    // Without a pen the square fills columns 2 to 5 and rows 1 to 4. The pixel (3, 2) that the
    // grey scale test recolours must stay inside it.
    p.drawRect(2, 1, 4, 4);
    p.end();
    return image.convertToFormat(format);
}

} // namespace

class UiImageHelpers : public PvlTest
{ };

TEST_F(UiImageHelpers, ThumbnailKeepsMatchingImagesAndShrinksOthers)
{
    struct Case
    {
        QSize pixels;
        QRectF rect;
        bool allowSmaller;
        // True where the result must equal the source pixel for pixel; where false, only the size
        // is checked.
        bool ownData;
        QSize result;
    };
    // The longer side decides the scale and the other is rounded: 300x80 into 100x100 gives 80 / 3
    // = 26.7, so 27, and 2000x50 gives 2.5, so 3.
    const Case cases[] = {
        {{70, 70}, {0, 0, 70, 70}, false, true, {70, 70}},
        {{35, 35}, {0, 0, 70, 70}, false, true, {35, 35}}, // rectangle exactly twice the image
        {{100, 50}, {0, 0, 70, 70}, false, false, {70, 35}},
        {{30, 30}, {0, 0, 70, 70}, false, false, {30, 30}}, // never enlarged
        {{50, 100}, {5, 5, 70, 70}, false, false, {35, 70}}, // the origin plays no part
        {{60, 80}, {0, 0, 100, 100}, true, true, {60, 80}},
        {{100, 100}, {0, 0, 100, 100}, true, true, {100, 100}},
        {{300, 80}, {0, 0, 100, 100}, true, false, {100, 27}}, // one short side: still fitted
        {{2000, 50}, {0, 0, 100, 100}, true, false, {100, 3}},
        {{300, 120}, {0, 0, 100, 100}, true, false, {100, 40}},
    };
    for (const Case& c : cases) {
        QImage image = filled(c.pixels.width(), c.pixels.height(), QColor(10, 200, 30, 255));
        // One odd pixel, because a flat fill would look the same after being scaled or redrawn and
        // the comparison below would prove nothing.
        image.setPixelColor(0, 0, QColor(255, 0, 0));
        const QImage out = decodePng(thumbnailImage(image, c.rect, c.allowSmaller));
        EXPECT_EQ(out.size(), c.result) << c.pixels.width() << "x" << c.pixels.height();
        if (c.ownData) {
            // QImage's comparison includes the pixel format, and the PNG reader picks its own, so
            // the decoded image is brought back to the source's format first.
            EXPECT_EQ(out.convertToFormat(QImage::Format_ARGB32), image);
        }
    }
    // Called without a rectangle, the helper gives the size that a 70x70 box gives above.
    EXPECT_EQ(decodePng(thumbnailImageData(filled(100, 50, Qt::blue))).size(), QSize(70, 35));
    EXPECT_TRUE(thumbnailImageData(QImage()).isEmpty());
}

TEST_F(UiImageHelpers, ResizeDrawsAtTwicePixelsAndNeverEnlargesWithRatio)
{
    struct Case
    {
        QSize pixels;
        QSizeF target;
        bool keepRatio;
        QSizeF points;
    };
    // Sources are counted in pixels, targets in points. With the ratio kept, 100x300 into 60x60 is
    // scaled by 60 / 300 = 0.2 to 20x60 points. The 20x10 source stays at 20x10 points, even
    // though the result then has 40x20 pixels.
    const Case cases[] = {
        {{200, 100}, {50, 50}, true, {50, 25}},
        {{200, 100}, {50, 50}, false, {50, 50}},
        {{20, 10}, {50, 50}, true, {20, 10}},
        {{100, 300}, {60, 60}, true, {20, 60}},
    };
    for (const Case& c : cases) {
        const QImage out = resizedImage(filled(c.pixels.width(), c.pixels.height(), Qt::red), c.target, c.keepRatio);
        EXPECT_EQ(pointSize(out), c.points);
        EXPECT_EQ(out.size(), (c.points * 2).toSize());
        EXPECT_EQ(out.pixelColor(out.width() / 2, out.height() / 2), QColor(Qt::red));
    }
    EXPECT_TRUE(resizedImage(QImage(), {10, 10}, true).isNull());
}

// Every pixel layout is read correctly: indexed, 16-bit, premultiplied, padded rows.
TEST_F(UiImageHelpers, GrayScaleDetectionForEveryPixelFormat)
{
    QImage coloured = greyIcon(QImage::Format_ARGB32);
    // Green is off by a single step, 91 against 90, and that must already count as colour.
    coloured.setPixelColor(3, 2, QColor(90, 91, 90));
    QImage indexed = greyIcon(QImage::Format_Indexed8);
    struct Case
    {
        const char* name;
        QImage image;
        bool gray;
    };
    // Grey pixels alone do not decide: an opaque grey fill in a colour format is refused, while an
    // opaque fill in a grey format is accepted. The RGB888 case has rows of 3 x 3 = 9 bytes which
    // QImage pads to 12, so reading on without regard to the row length would hit padding.
    const Case cases[] = {
        {"grey icon on transparent ground", greyIcon(QImage::Format_ARGB32), true},
        {"premultiplied", greyIcon(QImage::Format_ARGB32_Premultiplied), true},
        {"16-bit samples", greyIcon(QImage::Format_RGBA64), true},
        {"4-bit samples", greyIcon(QImage::Format_ARGB4444_Premultiplied), true},
        {"byte-order RGBA", greyIcon(QImage::Format_RGBA8888), true},
        {"indexed", indexed, true},
        {"odd width, three-byte pixels", filled(3, 3, QColor(7, 7, 7), QImage::Format_RGB888), false},
        {"opaque grey", filled(8, 6, QColor(90, 90, 90)), false},
        {"one coloured pixel", coloured, false},
        {"grey format", filled(5, 5, QColor(30, 30, 30), QImage::Format_Grayscale8), true},
        {"16-bit grey format", filled(5, 5, QColor(30, 30, 30), QImage::Format_Grayscale16), true},
        {"no pixels", QImage(), false},
    };
    // Each case is copied because the check writes its verdict into the image it is given. The
    // second call therefore meets an image that already carries the first answer.
    for (Case c : cases) {
        EXPECT_EQ(isGrayScale(c.image), c.gray) << c.name;
        EXPECT_EQ(isGrayScale(c.image), c.gray) << c.name << " (cached)";
    }
    QImage image = greyIcon(QImage::Format_ARGB32);
    ASSERT_TRUE(isGrayScale(image));
    EXPECT_EQ(image.text(QStringLiteral("grayscale")), QStringLiteral("1"));
}

TEST_F(UiImageHelpers, Md5MatchesCoreutils)
{
    const QList<QString> inputs = {
        QString(),
        QStringLiteral("abc"),
        QStringLiteral("ünïcødé ➤ 😀"),
        QString(QStringLiteral("before") + QChar(0) + QStringLiteral("after")),
    };
    for (const QString& s : inputs) {
        QByteArray bytes = s.toUtf8();
        // The expected hash covers the text only up to its first NUL, so the last input counts as
        // "before". Without a NUL, indexOf gives -1 and the bytes stay whole.
        bytes.truncate(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'));
        const PvlToolRun md5sum = pvlRunTool(QStringLiteral("md5sum"), {}, bytes);
        ASSERT_TRUE(md5sum.ok()) << md5sum.describe();
        // md5sum prints the hash, blanks and then a file name; the part before the first blank is
        // the hash.
        const QString expected = md5sum.output().section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(PVLStringHelpers::md5(s), expected);
        EXPECT_EQ(expected.size(), 32);
    }
}

TEST_F(UiImageHelpers, XStringKeepsCharactersWhole)
{
    // Both samples are one visible character made of two UTF-16 units: a letter with a combining
    // accent, and a surrogate pair. Reversed unit by unit, the accent would land on another letter
    // and the pair would be broken.
    const QString accent = QStringLiteral("e\u0301");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(PVLStringHelpers::xString(QStringLiteral("abc")), QStringLiteral("cba"));
    EXPECT_EQ(PVLStringHelpers::xString(QStringLiteral("ab") + accent), accent + QStringLiteral("ba"));
    EXPECT_EQ(PVLStringHelpers::xString(smile + QStringLiteral("x")), QStringLiteral("x") + smile);
    EXPECT_EQ(PVLStringHelpers::xString(QString()), QString());
}

TEST_F(UiImageHelpers, DpiAndUnscaledBitmap)
{
    QImage retina = filled(40, 30, Qt::green);
    // At ratio 2 the 40x30 pixels stand for 20x15 points: the resolution doubles from 72 to 144,
    // and the unscaled bitmap has one pixel for each point.
    retina.setDevicePixelRatio(2);
    EXPECT_EQ(currentDPI(filled(40, 30, Qt::green)), 72.f);
    EXPECT_EQ(currentDPI(retina), 144.f);
    const QImage rep = unscaledBitmapImageRep(retina);
    EXPECT_EQ(rep.size(), QSize(20, 15));
    EXPECT_EQ(rep.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(rep.pixelColor(10, 7), QColor(Qt::green));
}

TEST_F(UiImageHelpers, SaveWritesHalfSizeFilesAndReportsFailure)
{
    // The test does not make these folders itself; the first save has to.
    const QString dir = homePath() + QStringLiteral("/shots/deeper");
    QImage normal = filled(100, 80, Qt::red);
    QImage retina = filled(200, 160, Qt::red);
    retina.setDevicePixelRatio(2);
    QImage plain = filled(30, 20, Qt::red);

    ASSERT_TRUE(saveAsImageType(normal, PVLBitmapImageFileType::PNG, true, dir + "/a.png"));
    EXPECT_EQ(QImageReader(dir + "/a.png").size(), QSize(50, 40));
    EXPECT_EQ(pointSize(normal), QSizeF(50, 40)); // the 72 DPI source keeps its halved size
    ASSERT_TRUE(saveAsImageType(retina, PVLBitmapImageFileType::JPEG, true, dir + "/b.jpg"));
    EXPECT_EQ(QImageReader(dir + "/b.jpg").size(), QSize(100, 80));
    ASSERT_TRUE(saveAsImageType(plain, PVLBitmapImageFileType::BMP, false, dir + "/c.bmp"));
    EXPECT_EQ(QImageReader(dir + "/c.bmp").size(), QSize(30, 20));

    // A plain file stands where the path needs a folder, so saving below it fails whatever rights
    // the user running the test has.
    QFile blocker(homePath() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(saveAsImageType(plain, PVLBitmapImageFileType::PNG, false, blocker.fileName() + "/x.png"));
    QImage none;
    EXPECT_FALSE(saveAsImageType(none, PVLBitmapImageFileType::PNG, false, dir + "/d.png"));
}

TEST_F(UiImageHelpers, AppIconsFallBackToQuestionMark)
{
    const QImage questionmark = imageNamed(QStringLiteral("questionmark"));
    ASSERT_FALSE(questionmark.isNull());
    EXPECT_FALSE(imageNamed(QStringLiteral("dummypic.png")).isNull());
    EXPECT_EQ(iconWithBundleIdentifier(QString()), questionmark);
    EXPECT_EQ(iconWithBundleIdentifier(QStringLiteral("org.example.Nothing")), questionmark);
    // The file manager's row on a desktop without one installed: a folder, no question.
    const QImage fileManager = iconWithBundleIdentifier(QLatin1String(pvl::AppResolver::kFileManagerIdentifier));
    EXPECT_FALSE(fileManager.isNull());
    EXPECT_NE(fileManager, questionmark);

    // An installed application: its desktop entry names the icon file.
    const QString iconPath = homePath() + QStringLiteral("/editor.png");
    ASSERT_TRUE(filled(16, 16, Qt::magenta).save(iconPath));
    const QString apps = homePath() + QStringLiteral("/.local/share/applications");
    // QFile creates no folders, so the path must exist before the entry is opened for writing.
    QDir().mkpath(apps);
    QFile entry(apps + QStringLiteral("/org.example.Editor.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The second group has an Icon key of its own. Only the one under [Desktop Entry] counts; a
    // reader that ignores groups would end up with "other".
    entry.write("[Desktop Entry]\nName=Editor\nIcon=" + iconPath.toUtf8() + "\n[Desktop Action new]\nIcon=other\n");
    entry.close();
    const QImage installed = iconWithBundleIdentifier(QStringLiteral("org.example.Editor"));
    EXPECT_EQ(installed.size(), QSize(16, 16));
    EXPECT_EQ(installed.pixelColor(3, 3), QColor(Qt::magenta));

    // Once the application is also reported as launched, its icon must still be found.
    desktop.launchApplication(
        {QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 42, QStringLiteral("/usr/bin/editor")});
    EXPECT_EQ(iconWithBundleIdentifier(QStringLiteral("org.example.Editor")).size(), QSize(16, 16));
}

TEST_F(UiImageHelpers, FilePreviewsFromUrlsAndPaths)
{
    const QString path = homePath() + QStringLiteral("/my picture.png");
    ASSERT_TRUE(filled(200, 100, Qt::cyan).save(path));
    const QString url = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    // Makes sure the blank really arrives encoded; otherwise the preview would not show that the
    // address is decoded to a path.
    ASSERT_TRUE(url.contains(QStringLiteral("%20")));
    const QImage preview = imageWithPreviewOfFileAtPath(url, QSizeF(64, 64), true);
    EXPECT_EQ(preview.size(), QSize(64, 32));

    QFile text(homePath() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    // A file that is no picture still gets some image; the empty path at the end gives a null one.
    EXPECT_FALSE(imageWithPreviewOfFileAtPath(text.fileName(), QSizeF(32, 32), true).isNull());
    EXPECT_FALSE(imageWithPreviewOfFileAtPath(path, QSizeF(32, 32), false).isNull());
    EXPECT_TRUE(imageWithPreviewOfFileAtPath(QString(), QSizeF(32, 32), true).isNull());
}
