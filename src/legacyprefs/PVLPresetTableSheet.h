#pragma once

#include "legacyprefs/PVLSheet.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class Gesture;
class Preset;
class PVLPresetTableSheet;

// The preset table of the two preset sheets: one row per stored preset (in the store's
// order), a column with the preset's name, the sheet's mark column ("MasterColumn") and
// its checkbox column. A click on a checkbox goes to the sheet.
class PVLPresetTableModel : public QAbstractTableModel
{
public:
    enum Column
    {
        NameColumn = 0,
        MarkColumn = 1,
        CheckColumn = 2
    };

    explicit PVLPresetTableModel(PVLPresetTableSheet& sheet) : m_sheet(sheet) { }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Everything shows anew.
    void reload();

private:
    PVLPresetTableSheet& m_sheet;
};

// What the preset selector and the toggle sheet share: the edited row, the presets of
// the store (fetched when the sheet is made, so the stored choice is shown at once) and
// the choice keyed by preset identifier.
class PVLPresetTableSheet : public PVLSheetModel
{
public:
    static inline const QString kTable = QStringLiteral("tableview");
    static inline const QString kMasterColumn = QStringLiteral("MasterColumn");

    PVLPresetTableSheet();
    ~PVLPresetTableSheet() override;

    Gesture* gesture = nullptr;
    // Preset identifier to a number or a boolean.
    QVariantMap enabledPresets;

    // The arranged presets (the table's rows).
    const QList<Preset*>& arrangedPresets() const { return m_presets; }
    // The preset in the table's row; null for none.
    Preset* presetAt(int row) const;
    // The table's row of the preset with this identifier; -1 for none.
    int rowOfPreset(const QString& identifier) const;

    // tableView:objectValueForTableColumn:row: by column identifier.
    virtual QVariant objectValueForColumn(const QString& column, int row) const = 0;
    // The checkbox column's identifier.
    virtual QString checkColumn() const = 0;
    // The checkbox of the row clicked.
    virtual void additionalPresetEnabledToggled(int row) = 0;

    QAbstractItemModel* tableModel(const QString& id) const override;
    // Re-reads the presets of the store.
    void fetchPresets();
    void reloadTable();
    // enabledPresets as compact JSON.
    QString enabledPresetsJSON() const;
    // Asks the delegate to re-read its master preset and/or saves the store.
    static void updateMasterPresetAndSave(bool rereadMaster, bool saveStore);

private:
    QList<Preset*> m_presets;
    std::unique_ptr<PVLPresetTableModel> m_model;
};
