/*
 * Turns a pointer stroke into a normalised path and scores it against a set of stored templates.
 * Registration and recognition share the same normalising function, so stroke and template meet
 * with the same size, centre and point count as long as the settings agree. Matching walks the set
 * once, carrying the best distance so far: a cheap lower bound rules templates out, and a
 * golden-section search over the rotation measures the rest. Paths own raw arrays, so each
 * intermediate path is deleted by the step that asked for it.
 */
#include "input/mouse/VellocR.h"

#include "platform/core/UserDefaults.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 180 / pi: multiplying turns radians into degrees, dividing turns degrees into radians.
constexpr float kDegreesPerRadian = 57.29577951f;

float distance(_VellocRPoint a, _VellocRPoint b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Adds up the straight segments between neighbours; with no point or a single one the loop does
// not run and the length is 0.
float pathLength(const _VellocRPath* path)
{
    float length = 0;
    for (uint32_t i = 1; i < path->count; ++i)
        length += distance(path->points[i - 1], path->points[i]);
    return length;
}

// The angle, limited to maxDegrees either way.
float limitedAngle(float radians, float maxDegrees)
{
    // A negative limit counts as 0 and so forbids any rotation. With maxDegrees 30, an angle of 1
    // radian (about 57.3 degrees) comes back as 0.5236 and -1 as -0.5236, while 0.2 passes
    // unchanged.
    const float limit = std::max(0.0f, maxDegrees) / kDegreesPerRadian;
    if (std::fabs(radians * kDegreesPerRadian) > std::max(0.0f, maxDegrees))
        return radians < 0 ? -limit : limit;
    return radians;
}

// Moves the points to a larger array. The new capacity must be at least path->count, because the
// copy takes all count points without checking.
void grow(_VellocRPath* path, uint32_t capacity)
{
    auto* points = new _VellocRPoint[capacity];
    if (path->count)
        std::memcpy(points, path->points, path->count * sizeof(_VellocRPoint));
    delete[] path->points;
    path->points = points;
    path->capacity = capacity;
}

} // namespace

VellocRSettings VellocRCurrentSettings()
{
    const pvl::UserDefaults& d = pvl::UserDefaults::standard();
    VellocRSettings s;
    // The clamp works on the 64-bit value before it is narrowed to int, so a huge stored number
    // becomes 10000 instead of wrapping. The rotation limit is taken as stored; limitedAngle()
    // handles a negative one.
    s.sampleSize = int(std::clamp<qint64>(d.integerForKey(QStringLiteral("PVLPathSampleSize")), VellocR::kMinSampleSize,
                                          VellocR::kMaxSampleSize));
    s.maxRotationDegrees = d.floatForKey(QStringLiteral("PVLMaxAllowedDrawingRotation"));
    return s;
}

// ---- paths -------------------------------------------------------------------------------

_VellocRPath* VellocRPathNew()
{
    return VellocRPathNewWithSize(64);
}

_VellocRPath* VellocRPathNewWithSize(uint32_t capacity)
{
    auto* path = new _VellocRPath;
    // At least one slot, because VellocRPathAddPoint() grows by doubling and a capacity of 0 would
    // stay 0.
    path->capacity = std::max<uint32_t>(capacity, 1);
    path->points = new _VellocRPoint[path->capacity];
    return path;
}

// Copies the points, so the caller's array stays the caller's; with count 0 the pointer is not
// read and may be null.
_VellocRPath* VellocRPathNewWithPoints(const _VellocRPoint* points, uint32_t count)
{
    _VellocRPath* path = VellocRPathNewWithSize(count);
    if (count)
        std::memcpy(path->points, points, count * sizeof(_VellocRPoint));
    path->count = count;
    return path;
}

_VellocRPath* VellocRPathCopy(const _VellocRPath* path)
{
    return VellocRPathNewWithPoints(path->points, path->count);
}

