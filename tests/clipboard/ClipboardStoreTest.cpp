// The clipboard history store: insertion with previews, the list queries, expiry, the
// stored form of the items, and the renderers of a clip with their file bounds.

#include "ClipboardTestSupport.h"

#include "clipboard/PVLClipFiles.h"
#include "clipboard/PVLPasteboardItemCoding.h"
#include "platform/archive/Archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using pvl::Pasteboard;
using pvl::PasteboardItem;
using pvl::PasteboardItems;

// Drives a store on the fixture's virtual clock and data folder and checks what it hands back. A
// test opens the store with openStore, inserts clips with addClip, whose second argument is an age
// in seconds, and compares the preview texts of the two lists or asks a clip for its string, rich
// text, image or path. Where the stored form matters, the store is dropped and opened again, so
// that the answers come from the file and not from memory. updateCount runs on through a test
// until the test resets it.
class ClipboardStoreTest : public ClipboardStoreFixture
{
protected:
    // A path as clips show it: the home folder as "~" (temporary files are in the test's home).
    QString inHome(const QString& path) const
    {
        // The cut below relies on this prefix: with a home of /h, /h/x.txt becomes ~/x.txt, the
        // slash being kept. An ASSERT could not stand here, since it returns without a value.
        EXPECT_TRUE(path.startsWith(homePath() + "/"));
        return "~" + path.mid(homePath().size());
    }
};

TEST_F(ClipboardStoreTest, InsertedClipsListNewestFirstWithTrimmedPreviews)
{
    openStore();
    ASSERT_TRUE(store->isStoreLoaded());
    EXPECT_EQ(completions, 1);
    addClip(text("  first\n"), 30);
    addClip(text("third"), 10);
    const PVLClipPtr second = addClip(text("second"), 20);
    // The clips go in out of date order, with ages 30, 10, 20 and 5, so a list kept in order of
    // insertion would fail the comparison below.
    const PVLClipPtr again = addClip(text("third"), 5);
    EXPECT_EQ(updateCount, 4);
    EXPECT_EQ(previews(store->lastClippings(10)), QStringList({"third", "third", "second", "first"}));
    // The same content twice is two clips.
    EXPECT_NE(store->lastClippings(10)[0]->uuid, store->lastClippings(10)[1]->uuid);
    EXPECT_EQ(again->uuid.size(), 36);
    // A live clip is the very object the lists hand out.
    EXPECT_EQ(store->lastClippings(10)[2], second);
    EXPECT_EQ(second->copiedFrom, "org.example.editor");
    EXPECT_FALSE(second->modified);
}

TEST_F(ClipboardStoreTest, CountsLimitBothListsAndZeroAnswersNothing)
{
    openStore();
    // Ages fall as i rises: favourite 4 is 96 seconds old and the newest, yet older than the
    // ordinary clips at 50 to 39 seconds. Ordinary clips slipping into the favourites would thus
    // show first.
    for (int i = 0; i < 5; ++i)
        addClip(text(QStringLiteral("favourite %1").arg(i)), 100 - i, true);
    for (int i = 0; i < 12; ++i)
        addClip(text(QStringLiteral("clip %1").arg(i)), 50 - i);
    struct Case
    {
        bool favourites;
        qint64 count;
        QStringList expected;
    } cases[] = {
        {false, 0, {}},
        {true, 0, {}},
        {true, 3, {"favourite 4", "favourite 3", "favourite 2"}},
        {true, 10, {"favourite 4", "favourite 3", "favourite 2", "favourite 1", "favourite 0"}},
        {false, 1, {"clip 11"}},
        {false,
         10,
         {"clip 11", "clip 10", "clip 9", "clip 8", "clip 7", "clip 6", "clip 5", "clip 4", "clip 3", "clip 2"}},
        {false, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.favourites << " " << c.count);
        EXPECT_EQ(previews(c.favourites ? store->favoriteClippings(c.count) : store->lastClippings(c.count)),
                  c.expected);
    }
}

