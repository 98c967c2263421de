#pragma once

#include "platform/core/Clock.h"
#include "preferences/PVLPreferencesBaseVC.h"
#include "preferences/PVLWindowFormService.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The configuration column of a preferences window: a header with icon, title and detail
// line, the rows of the form the window's form service shows, and a save and a reset
// button while the form has unsaved edits. The window has one in each split view and a
// third one while the column is undocked; the one in use is the root's
// PVLConfigurationVC. Rows come from the environment's row maker (the form cells);
// without one the column shows the header only.
class PVLConfigurationVC : public PVLPreferencesBaseVC
{
    Q_OBJECT
public:
    explicit PVLConfigurationVC(QWidget* parent = nullptr);
    ~PVLConfigurationVC() override;

    static constexpr double kRebuildDelay = 0.1;
    static constexpr double kDoubleClickDelay = 0.1;

    // Shows the form: the rows are built 0.1 s later, once for a burst of changes.
    virtual void activeFormChanged(const PVLFormDescription& form);
    // Builds the rows now (what the delayed build runs).
    void rebuildForm();
    int buildCount() const { return m_buildCount; }

    // The view inside the column that last had the keyboard focus.
    QWidget* currentKeyView() const { return m_currentKeyView; }
    void setCurrentKeyView(QWidget* view) { m_currentKeyView = view; }
    // YES while the column rebuilds its key-view loop: the window then refuses focus
    // changes.
    virtual bool currentlyRecalculatingKeyViewLoop() const { return m_recalculatingKeyViewLoop; }
    // One-shot: after the next form build for another trigger than the one named, the
    // column performs the double-click action of its first-focus cell 0.1 s later.
    void setTriggerDoubleClickActionAfterLoading(bool on) { m_doubleClickAfterLoading = on; }
    void setDoNotTriggerDoubleClickActionAfterLoadingForUUID(const QString& uuid) { m_skipDoubleClickUUID = uuid; }
    bool triggerDoubleClickActionAfterLoading() const { return m_doubleClickAfterLoading; }
    QString doNotTriggerDoubleClickActionAfterLoadingForUUID() const { return m_skipDoubleClickUUID; }
    // The cell that takes the first focus; the row maker names it.
    void setFirstFocusView(QWidget* view) { m_firstFocusView = view; }
    QWidget* firstFocusView() const { return m_firstFocusView; }
    bool doubleClickActivate() const { return m_doubleClickActivate; }
    // Focuses the first-focus cell (and activates it when asked to).
    void focusFirstRelevant();

    // Save and reset buttons.
    void showSaveButtons();
    void hideSaveButtons();
    void saveChanges();
    void resetChanges();
    bool saveButtonsVisible() const;

    // Moves the focus back to the action list (or the outline).
    void moveLeft();
    void updateAppearance(const pvl::Notification& n) override;
    bool darkAppearance() const { return m_dark; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QLabel* iconLabel() const { return m_icon; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* resetButton() const { return m_reset; }
    QWidget* rowsView() const { return m_rowsView; }

private:
    PVLWindowFormService* formService() const;
    void applyAppearance();
    void focusSelfNextTurn();
    void clearRows();

    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QWidget* m_rowsView = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_reset = nullptr;
    QPointer<QWidget> m_currentKeyView;
    QPointer<QWidget> m_firstFocusView;
    bool m_recalculatingKeyViewLoop = false;
    bool m_doubleClickAfterLoading = false;
    bool m_doubleClickActivate = false;
    bool m_dark = false;
    QString m_skipDoubleClickUUID;
    int m_buildCount = 0;
    pvl::Timer m_pendingBuild;
    pvl::ScopedObserver m_activateObserver;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
