#pragma once

class PivolanAppDelegate;

// Makes the edge and corner previews of the program's window manager and hands the
// window manager to the event handler as its window mover. After the window manager is
// installed; both live until the process ends.
void PVLInstallEdgeSnapping(PivolanAppDelegate& delegate);
