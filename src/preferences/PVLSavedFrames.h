#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QSplitter;

// The frames the preferences window stores in the user defaults, a file the user may
// edit: the window frame ("x y width height" of the window, then of the screen area it
// was on) and the split view's subview frames ("x, y, width, height, hidden, ..."). What
// is read back is checked: malformed or short texts give nothing, a window frame is
// pulled onto a screen.
namespace PVLSavedFrames {

QString windowFrameString(const QRect& frame, const QRect& screenArea);
// The stored frame on one of the screen areas: nothing when the text is malformed, short
// or gives no positive size; a frame off every screen is moved onto the first one, one
// larger than the screen that holds most of it is cut to it.
std::optional<QRect> windowFrameFromString(const QString& text, const QList<QRect>& screenAreas);

struct SubviewFrame
{
    double x = 0, y = 0, width = 0, height = 0;
    bool hidden = false;
};
QString subviewFrameString(const QRect& frame, bool hidden);
// Nothing for fewer than five fields, a field that is not a number, or a negative or
// non-finite size.
std::optional<SubviewFrame> subviewFrameFromString(const QString& text);

// A split view's subview frames in the user defaults under "NSSplitView Subview Frames
// <autosave name>": written after every change, read back onto the split view (entries
// beyond its subviews and malformed ones are skipped).
QString splitViewKey(const QString& autosaveName);
void saveSplitView(const QSplitter& split, const QString& autosaveName);
void restoreSplitView(QSplitter& split, const QString& autosaveName);

} // namespace PVLSavedFrames
