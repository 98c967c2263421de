/*
 * Shows the clipboard history as a searchable list with a preview, and turns the selected clips
 * into pastes, copies and deletions. The list model follows the store; its reset, insert and
 * remove signals are used here to keep the highlighted clip and m_selectionIndexesOrdered, the
 * rows in the order they are to be pasted, in step with the list. Each paste command first saves a
 * pending edit, then walks those ordered rows and hands the manager one block per clip that fills
 * the pasteboard when its turn comes. Work that would disturb an event still being handled is
 * queued, and blocks queued on the clock or given to the manager check m_alive before they touch
 * the view.
 */
#include "clipboard/PVLClipboardOverviewVC.h"

#include "app/PVLLog.h"
#include "app/ui/PVLControlHelpers.h"
#include "app/ui/PVLImageHelpers.h"
#include "clipboard/PVLClipActions.h"
#include "clipboard/PVLClipListModel.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "clipboard/PVLClipboardManager.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using pvl::Pasteboard;

constexpr const char* kEmptyStar = "☆";
constexpr const char* kFullStar = "★";
const QColor kStarColor = QColor::fromRgbF(0.995f, 0.737f, 0.184f);
const QColor kToggleStarColor = QColor::fromRgbF(0.956f, 0.739f, 0.281f);

// Draws the text from the rectangle's top left, wrapped at its width (at word boundaries,
// within a word too long for a line), in as many whole lines as its height holds. When text
// is left over, the last line ends with an ellipsis: a line cut through would run into what
// is drawn below the rectangle.
void drawWholeLines(QPainter* painter, const QRect& rect, const QString& text)
{
    const QFontMetricsF metrics(painter->font());
    // At least one line is drawn even in a rectangle too low for it. A height of 50 with a line
    // spacing of 16 gives 3.125, so 3 lines.
    const int room = std::max(1, int(rect.height() / metrics.lineSpacing()));
    QString flowing = text;
    // QTextLayout lays out a single paragraph and breaks at the line separator, not at a newline.
    // The replacement is one character for one, so the positions of the layout are valid indexes
    // into flowing.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, painter->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        // With room for 3 lines this holds once 2 are stored: the third gets all the remaining
        // text, which elidedText returns unchanged if it fits the width.
        if (lines.size() == room - 1) {
            // The last line that fits takes the rest, cut short with an ellipsis.
            QString rest = flowing.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << metrics.elidedText(rest, Qt::ElideRight, rect.width());
            break;
        }
        lines << flowing.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    // Drawing at a point places the baseline there, hence the ascent added to the top of each
    // line.
    for (int i = 0; i < lines.size(); ++i)
        painter->drawText(QPointF(rect.left(), rect.top() + i * metrics.lineSpacing() + metrics.ascent()), lines[i]);
}

