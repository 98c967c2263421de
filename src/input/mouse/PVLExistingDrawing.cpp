/*
 * Turns a Trait's stored path data into a named list of variations and keeps strokes of fewer than
 * three elements out of later additions.
 */
#include "input/mouse/PVLExistingDrawing.h"

#include "app/PVLLog.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "model/Trait.h"

namespace {
constexpr int kMinVariationElements = 3;
}

std::shared_ptr<PVLExistingDrawing> PVLExistingDrawing::initWithTrait(Trait* trait)
{
    auto drawing = std::make_shared<PVLExistingDrawing>(trait ? trait->bezierName() : QString());
    drawing->trait = trait;
    QString why;
    const auto paths = trait ? PVLDrawingArchive::pathsFromData(trait->bezierPath(), &why) : std::nullopt;
    if (paths)
        drawing->paths = *paths;
    else
        PVLLog("DRAW", "bezierpath is null! %1", why);
    return drawing;
}

void PVLExistingDrawing::addPaths(const QList<QPainterPath>& newPaths)
{
    for (const QPainterPath& p : newPaths)
        if (p.elementCount() >= kMinVariationElements)
            paths.append(p);
}

bool PVLExistingDrawing::hasUsableFirstVariation() const
{
    // Tested again here because initWithTrait takes over the archived paths without the length
    // check that addPaths applies.
    return !paths.isEmpty() && paths.first().elementCount() >= kMinVariationElements;
}
