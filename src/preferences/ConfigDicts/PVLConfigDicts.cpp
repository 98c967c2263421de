/*
 * Wires form builders into the slots of the shared PVLFormBuilders and sheet creators into the
 * shared PVLFormSheets. The function mostly stores callbacks: a form description or dialog is made
 * later, when its callback runs with the row or gesture concerned. It also supplies the hook that
 * passes edits on to the remote server, unless one is already set.
 */
#include "preferences/ConfigDicts/PVLConfigDicts.h"

#include "input/devices/PVLRemoteServer.h"
#include "input/mouse/PVLDrawingNeighbours.h"
#include "input/mouse/PVLMouseGestureRecorder.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormConfigApp.h"
#include "preferences/ConfigDicts/PVLFormConfigDrawings.h"
#include "preferences/ConfigDicts/PVLFormConfigKeySequence.h"
#include "preferences/ConfigDicts/PVLFormConfigKeyboard.h"
#include "preferences/ConfigDicts/PVLFormConfigMIDI.h"
#include "preferences/ConfigDicts/PVLFormConfigMagicMouse.h"
#include "preferences/ConfigDicts/PVLFormConfigNormalMouse.h"
#include "preferences/ConfigDicts/PVLFormConfigOtherTriggers.h"
#include "preferences/ConfigDicts/PVLFormConfigPVLRemote.h"
#include "preferences/ConfigDicts/PVLFormConfigSiriRemote.h"
#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"
#include "preferences/ConfigDicts/PVLFormConfigTrackpad.h"
#include "preferences/ConfigDicts/PVLFormDefaultAction.h"
#include "preferences/ConfigDicts/PVLFormTouchBarWidgetGroups.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/forms/PVLFormConfigBase.h"
#include "preferences/forms/PVLFormSheets.h"
#include "windows/PVLCustomResizeConfigurator.h"
#include "windows/PVLWindowLayoutSaver.h"
#include "windows/VXMacWinHandler.h"

// The lambdas capture nothing and look up the shared objects they need when they run. They
// therefore stay usable after this function returns and hold no pointer that could go stale.
void PVLRegisterConfigDicts()
{
    // Each family's form registers here as it is built. A slot left empty shows the
    // "No Selection" form and says so in the log.
    PVLFormBuilders& builders = PVLFormBuilders::shared();
    // A separator can't be an action, and its form function has no parameter for that, so the flag
    // is dropped here. The group builder below does the same.
    builders.setBuilder(PVLFormBuilderSlot::Separator, [](pvl::ManagedObject* row, bool) {
        return PVLFormCommonItems::separatorConfigForTrigger(row);
    });
    builders.setBuilder(PVLFormBuilderSlot::Group,
                        [](pvl::ManagedObject* row, bool) { return PVLFormCommonItems::groupConfigForTrigger(row); });
    builders.setBuilder(PVLFormBuilderSlot::Keyboard, [](pvl::ManagedObject* row, bool isAction) {
        return PVLFormConfigKeyboard::configForTrigger(row, isAction);
    });
    builders.setBuilder(PVLFormBuilderSlot::TouchBar, [](pvl::ManagedObject* row, bool isAction) {
        return PVLFormConfigTouchBar::configForTrigger(row, isAction);
    });
    PVLRegisterTouchBarFormParts();
    // Several selected Touch Bar rows need a builder of their own: it receives a list of gestures,
    // which the one-row signature of the slots cannot carry.
    builders.setTouchBarMultiSelectionBuilder([](const QList<Gesture*>& rows, bool isAction) {
        return PVLFormConfigTouchBar::configForMultiSelection(rows, isAction);
    });
    builders.setBuilder(PVLFormBuilderSlot::DefaultAction, [](pvl::ManagedObject* row, bool isAction) {
        return PVLFormDefaultAction::configForTrigger(row, isAction);
    });
    // From here on the form functions already have the builder's signature, row and action flag,
    // and are stored directly. Changing the parameters of one of them breaks its registration at
    // compile time.
    builders.setBuilder(PVLFormBuilderSlot::App, &PVLFormConfigApp::configForTrigger);
    builders.setBuilder(PVLFormBuilderSlot::OtherTriggers, &PVLFormConfigOtherTriggers::configForTrigger);
    builders.setBuilder(PVLFormBuilderSlot::MagicMouse, &PVLFormConfigMagicMouse::configForTrigger);
    builders.setBuilder(PVLFormBuilderSlot::NormalMouse, &PVLFormConfigNormalMouse::configForTrigger);
    builders.setBuilder(PVLFormBuilderSlot::MIDI, &PVLFormConfigMIDI::configForTrigger);
    builders.setBuilder(PVLFormBuilderSlot::PVLRemote, &PVLFormConfigPVLRemote::configForTrigger);
    builders.setBuilder(PVLFormBuilderSlot::Drawings, &PVLFormConfigDrawings::configForTrigger);
    builders.setBuilder(PVLFormBuilderSlot::Trackpad, &PVLFormConfigTrackpad::configForTrigger);
    builders.setBuilder(PVLFormBuilderSlot::SiriRemote, &PVLFormConfigSiriRemote::configForTrigger);
    builders.setBuilder(PVLFormBuilderSlot::KeySequence, &PVLFormConfigKeySequence::configForTrigger);
    PVLFormConfigSiriRemote::registerSheets();
    // The sheet is registered under the constant of the drawings form, so that the name is written
    // in one place. The recorder gets the shared drawing neighbours besides the gesture it edits.
    PVLFormSheets::shared().registerSheet(PVLFormConfigDrawings::kRecorderSheet, [](Gesture* gesture) {
        return new PVLMouseGestureRecorder(PVLStoreDrawingNeighbours::shared(), gesture);
    });
    // Connected phones get the remote-app triggers after their edits (nothing while the
    // remote server is off); a window's own hook stays.
    if (!PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary)
        PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary = [] {
            // The server is looked up at each call and not captured, so one that is started or
            // stopped after registration is still handled correctly.
            if (PVLRemoteServer* server = PVLRemoteServer::current())
                server->sendAppsAndActionsDictionary();
        };
    // The custom move/resize sheet of the action form and the window-layout sheet of the
    // legacy window (the screen-capture sheet comes with the capture library, which the
    // program registers).
    PVLFormSheets::shared().registerSheet(QStringLiteral("PVLCustomResizeConfigurator"),
                                          [](Gesture* gesture) { return new PVLCustomResizeConfigurator(gesture); });
    // The layout saver takes the window handler by reference, so it can't be built without one.
    // The creator then returns null, and whoever opens this sheet has to expect that.
    PVLFormSheets::shared().registerSheet(QStringLiteral("PVLWindowLayoutSaver"), [](Gesture* gesture) -> QDialog* {
        VXMacWinHandler* windows = VXMacWinHandler::sharedInstance();
        return windows ? new PVLWindowLayoutSaver(gesture, *windows) : nullptr;
    });
}