// One row of the list: the clip's picture, its text, its date and its favourite star (a
// click on the star toggles it).
class ClipCellDelegate : public QStyledItemDelegate
{
public:
    ClipCellDelegate(PVLClipboardOverviewVC& overview, QObject* parent)
        : QStyledItemDelegate(parent), m_vc(overview) { }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(260, PVLClipCell::kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // With the text removed, the style draws just the row's background and selection; the
        // contents are painted over that below.
        base.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
        // The model hands out the clip's address as an integer. It is used within this call only;
        // a null one leaves the bare background.
        const auto* clip = reinterpret_cast<const PVLClip*>(index.data(PVLClipListModel::ClipRole).value<quintptr>());
        if (!clip)
            return;
        const PVLClipCell cell = PVLClipCell::forClip(*clip, pvl::clock().currentDateTime());
        const QRect r = option.rect.adjusted(6, 6, -6, -6);
        const QRect picture(r.left(), r.top(), 56, 56);
        painter->drawImage(picture, image(*clip));
        const bool selected = option.state & QStyle::State_Selected;
        const QColor text = selected ? option.palette.highlightedText().color() : option.palette.text().color();
        painter->setPen(text);
        // The width leaves the star free. In a row 260 wide starting at 0, the picture covers 6 to
        // 61, the text starts at 69 and is 152 wide, ending at 220, and the star starts at 229.
        // The 18 taken off the height keep the text above the date line.
        const QRect textRect(picture.right() + 8, r.top(), r.width() - picture.width() - 40, r.height() - 18);
        drawWholeLines(painter, textRect, cell.text);
        painter->setPen(selected ? QColor::fromRgbF(0.85f, 0.85f, 0.85f) : QColor(Qt::gray));
        painter->drawText(QRect(textRect.left(), r.bottom() - 16, textRect.width(), 16), Qt::AlignLeft, cell.dateText);
        painter->setPen(cell.favorite ? kStarColor : text);
        painter->drawText(starRect(option.rect), Qt::AlignCenter,
                          QString::fromUtf8(cell.favorite ? kFullStar : kEmptyStar));
        if (cell.showEditedButton) {
            painter->setPen(selected ? QColor::fromRgbF(0.997f, 0.85f, 0.08f) : QColor::fromRgbF(0.628f, 0.0f, 0.148f));
            painter->drawText(QRect(r.right() - 130, r.bottom() - 16, 100, 16), Qt::AlignCenter,
                              QStringLiteral("✎ Finish editing"));
        }
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // The hit area is the rectangle the star is painted in, computed from the same row
        // rectangle. A release there is consumed, so the base class does not see it.
        if (event->type() == QEvent::MouseButtonRelease &&
            starRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (const PVLClipPtr clip = m_vc.clipboardArrayController().clipAt(index.row()))
                m_vc.makeFavorite(clip);
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    // Shared by painting and hit testing; moving the star here moves both.
    static QRect starRect(const QRect& row) { return QRect(row.right() - 30, row.top() + 4, 24, 24); }

    // The clip's thumbnail, else the icon of the app it came from (kept per app).
    QImage image(const PVLClip& clip) const
    {
        if (!clip.previewImage.isEmpty())
            return QImage::fromData(clip.previewImage);
        // Whatever the lookup returns is kept, a null image included, so an app's icon is looked
        // up once for the life of the delegate.
        auto it = m_icons.find(clip.copiedFrom);
        if (it == m_icons.end())
            it = m_icons.insert(clip.copiedFrom, PVLImageHelpers::iconWithBundleIdentifier(clip.copiedFrom));
        return it.value();
    }

    PVLClipboardOverviewVC& m_vc;
    // Mutable because painting is const and fills it.
    mutable QHash<QString, QImage> m_icons;
};

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

void setPlainText(const QString& text)
{
    Pasteboard& pasteboard = pvl::generalPasteboard();
    pasteboard.clearContents();
    pasteboard.setString(text);
}

} // namespace

PVLClipboardOverviewVC::PVLClipboardOverviewVC(PVLClipboardManager& manager, QWidget* parent)
    : QWidget(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("PVLClipboardOverviewVC"));
    // The model comes first: the view, the selection and the signal handlers below are all built
    // on it.
    m_model = new PVLClipListModel(manager.store(), this);

    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search"));
    m_searchField->setClearButtonEnabled(true);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) { searchTextChanged(text); });

    m_favoritesButton = new QToolButton(this);
    m_favoritesButton->setObjectName(QStringLiteral("favoritesButton"));
    m_favoritesButton->setCheckable(true);
    m_favoritesButton->setText(QString::fromUtf8(kEmptyStar));
    connect(m_favoritesButton, &QToolButton::toggled, this, [this](bool on) { toggleOnlyShowFavorites(on); });

    m_tableView = new QListView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new ClipCellDelegate(*this, m_tableView));
    // Lets the view measure one row for all of them, which holds because sizeHint returns the same
    // size for each index.
    m_tableView->setUniformItemSizes(true);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setDragEnabled(true);
    m_tableView->setDragDropMode(QAbstractItemView::DragOnly);
    // The clicked index is not used: paste() works from the ordered selection.
    connect(m_tableView, &QListView::doubleClicked, this, [this] { paste(); });
    // The list changes under the selection: new clips come in, deleted ones go, the
    // search narrows it. The highlighted clip stays highlighted while it is listed, the
    // ordered selection follows its rows, and the preview shows the highlighted clip.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The uuid is noted while the old rows still exist; after the reset neither the row number
        // nor the index means anything.
        const PVLClipPtr shown = selectedClip();
        m_highlightedBeforeReset = shown ? shown->uuid : QString();
    });
    // Connected after setModel on purpose: slots run in the order of their connection, so the view
    // has already dropped its old selection when a row is selected here.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_selectionIndexesOrdered.clear();
        // The result is below 0 when the clip is no longer listed; qMax then turns it into row 0,
        // the top of the new list.
        const int row = m_model->rowOfUuid(m_highlightedBeforeReset);
        if (m_model->rowCount() > 0)
            PVLControlHelpers::selectOnly(*m_tableView, m_model->index(qMax(0, row)));
        // Called explicitly because a reset of the selection model emits no selectionChanged, and
        // an empty list has no row to select. Running twice for the same single row does no harm:
        // the order is rebuilt to the same value.
        tableViewSelectionDidChange();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        // Rows at or below the insertion move down. With 0 and 2 selected and two rows inserted at
        // 1 to 2, 0 stays and 2 becomes 4.
        for (int& row : m_selectionIndexesOrdered)
            if (row >= first)
                row += last - first + 1;
        // An empty selection is not allowed while the list has rows.
        if (!m_tableView->selectionModel()->hasSelection())
            selectFirstRow();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        // Removed rows drop out and later ones move up by the number removed: taking rows 1 to 2
        // out of 0, 2, 4 leaves 0 and 2, the latter being the former row 4.
        QList<int> ordered;
        for (const int row : std::as_const(m_selectionIndexesOrdered))
            if (row < first)
                ordered << row;
            else if (row > last)
                ordered << row - (last - first + 1);
        m_selectionIndexesOrdered = ordered;
        // The highlighted clip went (deleted, expired): the row that took its place.
        if (!m_tableView->selectionModel()->hasSelection() && m_model->rowCount() > 0)
            PVLControlHelpers::selectOnly(*m_tableView, m_model->index(qMin(first, m_model->rowCount() - 1)));
        tableViewSelectionDidChange();
    });
    // This has to follow setModel, which gives the view a new selection model; a connection made
    // to an earlier one would miss the changes.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });

    // Ctrl+C in the list copies the selected clip, as the Edit menu's Copy would.
    auto* copyAction = new QAction(m_tableView);
    copyAction->setShortcut(QKeySequence::Copy);
    // Restricted to the list's own focus, so that Ctrl+C in the search field or the preview keeps
    // copying the text selected there.
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAction, &QAction::triggered, this, [this] { copySelectedRow(); });
    m_tableView->addAction(copyAction);

    m_detailTextView = new PVLClipboardTextView(this);
    m_detailTextView->setShouldChangeText(
        [this](const PVLClipboardTextView::Change& change) { return textViewShouldChangeText(change); });
    connect(m_detailTextView, &QTextEdit::textChanged, this, [this] {
        // The pending text follows the preview while the edited clip is shown.
        if (m_compositionItem && m_compositionFollowing)
            m_compositionItem->tempAttributedString = PVLAttributedString::fromDocument(*m_detailTextView->document());
    });
    m_previewImageView = new QLabel(this);
    m_previewImageView->setObjectName(QStringLiteral("previewImageView"));
    m_previewImageView->setAlignment(Qt::AlignCenter);
    m_previewImageView->setMinimumSize(64, 64);
    m_previewImageView->hide();
    m_clipTitleInfo = new QLabel(this);
    m_clipTitleInfo->setObjectName(QStringLiteral("clipTitleInfo"));
    m_clipTitleInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_clipTitleInfo->hide();
    m_modifiedWarningField = new QLabel(QStringLiteral("Finish editing the clip at the top first"), this);
    m_modifiedWarningField->setObjectName(QStringLiteral("modifiedWarningField"));
    m_modifiedWarningField->hide();
    const auto button = [this](const char* name, const QString& title, void (PVLClipboardOverviewVC::*action)()) {
        auto* b = new QPushButton(title, this);
        b->setObjectName(QLatin1String(name));
        // A click must not take the focus away: keyFocus() reads the focus widget, and a focused
        // button would make the keys that follow count as Focus::Other.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        return b;
    };
    m_imageEditButton = button("imageEditButton", QStringLiteral("Edit Image"), &PVLClipboardOverviewVC::editImage);
    m_imageSaveButton = button("imageSaveButton", QStringLiteral("Save…"), &PVLClipboardOverviewVC::saveAs);
    m_showInFinderButton =
        button("showInFinderButton", QStringLiteral("Show in File Manager"), &PVLClipboardOverviewVC::showInFinder);
    m_doCopyPathButton = button("doCopyPathButton", QStringLiteral("Copy Path"), &PVLClipboardOverviewVC::copyPath);
    m_imageEditButton->hide();
    m_showInFinderButton->hide();
    m_doCopyPathButton->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(m_searchField);
    top->addWidget(m_favoritesButton);
    auto* preview = new QWidget(this);
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(m_clipTitleInfo);
    previewLayout->addWidget(m_detailTextView);
    previewLayout->addWidget(m_previewImageView, 1);
    previewLayout->addWidget(m_modifiedWarningField);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_imageEditButton, m_imageSaveButton, m_showInFinderButton, m_doCopyPathButton})
        buttons->addWidget(b);
    buttons->addStretch();
    previewLayout->addLayout(buttons);
    auto* split = new QSplitter(this);
    split->addWidget(m_tableView);
    split->addWidget(preview);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(split);
    // Focus given to this view as a whole lands in the list.
    setFocusProxy(m_tableView);
}

