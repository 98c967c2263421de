// The action list of column mode: its rows and cells, selection and focus, adding,
// assigning and deleting actions, and the moves, pasteboard, drops, undo and redo of
// the action sequence.

#include "preferences/PVLLevel3VC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLFittedText.h"
#include "app/ui/PVLIconCatalogue.h"
#include "app/ui/PVLImageHelpers.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLOutlineModel.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLStoreUndo.h"
#include "preferences/PVLTriggerCellView.h"
#include "preferences/PVLTriggerPasteboard.h"
#include "preferences/PVLWindowFormService.h"
#include "presets/PVLJSONImporter.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using PVLOutlineKinds::isGroup;

namespace {

namespace N = PVLPreferencesNotifications;
namespace TP = PVLTriggerPasteboard;

const QString kBasicFormElements = QStringLiteral("PVLBasicFormElements");

// Null while there is no application delegate; the callers test for it before they insert or
// delete.
pvl::ObjectContext* storeContext()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    return d ? d->managedObjectContext() : nullptr;
}

// Rule B: a trigger of the remote app with a name, or of another class with a type
// above 0. Rule A for every other trigger.
bool followsRuleB(const Gesture* t)
{
    if (t->isTouchpad() == PVLLevel3VC::kRemoteAppClass)
        return !t->desc().isEmpty();
    return t->gestureType() > 0;
}

// A copy of the trigger as an action of its own sequence: a new row with the trigger's
// record, attached to the trigger. The record carries the trigger's attached actions;
// the copy takes none of them, so no hidden actions of actions pile up.
Gesture* copyAsAttachedAction(Gesture* t)
{
    Gesture* copy = PVLShortcutter::sharedInstance()->createCopyOfGestureWithNewUUID(t);
    if (!copy)
        return nullptr;
    if (pvl::ObjectContext* context = storeContext())
        for (Gesture* child : copy->children())
            context->deleteObject(child);
    copy->setParent(t);
    return copy;
}

// Paints the action rows: the bubble, the icon and the texts.
class PVLLevel3CellDelegate : public QStyledItemDelegate
{
public:
    PVLLevel3CellDelegate(PVLLevel3VC* list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) { }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRectF r = option.rect;
        const QPalette& palette = option.palette;
        const bool dark = pvl::PVLData::isDarkMode(&palette);
        const bool selected = option.state & QStyle::State_Selected;
        const PVLRootPreferencesWC* root = m_list->rootWC();
        const bool focused = root && root->lastSelectedTableViewLevel() == 3;
        const PVLLevel3RowView row = m_list->rowViewForRow(index.row());
        painter->save();
        // A selected row is shown by its bubble alone: the column's ground goes over any
        // band the style drew across the row.
        painter->fillRect(r, m_list->actionsTableView()->viewport()->palette().color(QPalette::Base));
        row.drawRect(*painter, r, palette, dark, selected);
        if (selected)
            row.drawSelectionInRect(*painter, r, palette, selected, focused);
        // The add row and the no-action row have no trigger behind them. Their content is a widget
        // placed by installRowWidgets, so painting ends after the ground and the accent rule.
        if (!m_list->objectForRow(index.row())) {
            painter->restore();
            return;
        }
        const PVLLevel3Cell cell = m_list->cellForRow(index.row());
        // The bubble itself is inset by 6 on each side, so the content keeps 8 from its left and
        // right borders, 2 from its top and 6 from its bottom.
        const QRectF content = r.adjusted(14, 8, -14, -12);
        const QRectF box(content.left(), content.center().y() - 13, 26, 26);
        if (!cell.icon.isNull()) {
            // The picture keeps its proportions inside the 26 by 26 box: one of 52 by 26 is drawn
            // as 26 by 13 and centred in the height.
            const QSizeF size = cell.icon.deviceIndependentSize().scaled(box.size(), Qt::KeepAspectRatio);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                      size.width(), size.height()),
                               cell.icon);
        }
        const bool emphasized = selected && focused;
        painter->setPen(palette.color(emphasized ? QPalette::HighlightedText : QPalette::Text));
        // The texts start 34 to the right of the content's edge (the 26 of the box and a gap of 8)
        // whether or not there is a picture, so the titles of all action rows line up.
        QRectF texts = content.adjusted(box.width() + 8, 0, 0, 0);
        QFont font = option.font;
        painter->setFont(font);
        // Titles wrap as far as the bubble holds them and are elided after that.
        if (cell.detail.isEmpty()) {
            PVLFittedText::draw(*painter, texts, cell.title, Qt::AlignVCenter);
        } else {
            // The title sits at the bottom of the upper half and the detail at the top of the
            // lower half, so the two lines meet in the middle of the row.
            PVLFittedText::draw(*painter, texts.adjusted(0, 0, 0, -texts.height() / 2), cell.title, Qt::AlignBottom);
            // A font of 13 points gives a detail of 11. The lower bound of 6 also covers a font
            // sized in pixels, for which Qt reports a point size of -1.
            font.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
            painter->setFont(font);
            PVLFittedText::draw(*painter, texts.adjusted(0, texts.height() / 2, 0, 0), cell.detail, Qt::AlignTop);
        }
        painter->restore();
    }

private:
    PVLLevel3VC* m_list;
};

} // namespace

// ---- table

PVLLevel3TableView::PVLLevel3TableView(PVLLevel3VC* list, QWidget* parent)
    : PVLPreferencesTableView(parent), m_list(list)
{ }

void PVLLevel3TableView::keyPressEvent(QKeyEvent* event)
{
    // The edit keys act on the list's rows (the table alone would copy a row's title).
    static const std::pair<QKeySequence::StandardKey, void (PVLLevel3VC::*)()> kEditKeys[] = {
        {QKeySequence::Copy, &PVLLevel3VC::copy},   {QKeySequence::Cut, &PVLLevel3VC::cut},
        {QKeySequence::Paste, &PVLLevel3VC::paste}, {QKeySequence::Undo, &PVLLevel3VC::undo},
        {QKeySequence::Redo, &PVLLevel3VC::redo},
    };
    for (const auto& [key, action] : kEditKeys)
        if (event->matches(key)) {
            (m_list->*action)();
            event->accept();
            return;
        }
    // The side arrows leave the column instead of moving inside the table. The keys not handled
    // here, such as up and down, go to the base class.
    if (event->key() == Qt::Key_Right) {
        m_list->moveRight();
        return;
    }
    if (event->key() == Qt::Key_Left) {
        m_list->moveLeft();
        return;
    }
    PVLPreferencesTableView::keyPressEvent(event);
}

