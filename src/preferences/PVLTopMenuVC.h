#pragma once

#include "preferences/PVLPopover.h"
#include "preferences/PVLPreferencesBaseVC.h"
#include "preferences/PVLPreferencesColumns.h"

#include <QList>
#include <QPointer>

class PVLPopover;
class QAbstractButton;
class QButtonGroup;
class QMenu;
class QPushButton;
class QToolButton;

// The bar across the top of the preferences window: the trigger-class popup (which
// family of triggers every list of the window shows), the preset button (opens the
// presets popover), the feature-settings button of the chosen family and the switch
// between column and outline mode.
class PVLTopMenuVC : public PVLPreferencesBaseVC, public PVLTopMenuColumn
{
    Q_OBJECT
public:
    // One entry of the trigger-class table: its class number, the popup's title, the
    // feature-settings button's title (empty: the button is hidden) and the settings
    // page the button opens.
    struct TriggerClassEntry
    {
        qint64 tag;
        const char* menuTitle;
        const char* featureTitle;
        const char* settingsPage;
    };
    static const QList<TriggerClassEntry>& triggerClassTable();

    explicit PVLTopMenuVC(QWidget* parent = nullptr);
    ~PVLTopMenuVC() override;

    // ---- PVLTopMenuColumn
    qint64 selectedTriggerType() const override { return m_selectedTriggerType; }
    qint64 viewMode() const override { return m_viewMode; }
    void refreshPopupButton() override;

    void setSelectedTriggerType(qint64 type) { m_selectedTriggerType = qint32(type); }
    void setViewMode(qint64 mode) { m_viewMode = mode; }

    QMenu* dropdownMenu() const { return m_dropdownMenu; }
    QToolButton* triggerTypeButton() const { return m_triggerTypeButton; }
    QPushButton* presetButton() const { return m_presetButton; }
    QPushButton* featureSettingsButton() const { return m_featureSettingsButton; }
    QButtonGroup* modeSwitch() const { return m_modeSwitch; }
    PVLPopover* presetPopover() const { return m_popover; }

    // The popup sent its new entry.
    void selectedTriggerTypeChanged(qint64 tag);
    void activateTriggerWithTag(qint64 tag);
    // Marks every entry of the menu: " • " for a class in use, " ◦ " otherwise.
    void menuNeedsUpdate(QMenu* menu);
    // senderTag: the tag of the control that asked (2 opens the simple settings page
    // for the Siri Remote instead of adding its examples).
    void showFeatureSettings(int senderTag = 0);
    void selectColumnOrListView(int segment);
    void updatePresetButton();
    void presetChanged() { }
    void showPresetPopover(QWidget* sender = nullptr) { showPresetPopover(sender, false); }
    void showPresetPopoverStartImport(QWidget* sender = nullptr) { showPresetPopover(sender, true); }
    void showPresetPopover(QWidget* sender, bool startImport);
    // The trigger classes of the chosen family.
    QList<qint64> currentlySelectedTriggerClasses() const;

    // The button's text for a preset name: cut to 20 characters, never inside one.
    static QString presetButtonTitle(const QString& presetName);

    static constexpr int kPresetNameLength = 20;

private:
    void showSettings(const QString& page);

    qint32 m_selectedTriggerType = 0;
    qint64 m_lastSelectedTriggerClass = 0;
    qint64 m_viewMode = 0;
    QMenu* m_dropdownMenu;
    QToolButton* m_triggerTypeButton;
    QPushButton* m_presetButton;
    QPushButton* m_featureSettingsButton;
    QButtonGroup* m_modeSwitch;
    QPointer<PVLPopover> m_popover;
};
