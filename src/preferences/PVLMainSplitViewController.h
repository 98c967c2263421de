#pragma once

#include "preferences/PVLPreferencesBaseVC.h"

#include <QPointer>

class QSplitter;
class PVLConfigurationVC;

// The column split view of the preferences window: item 0 the trigger column (the
// level-one list, with the level-two list over it while a group is open), item 1 the
// action column, item 2 the configuration column. It shows, hides and sizes the columns
// for the lists and the root window controller, and keeps the column sizes in the user
// defaults under "NSSplitView Subview Frames PVLMainSplitNew".
class PVLMainSplitViewController : public PVLPreferencesBaseVC
{
    Q_OBJECT
public:
    explicit PVLMainSplitViewController(QWidget* parent = nullptr);
    ~PVLMainSplitViewController() override;

    static constexpr const char* kAutosaveName = "PVLMainSplitNew";
    static QString autosaveKey();
    // The pause after the view loads before the stored sizes are restored.
    static constexpr double kRestoreDelay = 1.0;
    static constexpr double kActionRedisplayDelay = 0.2;

    QSplitter* splitView() const { return m_split; }
    bool isItemCollapsed(int item) const;
    PVLConfigurationVC* configurationItem() const;

    void hideActionColumn();
    void hideActionColumnWithoutAnimation();
    bool showActionColumn();
    void hideConfigColumn();
    void showConfigColumn() { showConfigColumn(false); }
    void showConfigColumn(bool force);
    void hideAllButFirstColumn();
    void hideAllButFirstAndLastColumn();
    void showAll();
    // The group list has no column of its own; sizes are kept by the autosave.
    void hideGroupColumn() { }
    void showGroupColumn() { }
    void showGroupHideAction() { }
    void saveColumnSizes() { }
    void restoreColumnSizes();
    bool splitViewShouldHideDividerAtIndex(int) const { return true; }

private:
    void setItemCollapsed(int item, bool collapsed);
    // The lists share their room evenly when the action column is shown; a shown column
    // without room shares the widest shown column's.
    void giveRoomTo(int item, bool justShown);
    // Writes the subview frames, as the columns are laid out, under the autosave key.
    void autosave();

    QSplitter* m_split = nullptr;
    bool m_restoring = false;
};
