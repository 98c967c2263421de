/*
 * Shows a searchable two-level list of actions or triggers and hands the picked entry to the
 * legacy window if there is one, else to the popover cell. setup() loads the full list into
 * m_tempNodes and the shown one into m_nodes; a search filters the first into the second. The
 * model holds no data of its own and reads m_nodes directly, so a change to m_nodes has to be
 * followed by reloadOutline(). Mouse clicks and the key monitor, an event filter active while the
 * widget is shown, meet in selectSelectorItem().
 */
#include "preferences/forms/PVLActionSelectorViewController.h"

#include "actions/PVLPredefinedAction.h"
#include "app/PVLLog.h"
#include "app/ui/PVLIconCatalogue.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLSharedControls.h"
#include "dispatch/PVLShortcutter.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "platform/core/Clock.h"
#include "preferences/forms/PVLFormCellRegistry.h"
#include "preferences/forms/PVLFormConfigBaseCell.h"
#include "preferences/forms/PVLLegacySelectorWindow.h"
#include "preferences/forms/PVLSelectorItemGesture.h"
#include "preferences/forms/PVLSelectorPopoverCell.h"
#include "preferences/forms/PVLSelectorSearch.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The painter relies on these heights too: the title of a row with details takes the first
// kEntryHeight pixels, and the icon is centred within at most kCategoryHeight. Change them
// together with paint().
constexpr int kEntryHeight = 22;
constexpr int kCategoryHeight = 28;
constexpr int kTallHeight = 50;
constexpr int kIconSide = 18;

enum Role
{
    SeparateNextRole = Qt::UserRole + 1,
    DetailsRole,
    CategoryRole,
    TagRole
};

// An icon drawn in one colour from its alpha, as template images are drawn in dark mode.
QImage templateImage(const QImage& image, const QColor& color)
{
    // Source-in composition needs an alpha channel to read, and the premultiplied format is the
    // one QPainter composes in.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // Source-in keeps the alpha already in the picture and replaces its colour: a pixel with alpha
    // 128 ends up in the given opaque colour, still at alpha 128.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

} // namespace

// The list's model: the controller's nodes (category roots with their entries, or a flat
// result). An index's internal id is 0 for a top-level node and its parent's row + 1
// for an entry of a category.
class PVLActionSelectorModel : public QAbstractItemModel
{
public:
    explicit PVLActionSelectorModel(PVLActionSelectorViewController* owner) : QAbstractItemModel(owner), m_owner(owner)
    { }

    // Called after the controller has replaced m_nodes. The view forgets its selection, its
    // expanded rows and its row widgets, so the caller has to set those up again.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

