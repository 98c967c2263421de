// The drawing recogniser on drawn shapes: every sample is recognised against all the
// others (leave one out) with the program's settings and the usual minimum score.

#include "PvlTest.h"

#include "app/PVLRegisteredDefaults.h"
#include "input/mouse/VellocR.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {

struct Sample
{
    std::string shape;
    // Owned by the test, not by this struct: copies share the pointer, and it is freed once at the
    // end of the test.
    _VellocRPath* points;
};

class DrawingAccuracyTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        defaults->registerDefaults(PVLRegisteredDefaults::registrationDictionary(true));
    }
};

} // namespace

// Recognises each of the n samples against the other n - 1. With the minimum of 8 shapes at 10
// strokes each, 78 of 80 right gives 0.975 and passes, while 77 gives 0.9625 and fails.
TEST_F(DrawingAccuracyTest, leaveOneOutRecognisesAtLeast97PercentOfTheDrawnShapes)
{
    QFile file(QStringLiteral(PVL_DRAWING_DATA "/shapes.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject shapes = QJsonDocument::fromJson(file.readAll()).object();
    // A file that does not parse yields an empty object, which stops here instead of leading to a
    // division by zero samples below.
    ASSERT_GE(shapes.size(), 8);
    std::vector<Sample> samples;
    for (auto it = shapes.begin(); it != shapes.end(); ++it) {
        // Equal counts keep the shapes balanced: a sample meets nine templates of its own shape
        // and ten of every other.
        ASSERT_EQ(it.value().toArray().size(), 10) << it.key().toStdString();
        for (const QJsonValue& stroke : it.value().toArray()) {
            _VellocRPath* p = VellocRPathNew();
            for (const QJsonValue& pt : stroke.toArray())
                VellocRPathAddPoint(p, float(pt[0].toDouble()), float(pt[1].toDouble()));
            samples.push_back({it.key().toStdString(), p});
        }
    }
    constexpr float kMinimumScore = 0.7f;
    // The same options serve the templates and the recognition, so both sides are treated alike.
    _VellocROptions options;
    options.requiredScore = kMinimumScore;
    int correct = 0;
    QStringList misses;
    for (size_t i = 0; i < samples.size(); ++i) {
        // A fresh set for each round, because a different sample is left out each time.
        _VellocRTemplates* set = VellocRTemplatesNew();
        // The sample itself must stay out: it would match its own copy and hide a wrong
        // recognition.
        for (size_t j = 0; j < samples.size(); ++j)
            if (j != i)
                VellocRTemplatesAdd(set, samples[j].shape.c_str(), samples[j].points, &options);
        // May be null, which counts as a miss and is listed as "nothing".
        _VellocRResult* r = unistrokeRecognizePathFromTemplates(samples[i].points, set, &options);
        if (r && r->firstName == samples[i].shape)
            ++correct;
        else
            misses << QStringLiteral("%1 as %2")
                          .arg(QString::fromStdString(samples[i].shape),
                               r ? QString::fromStdString(*r->firstName) : QStringLiteral("nothing"));
        VellocRResultDelete(r);
        VellocRTemplatesDelete(set);
    }
    const double accuracy = double(correct) / double(samples.size());
    RecordProperty("accuracy", QString::number(accuracy * 100, 'f', 1).toStdString());
    std::printf("leave-one-out accuracy: %d of %zu (%.1f%%)\n", correct, samples.size(), accuracy * 100);
    EXPECT_GE(accuracy, 0.97) << misses.join(QStringLiteral(", ")).toStdString();
    // Freed only now, since every round reads the points of all samples.
    for (Sample& s : samples)
        VellocRPathDelete(s.points);
}
