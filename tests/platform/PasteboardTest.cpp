// The pasteboard's items, its save and restore with the Microsoft filter and the
// transient mark, and the table of types and X targets.

#include "PvlTest.h"

#include "platform/pasteboard/Pasteboard.h"
#include "platform/pasteboard/PasteboardTypes.h"
#include "platform/sim/SimPasteboard.h"

namespace {

using pvl::Pasteboard;
using pvl::PasteboardItem;
using pvl::PasteboardItems;

// Gives each test a simulated pasteboard of its own. Which app is frontmost matters because save()
// filters the types by it, so tests of the filter first choose an app with bringToFront().
class PasteboardTest : public PvlTest
{
protected:
    // Makes an app with that identifier frontmost.
    void bringToFront(const QString& bundleIdentifier)
    {
        // The pid is raised before use, so the first app gets 101 and launching the same
        // identifier again, as the Microsoft cases do, counts as a new process.
        desktop.launchApplication({bundleIdentifier, bundleIdentifier, ++pid});
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(desktop.activateApplication(pid));
    }
    qint64 pid = 100;
    pvl::SimPasteboard pasteboard;
};

// Two items of a plain text, an HTML and a private type each, the second with a
// Microsoft-style dynamic type.
PasteboardItems twoItemsOfThreeTypes()
{
    // The private type's bytes start with a zero, which would end a C string at once, so the
    // length 3 is given explicitly.
    return {
        PasteboardItem{{Pasteboard::kPlainText, "one"},
                       {Pasteboard::kHTML, "<b>one</b>"},
                       {"com.example.private", QByteArray("\x00\x01\xff", 3)}},
        PasteboardItem{{Pasteboard::kRTF, "{\\rtf1 two}"}, {"dyn.ah62d4rv4gu8y", "d"}, {Pasteboard::kPNG, "\x89PNG"}}};
}

TEST_F(PasteboardTest, SaveCopiesEveryItemAndTypeInOrder)
{
    pasteboard.writeObjects(twoItemsOfThreeTypes());
    PasteboardItems saved = pasteboard.save();
    // Item equality covers the types, their order and their data, so this one comparison checks
    // the whole copy.
    EXPECT_EQ(saved, twoItemsOfThreeTypes());
    // Detached: a later write leaves the copy alone, and restore puts back exactly it.
    pasteboard.setString("other");
    EXPECT_EQ(saved, twoItemsOfThreeTypes());
    const qint64 before = pasteboard.changeCount();
    pasteboard.restore(saved);
    EXPECT_EQ(pasteboard.pasteboardItems(), twoItemsOfThreeTypes());
    // Restoring is a write like any other: the change count must move on even though the contents
    // are older ones.
    EXPECT_GT(pasteboard.changeCount(), before);
}

TEST_F(PasteboardTest, MicrosoftAppsCopyOnlyTheirTextFormsUnlessSwitchedOff)
{
    const QStringList allTypes = {
        Pasteboard::kPlainText,          Pasteboard::kHTML,   Pasteboard::kRTF, Pasteboard::kUTF16Text,
        Pasteboard::kTraditionalMacText, "dyn.ah62d4rv4gu8y", Pasteboard::kPNG, Pasteboard::kTransientType};
    PasteboardItem item;
    // Each type's data is its own name, so data filed under the wrong type shows up when it is
    // read back below.
    for (const QString& type : allTypes)
        item.setDataForType(type.toUtf8(), type);
    // The forms a filtered save keeps, in the order they have on the item. Plain text, PNG and the
    // transient mark drop out.
    const QStringList textForms = {Pasteboard::kHTML, Pasteboard::kRTF, Pasteboard::kUTF16Text,
                                   Pasteboard::kTraditionalMacText, "dyn.ah62d4rv4gu8y"};
    // The identifier's prefix alone does not decide: the two VSCode identifiers also begin with
    // "com.microsoft." and yet keep every type. Switching the filter off gives Word the full list
    // as well.
    struct Case
    {
        const char* app;
        bool filterOff;
        QStringList expected;
    } cases[] = {
        {"com.microsoft.Word", false, textForms},  {"com.microsoft.Excel", false, textForms},
        {"com.microsoft.VSCode", false, allTypes}, {"com.microsoft.VSCodeInsiders", false, allTypes},
        {"com.microsoft.Word", true, allTypes},    {"org.gnome.TextEditor", false, allTypes},
    };
    // One write serves all the cases, because the filter works on the copy that save() makes and
    // leaves the board itself whole.
    pasteboard.writeObjects({item});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app);
        bringToFront(c.app);
        // Written for every case, false included, so that the row that switches the filter off
        // does not affect the row after it.
        defaults->setBool(Pasteboard::kDisableMicrosoftFilterKey, c.filterOff);
        const PasteboardItems saved = pasteboard.save();
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(saved.first().types(), c.expected);
        for (const QString& type : c.expected)
            EXPECT_EQ(saved.first().dataForType(type), type.toUtf8());
    }
}

TEST_F(PasteboardTest, TheFrontmostAppComesFromTheInstalledSource)
{
    bringToFront("org.gnome.TextEditor");
    // The installed source wins over the desktop: the text editor is in front, but the source
    // answers Word, so the plain text is filtered out.
    Pasteboard::setFrontmostAppSource([] { return QStringLiteral("com.microsoft.Word"); });
    pasteboard.writeObjects({PasteboardItem{{Pasteboard::kPlainText, "a"}, {Pasteboard::kHTML, "<i>a</i>"}}});
    EXPECT_EQ(pasteboard.save().first().types(), QStringList{Pasteboard::kHTML});
    // An empty function brings back the desktop's answer. The source is static and would otherwise
    // stay in force for later tests.
    Pasteboard::setFrontmostAppSource({});
    EXPECT_EQ(pasteboard.save().first().types(), QStringList({Pasteboard::kPlainText, Pasteboard::kHTML}));
}