    // Finds the node behind an index, or null for an invalid index or one past the end of the
    // present list. The pointer leads into m_nodes and holds until that list is replaced.
    const PVLSelectorItem* node(const QModelIndex& index) const
    {
        if (!index.isValid())
            return nullptr;
        const QList<PVLSelectorItem>& nodes = m_owner->m_nodes;
        if (index.internalId() == 0)
            return index.row() < nodes.size() ? &nodes.at(index.row()) : nullptr;
        // Undoes the packing done in index(): an entry with internal id 3 belongs to the category
        // in row 2.
        const qsizetype parent = qsizetype(index.internalId()) - 1;
        if (parent >= nodes.size() || index.row() >= nodes.at(parent).children.size())
            return nullptr;
        return &nodes.at(parent).children.at(index.row());
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (column != 0 || row < 0 || row >= rowCount(parent))
            return {};
        // The parent's row is stored plus one because 0 already marks a top-level node. Entry 4 of
        // category 0 gets internal id 1, and parent() turns that back into row 0.
        return createIndex(row, 0, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return int(m_owner->m_nodes.size());
        // Entries report no rows of their own, which limits the tree to two levels.
        if (parent.internalId() != 0)
            return 0;
        const PVLSelectorItem* n = node(parent);
        return n ? int(n->children.size()) : 0;
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const PVLSelectorItem* n = node(index);
        if (!n)
            return {};
        // A node counts as a category by having children, so one with an empty child list is drawn
        // and chosen like an entry.
        const bool category = !n->children.isEmpty();
        switch (role) {
        case Qt::DisplayRole:
            // The recorder row gives no text, because placeRecorderRows() lays a recorder control
            // over it.
            return n->tag == PVLActionSelectorViewController::kRecorderEntry && !category ? QVariant() : n->actionName;
        case Qt::DecorationRole:
            return iconFor(*n, category);
        case Qt::SizeHintRole:
            if (category)
                return QSize(-1, kCategoryHeight);
            if (n->tag == PVLActionSelectorViewController::kRecorderEntry || !n->details.isEmpty())
                return QSize(-1, kTallHeight);
            return QSize(-1, kEntryHeight);
        case SeparateNextRole:
            return n->separateNext && n->tag != PVLActionSelectorViewController::kRecorderEntry;
        case DetailsRole:
            return n->details;
        case CategoryRole:
            return category;
        case TagRole:
            return n->tag;
        default:
            return {};
        }
    }

private:
    // The row's icon: the node's image or its named image; for trigger catalogues of
    // trackpads, mice and remotes only a real icon name, else the mark of a trigger type
    // the row's app already uses. A row without either shows the picture of its kind:
    // the trigger class in trigger lists, an action in the action tree.
    QImage iconFor(const PVLSelectorItem& n, bool category) const
    {
        const Gesture* row = m_owner->m_gesture;
        const qint64 triggerClass = row ? row->isTouchpad() : 0;
        // Action lists and the two trigger classes named here accept an icon name of any length.
        // In the other trigger lists a name shorter than two characters counts as no icon, and the
        // in-use mark may take its place.
        const bool anyIcon = !m_owner->isTriggerList() || triggerClass == 12 || triggerClass == 11;
        QImage image;
        if (anyIcon || n.iconName.size() >= 2)
            image = !n.icon.isNull() ? n.icon : PVLImageHelpers::imageNamed(n.iconName);
        if (image.isNull() && !anyIcon && !category && n.tag != PVLSelectorItemGesture::kVisualSeparator &&
            !m_owner->m_currentAppName.isEmpty()) {
            const PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
            // The mark is returned at once, so it keeps its own colours and skips the dark-mode
            // tint below.
            if (dispatcher && dispatcher->checkIfGestureIsUsed(n.tag, {m_owner->m_currentAppName}, true))
                return PVLImageHelpers::imageNamed(QStringLiteral("inuse2"));
        }
        if (image.isNull())
            image = PVLIconCatalogue::image(m_owner->isTriggerList() ? PVLIconCatalogue::triggerClassIcon(triggerClass)
                                                                     : PVLIconCatalogue::genericActionIcon(),
                                            QSize(64, 64), 2);
        if (pvl::PVLData::isDarkMode(&m_owner->palette()))
            image = templateImage(image, m_owner->palette().color(QPalette::Text));
        return image;
    }

    PVLActionSelectorViewController* m_owner;
};

// Draws the rows: category rows and entries on their own grounds (light or dark), the
// icon, the name, a details line, a separator line under an entry that asks for one and
// a 2-point frame around the selected row.
class PVLActionSelectorRowPainter : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool dark = pvl::PVLData::isDarkMode(&option.palette);
        const bool category = index.data(CategoryRole).toBool();
        // The whole row, the indentation included.
        QRect row = option.rect;
        row.setLeft(0);
        // The painter is shared with the rows drawn after this one, so pen, brush and font changes
        // are undone by the restore at the end.
        p->save();
        p->fillRect(row,
                    category ? QColor::fromRgbF(dark ? 0.03f : 0.93f, dark ? 0.03f : 0.93f, dark ? 0.03f : 0.93f)
                             : (dark ? QColor::fromRgbF(0.07f, 0.07f, 0.07f) : QColor(Qt::white)));
        if (index.data(SeparateNextRole).toBool()) {
            QColor line = QColor::fromRgbF(0.122f, 0.122f, 0.122f, 0.2f);
            p->setPen(line);
            p->drawLine(row.bottomLeft(), row.bottomRight());
        }
        QRect content = option.rect.adjusted(4, 0, -4, 0);
        const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
        if (!icon.isNull()) {
            // Centres the icon in the row, but in no more than the top 28 pixels: the offset is 2
            // in a 22-pixel entry, 5 in a category and also 5 in a 50-pixel row, where it stays
            // beside the title.
            const QRect iconRect(content.left(),
                                 content.top() + (qMin(content.height(), kCategoryHeight) - kIconSide) / 2, kIconSide,
                                 kIconSide);
            p->drawImage(iconRect, icon);
        }
        // The icon's space is left free even when there is no icon, so that names line up: text
        // starts 4 + 18 + 6 = 28 pixels from the left of the item's rectangle.
        content.setLeft(content.left() + kIconSide + 6);
        const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
        p->setPen(text);
        QFont font = option.font;
        font.setBold(category);
        p->setFont(font);
        const QString details = index.data(DetailsRole).toString();
        if (details.isEmpty()) {
            p->drawText(content, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        } else {
            QRect title = content;
            title.setHeight(kEntryHeight);
            p->drawText(title, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
            QFont small = option.font;
            // Details are two points smaller than the name but at least 6: a 13-point font gives
            // 11, a 7-point font gives 6. A font sized in pixels reports -1 and so also gets 6.
            small.setPointSizeF(qMax(6.0, small.pointSizeF() - 2));
            p->setFont(small);
            p->setPen(dark ? QColor(180, 180, 180) : QColor(90, 90, 90));
            // Starts 2 pixels inside the title's band, which leaves 30 of the 50 pixels for the
            // wrapped text.
            p->drawText(content.adjusted(0, kEntryHeight - 2, 0, 0), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
                        details);
        }
        if (option.state & QStyle::State_Selected) {
            // The frame has the highlight colour while the row has the focus or its window is
            // active, and is grey otherwise.
            const bool emphasized = option.state & QStyle::State_HasFocus || option.state & QStyle::State_Active;
            QColor frame =
                emphasized ? option.palette.color(QPalette::Highlight) : QColor::fromRgbF(0.819f, 0.819f, 0.819f);
            p->setPen(QPen(frame, 2));
            p->setBrush(Qt::NoBrush);
            // A 2-pixel pen is centred on the line it follows, so the rectangle is drawn one pixel
            // inward to keep the whole frame within the row.
            p->drawRect(row.adjusted(1, 1, -1, -1));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(index.data(Qt::SizeHintRole).toSize().height());
        return size;
    }
};

PVLActionSelectorOutlineView::PVLActionSelectorOutlineView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("outlinView"));
    setHeaderHidden(true);
    setFocusPolicy(Qt::StrongFocus);
    // Rows come in three heights; with uniform heights the view would measure one row and use its
    // height for the rest.
    setUniformRowHeights(false);
    // Categories open and close through the selector (click, Return, Space), not twice.
    setItemsExpandable(false);
    // These switches stop the view's own mouse and key handling. expand() and collapse() called
    // from code still work, and toggle() depends on that.
    setExpandsOnDoubleClick(false);
    setRootIsDecorated(false);
    setIndentation(8);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

PVLActionSelectorViewController::PVLActionSelectorViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PVLActionSelectorViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_searchField = new PVLSearchField(this);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);
    layout->addWidget(m_searchField);
    m_outline = new PVLActionSelectorOutlineView(this);
    m_model = new PVLActionSelectorModel(this);
    m_outline->setModel(m_model);
    // The view does not take ownership of a delegate, so the painter is made its child to be
    // deleted with it.
    m_outline->setItemDelegate(new PVLActionSelectorRowPainter(m_outline));
    layout->addWidget(m_outline, 1);
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { textChanged(); });
    // Return and loss of focus report the text once more. textChanged() compares it with the last
    // search, so a repeat does not rebuild the list or move the selection.
    connect(m_searchField, &QLineEdit::editingFinished, this, [this] { textChanged(); });
    connect(m_outline, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { clicked(index); });
    setTabOrder(m_searchField, m_outline);
}

