#pragma once

// The unistroke matcher behind drawings: a stroke of pointer positions is resampled to a
// fixed number of points, rotated to its indicative angle (within a limit), scaled to a
// square and moved to the origin, then compared point by point with every registered
// template at the best rotation a golden-section search finds. Each template carries its
// own minimum score; one recognition answers up to three accepted names with their scores.
//
// Plain records and functions over them, no platform types: the callers own what the
// New/Copy functions return and free it with the matching Delete. Only
// VellocRCurrentSettings() reads the program's settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _VellocRPoint
{
    float x = 0;
    float y = 0;
};

// A path: a new empty one has capacity 64, one made for n points capacity n; adding a
// point to a full path doubles the capacity.
struct _VellocRPath
{
    uint32_t count = 0;
    uint32_t capacity = 0;
    _VellocRPoint* points = nullptr;
};

struct _VellocRTemplate
{
    std::string name;
    // The normalised points.
    _VellocRPath* points = nullptr;
    // The score of the last recognition that accepted the template.
    float score = 0;
    // The smallest score at which it is accepted.
    float requiredScore = 0;
    // Each normalised point's distance from the origin (the template's centroid), made
    // when the template is added: a rotation keeps these, so they bound from below the
    // distance at every angle and let a recognition pass over templates that cannot win.
    std::vector<float> radii;
};

// Templates in registration order; a new set has capacity 4 and doubles when full.
struct _VellocRTemplates
{
    uint32_t count = 0;
    _VellocRTemplate** templates = nullptr;
    uint32_t capacity = 0;
};

// One per template set: the required score is set before each registration and copied
// into the new template. The two flags are always false.
struct _VellocROptions
{
    bool flag1 = false;
    bool flag2 = false;
    float requiredScore = 0;
};

// Up to three accepted templates, best first; absent names beyond the accepted ones.
struct _VellocRResult
{
    std::optional<std::string> firstName;
    float firstScore = 0;
    std::optional<std::string> secondName;
    float secondScore = 0;
    std::optional<std::string> thirdName;
    float thirdScore = 0;
};

// N (points per stroke and template) and M (the largest normalising rotation, degrees).
struct VellocRSettings
{
    int sampleSize = 100;
    float maxRotationDegrees = 30;
};

// "PVLPathSampleSize" and "PVLMaxAllowedDrawingRotation" as they are now; the sample
// size is kept within 2 .. 10000 (fewer than two points cannot be compared, and a huge
// value would allocate without end).
VellocRSettings VellocRCurrentSettings();

namespace VellocR {
constexpr float kSquareSize = 250.0f;
constexpr float kHalfDiagonal = 176.7767f;
constexpr float kAngleRange = 0.7853982f;
constexpr float kAnglePrecision = 0.034906585f;
constexpr float kPhi = 0.618034f;
constexpr float kInfinity = 3.4028235e38f;
constexpr int kMinSampleSize = 2;
constexpr int kMaxSampleSize = 10000;
} // namespace VellocR

// ---- paths
_VellocRPath* VellocRPathNew();
_VellocRPath* VellocRPathNewWithSize(uint32_t capacity);
_VellocRPath* VellocRPathNewWithPoints(const _VellocRPoint* points, uint32_t count);
_VellocRPath* VellocRPathCopy(const _VellocRPath* path);
void VellocRPathAddPoint(_VellocRPath* path, float x, float y);
void VellocRPathReverse(_VellocRPath* path);
void VellocRPathDelete(_VellocRPath* path);

// ---- templates, results, options
_VellocRTemplate* VellocRTemplateNew(const char* name, const _VellocRPath* points);
void VellocRTemplateDelete(_VellocRTemplate* t);
_VellocRTemplates* VellocRTemplatesNew();
// Normalises the points and appends a template with the options' required score. A
// degenerate stroke (see unistrokeRecognizerIsDegenerate) adds nothing; answers whether
// a template was added.
bool VellocRTemplatesAdd(_VellocRTemplates* set, const char* name, const _VellocRPath* points,
                         const _VellocROptions* options);
bool VellocRTemplatesAdd(_VellocRTemplates* set, const char* name, const _VellocRPath* points,
                         const _VellocROptions* options, const VellocRSettings& settings);
void VellocRTemplatesDelete(_VellocRTemplates* set);
_VellocRResult* VellocRResultNew();
void VellocRResultDelete(_VellocRResult* result);
_VellocROptions* VellocROptionsNew();
void VellocROptionsDelete(_VellocROptions* options);

// ---- recognition
// A new result, or null when nothing was accepted (the caller deletes the result and
// keeps the stroke). Degenerate strokes give null at once.
_VellocRResult* unistrokeRecognizePathFromTemplates(const _VellocRPath* stroke, _VellocRTemplates* set,
                                                    const _VellocROptions* options);
_VellocRResult* unistrokeRecognizePathFromTemplates(const _VellocRPath* stroke, _VellocRTemplates* set,
                                                    const _VellocROptions* options, const VellocRSettings& settings);

// A stroke that cannot be normalised: fewer than two points, no length, or a bounding
// box without width or height (resampling would never end, scaling would divide by 0).
bool unistrokeRecognizerIsDegenerate(const _VellocRPath* path);

// ---- the steps of normalisation and matching
// The normalised copy, or null for a degenerate stroke.
_VellocRPath* unistrokeRecognizerResampledNormalisedTemplate(const _VellocRPath* points,
                                                             const VellocRSettings& settings);
_VellocRPath* unistrokeRecognizerResample(const _VellocRPath* points, int sampleSize);
float unistrokeRecognizerIndicativeAngle(const _VellocRPath* points);
_VellocRPoint unistrokeRecognizerCentroid(const _VellocRPath* points);
// A new path rotated by the angle (radians) about its centroid; the angle is limited to
// maxDegrees either way.
_VellocRPath* unistrokeRecognizerRotateBy(const _VellocRPath* points, float radians, float maxDegrees);
void unistrokeRecognizerScaleTo(_VellocRPath* points, float size);
void unistrokeRecognizerTranslateTo(_VellocRPath* points, _VellocRPoint to);
// The minimum corner (origin) and size of the box around the points.
void unistrokeRecognizerBoundingBox(const _VellocRPath* points, _VellocRPoint* origin, _VellocRPoint* size);
float unistrokeRecognizerDistanceAtAngle(const _VellocRPath* stroke, const _VellocRPath* templ, float radians,
                                         float maxDegrees);
float unistrokeRecognizerDistanceAtBestAngle(const _VellocRPath* stroke, const _VellocRPath* templ, float from,
                                             float to, float threshold, float maxDegrees);
