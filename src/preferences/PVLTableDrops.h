#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <utility>

class PVLRootPreferencesWC;
class QAbstractItemView;
class QDropEvent;
class QMimeData;
class QWidget;

// Where a drop lands in a list: onto a row, or above it (between it and the row before;
// the row may be the row count, the end of the list).
enum class PVLDropOperation
{
    On,
    Above
};

// One proposed drop: the dragged data, the widget the drag started from (none for a
// drag from another program), the row and operation, and the modifier keys held.
struct PVLDropInfo
{
    const QMimeData* data = nullptr;
    const QObject* source = nullptr;
    int row = 0;
    PVLDropOperation operation = PVLDropOperation::Above;
    Qt::KeyboardModifiers modifiers;
};

// What a list answers for drags from and onto its table.
class PVLTableDropHandler
{
public:
    virtual ~PVLTableDropHandler() = default;
    // The data of a drag of these rows (ascending); none starts no drag.
    virtual QMimeData* dragDataForRows(const QList<int>& rows) = 0;
    // The operation offered for a drop; Qt::IgnoreAction refuses it.
    virtual Qt::DropAction validateDrop(const PVLDropInfo& drop) = 0;
    // Performs a validated drop; whether it was taken.
    virtual bool acceptDrop(const PVLDropInfo& drop) = 0;
    // A drag that started from the table has ended.
    virtual void draggingSessionEnded(Qt::DropAction) { }
    // A drag entered the table: what was learnt from an earlier drag's data is stale.
    virtual void draggingEntered() { }
};

// Drags from and drops onto a list's table, answered by its handler. Rows are the rows
// as shown: a table's rows, or the visible rows of a tree from the top. A press on a row
// followed by a move beyond the platform's drag distance drags the selected rows (the
// pressed one among them); the source of that drag is the table. A drop in the middle half of a row is
// proposed onto the row, in the upper or lower quarter above that row or the next; past
// the last row above the row count. When the handler refuses a drop onto a row, the
// nearer edge of the row is proposed instead. A line (above) or frame (onto) shows where
// a drop would land.
class PVLTableDrops : public QObject
{
    Q_OBJECT
public:
    PVLTableDrops(QAbstractItemView* table, PVLTableDropHandler* handler);
    ~PVLTableDrops() override;

    // The drop position at a point of the table's viewport.
    static std::pair<int, PVLDropOperation> proposalAt(const QAbstractItemView* table, const QPoint& viewportPoint);
    // The validated drop at a point: the handler's answer, with the retry above the
    // nearer edge when it refuses a drop onto a row. The action is Qt::IgnoreAction
    // when nothing is offered.
    std::pair<PVLDropInfo, Qt::DropAction> validatedDropAt(const QMimeData* data, const QObject* source,
                                                           const QPoint& viewportPoint,
                                                           Qt::KeyboardModifiers modifiers) const;
    // Starts a drag of the selected rows (blocks until it ends, as every drag does).
    void startDrag();
    bool isDragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleDrag(QDropEvent* event, bool drop);
    void showIndicator(const PVLDropInfo* drop);

    QPointer<QAbstractItemView> m_table;
    PVLTableDropHandler* m_handler;
    QWidget* m_indicator = nullptr;
    QPoint m_pressPoint;
    bool m_pressOnRow = false;
    bool m_pressOnSelection = false;
    bool m_dragging = false;
};

// The tables of a window whose drags the trigger lists refuse.
namespace PVLDropSources {
// The action list's table (level three).
bool isActionTable(const PVLRootPreferencesWC* root, const QObject* source);
// The app list's table.
bool isAppListTable(const PVLRootPreferencesWC* root, const QObject* source);
} // namespace PVLDropSources