PVLActionSelectorViewController::~PVLActionSelectorViewController()
{
    *m_alive = false;
    // A selector deleted while it is shown may not have passed through hideEvent(), so the filter
    // on the application is taken off here.
    removeKeyMonitor();
}

PVLSelectorPopoverCell* PVLActionSelectorViewController::popoverCell() const
{
    return qobject_cast<PVLSelectorPopoverCell*>(m_popoverCell.data());
}

void PVLActionSelectorViewController::setPopoverCell(PVLSelectorPopoverCell* cell)
{
    m_popoverCell = cell;
}

PVLFormConfigBaseCell* PVLActionSelectorViewController::shortcutRecorder() const
{
    return m_shortcutRecorder;
}

// A non-null result switches the whole controller to the legacy path: the window then receives the
// choices instead of the popover cell, and it decides whether the popover may close.
PVLLegacySelectorWindow* PVLActionSelectorViewController::legacyWindow() const
{
    return dynamic_cast<PVLLegacySelectorWindow*>(m_parentWC.data());
}

// Keeps the row along with a copy of its trigger type and the bundle identifier of its first
// non-null app. The list itself is left alone, so this has to come before setup(), which reads
// them.
void PVLActionSelectorViewController::setCurrentlySelectedGesture(Gesture* row)
{
    m_gesture = row;
    m_gestureType = row ? row->gestureType() : 0;
    m_currentAppName.clear();
    if (row)
        for (const APP* app : row->gestures())
            if (app) {
                m_currentAppName = app->bundleIdentifier();
                break;
            }
}

