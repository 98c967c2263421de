#pragma once

#include <QList>
#include <QRect>

#include <functional>

class QWidget;

// Windows the program places itself (a frame restored from the defaults, a window opened
// around the pointer) stay inside the available area of a screen, their decoration
// included: a window with its title bar above the screen or its bottom below it cannot be
// moved or closed by the user.
namespace PVLScreenFit {

// The rectangle shrunk to the area where it is larger, then moved into it.
QRect fittedInto(QRect frame, const QRect& area);
// The area of the list that holds most of the rectangle; the first one when none holds
// any of it; the rectangle itself for an empty list.
QRect areaFor(const QRect& frame, const QList<QRect>& areas);

// Places a top-level window so that its frame lies in the available area of the screen
// that shows most of it: at once, with the frame the window knows, and once more when it
// is first on the screen, with the decoration the window manager gave it. A window whose
// layout asks for more than the area may become smaller than that. placing learns of each
// geometry set this way before it is set. With a settling time, a move in that time after
// the decoration is known that leaves the window partly off the screen (the window manager
// placing it by its client) brings it back: for windows that nothing else places then.
void keepOnScreen(QWidget* window, std::function<void(const QRect&)> placing = {}, double settleSeconds = 0);

} // namespace PVLScreenFit
