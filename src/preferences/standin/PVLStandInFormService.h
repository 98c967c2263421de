#pragma once

#include "preferences/PVLWindowFormService.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"

#include <QPointer>

// The window's form service until the form engine takes its place: it loads the
// selection the root window controller holds into the stand-in configuration column,
// debounced by 0.06 s, and saves that column's edits.
class PVLStandInFormService : public PVLWindowFormService
{
public:
    PVLStandInFormService();
    ~PVLStandInFormService() override;

    static constexpr double kLoadDelay = 0.06;

    void setRootWC(PVLRootPreferencesWC* root) override;
    PVLRootPreferencesWC* rootWC() const override { return m_root; }
    void loadConfigurationForCurrentSelectionForceReload(bool force) override;
    void forceReoadConfigurationForCurrentSelectionWithoutDebounce() override;
    void loadFormForTrigger(Gesture* trigger, bool showActionConfig) override;
    void loadFormForMultiSelection(const QList<Gesture*>& triggers, bool showActionConfig) override;
    bool saveIfNecessary() override;
    void save() override;
    PVLFormDescription currentForm() const override { return {}; }

    // How many forms were built (tests).
    int loadCount() const { return m_loadCount; }

private:
    void loadNow(bool force);

    QPointer<PVLRootPreferencesWC> m_root;
    pvl::Timer m_pending;
    Gesture* m_shownTrigger = nullptr;
    bool m_force = false;
    int m_loadCount = 0;
    pvl::ScopedObserver m_saveObserver;
};