int PVLActionSelectorViewController::mode() const
{
    return m_openingButton ? m_openingButton->property("tag").toInt() : -1;
}

QString PVLActionSelectorViewController::standardSelector() const
{
    return isTriggerList() ? PVLSelectorItemGesture::standardSelector() : PVLPredefinedAction::standardSelector();
}

// Runs the function through the clock unless the controller is gone by then. The weak pointer
// expires together with m_alive, so a late call is dropped before it touches the object.
void PVLActionSelectorViewController::later(double delay, std::function<void(PVLActionSelectorViewController&)> fn)
{
    std::weak_ptr<bool> alive = m_alive;
    pvl::clock().callAfter(delay, [this, alive, fn = std::move(fn)] {
        if (alive.lock())
            fn(*this);
    });
}

// Fills the list for the opener's mode, then restores what the row already uses. The order
// matters: the nodes are set first, reloadOutline() resets the view, and only then can rows be
// opened or selected, as a reset discards both.
void PVLActionSelectorViewController::setup()
{
    PVLLog("OUTLINE", "setup");
    m_searchField->clearFocus();
    const bool usingNewUI = !legacyWindow();
    switch (mode()) {
    case kModeActions:
        m_nodes = PVLPredefinedAction::configuredArrayForGesture(m_gesture, usingNewUI);
        m_listKind = ListKind::Actions;
        break;
    case kModeTriggers:
        m_nodes = PVLSelectorItemGesture::configuredArrayForGesture(m_gesture, usingNewUI);
        m_listKind = ListKind::Triggers;
        break;
    case kModeOtherTriggers:
        m_nodes = PVLSelectorItemOther::configuredArrayForGesture(m_gesture, usingNewUI);
        m_listKind = ListKind::Triggers;
        break;
    default:
        // The last list, shown again.
        m_nodes = m_tempNodes;
        break;
    }
    {
        // Emptying the field is no search; the last search text is kept, so that a first
        // search equal to it is skipped.
        const QSignalBlocker block(m_searchField);
        m_searchField->clear();
    }
    // The complete list that searches start from; m_nodes may shrink to a search result while this
    // stays whole.
    m_tempNodes = m_nodes;
    m_showingFullList = true;
    reloadOutline();
    // A single category is shown open, as there is nothing else to choose between; several start
    // closed.
    if (m_nodes.size() == 1)
        m_outline->expandAll();
    else
        m_outline->collapseAll();

    switch (mode()) {
    case kModeActions:
        // An action added with the list's add button has no action number at all yet: it
        // is searched for like one without an action.
        if (m_gesture && m_gesture->actionNumber().value_or(-1) != -1) {
            // The number is read now and captured by value, so the delayed call does not go back
            // to the row.
            const qint64 action = m_gesture->action();
            later(kInitialSelectionDelay, [action](auto& self) { self.selectItemWithTag(action); });
        } else if (m_gesture && !legacyWindow()) {
            m_searchField->setFocus();
            later(kInitialSelectionDelay, [](auto& self) { self.m_outline->expand(self.m_model->index(0, 0)); });
        }
        break;
    case kModeTriggers:
    case kModeOtherTriggers:
        if (m_gestureType > 0) {
            const qint64 type = m_gestureType;
            // Plugin entries are told apart by identifier as well as by tag, so the row's stored
            // configuration is passed along. For other types the empty string makes the tag alone
            // decide.
            const QString identifier =
                type == PVLSelectorItemGesture::kTouchBarPlugin && m_gesture ? m_gesture->gestureConfig() : QString();
            later(0, [type, identifier](auto& self) { self.selectItemWithTag(type, identifier); });
        } else {
            later(0, [](auto& self) { self.m_searchField->setFocus(); });
        }
        break;
    default:
        break;
    }
    if (m_gesture && m_gesture->isTouchpad() == 12 && m_gesture->gestureType() <= 1)
        m_outline->expand(m_model->index(0, 0));
    setTabOrder(m_searchField, m_outline);
}

