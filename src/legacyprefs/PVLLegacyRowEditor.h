#pragma once

#include "input/mouse/PVLMouseClickRecognizer.h"
#include "legacyprefs/PVLLegacyTabs.h"
#include "legacyprefs/PVLPopupButton.h"
#include "preferences/forms/PVLFormShortcutRecorderCell.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTabWidget>

#include <array>
#include <memory>

class Gesture;
class QMenu;
class QPushButton;
class WindowController;
namespace pvl {
struct ObjectsDidChange;
}

// The controls under each trigger table that configure the selected row: how its trigger
// is chosen (the tab's trigger picker, the shortcut recorder and the key-sequence button
// of the keyboard tab, the click recogniser of the normal-mouse tab, the drawing
// recorder, the remote action's name and icon), the action picker (the selector
// popover), the action's configuration sheet and the row's switch; and the context menu
// of the trigger tables. Each control writes the row through the window's operations and
// the store is saved at once. Owned by the window controller.
class PVLLegacyRowEditor : public QObject, public PVLFormShortcutRecorderDelegate
{
    Q_OBJECT
public:
    // How a tab's trigger is chosen.
    enum class TriggerControl
    {
        None,
        Selector, // the selector popover's trigger catalogue
        Picker, // a PVLPopupButton of the tab's tag
        ShortcutRecorder, // keyboard shortcut or key sequence
        ClickRecognizer, // normal mouse buttons
        DrawingRecorder,
        RemoteName, // the remote-control app's picker, name and icon
    };
    struct Tab
    {
        int tab;
        TriggerControl trigger;
        int tag; // the picker's tag or the selector's mode
    };
    static const QList<Tab>& tabs();
    // The selector modes of the opening buttons.
    static constexpr int kActionsMode = 0;
    static constexpr int kTriggersMode = 1;
    static constexpr int kOtherTriggersMode = 6;

    explicit PVLLegacyRowEditor(WindowController& window);
    ~PVLLegacyRowEditor() override;

    // The row selected in the tab's table (null: none).
    Gesture* rowOfTab(int tab) const;
    // Shows the row's trigger, action and switch in the tab's controls.
    void refresh(int tab);

    // ---- the controls (null where the tab has none)
    QPushButton* triggerButton(int tab) const;
    PVLPopupButton* triggerPicker(int tab) const;
    QPushButton* actionButton(int tab) const;
    QPushButton* configureButton(int tab) const;
    QPushButton* configureTriggerButton(int tab) const;
    QCheckBox* enabledSwitch(int tab) const;
    PVLFormShortcutRecorderCell* shortcutRecorder() const { return m_recorder; }
    QTabWidget* shortcutKeysequenceTabView() const { return m_keyboardTabs; }
    QPushButton* recordKeySequenceButton() const { return m_recordKeySequence; }
    PVLMouseClickRecognizer* clickRecognizer() const { return m_clickRecognizer; }
    QPushButton* recordDrawingButton() const { return m_recordDrawing; }
    QLineEdit* remoteNameField() const { return m_remoteName; }
    QPushButton* remoteIconButton() const { return m_remoteIcon; }

    // ---- what the controls do
    // The shortcut recorder recorded a combination (a binding string): it becomes the
    // selected keyboard row's shortcut and the hot keys are built again.
    void changeValueForFormElement(const PVLFormItemPtr& element, const QVariant& newValue) override;
    void setEnabled(int tab, bool enabled);
    void remoteNameEdited(const QString& name);
    // The picture file becomes the remote action's icon (false: no picture there).
    bool setRemoteIconFromFile(const QString& path);
    // The context menu of a trigger table for its current selection (not shown).
    QMenu* makeRowMenu(int tab, QWidget* parent);

private:
    struct Controls
    {
        QPointer<QPushButton> trigger;
        QPointer<PVLPopupButton> picker;
        QPointer<QPushButton> action;
        QPointer<QPushButton> configure;
        QPointer<QPushButton> configureTrigger; // the other-triggers tab: the trigger's sheet
        QPointer<QCheckBox> enabled;
    };
    void build(const Tab& tab);
    QWidget* buildTriggerControl(const Tab& tab, QWidget* page);
    void installRowMenu(int tab);
    void objectsChanged(const pvl::ObjectsDidChange& change);
    void chooseRemoteIcon();

    WindowController& m_window;
    std::array<Controls, PVLLegacyTabs::kCount> m_controls;
    QPointer<PVLFormShortcutRecorderCell> m_recorder;
    QPointer<QTabWidget> m_keyboardTabs;
    QPointer<QPushButton> m_recordKeySequence;
    QPointer<PVLMouseClickRecognizer> m_clickRecognizer;
    QPointer<QPushButton> m_recordDrawing;
    QPointer<QLineEdit> m_remoteName;
    QPointer<QPushButton> m_remoteIcon;
    bool m_updating = false;
    int m_changeObserver = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