// ---- model

PVLLevel3ListModel::PVLLevel3ListModel(PVLLevel3VC* list) : QAbstractTableModel(list), m_list(list) { }

int PVLLevel3ListModel::rowCount(const QModelIndex& parent) const
{
    // The model keeps no rows of its own. The count is the one applyRowRules worked out last, so a
    // change of it has to be followed by a model reset, or the view and the list disagree.
    return parent.isValid() ? 0 : m_list->numberOfRows();
}

int PVLLevel3ListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

PVLLevel3ListModel::RowKind PVLLevel3ListModel::kindAt(int row) const
{
    // The no-action state is tested first, because its single row is neither an action nor an add
    // row and would otherwise be reported as an action.
    if (m_list->showNoActionCell())
        return RowKind::NoAction;
    return m_list->isAddRow(row) ? RowKind::Add : RowKind::Action;
}

QVariant PVLLevel3ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (kindAt(index.row())) {
        case RowKind::NoAction:
            return pvl::localizedString("Assign First Action to\n Selected Trigger");
        case RowKind::Add:
            return pvl::localizedString("Add Action");
        case RowKind::Action:
            return m_list->cellForRow(index.row()).title;
        }
    }
    return {};
}

Qt::ItemFlags PVLLevel3ListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // Leaving out the selectable flag keeps clicks and range selections off the add row and the
    // no-action row; tableViewSelectionDidChange checks once more.
    if (m_list->shouldSelectRow(index.row()))
        f |= Qt::ItemIsSelectable;
    return f;
}

void PVLLevel3ListModel::refreshRow(int row)
{
    // A row that no longer exists is ignored, so a delayed refresh such as the one in
    // colorizeForTwoColLayout may arrive after the list has become empty.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, 0));
}

// ---- set-up

PVLLevel3VC::PVLLevel3VC(QWidget* parent) : PVLPreferencesBaseVC(parent)
{
    setObjectName(QStringLiteral("PVLLevel3VC"));
    m_rightView = new QWidget(this);
    m_rightView->setObjectName(QStringLiteral("rightView"));
    m_table = new PVLLevel3TableView(this, m_rightView);
    m_table->setObjectName(QStringLiteral("actionsTableView"));
    m_model = new PVLLevel3ListModel(this);
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(text);
        // Read out by name: the buttons that show a sign only are named by their text.
        b->setAccessibleName(text);
        b->setAutoRaise(true);
        return b;
    };
    m_openGroupButton = button("openGroupButton", pvl::localizedString("Open Group"));
    m_openGroupButton->setAutoRaise(false);
    m_openGroupButton->hide();
    m_addButton = button("addButton", pvl::localizedString("Add Action"));
    // The helper has already set the tooltip and the accessible name from the full text; only the
    // visible label is replaced by the sign.
    m_addButton->setText(QStringLiteral("+"));
    m_deleteButton = button("deleteButton", pvl::localizedString("Delete"));
    m_deleteButton->setText(QStringLiteral("\u2212"));

    auto* inner = new QVBoxLayout(m_rightView);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_openGroupButton, 0, Qt::AlignHCenter);
    inner->addWidget(m_table, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addStretch(1);
    bar->addWidget(m_deleteButton);
    bar->addWidget(m_addButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_rightView, 1);
    layout->addLayout(bar);

    connect(m_addButton, &QToolButton::clicked, this, [this] { addAction(this); });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteSelection(); });
    connect(m_openGroupButton, &QToolButton::clicked, this, [this] { openSelectedGroup(); });

    // These calls come last because setupTableView ends in a reload, and applyRowRules then
    // reaches for the table, the model and all three buttons.
    setupTableView();
    setupDragDrop();
    setupNotifications();
}

PVLLevel3VC::~PVLLevel3VC() = default;

void PVLLevel3VC::after(double delay, std::function<void(PVLLevel3VC&)> fn)
{
    afterDelay(delay, [this, fn = std::move(fn)] { fn(*this); });
}

void PVLLevel3VC::setupTableView()
{
    m_table->setModel(m_model);
    // A Qt view does not take ownership of its delegate, so the table is made its parent and
    // deletes it.
    m_table->setItemDelegate(new PVLLevel3CellDelegate(this, m_table));
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The extra 12 equals what bubblePath takes off the row's top and bottom together, so the
    // cell's own height is left inside the bubble.
    m_table->verticalHeader()->setDefaultSectionSize(PVLTriggerCellView::kRowHeight + 12);
    m_table->setShowGrid(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setDrawDivider(true);
    m_table->setListDelegate(this);
    m_table->setDoubleAction("doubleClickAction");
    setTableSettings(m_showNoActionCell);
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this] { doubleClickAction(); });
    // Connected after setModel, since that call gives the view a new selection model; a connection
    // made earlier would listen to the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(m_table); });
    // Besides setting the colours this performs the first reload, unless outline mode is on.
    updateAppearance({});
}

void PVLLevel3VC::setupDragDrop()
{
    m_drops = new PVLTableDrops(m_table, this);
}

void PVLLevel3VC::setupNotifications()
{
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    const auto observe = [&](const char* name, std::function<void(const pvl::Notification&)> fn) {
        // The null sender subscribes to the notification from every object, which is why
        // tableFocused has to compare the sender itself. The callbacks capture this controller, so
        // their registrations are kept in its own member.
        m_observers.emplace_back(center, center.addObserver(QLatin1String(name), nullptr, std::move(fn)));
    };
    observe(N::kSelectedAppChanged, [this](const pvl::Notification&) { updateCurrentTriggers(); });
    observe(N::kTableFocused, [this](const pvl::Notification& n) { tableFocused(n); });
}

void PVLLevel3VC::updateRootWC(const pvl::Notification& n)
{
    // Read before the base class runs, since that call may be the one that sets the window
    // controller. The context menu is looked up only at the change from none to one.
    const bool had = rootWC();
    PVLPreferencesBaseVC::updateRootWC(n);
    PVLRootPreferencesWC* root = rootWC();
    if (had || !root)
        return;
    m_table->setContextMenu(root->window() ? root->window()->findChild<QMenu*>(QStringLiteral("rightClickMenu"))
                                           : nullptr);
}