void VellocRPathAddPoint(_VellocRPath* path, float x, float y)
{
    // Growing replaces the array, so a pointer into path->points taken before this call may dangle
    // afterwards.
    if (path->count == path->capacity)
        grow(path, path->capacity * 2);
    path->points[path->count++] = {x, y};
}

void VellocRPathReverse(_VellocRPath* path)
{
    std::reverse(path->points, path->points + path->count);
}

void VellocRPathDelete(_VellocRPath* path)
{
    if (!path)
        return;
    delete[] path->points;
    delete path;
}

// ---- templates, results, options -----------------------------------------------------------

_VellocRTemplate* VellocRTemplateNew(const char* name, const _VellocRPath* points)
{
    // The points are copied as they are, neither normalised nor measured. With radii left empty,
    // lowerBoundAtAnyAngle() gives 0 for such a template, so the bound does not rule it out.
    auto* t = new _VellocRTemplate;
    t->name = name ? name : "";
    t->points = VellocRPathCopy(points);
    return t;
}

void VellocRTemplateDelete(_VellocRTemplate* t)
{
    if (!t)
        return;
    VellocRPathDelete(t->points);
    delete t;
}

_VellocRTemplates* VellocRTemplatesNew()
{
    auto* set = new _VellocRTemplates;
    set->capacity = 4;
    set->templates = new _VellocRTemplate*[set->capacity];
    return set;
}

// Reads the settings anew at each call, so a set filled across a change of the sample size holds
// templates with different point counts.
bool VellocRTemplatesAdd(_VellocRTemplates* set, const char* name, const _VellocRPath* points,
                         const _VellocROptions* options)
{
    return VellocRTemplatesAdd(set, name, points, options, VellocRCurrentSettings());
}

bool VellocRTemplatesAdd(_VellocRTemplates* set, const char* name, const _VellocRPath* points,
                         const _VellocROptions* options, const VellocRSettings& settings)
{
    if (!set || !name || !points)
        return false;
    // Normalising comes before anything is allocated for the template, so a refused stroke leaves
    // the set as it was.
    _VellocRPath* normalised = unistrokeRecognizerResampledNormalisedTemplate(points, settings);
    if (!normalised)
        return false;
    _VellocRTemplate* t = new _VellocRTemplate;
    t->name = name;
    t->points = normalised;
    // Without options the template asks for a score of at least 0.
    t->requiredScore = options ? options->requiredScore : 0;
    t->radii.reserve(normalised->count);
    for (uint32_t i = 0; i < normalised->count; ++i)
        t->radii.push_back(distance(normalised->points[i], {0, 0}));
    // The array holds pointers, so growing it copies only those and each template keeps its
    // address.
    if (set->count == set->capacity) {
        auto** templates = new _VellocRTemplate*[set->capacity * 2];
        std::copy(set->templates, set->templates + set->count, templates);
        delete[] set->templates;
        set->templates = templates;
        set->capacity *= 2;
    }
    set->templates[set->count++] = t;
    return true;
}

void VellocRTemplatesDelete(_VellocRTemplates* set)
{
    if (!set)
        return;
    for (uint32_t i = 0; i < set->count; ++i)
        VellocRTemplateDelete(set->templates[i]);
    delete[] set->templates;
    delete set;
}

_VellocRResult* VellocRResultNew()
{
    return new _VellocRResult;
}
void VellocRResultDelete(_VellocRResult* result)
{
    delete result;
}
_VellocROptions* VellocROptionsNew()
{
    return new _VellocROptions;
}
void VellocROptionsDelete(_VellocROptions* options)
{
    delete options;
}

// ---- normalisation -------------------------------------------------------------------------

bool unistrokeRecognizerIsDegenerate(const _VellocRPath* path)
{
    if (!path || path->count < 2)
        return true;
    const float length = pathLength(path);
    // Written as a negated comparison so that NaN is refused too: one NaN coordinate makes the
    // length NaN, and NaN > 0 is false. The second test catches a length that has overflowed to
    // infinity.
    if (!(length > 0) || !std::isfinite(length))
        return true;
    _VellocRPoint origin, size;
    unistrokeRecognizerBoundingBox(path, &origin, &size);
    // A perfectly level stroke such as (0,0) to (100,0) ends here, since its height is 0.
    return !(size.x > 0) || !(size.y > 0);
}

