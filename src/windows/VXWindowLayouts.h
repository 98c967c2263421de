#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Window layouts: one description per window (a map of texts that identify it and its
// frame) and the rules that find, for a saved description, the window that is "the same"
// now. Descriptions come from stored layouts (action rows, presets, the defaults), so
// every value is read by kind: a value of another kind reads as absent.
namespace VXWindowLayouts {

// The keys of a window description.
inline constexpr const char* kSize = "size"; // "{w, h}"
inline constexpr const char* kPosition = "position"; // "{x, y}", top-left coordinates
inline constexpr const char* kWindowName = "windowName";
inline constexpr const char* kRole = "role";
inline constexpr const char* kTopLevelDesc = "topLevelDesc";
inline constexpr const char* kParentDesc = "parentDesc";
inline constexpr const char* kDesc = "desc";
inline constexpr const char* kDocument = "document";
inline constexpr const char* kParentTitle = "parentTitle"; // the application's name
inline constexpr const char* kAxRef = "axRef"; // the live element (current windows only)
// The defaults key of the layout that actions 269 and 270 keep.
inline constexpr const char* kSavedLayoutKey = "PVLSavedWindowLayout";

// "{a, b}" as sizes and points are written, each number in its shortest exact form.
QString writePair(double a, double b);
// The two numbers of such a text; nothing for any other text.
std::optional<QPointF> parsePair(const QString& text);

// A text value of the description; empty when absent or of another kind.
QString text(const QVariantMap& description, const char* key);

// Likeness of two strings from 0 (nothing alike, or either empty) to 1 (equal): one
// minus the edit distance (insertions, deletions and substitutions of UTF-16 units,
// each costing 1) divided by the longer length. Deterministic and symmetric.
double fuzzyScore(const QString& a, const QString& b);

// The four matching rules, strict to loose: whether the saved description s may be
// restored onto the current description c, where sameApp holds the current
// descriptions of s's application. Index 0 is accuracy 1.
using Matcher = bool (*)(const QVariantMap& s, const QVariantMap& c, const QList<QVariantMap>& sameApp);
bool shouldRestoreAccuracy1(const QVariantMap& s, const QVariantMap& c, const QList<QVariantMap>& sameApp);
bool shouldRestoreAccuracy2(const QVariantMap& s, const QVariantMap& c, const QList<QVariantMap>& sameApp);
bool shouldRestoreAccuracy3(const QVariantMap& s, const QVariantMap& c, const QList<QVariantMap>& sameApp);
bool shouldRestoreAccuracy4(const QVariantMap& s, const QVariantMap& c, const QList<QVariantMap>& sameApp);
inline constexpr Matcher kMatchers[] = {shouldRestoreAccuracy1, shouldRestoreAccuracy2, shouldRestoreAccuracy3,
                                        shouldRestoreAccuracy4};
inline constexpr int kAccuracies = 4;

// The current descriptions whose application is s's.
QList<QVariantMap> sameApplication(const QVariantMap& s, const QList<QVariantMap>& current);

// A stored layout as a list of descriptions: entries that are no map are dropped.
QList<QVariantMap> descriptionsOf(const QVariant& layout);

// Whether the saved frame and the current one differ by at most 2 points in each of
// width, height, x and y (a window there counts as restored and is not moved).
bool alreadyInPlace(const QVariantMap& s, const QVariantMap& c);

} // namespace VXWindowLayouts
