#pragma once

#include <QVariant>
#include <QVariantMap>

#include <array>
#include <span>

// The program's registered default settings: one table, registered anew at every start in
// the registration domain of the standard user defaults (never written to the file).
namespace PVLRegisteredDefaults {

enum class Kind
{
    Bool,
    Float32, // registered as a 32-bit float: 0.4 reads back as the nearest float
    Float64,
    Int32,
    Int64,
    String,
    Dictionary, // an empty dictionary
    ColourString, // the colour string of rgba (components 0-1), made when registering
    RunningOnSierraFlag // bool: the system-version flag passed in when registering
};

struct Entry
{
    const char* key;
    Kind kind;
    double number = 0; // Bool, Float32, Float64, Int32, Int64
    const char* text = nullptr; // String
    std::array<double, 4> rgba{}; // ColourString
};

// Key of the update checker's own automatic-check setting (registered as YES).
inline constexpr const char* kAutomaticallyChecksForUpdatesKey = "PVLAutomaticallyChecksForUpdates";

// The whole table, in its order.
std::span<const Entry> table();
// The value an entry registers.
QVariant valueForEntry(const Entry& entry, bool runningOnSierra);
// Every key of the table with its value.
QVariantMap registrationDictionary(bool runningOnSierra);

// Registers the table in pvl::UserDefaults::standard(), then mends a stored
// "PVLForceNormalClickPressure2F" of 1850 (an old faulty value) to 140.
void registerDefaults(bool runningOnSierra);
// When "PVLAdjustedForceTouchValues" is set: stores the table's values for the ten
// force-click pressures and clears the flag. Runs after the hot keys are registered.
void applyAdjustedForceTouchValuesIfNeeded();

} // namespace PVLRegisteredDefaults
