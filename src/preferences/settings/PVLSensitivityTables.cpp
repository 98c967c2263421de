/*
 * Turns one sensitivity position from 1 to 5 into a whole group of defaults values. Each table row
 * holds a key, the type it is stored as and one number per position; apply() walks a table and
 * writes what valueAt() makes of each row. The tables are built on first use and shared afterwards
 * as constant lists.
 */
#include "preferences/settings/PVLSensitivityTables.h"

#include "platform/core/UserDefaults.h"

namespace PVLSensitivityTables {

namespace {
// Short names that keep the rows below readable; the kind decides the type under which a number is
// stored.
constexpr Kind F = Kind::Float;
constexpr Kind B = Kind::Bool;
constexpr Kind I = Kind::Integer;
} // namespace

const QList<Row>& magicMouseTable()
{
    // The columns are positions 1 to 5 from left to right. Numbers need not grow with the
    // position: "swipeIntensity" falls from 0.44 to 0.31 while "mmTipTapSensitivity" rises from
    // 0.38 to 0.6.
    static const QList<Row> table = {
        {"mmTwoFingerClickPressure", F, {0.25, 0.25, 0.3, 0.4, 0.45}},
        {"noLiftTwoFingerClick", B, {0, 1, 1, 1, 1}},
        {"singleFingerMiddleLeft", F, {0.4, 0.42, 0.45, 0.45, 0.45}},
        {"singleFingerMiddleRight", F, {0.1, 0.08, 0.05, 0.05, 0.05}},
        {"swipeIntensity", F, {0.44, 0.42, 0.4, 0.37, 0.31}},
        {"tapPressure12", F, {0.3, 0.3, 0.33, 0.4, 0.5}},
        {"onetwoFingerTapTime", F, {0.32, 0.24, 0.18, 0.17, 0.15}},
        {"checkTwoFingerDistanceForMM2FingerTap", B, {0, 1, 1, 1, 1}},
        {"mmTipTapSensitivity", F, {0.38, 0.44, 0.5, 0.55, 0.6}},
        {"mm2TipTapSensitivity", F, {0.22, 0.27, 0.3, 0.4, 0.5}},
        {"useVerySensitiveTwoFingerTipTaps", B, {1, 1, 1, 0, 0}},
        {"tapPressure3", F, {0.18, 0.18, 0.2, 0.45, 0.9}},
        {"threeFingerTapTime", F, {0.32, 0.32, 0.28, 0.25, 0.22}},
        {"checkThreeFingerDistanceForMM3FingerTap", B, {1, 1, 1, 1, 1}},
        {"zoomSensitivityKeyboard", F, {0.07, 0.08, 0.08, 0.08, 0.08}},
        {"zoomSensitivityPA", F, {0.005, 0.006, 0.01, 0.01, 0.01}},
        {"PVLDefaultsMMZoomAmount", I, {8, 7, 4, 4, 4}},
        {"cmdScrollSensitivity", F, {0.16, 0.2, 0.2, 0.2, 0.2}},
    };
    return table;
}

const QList<Row>& trackpadTable()
{
    // Kinds belong to the single key, not to a family of names: "rotateSensitivity" is an integer
    // and "rotateSensitivityTP" a float.
    static const QList<Row> table = {
        {"threeFingerClickLiftFinger", B, {0, 1, 1, 1, 1}},
        {"tpTwoFingerSwipeSensitivity", F, {0.1, 0.16, 0.18, 0.22, 0.3}},
        {"touchpadTapPressure34", F, {0.24, 0.29, 0.34, 0.4, 0.55}},
        {"fourFingerTapTime", F, {0.37, 0.36, 0.33, 0.3, 0.26}},
        {"touchpadThreeFingerRecognizeTime", F, {0.3, 0.22, 0.18, 0.16, 0.16}},
        {"tpTipTapSensitivity", F, {0.25, 0.4, 0.5, 0.6, 0.6}},
        {"tp2TipTapSensitivity", F, {0.25, 0.4, 0.5, 0.6, 0.62}},
        {"tp3TipTapSensitivity", F, {0.2, 0.3, 0.35, 0.4, 0.45}},
        {"rotateSensitivity", I, {30, 35, 40, 45, 50}},
        {"rotateSensitivityTP", F, {0.23, 0.23, 0.25, 0.25, 0.25}},
        {"zoomSensitivity", F, {0.35, 0.4, 0.5, 0.57, 0.65}},
        {"zoomSensitivityTP", F, {0.23, 0.23, 0.25, 0.25, 0.25}},
    };
    return table;
}

QVariant valueAt(const Row& row, qint64 position)
{
    if (position < 1 || position > 5)
        return {};
    // Positions count from 1 and the array from 0, so position 3 of "tapPressure12" reads
    // values[2], which is 0.33.
    const double v = row.values[position - 1];
    switch (row.kind) {
    case Kind::Float:
        // Narrowed to float, so a fraction such as 0.33 does not compare equal to the same number
        // as a double.
        return QVariant(float(v));
    case Kind::Bool:
        return QVariant(v != 0);
    case Kind::Integer:
        // The conversion drops any fraction, so integer rows should hold whole numbers.
        return QVariant(qint64(v));
    }
    return {};
}

void apply(const QList<Row>& table, qint64 position)
{
    // Checked before the loop as well, because valueAt() would otherwise give an invalid value for
    // each row; a position outside the range leaves the stored values as they are.
    if (position < 1 || position > 5)
        return;
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // The keys are written one after another, so code that reads them during the loop can meet
    // values of the old and the new position side by side.
    for (const Row& row : table)
        defaults.setObject(QLatin1String(row.key), valueAt(row, position));
}

} // namespace PVLSensitivityTables