// Must run after each change of m_nodes. The recorder comes last because the reset has removed the
// widgets of the previous rows.
void PVLActionSelectorViewController::reloadOutline()
{
    m_model->reset();
    // Like a tree controller that avoids an empty selection: the first row is selected,
    // so that Return after a search chooses the first match.
    if (m_model->rowCount() > 0)
        m_outline->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::ClearAndSelect);
    placeRecorderRows();
}

void PVLActionSelectorViewController::placeRecorderRows()
{
    // The inline recorder row: the shortcut-recorder cell of the forms, made by its
    // layout name (no row control while none is registered).
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QModelIndex top = m_model->index(r, 0);
        QList<QModelIndex> entries;
        // A top-level node without children is an entry itself, as in a flat search result, so the
        // recorder can be found there too.
        if (m_model->rowCount(top) == 0)
            entries << top;
        for (int c = 0; c < m_model->rowCount(top); ++c)
            entries << m_model->index(c, 0, top);
        for (const QModelIndex& index : entries) {
            const PVLSelectorItem* n = representedAction(index);
            if (!n || n->tag != kRecorderEntry || m_listKind != ListKind::Actions)
                continue;
            PVLFormConfigBaseCell* recorder = PVLFormCellRegistry::shared().makeCell(kRecorderLayout, nullptr);
            if (!recorder)
                continue;
            recorder->setObjectName(kRecorderLayout);
            recorder->setDelegate(this);
            recorder->setupWithFieldDictionary();
            recorder->setValue(m_gesture ? QVariant(m_gesture->shortcut()) : QVariant());
            // The cell was made without a parent; the view takes ownership of it here and deletes
            // it when the list is reset. For that reason each reload makes a new one.
            m_outline->setIndexWidget(index, recorder);
            m_shortcutRecorder = recorder;
            recorder->update();
        }
    }
}

const PVLSelectorItem* PVLActionSelectorViewController::representedAction(const QModelIndex& index) const
{
    return m_model->node(index);
}

QModelIndex PVLActionSelectorViewController::selectedIndex() const
{
    const QModelIndexList rows = m_outline->selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

void PVLActionSelectorViewController::selectItemWithTag(qint64 tag, const QString& identifier)
{
    // Every category's entries in order; the last match stays selected. A flat search
    // result has no categories, so nothing is selected in it.
    QModelIndex found;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QModelIndex top = m_model->index(r, 0);
        for (int c = 0; c < m_model->rowCount(top); ++c) {
            const QModelIndex index = m_model->index(c, 0, top);
            const PVLSelectorItem* n = representedAction(index);
            if (n->tag == tag && (identifier.isEmpty() || n->itemIdentifier == identifier))
                found = index;
        }
    }
    // Without a match the selection stays as it was, which right after setup() is the first row.
    if (!found.isValid())
        return;
    m_outline->expand(found.parent());
    m_outline->selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect);
    m_outline->scrollTo(found);
}

void PVLActionSelectorViewController::toggle(const QModelIndex& index, bool animated)
{
    m_outline->setAnimated(animated);
    if (m_outline->isExpanded(index)) {
        if (const PVLSelectorItem* n = representedAction(index))
            PVLLog("OUTLINE", "COLLAPSE %1", n->actionName);
        m_outline->collapse(index);
    } else {
        m_outline->expand(index);
    }
    // Animation is on for this one change only, so that opening rows from setup() or
    // selectItemWithTag() happens at once.
    m_outline->setAnimated(false);
}

void PVLActionSelectorViewController::clicked(const QModelIndex& index)
{
    PVLLog("OUTLINE", "CLICKED");
    // While the search field still has the focus, a click only takes the focus away and chooses
    // nothing.
    if (m_searchField->hasFocus()) {
        m_searchField->clearFocus();
        return;
    }
    const PVLSelectorItem* n = representedAction(index);
    if (!n)
        return;
    if (n->tag == kRecorderEntry && n->children.isEmpty() && m_listKind == ListKind::Actions) {
        startInlineRecording();
        return;
    }
    if (!n->children.isEmpty()) {
        toggle(index, true);
        return;
    }
    // Copied because n points into m_nodes, and the calls below may lead to that list being
    // replaced.
    const PVLSelectorItem item = *n;
    // The legacy window clears the old choice before a different one is stored, so this comparison
    // has to precede the assignment below. With action 5 on the row, picking 7 resets it and
    // picking 5 does not; a row at -1 has no action to clear.
    if (PVLLegacySelectorWindow* legacy = legacyWindow(); legacy && m_gesture) {
        if (isTriggerList() && item.tag != m_gestureType)
            legacy->resetGestureForGesture(m_gesture);
        else if (!isTriggerList() && item.tag != m_gesture->action() && m_gesture->action() != -1)
            legacy->resetActionForGesture(m_gesture);
    }
    // Without a legacy window the row is not touched here: the new type is only remembered, and
    // the popover cell learns of it through selectSelectorItem().
    if (isTriggerList()) {
        if (legacyWindow() && m_gesture)
            m_gesture->setGestureType(item.tag);
        else
            m_gestureType = item.tag;
    }
    selectSelectorItem(item);
}

