/*
 * Values go through the archiver and back, and what returns is compared in type as well as in
 * content. The property-list reader and writer serve as a second way in: they show what an archive
 * looks like from outside, and they build damaged archives that the archiver would not write
 * itself. The last test leaves the archiver aside and feeds hand-made binary and XML lists to the
 * parser. Failure is reported through an ok flag, so the tests preset that flag to the opposite of
 * what they expect.
 */
#include "platform/archive/Archive.h"
#include "platform/plist/PropertyList.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTextCharFormat>
#include <QTimeZone>
#include <QTransform>

#include <gtest/gtest.h>

using namespace pvl;

namespace {

QVariant roundTrip(const QVariant& v, bool* ok = nullptr)
{
    QString error;
    // An archive that fails to be made is recorded with its error text but does not stop the test;
    // the empty data is still read, so the caller's own checks fail too.
    const QByteArray data = Archive::archivedDataWithRootObject(v, &error);
    EXPECT_FALSE(data.isEmpty()) << error.toStdString();
    return Archive::unarchiveObjectWithData(data, ok);
}

QPainterPath samplePath()
{
    // The path mixes a closed outline of a line and a curve with a second subpath, and sets the
    // fill rule that is not Qt's default, so a rule that got lost would show as a difference.
    QPainterPath p;
    p.moveTo(1.5, 2.25);
    p.lineTo(10, 20);
    p.cubicTo(11, 12, 13, 14, 15.125, 16);
    p.closeSubpath();
    p.addEllipse(QRectF(0, 0, 3, 4));
    p.setFillRule(Qt::WindingFill);
    return p;
}

} // namespace

// Every value kind comes back with its own type and an equal value.
TEST(Archive, KeepsTypeAndValueOfEveryKind)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(13.5);
    font.setBold(true);
    font.setUnderline(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);

    QLinearGradient gradient(0, 0, 10, 0);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, QColor(0, 0, 255, 128));
    QPen pen(QBrush(gradient), 2.5, Qt::DashDotLine, Qt::RoundCap, Qt::BevelJoin);

    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30, 40));
    // One pixel differs from the fill, so an image rebuilt from a single colour or with its rows
    // mixed up would not compare equal.
    image.setPixelColor(1, 1, QColor(200, 100, 50, 255));

    QTextCharFormat format;
    format.setForeground(QColor(1, 2, 3));
    format.setFontWeight(QFont::DemiBold);
    format.setFontFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Serif")});
    format.setAnchorHref(QStringLiteral("https://example.org/#x"));

    // Several numbers need their exact type to survive: -5'000'000'000 does not fit in 32 bits,
    // 4'000'000'000 is beyond a signed int, and 18'000'000'000'000'000'000 is beyond a signed
    // 64-bit integer. The byte array starts with a NUL, so its length is given, and the second
    // symbol in the text takes a surrogate pair in UTF-16.
    const QList<QVariant> values = {
        QString::fromUtf8("text with \xE2\x9E\xA4 and \xF0\x9F\x98\x80"),
        true,
        qint64(-5'000'000'000),
        3.25,
        QByteArray("\x00\x01\xff", 3),
        QDateTime(QDate(2024, 2, 29), QTime(12, 30, 15, 250), Qt::UTC),
        QDateTime(QDate(2024, 2, 29), QTime(12, 30), QTimeZone(3600)),
        int(42),
        uint(4'000'000'000u),
        float(0.1f),
        quint64(18'000'000'000'000'000'000ull),
        QStringList{QStringLiteral("a"), QString()},
        QVariant::fromValue(QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.4f)),
        QVariant::fromValue(QColor::fromHsv(120, 200, 100)),
        QVariant::fromValue(font),
        QVariant::fromValue(QBrush(gradient)),
        QVariant::fromValue(pen),
        QVariant::fromValue(image),
        QVariant::fromValue(samplePath()),
        QPointF(1.5, -2),
        QRectF(1, 2, 3, 4.5),
        QSizeF(7, 8),
        QVariant::fromValue(QPolygonF({QPointF(0, 0), QPointF(1, 1)})),
        QVariant::fromValue(QTransform::fromScale(2, 3)),
        QVariant::fromValue(format),
    };
    for (const QVariant& v : values) {
        bool ok = false;
        const QVariant back = roundTrip(v, &ok);
        EXPECT_TRUE(ok) << v.typeName();
        // The type is checked apart from the value because QVariant compares numbers across types:
        // an int 42 that came back as a qint64 42 would still count as equal.
        EXPECT_EQ(back.metaType(), v.metaType()) << v.typeName();
        if (v.metaType() ==
            QMetaType::fromType<QTextCharFormat>()) // its == depends on the order properties were set in
            EXPECT_EQ(back.value<QTextCharFormat>().properties(), format.properties());
        else
            EXPECT_EQ(back, v) << v.typeName();
    }
}

