/*
 * Checks the fixed lists PVLData hands out, namely setting keys, language codes and time zones,
 * and the stored list of recently used colours. Totals are compared along with samples, so an
 * entry that is added or lost shows up even when no sample names it. The colour tests write the
 * stored list through the fixture's defaults, call PVLData and read the list back, so both sides
 * share one key there.
 */
#include "PVLDataTestSupport.h"

#include <QFile>
#include <QTimeZone>

using pvl::PVLData;
using pvl::PVLSettingReach;

class PVLDataListsTest : public PVLDataFixture
{
protected:
    // The number goes into the first component, so different numbers give different strings:
    // colour(7) starts with 7.000000.
    static QString colour(int i) { return QStringLiteral("%1.000000, 0.000000, 0.000000, 255.000000").arg(i); }
    QStringList recent() const { return defaults->stringArrayForKey("VQColorRecentlyUsed"); }
};

TEST_F(PVLDataListsTest, ExportImportWhitelist)
{
    const QStringList keys = PVLData::allowedExportImportKeys();
    // The list holds three keys twice, hence 266 entries but 266 - 3 = 263 different ones. Code
    // that walks it meets those three a second time.
    EXPECT_EQ(keys.size(), 266);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 263);
    EXPECT_EQ(keys.first(), "HLVAllowInsideDragSnap");
    EXPECT_EQ(keys.last(), "PVLDontRestartAfterSleep");
    for (const char* twice : {"PVLTouchBarHapticFeedback", "PVLTouchBarKeepIconRatio", "PVLTouchBarSupportEnabled"})
        EXPECT_EQ(keys.count(twice), 2) << twice;
    // Both spellings, LefSide and LeftSide, are separate keys and have to stay in the list.
    EXPECT_TRUE(keys.contains("HLVLeaveFourPixelsFreeIfDockIsHiddenOnLefSide"));
    EXPECT_TRUE(keys.contains("HLVLeaveFourPixelsFreeIfDockIsHiddenOnLeftSide"));
    EXPECT_FALSE(keys.contains("VQColorRecentlyUsed"));
}

TEST_F(PVLDataListsTest, WhitelistedKeysThatReachOutsideNeedConsent)
{
    // The last case is not in the list at all and still reports Local, so Local does not tell that
    // a key may be imported.
    const QStringList keys = PVLData::allowedExportImportKeys();
    const struct
    {
        const char* key;
        PVLSettingReach reach;
    } cases[] = {
        {"PVLScreenshotUploadCommand", PVLSettingReach::ShellCommand},
        {"PVLHTTPServerPort", PVLSettingReach::NetworkListener},
        {"PVLScreenshotCustomClipboardURL", PVLSettingReach::URL},
        {"pluginDictionary", PVLSettingReach::PluginRegistry},
        {"PVLTouchBarFontSize", PVLSettingReach::Local},
        {"notAKey", PVLSettingReach::Local},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVLData::reachOfExportImportKey(c.key), c.reach) << c.key;
    const QStringList consent = PVLData::exportImportKeysNeedingConsent();
    // The four keys are those of the first four cases; a key that gains a reach other than Local
    // has to be added to both.
    EXPECT_EQ(consent.size(), 4);
    for (const QString& key : consent) {
        EXPECT_TRUE(keys.contains(key)) << key.toStdString();
        EXPECT_NE(PVLData::reachOfExportImportKey(key), PVLSettingReach::Local);
    }
}

TEST_F(PVLDataListsTest, LanguageCodes)
{
    const auto codes = PVLData::twoDigitLanguageCodes();
    EXPECT_EQ(codes.size(), 136);
    EXPECT_EQ(codes.value("English, American"), "EN");
    EXPECT_EQ(codes.value("Bengali, Bangla"), "BN");
    // IW and SH are older two-letter codes, for which HE is the present form in the case of
    // Hebrew. They are expected as they stand.
    EXPECT_EQ(codes.value("Hebrew"), "IW");
    EXPECT_EQ(codes.value("Serbo-Croatian"), "SH");
    EXPECT_EQ(codes.value("Zulu"), "ZU");
    EXPECT_FALSE(codes.contains("English"));
}

