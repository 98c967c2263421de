#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class Gesture;

// One row of the outline: the trigger behind it and whether its action column invites to
// pick an action (a root row that is not a group, and every attached action).
struct PVLOutlineHelperItem
{
    Gesture* trigger = nullptr;
    bool actionItem = false;
};

// What kind of row a trigger is in the outline.
namespace PVLOutlineKinds {
inline constexpr qint64 kGroupType = 630;
inline constexpr qint64 kSeparatorType = 202;
inline constexpr qint64 kDrawingClass = 1000;
bool isGroup(const Gesture* g);
bool isSeparator(const Gesture* g);
bool isDrawing(const Gesture* g);
// A row under a trigger that is not a group: one of its further actions.
bool isAttachedAction(const Gesture* g);
bool isTriggerInGroup(const Gesture* g);
// Whether ancestor is g itself or one of the rows g hangs under.
bool isSelfOrAncestor(const Gesture* ancestor, const Gesture* g);
// The live children of the trigger, ascending by order (ties by identifier, so that the
// sequence never changes between two requests).
QList<Gesture*> sortedChildren(const Gesture* g);
} // namespace PVLOutlineKinds

// The tree of outline mode over the store's triggers: the root triggers of the selected
// app and trigger class, under each its children (a group's triggers, a trigger's
// attached actions), at most three levels deep. The model's internal pointers are node
// items, one per trigger, found again by the trigger's identifier on every request, so
// that the view keeps its expanded rows and selection across reloads. A node never
// serves a deleted trigger: rows are removed through removeTriggers, which drops their
// nodes (and those of the rows that go with them) once the view has let go of them.
class PVLOutlineModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // The columns: the tree decoration, the trigger, its action, the visibility details.
    enum Column
    {
        DecorationColumn = 0,
        TriggerNameColumn = 1,
        ActionColumn = 2,
        VisibilityColumn = 3,
        ColumnCount = 4
    };
    static QString columnIdentifier(int column);

    explicit PVLOutlineModel(QObject* parent = nullptr);
    ~PVLOutlineModel() override;

    const QList<Gesture*>& rootTriggers() const { return m_rootTriggers; }
    // New roots and a reset of the whole tree.
    void resetRootTriggers(const QList<Gesture*>& roots);
    // The node of an index; none for the root.
    PVLOutlineHelperItem* itemForIndex(const QModelIndex& index) const;
    Gesture* triggerForIndex(const QModelIndex& index) const;
    // The index of the trigger's row (column 0); invalid when it is not in the tree.
    QModelIndex indexForTrigger(const Gesture* g) const;
    // The children of a row's trigger (the root triggers for none), in display order.
    QList<Gesture*> childrenOf(const Gesture* parent) const;
    // Whether the trigger is a row of the current tree (a root or under one).
    bool containsTrigger(const Gesture* g) const;
    // The node cache (identifier -> node).
    int cachedNodeCount() const { return int(m_nodes.size()); }
    const PVLOutlineHelperItem* cachedNode(const QString& identifier) const;

    // Deletes the triggers from their context and removes their rows, parent by parent,
    // with the removal announced for each run of neighbouring rows. Rows under another
    // deleted row go with it. The roots are then the rows that are left.
    void removeTriggers(const QList<Gesture*>& triggers);
    // Announces that the rows of these triggers show something new.
    void refreshTriggers(const QList<Gesture*>& triggers);

    // What a cell shows, asked of the outline's controller for the display role.
    void setTextProvider(std::function<QString(const PVLOutlineHelperItem*, int column)> provider)
    {
        m_textProvider = std::move(provider);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    PVLOutlineHelperItem* nodeFor(Gesture* g, bool isRoot) const;
    int rowOf(const Gesture* g) const;
    void dropNodesOfDeletedTriggers();

    QList<Gesture*> m_rootTriggers;
    QHash<const Gesture*, int> m_rootRows;
    mutable QHash<QString, std::shared_ptr<PVLOutlineHelperItem>> m_nodes;
    std::function<QString(const PVLOutlineHelperItem*, int)> m_textProvider;
};