void PVLLevel3VC::updateAppearance(const pvl::Notification&)
{
    const bool dark = pvl::PVLData::isDarkMode(&palette());
    const QColor background = dark ? QColor::fromRgbF(0.233f, 0.233f, 0.233f) : QColor::fromRgbF(0.996f, 0.98f, 0.976f);
    // The table's viewport needs the colour as well: the cell delegate reads the viewport's Base
    // colour to paint over the style's selection band.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_table->viewport())}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, background);
        p.setColor(QPalette::Base, background);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    reloadTableViewKeepingSelection();
}

// ---- state

Gesture* PVLLevel3VC::selectedTrigger() const
{
    const PVLRootPreferencesWC* root = rootWC();
    Gesture* t = root ? root->selectedOverallTrigger() : nullptr;
    // The window controller may still hold a trigger that is already deleted. It counts as no
    // selection here, so applyRowRules empties the list instead of showing it.
    return t && !t->isDeleted() ? t : nullptr;
}

bool PVLLevel3VC::isAddRow(int row) const
{
    // Row 0 is the trigger itself, the attached actions follow, and the add row closes the list.
    // With two attached actions there are four rows and the add row is row 3.
    return !m_showNoActionCell && m_rowCount >= 2 && row == m_rowCount - 1;
}

Gesture* PVLLevel3VC::objectForRow(int row) const
{
    if (m_showNoActionCell || row < 0 || row >= m_rowCount || isAddRow(row))
        return nullptr;
    if (row == 0)
        return selectedTrigger();
    // The trigger takes up row 0, so an attached action's index is one less than its row: row 2
    // shows the action at index 1.
    return row - 1 < m_thirdLevelActions.size() ? m_thirdLevelActions[row - 1] : nullptr;
}

bool PVLLevel3VC::shouldSelectRow(int row) const
{
    // This judges the kind of row, not whether it exists: in an empty list row 0 still passes. A
    // caller that needs an existing row checks m_rowCount too, as tableFocused does.
    return !m_showNoActionCell && !isAddRow(row);
}

PVLLevel3RowView PVLLevel3VC::rowViewForRow(int row) const
{
    PVLLevel3RowView view;
    view.noActionRowView = m_showNoActionCell;
    view.drawOutline = !m_showNoActionCell && !isAddRow(row);
    return view;
}

PVLLevel3Cell PVLLevel3VC::cellForRow(int row) const
{
    PVLLevel3Cell cell;
    const Gesture* g = objectForRow(row);
    if (!g)
        return cell;
    cell.identifier = isGroup(g) ? QStringLiteral("PVLTriggerCellView") : QStringLiteral("PVLActionCellWithoutDetails");
    // A row without action reads as the invitation to pick one (the vocabulary's own
    // text for no action would not say what to do).
    if (isGroup(g) || isConfiguredTrigger(g))
        cell.title = pvl::PVLData::actionNameForGesture(g);
    if (cell.title.isEmpty())
        cell.title = pvl::localizedString("Please select action \u25BA");
    if (isGroup(g))
        cell.detail = pvl::localizedString(
            "Open the selected group by double-clicking it, afterwards you can configure triggers for it.");
    // An action number below 0 means none. A row that has only a shortcut therefore gets no
    // picture, neither here nor from the fallback below, which serves groups and rows with an
    // action number.
    if (g->action() >= 0)
        if (const PVLRootPreferencesWC* root = rootWC())
            if (const QString name = root->actionImages().value(g->action()); !name.isEmpty())
                cell.icon = PVLImageHelpers::imageNamed(name);
    // Every row shows a picture: groups their folder, actions without one of their own
    // the picture of an action.
    if (cell.icon.isNull() && (isGroup(g) || g->action() >= 0))
        cell.icon = PVLIconCatalogue::image(isGroup(g) ? PVLIconCatalogue::icon(QStringLiteral("basic_folder_multiple"))
                                                       : PVLIconCatalogue::genericActionIcon(),
                                            QSize(26, 26), devicePixelRatioF());
    // Only grey pictures are inverted, as dark line art would vanish on the dark ground while
    // coloured ones keep their look. The test is given a copy, so cell.icon is untouched unless it
    // is replaced on purpose.
    if (!cell.icon.isNull() && !isGroup(g) && pvl::PVLData::isDarkMode(&palette())) {
        QImage probe = cell.icon;
        if (PVLImageHelpers::isGrayScale(probe)) {
            cell.icon = PVLTriggerCellView::invertedIcon(cell.icon);
            cell.iconInverted = true;
        }
    }
    return cell;
}

bool PVLLevel3VC::isConfiguredTrigger(const Gesture* gesture)
{
    // A missing row has no action; anything else judges its stored action.
    if (!gesture)
        return false;
    if (gesture->action() >= 0)
        return true;
    // Without an action number a stored shortcut still counts as configured. An empty text and
    // "-1" both mean none, while "0" passes as a shortcut here; rule B in applyRowRules judges
    // that value differently.
    const QString shortcut = gesture->shortcut();
    return !shortcut.isEmpty() && shortcut != QLatin1String("-1");
}

// Copies what a trigger does, but not its identity, gesture type, order, parent or enabled flags.
// The moves rely on this: row 0 is the trigger itself and cannot change places, so an action gets
// there by handing its fields over. A new stored field that describes the action has to be added
// here too, or it is lost in such a move.
void PVLLevel3VC::copyActionRelatedAttributesFrom(const Gesture* from, Gesture* to)
{
    if (!from || !to || from == to)
        return;
    to->setLaunchPath(from->launchPath());
    to->setAction(from->action());
    to->setAdditionalActionString(from->additionalActionString());
    to->setActionData(from->actionData());
    to->setAdditionalInteger(from->additionalInteger());
    to->setShortcut(from->shortcut());
    to->setAdditionalString(from->additionalString());
}

// ---- rows

void PVLLevel3VC::setTableSettings(bool showNoAction)
{
    // The no-action row is no real choice, so the table neither selects nor takes focus by tab or
    // click while it is shown. addFirstAction has to switch both back on before it can select row
    // 0.
    m_table->setSelectionMode(showNoAction ? QAbstractItemView::NoSelection : QAbstractItemView::ExtendedSelection);
    m_table->setFocusPolicy(showNoAction ? Qt::NoFocus : Qt::StrongFocus);
}

