#include "preferences/PVLConfigurationVC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/UndoManager.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The pink of the reset button's highlighted state.
const QColor kResetPink = QColor::fromRgbF(1.0, 0.469, 0.616);

// The header's spacing with and without a detail line.
constexpr int kTitleTopWithDetail = 10;
constexpr int kTitleTopCentered = 15;
constexpr int kDetailBottomWithDetail = 10;

// The column scrolls up and down only: its rows are never wider than what it shows, so
// a row wider than the column is cut at its trailing edge instead of shifting the whole
// form sideways when a control in it takes the focus.
class PVLColumnScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::Resize && widget())
            widget()->setMaximumWidth(viewport()->width());
        return QScrollArea::viewportEvent(event);
    }
};

} // namespace

PVLConfigurationVC::PVLConfigurationVC(QWidget* parent) : PVLPreferencesBaseVC(parent)
{
    setObjectName(QStringLiteral("PVLConfigurationVC"));
    setAutoFillBackground(true);
    // The column itself can hold the focus (after a save, and for undo and redo).
    setFocusPolicy(Qt::ClickFocus);
    auto* outer = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("configImageView"));
    m_icon->hide();
    header->addWidget(m_icon);
    m_texts = new QVBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("configTitleView"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_texts->addWidget(m_title);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("configDetailView"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->hide();
    m_texts->addWidget(m_detail);
    header->addLayout(m_texts, 1);
    m_reset = new QPushButton(pvl::localizedString("Reset"), this);
    m_reset->setObjectName(QStringLiteral("resetButton"));
    m_reset->hide();
    header->addWidget(m_reset);
    m_save = new QPushButton(pvl::localizedString("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->hide();
    header->addWidget(m_save);
    m_undock = new QToolButton(this);
    m_undock->setObjectName(QStringLiteral("undockButton"));
    m_undock->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    m_undock->setAutoRaise(true);
    m_undock->setToolTip(pvl::localizedString("Undock"));
    m_undock->setFocusPolicy(Qt::NoFocus);
    header->addWidget(m_undock, 0, Qt::AlignTop);
    outer->addLayout(header);

    auto* scroll = new PVLColumnScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsView = new QWidget(scroll);
    m_rowsView->setObjectName(QStringLiteral("formContainerView"));
    m_rows = new QVBoxLayout(m_rowsView);
    // Rows touch each other; each row's height is its own. The last one keeps 11 points
    // above the container's bottom, every one 10 points off its trailing edge.
    m_rows->setSpacing(0);
    m_rows->setContentsMargins(0, 0, kRowsTrailingSpace, kRowsBottomSpace);
    m_rows->addStretch(1);
    scroll->setWidget(m_rowsView);
    outer->addWidget(scroll, 1);

    connect(m_save, &QPushButton::clicked, this, [this] { saveChanges(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { resetChanges(); });
    connect(m_undock, &QToolButton::clicked, this, [this] { undock(); });

    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_activateObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(PVLPreferencesNotifications::kActivateFirstFocus), nullptr,
                                               [this](const pvl::Notification& n) {
                                                   PVLRootPreferencesWC* root = rootWC();
                                                   if (root && (n.object == root || n.object == root->window()))
                                                       focusFirstRelevant();
                                               }));
    m_dark = pvl::PVLData::isDarkMode(&palette());
    applyAppearance();
}

PVLConfigurationVC::~PVLConfigurationVC()
{
    *m_alive = false;
    m_pendingBuild.cancel();
}

PVLWindowFormService* PVLConfigurationVC::formService() const
{
    PVLRootPreferencesWC* root = rootWC();
    return root ? root->windowFormService() : nullptr;
}

void PVLConfigurationVC::nextTurn(std::function<void(PVLConfigurationVC&)> fn, double delay)
{
    pvl::clock().callAfter(delay, [this, alive = std::weak_ptr<bool>(m_alive), fn = std::move(fn)] {
        const auto a = alive.lock();
        if (a && *a)
            fn(*this);
    });
}

void PVLConfigurationVC::activeFormChanged(const PVLFormDescription&)
{
    // Every value load and visibility evaluation asks for a build: build once per burst.
    // The pending build is this column's own.
    m_pendingBuild.cancel();
    m_pendingBuild = pvl::clock().callAfter(kRebuildDelay, [this, alive = std::weak_ptr<bool>(m_alive)] {
        const auto a = alive.lock();
        if (a && *a)
            rebuildForm();
    });
}

QList<QWidget*> PVLConfigurationVC::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* w = m_rows->itemAt(i)->widget())
            out << w;
    return out;
}

void PVLConfigurationVC::clearRows()
{
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_firstFocusView = nullptr;
}

QList<QWidget*> PVLConfigurationVC::buildRows()
{
    if (const auto& make = PVLPreferencesEnvironment::shared().makeFormRows)
        return make(*this);
    return {};
}

QWidget* PVLConfigurationVC::keyViewOfRow(QWidget* row) const
{
    return row && row->focusPolicy() != Qt::NoFocus ? row : nullptr;
}

void PVLConfigurationVC::rebuildForm()
{
    m_pendingBuild.cancel();
    ++m_buildCount;
    m_currentKeyView = m_save;
    willRebuild();

    // A build for the row shown (after a recording, a chosen icon, a save) stays where the
    // user scrolled to; another row's form starts at its top.
    const PVLRootPreferencesWC* root = rootWC();
    const void* editing = nullptr;
    if (root)
        editing = root->selectedAction() ? root->selectedAction() : root->selectedOverallTrigger();
    const int scrolledTo = editing && editing == m_builtFor ? m_scroll->verticalScrollBar()->value() : 0;
    m_builtFor = editing;

    clearRows();
    const QList<QWidget*> made = buildRows();
    QList<QWidget*> keyViews;
    int index = 0;
    for (QWidget* row : made) {
        if (!row)
            continue; // an item without a row leaves no gap
        QWidget* key = keyViewOfRow(row);
        const bool keyViewFree = !m_currentKeyView || m_currentKeyView == m_save || m_currentKeyView == m_reset;
        if (m_save->isHidden() && keyViewFree && key)
            m_currentKeyView = key;
        if (key)
            keyViews << key;
        m_rows->insertWidget(index++, row);
        row->show();
    }

    // The key-view loop follows the rows; the window refuses focus moves meanwhile.
    m_recalculatingKeyViewLoop = true;
    for (int i = 1; i < keyViews.size(); ++i)
        QWidget::setTabOrder(keyViews[i - 1], keyViews[i]);
    m_recalculatingKeyViewLoop = false;

    applyHeader(formService() ? formService()->currentFormHeader() : PVLFormHeader());

    // The new rows have their heights once the layout ran: the place is set then.
    m_scroll->verticalScrollBar()->setValue(scrolledTo);
    if (scrolledTo > 0)
        nextTurn([scrolledTo](PVLConfigurationVC& self) { self.m_scroll->verticalScrollBar()->setValue(scrolledTo); });

    if (m_doubleClickAfterLoading) {
        PVLRootPreferencesWC* root = rootWC();
        Gesture* selected = root ? root->selectedOverallTrigger() : nullptr;
        const QString uuid = selected ? selected->uniqueIdentifier() : QString();
        const PVLWindowFormService* service = formService();
        const bool namedRowShown = m_doubleClickRowUUID.isEmpty() ||
            (service && service->loadedRowIdentifier() == m_doubleClickRowUUID);
        if (uuid != m_skipDoubleClickUUID && namedRowShown) {
            m_doubleClickAfterLoading = false;
            m_skipDoubleClickUUID.clear();
            m_doubleClickRowUUID.clear();
            nextTurn(
                [](PVLConfigurationVC& self) {
                    self.m_doubleClickActivate = true;
                    self.focusFirstRelevant();
                },
                kDoubleClickDelay);
        }
    }
}

void PVLConfigurationVC::applyHeader(const PVLFormHeader& header)
{
    m_icon->setProperty("imageName", header.imageName);
    m_icon->setProperty("imageIsTemplate", header.imageIsTemplate);
    // The header icon, 32 points; "NSFolder" names the platform's folder image.
    constexpr int kIconSide = 32;
    QPixmap icon;
    if (!header.image.isNull())
        icon = QPixmap::fromImage(header.image)
                   .scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else if (header.imageName == QLatin1String("NSFolder"))
        icon = style()->standardIcon(QStyle::SP_DirIcon).pixmap(kIconSide, kIconSide);
    else if (const QImage named = PVLImageHelpers::imageNamed(header.imageName); !named.isNull())
        icon = QPixmap::fromImage(named).scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_icon->setPixmap(icon);
    m_icon->setVisible(!header.imageName.isEmpty() || !header.image.isNull());
    if (header.hasTitle)
        m_title->setText(header.title);
    // With a detail line the title sits 10 points from the top and the detail line 10
    // above the bottom; without one the title centres (15 above it, nothing below).
    const bool withDetail = !header.detailTitle.isEmpty();
    m_detail->setText(withDetail ? header.detailTitle : QString());
    m_titleCentered = !withDetail;
    m_titleTop = withDetail ? kTitleTopWithDetail : kTitleTopCentered;
    m_detailBottom = withDetail ? kDetailBottomWithDetail : 0;
    m_texts->setContentsMargins(0, m_titleTop, 0, m_detailBottom);
    m_texts->setAlignment(withDetail ? Qt::AlignTop : Qt::AlignVCenter);
    m_detail->setVisible(withDetail && !saveButtonsVisible());
    updateGeometry();
}

void PVLConfigurationVC::focusFirstRelevant()
{
    const bool activate = m_doubleClickActivate;
    m_doubleClickActivate = false;
    if (!window() || !window()->isActiveWindow())
        return;
    PVLRootPreferencesWC* root = rootWC();
    QWidget* target = window();
    if (root && root->undockedConfigWC())
        target = root->undockedConfigWC();
    target->raise();
    target->activateWindow();
    QWidget* key = keyViewOfRow(m_firstFocusView);
    if (!key)
        return;
    key->setFocus(Qt::OtherFocusReason);
    if (!activate)
        return;
    // A shortcut recorder starts recording; anything else is clicked (a selector opens
    // its popover, a button is pressed).
    if (key->metaObject()->indexOfMethod("startRecording()") >= 0)
        QMetaObject::invokeMethod(key, "startRecording");
    else if (auto* button = qobject_cast<QAbstractButton*>(key))
        button->click();
}

bool PVLConfigurationVC::saveButtonsVisible() const
{
    return !m_save->isHidden();
}

void PVLConfigurationVC::showSaveButtons()
{
    m_currentKeyView = m_save;
    m_save->show();
    m_reset->show();
    // The title stays: it names what the unsaved edits belong to. The detail line makes
    // room for the buttons.
    m_detail->hide();
}

void PVLConfigurationVC::hideSaveButtons()
{
    if (m_save->isHidden())
        return;
    m_save->hide();
    m_reset->hide();
    m_detail->setVisible(!m_detail->text().isEmpty());
}

void PVLConfigurationVC::saveChanges()
{
    if (PVLWindowFormService* service = formService())
        service->save();
    hideSaveButtons();
    nextTurn([](PVLConfigurationVC& self) { self.setFocus(Qt::OtherFocusReason); });
}

void PVLConfigurationVC::resetChanges()
{
    if (PVLWindowFormService* service = formService())
        service->reset();
    hideSaveButtons();
    nextTurn([](PVLConfigurationVC& self) { self.setFocus(Qt::OtherFocusReason); });
}

void PVLConfigurationVC::moveLeft()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    if (root->outlineModeEnabled()) {
        if (PVLOutlineColumn* outline = root->outline(); outline && outline->outlineView())
            outline->outlineView()->setFocus(Qt::OtherFocusReason);
    } else if (PVLLevel3Column* actions = root->level3(); actions && actions->tableView()) {
        PVLPreferencesTableView* table = actions->tableView();
        table->setFocus(Qt::OtherFocusReason);
        if (!table->selectionModel() || !table->selectionModel()->hasSelection())
            table->selectRow(0);
    }
    root->setLastSelectedTableViewLevel(3);
}