PVLClipboardOverviewVC::~PVLClipboardOverviewVC() = default;

// ---- the window's life --------------------------------------------------------------------

void PVLClipboardOverviewVC::refresh()
{
    // The list follows the store by itself.
}

void PVLClipboardOverviewVC::windowWillClose()
{
    saveComposition();
}

void PVLClipboardOverviewVC::updateDetailTextColor()
{
    QPalette p = m_detailTextView->palette();
    // Lightness runs from 0 to 255. The dark window colour set in setDarkAppearance, 40 for each
    // component, has lightness 40 and so counts as dark.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    p.setColor(QPalette::Text, dark ? QColor(Qt::white) : QApplication::palette().color(QPalette::Text));
    m_detailTextView->setPalette(p);
}

void PVLClipboardOverviewVC::setDarkAppearance(bool dark)
{
    // Starts from the application's palette and not from the current one, so that switching dark
    // off brings the normal colours back.
    QPalette p = QApplication::palette();
    if (dark) {
        p.setColor(QPalette::Window, QColor(40, 40, 40));
        p.setColor(QPalette::Base, QColor(30, 30, 30));
        p.setColor(QPalette::Text, QColor(Qt::white));
        p.setColor(QPalette::WindowText, QColor(Qt::white));
    }
    setPalette(p);
    // Comes after setPalette, because the text colour is chosen from this widget's window colour.
    updateDetailTextColor();
}

