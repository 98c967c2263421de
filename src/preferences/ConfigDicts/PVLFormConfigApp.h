#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QImage>

class APP;
class AppSpecificSettings;

// The configuration form of an app-list row (an application, the global row or a
// conditional activation group): the per-app switches of the master preset (loaded from
// an additionally enabled preset when the master has none, always saved into the
// master's), the app's Touch Bar behaviour, and for an activation group the condition
// editor and the icon inversion.
class PVLFormConfigApp
{
public:
    // The picture of a row without a usable icon.
    static inline const QString kQuestionMark = QStringLiteral("245-QuestionCircle@2x.png");

    // The flag is not consulted.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static bool saveTransformWithValues(const PVLFormValues& values, pvl::ManagedObject* row);

    // "All Apps" for the global row, else the row's name.
    static QString displayName(const APP* app);
    // The row's icon: the network picture for the global row, a group's own icon, an
    // application's icon; null when none results (the form then shows kQuestionMark).
    static QImage iconForApp(const APP* app);
    // The app's settings in the preset of that activation (2 master, 1 enabled in
    // addition); of several, the first in store order. Null for none.
    static AppSpecificSettings* settingsWithActivation(const APP* app, qint64 activated);
};