// Walks the stroke and emits points at equal distances along it. For a line from (0,0) to (9,0)
// and sample size 4 the interval is 3, and the points come out at x = 0, 3, 6 and 9. Even spacing
// removes the influence of drawing speed, which would otherwise crowd points where the pointer
// moved slowly.
_VellocRPath* unistrokeRecognizerResample(const _VellocRPath* points, int sampleSize)
{
    // Clamped here as well, because settings passed in directly need not come from
    // VellocRCurrentSettings(); n of at least 2 also keeps the divisor n - 1 above 0.
    const uint32_t n = uint32_t(std::clamp(sampleSize, VellocR::kMinSampleSize, VellocR::kMaxSampleSize));
    _VellocRPath* out = VellocRPathNewWithSize(n);
    if (points->count == 0)
        return out;
    const float interval = pathLength(points) / float(n - 1);
    float walked = 0;
    _VellocRPoint previous = points->points[0];
    out->points[out->count++] = previous;
    // Each step either emits a point or moves on to the next input point, and no more
    // than n points are emitted, so the walk ends even where rounding stalls it.
    for (uint32_t i = 1; i < points->count && out->count < n;) {
        const _VellocRPoint q = points->points[i];
        const float d = distance(previous, q);
        // walked is the length covered since the last emitted point. The test d > 0 keeps repeated
        // input points out of the division below. After emitting, i stays put and the new point
        // becomes the start, so one long segment can yield several points.
        if (d > 0 && walked + d >= interval) {
            const float t = (interval - walked) / d;
            const _VellocRPoint r{previous.x + t * (q.x - previous.x), previous.y + t * (q.y - previous.y)};
            out->points[out->count++] = r;
            previous = r;
            walked = 0;
        } else {
            walked += d;
            previous = q;
            ++i;
        }
    }
    // Rounding may leave the walk one point or more short of the end: the last input
    // point fills up to n, so that every stroke compares with every template.
    while (out->count < n)
        out->points[out->count++] = points->points[points->count - 1];
    return out;
}

// The mean of the points, not of the drawn line: crowded stretches pull it towards them, which is
// why normalisation resamples first. An empty path gives (0, 0).
_VellocRPoint unistrokeRecognizerCentroid(const _VellocRPath* points)
{
    float x = 0, y = 0;
    for (uint32_t i = 0; i < points->count; ++i) {
        x += points->points[i].x;
        y += points->points[i].y;
    }
    const float n = points->count ? float(points->count) : 1.0f;
    return {x / n, y / n};
}

// The direction from the first point to the centroid, so it depends on which end the stroke was
// started from. Reads points[0] and therefore needs at least one point.
float unistrokeRecognizerIndicativeAngle(const _VellocRPath* points)
{
    const _VellocRPoint c = unistrokeRecognizerCentroid(points);
    return std::atan2(c.y - points->points[0].y, c.x - points->points[0].x);
}

_VellocRPath* unistrokeRecognizerRotateBy(const _VellocRPath* points, float radians, float maxDegrees)
{
    const float angle = limitedAngle(radians, maxDegrees);
    const _VellocRPoint c = unistrokeRecognizerCentroid(points);
    const float cs = std::cos(angle), sn = std::sin(angle);
    _VellocRPath* out = VellocRPathNewWithSize(points->count);
    for (uint32_t i = 0; i < points->count; ++i) {
        const _VellocRPoint p = points->points[i];
        out->points[i] = {(p.x - c.x) * cs - (p.y - c.y) * sn + c.x, (p.x - c.x) * sn + (p.y - c.y) * cs + c.y};
    }
    out->count = points->count;
    return out;
}

