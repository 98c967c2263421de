#pragma once

#include <QtGlobal>

class APP;
class QObject;
class QWidget;
class PVLPreferencesTableView;

// What the root window controller asks of the column controllers of its window. Each
// column controller derives from PVLPreferencesBaseVC (which registers it on the root by
// its class name) and from the interface of its role here; the root finds the role
// through the registered controller, so a column that is not there yet is skipped.

// The app list (PVLAppListVC).
class PVLAppListColumn
{
public:
    virtual ~PVLAppListColumn() = default;
    // The selected app, the global pseudo-app or an activation group; none before a row
    // is selected.
    virtual APP* selectedApp() const = 0;
};

// The top menu (PVLTopMenuVC).
class PVLTopMenuColumn
{
public:
    virtual ~PVLTopMenuColumn() = default;
    // The selected trigger class (as isTouchpad of a trigger).
    virtual qint64 selectedTriggerType() const = 0;
    // 1 column mode, 2 outline mode.
    virtual qint64 viewMode() const = 0;
    virtual void refreshPopupButton() = 0;
};

// The three lists of column mode (PVLLevel1VC, PVLLevel2VC, PVLLevel3VC).
class PVLTriggerListColumn
{
public:
    virtual ~PVLTriggerListColumn() = default;
    virtual void reloadTableViewKeepingSelection() = 0;
    virtual PVLPreferencesTableView* tableView() const = 0;
};

class PVLLevel1Column : public PVLTriggerListColumn
{
public:
    virtual void addNewTrigger(QObject* sender) = 0;
    // Opens a group row (Return, Space, double click).
    virtual void doubleClickAction() = 0;
};

class PVLLevel2Column : public PVLTriggerListColumn
{
public:
    virtual void addTriggerToGroup(QObject* sender) = 0;
    virtual void goBack(QObject* sender) = 0;
    // Redraws the selected row after its trigger changed.
    virtual void updateSelectedCell() { }
};

class PVLLevel3Column : public PVLTriggerListColumn
{
public:
    virtual void addAction(QObject* sender) = 0;
};

// The outline of outline mode (PVLOutlineModeVC).
class PVLOutlineColumn
{
public:
    virtual ~PVLOutlineColumn() = default;
    virtual QWidget* outlineView() const = 0;
    virtual void addNewRootTrigger(QObject* sender) = 0;
    virtual void attachAdditionalAction(QObject* sender) = 0;
    virtual void refreshRootTriggers() = 0;
    virtual void expandSelectedItem() = 0;
    virtual void collapseSelectedItem() = 0;
    virtual void setLastClickedColumn(int column) = 0;
    virtual void reloadSelectedCell() = 0;
    virtual void reloadFormConfigIfNecessary(bool force) = 0;
    // The preset colour corner on every row, and a reload of all rows.
    virtual bool alwaysShowPresetIndicators() const { return false; }
    virtual void setAlwaysShowPresetIndicators(bool) { }
    virtual void reloadOutlineView() { }
};