TEST_F(PVLDataListsTest, TimeZoneChoices)
{
    installMarkingTranslator();
    const QStringList zones = PVLData::timeZoneStrings();
    // Two entries that are no zones come first, followed by 427 identifiers, which is also the sum
    // of the regions counted below.
    ASSERT_EQ(zones.size(), 429);
    EXPECT_EQ(zones[0], "[Enter manually (GMT+ x)]");
    EXPECT_EQ(zones[1], "[System Time Zone]");
    const QStringList ids = zones.mid(2);
    EXPECT_EQ(ids.mid(0, 3), (QStringList{"Africa/Abidjan", "Africa/Accra", "Africa/Addis_Ababa"}));
    EXPECT_EQ(ids.mid(425), (QStringList{"Pacific/Wake", "Pacific/Wallis"}));

    QMap<QString, int> regions;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // The region is the part before the first slash. GMT has no slash and so forms a region of
        // its own.
        regions[ids[i].section('/', 0, 0)]++;
        if (i > 0) {
            // Strictly less, so this proves both the order and that no identifier occurs twice.
            EXPECT_LT(ids[i - 1].compare(ids[i], Qt::CaseSensitive), 0) << ids[i].toStdString();
        }
    }
    const QMap<QString, int> expected{{"America", 149}, {"Asia", 82},       {"Europe", 56},    {"Africa", 52},
                                      {"Pacific", 41},  {"Antarctica", 12}, {"Australia", 12}, {"Indian", 11},
                                      {"Atlantic", 10}, {"Arctic", 1},      {"GMT", 1}};
    EXPECT_EQ(regions, expected);
    // Old and new names of one place, such as Asia/Katmandu and Asia/Kathmandu, must both be
    // offered.
    for (const char* alias :
         {"Asia/Katmandu", "Asia/Kathmandu", "Pacific/Truk", "Pacific/Chuuk", "America/Godthab", "Europe/Kiev", "GMT"})
        EXPECT_TRUE(ids.contains(alias)) << alias;
    EXPECT_EQ(ids.indexOf("Mars/Olympus_Mons"), -1);
}

// Every identifier must name a zone of the installed tz database (Debian's tzdata), or
// the widget could offer a zone the clock cannot show.
TEST_F(PVLDataListsTest, EveryTimeZoneResolvesInTheTzDatabase)
{
    // TZDIR, where set, names another directory for the zone files, so the test follows it before
    // taking the usual path.
    const QByteArray tzdir = qgetenv("TZDIR");
    const QString root = tzdir.isEmpty() ? QStringLiteral("/usr/share/zoneinfo") : QString::fromLocal8Bit(tzdir);
    for (const QString& id : PVLData::timeZoneStrings().mid(2)) {
        QFile file(root + "/" + id);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id.toStdString();
        // Compiled zone files begin with these four bytes, so a text file or other stray content
        // under that name is noticed.
        EXPECT_EQ(file.read(4), "TZif") << id.toStdString();
        EXPECT_TRUE(QTimeZone(id.toUtf8()).isValid()) << id.toStdString();
    }
}

TEST_F(PVLDataListsTest, RecentlyUsedColours)
{
    // An existing colour moves to the front without a duplicate.
    defaults->setObject("VQColorRecentlyUsed", QStringList{colour(1), colour(2), colour(3)});
    // Saving 2 into 1, 2, 3 has to give 2, 1, 3: the others keep their order.
    PVLData::saveColorStringToRecentlyUsed(colour(2));
    EXPECT_EQ(recent(), (QStringList{colour(2), colour(1), colour(3)}));

    // A short or missing string only removes its earlier occurrences.
    defaults->setObject("VQColorRecentlyUsed", QStringList{"1,2,3", colour(1), "1,2,3"});
    // Both copies of the short string must go, not just the first, and it is not put back in
    // front.
    PVLData::saveColorStringToRecentlyUsed(QStringLiteral("1,2,3"));
    EXPECT_EQ(recent(), QStringList{colour(1)});
    PVLData::saveColorStringToRecentlyUsed(QVariant());
    EXPECT_EQ(recent(), QStringList{colour(1)});

    // A null value changes nothing at all.
    defaults->removeObjectForKey("VQColorRecentlyUsed");
    PVLData::saveColorStringToRecentlyUsed(QVariant::fromValue(nullptr));
    // Asks for the key itself, because a stored empty list would be a change too. The save that
    // follows shows that the list can start from nothing.
    EXPECT_FALSE(defaults->hasKey("VQColorRecentlyUsed"));
    PVLData::saveColorStringToRecentlyUsed(colour(7));
    EXPECT_EQ(recent(), QStringList{colour(7)});
}

TEST_F(PVLDataListsTest, RecentlyUsedColoursNeverExceed28)
{
    // One list exactly at the limit and one beyond it. In both, colour 100 goes in front and 0 to
    // 26 fill the other 27 places, so 26 is last; with 40 stored, thirteen entries are dropped at
    // once.
    for (int stored : {28, 40}) {
        QStringList list;
        for (int i = 0; i < stored; ++i)
            list.append(colour(i));
        defaults->setObject("VQColorRecentlyUsed", list);
        PVLData::saveColorStringToRecentlyUsed(colour(100));
        const QStringList now = recent();
        ASSERT_EQ(now.size(), 28) << stored;
        EXPECT_EQ(now.first(), colour(100));
        EXPECT_EQ(now.last(), colour(26));
    }
}