void PVLClipboardOverviewVC::selectFirstRow()
{
    // With an empty list nothing is selected, but the list is still scrolled to the top and
    // focused.
    if (m_model->rowCount() > 0)
        PVLControlHelpers::selectOnly(*m_tableView, m_model->index(0));
    m_tableView->scrollToTop();
    m_tableView->setFocus();
}

// ---- list, search and favourites ----------------------------------------------------------

void PVLClipboardOverviewVC::resetSearch()
{
    // Queued, so the view may be gone when this runs; the weak pointer expires with it.
    pvl::clock().callAfter(0, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        m_searchField->setText(QString());
        // Setting the text emits textChanged only if it differs, so a field that was already empty
        // would not refresh the filter without this call.
        searchTextChanged(QString());
        // An absent term filters like an empty one. The favourites switch is left as it is, so a
        // list narrowed to favourites stays narrowed.
        m_currentSearchTerm.reset();
        // The window opens on the newest clip: the full list keeps the clip an earlier
        // search highlighted, which must not stay the one Return pastes.
        selectFirstRow();
    });
}

void PVLClipboardOverviewVC::searchTextChanged(const QString& text)
{
    m_currentSearchTerm = text;
    updateFilterPredicate();
}

void PVLClipboardOverviewVC::toggleOnlyShowFavorites(bool on)
{
    m_onlyShowFavorites = on;
    QPalette p = m_favoritesButton->palette();
    p.setColor(QPalette::ButtonText, on ? kToggleStarColor : QApplication::palette().color(QPalette::ButtonText));
    m_favoritesButton->setPalette(p);
    m_favoritesButton->setText(QString::fromUtf8(on ? kFullStar : kEmptyStar));
    updateFilterPredicate();
}

