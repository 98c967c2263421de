/*
 * Checks the helpers for rich text, inline icons, paths and controls. The text tests send one rich
 * document through the whole chain: document to attributed string, to archive bytes, back to a
 * string and into a new document, with comparisons along the way. The same kind of archive is also
 * read by a separate process, which reports what it found as JSON. The remaining tests compare
 * icon sizes, stroked pixels, scaled points, tree selection and button colours with values worked
 * out by hand.
 */
#include "PvlTest.h"
#include "UiTestSupport.h"

#include "app/ui/PVLAttributedString.h"
#include "app/ui/PVLBezierPathHelpers.h"
#include "app/ui/PVLControlHelpers.h"
#include "app/ui/PVLImageTextAttachment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>

using UiTestSupport::filled;

namespace {

// A document with what users put into descriptions and texts to paste: fonts, colours,
// a link, an aligned paragraph, an empty paragraph, an inline picture and an icon.
void fillRichDocument(QTextDocument& doc)
{
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(200, 10, 20));
    bold.setFontPointSize(17.5);
    c.insertText(QStringLiteral("Bold red "), bold);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/a?b=c"));
    link.setFontUnderline(true);
    c.insertText(QStringLiteral("link ➤ 😀"), link);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setTopMargin(4);
    c.insertBlock(centred);
    c.insertText(QStringLiteral("centred, plain"));
    // A block inserted without a format takes over the current one, so these two paragraphs are
    // centred as well. The first stays empty, and the second receives the pictures, which makes
    // four paragraphs in all.
    c.insertBlock();
    c.insertBlock();
    // The resource name must equal the name in the image format below, since the document finds
    // the picture's pixels by that name.
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic")), filled(4, 3, Qt::blue));
    QTextImageFormat image;
    image.setName(QStringLiteral("pic"));
    c.insertImage(image);
    // The icon stands in the text as one object replacement character, and its picture, offset and
    // height travel in that character's format.
    c.insertText(QString(QChar::ObjectReplacementCharacter),
                 PVLImageTextAttachment(filled(32, 32, Qt::green), -2, 16).format());
    c.insertText(QStringLiteral(" end"));
}

} // namespace

class UiTextAndPathHelpers : public PvlTest
{ };

TEST_F(UiTextAndPathHelpers, AttributedStringSurvivesArchiveWithoutLoss)
{
    QTextDocument doc;
    fillRichDocument(doc);
    const PVLAttributedString original = PVLAttributedString::fromDocument(doc);
    ASSERT_EQ(original.paragraphs.size(), 4);
    // Only the named picture is counted. The icon belongs to the format of its run and is read
    // back from there further down.
    ASSERT_EQ(original.images.size(), 1);

    const QByteArray data = AttributedStringCoderHelper::encodeAttributedString(original);
    const std::optional<PVLAttributedString> decoded =
        AttributedStringCoderHelper::decodeAttributedStringFromData(data);
    // The decoder reports failure through an empty optional, so this must hold before the value is
    // dereferenced.
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, original);

    QTextDocument rebuilt;
    decoded->toDocument(rebuilt);
    // Comparing two attributed strings cannot show what was already dropped when the document was
    // read. Comparing the HTML with that of the source document can.
    EXPECT_EQ(rebuilt.toHtml(), doc.toHtml());
    EXPECT_EQ(PVLAttributedString::fromDocument(rebuilt), original);

    // The closing " end" is the last run, which puts the icon in the one before it.
    const PVLImageTextAttachment icon =
        PVLImageTextAttachment::fromFormat(decoded->runs.at(decoded->runs.size() - 2).format);
    EXPECT_EQ(icon.verticalOffset(), -2);
    EXPECT_EQ(icon.iconHeight(), 16);
    EXPECT_EQ(icon.image().pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(UiTextAndPathHelpers, AttributedStringCoderRefusesOtherData)
{
    // A null string encodes to empty bytes, and empty bytes decode to no value, so absence
    // survives the round trip without turning into an empty text.
    EXPECT_TRUE(AttributedStringCoderHelper::encodeAttributedString(nullptr).isEmpty());
    EXPECT_FALSE(AttributedStringCoderHelper::decodeAttributedStringFromData({}).has_value());
    EXPECT_FALSE(AttributedStringCoderHelper::decodeAttributedStringFromData("{\\rtf1 junk}").has_value());

    // A string without runs or paragraphs decodes to the same plain text.
    const PVLAttributedString plain(QStringLiteral("two\nlines"));
    const auto back = AttributedStringCoderHelper::decodeAttributedStringFromData(
        AttributedStringCoderHelper::encodeAttributedString(plain));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, plain);
    QTextDocument doc;
    back->toDocument(doc);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("two\nlines"));
    // The newline in the plain text becomes a paragraph break, giving two blocks.
    EXPECT_EQ(doc.blockCount(), 2);

    // Runs outside the text are damage, not a string.
    PVLAttributedString broken(QStringLiteral("abc"));
    // The text has only three characters, so a run given as 2 and 5 reaches past its end. The
    // whole string is refused rather than shortened to fit.
    broken.runs.append({2, 5, QTextCharFormat()});
    EXPECT_FALSE(AttributedStringCoderHelper::decodeAttributedStringFromData(
                     AttributedStringCoderHelper::encodeAttributedString(broken))
                     .has_value());
}

