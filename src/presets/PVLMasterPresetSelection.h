#pragma once

#include <QSet>

class PivolanAppDelegate;
class Preset;
struct PVLEngineRegistry;

// Keeps the master preset (the one preset whose `activated` is 2) consistent with the
// store and answers which presets are enabled. It never picks the preset the user meant:
// callers set `activated` first; this only repairs none or several masters and then
// brings the running program in line. Main thread; the delegate's main context.
class PVLMasterPresetSelection
{
public:
    explicit PVLMasterPresetSelection(PivolanAppDelegate& delegate) : m_delegate(delegate) { }

    // Re-reads the master preset; several masters keep the first (store order) and the
    // others become enabled presets (1); none forces one (forceSelectSomeMasterPreset).
    void updateMasterPreset();
    // The first enabled preset (1), else the first preset, becomes the master; an empty
    // store gets a new preset "Default".
    void forceSelectSomeMasterPreset();
    // Every preset whose `activated` is above 0; empty (and logged) when there is none.
    QSet<Preset*> enabledPresetObjects() const;

private:
    void selectMaster(Preset* preset);
    // Context tracker, store switch, Touch Bar reset and closing of its open group.
    void refreshDependants();

    PivolanAppDelegate& m_delegate;
};

// Fills the engine registry's updateMasterPreset service for the delegate's life.
void PVLInstallMasterPresetSelection(PivolanAppDelegate& delegate);