void PVLActionSelectorViewController::selectSelectorItem(const PVLSelectorItem& item)
{
    if (item.tag == kRecorderEntry && m_listKind == ListKind::Actions) {
        startInlineRecording();
        return;
    }
    PVLLegacySelectorWindow* legacy = legacyWindow();
    PVLSelectorPopoverCell* cell = popoverCell();
    // An item with a selector of its own has the legacy window perform that one. The popover cell
    // is not given the selector, just the tag.
    if (!item.selector.isEmpty()) {
        if (legacy)
            legacy->performHandlerWithItem(item.selector, item);
        else if (cell)
            cell->popupButtonDidSelectItem(item.tag);
    } else if (legacy) {
        // Items without a selector share the list's standard one, and the tag tells the window
        // which entry was meant.
        legacy->performHandlerWithTag(standardSelector(), item.tag);
    } else if (cell) {
        // An entry with an identifier is sent as a map, since its tag alone may not single it out;
        // other entries go as the bare number.
        if (!item.itemIdentifier.isEmpty())
            cell->popupButtonDidSelectItem(QVariantMap{{QStringLiteral("tag"), item.tag},
                                                       {QStringLiteral("itemIdentifier"), item.itemIdentifier}});
        else
            cell->popupButtonDidSelectItem(item.tag);
    }
    if (m_openingButton)
        m_openingButton->setText(item.actionName);
    if (legacy) {
        legacy->closeActionSelectorPopover();
        legacy->endEditingShortcutFields();
    }
}

void PVLActionSelectorViewController::changeValueForFormElement(const PVLFormItemPtr& item, const QVariant& newValue)
{
    PVLLog("OUTLINE", "CHANGEDVAL");
    if (!m_gesture)
        return;
    if (PVLLegacySelectorWindow* legacy = legacyWindow()) {
        legacy->shortcutRecorded(newValue.toString());
        return;
    }
    // The cell hears only of a real change: recording the shortcut the row already has sends
    // nothing. The legacy window above is told either way.
    if (newValue.toString() != m_gesture->shortcut())
        if (PVLSelectorPopoverCell* cell = popoverCell())
            cell->popupButtonDidSetValue(newValue, item);
}

// A popover opened from a form cell may close at any time. Otherwise the legacy window decides,
// and with neither present closing is allowed.
bool PVLActionSelectorViewController::popoverShouldClose() const
{
    if (m_popoverCell)
        return true;
    const PVLLegacySelectorWindow* legacy = legacyWindow();
    return !legacy || legacy->allowPopoverClose();
}

void PVLActionSelectorViewController::textChanged()
{
    const QString text = m_searchField->text();
    if (text == m_previousSearchValue)
        return;
    m_previousSearchValue = text;
    // Searches the full list rather than the last result, so deleting a character can bring
    // entries back.
    const QList<PVLSelectorItem> result = PVLSelectorSearch::matchingEntries(m_tempNodes, text);
    // A search without matches leaves the full list standing, but empties one that is already
    // filtered. Typing "zzz" first changes nothing; if "vol" has narrowed the list and "volz"
    // matches nothing, the list becomes empty.
    if (!result.isEmpty() || !m_showingFullList) {
        m_nodes = result;
        m_showingFullList = false;
        // Emptying the field brings back the categories instead of a flat result.
        if (text.isEmpty()) {
            m_nodes = m_tempNodes;
            m_showingFullList = true;
        }
        reloadOutline();
    }
}

