#pragma once

// The edge and corner previews of a window move, which the snap areas provide. The
// window manager holds them and calls them on every step of a move; the preview they
// show is published to the window manager (setHighlightWindow), whose release snaps the
// window to it.
class VXSnapPreviews
{
public:
    virtual ~VXSnapPreviews() = default;
    // The check of one pointer step: shows, replaces or closes the preview.
    virtual void checkMousePositionAndCreateHighlightWindowIfNecessary() = 0;
    // Closes and forgets the shown preview; a creation still pending is cancelled.
    virtual void closeHighlightWindow() = 0;
};