// Derives the row count and the no-action state from the selected trigger and m_thirdLevelActions,
// so that list must be up to date before the call and the model must be reset after it. An
// unconfigured trigger without attached actions has 1 row, a configured one has 2, and three
// attached actions make 5.
void PVLLevel3VC::applyRowRules()
{
    Gesture* t = selectedTrigger();
    m_openGroupButton->setVisible(isGroup(t));
    // Without a trigger the list has no rows at all, not even the invitation, since there is
    // nothing an action could be assigned to.
    if (!t) {
        m_showNoActionCell = false;
        setTableSettings(false);
        m_rowCount = 0;
        return;
    }
    m_rightView->show();
    const bool group = isGroup(t);
    // Set on each pass and not only for groups, because the controls have to come back on when the
    // selection moves from a group to an ordinary trigger.
    for (QWidget* w :
         {static_cast<QWidget*>(m_table), static_cast<QWidget*>(m_addButton), static_cast<QWidget*>(m_deleteButton)})
        w->setEnabled(!group);
    if (group) {
        m_rowCount = 0;
        return;
    }
    const int n = int(m_thirdLevelActions.size());
    // The two rules differ only when no action is attached. Take action -1 with the shortcut "0":
    // rule B reads a number below 1 and shows the invitation, while rule A finds a non-empty text
    // and shows the trigger's row and the add row.
    if (followsRuleB(t)) {
        if (n > 0) {
            m_showNoActionCell = false;
            // The two extra rows are the trigger's own row at the top and the add row at the
            // bottom.
            m_rowCount = n + 2;
        } else if (t->action() < 0 && t->shortcut().toInt() < 1) {
            m_showNoActionCell = true;
            m_rowCount = 1;
        } else {
            m_showNoActionCell = false;
            m_rowCount = 2;
        }
        setTableSettings(m_showNoActionCell);
        return;
    }
    m_showNoActionCell = false;
    setTableSettings(false);
    if (n > 0) {
        m_rowCount = n + 2;
    } else if (!isConfiguredTrigger(t)) {
        m_showNoActionCell = true;
        m_rowCount = 1;
    } else {
        m_rowCount = 2;
    }
}

void PVLLevel3VC::installRowWidgets()
{
    // A row that already has its widget keeps it, so a repeated call does not connect the button
    // twice. After a model reset the view has dropped its index widgets, which is why each reset
    // in this class is followed by installRowWidgets.
    const auto install = [this](int row, const QString& identifier) -> QWidget* {
        const QModelIndex index = m_model->index(row, 0);
        if (QWidget* cell = m_table->indexWidget(index))
            return cell;
        QWidget* cell = PVLInterfaceFiles::shared().makeCell(kBasicFormElements, identifier);
        if (!cell)
            return nullptr;
        if (auto* b = cell->findChild<QAbstractButton*>(QStringLiteral("addActionButton"))) {
            // Both kinds of cell name their button alike, so the identifier decides what it does:
            // the add row appends an action, the no-action row opens the trigger's own first one.
            if (identifier == QLatin1String("PVLFormTypeAdd"))
                connect(b, &QAbstractButton::clicked, this, [this] { addAction(this); });
            else
                connect(b, &QAbstractButton::clicked, this, [this] { addFirstAction(); });
        }
        m_table->setIndexWidget(index, cell);
        return cell;
    };
    if (m_showNoActionCell) {
        if (QWidget* cell = install(0, QStringLiteral("PVLFormTypeNoAction")))
            if (auto* label = cell->findChild<QLabel*>(QStringLiteral("addTitleLabel")))
                label->setText(pvl::localizedString("Assign First Action to\n Selected Trigger"));
    } else if (m_rowCount >= 2) {
        // Only the last row gets a widget here. The rows above it are painted by the cell
        // delegate.
        install(m_rowCount - 1, QStringLiteral("PVLFormTypeAdd"));
    }
}

// Fetches the attached actions again, rebuilds the rows and asks for the form, but does not
// restore the selection. Callers that want one select rows afterwards, as reloadKeepingSelection,
// rowUpdateAfterDelete and selectResults do.
void PVLLevel3VC::updateWithoutReloading()
{
    QList<Gesture*> actions;
    if (Gesture* t = selectedTrigger()) {
        // A deleted action can still be among the trigger's children, so it is filtered out before
        // it gets a row.
        for (Gesture* g : t->children())
            if (!g->isDeleted())
                actions << g;
        // The sort is stable, so actions with equal order numbers keep the sequence in which the
        // trigger lists them and do not swap places between reloads.
        std::stable_sort(actions.begin(), actions.end(),
                         [](const Gesture* a, const Gesture* b) { return a->order() < b->order(); });
    }
    {
        // The rows are worked out here, when the selection or the data change; the
        // model only reads them.
        const QSignalBlocker block(m_table->selectionModel());
        // These steps depend on each other: the rules count the new actions, the reset makes the
        // view read the new count, and the widgets need the new indexes. Selection signals are
        // blocked meanwhile, because tableViewSelectionDidChange takes an empty selection for the
        // trigger's own row and would change the selected action.
        m_thirdLevelActions = actions;
        applyRowRules();
        m_model->reset();
        installRowWidgets();
    }
    if (PVLRootPreferencesWC* root = rootWC())
        if (PVLWindowFormService* forms = root->windowFormService())
            forms->loadConfigurationForCurrentSelectionForceReload(false);
}

QList<int> PVLLevel3VC::selectedRows() const
{
    return m_table->selectedRowNumbers();
}

void PVLLevel3VC::selectRows(const QList<int>& rows)
{
    // The filter drops the add row and the no-action row. Signals are not blocked here, so a
    // caller that wants no reaction to the selection has to block them itself.
    m_table->selectRowNumbers(rows, [this](int row) { return shouldSelectRow(row); });
}

void PVLLevel3VC::reloadKeepingSelection()
{
    // The selection is kept by row number, not by action. If rows were inserted or removed above,
    // the same number can mean another action, so deletes, pastes and drops choose their selection
    // explicitly afterwards.
    const QList<int> rows = selectedRows();
    updateWithoutReloading();
    const QSignalBlocker block(m_table->selectionModel());
    selectRows(rows);
}

void PVLLevel3VC::updateCurrentTriggers()
{
    reloadKeepingSelection();
}

void PVLLevel3VC::secondLevelDataChanged()
{
    reloadKeepingSelection();
}

void PVLLevel3VC::firstLevelDataChanged(bool)
{
    updateCurrentTriggers();
}

void PVLLevel3VC::reloadTableViewKeepingSelection()
{
    // Outline mode stops only this entry point; updateCurrentTriggers and secondLevelDataChanged
    // reload in either mode.
    if (outlineModeEnabled())
        return;
    reloadKeepingSelection();
}

