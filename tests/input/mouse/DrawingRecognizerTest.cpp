// The unistroke matcher behind drawings: ranking with per-template minimum scores, the
// rotation limit, sample sizes, degenerate strokes, the path conversion and the stored
// form of a drawing's variations.

#include "PvlTest.h"

#include "app/PVLRegisteredDefaults.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "input/mouse/PVLGestureDrawView.h"
#include "input/mouse/VellocR.h"
#include "platform/archive/Archive.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// These deleters let unique_ptr release the matcher's objects through its own functions. A
// unique_ptr skips its deleter for null, so a refused stroke's null result can be wrapped like any
// other.
struct PathDeleter
{
    void operator()(_VellocRPath* p) const { VellocRPathDelete(p); }
};
struct TemplatesDeleter
{
    void operator()(_VellocRTemplates* t) const { VellocRTemplatesDelete(t); }
};
struct ResultDeleter
{
    void operator()(_VellocRResult* r) const { VellocRResultDelete(r); }
};
using Path = std::unique_ptr<_VellocRPath, PathDeleter>;
using Templates = std::unique_ptr<_VellocRTemplates, TemplatesDeleter>;
using Result = std::unique_ptr<_VellocRResult, ResultDeleter>;

Path pathOf(const std::vector<_VellocRPoint>& points)
{
    // An empty vector is allowed and gives a count of 0, which the degenerate cases use.
    return Path(VellocRPathNewWithPoints(points.data(), uint32_t(points.size())));
}

// An irregular stroke: a hook with a tail.
std::vector<_VellocRPoint> hook()
{
    std::vector<_VellocRPoint> pts;
    // The bend: 41 points from (100, 100) to (300, 250), with y growing by the square of t, so
    // halfway it is at (200, 137.5).
    for (int i = 0; i <= 40; ++i) {
        const float t = float(i) / 40.0f;
        pts.push_back({100 + 200 * t, 100 + 150 * t * t});
    }
    // The tail runs back to (220, 130). It starts at 1 so that the corner (300, 250) is not
    // doubled, which makes 61 points in all.
    for (int i = 1; i <= 20; ++i)
        pts.push_back({300 - 4.0f * float(i), 250 - 6.0f * float(i)});
    return pts;
}

// Appends a template whose normalised points are the given ones (as the registration
// would store them).
void appendNormalised(_VellocRTemplates* set, const char* name, const _VellocRPath* points, float required)
{
    // The slot is filled directly and the set does not grow here, so there must be room. A failed
    // ASSERT leaves only this helper, not the calling test.
    ASSERT_LT(set->count, set->capacity);
    _VellocRTemplate* t = VellocRTemplateNew(name, points);
    t->requiredScore = required;
    set->templates[set->count++] = t;
}

class DrawingRecognizerTest : public PvlTest
{
protected:
    // The registered defaults give the matcher its usual settings; a test then overrides single
    // keys, which count from the next time the settings are read.
    void SetUp() override
    {
        PvlTest::SetUp();
        defaults->registerDefaults(PVLRegisteredDefaults::registrationDictionary(true));
    }
};

} // namespace

