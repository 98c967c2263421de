#pragma once

#include "platform/core/NotificationCenter.h"
#include "preferences/PVLPopover.h"
#include "preferences/forms/PVLFormConfigBaseCell.h"

#include <QPushButton>

class PVLActionSelectorViewController;

// The button class that opens the selector; it has no behaviour of its own.
class PVLActionSelectorPopupButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    // The chosen name elided to the button's width (a long action name would otherwise be
    // cut at both sides of a centred title).
    void paintEvent(QPaintEvent* event) override;
};

// The selector popover of a window: asks its selector before it closes.
class PVLSelectorPopover : public PVLPopover
{
    Q_OBJECT
public:
    explicit PVLSelectorPopover(QWidget* parent = nullptr);
    PVLActionSelectorViewController* selector() const;

    // The edge the popover was last shown at (1 below the button, 3 above it).
    int preferredEdge() const { return m_edge; }
    void showRelativeToWidgetAtEdge(QWidget* anchor, int edge);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int m_edge = 3;
};

// The selector row of a form ("PVLFormSelectorPopover"): a button that shows the item's
// choice (an action, a trigger type or an other-trigger type, by the item's option
// "SelectorType") and opens the window's selector popover, and under it the actions
// button (how many actions the trigger has, or "Add additional action"). The window has
// one popover and one selector, made by the first selector cell and kept by the root
// preferences window; every opening re-targets them to the opening cell, whose choice
// goes to the form service as the item's new value.
class PVLSelectorPopoverCell : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLSelectorPopoverCell(QWidget* parent = nullptr);
    ~PVLSelectorPopoverCell() override;

    static constexpr int kPopupButtonTag = 1;
    static constexpr int kActionsButtonTag = 111;
    static constexpr double kWiringDelay = 0.01;
    static constexpr int kBottomSpaceHidden = 10;
    static constexpr int kBottomSpaceShown = 32;
    static constexpr int kEdgeMinY = 1;
    static constexpr int kEdgeMaxY = 3;
    static constexpr qint64 kGroupTrigger = 630;

    void setupWithFieldDictionary() override;
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;

    const QString& shortcut() const { return m_shortcut; }
    void setShortcut(const QString& binding) { m_shortcut = binding; }
    QPushButton* actionsButton() const { return m_actionsButton; }
    PVLActionSelectorPopupButton* popupButton() const { return m_popupButton; }
    int bottomSpace() const { return m_bottomSpace; }
    // The selector button's tag: the mode (0 actions, 1 triggers, 6 other triggers).
    int selectorType() const;

    // The window's shared pair; null before the deferred wiring made them.
    PVLActionSelectorViewController* sharedSelector() const;
    PVLSelectorPopover* sharedPopover() const;

    void showActionSelectorPopoverFromButton();
    void showActionSelectorPopover(const pvl::Notification& notification);
    void showActionSelectorPopover(QAbstractButton* button, int preferredEdge);
    // The selector's reports: an entry's tag (or {"tag", "itemIdentifier"} for a plug-in
    // trigger), and a binding string recorded in the inline recorder row.
    void popupButtonDidSelectItem(const QVariant& value);
    void popupButtonDidSetValue(const QVariant& value, const PVLFormItemPtr& item);
    void actionButtonPressed();
    // Ends any keyboard-shortcut recording in progress.
    static void disableShortcutFetchX();
    bool popoverShouldClose() const { return true; }

    // The display text of a binding string, or the string when it has none.
    static QString shortcutDisplayText(const QString& binding);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTriggerName(const QString& name);
    void wireSelector();
    void setBottomSpace(int space);
    void setActionsButtonShown(bool shown);
    void updateActionsTitle();

    PVLActionSelectorPopupButton* m_popupButton = nullptr;
    QPointer<QPushButton> m_actionsButton;
    QString m_shortcut;
    int m_bottomSpace = kBottomSpaceHidden;
    bool m_wired = false;
    pvl::ScopedObserver m_addFirstActionObserver;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Registers the selector row with the configuration column's cell layouts.
void PVLRegisterSelectorCells();
