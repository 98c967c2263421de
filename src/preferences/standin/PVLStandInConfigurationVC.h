#pragma once

#include "preferences/PVLConfigurationVC.h"

class APP;
class Gesture;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PVLStandInKeyField;

// The configuration column until the form engine takes its place: a small form of the
// selected row with its title, its notes (desc), its action number (from the action
// catalogue) and, for a keyboard shortcut, its key. Save writes the row, saves the store
// and registers the hot keys anew.
class PVLStandInConfigurationVC : public PVLConfigurationVC
{
    Q_OBJECT
public:
    explicit PVLStandInConfigurationVC(QWidget* parent = nullptr);

    void activeFormChanged(const PVLFormDescription& form) override;
    void showTrigger(Gesture* trigger);
    void showApp(APP* app);
    void showMultiSelection(int count);

    Gesture* shownTrigger() const { return m_trigger; }
    bool hasPendingChanges() const { return m_trigger && m_dirty; }
    // Writes the form into the row, then saves.
    void save();

    QLabel* titleLabel() const { return m_title; }
    QLineEdit* notesField() const { return m_notes; }
    QComboBox* actionPopup() const { return m_action; }
    PVLStandInKeyField* keyField() const { return m_key; }
    QPushButton* saveButton() const { return m_save; }

private:
    void showNothing(const QString& title);
    void fillActions();

    Gesture* m_trigger = nullptr;
    bool m_dirty = false;
    bool m_filling = false;
    QLabel* m_title = nullptr;
    QLineEdit* m_notes = nullptr;
    QComboBox* m_action = nullptr;
    QLabel* m_keyLabel = nullptr;
    PVLStandInKeyField* m_key = nullptr;
    QPushButton* m_save = nullptr;
};