// Templates are the stroke's own normalised points moved by a fixed distance; with the
// rotation limit at 0 every angle of the search gives exactly that distance.
TEST_F(DrawingRecognizerTest, ranksAcceptedTemplatesAndLetsARejectedCloserTemplateBlockFartherOnes)
{
    struct Template
    {
        const char* name;
        // How far all points are moved along x, and so the mean distance between stroke and
        // template.
        float distance;
        float required;
    };
    struct Case
    {
        const char* what;
        std::vector<Template> templates;
        std::vector<std::pair<std::string, float>> expected;
    };
    // The score falls in a straight line with the distance, 1 - distance / 176.8: a shift of 5
    // gives 0.9717 and one of 10 gives 0.9434. In the second case T1 at 5 sets the mark but misses
    // its 0.99, and T2 at 8 is not closer than that mark, so nothing is left. In the last case D
    // scores 0.983 against 0.99 and drops out, yet it comes after the other three and blocks none
    // of them.
    const std::vector<Case> cases = {
        {"closer second template comes first", {{"T1", 10, 0.5f}, {"T2", 5, 0.5f}}, {{"T2", 0.9717f}, {"T1", 0.9434f}}},
        {"a closer template below its minimum blocks the next", {{"T1", 5, 0.99f}, {"T2", 8, 0.5f}}, {}},
        {"a farther later template is not accepted", {{"T1", 5, 0.5f}, {"T2", 8, 0.5f}}, {{"T1", 0.9717f}}},
        {"three accepted, best first",
         {{"A", 12, 0.5f}, {"B", 9, 0.5f}, {"C", 6, 0.5f}, {"D", 3, 0.99f}},
         {{"C", 0.9661f}, {"B", 0.9491f}, {"A", 0.9321f}}},
    };
    // Must come before the settings are read, as the copy taken next does not follow later
    // changes.
    defaults->setInteger(QStringLiteral("PVLMaxAllowedDrawingRotation"), 0);
    const VellocRSettings settings = VellocRCurrentSettings();
    const Path stroke = pathOf(hook());
    const Path normalised(unistrokeRecognizerResampledNormalisedTemplate(stroke.get(), settings));
    ASSERT_TRUE(normalised);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Templates set(VellocRTemplatesNew());
        for (const Template& t : c.templates) {
            Path moved(VellocRPathCopy(normalised.get()));
            // Moving x alone by the same amount puts each point exactly that distance from its
            // partner.
            for (uint32_t i = 0; i < moved->count; ++i)
                moved->points[i].x += t.distance;
            // The helper cannot enlarge the set, so a smaller starting capacity skips the whole
            // test instead of failing it.
            if (set->count == set->capacity)
                GTEST_SKIP() << "more templates than a new set holds";
            appendNormalised(set.get(), t.name, moved.get(), t.required);
        }
        const Result r(unistrokeRecognizePathFromTemplates(stroke.get(), set.get(), nullptr, settings));
        if (c.expected.empty()) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        // Pointers to the three names let the ranks be checked in one loop next to their scores.
        const std::optional<std::string>* names[] = {&r->firstName, &r->secondName, &r->thirdName};
        const float scores[] = {r->firstScore, r->secondScore, r->thirdScore};
        for (size_t i = 0; i < 3; ++i) {
            if (i < c.expected.size()) {
                EXPECT_EQ(names[i]->value_or("-"), c.expected[i].first);
                // The tolerance is half a unit of the fourth decimal, the precision of the
                // expected scores.
                EXPECT_NEAR(scores[i], c.expected[i].second, 0.00005f);
            } else {
                // A rank that was not reached must hold no name at all; an empty string would fail
                // here.
                EXPECT_FALSE(names[i]->has_value());
            }
        }
    }
}

TEST_F(DrawingRecognizerTest, normalisingRotatesTowardsTheIndicativeAngleOnlyUpToTheLimit)
{
    // A straight stroke leaving its first point at the angle: its indicative angle.
    const auto strokeAt = [](float degrees) {
        // 57.29578 is the number of degrees in a radian. The ten points lie 20 apart on one line,
        // so each later point is seen from the first at the same angle.
        const float a = degrees / 57.29578f;
        std::vector<_VellocRPoint> pts;
        for (int i = 0; i < 10; ++i)
            pts.push_back({200 + 20.0f * float(i) * std::cos(a), 200 + 20.0f * float(i) * std::sin(a)});
        return pathOf(pts);
    };
    struct Case
    {
        float limit;
        float angle;
        float after;
    };
    // With a limit of 30, a stroke at 100 degrees asks for a turn of -100, gets -30 and ends at
    // 70; one at 20 is within the limit and reaches 0. A limit of 0 leaves the angle as it was.
    for (const Case& c :
         {Case{30, 100, 70}, Case{30, -100, -70}, Case{30, 20, 0}, Case{0, 100, 100}, Case{0, -100, -100}}) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " angle " << c.angle);
        const Path stroke = strokeAt(c.angle);
        const float theta = unistrokeRecognizerIndicativeAngle(stroke.get());
        EXPECT_NEAR(theta * 57.29578f, c.angle, 0.01f);
        // The turn is given in radians but the limit in degrees.
        const Path rotated(unistrokeRecognizerRotateBy(stroke.get(), -theta, c.limit));
        EXPECT_NEAR(unistrokeRecognizerIndicativeAngle(rotated.get()) * 57.29578f, c.after, 0.01f);
    }
}