// Containers nest in each other here, with empty values inside both a list and a map, and with
// user keys spelled like the archive's own.
TEST(Archive, KeepsTreesWithNilsAndReservedKeys)
{
    QVariantHash hash;
    hash.insert(QStringLiteral("n"), int(7));
    QVariantMap inner;
    inner.insert(QStringLiteral("$class"), QStringLiteral("QColor")); // a user key, not a tag
    inner.insert(QStringLiteral("$data"), QByteArray("not a colour"));
    QVariantMap tree;
    tree.insert(QStringLiteral("list"),
                QVariantList{1, QVariant(), QStringLiteral("x"), QVariantList{QVariant::fromValue(QColor(Qt::red))}});
    tree.insert(QStringLiteral("hash"), hash);
    tree.insert(QStringLiteral("inner"), inner);
    tree.insert(QStringLiteral("nil"), QVariant());

    bool ok = false;
    const QVariantMap back = roundTrip(tree, &ok).toMap();
    ASSERT_TRUE(ok);
    EXPECT_EQ(back, tree);
    // A hash and a map can hold the same entries, so the container's own type is checked as well.
    EXPECT_EQ(back.value(QStringLiteral("hash")).metaType().id(), QMetaType::QVariantHash);
    EXPECT_FALSE(back.value(QStringLiteral("nil")).isValid());
    // Looking up an absent key also gives an invalid value; only contains() tells a stored nil
    // from an entry that was dropped.
    EXPECT_TRUE(back.contains(QStringLiteral("nil")));
    EXPECT_EQ(back.value(QStringLiteral("inner")).toMap(), inner);

    // A nil root reads as nil, successfully.
    ok = false;
    // An invalid result is also what a failed read returns, so here the flag alone separates a nil
    // root from an error.
    EXPECT_FALSE(roundTrip(QVariant(), &ok).isValid());
    EXPECT_TRUE(ok);
}

// Plain values stay plain: any property-list reader sees the tree.
TEST(Archive, PlainValuesAreReadableAsPropertyList)
{
    QVariantMap tree{{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("n"), qint64(3)}};
    // The archive is read by the property-list parser alone, which shows the envelope: a map with
    // the archiver's name and, under its own key, the tree without any tags around its strings and
    // integers.
    const QVariant top = PropertyList::parse(Archive::archivedDataWithRootObject(tree));
    EXPECT_EQ(top.toMap().value(QStringLiteral("$archiver")).toString(), QStringLiteral("PVLArchive"));
    EXPECT_EQ(top.toMap().value(QStringLiteral("$root")).toMap(), tree);
}

TEST(Archive, RefusesWhatItCannotStoreOrRead)
{
    QString error;
    int dummy = 0;
    // A raw pointer has no stored form. The result is empty data, and the error names the type
    // that was refused.
    EXPECT_TRUE(Archive::archivedDataWithRootObject(QVariant::fromValue(static_cast<void*>(&dummy)), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("void*"))) << error.toStdString();

    // Builds the envelope by hand around a given root, so the cases below differ from a readable
    // archive in their root alone.
    auto wrap = [](const QVariant& root) {
        QVariantMap top{{QStringLiteral("$archiver"), QStringLiteral("PVLArchive")},
                        {QStringLiteral("$version"), qint64(1)},
                        {QStringLiteral("$root"), root}};
        return PropertyList::serialize(top);
    };
    QByteArray truncatedColour;
    {
        const QByteArray good = Archive::archivedDataWithRootObject(QVariant::fromValue(QColor(Qt::blue)));
        const QVariantMap root = PropertyList::parse(good).toMap().value(QStringLiteral("$root")).toMap();
        QVariantMap damaged = root;
        // The colour keeps its class tag but only the first 3 bytes of its data, so the type is
        // known and the contents run out.
        damaged.insert(QStringLiteral("$data"), root.value(QStringLiteral("$data")).toByteArray().left(3));
        truncatedColour = wrap(damaged);
    }
    // The cases go from the outside in: no data, data that is no property list, a list without the
    // archiver's name, an unknown class, a number whose value is text, and the cut colour.
    const QList<QByteArray> bad = {
        {},
        QByteArray("plain junk"),
        PropertyList::serialize(QVariantMap{{QStringLiteral("$root"), 1}}),
        wrap(QVariantMap{{QStringLiteral("$class"), QStringLiteral("NoSuchType")},
                         {QStringLiteral("$data"), QByteArray("x")}}),
        wrap(QVariantMap{{QStringLiteral("$class"), QStringLiteral("int")},
                         {QStringLiteral("$value"), QStringLiteral("not a number")}}),
        truncatedColour,
    };
    for (const QByteArray& data : bad) {
        // The flag starts as true, so a reader that returned early without writing it would be
        // noticed.
        bool ok = true;
        QString message;
        EXPECT_FALSE(Archive::unarchiveObjectWithData(data, &ok, &message).isValid());
        EXPECT_FALSE(ok);
        EXPECT_FALSE(message.isEmpty());
    }
}

