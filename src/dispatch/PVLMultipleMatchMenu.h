#pragma once

#include <QList>

class Gesture;

// Offers several matching trigger rows at the pointer and runs the one chosen.
class PVLMultipleMatchMenu
{
public:
    virtual ~PVLMultipleMatchMenu() = default;
    virtual void showMenuForMultipleGestures(const QList<Gesture*>& rows, bool triggeredByShortcut) = 0;
};