TEST_F(DrawingRecognizerTest, aStrokeMatchesItsOwnTemplateJustBelowOneAndOnlyAtTheSampleSizeOfItsRegistration)
{
    const Path stroke = pathOf(hook());
    Templates set(VellocRTemplatesNew());
    _VellocROptions options;
    options.requiredScore = 0.5f;
    ASSERT_TRUE(VellocRTemplatesAdd(set.get(), "hook", stroke.get(), &options));
    // 100 is the sample size in force from the registered defaults, not the stroke's own 61
    // points.
    EXPECT_EQ(set->templates[0]->points->count, 100u);
    EXPECT_FLOAT_EQ(set->templates[0]->requiredScore, 0.5f);

    Result r(unistrokeRecognizePathFromTemplates(stroke.get(), set.get(), &options));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->firstName, "hook");
    // The bounds are strict on both sides: a score of exactly 1 would fail as well.
    EXPECT_GT(r->firstScore, 0.99f);
    EXPECT_LT(r->firstScore, 1.0f);
    EXPECT_FALSE(r->secondName);

    // Another sample size: the old template never matches until it is registered again.
    defaults->setInteger(QStringLiteral("PVLPathSampleSize"), 64);
    // No settings are passed, so the call works with the size just changed to 64, while the stored
    // template still has 100 points.
    EXPECT_FALSE(Result(unistrokeRecognizePathFromTemplates(stroke.get(), set.get(), &options)));
    ASSERT_TRUE(VellocRTemplatesAdd(set.get(), "hook again", stroke.get(), &options));
    r.reset(unistrokeRecognizePathFromTemplates(stroke.get(), set.get(), &options));
    ASSERT_TRUE(r);
    // The old template is still in the set and comes first in it, so this name shows that it was
    // passed over.
    EXPECT_EQ(r->firstName, "hook again");

    // Sample sizes below two are taken as two.
    defaults->setInteger(QStringLiteral("PVLPathSampleSize"), 0);
    EXPECT_EQ(VellocRCurrentSettings().sampleSize, 2);
}

TEST_F(DrawingRecognizerTest, resamplingGivesExactlyTheSampleSizeFromTheFirstToTheLastPoint)
{
    const std::vector<_VellocRPoint> pts = hook();
    const Path stroke = pathOf(pts);
    // The sizes lie on both sides of the stroke's 61 points, so points are both thinned out and
    // filled in.
    for (int n : {2, 3, 7, 64, 100, 257, 1000}) {
        SCOPED_TRACE(n);
        const Path r(unistrokeRecognizerResample(stroke.get(), n));
        // Has to stop the test on a wrong count, because the last point is read by index below.
        ASSERT_EQ(r->count, uint32_t(n));
        EXPECT_FLOAT_EQ(r->points[0].x, pts.front().x);
        // The end point gets a tolerance, unlike the first, as it may carry the rounding of many
        // summed steps.
        EXPECT_NEAR(r->points[n - 1].x, pts.back().x, 0.01f);
        EXPECT_NEAR(r->points[n - 1].y, pts.back().y, 0.01f);
    }
}

