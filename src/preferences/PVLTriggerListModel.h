#pragma once

#include "preferences/PVLTriggerCellView.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class Gesture;

// The rows of a trigger list: one per trigger, then the add row, or the placeholder
// row alone when the list is empty. The list hands it every new state with syncTo(),
// which tells the view exactly which rows went and came (removals first, then
// insertions), so the view never reads a row that is gone; only a reordering resets it.
// Cells are made on first use and kept until the row is refreshed.
class PVLTriggerListModel : public QAbstractTableModel, public PVLTriggerCellSource
{
    Q_OBJECT
public:
    enum class RowKind
    {
        Trigger,
        Add,
        Placeholder
    };

    // makeCell: the cell of a trigger, made when a row is first painted.
    explicit PVLTriggerListModel(std::function<PVLTriggerCellContent(const Gesture*)> makeCell,
                                 QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const PVLTriggerCellContent* cellAt(int row) const override;

    RowKind kindAt(int row) const;
    Gesture* triggerAt(int row) const;
    bool showsPlaceholder() const { return m_rows.size() == 1 && m_rows.first().kind == RowKind::Placeholder; }
    // The row of the add row, or -1.
    int addRow() const;

    // Moves the rows to the new state with exact removals and insertions.
    void syncTo(const QList<Gesture*>& triggers, bool placeholder);
    // The same through a reset (a full reload).
    void resetTo(const QList<Gesture*>& triggers, bool placeholder);
    // The cells of these rows are made again on their next paint.
    void refreshRows(const QList<int>& rows);
    void refreshAll();

private:
    struct Row
    {
        RowKind kind = RowKind::Trigger;
        Gesture* trigger = nullptr;
        bool operator==(const Row& o) const { return kind == o.kind && trigger == o.trigger; }
    };
    static QList<Row> rowsFor(const QList<Gesture*>& triggers, bool placeholder);

    std::function<PVLTriggerCellContent(const Gesture*)> m_makeCell;
    QList<Row> m_rows;
    mutable QHash<const Gesture*, std::shared_ptr<PVLTriggerCellContent>> m_cells;
};