void PVLConfigurationVC::undock()
{
    // While undocked the root closes the undocked window and docks back, once.
    if (PVLRootPreferencesWC* root = rootWC())
        root->undockConfiguration();
}

void PVLConfigurationVC::undo()
{
    undoOrRedo(false);
}

void PVLConfigurationVC::redo()
{
    undoOrRedo(true);
}

void PVLConfigurationVC::undoOrRedo(bool redo)
{
    // Only the column itself, and only without pending edits: a control with the focus
    // undoes its own typing, and pending edits would be written over the undone values.
    if (!hasFocus() || saveButtonsVisible())
        return;
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::UndoManager* undoManager = delegate ? delegate->windowWillReturnUndoManager(nullptr) : nullptr;
    if (!undoManager)
        return;
    if (redo) {
        if (!undoManager->canRedo()) {
            PVLLog("NEWUI", "Can not redo");
            return;
        }
        undoManager->redo();
    } else {
        undoManager->undo();
    }
    if (PVLRootPreferencesWC* root = rootWC()) {
        for (PVLTriggerListColumn* list :
             {static_cast<PVLTriggerListColumn*>(root->level1()), static_cast<PVLTriggerListColumn*>(root->level2()),
              static_cast<PVLTriggerListColumn*>(root->level3())})
            if (list)
                list->reloadTableViewKeepingSelection();
        if (PVLOutlineColumn* outline = root->outline())
            outline->reloadSelectedCell();
    }
    nextTurn([](PVLConfigurationVC& self) {
        if (PVLWindowFormService* service = self.formService())
            service->loadConfigurationForCurrentSelectionForceReload(true);
    });
}

