/*
 * Holds the one program-wide environment, created on the first call.
 */
#include "preferences/PVLPreferencesEnvironment.h"

PVLPreferencesEnvironment& PVLPreferencesEnvironment::shared()
{
    static PVLPreferencesEnvironment environment;
    return environment;
}
