/*
 * Checks how colours are read from strings, written to strings, judged for contrast, built from
 * integers and drawn at random. The reading tests compare components on a 0-255 scale through one
 * shared helper, with a small tolerance, and count the error lines that reach the log files. The
 * other tests call the colour functions directly and need no logger. Random inputs come from
 * seeded generators, apart from one last call without a generator.
 */
#include "PvlTest.h"
#include "QtPrinters.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/PVLLogger.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <array>
#include <optional>

namespace {

using Rgba = std::array<double, 4>; // 0-255

// Puts a colour of whatever model on the 0-255 scale, so that tests can state expected values as
// they appear in the strings.
Rgba components255(const QColor& c)
{
    // Extended RGB holds floats that may lie outside 0-1, and these must be read directly: 2.0
    // becomes 510. The 16-bit path below could not represent that.
    if (c.spec() == QColor::ExtendedRgb)
        return {c.redF() * 255.0, c.greenF() * 255.0, c.blueF() * 255.0, c.alphaF() * 255.0};
    // Other models are converted to RGB with 16 bits per component. Dividing by 257 maps 65535 to
    // 255 exactly; a stored half, 32768, becomes about 127.502, which the 0.01 tolerance in
    // expectColor accepts as 127.5.
    const QRgba64 v = c.toRgb().rgba64();
    return {v.red() / 257.0, v.green() / 257.0, v.blue() / 257.0, v.alpha() / 257.0};
}

void expectColor(const QColor& c, const Rgba& expected)
{
    // ASSERT leaves this helper, not the calling test, so an invalid colour is reported once and
    // the caller goes on to its next check.
    ASSERT_TRUE(c.isValid());
    const Rgba got = components255(c);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], expected[i], 0.01) << "component " << i;
}

// The colour expected when a string has the wrong number of components: half red, half blue,
// opaque.
const Rgba kPurple = {127.5, 0, 127.5, 255};

} // namespace

class ColorStringTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        // Registered for the length of one test. TearDown removes it before the base class cleans
        // up, so later tests do not log through it.
        PVLLogAddLogger(logger);
    }
    void TearDown() override
    {
        PVLLogRemoveLogger(logger);
        PvlTest::TearDown();
    }
    // Gives the running total over the log files in the folder, not the lines added since the last
    // call. Callers take the difference of two calls.
    int invalidColorLines()
    {
        // Without the flush, lines still waiting to be written would be missing from the count.
        PVLLogFlush();
        int n = 0;
        for (const QString& path : logger->sortedLogFilePaths()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                n += f.readAll().count("|ERR|COLOR INVALID|\n");
        }
        return n;
    }
    std::shared_ptr<PVLLogger> logger;
};