void PVLConfigurationVC::updateAppearance(const pvl::Notification& n)
{
    PVLRootPreferencesWC* root = rootWC();
    m_dark = pvl::PVLData::isDarkMode(root && root->window() ? &root->window()->palette() : &palette());
    applyAppearance();
    // The cells take the new appearance by being built again (not at load).
    if (n.name.isEmpty())
        return;
    if (PVLWindowFormService* service = formService())
        service->loadConfigurationForCurrentSelectionForceReload(true);
}

void PVLConfigurationVC::applyAppearance()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, m_dark ? QColor::fromRgbF(0.1, 0.1, 0.1, 1.0) : QColor::fromRgbF(1.0, 1.0, 1.0, 0.6));
    setPalette(p);
    // The accent colour is the palette's highlight.
    const QString accent = palette().color(QPalette::Highlight).name();
    if (m_dark) {
        m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid white; color: white; }"
                                             "QPushButton:pressed { background: white; border-color: %1; color: %1; }")
                                  .arg(accent));
        m_reset->setStyleSheet(
            QStringLiteral("QPushButton { background: white; border: 1px solid grey; color: black; }"
                           "QPushButton:pressed { background: %1; border-color: white; color: white; }")
                .arg(kResetPink.name()));
    } else {
        m_save->setStyleSheet(
            QStringLiteral("QPushButton { background: white; border: 1px solid %1; color: %1; }"
                           "QPushButton:pressed { background: %1; border-color: white; color: white; }")
                .arg(accent));
        m_reset->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid grey; color: grey; }"
                                              "QPushButton:pressed { background: white; border-color: %1; color: %1; }")
                                   .arg(kResetPink.name()));
    }
    update();
}
