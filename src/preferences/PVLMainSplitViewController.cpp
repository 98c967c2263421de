#include "preferences/PVLMainSplitViewController.h"

#include "platform/core/Clock.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLSavedFrames.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>

#include <algorithm>

namespace {

const QString kNewPreferences = QStringLiteral("NewPreferences");
constexpr int kTriggerColumnItem = 0;
constexpr int kActionItem = 1;
constexpr int kConfigItem = 2;

QWidget* column(const char* identifier, QWidget* parent)
{
    return qobject_cast<QWidget*>(PVLInterfaceFiles::shared().instantiateControllerWithIdentifier(
        kNewPreferences, QLatin1String(identifier), parent));
}

} // namespace

PVLMainSplitViewController::PVLMainSplitViewController(QWidget* parent) : PVLPreferencesBaseVC(parent)
{
    setObjectName(QStringLiteral("MainSplitViewController"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QLatin1String(kAutosaveName));
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    layout->addWidget(m_split);

    // Item 0: level one; an opened group's list slides in over it.
    auto* triggers = new QStackedWidget(m_split);
    triggers->setObjectName(QStringLiteral("triggerColumn"));
    if (QWidget* level1 = column("PVLLevel1VC", triggers))
        triggers->addWidget(level1);
    m_split->addWidget(triggers);
    QWidget* actions = column("PVLLevel3VC", m_split);
    m_split->addWidget(actions ? actions : new QWidget(m_split));
    QWidget* configuration = column("PVLConfigurationVC", m_split);
    m_split->addWidget(configuration ? configuration : new QWidget(m_split));
    // The two lists share the room left of the configuration column evenly.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 1);
    m_split->setStretchFactor(2, 1);
    m_split->setSizes({300, 300, 400});
    connect(m_split, &QSplitter::splitterMoved, this, [this] { autosave(); });

    pvl::clock().callAfter(kRestoreDelay, [self = QPointer<PVLMainSplitViewController>(this)] {
        if (self)
            self->restoreColumnSizes();
    });
}

PVLMainSplitViewController::~PVLMainSplitViewController() = default;

QString PVLMainSplitViewController::autosaveKey()
{
    return PVLSavedFrames::splitViewKey(QLatin1String(kAutosaveName));
}

PVLConfigurationVC* PVLMainSplitViewController::configurationItem() const
{
    return qobject_cast<PVLConfigurationVC*>(m_split->widget(kConfigItem));
}

bool PVLMainSplitViewController::isItemCollapsed(int item) const
{
    QWidget* w = m_split->widget(item);
    return !w || w->isHidden();
}

void PVLMainSplitViewController::setItemCollapsed(int item, bool collapsed)
{
    if (QWidget* w = m_split->widget(item)) {
        const bool wasHidden = w->isHidden();
        w->setHidden(collapsed);
        if (!collapsed)
            giveRoomTo(item, wasHidden);
        autosave();
    }
}

void PVLMainSplitViewController::giveRoomTo(int item, bool justShown)
{
    // The two lists share their room evenly: the action column shown beside the trigger
    // list takes half of theirs. Otherwise a column keeps the size the split view kept
    // for it, unless that is its least width or none, as for a column that was hidden
    // when the sizes were restored (a second after loading, with the frame of a hidden
    // column): it would stay so for good, since showing it again finds it shown. It then
    // shares the widest shown column's room.
    m_split->refresh();
    QList<int> sizes = m_split->sizes();
    const QWidget* column = m_split->widget(item);
    if (!column || item >= sizes.size())
        return;
    const bool list = item == kActionItem && !isItemCollapsed(kTriggerColumnItem);
    const bool roomless = sizes[item] <= std::max(column->minimumWidth(), column->minimumSizeHint().width());
    if (!(list && justShown) && !roomless)
        return;
    int partner = list ? kTriggerColumnItem : -1;
    for (int i = 0; !list && i < sizes.size(); ++i)
        if (i != item && !isItemCollapsed(i) && (partner < 0 || sizes[i] > sizes[partner]))
            partner = i;
    if (partner < 0)
        return;
    const int room = sizes[item] + sizes[partner];
    sizes[item] = room / 2;
    sizes[partner] = room - sizes[item];
    m_split->setSizes(sizes);
}

void PVLMainSplitViewController::hideActionColumn()
{
    if (!isItemCollapsed(kActionItem))
        setItemCollapsed(kActionItem, true);
}

void PVLMainSplitViewController::hideActionColumnWithoutAnimation()
{
    setItemCollapsed(kActionItem, true);
}

bool PVLMainSplitViewController::showActionColumn()
{
    if (!isItemCollapsed(kActionItem))
        return false;
    setItemCollapsed(kActionItem, false);
    pvl::clock().callAfter(kActionRedisplayDelay, [self = QPointer<PVLMainSplitViewController>(this)] {
        if (!self || !self->rootWC())
            return;
        if (PVLLevel3Column* level3 = self->rootWC()->level3())
            if (PVLPreferencesTableView* table = level3->tableView())
                table->viewport()->update();
    });
    return true;
}

void PVLMainSplitViewController::hideConfigColumn()
{
    if (!isItemCollapsed(kConfigItem))
        setItemCollapsed(kConfigItem, true);
}

void PVLMainSplitViewController::showConfigColumn(bool force)
{
    if (rootWC() && rootWC()->undockedConfigWC() && !force)
        return;
    if (isItemCollapsed(kConfigItem))
        setItemCollapsed(kConfigItem, false);
}

void PVLMainSplitViewController::hideAllButFirstColumn()
{
    for (int i = 1; i < m_split->count(); ++i)
        if (!isItemCollapsed(i))
            setItemCollapsed(i, true);
}

void PVLMainSplitViewController::hideAllButFirstAndLastColumn()
{
    hideGroupColumn();
    hideActionColumn();
}

void PVLMainSplitViewController::showAll()
{
    for (int i = 0; i < m_split->count(); ++i)
        setItemCollapsed(i, false);
}

void PVLMainSplitViewController::autosave()
{
    if (m_restoring)
        return;
    // A column just hidden or shown is laid out when the event loop comes round; the
    // frames written are those it is given.
    m_split->refresh();
    PVLSavedFrames::saveSplitView(*m_split, QLatin1String(kAutosaveName));
}

void PVLMainSplitViewController::restoreColumnSizes()
{
    m_restoring = true;
    PVLSavedFrames::restoreSplitView(*m_split, QLatin1String(kAutosaveName));
    for (int i = 0; i < m_split->count(); ++i)
        if (!isItemCollapsed(i))
            giveRoomTo(i, false);
    m_restoring = false;
}
