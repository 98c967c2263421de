#pragma once

#include <QPainterPath>
#include <QPalette>
#include <QRectF>

class QPainter;

// The row background of the action list: each action is a speech bubble whose notch at
// the lower edge points to the next action, with an accent rule along the row's right
// edge. The no-action row and the add row have no bubble.
class PVLLevel3RowView
{
public:
    bool drawOutline = false;
    bool noActionRowView = false;

    // The outline of the bubble inside bounds (6 points in; corners of radius 5 at most;
    // the notch's tip at half the inset width from the row's left edge).
    static QPainterPath bubblePath(const QRectF& bounds);

    // The accent rule, and for an unselected row with a bubble its outline.
    void drawRect(QPainter& painter, const QRectF& bounds, const QPalette& palette, bool dark, bool selected) const;
    // The selected bubble: filled with the selection colour in the focused column, a
    // translucent blue-grey otherwise, and stroked in white.
    void drawSelectionInRect(QPainter& painter, const QRectF& bounds, const QPalette& palette, bool selected,
                             bool focusedColumn) const;
};