// Reduces a key to the four the monitor handles; others, the keypad's Enter among them, give -1.
int PVLActionSelectorViewController::keyCodeOfEvent(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
        return kKeyReturn;
    case Qt::Key_Space:
        return kKeySpace;
    case Qt::Key_Down:
        return kKeyDown;
    case Qt::Key_Up:
        return kKeyUp;
    default:
        return -1;
    }
}

namespace {

bool isTextView(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w);
}

} // namespace

// Return and Space do here what a click does on a row: a category opens or closes, an entry is
// chosen. With nothing selected the index is invalid, its node is null and nothing happens.
void PVLActionSelectorViewController::actOnSelectedRow()
{
    const QModelIndex index = selectedIndex();
    const PVLSelectorItem* n = representedAction(index);
    if (!n)
        return;
    if (!n->children.isEmpty())
        toggle(index, true);
    else
        selectSelectorItem(PVLSelectorItem(*n));
}

// Returns true to swallow the key and false to let it go on to the focused widget.
bool PVLActionSelectorViewController::keyMonitorDown(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const QWidget* responder = QApplication::focusWidget();
    const int key = keyCodeOfEvent(event);
    if (key == kKeyUp && responder == m_outline) {
        // In an empty list both indexes are invalid and would compare equal, so validity is tested
        // first. On any row but the first, Up is left to the list.
        if (selectedIndex().isValid() && selectedIndex() == m_model->index(0, 0)) {
            m_searchField->setFocus();
            return true;
        }
    }
    if (key == kKeyDown && isTextView(responder)) {
        m_searchField->clearFocus();
        m_outline->setFocus();
        return true;
    }
    // Return acts wherever the focus is in the window, so it can choose the first match straight
    // from the search field. Space is left to text widgets, which type it, and to buttons, which
    // it presses.
    const bool acts = key == kKeyReturn ||
        (key == kKeySpace && !isTextView(responder) && !qobject_cast<const QAbstractButton*>(responder));
    if (acts) {
        // A recording this key begins must not take the key itself (X11 stamps in
        // milliseconds; the shortcut fetch's stamps are nanoseconds).
        m_actingKeyTime = quint64(event->timestamp()) * 1000000;
        actOnSelectedRow();
        // Back to zero, so that a recording started later by a click has no key to ignore.
        m_actingKeyTime = 0;
    }
    // Even a key that was acted on travels further; Return in the search field therefore still
    // reports the end of editing.
    return false;
}

// Does nothing unless placeRecorderRows() has put a recorder cell in the list. The time limit is
// set after recording has begun and is zero when a click started it.
void PVLActionSelectorViewController::startInlineRecording()
{
    auto* row = qobject_cast<PVLFormShortcutRecorderCell*>(m_shortcutRecorder.data());
    PVLShortcutRecorder* recorder = row ? row->keyboardShortcutRecorder() : nullptr;
    if (!recorder)
        return;
    recorder->setFocus();
    recorder->startRecording();
    recorder->ignoreKeysPressedUntil(m_actingKeyTime);
}

void PVLActionSelectorViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The legacy window shows the popover before it sets the row; the first showing
    // sets the list up again once the opener is done.
    if (!m_viewLoaded) {
        m_viewLoaded = true;
        if (legacyWindow())
            later(0, [](auto& self) { self.setup(); });
    }
    // The filter sees the events of the whole application, so it is installed only between showing
    // and hiding.
    addKeyMonitor();
}

void PVLActionSelectorViewController::hideEvent(QHideEvent* event)
{
    removeKeyMonitor();
    QWidget::hideEvent(event);
}

void PVLActionSelectorViewController::addKeyMonitor()
{
    // Show and hide events need not come in strict pairs; the flag keeps the filter from being
    // installed twice or removed when absent.
    if (m_keyMonitor)
        return;
    PVLLog("OUTLINE", "adding key monitor");
    qApp->installEventFilter(this);
    m_keyMonitor = true;
}

void PVLActionSelectorViewController::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    PVLLog("OUTLINE", "removing key monitor");
    qApp->removeEventFilter(this);
    m_keyMonitor = false;
}

bool PVLActionSelectorViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A key event passes its receiver's parents too; it is seen once, at the receiver
    // that has the focus inside this controller's window.
    auto* w = qobject_cast<QWidget*>(watched);
    // The key reaches the native window object first, which is no widget and fails the cast. Keys
    // meant for other windows are let through untouched.
    if (!w || w->window() != window() || w != QApplication::focusWidget())
        return false;
    return keyMonitorDown(static_cast<QKeyEvent*>(event));
}
