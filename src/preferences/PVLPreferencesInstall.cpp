/*
 * Fills the shared interface registry with factories for the preferences window, its controllers
 * and its placeholder cells, then gives the delegate's engine registry a function that makes the
 * window. PVLInstallPreferences runs the registration first, since that function later asks the
 * interface registry for the initial controller by file name. The factories are lambdas, so a
 * controller or cell is constructed when its lambda is called, not when it is registered.
 */
#include "preferences/PVLPreferencesInstall.h"

#include "app/PivolanAppDelegate.h"
#include "preferences/PVLAppListVC.h"
#include "preferences/PVLBasicFormElements.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLLevel2VC.h"
#include "preferences/PVLLevel3VC.h"
#include "preferences/PVLMainSplitViewController.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLOutlineModeSplitController.h"
#include "preferences/PVLOutlineModeVC.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLTopMenuVC.h"
#include "preferences/PVLUndockedConfigWC.h"

namespace {

const QString kNewPreferences = QStringLiteral("NewPreferences");
const QString kBasicFormElements = QStringLiteral("PVLBasicFormElements");

// Makes the scene record for a controller type whose constructor takes a parent widget. The class
// name comes from the meta-object and follows a rename of T, while the identifier is given
// separately: "MainSplitViewController" is recorded with the class name
// PVLMainSplitViewController. T needs its own Q_OBJECT, otherwise staticMetaObject would be the
// inherited one and the base's name would be recorded.
template <class T> PVLInterfaceScene scene(const QString& identifier, const QStringList& outlets = {})
{
    return {identifier, QString::fromLatin1(T::staticMetaObject.className()),
            [](QWidget* parent) -> QObject* { return new T(parent); }, outlets};
}

} // namespace

void PVLRegisterPreferencesInterfaces()
{
    PVLInterfaceFiles& files = PVLInterfaceFiles::shared();
    // "NewPreferences": the window, its structure, the split views and the columns.
    files.registerScene(kNewPreferences,
                        {QStringLiteral("PVLRootPreferencesWC"),
                         QStringLiteral("PVLRootPreferencesWC"),
                         [](QWidget*) -> QObject* { return new PVLRootPreferencesWC; },
                         {}});
    files.setInitialScene(kNewPreferences, QStringLiteral("PVLRootPreferencesWC"));
    // Outlets are listed as strings, which the compiler cannot check against the controller's
    // members.
    files.registerScene(kNewPreferences,
                        scene<PVLMainUIStructureVC>(QStringLiteral("PVLMainUIStructureVC"),
                                                    {QStringLiteral("mainContentView"), QStringLiteral("topMenuView"),
                                                     QStringLiteral("leftAppSelectionView")}));
    files.registerScene(kNewPreferences, scene<PVLMainSplitViewController>(QStringLiteral("MainSplitViewController")));
    files.registerScene(kNewPreferences,
                        scene<PVLOutlineModeSplitController>(QStringLiteral("OutlineSplitViewController")));
    // scene<>() would pass the parent on to the constructor; this factory drops it and constructs
    // the controller without arguments.
    files.registerScene(kNewPreferences,
                        {QStringLiteral("PVLUndockedConfig"),
                         QStringLiteral("PVLUndockedConfigWC"),
                         [](QWidget*) -> QObject* { return new PVLUndockedConfigWC; },
                         {}});
    files.registerScene(kNewPreferences, scene<PVLConfigurationVC>(QStringLiteral("PVLConfigurationVC")));
    files.registerScene(kNewPreferences, scene<PVLTopMenuVC>(QStringLiteral("PVLTopMenuVC")));
    files.registerScene(kNewPreferences, scene<PVLAppListVC>(QStringLiteral("PVLAppListVC")));
    files.registerScene(kNewPreferences, scene<PVLLevel1VC>(QStringLiteral("PVLLevel1VC")));
    files.registerScene(kNewPreferences, scene<PVLLevel2VC>(QStringLiteral("PVLLevel2VC")));
    files.registerScene(kNewPreferences, scene<PVLLevel3VC>(QStringLiteral("PVLLevel3VC")));
    files.registerScene(kNewPreferences, scene<PVLOutlineModeVC>(QStringLiteral("PVLOutlineModeVC")));
    // The segue refers to its two scenes by the identifiers registered above, so a changed
    // identifier has to change here too.
    files.registerSegue(
        kNewPreferences,
        {QStringLiteral("PVLLevel2Segue"), QStringLiteral("PVLLevel1VC"), QStringLiteral("PVLLevel2VC")});
    // "PVLBasicFormElements": the placeholder cells of the lists.
    files.registerCell(kBasicFormElements, QStringLiteral("PVLFormTypeNoAction"),
                       [](QWidget* parent) -> QWidget* { return new PVLFormNoActionCell(true, parent); });
    // Same class as the cell before it; only the first constructor argument, true there and false
    // here, tells the two kinds apart.
    files.registerCell(kBasicFormElements, QStringLiteral("PVLFormTypeAdd"),
                       [](QWidget* parent) -> QWidget* { return new PVLFormNoActionCell(false, parent); });
    files.registerCell(kBasicFormElements, QStringLiteral("PVLFormNoTrigger"),
                       [](QWidget* parent) -> QWidget* { return new PVLFormNoTriggerCell(parent); });
}

void PVLInstallPreferences(PivolanAppDelegate& delegate)
{
    PVLRegisterPreferencesInterfaces();
    delegate.engineRegistry().newPreferences = []() -> std::shared_ptr<PVLPreferencesWindowEngine> {
        // The cast gives null when the initial controller is of another type, and the caller then
        // gets a null pointer; otherwise the shared pointer owns the controller and deletes it
        // with its last copy. The literal has to match kNewPreferences.
        return std::shared_ptr<PVLRootPreferencesWC>(qobject_cast<PVLRootPreferencesWC*>(
            PVLInterfaceFiles::shared().instantiateInitialController(QStringLiteral("NewPreferences"))));
    };
}