TEST_F(ColorStringTest, ReadsColourStrings)
{
    struct Case
    {
        const char* name;
        // A QVariant, so the table can also pass a number, a date and a null value, which must
        // give an invalid colour rather than purple.
        QVariant input;
        std::optional<Rgba> expected; // nullopt: no colour
        int logLines; // written by colorWithRGBAString
    };
    const Case cases[] = {
        {"three numbers", "255, 0, 0", Rgba{255, 0, 0, 255}, 0},
        {"no blanks", "255,0,0", Rgba{255, 0, 0, 255}, 0},
        {"transparent", "255, 0, 0, 0", Rgba{255, 0, 0, 0}, 0},
        {"letter reads as 0", "255, x, 10, 255", Rgba{255, 0, 10, 255}, 0},
        {"blanks around", "  12 , 34 ,56 ,78  ", Rgba{12, 34, 56, 78}, 0},
        {"sign, exponent, trailing text", "1e2, +5, -0, 255px", Rgba{100, 5, 0, 255}, 0},
        {"decimals", "233.374676, 0.5, 1, 127.5", Rgba{233.374676, 0.5, 1, 127.5}, 0},
        {"unclamped", "510, -255, 0, 255", Rgba{510, -255, 0, 255}, 0},
        {"empty string is black", "", Rgba{0, 0, 0, 255}, 0},
        {"two numbers", "1, 2", kPurple, 1},
        {"five numbers", "1, 2, 3, 4, 5", kPurple, 1},
        {"no commas", "red", kPurple, 1},
        {"number", QVariant(42), std::nullopt, 0},
        {"date", QVariant(QDateTime::fromSecsSinceEpoch(0)), std::nullopt, 0},
        {"nil", QVariant(), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because lines from earlier cases stay in the files.
        const int before = invalidColorLines();
        const QColor withLog = PVLColor::colorWithRGBAString(c.input);
        EXPECT_EQ(invalidColorLines() - before, c.logLines);
        const QColor withoutLog = PVLColor::colorWithRGBAStringX(c.input);
        // Compared with the same starting count as above: the X variant must return the same
        // colour but add no line of its own. For "1, 2" the difference is 1 after the first call
        // and still 1 after the second.
        EXPECT_EQ(invalidColorLines() - before, c.logLines);
        // Leaving here also keeps the code below from dereferencing an empty optional.
        if (!c.expected) {
            EXPECT_FALSE(withLog.isValid());
            EXPECT_FALSE(withoutLog.isValid());
            continue;
        }
        expectColor(withLog, *c.expected);
        expectColor(withoutLog, *c.expected);
    }
}

TEST_F(ColorStringTest, ReadsThreeComponentsAsAnOpaqueColour)
{
    // The fourth number is ignored: its 0 would make the colour transparent, yet the result has
    // alpha 255.
    expectColor(PVLColor::colorWithRGBString("10, 20, 30, 0"), {10, 20, 30, 255});
    expectColor(PVLColor::colorWithRGBString("10,20,30"), {10, 20, 30, 255});
    // Too few numbers give an invalid colour here, where the four-component reader falls back to
    // purple, and nothing is logged.
    EXPECT_FALSE(PVLColor::colorWithRGBString("10, 20").isValid());
    EXPECT_FALSE(PVLColor::colorWithRGBString("").isValid());
    EXPECT_FALSE(PVLColor::colorWithRGBString(QVariant(3)).isValid());
    EXPECT_FALSE(PVLColor::colorWithRGBString(QVariant()).isValid());
    EXPECT_EQ(invalidColorLines(), 0);
}

TEST(ColorString, WritesFourNumbersWithSixDecimals)
{
    // The rows cover 8-bit, 16-bit, HSV, extended and invalid colours. Values out of range are
    // written unclamped, and an invalid colour is written as four zeros, alpha included.
    struct Case
    {
        const char* name;
        QColor color;
        const char* expected;
    };
    const Case cases[] = {
        {"opaque red", QColor(255, 0, 0), "255.000000, 0.000000, 0.000000, 255.000000"},
        {"half-transparent red", QColor(255, 0, 0, 128), "255.000000, 0.000000, 0.000000, 128.000000"},
        // QColor keeps 16 bits: 0.5 is 32768/65535.
        {"half-transparent orange", QColor::fromRgbF(1, 0.5f, 0, 0.5f), "255.000000, 127.501946, 0.000000, 127.501946"},
        {"other colour model", QColor::fromHsv(240, 255, 255), "0.000000, 0.000000, 255.000000, 255.000000"},
        {"beyond the range", QColor::fromRgbF(2, -1, 0, 1), "510.000000, -255.000000, 0.000000, 255.000000"},
        {"no colour", QColor(), "0.000000, 0.000000, 0.000000, 0.000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVLColor::stringFromColor(c.color).toStdString(), c.expected) << c.name;

    // The X variant writes two decimals instead of six.
    EXPECT_EQ(PVLColor::stringFromColorX(QColor(255, 128, 0, 255)).toStdString(), "255.00, 128.00, 0.00, 255.00");
}

TEST(ColorString, WriteThenReadGivesTheSameColour)
{
    // The fixed seed repeats the same 200 colours on every run, so a failure can be reproduced.
    QRandomGenerator rng(7);
    for (int i = 0; i < 200; ++i) {
        // The upper bound is exclusive, so components cover 0 to 65535. One 16-bit step is
        // 255/65535, about 0.0039 on the string's scale; six decimals are fine enough to find the
        // same step again, two would not be.
        const QColor c = QColor::fromRgba64(quint16(rng.bounded(65536)), quint16(rng.bounded(65536)),
                                            quint16(rng.bounded(65536)), quint16(rng.bounded(65536)));
        const QString s = PVLColor::stringFromColor(c);
        EXPECT_EQ(PVLColor::colorWithRGBAString(s), c) << qPrintable(s);
    }
}

TEST(ColorHelpers, ContrastColourAndLuminosity)
{
    const QColor black(0, 0, 0), white(255, 255, 255);
    EXPECT_DOUBLE_EQ(PVLColor::luminosity(white), 1.0);
    EXPECT_DOUBLE_EQ(PVLColor::luminosity(black), 0.0);
    // White against black is (1 + 0.05) / (0 + 0.05) = 21. The next check swaps the arguments, as
    // the order must not matter.
    EXPECT_NEAR(PVLColor::luminosityDifference(white, black), 21.0, 1e-6);
    EXPECT_NEAR(PVLColor::luminosityDifference(black, white), 21.0, 1e-6);
    EXPECT_DOUBLE_EQ(PVLColor::luminosityDifference(QColor(10, 20, 30), QColor(10, 20, 30)), 1.0);
    // Components below zero are possible in extended RGB. The result is then 0, although equal
    // colours already give 1.
    EXPECT_DOUBLE_EQ(PVLColor::luminosityDifference(QColor::fromRgbF(-1, -1, -1, 1), white), 0.0);
    EXPECT_EQ(PVLColor::blackOrWhiteContrastColor(QColor::fromRgbF(-1, 0, 0, 1)), white);

    struct Case
    {
        const char* name;
        QColor background;
        QColor text;
    };
    // Mid grey expects white text and light grey black, so for greys the switch lies somewhere
    // between 127.5 and 200.
    const Case cases[] = {
        {"white", white, black},
        {"black", black, white},
        {"yellow", QColor(255, 255, 0), black},
        {"mid grey", QColor::fromRgbF(0.5f, 0.5f, 0.5f), white},
        {"blue", QColor(0, 0, 255), white},
        {"light grey", QColor(200, 200, 200), black},
    };
    for (const Case& c : cases) {
        const QColor got = PVLColor::blackOrWhiteContrastColor(c.background);
        EXPECT_EQ(got, c.text) << c.name;
        EXPECT_EQ(got.alpha(), 255) << c.name;
    }
}

TEST(ColorHelpers, HexAndIntegerColours)
{
    // Alpha is the lowest byte, after red, green and blue: 0x00FF0080 splits into 00, FF, 00, 80.
    // Qt's own QRgb has alpha in the highest byte.
    EXPECT_EQ(PVLColor::colorWithHex(0x00FF0080), QColor(0, 255, 0, 128));
    EXPECT_EQ(PVLColor::colorWithHex(0x12345678), QColor(0x12, 0x34, 0x56, 0x78));
    // An alpha of 1 means fully opaque, not 1/255, while 0 and 128 are taken on the 0-255 scale.
    expectColor(PVLColor::colorWithIntegerRed(255, 128, 0, 1), {255, 128, 0, 255});
    expectColor(PVLColor::colorWithIntegerRed(255, 128, 0, 0), {255, 128, 0, 0});
    expectColor(PVLColor::colorWithIntegerRed(255, 128, 0, 128), {255, 128, 0, 128});
}

TEST(ColorHelpers, RandomColoursStayInTheirFamilyAndClass)
{
    QRandomGenerator rng(42);
    for (int i = 0; i < 300; ++i) {
        const QColor bright = PVLColor::randomColorWithLuminosity(PVLColor::Bright, &rng);
        ASSERT_TRUE(bright.isValid());
        EXPECT_EQ(bright.alphaF(), 1.0f);
        // This limit and those for grey and light sit slightly beyond the round values 0.55 and
        // 0.2, which leaves room for rounding in the stored components.
        EXPECT_GE(bright.hsvSaturationF(), 0.549f);

        const QColor red = PVLColor::randomColorWithHue(PVLColor::Red, PVLColor::RandomLuminosity, &rng);
        const float hue = red.hsvHueF() * 360.0f;
        if (red.hsvSaturationF() > 0.02f && red.valueF() > 0.02f) { // hue is meaningless otherwise
            // Red lies on both sides of 0 degrees, so its range wraps round and needs an "or": 350
            // and 10 both pass, 180 does not.
            EXPECT_TRUE(hue <= 18.5f || hue >= 333.5f) << hue;
        }

        const QColor grey = PVLColor::randomColorWithHue(PVLColor::Monochrome, PVLColor::Dark, &rng);
        EXPECT_EQ(grey.hsvSaturation(), 0);
        EXPECT_LE(grey.valueF(), 0.2001f);

        const QColor light = PVLColor::randomColorWithHue(PVLColor::Blue, PVLColor::Light, &rng);
        EXPECT_LE(light.hsvSaturationF(), 0.5501f);
    }
    // The generator argument may be left out.
    EXPECT_TRUE(PVLColor::randomColorWithLuminosity(PVLColor::Bright).isValid());
}