void PVLLevel3VC::updateSelectedCell()
{
    // The no-action row is drawn by a widget, which a data change would not renew, so the model is
    // reset and the widget built again. Ordinary rows only need a repaint.
    if (m_showNoActionCell) {
        m_model->reset();
        installRowWidgets();
        return;
    }
    for (int row : selectedRows())
        m_model->refreshRow(row);
}

void PVLLevel3VC::colorizeForTwoColLayout()
{
    after(kRowHeightNoteDelay, [](PVLLevel3VC& self) { self.m_model->refreshRow(0); });
}

// ---- selection and focus

bool PVLLevel3VC::tableIsFirstResponder() const
{
    // Asks the window for its focus widget instead of asking the table for the focus, so the
    // answer is also yes while the window is not the active one.
    return m_table->window()->focusWidget() == m_table;
}

void PVLLevel3VC::tableViewSelectionDidChange(const void* sender)
{
    // tableFocused passes on the sender of its notification, which may be the table of another
    // column; such a call ends here.
    if (sender != m_table)
        return;
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    // A selection made by code while another column has the focus must not turn this list into the
    // current level.
    if (tableIsFirstResponder())
        root->setLastSelectedTableViewLevel(3);
    const QList<int> rows = selectedRows();
    const bool refused = std::any_of(rows.begin(), rows.end(), [this](int row) { return !shouldSelectRow(row); });
    if (refused) {
        // Blocked, since clearing the selection would otherwise call this method again from within
        // itself. The selected action stays what it was.
        const QSignalBlocker block(m_table->selectionModel());
        m_table->clearSelection();
        return;
    }
    Gesture* t = selectedTrigger();
    if (isGroup(t))
        return;
    // With several rows selected the first one decides. Row 2 makes the attached action at index 1
    // the selected one; row 0 or an empty selection makes it the trigger itself.
    const int row = rows.isEmpty() ? -1 : rows.first();
    if (!m_thirdLevelActions.isEmpty() && row > 0 && row - 1 < m_thirdLevelActions.size())
        root->setSelectedAction(m_thirdLevelActions[row - 1]);
    else
        root->setSelectedAction(t);
    // Deferred, so the form is loaded once the current change is finished, from whatever is
    // selected by then.
    after(0, [](PVLLevel3VC& self) {
        if (PVLRootPreferencesWC* r = self.rootWC())
            if (PVLWindowFormService* forms = r->windowFormService())
                forms->loadConfigurationForCurrentSelection();
    });
}

void PVLLevel3VC::updateOtherListsSelectedCell()
{
    PVLRootPreferencesWC* root = rootWC();
    if (auto* level1 =
            root ? qobject_cast<PVLLevel1VC*>(root->columnController(QStringLiteral("PVLLevel1VC"))) : nullptr)
        level1->updateSelectedCell();
}

void PVLLevel3VC::tableFocused(const pvl::Notification& n)
{
    PVLRootPreferencesWC* root = rootWC();
    if (n.object == m_table) {
        PVLLog("UI", "Level 3 Focused");
        if (root) {
            // Changes in the open form are saved before this list is made the current level.
            if (PVLWindowFormService* forms = root->windowFormService())
                forms->saveIfNecessary();
            root->setLastSelectedTableViewLevel(3);
        }
        // Focus without a selection falls on row 0, the trigger's own action. The signal is
        // blocked because the call at the end of this method handles the new selection once.
        if (selectedRows().isEmpty() && shouldSelectRow(0) && m_rowCount > 0) {
            const QSignalBlocker block(m_table->selectionModel());
            selectRows({0});
        }
        updateOtherListsSelectedCell();
    } else {
        // Another table has the focus now. The rows are deselected with signals blocked, so the
        // window controller keeps its selected action; the final call returns at its sender check.
        const QSignalBlocker block(m_table->selectionModel());
        m_table->clearSelection();
    }
    tableViewSelectionDidChange(n.object);
}

// ---- actions

void PVLLevel3VC::doubleClickAction()
{
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(N::kAddFirstAction), window());
}

void PVLLevel3VC::openSelectedGroup()
{
    PVLRootPreferencesWC* root = rootWC();
    if (PVLLevel1Column* level1 = root ? root->level1() : nullptr)
        level1->doubleClickAction();
    after(kHideOpenGroupDelay, [](PVLLevel3VC& self) { self.m_openGroupButton->hide(); });
}

void PVLLevel3VC::moveRight()
{
    PVLRootPreferencesWC* root = rootWC();
    PVLConfigurationVC* configuration = root ? root->configurationVC() : nullptr;
    if (QWidget* view = configuration ? configuration->currentKeyView() : nullptr)
        view->setFocus(Qt::OtherFocusReason);
}

