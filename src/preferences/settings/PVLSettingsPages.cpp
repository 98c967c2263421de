/*
 * Turns a sidebar identifier into a newly built settings page. One constant table pairs each
 * identifier with a function that creates the page's class, and both public functions search it
 * through the same lookup, so hasPage and makePage agree on what exists.
 */
#include "preferences/settings/PVLSettingsPages.h"

#include "preferences/settings/PVLSettingsDeviceVCs.h"
#include "preferences/settings/PVLSettingsGeneralVC.h"
#include "preferences/settings/PVLSettingsInputVCs.h"
#include "preferences/settings/PVLSettingsNewUIVC.h"
#include "preferences/settings/PVLSettingsRemoteVCs.h"
#include "preferences/settings/PVLSettingsSimpleVC.h"
#include "preferences/settings/PVLSettingsSyncVC.h"
#include "preferences/settings/PVLSettingsWindowSnappingVC.h"

#include <functional>

namespace {

// Gives each page class a plain function of the same signature, so that the table can hold them
// all. The class must derive from QWidget and be constructible without arguments.
template <typename Page> QWidget* make()
{
    return new Page;
}

struct PageEntry
{
    const char* identifier;
    QWidget* (*make)();
};

// A new page needs an entry here and a row with the same identifier in
// PVLSettingsLeft::menuItems(). The sidebar's headings, "basic" and "advanced", have no entry, so
// they yield no page.
constexpr PageEntry kPages[] = {
    {"PVLSettingsSimple", &make<PVLSettingsSimpleVC>},
    {"PVLSettingsNewUI", &make<PVLSettingsNewUIVC>},
    {"PVLTouchBarSettings", &make<PVLSettingsTouchBarVC>},
    {"WindowSnappingSegue", &make<PVLSettingsWindowSnappingVC>},
    {"PVLRemoteSettings", &make<PVLSettingsPVLRemoteVC>},
    {"PVLAdvancedGeneral", &make<PVLSettingsGeneralVC>},
    {"PVLTrackpadSettings", &make<PVLSettingsTrackpadVC>},
    {"PVLMagicMouseSettings", &make<PVLSettingsMagicMouseVC>},
    {"PVLKeyboardSettings", &make<PVLSettingsKeyboardVC>},
    {"PVLDrawingSettings", &make<PVLSettingsDrawingsVC>},
    {"PVLSettingsMIDI", &make<PVLSettingsMIDIVC>},
    {"PVLSettingsScripting", &make<PVLSettingsScripting>},
    {"PVLSettingsWebServer", &make<PVLSettingsWebServerVC>},
    {"PVLNormalMouseSettings", &make<PVLSettingsNormalMouseVC>},
    {"PVLSettingsSync", &make<PVLSettingsSyncVC>},
    {"PVLClipboardManagerSettings", &make<PVLClipboardManagerSettingsVC>},
};

const PageEntry* entryFor(const QString& identifier)
{
    for (const PageEntry& e : kPages)
        if (identifier == QLatin1String(e.identifier))
            return &e;
    return nullptr;
}

} // namespace

namespace PVLSettingsPages {

QWidget* makePage(const QString& identifier)
{
    const PageEntry* e = entryFor(identifier);
    if (!e)
        return nullptr;
    // The page is created without a parent, so the caller has to take ownership of it. A second
    // call for the same identifier builds a second page.
    QWidget* page = e->make();
    // Set after construction, so it replaces any object name the page gave itself.
    page->setObjectName(identifier);
    return page;
}

bool hasPage(const QString& identifier)
{
    return entryFor(identifier) != nullptr;
}

} // namespace PVLSettingsPages