void unistrokeRecognizerBoundingBox(const _VellocRPath* points, _VellocRPoint* origin, _VellocRPoint* size)
{
    // The bounds start inverted so that the first point replaces them all.
    float minX = VellocR::kInfinity, minY = VellocR::kInfinity;
    float maxX = -VellocR::kInfinity, maxY = -VellocR::kInfinity;
    for (uint32_t i = 0; i < points->count; ++i) {
        minX = std::min(minX, points->points[i].x);
        maxX = std::max(maxX, points->points[i].x);
        minY = std::min(minY, points->points[i].y);
        maxY = std::max(maxY, points->points[i].y);
    }
    // Without this an empty path would keep the inverted bounds and report a negative size.
    if (points->count == 0)
        minX = minY = maxX = maxY = 0;
    *origin = {minX, minY};
    *size = {maxX - minX, maxY - minY};
}

// Each axis gets its own factor, so proportions are lost: for size 250 a box of 100 x 50 is scaled
// by 2.5 and 5. Width and height must not be 0; the normalising function checks this just before.
// Scaling is about (0, 0), not the centroid, so the shape also shifts and has to be centred
// afterwards.
void unistrokeRecognizerScaleTo(_VellocRPath* points, float size)
{
    _VellocRPoint origin, box;
    unistrokeRecognizerBoundingBox(points, &origin, &box);
    for (uint32_t i = 0; i < points->count; ++i) {
        points->points[i].x *= size / box.x;
        points->points[i].y *= size / box.y;
    }
}

void unistrokeRecognizerTranslateTo(_VellocRPath* points, _VellocRPoint to)
{
    // Taken before the loop, since the centroid would drift as soon as the first point had moved.
    const _VellocRPoint c = unistrokeRecognizerCentroid(points);
    for (uint32_t i = 0; i < points->count; ++i) {
        points->points[i].x += to.x - c.x;
        points->points[i].y += to.y - c.y;
    }
}

_VellocRPath* unistrokeRecognizerResampledNormalisedTemplate(const _VellocRPath* points,
                                                             const VellocRSettings& settings)
{
    if (unistrokeRecognizerIsDegenerate(points))
        return nullptr;
    _VellocRPath* resampled = unistrokeRecognizerResample(points, settings.sampleSize);
    const float angle = unistrokeRecognizerIndicativeAngle(resampled);
    // Turning by minus the angle brings the line from first point to centroid onto the x axis, as
    // far as the limit allows. With a limit of 30 degrees a stroke at 20 is levelled fully,
    // whereas one at 70 turns by 30 and keeps 40, so strokes of clearly different direction stay
    // different.
    _VellocRPath* rotated = unistrokeRecognizerRotateBy(resampled, -angle, settings.maxRotationDegrees);
    VellocRPathDelete(resampled);
    // A straight stroke may have lost its width or height in the rotation.
    _VellocRPoint origin, size;
    unistrokeRecognizerBoundingBox(rotated, &origin, &size);
    if (!(size.x > 0) || !(size.y > 0) || !std::isfinite(size.x) || !std::isfinite(size.y)) {
        VellocRPathDelete(rotated);
        return nullptr;
    }
    unistrokeRecognizerScaleTo(rotated, VellocR::kSquareSize);
    // Centring comes last because scaling moves the centroid. The template radii are measured from
    // the origin and rely on it being the centroid.
    unistrokeRecognizerTranslateTo(rotated, {0, 0});
    return rotated;
}

// ---- matching ------------------------------------------------------------------------------