void PVLLevel3VC::moveLeft()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    // In outline mode there are no separate trigger columns, so the focus goes to the outline and
    // the level is set to 1 explicitly.
    if (outlineModeEnabled()) {
        root->setLastSelectedTableViewLevel(1);
        if (PVLOutlineColumn* outline = root->outline())
            if (QWidget* view = outline->outlineView())
                view->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The group list comes first while it is open. If it is collapsed or gives no table, the
    // level-one list takes the focus.
    QWidget* target = nullptr;
    if (!root->level2Collapsed())
        if (PVLLevel2Column* level2 = root->level2())
            target = level2->tableView();
    if (!target)
        if (PVLLevel1Column* level1 = root->level1())
            target = level1->tableView();
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void PVLLevel3VC::addFirstAction()
{
    Gesture* t = selectedTrigger();
    if (!t || isGroup(t))
        return;
    m_table->setFocus(Qt::OtherFocusReason);
    {
        const QSignalBlocker block(m_table->selectionModel());
        m_showNoActionCell = false;
        setTableSettings(false);
        // Set by hand, because applyRowRules would answer 1 for a trigger that still has no
        // action. With nothing attached this gives 2, the trigger's row and the add row. The next
        // reload applies the rules again, so the invitation returns if no action was chosen
        // meanwhile.
        m_rowCount = int(m_thirdLevelActions.size()) + 2;
        m_model->reset();
        installRowWidgets();
    }
    // Focus is requested again now that setTableSettings has restored the focus policy and the
    // selection mode. Row 0 is selected with signals on, so the trigger becomes the selected
    // action and its form is loaded.
    m_table->setFocus(Qt::OtherFocusReason);
    selectRows({0});
    if (PVLRootPreferencesWC* root = rootWC())
        if (PVLConfigurationVC* configuration = root->configurationVC())
            configuration->setTriggerDoubleClickActionAfterLoading(true);
}

void PVLLevel3VC::addAction(QObject*)
{
    Gesture* t = selectedTrigger();
    PVLRootPreferencesWC* root = rootWC();
    // Without a trigger there is nothing to add to.
    if (!t || !root || isGroup(t))
        return;
    root->setLastSelectedTableViewLevel(3);
    // A trigger without an action of its own needs no new stored row: its first action goes into
    // the trigger itself. Only from the second one on are attached actions created.
    if (!isConfiguredTrigger(t)) {
        root->setSelectedAction(t);
        addFirstAction();
        return;
    }
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = storeContext();
    if (!delegate || !context)
        return;
    m_table->setFocus(Qt::OtherFocusReason);
    auto* g = context->insert<Gesture>();
    const PVLAppListColumn* apps = root->appList();
    // The app is linked only if the app list has one selected; without it the action is still
    // created.
    if (APP* app = apps ? apps->selectedApp() : nullptr)
        g->setGestures({app});
    g->setBelongsToPreset(delegate->masterPreset());
    g->setShortcut(QString());
    g->setIsTouchpad(t->isTouchpad());
    // Enabled as a pasted or moved action is: the runner sends an attached action of a
    // keyboard shortcut without the flag as a key binding instead of running it.
    g->setIsEnabled(true);
    g->setEnabledNew(true);
    g->setOrder(delegate->nextGestureID(*context));
    Gesture* parent = t->parent();
    // Keeps the sequence flat. If the selected trigger is itself attached to another trigger, the
    // new action becomes its sibling. If its parent is a group, that parent is only the folder,
    // and the action is attached to the trigger.
    g->setParent(parent && !isGroup(parent) ? parent : t);
    delegate->saveAction();
    updateWithoutReloading();
    updateOtherListsSelectedCell();
    // The new row: normally the last one, as its order comes from the trigger-id counter.
    selectRows({int(m_thirdLevelActions.indexOf(g)) + 1});
    // Its own form opens the selector: a build still due for the row selected before
    // (after a save just now) would open it in a form that the new row's build replaces,
    // which closes it again.
    if (PVLConfigurationVC* configuration = root->configurationVC())
        configuration->setTriggerDoubleClickActionAfterLoadingForRow(g->uniqueIdentifier());
}

void PVLLevel3VC::delete_()
{
    deleteSelection();
}

bool PVLLevel3VC::deleteSelection()
{
    Gesture* t = selectedTrigger();
    if (isGroup(t))
        return false;
    // An empty list while the no-action row is shown, so that nothing below touches the trigger
    // then.
    const QList<int> rows = (t && !m_showNoActionCell) ? selectedRows() : QList<int>();
    QList<int> deleted;
    pvl::ObjectContext* context = storeContext();
    for (int row : rows) {
        if (isAddRow(row) || !context)
            continue;
        if (row == 0) {
            // Row 0 is the trigger itself, so it is emptied instead of deleted and keeps its place
            // in the other lists. Both fields have to go, because isConfiguredTrigger accepts
            // either of them.
            t->setAction(-1);
            t->setShortcut(QString());
            deleted << row;
        } else if (row - 1 < m_thirdLevelActions.size()) {
            // The member list is not changed inside the loop, so the row numbers taken before it
            // stay right while several actions are deleted. It is rebuilt later in
            // rowUpdateAfterDelete.
            Gesture* action = m_thirdLevelActions[row - 1];
            // The window controller must not go on holding an action that is about to be deleted,
            // so the selection falls back to the trigger first.
            if (PVLRootPreferencesWC* root = rootWC(); root && root->selectedAction() == action)
                root->setSelectedAction(t);
            context->deleteObject(action);
            deleted << row;
        }
    }
    if (!deleted.isEmpty()) {
        const int first = deleted.first();
        // The rows come first and the form second: the forced rebuild has to find the selection
        // that rowUpdateAfterDelete has made.
        after(0, [first](PVLLevel3VC& self) { self.rowUpdateAfterDelete(first); });
        after(0, [](PVLLevel3VC& self) { self.reloadFormForced(); });
    }
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared()) {
        if (PVLSwitchObserver* tracker = delegate->switchObserver())
            tracker->changedApp();
        delegate->saveAction();
    }
    if (PVLRootPreferencesWC* root = rootWC())
        if (PVLTopMenuColumn* menu = root->topMenu())
            menu->refreshPopupButton();
    // True means that the selection was not a group, not that something was deleted: an empty
    // selection gives true as well.
    return true;
}

void PVLLevel3VC::rowUpdateAfterDelete(int first)
{
    updateWithoutReloading();
    // With row 0 emptied and attached actions left, the trigger's row stays and is selected again,
    // now inviting the user to pick an action. With none left only the invitation remains, which
    // cannot be selected.
    if (first == 0 && !m_thirdLevelActions.isEmpty()) {
        selectRows({0});
        updateSelectedCell();
        return;
    }
    // The row above the first deleted one is selected: after deleting rows 2 and 3 that is row 1.
    // If the list has shrunk to the invitation, the filter in selectRows refuses it, hence the
    // check for an empty selection below.
    if (first > 0)
        selectRows({first - 1});
    if (const QList<int> rows = selectedRows(); !rows.isEmpty())
        m_table->scrollTo(m_model->index(rows.first(), 0));
}

void PVLLevel3VC::reloadFormForced()
{
    if (PVLRootPreferencesWC* root = rootWC())
        if (PVLWindowFormService* forms = root->windowFormService())
            forms->loadConfigurationForCurrentSelectionForceReload(true);
}

// ---- pasteboard

QList<Gesture*> PVLLevel3VC::objectsForRows(const QList<int>& rows) const
{
    // Sorted so that the actions are written in the order of the list and not in the order in
    // which they were selected.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QList<Gesture*> objects;
    // The add row and the no-action row have no action behind them: they are left out.
    for (int row : sorted)
        if (Gesture* g = objectForRow(row); g && !objects.contains(g))
            objects << g;
    return objects;
}

bool PVLLevel3VC::writeRowIndexesToClipboard(const QList<int>& rows, pvl::Pasteboard& pasteboard) const
{
    const QList<Gesture*> objects = objectsForRows(rows);
    // When the rows give no action the pasteboard is not touched, and the false result keeps cut
    // from deleting anything.
    return !objects.isEmpty() && TP::writeRows(pasteboard, objects);
}

