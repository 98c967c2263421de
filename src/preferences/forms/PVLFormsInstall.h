#pragma once

// Registers the form engine's scenes in the preferences window's interface files: the
// configuration column with form rows ("PVLConfigurationVC") takes the place of the
// column without rows. The program calls it once at start, after the preferences
// window's own registrations.
void PVLRegisterFormInterfaces();