namespace {

// A normalised stroke prepared once for the search over every template: its centroid, its
// points relative to it (rotating about the centroid then costs no subtraction), and their
// distances from it.
struct PreparedStroke
{
    // Copies everything it needs, so the path may be deleted once the constructor returns.
    explicit PreparedStroke(const _VellocRPath* stroke)
        : c(unistrokeRecognizerCentroid(stroke)), count(stroke->count), centred(stroke->count),
          radii(stroke->count)
    {
        for (uint32_t i = 0; i < stroke->count; ++i) {
            centred[i] = {stroke->points[i].x - c.x, stroke->points[i].y - c.y};
            radii[i] = distance(centred[i], {0, 0});
        }
    }
    // Close to (0, 0) for a normalised stroke, but added back after each rotation so that the
    // distance functions also work for a stroke that is not centred.
    _VellocRPoint c;
    uint32_t count;
    std::vector<_VellocRPoint> centred;
    std::vector<float> radii;
};

// The mean distance between points of equal index after rotating the stroke. Beyond the limit the
// angle is held: with maxDegrees 30, asking for 45 degrees measures at 30. The sum is divided by
// the stroke's count, which in recognition equals the template's.
float preparedDistanceAtAngle(const PreparedStroke& stroke, const _VellocRPath* templ, float radians, float maxDegrees)
{
    const float angle = limitedAngle(radians, maxDegrees);
    const float cs = std::cos(angle), sn = std::sin(angle);
    const uint32_t n = std::min(stroke.count, templ->count);
    const _VellocRPoint c = stroke.c;
    float sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const _VellocRPoint q = stroke.centred[i];
        const _VellocRPoint r{q.x * cs - q.y * sn + c.x, q.x * sn + q.y * cs + c.y};
        const float d = distance(r, templ->points[i]);
        // One NaN would turn the whole sum into NaN, so such a pair adds nothing, though it still
        // counts in the divisor.
        if (!std::isnan(d))
            sum += d;
    }
    return sum / float(stroke.count ? stroke.count : 1);
}

// The golden-section search for the rotation with the smallest distance.
template<typename DistanceAt>
float distanceAtBestAngle(DistanceAt distanceAt, float from, float to, float threshold)
{
    using VellocR::kPhi;
    // Two inner probes split the range. The side beyond the worse probe is dropped, and the better
    // probe becomes an inner probe of the smaller range, so each round costs one new evaluation.
    // The range shrinks by 0.618 a round: from -0.785 .. 0.785 down to 0.0349 takes 8 rounds, 10
    // evaluations in all. It assumes a single dip; with several it may settle in a local one.
    float a = from, b = to;
    float x1 = kPhi * a + (1 - kPhi) * b;
    float f1 = distanceAt(x1);
    float x2 = (1 - kPhi) * a + kPhi * b;
    float f2 = distanceAt(x2);
    while (std::fabs(b - a) > threshold) {
        if (f1 < f2) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = kPhi * a + (1 - kPhi) * b;
            f1 = distanceAt(x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = (1 - kPhi) * a + kPhi * b;
            f2 = distanceAt(x2);
        }
    }
    if (std::isnan(f2))
        return f1;
    return std::min(f1, f2);
}

// A bound below the distance at any rotation about the stroke's centroid c: each rotated
// point keeps its distance r from c, and a template point at distance t from the origin
// lies within |c| of distance t from c, so the pair is at least |r - t| - |c| apart. Zero
// (no bound) where the template has no prepared radii.
float lowerBoundAtAnyAngle(const PreparedStroke& stroke, const _VellocRTemplate* t)
{
    const uint32_t n = std::min(stroke.count, t->points->count);
    if (t->radii.size() != t->points->count || n == 0)
        return 0;
    // With stroke radii 100 and 50, template radii 80 and 60 and the centroid at the origin, the
    // bound is (20 + 10) / 2 = 15: no rotation can bring the distance below that. A negative
    // result simply rules nothing out.
    float sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += std::fabs(stroke.radii[i] - t->radii[i]);
    return sum / float(stroke.count) - distance(stroke.c, {0, 0});
}

} // namespace

float unistrokeRecognizerDistanceAtAngle(const _VellocRPath* stroke, const _VellocRPath* templ, float radians,
                                         float maxDegrees)
{
    return preparedDistanceAtAngle(PreparedStroke(stroke), templ, radians, maxDegrees);
}

