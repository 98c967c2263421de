/*
 * Gives the parts of the preferences window shared string names for talking through the default
 * notification centre, so that a sender needs no pointer to its listeners. A sender posts one of
 * these constants and a listener registers under the same constant, so both sides follow if its
 * text changes.
 */
#pragma once

// The in-process notifications of the preferences window (the default centre).
namespace PVLPreferencesNotifications {

// Carries the root window controller as a QObject pointer, which
// PVLRootPreferencesWC::fromNotificationObject turns back.
inline constexpr const char* kWindowDidLoad = "PVLPreferencesWindowDidLoad";
inline constexpr const char* kWindowDidResize = "PVLPreferencesWindowDidResize";
// Posted for the overall trigger and for the selected action alike.
inline constexpr const char* kSelectedTriggerChanged = "PVLPrefsSelectedTriggerChangedNotification";
inline constexpr const char* kSelectedTriggerTypeChanged = "PVLPrefsSelectedTriggerTypeChangedNotification";
inline constexpr const char* kSelectedAppChanged = "PVLPrefsSelectedAppChangedNotification";
inline constexpr const char* kTableFocused = "PVLPreferencesTableFocused";
inline constexpr const char* kSearchFieldBecameActive = "PVLSearchFieldBecameActive";
inline constexpr const char* kSearchFieldBecameInActive = "PVLSearchFieldBecameInActive";
inline constexpr const char* kSaveFormIfNecessary = "PVLSaveFormIfNecessary";
inline constexpr const char* kResignMainWindow = "PVLResignMainWindow";
inline constexpr const char* kActivateFirstFocus = "PVLActivateFirstFocus";
inline constexpr const char* kAddFirstAction = "PVLAddFirstAction";
inline constexpr const char* kReloadApps = "PVLPreferencesReloadApps";
inline constexpr const char* kPresetImportFinished = "PVLPresetImportFinished";
inline constexpr const char* kAppearanceChanged = "PVLAppearanceChanged";
inline constexpr const char* kShowSettings = "PVLShowSettings";

} // namespace PVLPreferencesNotifications