// Stored text is read back by a later run of the program, which has not used a text
// format before it reads: a process of its own reads what this one stored.
TEST_F(UiTextAndPathHelpers, StoredTextDecodesInAFreshProcess)
{
    QTextDocument doc;
    fillRichDocument(doc);
    const PVLAttributedString original = PVLAttributedString::fromDocument(doc);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("text.archive"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AttributedStringCoderHelper::encodeAttributedString(original));
    // Closing writes out buffered data, so the other process finds the complete archive when it
    // opens the path.
    file.close();

    QProcess probe;
    // The probe's path comes from a macro, which must expand to a string literal for
    // QStringLiteral to accept it.
    probe.start(QStringLiteral(PVL_STORED_TEXT_PROBE), {path});
    // This also fails when the probe cannot be started. The exit code is meaningful only once the
    // process has finished.
    ASSERT_TRUE(probe.waitForFinished(60000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QJsonObject read = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    EXPECT_EQ(read.value("text").toString(), original.text);
    const QJsonArray runs = read.value("runs").toArray();
    // The sizes are compared before any element is used, so a short answer stops the test here.
    ASSERT_EQ(runs.size(), original.runs.size());
    const QJsonObject first = runs.first().toObject();
    EXPECT_TRUE(first.value("bold").toBool());
    EXPECT_EQ(first.value("size").toDouble(), 17.5);
    EXPECT_EQ(first.value("colour").toString(), QColor(200, 10, 20).name());
    const QJsonArray paragraphs = read.value("paragraphs").toArray();
    ASSERT_EQ(paragraphs.size(), original.paragraphs.size());
    // Paragraph 1 is the centred one, and its alignment is reported as the integer value of the Qt
    // flag.
    EXPECT_EQ(paragraphs.at(1).toInt(), int(Qt::AlignHCenter));
}

TEST_F(UiTextAndPathHelpers, AttachmentBoundsShrinkButNeverEnlarge)
{
    // The expected rectangle starts at x 0 with the offset as its y. The picture is scaled to the
    // icon height only when it is taller: 40 x 20 at height 10 becomes 20 x 10, while 12 x 12 at
    // height 16 keeps its size.
    struct Case
    {
        QSize pixels;
        double offset;
        double iconHeight;
        QRectF bounds;
    };
    const Case cases[] = {
        {{32, 32}, -3, 16, {0, -3, 16, 16}},
        {{40, 20}, 2, 10, {0, 2, 20, 10}},
        {{12, 12}, 0, 16, {0, 0, 12, 12}},
    };
    for (const Case& c : cases) {
        const PVLImageTextAttachment a(filled(c.pixels.width(), c.pixels.height(), Qt::red), c.offset, c.iconHeight);
        EXPECT_EQ(a.attachmentBoundsForTextContainer(), c.bounds);
    }
    // Moved up: the offset adds height above the baseline; moved down: drawn below it.
    const PVLImageTextAttachment up(filled(10, 10, Qt::red), 4, 10);
    // An offset of 4 raises the height to 10 + 4 = 14, with the picture in the top 10 points and
    // the gap below it.
    EXPECT_EQ(up.intrinsicSize(), QSizeF(10, 14));
    EXPECT_EQ(up.imageRectInObjectRect(QRectF(5, 0, 10, 14)), QRectF(5, 0, 10, 10));
    const PVLImageTextAttachment down(filled(10, 10, Qt::red), -3, 10);
    EXPECT_EQ(down.intrinsicSize(), QSizeF(10, 10));
    // A downward offset adds no height, so the picture covers y 3 to 13 and extends past the
    // 10-point object rectangle.
    EXPECT_EQ(down.imageRectInObjectRect(QRectF(5, 0, 10, 10)), QRectF(5, 3, 10, 10));
}

TEST_F(UiTextAndPathHelpers, AttachmentsDrawInsideDocuments)
{
    QTextDocument doc;
    // The document's layout needs a handler for this custom object type before it can measure or
    // draw the icon.
    PVLImageTextAttachment::registerHandler(doc);
    QTextCursor c(&doc);
    c.insertText(QString(QChar::ObjectReplacementCharacter),
                 PVLImageTextAttachment(filled(40, 40, Qt::red), 0, 20).format());
    QImage canvas = filled(60, 60, Qt::white);
    QPainter p(&canvas);
    doc.drawContents(&p);
    p.end();
    // The width is the 20-point icon plus the document's margins on both sides, still below the
    // picture's 40 pixels.
    EXPECT_EQ(doc.size().width() < 40, true); // shown 20 points wide, not 40
    int red = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            red += canvas.pixelColor(x, y) == QColor(Qt::red);
    // At 20 x 20 the icon covers at most 400 pixels. The lower limit allows for edge pixels
    // blended with white, which do not count as pure red.
    EXPECT_GT(red, 300);
    EXPECT_LE(red, 400);
}

TEST_F(UiTextAndPathHelpers, StrokeInsideStaysInsideThePath)
{
    // Each call paints on a fresh white picture, so results can be compared with a blank one. A
    // null clip rectangle means no clipping.
    auto render = [](const QPainterPath& path, qreal width, const QRectF& clip) {
        QImage image = filled(40, 40, Qt::white);
        QPainter p(&image);
        p.setPen(QPen(Qt::black, width));
        PVLBezierPathHelpers::strokeInsideWithinRect(p, path, clip);
        EXPECT_EQ(p.pen().widthF(), width); // the painter is left as it was
        // The painter has to finish before the image it paints on is returned.
        p.end();
        return image;
    };
    QPainterPath square;
    square.addRect(10, 10, 20, 20);
    const QImage inside = render(square, 2, QRectF());
    // The left edge is at x 10, so a stroke of 2 kept inside fills columns 10 and 11. An ordinary
    // centred stroke would fill 9 and 10 instead.
    EXPECT_EQ(inside.pixelColor(10, 20), QColor(Qt::black)); // on the edge, inside
    EXPECT_EQ(inside.pixelColor(11, 20), QColor(Qt::black)); // the full width inside
    EXPECT_EQ(inside.pixelColor(9, 20), QColor(Qt::white)); // nothing outside
    EXPECT_EQ(inside.pixelColor(20, 20), QColor(Qt::white)); // the middle stays empty
    // The clip ends at y 15, so the left edge is painted at y 12 but not at y 20.
    const QImage clipped = render(square, 2, QRectF(0, 0, 40, 15));
    EXPECT_EQ(clipped.pixelColor(10, 12), QColor(Qt::black));
    EXPECT_EQ(clipped.pixelColor(10, 20), QColor(Qt::white));
    EXPECT_EQ(render(QPainterPath(), 2, {}), filled(40, 40, Qt::white));
    // An extremely thin stroke draws nothing, even on a path that has an area.
    EXPECT_EQ(render(square, 0.05, {}), filled(40, 40, Qt::white));
}

TEST_F(UiTextAndPathHelpers, ScaleAboutAPointLeavesTheSourceAlone)
{
    QPainterPath path;
    path.moveTo(10, 10);
    path.lineTo(20, 30);
    const QPainterPath scaled = PVLBezierPathHelpers::scale(path, 2, QPointF(10, 10));
    EXPECT_EQ(scaled.elementAt(0), QPointF(10, 10));
    // Each coordinate moves away from the fixed point: 10 + (20 - 10) x 2 = 30 and 10 + (30 - 10)
    // x 2 = 50. Without a given point the scaling is about the origin, so (20, 30) at 0.5 becomes
    // (10, 15).
    EXPECT_EQ(scaled.elementAt(1), QPointF(30, 50));
    EXPECT_EQ(PVLBezierPathHelpers::scale(path, 0.5f).elementAt(1), QPointF(10, 15));
    EXPECT_EQ(path.elementAt(1), QPointF(20, 30));
}

TEST_F(UiTextAndPathHelpers, SelectItemRevealsItAndSelectsItAlone)
{
    QStandardItemModel model;
    auto* outer = new QStandardItem(QStringLiteral("group"));
    auto* inner = new QStandardItem(QStringLiteral("subgroup"));
    auto* leaf = new QStandardItem(QStringLiteral("trigger"));
    auto* other = new QStandardItem(QStringLiteral("other"));
    inner->appendRow(leaf);
    outer->appendRow(inner);
    model.appendRow(outer);
    model.appendRow(other);
    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Another row is selected first, in a mode that allows several, so the test can tell replacing
    // the selection from adding to it.
    view.selectionModel()->select(other->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    PVLControlHelpers::selectItem(view, leaf->index());
    // The leaf lies two levels down, and both of its ancestors must be open for it to be visible.
    EXPECT_TRUE(view.isExpanded(outer->index()));
    EXPECT_TRUE(view.isExpanded(inner->index()));
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{leaf->index()});

    // An invalid index is ignored and leaves the selection as it was; it does not clear it.
    PVLControlHelpers::selectItem(view, QModelIndex());
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{leaf->index()});
}

TEST_F(UiTextAndPathHelpers, ButtonTextColour)
{
    QPushButton button(QStringLiteral("Go"));
    // Until a colour is set, the answer comes from the button's palette.
    EXPECT_EQ(PVLControlHelpers::textColor(button), button.palette().color(QPalette::ButtonText));
    PVLControlHelpers::setTextColor(button, QColor(1, 2, 3));
    EXPECT_EQ(PVLControlHelpers::textColor(button), QColor(1, 2, 3));
}