QMimeData* PVLLevel3VC::mimeDataForRows(const QList<int>& rows) const
{
    const QList<Gesture*> objects = objectsForRows(rows);
    return objects.isEmpty() ? nullptr : TP::mimeDataForRows(objects);
}

void PVLLevel3VC::copy()
{
    writeRowIndexesToClipboard(selectedRows(), pvl::generalPasteboard());
}

void PVLLevel3VC::cut()
{
    // The actions go only after a successful write; otherwise a failed cut would lose them.
    if (writeRowIndexesToClipboard(selectedRows(), pvl::generalPasteboard()))
        deleteSelection();
}

void PVLLevel3VC::paste()
{
    PVLLog("NEWUI", "Paste in level3");
    const QByteArray data = TP::textOf(pvl::generalPasteboard());
    const QList<int> rows = selectedRows();
    // The paste goes below the last selected row: with row 1 selected the position is 2, right
    // after the first attached action. Without a selection a configured trigger with three actions
    // gives 4, the end of the list, and an unconfigured one with none gives 0, its own row.
    const int position = !rows.isEmpty()
        ? rows.last() + 1
        : int(m_thirdLevelActions.size()) + (isConfiguredTrigger(selectedTrigger()) ? 1 : 0);
    const QList<Gesture*> placed = insertData(data, position);
    if (placed.isEmpty())
        return;
    // Pasted actions are stored at once: the paste is done when the user sees it.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
    after(0, [placed](PVLLevel3VC& self) {
        self.reloadTableViewKeepingSelection();
        self.selectResults(placed);
    });
}

QList<Gesture*> PVLLevel3VC::insertData(const QByteArray& data, int atRow)
{
    QList<Gesture*> placed;
    Gesture* t = selectedTrigger();
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    PVLRootPreferencesWC* root = rootWC();
    APP* app = root && root->appList() ? root->appList()->selectedApp() : nullptr;
    Preset* master = delegate ? delegate->masterPreset() : nullptr;
    pvl::ObjectContext* context = storeContext();
    const std::optional<QJsonArray> records = TP::recordsFromText(data);
    // All conditions are tested before the importer runs, so a refused paste or drop leaves no
    // stray triggers in the store.
    if (!records || !t || isGroup(t) || !app || !master || !context)
        return placed;
    const qint64 triggerClass = root->topMenu() ? root->topMenu()->selectedTriggerType() : t->isTouchpad();
    PVLJSONImporter importer;
    int i = 0;
    for (const QJsonValue& record : *records) {
        Gesture* g = importer.importTriggerAndApp(record.toObject(), master, app);
        if (!g)
            continue;
        g->setIsTouchpad(triggerClass);
        // An action has no actions of its own: the record's nested ones go with it.
        for (Gesture* child : g->children())
            context->deleteObject(child);
        // The parent has to be set before the move below: moveGestureWithUUID takes an action from
        // outside the list only if it is already attached to this trigger.
        g->setParent(t);
        // A trigger without any action takes the first placed action as its own.
        const int position = m_thirdLevelActions.isEmpty() && !isConfiguredTrigger(t) ? 0 : atRow + i;
        // At position 0 the imported action is merged into the trigger and its own row is deleted,
        // so the returned object is kept, not the imported one. Two records pasted into an empty
        // trigger show this: the first fills the trigger at position 0, the second goes to
        // position 1 as an attached action.
        if (Gesture* result = moveGestureWithUUID(g->uniqueIdentifier(), position))
            placed << result;
        // Counts only the records that were imported, so a skipped one leaves no gap in the
        // positions.
        ++i;
    }
    updateWithoutReloading();
    return placed;
}

// ---- moves

Gesture* PVLLevel3VC::moveGestureWithUUID(const QString& uuid, int p)
{
    Gesture* t = selectedTrigger();
    pvl::ObjectContext* context = storeContext();
    if (!t || isGroup(t) || !context || uuid.isEmpty())
        return nullptr;
    // The position p is a gap between rows: 0 lies above the trigger's own row, 1 right below it,
    // and k just before the attached action at index k - 1. Attached actions really move in this
    // list. A move to or from row 0 exchanges action fields instead, since the trigger has to stay
    // where it is.
    QList<Gesture*> list = m_thirdLevelActions;
    qsizetype i = -1;
    for (qsizetype k = 0; k < list.size(); ++k)
        if (list[k]->uniqueIdentifier() == uuid) {
            i = k;
            break;
        }
    const bool isFirstAction = i < 0 && uuid == t->uniqueIdentifier();
    Gesture* g = i >= 0 ? list[i] : nullptr;
    if (i < 0 && !isFirstAction) {
        // Only an action placed into this trigger (a paste or a drop imports it as one)
        // is taken from outside the list: rows of other triggers are never moved or
        // deleted from here.
        Gesture* found = PVLShortcutter::sharedInstance()->findGestureWithUUID(uuid);
        if (!found || found->parent() != t || found->isDeleted())
            return nullptr;
        g = found;
    }
    Gesture* result = nullptr;
    if (isFirstAction) {
        result = t;
        // Onto its own place, or with no attached action to take its place: unchanged.
        if (p > 1 && !list.isEmpty()) {
            // The trigger's action is copied before the next action's fields overwrite it. An
            // unconfigured trigger has nothing to keep, so the list just becomes one shorter.
            Gesture* copy = isConfiguredTrigger(t) ? copyAsAttachedAction(t) : nullptr;
            Gesture* promoted = list.takeFirst();
            copyActionRelatedAttributesFrom(promoted, t);
            context->deleteObject(promoted);
            if (copy) {
                // Take a trigger T with the actions A, B and C, dropped at 3, between B and C. A
                // is promoted into the trigger, leaving B and C, and the copy of T goes to index
                // 1, so the rows read A, B, T, C. Dropped at 4, the two left are fewer than 3 and
                // the copy is appended.
                if (list.size() < p - 1)
                    list.append(copy);
                else
                    list.insert(std::max(0, p - 2), copy);
            }
        }
    } else if (p == 0) {
        // The trigger's former action becomes the first attached one, and the moved action's
        // fields take over the trigger. With X in the trigger followed by A and B, moving B to 0
        // gives B in the trigger, then X and A. The moved action is deleted only after its fields
        // were read.
        Gesture* copy = isConfiguredTrigger(t) ? copyAsAttachedAction(t) : nullptr;
        if (copy)
            list.prepend(copy);
        copyActionRelatedAttributesFrom(g, t);
        list.removeAll(g);
        context->deleteObject(g);
        result = copy ? copy : t;
    } else {
        if (i >= 0) {
            // The target is an index in the list after the removal. With A, B and C, moving C to 1
            // gives index 0 and C, A, B. Moving A to 3 gives index 1, not 2, because its own
            // removal shifts the rest up: B, A, C.
            const qsizetype target = i >= p - 1 ? p - 1 : p - 2;
            list.removeAt(i);
            if (target < 0 || target > list.size())
                list.append(g);
            else
                list.insert(target, g);
        } else {
            // A placed action stands where it was put.
            list.insert(std::clamp<qsizetype>(p - 1, 0, list.size()), g);
        }
        result = g;
    }
    // The order numbers are rewritten without gaps from 0, because updateWithoutReloading sorts by
    // them; a sequence changed only in the list would be undone by the next reload.
    for (qsizetype k = 0; k < list.size(); ++k)
        list[k]->setOrder(k);
    // Stored at once, so that the next move of the same drop or paste counts from the new
    // positions. The row count and the model still show the old state until the caller runs
    // updateWithoutReloading.
    m_thirdLevelActions = list;
    return result;
}