TEST_F(ClipboardStoreTest, ExpiryDeletesOldOrdinaryClipsAndKeepsFavourites)
{
    struct Case
    {
        // Fractions count: 0.5 is 12 hours, which keeps the clip of six hours and drops the one of
        // eighteen; 1.5 is 36 hours and keeps both. Zero and an unset key drop the three ordinary
        // clips alike.
        QVariant days; // invalid: the key is not set
        QStringList kept;
        // One notification covers a whole sweep, whether it deletes one clip or three; none comes
        // when nothing was old enough.
        int updates;
    } cases[] = {
        {0, {"old favourite"}, 1},
        {QVariant(), {"old favourite"}, 1},
        {0.5, {"six hours", "old favourite"}, 1},
        {1.5, {"six hours", "eighteen hours", "old favourite"}, 1},
        {14, {"six hours", "eighteen hours", "three days", "old favourite"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days.toString().toStdString());
        openStore();
        // The cases share one data folder, so clips left by the case before, the favourite among
        // them, would be loaded again and double up in the lists.
        store->deleteAll();
        addClip(text("six hours"), 6 * 3600);
        addClip(text("eighteen hours"), 18 * 3600);
        addClip(text("three days"), 3 * 86400);
        addClip(text("old favourite"), 400 * 86400, true);
        defaults->setObject(PVLClipboardCoreData::kDaysToKeepHistoryKey, c.days);
        updateCount = 0;
        store->deleteTooOld();
        advance(0);
        EXPECT_EQ(previews(store->lastClippings(100) + store->favoriteClippings(100)), c.kept);
        EXPECT_EQ(updateCount, c.updates);
    }
}

TEST_F(ClipboardStoreTest, BeforeTheFileOpensClipsLiveInMemoryAndAreWrittenAfterwards)
{
    // Built by hand and not through openStore, which would let the clock turn and so open the file
    // before the first insertion.
    store = std::make_unique<PVLClipboardCoreData>();
    EXPECT_FALSE(store->isStoreLoaded());
    const PVLClipPtr early = addClip(text("early"), 100);
    EXPECT_EQ(previews(store->lastClippings(5)), QStringList{"early"});
    advance(0);
    ASSERT_TRUE(store->isStoreLoaded());
    EXPECT_EQ(previews(store->lastClippings(5)), QStringList{"early"});
    EXPECT_EQ(store->lastClippings(5).first(), early);
    EXPECT_EQ(early->pasteboardDumps(), text("early"));
    // Dropped before openStore builds the next one: the assignment there makes the new store
    // first, and two would then exist over the same folder.
    store.reset();
    openStore();
    EXPECT_EQ(previews(store->lastClippings(5)), QStringList{"early"});
}

TEST_F(ClipboardStoreTest, DeletingAndFavouritesReachTheFile)
{
    openStore();
    const PVLClipPtr a = addClip(text("a"), 3);
    const PVLClipPtr b = addClip(text("b"), 2);
    store->setFavorite(a, true);
    store->deleteClipping(b);
    // The test's own pointer keeps the deleted clip object alive, and whoever still holds it gets
    // empty answers, not the old content.
    EXPECT_TRUE(b->isDeleted());
    EXPECT_FALSE(b->pasteboardDumps());
    EXPECT_TRUE(b->stringForItem().isNull());
    store.reset();
    openStore();
    EXPECT_EQ(previews(store->favoriteClippings(5)), QStringList{"a"});
    EXPECT_TRUE(store->lastClippings(5).isEmpty());
    store->deleteAll();
    EXPECT_TRUE(store->favoriteClippings(5).isEmpty());
}

TEST_F(ClipboardStoreTest, ItemArchiveKeepsTypeOrderAndLeavesOutTypesWithoutData)
{
    PasteboardItem item;
    item.setDataForType("alpha", "A");
    // A null byte array keeps its place among the type names but gets no entry of its own, so
    // decoding gives back A and C and no B.
    item.setDataForType(QByteArray(), "B");
    // The length is passed because a C string would end at the leading zero byte and leave the
    // array empty.
    item.setDataForType(QByteArray("\x00\xff", 2), "C");
    const QByteArray archive = PVLPasteboardItemCoding::archivedItems({item, PasteboardItem()});
    // The stored tree keeps the layout: "PB" holding "PBTypes" and type -> bytes.
    const QVariantList root = pvl::Archive::unarchiveObjectWithData(archive).toList();
    ASSERT_EQ(root.size(), 2);
    const QVariantMap pb = root[0].toMap().value("PB").toMap();
    EXPECT_EQ(pb.value("PBTypes").toList(), QVariantList({"A", "B", "C"}));
    EXPECT_FALSE(pb.contains("B"));
    EXPECT_TRUE(root[1].toMap().value("PB").toMap().isEmpty());

    const auto decoded = PVLPasteboardItemCoding::unarchivedItems(archive);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2);
    EXPECT_EQ(decoded->at(0).types(), QStringList({"A", "C"}));
    EXPECT_EQ(decoded->at(0).dataForType("A"), "alpha");
    EXPECT_EQ(decoded->at(0).dataForType("C"), QByteArray("\x00\xff", 2));
    EXPECT_TRUE(decoded->at(1).types().isEmpty());
    // Four kinds of bad input: empty, a binary plist header with rubbish after it, raw bytes, and
    // a sound archive whose root is a map instead of the list of items.
    for (const QByteArray& bad : {QByteArray(), QByteArray("bplist00 damaged"), QByteArray("\x00\x01", 2),
                                  pvl::Archive::archivedDataWithRootObject(QVariantMap{{"PB", 1}})})
        EXPECT_FALSE(PVLPasteboardItemCoding::unarchivedItems(bad));
}

