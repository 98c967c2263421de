#include "pivolan/PVLPlatformWiring.h"
#include "pivolan/PVLWebModule.h"
#include "pivolan/PVLWiring.h"

#include "app/PivolanAppDelegate.h"
#include "capture/PVLScreencaptureConfig.h"
#include "legacyprefs/PVLLegacyPreferencesInstall.h"
#include "legacyprefs/PVLLegacySettings.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/WindowController.h"
#include "platform/x11/X11TouchpadSpeed.h"
#include "preferences/ConfigDicts/PVLConfigDicts.h"
#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesInstall.h"
#include "preferences/PVLTriggerCellView.h"
#include "preferences/forms/PVLFormSheets.h"
#include "preferences/forms/PVLFormsInstall.h"
#include "preferences/forms/PVLWindowFormServiceBridge.h"
#include "preferences/settings/PVLSettingsInstall.h"
#include "scripting/PVLPluginHandler.h"
#include "windows/VXMacWinHandler.h"

// The window manager answers for the legacy window, when it is the program's active
// window, with the window's frame; the window manager outlives any one delegate, so the
// delegate is looked up at each call.
void PVLWireLegacyWindowFrame()
{
    if (VXMacWinHandler* windows = VXMacWinHandler::sharedInstance())
        windows->neighbours().legacyPreferencesWindowFrame = [] {
            PivolanAppDelegate* d = PivolanAppDelegate::shared();
            auto* legacy = d ? dynamic_cast<WindowController*>(d->windowController()) : nullptr;
            if (!legacy || !legacy->isWindowLoaded())
                return QRectF();
            return QRectF(legacy->window()->frameGeometry());
        };
}

void PVLWirePreferences(PivolanAppDelegate& delegate, PVLPlatformBackends& platform)
{
    // The legacy window's trackpad speed goes to libinput touchpads.
    if (pvl::X11Connection* x = platform.x11())
        PVLTouchpadSpeed::setter() = [x](double acceleration) {
            return pvl::setX11TouchpadAccelSpeed(*x, PVLTouchpadSpeed::libinputSpeed(acceleration));
        };
    // The preferences window; its key fields read the X server's key codes and modifiers.
    PVLInstallPreferences(delegate);
    // The settings window and what its pages change.
    PVLInstallSettings(delegate);
    // The legacy preferences window, opened from the status menu.
    PVLInstallLegacyPreferences(delegate);
    PVLWireLegacyWindowFrame();
    // Its web panes, its printing and the usage window load the web module when first used.
    PVLWebModule::installOnDemand();
    // The trigger rows show a plug-in item's icon from the loaded plug-in bundles.
    PVLTriggerCellView::setPluginIconProvider([&delegate](const QString& identifier) {
        auto* handler = dynamic_cast<PVLPluginHandler*>(delegate.pluginHandler());
        return handler ? handler->pluginBundles().value(identifier).pluginIcon : QImage();
    });
    // The form engine: each window's form service and the form descriptions it shows.
    PVLRegisterConfigDicts();
    // The Touch Bar form shows a plug-in item's own settings as its bundle describes them.
    PVLTouchBarFormParts::shared().pluginFields = [&delegate](const QString& identifier) {
        auto* handler = dynamic_cast<PVLPluginHandler*>(delegate.pluginHandler());
        return PVLFormConfigTouchBar::pluginFormItemFromDescription(
            handler ? handler->configurationFormItems(identifier) : QVariantMap());
    };
    PVLFormSheets::shared().registerSheet(QStringLiteral("PVLScreencaptureConfig"),
                                          [](Gesture* gesture) { return new PVLScreencaptureConfig(gesture); });
    PVLRegisterFormInterfaces();
    PVLPreferencesEnvironment::shared().makeFormService = [] { return std::make_unique<PVLWindowFormServiceBridge>(); };
}