TEST_F(PasteboardTest, RestoreTransientMarksEveryItemAndCountsOneChange)
{
    pasteboard.writeObjects(twoItemsOfThreeTypes());
    // Not const, since restoreTransient() writes the mark into the items it is given.
    PasteboardItems saved = pasteboard.save();
    pasteboard.setString("borrowed");
    const qint64 before = pasteboard.changeCount();
    pasteboard.restoreTransient(saved);
    // Both items go onto the board in one write, so someone watching the change count sees a
    // single step.
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    const PasteboardItems now = pasteboard.pasteboardItems();
    ASSERT_EQ(now.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The given items carry the mark afterwards too.
        EXPECT_EQ(saved[i].stringForType(Pasteboard::kTransientType), "PVL");
        EXPECT_EQ(now[i], saved[i]);
        // Each item started with three types. The mark must come after them, so the first three
        // are still the original list.
        EXPECT_EQ(now[i].types().mid(0, 3), twoItemsOfThreeTypes()[i].types());
    }
    EXPECT_EQ(pasteboard.stringForType(Pasteboard::kTransientType), "PVL");
}

TEST_F(PasteboardTest, RestoringNothingLeavesTheBoardEmptyAndReadsAnswerNothing)
{
    pasteboard.setString("x");
    pasteboard.restore({});
    EXPECT_TRUE(pasteboard.pasteboardItems().isEmpty());
    // Null, not merely empty: an empty board has no string at all, which callers can tell from a
    // copied empty string.
    EXPECT_TRUE(pasteboard.string().isNull());
    EXPECT_TRUE(pasteboard.dataForType(Pasteboard::kHTML).isNull());
    EXPECT_TRUE(pasteboard.types().isEmpty());
    const qint64 count = pasteboard.clearContents();
    EXPECT_EQ(count, pasteboard.changeCount());
}

TEST_F(PasteboardTest, ItemsKeepTypeOrderAndEmptyDataApartFromMissingData)
{
    // Two kinds of nothing: QByteArray("", 0) is empty but not null and counts as data, while
    // QByteArray() is null and stands for a type without data.
    PasteboardItem item{{"b", "2"}, {"a", "1"}, {"empty", QByteArray("", 0)}, {"listed", QByteArray()}};
    // Setting a type that is already there replaces its data in place, so "b" stays first and now
    // reads "3".
    item.setDataForType("3", "b");
    EXPECT_EQ(item.types(), QStringList({"b", "a", "empty", "listed"}));
    EXPECT_EQ(item.dataForType("b"), "3");
    EXPECT_FALSE(item.dataForType("empty").isNull());
    EXPECT_TRUE(item.dataForType("empty").isEmpty());
    // A type listed without data reads as nothing, and save leaves it out.
    EXPECT_TRUE(item.hasType("listed"));
    EXPECT_TRUE(item.dataForType("listed").isNull());
    pasteboard.writeObjects({item});
    EXPECT_EQ(pasteboard.save().first().types(), QStringList({"b", "a", "empty"}));
    EXPECT_TRUE(item.dataForType("missing").isNull());
    EXPECT_TRUE(item.stringForType("missing").isNull());
    // Bad UTF-8 reads with replacement characters, never fails.
    item.setDataForType(QByteArray("ok\xff\xfe", 4), Pasteboard::kPlainText);
    // Only the valid start is pinned down, not how many replacement characters follow it.
    EXPECT_TRUE(item.stringForType(Pasteboard::kPlainText).startsWith("ok"));
}

TEST(PasteboardTypesTest, TypesAndTargetsMapBothWays)
{
    using namespace pvl::PasteboardTypes;
    // A type and its X targets in the order they are offered. The last two rows have no target of
    // their own and pass through unchanged in both directions, even with a space in the name.
    struct Row
    {
        const char* type;
        QStringList targets;
    } rows[] = {
        {Pasteboard::kPlainText, {"text/plain;charset=utf-8", "UTF8_STRING"}},
        {Pasteboard::kHTML, {"text/html"}},
        {Pasteboard::kRTF, {"text/rtf"}},
        {Pasteboard::kPNG, {"image/png"}},
        {Pasteboard::kTIFF, {"image/tiff"}},
        {Pasteboard::kFileURL, {"text/uri-list"}},
        {Pasteboard::kPDF, {"application/pdf"}},
        {"PVLDragType", {"application/x-pvl-dragtype"}},
        {Pasteboard::kTransientType, {Pasteboard::kTransientType}},
        {"application/x-odd type", {"application/x-odd type"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // Lists are compared, so the order of the targets counts too. The loop below then checks
        // that each target leads back to the same type, including the capitals that the
        // PVLDragType target has lost.
        EXPECT_EQ(targetsForType(row.type), row.targets);
        for (const QString& target : row.targets)
            EXPECT_EQ(typeForTarget(target), row.type);
    }
    // This mapping goes one way: bare "text/plain" is understood when read but is not among the
    // targets offered for plain text.
    EXPECT_EQ(typeForTarget("text/plain"), Pasteboard::kPlainText);
    // STRING and TEXT count as protocol targets here, while UTF8_STRING must not, because it
    // carries the plain text.
    for (const char* target : {"TARGETS", "TIMESTAMP", "MULTIPLE", "STRING", "TEXT"})
        EXPECT_TRUE(isProtocolTarget(target)) << target;
    EXPECT_FALSE(isProtocolTarget("text/html"));
    EXPECT_FALSE(isProtocolTarget("UTF8_STRING"));
}

} // namespace
