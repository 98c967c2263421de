#pragma once

class PivolanAppDelegate;

// Fills the delegate's touchBarCenter slot: the controller over the on-screen strip,
// installed as the context tracker's Touch Bar and the store's Touch Bar refresh; and
// registers the status menu's "Touch Bar Strip" switch ("toggleTouchBarStrip:"), kept
// in the user default "PVLTouchBarStripEnabled" (off unless the user switches it on).
void PVLInstallTouchBar(PivolanAppDelegate& delegate);
