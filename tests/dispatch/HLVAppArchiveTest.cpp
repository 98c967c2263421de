// The per-app snapping record through the program's keyed archive.

#include "app/ui/HLVRectString.h"
#include "dispatch/context/HLVApp.h"
#include "platform/archive/Archive.h"

#include <QVariantMap>

#include <gtest/gtest.h>

// Sends HLVApp records through encodeWithCoder() and initWithCoder() and pins down what the stored
// form keeps, rounds and names. Some tests go round the record and open or build the archived map
// directly with pvl::Archive, so the key names and number kinds are checked apart from the class
// that writes them. Missing keys and unreadable data have different outcomes, and the text form of
// rectangles is checked in both directions at the end.
TEST(HLVAppArchiveTest, RoundTripRoundsFractionsToSinglePrecision)
{
    HLVApp app(QStringLiteral("org.example.editor"), true);
    app.setLeftSnapSize(0.3);
    app.setRightSnapSize(0.7);
    app.setTopLeftSnapSize(0.25);
    app.setTopRightSnapSize(0.6);
    app.setBottomLeftSnapSize(0.1);
    app.setBottomRightSnapSize(0.9);
    app.topSnapSize = QRectF(10, 20, 300.5, 400);
    app.specificSnapsUsed = true;
    app.minSize = QSizeF(320, 240);

    const HLVApp back = HLVApp::initWithCoder(app.encodeWithCoder());
    // The fraction is stored as a float: 0.3 has no exact binary form and comes back as the float
    // nearest to it, widened to double. 0.25 is exact in both kinds and returns unchanged.
    EXPECT_DOUBLE_EQ(back.leftSnapSize, 0.30000001192092896);
    EXPECT_DOUBLE_EQ(back.rightSnapSize, double(0.7f));
    EXPECT_DOUBLE_EQ(back.topLeftSnapSize, 0.25);
    EXPECT_DOUBLE_EQ(back.topRightSnapSize, double(0.6f));
    EXPECT_DOUBLE_EQ(back.bottomLeftSnapSize, double(0.1f));
    EXPECT_DOUBLE_EQ(back.bottomRightSnapSize, double(0.9f));
    EXPECT_EQ(back.topSnapSize, app.topSnapSize);
    EXPECT_TRUE(back.specificSnapsUsed);
    EXPECT_FALSE(back.windowSnappingDisabled);
    EXPECT_EQ(back.minSize, QSizeF(320, 240));
    EXPECT_EQ(back.appIdentifier, QStringLiteral("org.example.editor"));
}

TEST(HLVAppArchiveTest, StoredKeysAndKinds)
{
    HLVApp app(QStringLiteral("org.example.editor"), false);
    app.specificSnapsUsed = true;
    const QVariantMap m = pvl::Archive::unarchiveObjectWithData(app.encodeWithCoder()).toMap();
    EXPECT_TRUE(m.value(QStringLiteral("specificSnapUsed")).toBool());
    // The stored key has no s after Snap, unlike the field. Records already archived depend on
    // that spelling; read under another key, the flag would come back false.
    EXPECT_FALSE(m.contains(QStringLiteral("specificSnapsUsed")));
    EXPECT_TRUE(m.value(QStringLiteral("windowSnappingDisabled")).toBool());
    EXPECT_EQ(m.value(QStringLiteral("leftSnapSize")).typeId(), QMetaType::Float);
    EXPECT_EQ(m.value(QStringLiteral("topSnapSize")).toString(), QStringLiteral("{{0, 0}, {0, 0}}"));
}

TEST(HLVAppArchiveTest, MissingKeysGiveZeroAndBadDataGivesDefaults)
{
    QVariantMap only;
    only.insert(QStringLiteral("appIdentifier"), QStringLiteral("org.example.mail"));
    // An explicit float variant, the kind the encoder writes for a fraction.
    only.insert(QStringLiteral("rightSnapSize"), QVariant::fromValue(0.4f));
    const HLVApp partial = HLVApp::initWithCoder(pvl::Archive::archivedDataWithRootObject(only));
    EXPECT_EQ(partial.appIdentifier, QStringLiteral("org.example.mail"));
    EXPECT_DOUBLE_EQ(partial.rightSnapSize, double(0.4f));
    EXPECT_EQ(partial.leftSnapSize, 0);
    // A default QSizeF is -1 by -1, so this tells a size read as zero from one left untouched.
    EXPECT_EQ(partial.minSize, QSizeF(0, 0));
    EXPECT_EQ(partial.topSnapSize, QRectF());
    EXPECT_FALSE(partial.specificSnapsUsed);

    // Three ways to be unreadable: no bytes, bytes that are no archive, and a valid archive whose
    // root is a string instead of a map.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not an archive"),
                                  pvl::Archive::archivedDataWithRootObject(QStringLiteral("a string"))})
        EXPECT_EQ(HLVApp::initWithCoder(bad), HLVApp()) << bad.toStdString();
}

TEST(HLVAppArchiveTest, DisabledRecordHasNoFractions)
{
    const HLVApp app(QStringLiteral("org.example.editor"), false);
    EXPECT_TRUE(app.windowSnappingDisabled);
    EXPECT_EQ(app.leftSnapSize + app.rightSnapSize + app.topLeftSnapSize + app.topRightSnapSize, 0);
}

TEST(HLVAppArchiveTest, RectangleStrings)
{
    EXPECT_EQ(HLVStringFromRect(QRectF(0, 0, 1440, 900)), QStringLiteral("{{0, 0}, {1440, 900}}"));
    EXPECT_EQ(HLVRectFromString(QStringLiteral("{{-1440, 0.5}, {1440, 900}}")), QRectF(-1440, 0.5, 1440, 900));
    // The second pair lacks a number, so the whole text is refused; the 1, 2 and 3 that could be
    // read are not kept.
    EXPECT_EQ(HLVRectFromString(QStringLiteral("{{1, 2}, {3}}")), QRectF());
}