TEST_F(ClipboardStoreTest, UndecodablePayloadsRenderNothing)
{
    openStore();
    const PVLClipPtr none = store->addClippingWithDate(clock.currentDateTime(), std::nullopt, false, {}, false);
    EXPECT_EQ(none->previewText, "-");
    const PVLClipPtr empty = addClip({});
    EXPECT_EQ(empty->previewText, "-");
    EXPECT_TRUE(empty->previewImage.isNull());
    // The result is an optional, and it equals a plain value only when it holds one: an empty list
    // was stored, which is not the same as having no data.
    EXPECT_EQ(empty->pasteboardDumps(), PasteboardItems());
    for (const PVLClipPtr& clip : {none, empty}) {
        EXPECT_TRUE(clip->stringForItem().isNull());
        EXPECT_FALSE(clip->attributedStringForItem());
        EXPECT_TRUE(clip->imageForItem().isNull());
        EXPECT_TRUE(clip->filePathForItem().isNull());
    }
}

TEST_F(ClipboardStoreTest, PreviewsOfImagesFilesAndHTML)
{
    openStore();
    QTemporaryDir dir;
    // PNG only: no text, a thumbnail within 70 x 70 points.
    const PVLClipPtr picture = addClip(only(Pasteboard::kPNG, png(300, 150)));
    EXPECT_EQ(picture->previewText, "-");
    const QImage thumbnail = QImage::fromData(picture->previewImage);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_LE(thumbnail.width() / thumbnail.devicePixelRatio(), 70);
    EXPECT_LE(thumbnail.height() / thumbnail.devicePixelRatio(), 70);
    EXPECT_EQ(picture->imageForItem().size(), QSize(300, 150));
    // A damaged image gives no thumbnail and no image.
    const PVLClipPtr damaged = addClip(only(Pasteboard::kPNG, png(20, 20).left(40)));
    // The 40 bytes kept reach just past the PNG signature and header chunk, 8 + 25 = 33 bytes, so
    // the size can be read but the pixels cannot.
    EXPECT_TRUE(damaged->previewImage.isNull());
    EXPECT_TRUE(damaged->imageForItem().isNull());
    // A file URL only: the path as text (escapes as they are) and the file's icon.
    const QString path = dir.filePath("a b.bin");
    QFile(path).open(QIODevice::WriteOnly);
    const PVLClipPtr file = addClip(only(Pasteboard::kFileURL, fileURL(path)));
    EXPECT_EQ(file->previewText, QUrl::fromLocalFile(path).toEncoded().mid(7));
    EXPECT_FALSE(QImage::fromData(file->previewImage).isNull());
    // HTML only: no string, the parsed rich text.
    const PVLClipPtr html = addClip(only(Pasteboard::kHTML, "<p>Hello <b>bold</b> caf\xc3\xa9</p>"));
    EXPECT_TRUE(html->stringForItem().isNull());
    const auto rich = html->attributedStringForItem();
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->text, QString::fromUtf8("Hello bold caf\xc3\xa9"));
    bool sawBold = false;
    for (const auto& run : rich->runs)
        sawBold |= rich->text.mid(run.start, run.length) == "bold" && run.format.fontWeight() == QFont::Bold;
    EXPECT_TRUE(sawBold);
    // RTF only: the preview is its text; the clip's string too.
    const PVLClipPtr rtf = addClip(only(Pasteboard::kRTF, "{\\rtf1\\ansi {\\b Rich} text\\par}"));
    EXPECT_EQ(rtf->previewText, "Rich text");
    // The \par stays in the string as a newline, while the preview is trimmed.
    EXPECT_EQ(rtf->stringForItem(), "Rich text\n");
}

TEST_F(ClipboardStoreTest, HTMLNeverLoadsPicturesFromOutside)
{
    openStore();
    // A picture named by a path that would never end: the renderer answers at once.
    const PVLClipPtr html =
        addClip(only(Pasteboard::kHTML, "<p>x<img src=\"/dev/zero\"><img src=\"file:///dev/zero\"></p>"));
    const auto rich = html->attributedStringForItem();
    ASSERT_TRUE(rich);
    EXPECT_TRUE(rich->text.startsWith("x"));
}

