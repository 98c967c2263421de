/*
 * Holds the preset list and the choice that the preset sheets share, and shows them as a
 * three-column table. The table model keeps no data of its own: each cell is asked from the sheet,
 * by row number, when a view needs it. fetchPresets fills the list and reloadTable makes the views
 * read it again. A checkbox click runs the other way, through setData into the sheet's
 * additionalPresetEnabledToggled, and the sheet changes its map and reloads.
 */
#include "legacyprefs/PVLPresetTableSheet.h"

#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ObjectContext.h"

#include <QJsonDocument>
#include <QJsonObject>

// ---- the table ---------------------------------------------------------------------------

int PVLPresetTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_sheet.arrangedPresets().size());
}

int PVLPresetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant PVLPresetTableModel::data(const QModelIndex& index, int role) const
{
    Preset* preset = m_sheet.presetAt(index.row());
    if (!preset)
        return {};
    switch (index.column()) {
    case NameColumn:
        return role == Qt::DisplayRole ? QVariant(preset->name()) : QVariant();
    case MarkColumn:
        return role == Qt::DisplayRole ? m_sheet.objectValueForColumn(PVLPresetTableSheet::kMasterColumn, index.row())
                                       : QVariant();
    case CheckColumn:
        if (role != Qt::CheckStateRole)
            return {};
        // The sheet may answer with a boolean or a number; toBool makes 0 unchecked and any other
        // number checked.
        return m_sheet.objectValueForColumn(m_sheet.checkColumn(), index.row()).toBool() ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

// The value passed in is ignored, because the sheet toggles from its own state. True only says
// that the click was delivered; the sheet may refuse it and has to reload the table itself, as no
// dataChanged is emitted here.
bool PVLPresetTableModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    if (index.column() != CheckColumn || role != Qt::CheckStateRole || !m_sheet.presetAt(index.row()))
        return false;
    m_sheet.additionalPresetEnabledToggled(index.row());
    return true;
}

Qt::ItemFlags PVLPresetTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == CheckColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant PVLPresetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return pvl::localizedString("Preset");
    case MarkColumn:
        return pvl::localizedString("Master");
    default:
        // The checkbox column shows its identifier as the header, untranslated.
        return m_sheet.checkColumn();
    }
}

void PVLPresetTableModel::reload()
{
    // A full reset also clears the selection in attached views.
    beginResetModel();
    endResetModel();
}

// ---- the sheet ---------------------------------------------------------------------------

PVLPresetTableSheet::PVLPresetTableSheet() : m_model(std::make_unique<PVLPresetTableModel>(*this)) { }

PVLPresetTableSheet::~PVLPresetTableSheet() = default;

Preset* PVLPresetTableSheet::presetAt(int row) const
{
    // Row -1 from rowOfPreset gives null here, so the two calls can be chained without a check
    // between them.
    return row >= 0 && row < m_presets.size() ? m_presets.at(row) : nullptr;
}

int PVLPresetTableSheet::rowOfPreset(const QString& identifier) const
{
    // An empty identifier matches nothing, not even a preset whose own identifier is empty.
    for (int i = 0; i < m_presets.size(); ++i)
        if (!identifier.isEmpty() && m_presets.at(i)->uniqueIdentifier() == identifier)
            return i;
    return -1;
}

QAbstractItemModel* PVLPresetTableSheet::tableModel(const QString& id) const
{
    return id == kTable ? m_model.get() : nullptr;
}

void PVLPresetTableSheet::fetchPresets()
{
    // The row's own context comes first, so that the presets are read from where the row lives;
    // the delegate's context serves when there is no row or the row has none.
    pvl::ObjectContext* context = gesture ? gesture->managedObjectContext() : nullptr;
    if (!context) {
        PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
        context = delegate ? delegate->managedObjectContext() : nullptr;
    }
    m_presets.clear();
    // Without a context the list stays empty, and the table is still reloaded to show that.
    if (context) {
        pvl::FetchRequest request(Preset::entityName());
        request.sortDescriptors = {pvl::SortDescriptor{QStringLiteral("order"), true}};
        m_presets = context->fetch<Preset>(request);
    }
    reloadTable();
}

void PVLPresetTableSheet::reloadTable()
{
    m_model->reload();
    changed();
}

QString PVLPresetTableSheet::enabledPresetsJSON() const
{
    // Values keep their type: a preset loaded as enabled is written as true, one clicked since
    // then as 0 or 1.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(enabledPresets)).toJson(QJsonDocument::Compact));
}

void PVLPresetTableSheet::updateMasterPresetAndSave(bool rereadMaster, bool saveStore)
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (!delegate)
        return;
    // The service is an optional hook and is skipped when unset. The master is re-read before the
    // store is saved.
    if (rereadMaster && delegate->engineRegistry().services.updateMasterPreset)
        delegate->engineRegistry().services.updateMasterPreset();
    if (saveStore)
        delegate->saveAction();
}