float unistrokeRecognizerDistanceAtBestAngle(const _VellocRPath* stroke, const _VellocRPath* templ, float from,
                                             float to, float threshold, float maxDegrees)
{
    // Prepared once and shared by every probe of the search, instead of once per angle.
    const PreparedStroke prepared(stroke);
    return distanceAtBestAngle(
        [&](float angle) { return preparedDistanceAtAngle(prepared, templ, angle, maxDegrees); }, from, to, threshold);
}

_VellocRResult* unistrokeRecognizePathFromTemplates(const _VellocRPath* stroke, _VellocRTemplates* set,
                                                    const _VellocROptions* options)
{
    return unistrokeRecognizePathFromTemplates(stroke, set, options, VellocRCurrentSettings());
}

_VellocRResult* unistrokeRecognizePathFromTemplates(const _VellocRPath* stroke, _VellocRTemplates* set,
                                                    const _VellocROptions* /*options*/, const VellocRSettings& settings)
{
    if (!set || set->count == 0 || unistrokeRecognizerIsDegenerate(stroke))
        return nullptr;
    _VellocRPath* normalised = unistrokeRecognizerResampledNormalisedTemplate(stroke, settings);
    if (!normalised)
        return nullptr;
    const PreparedStroke prepared(normalised);
    // The prepared stroke holds its own copies, so the path can go now and the returns below have
    // nothing to free.
    VellocRPathDelete(normalised);
    float best = VellocR::kInfinity;
    // Newest first, which is also best first, since a template gets in only with a smaller
    // distance than every one measured before. The later slots are therefore earlier leaders, and
    // registration order matters: accepted distances 40, 10, 20 answer 10 and then 40, while 20
    // never enters.
    _VellocRTemplate* accepted[3] = {nullptr, nullptr, nullptr};
    for (uint32_t i = 0; i < set->count; ++i) {
        _VellocRTemplate* t = set->templates[i];
        // Points are compared by index, so a template made with another sample size has no
        // counterpart for each point and is left out.
        if (t->points->count != prepared.count)
            continue;
        // A template whose distance cannot come below the best so far is passed over, as
        // the search would pass over it; the margin covers the rounding of both sums.
        if (best < VellocR::kInfinity && lowerBoundAtAnyAngle(prepared, t) > best * 1.0001f)
            continue;
        const float d = distanceAtBestAngle(
            [&](float angle) { return preparedDistanceAtAngle(prepared, t->points, angle, settings.maxRotationDegrees); },
            -VellocR::kAngleRange, VellocR::kAngleRange, VellocR::kAnglePrecision);
        // Negated so that a NaN distance is dropped as well. On a tie the template registered
        // first stays ahead.
        if (!(d < best))
            continue;
        // A closer template raises the bar even when it misses its own minimum score.
        best = d;
        // kHalfDiagonal is half the diagonal of the 250 square. A distance of 0 scores 1, and
        // 17.68 scores about 0.9. Beyond 176.78 the score is negative, which even a required score
        // of 0 refuses.
        const float score = 1.0f - d / VellocR::kHalfDiagonal;
        if (score >= t->requiredScore) {
            // Recognition writes into the caller's set, so one set must not serve two threads at
            // the same time.
            t->score = score;
            accepted[2] = accepted[1];
            accepted[1] = accepted[0];
            accepted[0] = t;
        }
    }
    if (!accepted[0])
        return nullptr;
    // The names are copied, so the result stays valid after the set is deleted.
    _VellocRResult* result = VellocRResultNew();
    result->firstName = accepted[0]->name;
    result->firstScore = accepted[0]->score;
    if (accepted[1]) {
        result->secondName = accepted[1]->name;
        result->secondScore = accepted[1]->score;
    }
    if (accepted[2]) {
        result->thirdName = accepted[2]->name;
        result->thirdScore = accepted[2]->score;
    }
    return result;
}