void PVLClipboardOverviewVC::updateFilterPredicate()
{
    // Both conditions are passed together each time, so changing the search keeps the favourites
    // switch in force, and the other way round.
    m_model->setFilter(m_currentSearchTerm.value_or(QString()), m_onlyShowFavorites);
}

void PVLClipboardOverviewVC::makeFavorite(const PVLClipPtr& clip)
{
    // The star is clicked from within the list's mouse handling, and a toggle can change the rows;
    // it therefore waits until that event is done. The captured pointer keeps the clip alive until
    // then.
    pvl::clock().callAfter(0, [this, alive = std::weak_ptr<int>(m_alive), clip] {
        if (!alive.lock() || !clip)
            return;
        // The new state is worked out from the clip when this runs, not when the star was clicked.
        m_manager.store().setFavorite(clip, !clip->favorite);
        auto& center = pvl::NotificationCenter::defaultCenter();
        const QString updated = QLatin1String(PVLClipboardCoreData::kUpdatedNotification);
        // A clip still listed is announced with this view as the sender. One that is not, as when
        // the row left the list in the meantime, is announced without a sender.
        if (m_model->rowOfUuid(clip->uuid) >= 0) {
            // The list redraws the row by itself; the clipboard widget shows favourites too: it follows, the list keeps its rows.
            center.post(updated, this);
            return;
        }
        center.post(updated);
    });
}

void PVLClipboardOverviewVC::updateSelectionOrder(QList<int>& ordered, const QList<int>& selectedAscending)
{
    // Ctrl-clicking further rows grows the selection, and new rows go to the end: 3 followed by 1
    // gives 3, 1, so row 3 is pasted first. A selection that did not grow starts over in list
    // order: from 3, 1 to only 1 gives 1.
    if (selectedAscending.size() <= ordered.size())
        ordered.clear();
    for (const int row : selectedAscending)
        if (!ordered.contains(row))
            ordered.append(row);
}

void PVLClipboardOverviewVC::tableViewSelectionDidChange()
{
    QList<int> rows;
    for (const QModelIndex& index : m_tableView->selectionModel()->selectedRows())
        rows << index.row();
    // The selection model promises no order for its rows, while updateSelectionOrder expects them
    // ascending.
    std::sort(rows.begin(), rows.end());
    updateSelectionOrder(m_selectionIndexesOrdered, rows);
    later([this] { showSelection(); });
}

// ---- pasting ------------------------------------------------------------------------------

bool PVLClipboardOverviewVC::restoreClip(const PVLClip& clip)
{
    return PVLClipActions::restoreClip(clip);
}

