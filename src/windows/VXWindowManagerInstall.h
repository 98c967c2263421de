#pragma once

class PivolanAppDelegate;

// Creates the program's window manager (VXMacWinHandler::sharedInstance()) with the
// neighbours the application core and the context tracker offer, and fills the start-up
// service "saveWindowList" that the quit calls. The action engine, the snap areas and
// the mouse input reach the position engine through the shared instance:
// changeWindowSize(id), movingWindowTo(id), moveWindow(id) and
// moveWindowAtPositionToPosition(...).
void PVLInstallWindowManager(PivolanAppDelegate& delegate);
