#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"
#include "preferences/forms/PVLFormHost.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class Gesture;
class PVLFormSheet;

// The model behind a preferences window's configuration column: it decides which row is
// edited, obtains the form description for it, loads the row's stored values into value
// dictionaries keyed by field id, works out which items are visible, takes every edit
// from the cells and writes the changes back into the rows when the form is saved.
class PVLFormService
{
public:
    PVLFormService();
    ~PVLFormService();
    PVLFormService(const PVLFormService&) = delete;
    PVLFormService& operator=(const PVLFormService&) = delete;

    static constexpr double kLoadDelay = 0.06;

    void setWindow(PVLFormWindow* window) { m_window = window; }
    PVLFormWindow* window() const { return m_window; }

    // Loading.
    void loadFormForTrigger(pvl::ManagedObject* row, bool showActionConfig);
    void loadFormForMultiSelection(const QList<Gesture*>& rows, bool showActionConfig);
    void loadConfigurationForCurrentSelection() { loadConfigurationForCurrentSelectionForceReload(false); }
    // Debounced by 0.06 s on the program's clock: only the last request of a burst runs.
    void loadConfigurationForCurrentSelectionForceReload(bool force);
    void forceReoadConfigurationForCurrentSelectionWithoutDebounce();
    void reloadValues();
    void reloadValuesForTrigger(pvl::ManagedObject* row);
    void evaluateFormVisibility();
    QList<PVLFormItemPtr> itemsToAddForItem(const PVLFormItemPtr& item);

    // Edits and saving.
    void changeValueForFormElement(const PVLFormItemPtr& item, const QVariant& newValue);
    // False when nothing was saved, or when a value could not be written (the others are).
    bool save();
    bool saveArray(const QList<pvl::ManagedObject*>& rows);
    bool saveIfNecessary();
    void reset();
    PVLFormItemPtr formItemWithID(const QString& fieldID) const;
    // 0 to 2 fraction digits, "." as separator, never grouped: 3600 -> "3600", 1.0049 -> "1".
    static QString formattedValue(double value);
    // The number a text reads as (0 to 2 fraction digits are not enforced on reading);
    // invalid when it reads none.
    static QVariant numberFromText(const QString& text);
    // The stored value at a key path of a row as a form value; invalid for none.
    static QVariant valueAtKeyPath(pvl::ManagedObject* row, const QString& keyPath);

    // A configuration sheet opened from a form ended.
    void genericDidEnd();
    // A snap area chosen for the edited action.
    void saveSelectedDragPoint(pvl::ManagedObject* dragPoint);

    // State.
    PVLFormDescription currentForm() const { return m_currentForm; }
    pvl::ManagedObject* currentlyEditingGesture() const { return m_gesture; }
    const QList<Gesture*>& currentlyEditingMultiGestures() const { return m_multi; }
    const QString& currentlyEditingUUID() const { return m_uuid; }
    bool currentlyEditingAction() const { return m_isAction; }
    PVLFormValues& currentFormValues() { return m_current; }
    PVLFormValues& currentFormValueKeyPaths() { return m_currentKeyPaths; }
    PVLFormValues& changedFormValues() { return m_changed; }
    PVLFormValues& changedFormValueKeyPaths() { return m_changedKeyPaths; }
    const QList<PVLFormItemPtr>& currentlyVisibleFormElements() const { return m_visible; }

    // A configuration sheet opened from a form; the service keeps it alive until the next.
    PVLFormSheet* currentCWC() const { return m_currentCWC.get(); }
    void setCurrentCWC(std::shared_ptr<PVLFormSheet> sheet) { m_currentCWC = std::move(sheet); }

    // The services whose form edits the row alone now (main thread): where an answer that
    // arrives after loading (a keychain read or write) goes.
    static QList<PVLFormService*> servicesEditing(const pvl::ManagedObject* row);

private:
    static QList<PVLFormService*>& liveServices();
    void loadCurrentSelection(bool force, bool debounced);
    void finishLoading(const PVLFormDescription& form, bool sameRow);
    void loadItem(const PVLFormItemPtr& item, pvl::ManagedObject* row);
    void runLoadingBlocks(const PVLFormItemPtr& item, pvl::ManagedObject* row);
    void applyRememberedValue(const PVLFormItemPtr& item);
    bool writeValue(pvl::ManagedObject* row, const QString& fieldID, const QString& keyPath, const QVariant& value);
    PVLFormPane* pane() const { return m_window ? m_window->formPane() : nullptr; }
    void clearValues();

    PVLFormWindow* m_window = nullptr;
    PVLFormDescription m_currentForm;
    pvl::ManagedObject* m_gesture = nullptr;
    QList<Gesture*> m_multi;
    QString m_uuid;
    bool m_isAction = false;
    PVLFormValues m_current;
    PVLFormValues m_currentKeyPaths;
    PVLFormValues m_changed;
    PVLFormValues m_changedKeyPaths;
    QList<PVLFormItemPtr> m_visible;
    bool m_visibleEvaluated = false;
    std::shared_ptr<PVLFormSheet> m_currentCWC;
    pvl::Timer m_pendingLoad;
    bool m_pendingForce = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    pvl::ScopedObserver m_saveObserver;
};
