#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormService.h"

#include <QPointer>

class PVLRootPreferencesWC;

// The form service of one preferences window: the window's side of the form service. It
// reads the selection and the configuration column from the root window controller and
// saves through the application delegate.
class PVLWindowFormServiceBridge : public PVLWindowFormService, public PVLFormWindow, public PVLFormPane
{
public:
    PVLWindowFormServiceBridge();
    ~PVLWindowFormServiceBridge() override;

    PVLFormService& service() { return m_service; }
    // The form service of a preferences window; null without a window or service.
    static PVLFormService* formServiceOf(const PVLRootPreferencesWC* root);

    // PVLWindowFormService
    void setRootWC(PVLRootPreferencesWC* root) override;
    PVLRootPreferencesWC* rootWC() const override;
    void loadConfigurationForCurrentSelectionForceReload(bool force) override;
    void forceReoadConfigurationForCurrentSelectionWithoutDebounce() override;
    void loadFormForTrigger(Gesture* trigger, bool showActionConfig) override;
    void loadFormForMultiSelection(const QList<Gesture*>& triggers, bool showActionConfig) override;
    bool saveIfNecessary() override;
    void save() override;
    void reset() override;
    PVLFormDescription currentForm() const override;
    PVLFormHeader currentFormHeader() const override;
    QString loadedRowIdentifier() const override { return m_service.currentlyEditingUUID(); }

    // PVLFormWindow
    qint64 lastSelectedTableViewLevel() const override;
    pvl::ManagedObject* selectedApp() const override;
    Gesture* selectedOverallTrigger() const override;
    Gesture* selectedAction() const override;
    QList<Gesture*> multiSelectedOverallTriggers() const override;
    QList<Gesture*> multiSelectedActions() const override;
    PVLFormPane* formPane() const override;
    void endEditing() override;
    void updateSelectedCells() override;
    void saveStore() override;
    void checkActivatedGesturesForCurrentApp() override;

    // PVLFormPane: forwarded to the root's configuration column.
    void activeFormChanged(const PVLFormValues* values) override;
    void showSaveButtons() override;
    void hideSaveButtons() override;

private:
    QPointer<PVLRootPreferencesWC> m_root;
    PVLFormService m_service;
};
