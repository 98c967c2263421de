#pragma once

#include "preferences/PVLPreferencesBaseVC.h"

#include <QPointer>

class PVLConfigurationVC;
#include "preferences/PVLMainSplitViewController.h"
#include "preferences/PVLOutlineModeSplitController.h"

// The content of the preferences window: the top menu, the app list and the main content
// area, which shows the column split view (column mode) or the outline split view
// (outline mode). It remembers the mode under "PVLLastViewMode" and collapses or expands
// the app list.
class PVLMainUIStructureVC : public PVLPreferencesBaseVC
{
    Q_OBJECT
public:
    explicit PVLMainUIStructureVC(QWidget* parent = nullptr);
    ~PVLMainUIStructureVC() override;

    static constexpr int kAppListExpandedWidth = 185;
    static constexpr int kAppListCollapsedWidth = 65;
    // The pause after the view loads before the mode is chosen: the window announces
    // itself first, so the columns know their root.
    static constexpr double kModeChoiceDelay = 0.3;
    // The second half of a mode switch.
    static constexpr double kModeSwitchDelay = 0.1;

    bool outlineModeEnabled() const { return m_outlineModeEnabled; }
    bool appListCollapsed() const { return m_appListCollapsed; }
    void setAppListCollapsed(bool v) { m_appListCollapsed = v; }
    int appListWidth() const;
    PVLMainSplitViewController* columnViewController() const { return m_columnViewController; }
    PVLOutlineModeSplitController* outlineViewController() const { return m_outlineViewController; }
    QWidget* mainContentView() const { return m_mainContentView; }
    QWidget* topMenuView() const { return m_topMenuView; }
    QWidget* leftAppSelectionView() const { return m_leftAppSelectionView; }

    void enableOutlineView();
    void enableColumnView();
    void toggleAppListCollapse();

    // The configuration column of the current mode's split view.
    PVLConfigurationVC* configurationOfCurrentMode() const;
    // Collapses (YES) or shows the outline split view's configuration item.
    void setOutlineConfigurationCollapsed(bool collapsed);

private:
    void setAppListWidth(int width);
    void showContent(QWidget* content);
    void finishModeSwitch(bool outline);

    bool m_outlineModeEnabled = false;
    bool m_appListCollapsed = false;
    QPointer<PVLMainSplitViewController> m_columnViewController;
    QPointer<PVLOutlineModeSplitController> m_outlineViewController;
    QWidget* m_mainContentView = nullptr;
    QWidget* m_topMenuView = nullptr;
    QWidget* m_leftAppSelectionView = nullptr;
};
