/*
 * Holds the one services table, built empty on first use.
 */
#include "preferences/settings/PVLSettingsServices.h"

PVLSettingsServices& PVLSettingsServices::shared()
{
    static PVLSettingsServices services;
    return services;
}
