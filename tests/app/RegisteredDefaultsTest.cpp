/*
 * Checks the table of default settings that PVLRegisteredDefaults puts into the registration
 * domain, and how it behaves beside values that are already stored. One test compares the whole
 * table with its documentation in both directions, and another reads chosen keys through the typed
 * getters. The others store values first and register afterwards, because a stored value must win
 * over a registered one. Each test calls registerDefaults itself before it reads anything back.
 */
#include "PvlTest.h"
#include "QtPrinters.h"

#include "RegisteredDefaultsFixture.h"
#include "app/PVLColor.h"
#include "app/PVLRegisteredDefaults.h"

#include <QSet>

class RegisteredDefaultsTest : public PvlTest
{ };

TEST_F(RegisteredDefaultsTest, EveryDocumentedKeyReadsBackWithItsKindAndValue)
{
    // Entries documented as SYSTEMFLAG take the flag itself as their value, so the table is
    // registered and compared once for each setting of the flag.
    for (bool systemFlag : {false, true}) {
        SCOPED_TRACE(systemFlag);
        PVLRegisteredDefaults::registerDefaults(systemFlag);
        QSet<QString> documented;
        // A documented line holds key, kind and value, separated by tabs. The size assertion
        // guards the three index accesses below it, and a malformed line ends the whole test.
        for (const QString& line : QString::fromUtf8(kDocumentedDefaults).split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split('\t');
            ASSERT_EQ(f.size(), 3) << line.toStdString();
            const QString& key = f[0];
            const QString& kind = f[1];
            const QString& value = f[2];
            SCOPED_TRACE(key.toStdString());
            documented.insert(key);
            // Read from the registration domain itself, not through a getter, so a stored value
            // could not hide a wrong or missing default.
            const QVariant v = defaults->registrationDomain().value(key);
            ASSERT_TRUE(v.isValid()) << "not registered";
            // A colour is registered as text, while its documentation gives four components on
            // QColor's scale of 0 to 1. Both are brought together through the program's own
            // parser, and the tolerance absorbs the rounding of text and QColor. The continue
            // skips the exact comparison below, which has no expected value for this kind.
            if (kind == "colour string") {
                ASSERT_EQ(v.metaType().id(), QMetaType::QString);
                const QColor c = PVLColor::colorWithRGBAString(v);
                const QStringList rgba = value.split(' ');
                EXPECT_NEAR(c.redF(), rgba[0].toDouble(), 1e-3);
                EXPECT_NEAR(c.greenF(), rgba[1].toDouble(), 1e-3);
                EXPECT_NEAR(c.blueF(), rgba[2].toDouble(), 1e-3);
                EXPECT_NEAR(c.alphaF(), rgba[3].toDouble(), 1e-3);
                continue;
            }
            // Built with the exact C++ type that the kind names, since the type is compared too. A
            // string loses its first and last character, so a quoted "Default" of 9 characters is
            // compared as 7. A dictionary is expected to be empty whatever its value column says.
            // An unknown kind leaves this invalid and fails the assertion below.
            QVariant expected;
            if (kind == "bool")
                expected = value == "SYSTEMFLAG" ? systemFlag : value == "YES";
            else if (kind == "float32")
                expected = value.toFloat();
            else if (kind == "float64")
                expected = value.toDouble();
            else if (kind == "int32")
                expected = value.toInt();
            else if (kind == "int64")
                expected = value.toLongLong();
            else if (kind == "string")
                expected = value.mid(1, value.size() - 2);
            else if (kind == "dictionary")
                expected = QVariantMap();
            ASSERT_TRUE(expected.isValid()) << "unknown kind " << kind.toStdString();
            // QVariant can compare numbers of different types as equal, so an int stored where a
            // 64-bit integer is documented would pass the value check alone. Comparing the type
            // names catches that.
            EXPECT_STREQ(v.metaType().name(), expected.metaType().name());
            EXPECT_EQ(v, expected);
        }
        const QStringList registered = defaults->registrationDomain().keys();
        // The reverse direction: a key that is registered but not documented fails here.
        EXPECT_EQ(QSet<QString>(registered.begin(), registered.end()), documented);
    }
}