// ---- drag and drop

bool PVLLevel3VC::isRefusedSource(const QObject* source) const
{
    // A drag without a source object in this program is not refused here; validateDrop judges it
    // by the data it carries.
    if (!source)
        return false;
    const PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return false;
    QList<const QObject*> refused;
    if (PVLLevel1Column* level1 = root->level1())
        refused << level1->tableView();
    if (PVLLevel2Column* level2 = root->level2())
        refused << level2->tableView();
    if (auto* groups = dynamic_cast<PVLGroupListOpening*>(root->columnController(QStringLiteral("PVLLevel2VC"))))
        refused << groups->level2TableView();
    if (QObject* apps = root->columnController(QStringLiteral("PVLAppListVC")))
        refused << apps->findChild<PVLPreferencesTableView*>();
    refused.removeAll(nullptr);
    return refused.contains(source);
}

Qt::DropAction PVLLevel3VC::validateDrop(const PVLDropInfo& drop)
{
    const QObject* source = drop.source;
    const QMimeData* data = drop.data;
    const int row = drop.row;
    const Gesture* t = selectedTrigger();
    if (!t || isGroup(t) || !data || isRefusedSource(source))
        return Qt::IgnoreAction;
    // The highest row is the gap between the last action and the add row: two attached actions
    // allow 0 to 3. A drop onto a row is refused.
    if (drop.operation != PVLDropOperation::Above || row < 0 || row > m_thirdLevelActions.size() + 1)
        return Qt::IgnoreAction;
    // Rows of this list are moved by their identifiers and need the archive. Any other source is
    // copied through its text, so a drag without text is refused.
    if (TP::dragSource(source, m_table) == TP::DragSource::ThisList)
        return TP::archiveOf(data).isEmpty() ? Qt::IgnoreAction : Qt::MoveAction;
    return TP::textOf(data).isEmpty() ? Qt::IgnoreAction : Qt::CopyAction;
}

bool PVLLevel3VC::acceptDrop(const PVLDropInfo& drop)
{
    // Checked again at the drop itself, since the selected trigger and the number of rows may have
    // changed after the last validation.
    if (validateDrop(drop) == Qt::IgnoreAction)
        return false;
    const QObject* source = drop.source;
    const QMimeData* data = drop.data;
    const int row = drop.row;
    QList<Gesture*> results;
    if (TP::dragSource(source, m_table) == TP::DragSource::ThisList) {
        const QStringList ids = TP::identifiersFromArchive(TP::archiveOf(data));
        // Rows above the drop leave a gap as they go: the later ones land one higher.
        QList<qsizetype> from;
        // The starting places are noted before the first move, because each move rearranges the
        // list they refer to. The trigger's own row is not in the list and keeps -1.
        for (const QString& id : ids) {
            qsizetype index = -1;
            for (qsizetype k = 0; k < m_thirdLevelActions.size(); ++k)
                if (m_thirdLevelActions[k]->uniqueIdentifier() == id)
                    index = k;
            from << index;
        }
        int movedFromAbove = 0;
        for (qsizetype k = 0; k < ids.size(); ++k) {
            // With A, B, C and D, dragging A and B to row 4 moves A to 4 first, giving B, C, A, D.
            // A left a gap above the drop, so B also goes to 4 and not to 5, giving C, A, B, D.
            // Rows coming from below leave no such gap, and their targets go up by one each time.
            if (Gesture* g = moveGestureWithUUID(ids[k], row + int(k) - movedFromAbove))
                results << g;
            if (from[k] >= 0 && from[k] < row - 1)
                ++movedFromAbove;
        }
    } else {
        // Rows of another window or program are copied through their text: the source
        // keeps its rows.
        results = insertData(TP::textOf(data), row);
    }
    // When nothing was placed the drop is reported as refused, and neither the save nor the reload
    // takes place.
    if (results.isEmpty())
        return false;
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
    // The rows are rebuilt first, because selectResults looks up the placed actions in the fresh
    // list.
    after(0, [results](PVLLevel3VC& self) {
        self.updateWithoutReloading();
        self.selectResults(results);
    });
    return true;
}

void PVLLevel3VC::selectResults(const QList<Gesture*>& results)
{
    QList<int> rows;
    // The trigger itself can be among the results, when an action was merged into it or its own
    // row was dragged. The results are only compared as pointers here, never read.
    if (results.contains(selectedTrigger()))
        rows << 0;
    for (qsizetype k = 0; k < m_thirdLevelActions.size(); ++k)
        if (results.contains(m_thirdLevelActions[k]))
            rows << int(k) + 1;
    // If none of the results is in the list, the present selection stays instead of being cleared.
    if (!rows.isEmpty())
        selectRows(rows);
}

// ---- undo

void PVLLevel3VC::undo()
{
    undoOrRedo(false);
}

void PVLLevel3VC::redo()
{
    undoOrRedo(true);
}

void PVLLevel3VC::undoOrRedo(bool redo)
{
    redo ? PVLStoreUndo::redo() : PVLStoreUndo::undo();
    // In outline mode this call does nothing, but the level-one list and the form are refreshed
    // all the same. The form follows in a deferred step and is forced, since the step taken back
    // may have changed the very action it shows.
    reloadTableViewKeepingSelection();
    updateOtherListsSelectedCell();
    after(0, [](PVLLevel3VC& self) { self.reloadFormForced(); });
}
