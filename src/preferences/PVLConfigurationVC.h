#pragma once

#include "platform/core/Clock.h"
#include "preferences/PVLPreferencesBaseVC.h"
#include "preferences/PVLWindowFormService.h"

#include <QPointer>

class QScrollArea;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The configuration column of a preferences window: a header with icon, title and detail
// line, the rows of the form the window's form service shows, and a save and a reset
// button while the form has unsaved edits. The window has one in each split view and a
// third one while the column is undocked; the one in use is the root's
// PVLConfigurationVC. This class is the column as the window sees it; the form engine
// subclasses it to turn the form's items into cells (buildRows). Without that subclass
// the rows come from the environment's row maker, and without one the column shows the
// header only.
class PVLConfigurationVC : public PVLPreferencesBaseVC
{
    Q_OBJECT
public:
    explicit PVLConfigurationVC(QWidget* parent = nullptr);
    ~PVLConfigurationVC() override;

    static constexpr double kRebuildDelay = 0.1;
    static constexpr double kDoubleClickDelay = 0.1;
    // The space between the rows and the column's trailing edge, and below the last row.
    static constexpr int kRowsTrailingSpace = 10;
    static constexpr int kRowsBottomSpace = 11;

    // Shows the form: the rows are built 0.1 s later, once for a burst of changes. Each
    // column keeps its own pending build, so two columns never cancel each other's.
    virtual void activeFormChanged(const PVLFormDescription& form);
    // Builds the rows and the header now (what the delayed build runs).
    void rebuildForm();
    int buildCount() const { return m_buildCount; }

    // The view that takes the focus when it moves from the lists into the column: the
    // save button while edits are pending, otherwise the key view of the first row with
    // one.
    QWidget* currentKeyView() const { return m_currentKeyView; }
    void setCurrentKeyView(QWidget* view) { m_currentKeyView = view; }
    // YES while the column rebuilds its key-view loop: the window then refuses focus
    // changes.
    virtual bool currentlyRecalculatingKeyViewLoop() const { return m_recalculatingKeyViewLoop; }
    // One-shot: after the next form build for another trigger than the one named, the
    // column performs the double-click action of its first-focus cell 0.1 s later.
    void setTriggerDoubleClickActionAfterLoading(bool on)
    {
        m_doubleClickAfterLoading = on;
        m_doubleClickRowUUID.clear();
    }
    // The same for the form of the row named only: a build of another row's form (one
    // asked for before the row was made and selected) leaves the request to that form.
    void setTriggerDoubleClickActionAfterLoadingForRow(const QString& uuid)
    {
        m_doubleClickAfterLoading = true;
        m_doubleClickRowUUID = uuid;
    }
    void setDoNotTriggerDoubleClickActionAfterLoadingForUUID(const QString& uuid) { m_skipDoubleClickUUID = uuid; }
    bool triggerDoubleClickActionAfterLoading() const { return m_doubleClickAfterLoading; }
    QString doNotTriggerDoubleClickActionAfterLoadingForUUID() const { return m_skipDoubleClickUUID; }
    // The row that takes the first focus (set while the rows are built).
    void setFirstFocusView(QWidget* view) { m_firstFocusView = view; }
    QWidget* firstFocusView() const { return m_firstFocusView; }
    bool doubleClickActivate() const { return m_doubleClickActivate; }
    void setDoubleClickActivate(bool on) { m_doubleClickActivate = on; }
    // Focuses the first-focus row's key view (and activates it when asked to).
    void focusFirstRelevant();

    // Save and reset buttons.
    void showSaveButtons();
    void hideSaveButtons();
    void saveChanges();
    void resetChanges();
    bool saveButtonsVisible() const;

    // Moves the focus back to the action list (or the outline).
    void moveLeft();
    // Undocks the column, or docks it back while undocked.
    void undock();
    void updateAppearance(const pvl::Notification& n) override;
    bool darkAppearance() const { return m_dark; }

    // The header's spacing: above the title, and below the detail line; the title is
    // centred vertically without a detail line.
    int titleTopSpace() const { return m_titleTop; }
    int detailBottomSpace() const { return m_detailBottom; }
    bool titleCentered() const { return m_titleCentered; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QLabel* iconLabel() const { return m_icon; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* resetButton() const { return m_reset; }
    QToolButton* undockButton() const { return m_undock; }
    QWidget* rowsView() const { return m_rowsView; }
    // The area the rows scroll in.
    QScrollArea* rowsScrollArea() const { return m_scroll; }
    // The rows shown, top to bottom.
    QList<QWidget*> rows() const;

public slots:
    // The Edit menu's undo and redo while the column itself has the focus: only without
    // pending edits, on the configuration store's undo manager, then the lists and the
    // form show the stored values again.
    void undo();
    void redo();

protected:
    // The rows of the current form, in order; a null entry is an item without a row.
    // Called by rebuildForm before the rows are placed.
    virtual QList<QWidget*> buildRows();
    // The control of a row that takes the keyboard focus; null: none.
    virtual QWidget* keyViewOfRow(QWidget* row) const;
    // Called at the start of each rebuild (forget what the last build remembered).
    virtual void willRebuild() { }
    PVLWindowFormService* formService() const;
    // Runs fn on the next turn of the main queue while this column lives.
    void nextTurn(std::function<void(PVLConfigurationVC&)> fn, double delay = 0);

private:
    void applyAppearance();
    void applyHeader(const PVLFormHeader& header);
    void clearRows();
    void undoOrRedo(bool redo);

    QToolButton* m_undock = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QVBoxLayout* m_texts = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowsView = nullptr;
    QVBoxLayout* m_rows = nullptr;
    // The row the rows were last built for (compared, never used): a new build for the
    // same row keeps the place the user scrolled to.
    const void* m_builtFor = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_reset = nullptr;
    QPointer<QWidget> m_currentKeyView;
    QPointer<QWidget> m_firstFocusView;
    bool m_recalculatingKeyViewLoop = false;
    bool m_doubleClickAfterLoading = false;
    bool m_doubleClickActivate = false;
    bool m_dark = false;
    int m_titleTop = 15;
    int m_detailBottom = 0;
    bool m_titleCentered = true;
    QString m_skipDoubleClickUUID;
    QString m_doubleClickRowUUID; // empty: any row's form
    int m_buildCount = 0;
    pvl::Timer m_pendingBuild;
    pvl::ScopedObserver m_activateObserver;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
