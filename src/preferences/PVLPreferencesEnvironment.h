#pragma once

#include "actions/PVLSelectorItem.h"

#include <QList>

#include <functional>
#include <memory>

class PVLConfigurationVC;
class PVLWindowFormService;
class QWidget;

// What the preferences window takes from subsystems built beside or after it. The
// executable fills it; an empty entry gives the stand-in or nothing.
struct PVLPreferencesEnvironment
{
    // The form service of a new window; empty: the window has none (its column shows no
    // form).
    std::function<std::unique_ptr<PVLWindowFormService>()> makeFormService;
    // The rows of a configuration column for its window's current form, in order (the
    // maker may name the first-focus row with setFirstFocusView); empty: no rows.
    std::function<QList<QWidget*>(PVLConfigurationVC& column)> makeFormRows;
    // The "other triggers" catalogue (groups whose children carry the trigger type as
    // tag and an icon name); empty: no icons.
    std::function<QList<PVLSelectorItem>()> otherTriggersCatalogue;
    // Opens the settings window on a page (an empty identifier: the "Basic" page).
    std::function<void(const QString& page)> showSettings;
    // Connected phones get a fresh list of the remote-app triggers.
    std::function<void()> sendAppsAndActionsDictionary;

    static PVLPreferencesEnvironment& shared();
};