// Property lists that libplist would read with an assertion that ends the program: a text
// with a NUL character (as a value or as a dictionary key, binary or XML) and a
// dictionary key of another kind than text; and what would lead the reader outside the
// data or deep into the stack. Refused, the program goes on.
TEST(PropertyListInput, RefusesTextsWithNulAndKeysThatAreNoText)
{
    // One binary list: header, objects at the given offsets, one-byte offset table, trailer.
    auto binary = [](const QList<QByteArray>& objects) {
        QByteArray out("bplist00");
        QByteArray table;
        for (const QByteArray& o : objects) {
            // Offsets and the table position are written as single bytes, so the whole list up to
            // the table has to stay below 256 bytes. With one 4-byte object, the object lies at 8
            // and the table at 12.
            table.append(char(out.size()));
            out.append(o);
        }
        const int tableAt = int(out.size());
        out.append(table);
        // The trailer's numbers are big-endian and eight bytes wide, so a small count goes into
        // the last byte of its field. The root object's index stays 0, which makes the first
        // object in the list the root.
        QByteArray trailer(32, '\0');
        trailer[6] = 1; // offset width
        trailer[7] = 1; // object reference width
        trailer[15] = char(objects.size());
        trailer[31] = char(tableAt);
        return out + trailer;
    };
    // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
    // would become part of it. The length is given because the text holds a NUL.
    const QByteArray text("\x53"
                          "a\0b",
                          4); // ASCII string of 3
    const QByteArray utf16("\x62\x00\x61\x00\x00", 5); // UTF-16 string of 2
    const QByteArray number("\x10\x07", 2); // integer 7
    const QByteArray dictWithNumberKey("\xd1\x01\x02", 3); // {object 1: object 2}
    // An offset table said to lie at the very end of the address range.
    QByteArray tableBeyondTheEnd = binary({text});
    // The last eight bytes of the trailer are the table's offset. All ones is the largest 64-bit
    // value, so adding a length to it wraps round to a small number.
    tableBeyondTheEnd.replace(tableBeyondTheEnd.size() - 8, 8, QByteArray(8, '\xff'));
    const auto nested = [](int depth) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) +
            QByteArray("</array>").repeated(depth) + "</plist>";
    };
    // The two dictionary cases share one dictionary object and change only what object 1, the key,
    // is. The raw NUL in XML needs the explicit length of 70, the full size of that document.
    const struct
    {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"NUL in an ASCII text", binary({text})},
        {"NUL in a UTF-16 text", binary({utf16})},
        {"a number as dictionary key", binary({dictWithNumberKey, number, number})},
        {"NUL in a dictionary key", binary({dictWithNumberKey, text, number})},
        {"NUL in XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>a&#0;b</string></plist>"},
        {"NUL byte in XML",
         QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>a\0b</string></plist>", 70)},
        {"an offset table beyond the end", tableBeyondTheEnd},
        {"nesting deeper than 512 levels", nested(600)},
    };
    for (const auto& c : cases) {
        bool ok = true;
        EXPECT_FALSE(PropertyList::parse(c.data, &ok).isValid()) << c.what;
        EXPECT_FALSE(ok) << c.what;
    }
    // The same shapes with sound contents read.
    bool ok = false;
    EXPECT_EQ(PropertyList::parse(binary({QByteArray("\x53"
                                                     "abc",
                                                     4)}),
                                  &ok),
              QVariant(QStringLiteral("abc")));
    EXPECT_TRUE(ok);
    // 500 levels lie under the limit of 512 and 600 above it, so the pair shows that depth is
    // refused and not nesting as such.
    EXPECT_TRUE(PropertyList::parse(nested(500), &ok).isValid());
    EXPECT_TRUE(ok);
    EXPECT_EQ(PropertyList::parse(binary({dictWithNumberKey, QByteArray("\x51k", 2), number}), &ok),
              QVariant(QVariantMap{{"k", qint64(7)}}));
    EXPECT_TRUE(ok);
}