void PVLClipboardOverviewVC::pasteWithCopyBlock(qint64 count, std::function<void()> copyBlock, bool newLine, bool type)
{
    m_refreshDisabled = true;
    // The window goes first so that the focus is back in the earlier app before the paste keys are
    // sent.
    m_manager.hideClipboardManagerWindow();
    // Asked after the hiding: true only if the window is still on screen despite it.
    const bool visible = window() && window()->isVisible();
    // A single clip waits kPasteDelay in any case. One of several waits that long only when the
    // window is still visible; otherwise its delay is 0 and the spacing comes from the manager's
    // pause between items.
    const double delay = count < 2 ? kPasteDelay : (visible ? kPasteDelay : 0);
    // The manager returns at once and finishes later, possibly after this view is destroyed, hence
    // the check in the finish block.
    m_manager.paste(count, delay, std::move(copyBlock), newLine, type, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            m_refreshDisabled = false;
    });
}

void PVLClipboardOverviewVC::pasteOrdered(Variant variant)
{
    // Works on a copy: hiding the window and moving clips to the top can set off the handlers that
    // rewrite the member while this loop runs.
    const QList<int> ordered = m_selectionIndexesOrdered;
    const qint64 count = ordered.size();
    for (qsizetype n = 0; n < ordered.size(); ++n) {
        const int row = ordered[n];
        // Return goes between clips, not after the last: for three clips the values are true,
        // true, false, and a single clip gets none.
        const bool newLine = count >= 2 && n < count - 1;
        // The clip is taken when it is handed over: a multi-clip paste moves pasted clips
        // to the top, which would shift the rows of the clips after them.
        const PVLClipPtr clip = m_model->clipAt(row);
        if (!clip) {
            PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag), "no clip in row %1 to paste", row + 1);
            continue;
        }
        // A normal paste restores the whole clip when its turn comes. The block holds the clip
        // itself and not its row, since rows may have moved by then.
        if (variant == Variant::Normal) {
            pasteWithCopyBlock(
                count,
                [this, alive = std::weak_ptr<int>(m_alive), clip] {
                    // A clip deleted in the meantime pastes nothing, never what the
                    // pasteboard happens to hold.
                    if (!restoreClip(*clip)) {
                        pvl::generalPasteboard().clearContents();
                        return;
                    }
                    // The list moves the clip to the top by itself.
                    if (alive.lock() && defaults().boolForKey(QLatin1String(kMovePastedToTopKey)))
                        m_manager.store().setDate(clip, pvl::clock().currentDateTime());
                },
                newLine, false);
            continue;
        }
        const QString text = clip->stringForItem();
        // A clip that has no text, such as a picture, is skipped; a text that is merely empty goes
        // on.
        if (text.isNull())
            continue;
        // The text is fixed now and carried by the block, unlike a normal paste, which reads the
        // clip at its turn.
        const QString pasted = variant == Variant::OneLine ? PVLClipActions::oneLine(text) : text;
        pasteWithCopyBlock(
            count, [pasted] { setPlainText(pasted); }, newLine, variant == Variant::Typed);
    }
}

void PVLClipboardOverviewVC::paste()
{
    // Done before the clips are read, so that an edit still pending in the preview is dealt with
    // first. The other paste commands keep the same order.
    saveComposition();
    pasteOrdered(Variant::Normal);
}
void PVLClipboardOverviewVC::pasteAsPlainText()
{
    saveComposition();
    pasteOrdered(Variant::PlainText);
}

void PVLClipboardOverviewVC::typePaste()
{
    // Typing also goes through the pasteboard: the block puts the plain text there and the manager
    // types what it finds.
    saveComposition();
    pasteOrdered(Variant::Typed);
}

void PVLClipboardOverviewVC::pasteAsOneLinePlainText()
{
    saveComposition();
    pasteOrdered(Variant::OneLine);
}

void PVLClipboardOverviewVC::copySelectedRow()
{
    PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag), "copy!");
    // Takes the current row alone, even when several rows are selected.
    copyRowAtIndex(m_tableView->currentIndex().row());
}

void PVLClipboardOverviewVC::copyRowAtIndex(int row)
{
    if (const PVLClipPtr clip = m_model->clipAt(row))
        restoreClip(*clip);
}

