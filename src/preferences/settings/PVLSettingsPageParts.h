#pragma once

#include "preferences/settings/PVLPointerSpeed.h"

class PVLSettingsForm;
class QSlider;

#include <QColor>

#include <optional>

// Controls that several settings pages share.
namespace PVLSettingsPageParts {

// Slider positions are tenths of the speed.
constexpr double kSpeedSteps = 10.0;

// A pointer-speed slider showing the remembered speed of the device; moving it sets the
// speed.
QSlider* addSpeedSlider(PVLSettingsForm& form, PVLPointerSpeed::Device device);
// The launch-at-login and automatic-update switches.
void addLoginAndUpdates(PVLSettingsForm& form);
// The restart button.
void addRestart(PVLSettingsForm& form);
// The restart, quit and reset-everything buttons of the device pages.
void addRestartQuitReset(PVLSettingsForm& form);

// Asks "Reset Everything?"; on "Reset" empties the program's settings file and restarts
// the program. Triggers, presets and secrets are kept.
void resetAll();
// Removes the program's whole persistent settings domain and writes the file out: every
// setting falls back to its registered value. The keychain and the store stay.
void removeAllSettings();

// Stores the colour as a keyed archive (read back with PVLDrawingArchive::colorForKey).
void storeColor(const QString& key, const QColor& color);

// Opens a page of the online documentation.
void openDocumentation(const char* path);

} // namespace PVLSettingsPageParts
