#pragma once

#include <QList>
#include <QPainterPath>
#include <QString>

#include <memory>

class Trait;

// One drawing as the drawing recorder shows it: its name, its variations and the Trait it
// was read from (none for a new drawing).
class PVLExistingDrawing
{
public:
    PVLExistingDrawing() = default;
    explicit PVLExistingDrawing(const QString& name) : name(name) { }
    // Name and variations of the Trait; without usable drawing data the drawing has no
    // variations ("bezierpath is null!" is logged).
    static std::shared_ptr<PVLExistingDrawing> initWithTrait(Trait* trait);

    // Appends the paths that have more than two path elements (a click or a dot is no
    // variation).
    void addPaths(const QList<QPainterPath>& newPaths);
    // The first variation has at least three elements: the drawing can be stored.
    bool hasUsableFirstVariation() const;

    QString name;
    QList<QPainterPath> paths;
    Trait* trait = nullptr;
};