TEST_F(RegisteredDefaultsTest, SpotValues)
{
    PVLRegisteredDefaults::registerDefaults(false);
    EXPECT_EQ(defaults->objectForKey("swipeIntensity"), QVariant(0.4f));
    // The default is a float, and widening it to double gives about 0.400000006, which is not the
    // double 0.4. Code that compares this setting with a double literal would therefore miss.
    EXPECT_EQ(defaults->doubleForKey("swipeIntensity"), double(0.4f));
    EXPECT_NE(defaults->doubleForKey("swipeIntensity"), 0.4);
    EXPECT_EQ(defaults->doubleForKey("PVLMaxTipTapDistance"), 0.55);
    EXPECT_EQ(defaults->integerForKey("PVLForceForceClickPressure4F"), 650);
    EXPECT_EQ(defaults->integerForKey("windowSwitcherFontSize"), 11);
    EXPECT_EQ(defaults->stringForKey("PVLHTTPServerListenInterface"), "127.0.0.1");
    EXPECT_EQ(defaults->stringForKey("currentStore"), "Default");
    EXPECT_EQ(defaults->objectForKey("PVLUsageData"), QVariant(QVariantMap()));
    EXPECT_TRUE(defaults->boolForKey("PVLDontRestartAfterSleep"));
    EXPECT_FALSE(defaults->boolForKey("HLVDisableSnapAreas"));
    EXPECT_TRUE(defaults->boolForKey(PVLRegisteredDefaults::kAutomaticallyChecksForUpdatesKey));
    EXPECT_EQ(defaults->stringForKey("SeparatorBackgroundColor"), "233.374676, 233.374676, 233.374676, 255.000000");

    // Computed when the table is registered.
    EXPECT_EQ(defaults->objectForKey("PVLDrawingRightMouse"), QVariant(false));
    EXPECT_EQ(defaults->stringForKey("HLVSnapAreaDefaultBorderColor"), "0.000000, 0.000000, 0.000000, 255.000000");
    // Channels run to 255 and keep six decimals, alpha included: 56.101167 of 255 is an opacity of
    // about 0.22.
    EXPECT_EQ(defaults->stringForKey("HLVSnapAreaDefaultHighlightColor"),
              "74.968872, 102.256809, 144.330739, 56.101167");
    EXPECT_EQ(defaults->stringForKey("HLVSnapAreaDefaultBackgroundColor"),
              "113.221790, 189.466926, 220.066148, 104.548638");

    // Keys outside the table read as NO until stored.
    EXPECT_FALSE(defaults->hasKey("PVLHTTPServerEnabled"));
    EXPECT_FALSE(defaults->boolForKey("showDockIcon"));
}

TEST_F(RegisteredDefaultsTest, StoredValuesWinAndRemovingOneShowsTheDefaultAgain)
{
    // Stored before registering, to show that registration does not overwrite it. Once it is
    // removed, the lookup falls through to the registered float.
    defaults->setObject("swipeIntensity", 0.9);
    PVLRegisteredDefaults::registerDefaults(true);
    EXPECT_EQ(defaults->doubleForKey("swipeIntensity"), 0.9);
    defaults->removeObjectForKey("swipeIntensity");
    EXPECT_EQ(defaults->floatForKey("swipeIntensity"), 0.4f);
    EXPECT_FALSE(defaults->persistentDomain().contains("swipeIntensity")); // registered, not stored
}

// After registration exactly one stored number, 1850, reads as 140, whichever integer type it was
// stored with; its neighbour 1849 is kept. The last case follows a stored 300, so reading 140
// shows that storing an invalid variant leaves no old value behind.
TEST_F(RegisteredDefaultsTest, MendsTheOldTwoFingerPressure)
{
    struct Case
    {
        QVariant stored;
        qint64 expected;
    };
    const Case cases[] = {{QVariant(1850), 140},
                          {QVariant(qint64(1850)), 140},
                          {QVariant(1849), 1849},
                          {QVariant(300), 300},
                          {QVariant(), 140}};
    for (const Case& c : cases) {
        defaults->setObject("PVLForceNormalClickPressure2F", c.stored);
        PVLRegisteredDefaults::registerDefaults(true);
        EXPECT_EQ(defaults->integerForKey("PVLForceNormalClickPressure2F"), c.expected)
            << qPrintable(c.stored.toString());
    }
}

TEST_F(RegisteredDefaultsTest, AdjustedForceTouchValuesAreResetOnce)
{
    const char* const keys[] = {"PVLForceNormalClickPressure",   "PVLForceForceClickPressure",
                                "PVLForceNormalClickPressure2F", "PVLForceForceClickPressure2F",
                                "PVLForceNormalClickPressure3F", "PVLForceForceClickPressure3F",
                                "PVLForceNormalClickPressure4F", "PVLForceForceClickPressure4F",
                                "PVLForceNormalClickPressure5F", "PVLForceForceClickPressure5F"};
    // Runs parallel to keys, so an entry added to one needs its partner here and a new bound in
    // the loop below. None of the values is 999, which is why each later match proves a write.
    const int values[] = {150, 700, 140, 700, 150, 700, 175, 650, 200, 600};
    for (const char* key : keys)
        defaults->setInteger(key, 999);
    defaults->setBool("PVLAdjustedForceTouchValues", true);

    PVLRegisteredDefaults::registerDefaults(true);
    PVLRegisteredDefaults::applyAdjustedForceTouchValuesIfNeeded();
    for (int i = 0; i < 10; ++i) {
        // Looks at the stored values, because integerForKey could also return a registered default
        // and hide a reset that never wrote anything.
        EXPECT_EQ(defaults->persistentDomain().value(keys[i]), QVariant(qint32(values[i]))) << keys[i];
    }
    // The stored false marks the reset as done; the second pass below relies on it to keep 800.
    EXPECT_EQ(defaults->persistentDomain().value("PVLAdjustedForceTouchValues"), QVariant(false));

    // The next start leaves the user's changes alone.
    defaults->setInteger("PVLForceForceClickPressure", 800);
    PVLRegisteredDefaults::registerDefaults(true);
    PVLRegisteredDefaults::applyAdjustedForceTouchValuesIfNeeded();
    EXPECT_EQ(defaults->integerForKey("PVLForceForceClickPressure"), 800);
}