void PVLClipboardOverviewVC::pasteItems(const QString& rows, qint64 option)
{
    // Polls before the numbers are parsed: once they are stored, rows inserted at the top would
    // shift them through the rowsInserted handler.
    m_manager.checkForPasteboardChanges();
    m_selectionIndexesOrdered.clear();
    // The numbers count from 1 and their order is kept: "3, 1" becomes rows 2 and 0, and row 2 is
    // pasted first. A part that is not a number reads as 0 and becomes -1, which names no row.
    for (const QString& part : rows.split(QLatin1Char(',')))
        m_selectionIndexesOrdered << part.trimmed().toInt() - 1;
    switch (option) {
    case 1:
        return paste();
    case 2:
        return pasteAsPlainText();
    case 3:
        return typePaste();
    case 4:
        return pasteAsOneLinePlainText();
    case 5:
        return pasteAsFile();
    case 6:
        // Copying neither hides the window nor sends any keys.
        for (const int row : std::as_const(m_selectionIndexesOrdered))
            copyRowAtIndex(row);
        return;
    default:
        PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag), "paste option %1 not available", option);
        return;
    }
}

// ---- keys ---------------------------------------------------------------------------------

PVLClipboardKeys::Focus PVLClipboardOverviewVC::keyFocus() const
{
    using PVLClipboardKeys::Focus;
    // Compared by identity, so a focus in some other widget, or no focus at all, counts as Other.
    const QWidget* focus = QApplication::focusWidget();
    if (focus == m_tableView)
        return Focus::List;
    if (focus == m_searchField)
        return Focus::SearchField;
    if (focus == m_detailTextView)
        return Focus::PreviewText;
    return Focus::Other;
}

void PVLClipboardOverviewVC::perform(PVLClipboardKeys::Command command)
{
    using PVLClipboardKeys::Command;
    switch (command) {
    // The key monitor carries these out itself, or has nothing to do for them; they are listed so
    // that the switch covers them.
    case Command::None:
    case Command::Close:
    case Command::TypeIntoSearch:
        return;
    case Command::Paste:
        return paste();
    case Command::FocusSearch:
        // After the key at hand has been handled.
        return later([this] { m_searchField->setFocus(); });
    case Command::FocusListFirstRow:
        // The row count is tested when the queued step runs, because the list may have changed
        // since the key press.
        return later([this] {
            m_tableView->setFocus();
            if (m_model->rowCount() > 0)
                PVLControlHelpers::selectOnly(*m_tableView, m_model->index(0));
        });
    case Command::FocusPreview:
        return later([this] { m_detailTextView->setFocus(); });
    case Command::DeleteSelected:
        return deleteSelectedClips();
    case Command::SaveAs:
        return saveAs();
    case Command::PasteAsFile:
        return pasteAsFile();
    case Command::EditImage:
        return editImage();
    case Command::TypePaste:
        return typePaste();
    case Command::PasteAsPlainText:
        return pasteAsPlainText();
    case Command::PasteAsOneLine:
        return pasteAsOneLinePlainText();
    }
}

void PVLClipboardOverviewVC::deleteSelectedClips()
{
    // The clips are collected before any is deleted, since each deletion moves the rows below it
    // and would make the remaining indexes point at other clips.
    QList<PVLClipPtr> clips;
    for (const QModelIndex& index : m_tableView->selectionModel()->selectedRows())
        if (const PVLClipPtr clip = m_model->clipAt(index.row()))
            clips << clip;
    for (const PVLClipPtr& clip : std::as_const(clips)) {
        // The edit of a deleted clip ends with it.
        if (clip == m_compositionItem) {
            // Ended before the deletion, so that a text change in the preview no longer writes
            // into the clip that is going away.
            m_compositionItem.reset();
            m_compositionFollowing = false;
        }
        m_manager.store().deleteClipping(clip);
    }
    // The list drops the deleted rows by itself.
    m_selectionIndexesOrdered.clear();
}
