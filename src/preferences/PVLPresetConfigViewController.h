#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PVLPopover;
class Preset;
class QTableWidget;
class QPushButton;

// The content of the presets popover: every preset of the store with the master
// choice, the enable switch and the colour of each, and the buttons that create, delete,
// import and export presets. Each opening makes a new controller; the opener's
// changed-callback runs after changes that affect the master preset.
class PVLPresetConfigViewController : public QWidget
{
    Q_OBJECT
public:
    // Table columns.
    enum Column
    {
        NameColumn,
        MasterColumn,
        EnabledColumn,
        ColorColumn,
        ColumnCount
    };

    explicit PVLPresetConfigViewController(PVLPopover* popover);

    void setPresetsChangedBlock(std::function<void()> block) { m_presetsChangedBlock = std::move(block); }

    // The presets in the table's order (arranged objects) and the selected ones.
    const QList<Preset*>& arrangedObjects() const { return m_arranged; }
    QList<Preset*> selectedObjects() const;
    void setSelectedObjects(const QList<Preset*>& presets);
    Preset* selectedMasterPreset() const { return m_selectedMasterPreset; }
    void setSelectedMasterPreset(Preset* preset) { m_selectedMasterPreset = preset; }

    QTableWidget* tableview() const { return m_table; }
    PVLPopover* popover() const { return m_popover; }
    QPushButton* addButton() const { return m_addButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* importButton() const { return m_importButton; }
    QPushButton* exportButton() const { return m_exportButton; }

    // The master control chose selectedMasterPreset.
    void masterPresetChanged();
    // The enable switch of a row has written the preset's `activated`.
    void togglePresetEnabled();
    void changedColor(Preset* preset, const QColor& color);
    void createNewPreset();
    void deletePreset();
    void importPreset();
    void exportSelectedPreset();

    // Asks for a text in a sheet; the answer is the text confirmed with OK (possibly
    // empty) or nothing after Cancel.
    void input(const QString& prompt, const QString& defaultValue, std::function<void(std::optional<QString>)> answer);

    // Fetches the presets again and rebuilds the table.
    void reloadData();

    static constexpr double kLoadDelay = 0.1;
    static constexpr double kToggleDelay = 0.1;

private:
    void setBehaviorApplicationDefined(bool on);
    void rebuildRow(int row);
    void presetsChanged();

    QPointer<PVLPopover> m_popover;
    std::function<void()> m_presetsChangedBlock;
    Preset* m_selectedMasterPreset = nullptr;
    QList<Preset*> m_arranged;
    QTableWidget* m_table;
    QPushButton* m_addButton;
    QPushButton* m_deleteButton;
    QPushButton* m_importButton;
    QPushButton* m_exportButton;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