// A file of exactly `size` bytes: text of "a", or a PNG padded with zeros.
QString fileOfSize(const QTemporaryDir& dir, const QString& name, qint64 size, bool image)
{
    QByteArray bytes = image ? ClipboardStoreFixture::png(4, 4) : QByteArray();
    // Zeros after the last PNG chunk do not spoil the picture, since a decoder stops at the end
    // chunk.
    bytes += QByteArray(size - bytes.size(), image ? '\0' : 'a');
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

TEST_F(ClipboardStoreTest, FileRenderersReadRegularFilesWithinTheirBounds)
{
    openStore();
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        qint64 size;
        bool image;
        // Both bounds are exclusive. Text is read up to 2047999 bytes and refused at 2048000, 2000
        // times 1024; images up to 20971519 and refused at 20971520, 20 times 1024 squared.
        // other.bin has the same content as small.txt and falls back because of its name alone.
        bool rendered; // the contents (text) or the picture (image) rather than the path / nothing
    } cases[] = {
        {"small.txt", 5, false, true},       {"limit.txt", 2047999, false, true}, {"over.txt", 2048000, false, false},
        {"limit.png", 20971519, true, true}, {"over.png", 20971520, true, false}, {"other.bin", 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fileOfSize(dir, c.name, c.size, c.image);
        const PVLClipPtr clip = addClip(only(Pasteboard::kFileURL, fileURL(path)));
        if (c.image) {
            EXPECT_EQ(clip->imageForItem().isNull(), !c.rendered);
        } else {
            const QString shown = clip->stringForItem();
            EXPECT_EQ(shown.size() == c.size && shown.startsWith("aaaa"), c.rendered);
            if (!c.rendered) {
                EXPECT_EQ(shown, inHome(path));
            }
        }
    }
}

TEST_F(ClipboardStoreTest, SpecialMissingAndBadFilesFallBackWithoutBlocking)
{
    openStore();
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.txt");
    const QString fifoImage = dir.filePath("pipe.png");
    const QString fifoRich = dir.filePath("pipe.rtf");
    // Opening a pipe for reading waits until someone writes, and nobody does here, so a renderer
    // that opened it in the ordinary way would hang the test. The three extensions lead to the
    // text, image and rich text renderers.
    for (const QString& path : {fifo, fifoImage, fifoRich})
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const QString badUTF8 = dir.filePath("bad.txt");
    QFile bad(badUTF8);
    bad.open(QIODevice::WriteOnly);
    // The bytes ff and fe cannot occur in UTF-8. The whole file is refused for them; the sound
    // "ok" in front is not shown.
    bad.write("ok\xff\xfe");
    // The QFile lives to the end of the test, so without closing it the bytes might still sit in
    // its buffer when the clip is read.
    bad.close();
    const QString missing = dir.filePath("missing.txt");
    for (const QString& path : {fifo, badUTF8, missing}) {
        SCOPED_TRACE(path.toStdString());
        const PVLClipPtr clip = addClip(only(Pasteboard::kFileURL, fileURL(path)));
        EXPECT_EQ(clip->stringForItem(), inHome(path));
    }
    const PVLClipPtr image = addClip(only(Pasteboard::kFileURL, fileURL(fifoImage)));
    // Images and rich text have no path to fall back on, so the answer is empty.
    EXPECT_TRUE(image->imageForItem().isNull());
    const PVLClipPtr rich = addClip(only(Pasteboard::kFileURL, fileURL(fifoRich)));
    EXPECT_FALSE(rich->attributedStringForItem());
}

TEST_F(ClipboardStoreTest, FilePathsAbbreviateTheHomeFolder)
{
    openStore();
    // The percent sign is encoded as %25 in the URL and stays so in the shown path. The test
    // creates neither file, so the path comes from the URL alone.
    const PVLClipPtr inHome = addClip(only(Pasteboard::kFileURL, fileURL(homePath() + "/notes/x%y.bin")));
    EXPECT_EQ(inHome->filePathForItem(), "~/notes/x%25y.bin");
    const PVLClipPtr elsewhere = addClip(only(Pasteboard::kFileURL, "file:///etc//hosts.bin"));
    EXPECT_EQ(elsewhere->filePathForItem(), "/etc/hosts.bin");
}

TEST_F(ClipboardStoreTest, ClosingTheWindowDropsDecodedItems)
{
    openStore();
    const PVLClipPtr clip = addClip(text("cached"));
    EXPECT_EQ(clip->stringForItem(), "cached");
    // Reading the string has decoded the stored items and left them here; after the window closes,
    // the next read has to decode them again.
    EXPECT_TRUE(clip->tempPasteboardItems);
    center.post(PVLClipboardCoreData::kClosedNotification);
    EXPECT_FALSE(clip->tempPasteboardItems);
    EXPECT_EQ(clip->stringForItem(), "cached");
}

} // namespace