// Degenerate strokes give no result at once (resampling a stroke without length would
// never end, scaling a flat one divides by zero) and never become templates.
TEST_F(DrawingRecognizerTest, degenerateStrokesGiveNoResultAndAddNoTemplate)
{
    const Path good = pathOf(hook());
    Templates set(VellocRTemplatesNew());
    _VellocROptions options;
    // One good template is in the set, so an empty answer below comes from the stroke and not from
    // having nothing to compare with.
    ASSERT_TRUE(VellocRTemplatesAdd(set.get(), "hook", good.get(), &options));
    struct Case
    {
        const char* what;
        std::vector<_VellocRPoint> points;
    };
    // The last two cases have length but a bounding box that is flat in one direction; the others
    // have no length at all.
    const std::vector<Case> cases = {
        {"no point", {}},
        {"one point", {{10, 10}}},
        {"the same point twice", {{10, 10}, {10, 10}}},
        {"no length", {{10, 10}, {10, 10}, {10, 10}, {10, 10}}},
        {"no width", {{10, 10}, {10, 50}, {10, 90}}},
        {"no height", {{10, 10}, {50, 10}, {90, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Path stroke = pathOf(c.points);
        EXPECT_TRUE(unistrokeRecognizerIsDegenerate(stroke.get()));
        EXPECT_FALSE(Result(unistrokeRecognizePathFromTemplates(stroke.get(), set.get(), &options)));
        EXPECT_FALSE(VellocRTemplatesAdd(set.get(), "bad", stroke.get(), &options));
        // A refused stroke must leave the set as it was, with the good template alone.
        EXPECT_EQ(set->count, 1u);
    }
    // The other way round: a good stroke against a set without templates gives no result either.
    Templates empty(VellocRTemplatesNew());
    EXPECT_FALSE(Result(unistrokeRecognizePathFromTemplates(good.get(), empty.get(), &options)));
}

TEST_F(DrawingRecognizerTest, pathsAndTemplateSetsGrowByDoubling)
{
    Path p(VellocRPathNew());
    EXPECT_EQ(p->capacity, 64u);
    // 65 points are one more than the first capacity holds, which forces a single doubling.
    for (int i = 0; i < 65; ++i)
        VellocRPathAddPoint(p.get(), float(i), float(-i));
    EXPECT_EQ(p->capacity, 128u);
    VellocRPathReverse(p.get());
    // Point i was (i, -i), so after reversing in place the first x is 64 and the last y is 0.
    EXPECT_FLOAT_EQ(p->points[0].x, 64);
    EXPECT_FLOAT_EQ(p->points[64].y, 0);

    Templates set(VellocRTemplatesNew());
    EXPECT_EQ(set->capacity, 4u);
    const Path stroke = pathOf(hook());
    // The fifth template goes beyond the capacity of 4; passing null for the options is accepted.
    for (int i = 0; i < 5; ++i)
        VellocRTemplatesAdd(set.get(), std::to_string(i).c_str(), stroke.get(), nullptr);
    EXPECT_EQ(set->capacity, 8u);
    // The string the name was passed from is gone by now, so this holds only if the set keeps a
    // copy of its own, also across the growth.
    EXPECT_EQ(set->templates[4]->name, "4");
}

TEST_F(DrawingRecognizerTest, pathFromBezierPathTakesEveryPointOfMovesLinesAndCurves)
{
    QPainterPath path;
    path.moveTo(1, 2);
    path.lineTo(3, 4);
    path.cubicTo(5, 6, 7, 8, 9, 10);
    path.quadTo(11, 12, 13, 14);
    const Path points(PVLGestureDrawView::pathFromBezierPath(path));
    // One point for the move, one for the line and three for each of the two curves make 8.
    ASSERT_EQ(points->count, 8u);
    const std::vector<std::pair<float, float>> expected = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(points->points[i].x, expected[i].first);
        EXPECT_FLOAT_EQ(points->points[i].y, expected[i].second);
    }
    // The quadratic curve is kept as a cubic one ending at its end point.
    EXPECT_FLOAT_EQ(points->points[7].x, 13);
    EXPECT_FLOAT_EQ(points->points[7].y, 14);
}

TEST_F(DrawingRecognizerTest, storedVariationsRoundTripAndBadDataIsRefused)
{
    QPainterPath a;
    a.moveTo(0, 0);
    a.lineTo(10, 5);
    a.lineTo(20, 0);
    // The second path is shifted so that the two differ and a swapped order would show.
    QPainterPath b = a.translated(3, 3);
    const auto both = PVLDrawingArchive::pathsFromData(PVLDrawingArchive::archivedPaths({a, b}));
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2);
    EXPECT_EQ(both->at(1), b);

    // Older data: one archived path.
    const auto single =
        PVLDrawingArchive::pathsFromData(pvl::Archive::archivedDataWithRootObject(QVariant::fromValue(a)));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->size(), 1);

    QString why;
    EXPECT_FALSE(PVLDrawingArchive::pathsFromData(QByteArray("not an archive"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("does not decode"))) << why.toStdString();
    // This data is a proper archive but its list holds no path, so the reason must differ from
    // that of undecodable bytes. The same string is used again, so the new reason has to replace
    // the old one.
    EXPECT_FALSE(PVLDrawingArchive::pathsFromData(
        pvl::Archive::archivedDataWithRootObject(QVariantList{QStringLiteral("text"), 3}), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("no path"))) << why.toStdString();
    // Empty data is refused too, here without asking for the reason.
    EXPECT_FALSE(PVLDrawingArchive::pathsFromData(QByteArray()));
}

// Templates that cannot come closer than the best so far are passed over without the
// angle search. The ranking must stay the one the full search gives: every template
// searched, in registration order, a closer one raising the bar, the last three accepted
// best first. Roses of several petal counts, each drawn turned, squashed and shaken, are
// recognised among 60 templates with a range of minimum scores; the reference walks the
// templates itself with the matcher's own search at the best angle.
TEST_F(DrawingRecognizerTest, passingOverHopelessTemplatesKeepsTheRankingOfTheFullSearch)
{
    // Read once and handed to each call below, so that registration, reference and matcher work
    // with the same sample size and rotation limit.
    const VellocRSettings settings = VellocRCurrentSettings();
    auto rose = [](int k, float turn, float squash, float shake) {
        std::vector<_VellocRPoint> pts;
        // k sets the petal count from 2 to 6 and how far the curve sweeps, 1, 1.3 or 1.6 half
        // turns. For k = 7 that is 4 petals over 234 degrees.
        const float petals = float(2 + k % 5);
        for (int i = 0; i <= 150; ++i) {
            const float t = float(i) / 150.0f * 3.1415927f * (1.0f + float(k % 3) * 0.3f);
            // Without shake the radius stays between 20 and 100; the shake adds a quick ripple of
            // that size.
            const float r = 100.0f * (0.6f + 0.4f * std::cos(petals * t + float(k))) + shake * std::sin(float(i) * 1.7f);
            // The squash acts on the screen's y after the turn, so a turned rose is not just a
            // rotated copy of its template.
            pts.push_back({400 + r * std::cos(t + turn), 300 + r * std::sin(t + turn) * squash});
        }
        return pts;
    };
    Templates set(VellocRTemplatesNew());
    _VellocROptions options;
    for (int k = 0; k < 60; ++k) {
        // The minimums run from 0.55 to 0.84 and start over at k = 30, so some close templates are
        // accepted and others only raise the bar.
        options.requiredScore = 0.55f + 0.01f * float(k % 30);
        const Path p = pathOf(rose(k, 0, 0.7f + 0.01f * float(k), 0));
        ASSERT_TRUE(VellocRTemplatesAdd(set.get(), ("t" + std::to_string(k)).c_str(), p.get(), &options, settings));
    }
    int compared = 0;
    // Every third rose in three turns makes 60 strokes.
    for (int k = 0; k < 60; k += 3) {
        for (const float turn : {-0.3f, 0.05f, 0.4f}) {
            SCOPED_TRACE("stroke " + std::to_string(k) + " turned " + std::to_string(turn));
            // The fixed squash of 0.75 equals a template's own only at k = 5, and the shake is new
            // as well, so strokes and templates do not simply coincide.
            const Path drawn = pathOf(rose(k, turn, 0.75f, 4.0f));
            const Path normalised(unistrokeRecognizerResampledNormalisedTemplate(drawn.get(), settings));
            ASSERT_TRUE(normalised);
            // Starts at infinity so that the first template is measured on its own merits.
            float best = VellocR::kInfinity;
            std::vector<std::pair<std::string, float>> accepted;
            for (uint32_t i = 0; i < set->count; ++i) {
                const _VellocRTemplate* t = set->templates[i];
                const float d = unistrokeRecognizerDistanceAtBestAngle(normalised.get(), t->points,
                                                                       -VellocR::kAngleRange, VellocR::kAngleRange,
                                                                       VellocR::kAnglePrecision,
                                                                       settings.maxRotationDegrees);
                // An equal distance is passed over too, so of two equally close templates the
                // earlier one stands.
                if (!(d < best))
                    continue;
                // Lowered before the score is checked: a template that misses its minimum still
                // keeps farther ones out.
                best = d;
                const float score = 1.0f - d / VellocR::kHalfDiagonal;
                if (score >= t->requiredScore)
                    accepted.insert(accepted.begin(), {t->name, score});
            }
            const Result r(unistrokeRecognizePathFromTemplates(drawn.get(), set.get(), &options, settings));
            // Where the full walk accepts nothing, the matcher must return nothing as well; such
            // strokes are not counted.
            if (accepted.empty()) {
                EXPECT_FALSE(r);
                continue;
            }
            ++compared;
            ASSERT_TRUE(r);
            EXPECT_EQ(r->firstName.value_or(""), accepted[0].first);
            EXPECT_FLOAT_EQ(r->firstScore, accepted[0].second);
            // An empty string stands for a missing rank on both sides, so a name too many fails
            // just as a missing one does.
            EXPECT_EQ(r->secondName.value_or(""), accepted.size() > 1 ? accepted[1].first : "");
            EXPECT_EQ(r->thirdName.value_or(""), accepted.size() > 2 ? accepted[2].first : "");
        }
    }
    // Most strokes find their rose: the comparison is not between two empty answers.
    EXPECT_GE(compared, 40);
}
