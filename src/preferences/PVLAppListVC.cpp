/*
 * Shows the sidebar's list of apps and keeps the selected app, the table's highlight and the
 * switch observer in step. fetchAppsAndRemoveDuplicates is the hub: it reads the apps of activated
 * presets, drops duplicates, sorts, settles the selection and rebuilds the rows. User selection
 * runs the other way, from the table through updateForSelection to selectApp, which announces the
 * app and locks the observer to it. Store changes come back through handleDataModelChange and lead
 * to a delayed fetch. Callbacks that may outlive the list check m_alive before they use it.
 */
#include "preferences/PVLAppListVC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLImageHelpers.h"
#include "dispatch/PVLSwitchObserver.h"
#include "dispatch/conditions/PVLVariableConditionBuilder.h"
#include "model/APP.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/archive/Archive.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/AppResolver.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectsDidChange.h"
#include "preferences/PVLChooserEnvironment.h"
#include "preferences/PVLMainSplitViewController.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLWindowFormService.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace N = PVLPreferencesNotifications;

constexpr const char* kCollapsedKey = "PVLAppListCollapsed";
constexpr const char* kGlobalName = "Global";
constexpr const char* kFinderIdentifier = "com.apple.finder";
constexpr qint64 kMatchByProcessName = 2;
// Apps with this match mode draw the picture stored in their iconData; the others get the icon
// found for their bundle identifier.
constexpr qint64 kActivationGroup = 3;

PivolanAppDelegate* appDelegate()
{
    return PivolanAppDelegate::shared();
}

pvl::ObjectContext* context()
{
    return PVLChooserEnvironment::storeContext();
}

bool isGlobalApp(const APP* app)
{
    // The delete paths recognise the global app by its identifier, while sorting and the row title
    // go by the name "Global".
    return app->bundleIdentifier().compare(APP::globalBundleIdentifier(), Qt::CaseInsensitive) == 0;
}

QImage templateTinted(QImage image)
{
    // A grey-scale icon drawn like a template: its shape in the sidebar's light colour.
    image = image.convertToFormat(QImage::Format_ARGB32);
    QPainter p(&image);
    // SourceIn keeps the image's alpha and replaces its colours, which is why the image is first
    // converted to a format with an alpha channel.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), QColor::fromRgbF(0.938f, 0.938f, 0.938f));
    return image;
}

QPixmap iconForRow(const APP* app, int row, QStyle* style)
{
    const QSize size(24, 24);
    // The first row gets its icon by position, which relies on the sort putting the global app on
    // top.
    if (row == 0)
        return style->standardIcon(QStyle::SP_DriveNetIcon).pixmap(size);
    if (app->processMatchMode() == kActivationGroup) {
        QImage image = QImage::fromData(app->iconData());
        // Missing or unreadable icon data both give a null image and end in the placeholder icon.
        if (image.isNull())
            return style->standardIcon(QStyle::SP_DialogNoButton).pixmap(size);
        if (app->autoInvertIcon() && PVLImageHelpers::isGrayScale(image))
            image = templateTinted(image);
        return QPixmap::fromImage(image).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return QPixmap::fromImage(PVLImageHelpers::iconWithBundleIdentifier(app->bundleIdentifier()))
        .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// ---- PVLAppTableView

PVLAppTableView::PVLAppTableView(PVLAppListVC* list, QWidget* parent) : PVLPreferencesTableView(parent), m_list(list)
{
    setObjectName(QStringLiteral("PVLAppTableView"));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(PVLAppListVC::kRowHeight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Qt removes the dragged rows from the source model after a move; with copy as the default
    // action a drag leaves the list as it is.
    setDefaultDropAction(Qt::CopyAction);
}

void PVLAppTableView::mousePressEvent(QMouseEvent* event)
{
    // The base class handles the press first, so the selection handlers it sets off have run by
    // the time level 0 is recorded.
    PVLPreferencesTableView::mousePressEvent(event);
    if (PVLRootPreferencesWC* root = m_list->rootWC())
        root->setLastSelectedTableViewLevel(0);
}

void PVLAppTableView::keyPressEvent(QKeyEvent* event)
{
    // Right, Delete and Backspace are consumed here and do not reach the table's own key handling.
    if (event->key() == Qt::Key_Right) {
        m_list->moveRight();
        return;
    }
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        m_list->deleteSelectedApp();
        return;
    }
    PVLPreferencesTableView::keyPressEvent(event);
}

// ---- PVLAppRowView

PVLAppRowView::PVLAppRowView(PVLAppListVC* list) : QStyledItemDelegate(list), m_list(list) { }

QSize PVLAppRowView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), PVLAppListVC::kRowHeight);
}

void PVLAppRowView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The delegate draws the selection shape alone; icon and name come from the PVLAppCellView set
    // on the row, so an unselected row needs no painting.
    if (!(option.state & QStyle::State_Selected))
        return;
    const bool emphasized = option.state & QStyle::State_Active;
    const PVLRootPreferencesWC* root = m_list->rootWC();
    QColor fill = QColor::fromRgbF(0.137f, 0.136f, 0.138f, 0.4f);
    // The highlight colour needs both an active window and this list as the last used column
    // (level 0); otherwise the fill stays a faint grey.
    if (emphasized && root && root->lastSelectedTableViewLevel() == 0)
        fill = option.palette.color(QPalette::Active, QPalette::Highlight).darker(115);
    const QColor stroke(255, 255, 255, emphasized ? int(0.9 * 255) : int(0.33 * 255));
    // The right corners fall outside the row, so the shape reads as a tab.
    const QRectF shape(option.rect.x() + 2, option.rect.y(), option.rect.width() + 7, option.rect.height());
    // For a row from 0 to 200 the shape runs from 2 to 209, which puts its right edge 9 pixels
    // past the row.
    QPainterPath path;
    path.addRoundedRect(shape, 3, 3);
    // The painter is shared with the other rows, so the antialiasing and pen set here are undone
    // again.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, fill);
    painter->setPen(stroke);
    painter->drawPath(path);
    painter->restore();
}

// ---- PVLAppCellView

PVLAppCellView::PVLAppCellView(bool small, QWidget* parent)
    : QWidget(parent), m_appIconView(new QLabel(this)), m_small(small)
{
    setObjectName(small ? QStringLiteral("PVLAppCellViewSmall") : QStringLiteral("PVLAppCellView"));
    // The cell lies on top of what the delegate paints, so its background has to let the selection
    // shape through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(small ? 16 : 10, 0, 4, 0);
    layout->addWidget(m_appIconView);
    m_appIconView->setFixedSize(24, 24);
    // A small cell is made without a name label, so code that sets the title has to test
    // appNameLabel() first.
    if (!small) {
        m_appNameLabel = new QLabel(this);
        // Names come from anywhere: never read as markup.
        m_appNameLabel->setTextFormat(Qt::PlainText);
        QPalette p = m_appNameLabel->palette();
        p.setColor(QPalette::WindowText, QColor::fromRgbF(0.938f, 0.938f, 0.938f));
        m_appNameLabel->setPalette(p);
        // The stored value is added to the label's own size, not used in its place: a 10 point
        // font with a stored 2 becomes 12 points.
        const QVariant extra = pvl::UserDefaults::standard().objectForKey(QStringLiteral("PVLNewUIBaseFontSize"));
        if (extra.isValid() && !m_initializedFonts) {
            QFont f = m_appNameLabel->font();
            f.setPointSizeF(f.pointSizeF() + extra.toDouble());
            m_appNameLabel->setFont(f);
            m_initializedFonts = true;
        }
        layout->addWidget(m_appNameLabel, 1);
    } else {
        layout->addStretch(1);
    }
}

// ---- PVLAppListVC

PVLAppListVC::PVLAppListVC(QWidget* parent)
    : PVLPreferencesBaseVC(parent),
      m_model(new QStandardItemModel(this)),
      m_tableview(new PVLAppTableView(this, this)),
      m_collapseButton(new QPushButton(QStringLiteral("<<<"), this)),
      m_addButton(new QToolButton(this)),
      m_addMenu(new QMenu(QStringLiteral("AddApplication"), this)),
      m_customBackgroundView(new QWidget(this))
{
    setObjectName(QStringLiteral("PVLAppListVC"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(48, 48, 50));
    p.setColor(QPalette::Base, QColor(48, 48, 50));
    setPalette(p);
    m_customBackgroundView->setObjectName(QStringLiteral("customBackgroundView"));
    m_customBackgroundView->lower();
    m_customBackgroundView->hide();

    m_tableview->setModel(m_model);
    // The model has to be set before the selection model is used further down, since setModel
    // gives the view a new one.
    new PVLTableDrops(m_tableview, this);
    m_tableview->setItemDelegate(new PVLAppRowView(this));
    m_tableview->setListDelegate(this);
    m_tableview->setPalette(p);
    m_tableview->setFrameShape(QFrame::NoFrame);
    m_tableview->horizontalHeader()->setStretchLastSection(true);
    connect(m_tableview, &QWidget::customContextMenuRequested, this, [] {});

    m_collapseButton->setObjectName(QStringLiteral("collapseButton"));
    m_collapseButton->setFlat(true);
    connect(m_collapseButton, &QPushButton::clicked, this, [this] { collapse(); });
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_addButton->setMenu(m_addMenu);
    m_addMenu->setObjectName(QStringLiteral("AddApplication"));
    // Both this menu and the table's context menu are filled by the same function, which also
    // refreshes the running apps whenever either opens.
    fillAddMenu(m_addMenu);
    // The table's own menu offers the same, and the list's delete and icon export.
    auto* contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("appListContextMenu"));
    fillAddMenu(contextMenu);
    contextMenu->addSeparator();
    contextMenu->addAction(pvl::localizedString("Delete App"), this, [this] { deleteSelectedAppFromList(); });
    contextMenu->addAction(pvl::localizedString("Save Icon…"), this, [this] { saveAppIcon(); });
    m_tableview->setContextMenu(contextMenu);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 2, 4, 4);
    bottom->addWidget(m_addButton);
    bottom->addStretch(1);
    bottom->addWidget(m_collapseButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tableview, 1);
    layout->addLayout(bottom);

    // viewDidLoad
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_observers.emplace_back(center,
                             center.addObserver(QLatin1String(pvl::UserDefaults::didChangeNotification), nullptr,
                                                [this](const pvl::Notification&) { userDefaultsChanged(); }));
    // The observer reports later changes, so the stored background is applied once here.
    userDefaultsChanged();
    // The first fetch runs before the selection signal is connected below, so filling the table
    // does not pass through the handler for user selections.
    fetchAppsAndRemoveDuplicates();
    if (pvl::ObjectContext* c = context())
        m_changeObserver = pvl::addObjectsDidChangeObserver(
            *c, [this](const pvl::ObjectsDidChange& changes) { handleDataModelChange(changes); });
    m_observers.emplace_back(
        center, center.addObserver(QLatin1String(N::kTableFocused), nullptr, [this](const pvl::Notification& n) {
            // The notification's object is the table that got the focus; the handler ignores it
            // unless it is this list's own table.
            tableViewSelectionDidChange(static_cast<QObject*>(const_cast<void*>(n.object)));
        }));
    m_observers.emplace_back(center,
                             center.addObserver(QLatin1String(N::kReloadApps), nullptr,
                                                [this](const pvl::Notification&) { fetchAppsAndRemoveDuplicates(); }));
    // The connection belongs to the current selection model; giving the table another model later
    // would lose it.
    connect(m_tableview->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(m_tableview); });
    m_loaded = true;
}

PVLAppListVC::~PVLAppListVC()
{
    *m_alive = false;
    // The store's observer captures this list directly and does not look at m_alive, so it has to
    // be removed before the list is gone.
    if (m_changeObserver)
        if (pvl::ObjectContext* c = context())
            pvl::removeObjectsDidChangeObserver(*c, m_changeObserver);
    // The editor was created with the window as its parent, so it would not go away together with
    // this list.
    if (m_currentlyOpenWindowController)
        m_currentlyOpenWindowController->deleteLater();
}

void PVLAppListVC::after(double delay, std::function<void(PVLAppListVC&)> fn)
{
    // The callback holds the flag weakly and tests it before it uses the raw pointer, so a timer
    // that fires after the list was destroyed does nothing.
    pvl::clock().callAfter(delay, [alive = std::weak_ptr<bool>(m_alive), self = this, fn = std::move(fn)] {
        const auto a = alive.lock();
        if (a && *a)
            fn(*self);
    });
}

QString PVLAppListVC::appKey(const APP* app)
{
    // Two rows with the same bundle identifier and process name count as one app. The process name
    // keeps apart apps that share an identifier, such as the ones stored with kNoBundleIdentifier.
    return app->bundleIdentifier() + app->processName();
}

bool PVLAppListVC::collapsed() const
{
    const PVLRootPreferencesWC* root = rootWC();
    // The window's structure controller decides while there is one; the stored default answers
    // until the list is attached to a window.
    if (const PVLMainUIStructureVC* structure = root ? root->mainUIStructureVC() : nullptr)
        return structure->appListCollapsed();
    return pvl::UserDefaults::standard().boolForKey(QLatin1String(kCollapsedKey));
}

PVLAppCellView* PVLAppListVC::cellAtRow(int row) const
{
    // The result is null for a row outside the table, because an invalid index has no widget.
    return qobject_cast<PVLAppCellView*>(m_tableview->indexWidget(m_model->index(row, 0)));
}

// ---- fetch and rows

void PVLAppListVC::fetchAppsAndRemoveDuplicates()
{
    QList<APP*> fetched;
    if (pvl::ObjectContext* c = context()) {
        QString error;
        fetched = c->fetch<APP>(
            pvl::FetchRequest(QStringLiteral("APP"),
                              pvl::Predicate::fromFormat(QStringLiteral("ANY belongsToPresets.activated > 0"))),
            &error);
        // A failed fetch is treated as an empty list, so no partial result is shown.
        if (!error.isEmpty())
            fetched.clear();
    }
    // One row per app key, the later row winning.
    QHash<QString, qsizetype> slot;
    QList<APP*> unique;
    for (APP* app : fetched) {
        const QString key = appKey(app);
        // The later app takes over the slot of the earlier one: A, B and then a second A give the
        // second A followed by B. The store keeps both rows; the list just shows one.
        if (const auto it = slot.constFind(key); it != slot.constEnd()) {
            unique[*it] = app;
        } else {
            slot.insert(key, unique.size());
            unique << app;
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The global app sorts ahead of everything else, and the rest follow by name in the collator's
    // order without regard to case. Apps with equal names keep the order of the fetch.
    std::stable_sort(unique.begin(), unique.end(), [&collator](const APP* a, const APP* b) {
        const bool ga = a->name() == QLatin1String(kGlobalName), gb = b->name() == QLatin1String(kGlobalName);
        if (ga != gb)
            return ga;
        return collator.compare(a->name(), b->name()) < 0;
    });
    // This has to be set before selectApp is called, because selectApp turns an app that is not in
    // m_allApps into no selection.
    m_allApps = unique;

    // This also holds when the selected app was just replaced by a later row with the same key,
    // since the test compares objects and not keys.
    const bool toFirstRow = !m_selectedApp || !m_allApps.contains(m_selectedApp);
    if (toFirstRow)
        selectApp(m_allApps.value(0));
    // The first pass just records the keys. Later a key that is unknown, or that deleteSelectedApp
    // marked false, counts as new and its app is selected: with A and B recorded, a fetch that
    // brings C selects C. When several are new, the last one in list order ends up selected.
    const bool firstPass = m_existingApps.isEmpty();
    for (APP* app : m_allApps) {
        const QString key = appKey(app);
        if (firstPass) {
            m_existingApps.insert(key, true);
        } else if (!m_existingApps.value(key)) {
            m_existingApps.insert(key, true);
            selectApp(app);
        }
    }
    // The rows are rebuilt after the selection is settled, because the rebuild places the
    // highlight by m_selectedApp.
    reloadTableViewKeepingSelection();
    if (toFirstRow) {
        // The rows are in place now, so the highlight can go to the first one.
        const QSignalBlocker block(m_tableview->selectionModel());
        m_tableview->selectRow(0);
    }
    if (PivolanAppDelegate* delegate = appDelegate())
        if (PVLSwitchObserver* tracker = delegate->switchObserver())
            tracker->updateActivationGroups();
}

void PVLAppListVC::reloadTableViewKeepingSelection()
{
    QList<int> rows;
    // The row numbers are read before the model is cleared, since clearing it also empties the
    // selection.
    for (const QModelIndex& index : m_tableview->selectionModel()->selectedRows())
        rows << index.row();
    // The signals stay blocked while rows go and come back; otherwise the rebuild would look like
    // a user selection and send the level 2 column back.
    const QSignalBlocker block(m_tableview->selectionModel());
    m_model->clear();
    m_model->setColumnCount(1);
    const bool small = collapsed();
    for (int row = 0; row < m_allApps.size(); ++row) {
        APP* app = m_allApps[row];
        auto* item = new QStandardItem;
        item->setEditable(false);
        m_model->appendRow(item);
        auto* cell = new PVLAppCellView(small);
        const QString title = app->name() == QLatin1String(kGlobalName)
            ? pvl::localizedString("All Apps")
            : pvl::AppResolver::shownName(app->bundleIdentifier(), app->name());
        if (cell->appNameLabel())
            cell->appNameLabel()->setText(title);
        // The tooltip carries the title as well, which is the one place a collapsed row shows it.
        cell->setToolTip(title);
        cell->appIconView()->setPixmap(iconForRow(app, row, style()));
        // The view takes ownership of the cell here. The item must already be in the model, as the
        // widget is attached through a valid index.
        m_tableview->setIndexWidget(m_model->index(row, 0), cell);
        m_tableview->setRowHeight(row, kRowHeight);
    }
    // The selected app stays highlighted wherever its row went (a new app sorted in
    // above it, one above it removed): the highlight never names another app than the
    // one whose triggers and form the window shows.
    if (const qsizetype selected = m_allApps.indexOf(m_selectedApp); m_selectedApp && selected >= 0)
        rows = {int(selected)};
    // When the selected app is not in the list, the former row numbers are used instead, and those
    // past the new end are skipped.
    for (int row : rows)
        if (row < m_allApps.size())
            m_tableview->selectionModel()->select(m_model->index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void PVLAppListVC::reset()
{
    // Selecting row 0 sets the first app through the selection handler if another row was
    // highlighted. If row 0 was highlighted already, no signal comes, and the fetch chooses the
    // first app because m_selectedApp is null.
    m_selectedApp = nullptr;
    m_tableview->selectRow(0);
    fetchAppsAndRemoveDuplicates();
}

void PVLAppListVC::updateRootWC(const pvl::Notification& n)
{
    // The base class goes first, since the collapse check that follows depends on rootWC().
    PVLPreferencesBaseVC::updateRootWC(n);
    if (rootWC())
        collapseIfNecessary();
}

// ---- selection

void PVLAppListVC::tableViewSelectionDidChange(QObject* table)
{
    if (table != m_tableview)
        return;
    // The new app is in place before the level 2 column is told to go back.
    updateForSelection();
    if (PVLRootPreferencesWC* root = rootWC())
        if (PVLLevel2Column* level2 = root->level2())
            level2->goBack(nullptr);
}

void PVLAppListVC::updateForSelection()
{
    const QModelIndexList rows = m_tableview->selectionModel()->selectedRows();
    // Without a highlighted row the index is -1, which selectAppAtIndex ignores, so the selected
    // app stays as it was.
    selectAppAtIndex(rows.isEmpty() ? -1 : rows.first().row());
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    // The form is asked to load just when this table has the keyboard focus, so a highlight moved
    // while the user works elsewhere does not replace the form.
    if (QApplication::focusWidget() == m_tableview) {
        root->setLastSelectedTableViewLevel(0);
        if (PVLWindowFormService* forms = root->windowFormService())
            forms->loadConfigurationForCurrentSelection();
        if (outlineModeEnabled())
            if (PVLOutlineColumn* outline = root->outline())
                outline->reloadSelectedCell();
    }
    if (PVLMainSplitViewController* split = root->mainSplitViewController())
        split->showConfigColumn();
}

void PVLAppListVC::selectAppAtIndex(qint64 index)
{
    if (index < 0 || index >= m_allApps.size())
        return;
    selectApp(m_allApps[index]);
}

void PVLAppListVC::selectApp(APP* app)
{
    // The level is recorded before the early return below, so choosing the current app again still
    // makes this the active column.
    if (PVLRootPreferencesWC* root = rootWC())
        root->setLastSelectedTableViewLevel(0);
    if (app == m_selectedApp)
        return;
    // An app that has left the list by the time it is chosen, for example by a delayed call,
    // becomes no selection.
    m_selectedApp = m_allApps.contains(app) ? app : nullptr;
    // The trigger belonged to the former app and is cleared before the notification, so receivers
    // do not meet the new app with an old trigger.
    if (PVLRootPreferencesWC* root = rootWC())
        root->setSelectedOverallTrigger(nullptr);
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(N::kSelectedAppChanged));
    emulateSelectedApp();
}

void PVLAppListVC::emulateSelectedApp()
{
    PivolanAppDelegate* delegate = appDelegate();
    PVLSwitchObserver* tracker = delegate ? delegate->switchObserver() : nullptr;
    // Without a selected app the observer is not called, so an earlier lock is left as it is.
    if (!tracker || !m_selectedApp)
        return;
    tracker->lockToAppWithBundleidentifier(m_selectedApp->bundleIdentifier(), m_selectedApp->name(),
                                           m_selectedApp->processName(), QString(), m_selectedApp->processMatchMode());
}

// ---- adding

QString PVLAppListVC::bundleIdentifierAtPath(const QString& path)
{
    const QString identifier = pvl::AppResolver::bundleIdentifierForPath(path);
    return identifier.isEmpty() ? QString::fromLatin1(kNoBundleIdentifier) : identifier;
}

void PVLAppListVC::chooseNewAppFromFilesystem()
{
    const pvl::OpenPanelRequest panel =
        pvl::AppResolver::applicationOpenPanel(pvl::localizedString("Choose an application"));
    pvl::desktop().beginOpenPanel(panel,
                                  [alive = std::weak_ptr<bool>(m_alive), self = this](const pvl::OpenPanelResponse& r) {
                                      // The panel answers later, so the list may be gone by then;
                                      // a cancelled panel and an empty choice end here as well.
                                      if (alive.expired() || !r.ok || r.paths.isEmpty())
                                          return;
                                      self->addAppAtPath(r.paths.first());
                                  });
}

void PVLAppListVC::addAppAtPath(const QString& path)
{
    // The bundle's file name, its dots made underscores (a dot would read as a key path).
    QString name = QFileInfo(QDir::cleanPath(path)).completeBaseName();
    // completeBaseName drops just the last suffix: "/opt/My.App.desktop" gives "My.App", stored as
    // "My_App". The path is cleaned first because a trailing slash would leave an empty file name.
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    insertApp(name, bundleIdentifierAtPath(path), QString(), std::nullopt);
}

APP* PVLAppListVC::insertAppRow(pvl::ObjectContext& context, const QString& name, const QString& bundleIdentifier,
                                const QString& processName, std::optional<qint64> matchMode)
{
    // The row is created but neither saved nor shown here; in this class appInserted does both
    // afterwards.
    auto* app = context.insert<APP>();
    app->setName(name);
    app->setBundleIdentifier(bundleIdentifier);
    // The process name and match mode are set just when given, so the row otherwise keeps the
    // values it was created with.
    if (!processName.isEmpty())
        app->setProcessName(processName);
    if (matchMode)
        app->setProcessMatchMode(*matchMode);
    // The list fetches apps through their presets, so a row that belongs to none would not appear
    // in it.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared(); delegate && delegate->masterPreset())
        app->addBelongsToPresetsObject(delegate->masterPreset());
    PVLLog("PREFS", "added app %1 (%2)", name, bundleIdentifier);
    return app;
}

void PVLAppListVC::insertApp(const QString& name, const QString& bundleIdentifier, const QString& processName,
                             std::optional<qint64> matchMode)
{
    pvl::ObjectContext* c = context();
    // The delegate is required as well, because it supplies the preset and the save.
    if (c && appDelegate())
        appInserted(insertAppRow(*c, name, bundleIdentifier, processName, matchMode));
}

void PVLAppListVC::appInserted(APP* app)
{
    // The fetch already selects an app whose key is new; the delayed call further down also covers
    // one whose key was listed before.
    fetchAppsAndRemoveDuplicates();
    if (PivolanAppDelegate* delegate = appDelegate())
        delegate->saveAction();
    after(kSelectNewAppDelay, [app](PVLAppListVC& self) { self.selectApp(app); });
}

void PVLAppListVC::fillAddMenu(QMenu* menu)
{
    menu->addAction(pvl::localizedString("Add App From File System…"), this, [this] { chooseNewAppFromFilesystem(); });
    // The menu's opening handler finds this action by its position, index 1, so it has to stay
    // second.
    menu->addAction(pvl::localizedString("Running Apps"));
    menu->addAction(pvl::localizedString("Create Activation Group…"), this, [this] { createActivationGroup(); });
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // A fresh list of the running apps each time the menu opens.
        QAction* item = menu->actions().value(1);
        if (!item)
            return;
        // The former submenu is deleted from the event loop, after the action has been given its
        // replacement.
        if (QMenu* old = item->menu())
            old->deleteLater();
        item->setMenu(runningAppsMenu(menu));
        PVLLog("PREFS", "add menu with %1 running apps", item->menu()->actions().size());
    });
}

QMenu* PVLAppListVC::runningAppsMenu(QWidget* parent)
{
    return runningAppsMenu(parent, [this](const pvl::RunningApplication& app) { chooseAppFromRunningApps(app); });
}

QMenu* PVLAppListVC::runningAppsMenu(QWidget* parent, std::function<void(const pvl::RunningApplication&)> choose)
{
    auto* menu = new QMenu(pvl::localizedString("Running Apps"), parent);
    QList<pvl::RunningApplication> apps = pvl::desktop().runningApplications();
    std::sort(apps.begin(), apps.end(), [](const pvl::RunningApplication& a, const pvl::RunningApplication& b) {
        return a.name.toLower().compare(b.name, Qt::CaseInsensitive) < 0;
    });
    for (const pvl::RunningApplication& app : apps) {
        const QString title = app.name.isEmpty() ? pvl::localizedString("No Name") : app.name;
        QAction* item = menu->addAction(title);
        // The program itself may run from where no desktop entry names its picture (a
        // build folder): it shows its own window icon.
        const bool own = app.pid == QCoreApplication::applicationPid() && !QGuiApplication::windowIcon().isNull();
        item->setIcon(own ? QGuiApplication::windowIcon()
                          : QIcon(QPixmap::fromImage(PVLImageHelpers::iconWithBundleIdentifier(app.bundleIdentifier))));
        // The app is stored on the action too, so code that holds the menu can read which app an
        // entry stands for.
        item->setData(QVariant::fromValue(app));
        // The callback and the app are copied because the entry is triggered long after this
        // function returned. With the menu as context, the connection ends when the menu does.
        QObject::connect(item, &QAction::triggered, menu, [choose, app] { choose(app); });
    }
    return menu;
}

APP* PVLAppListVC::insertRunningApp(pvl::ObjectContext& context, const pvl::RunningApplication& app)
{
    const QString name = app.name.isEmpty() ? pvl::localizedString("No Name") : app.name;
    // Every lookup matches a process-name row against the frontmost app's display name,
    // so that is the name the row keeps.
    const QString identifier =
        app.bundleIdentifier.isEmpty() ? QString::fromLatin1(kNoBundleIdentifier) : app.bundleIdentifier;
    // The name is passed twice, as title and as process name. Two apps without an identifier
    // therefore get different keys as long as their names differ, and are not merged in the list.
    return insertAppRow(context, name, identifier, name, kMatchByProcessName);
}

void PVLAppListVC::chooseAppFromRunningApps(const pvl::RunningApplication& app)
{
    pvl::ObjectContext* c = context();
    if (c && appDelegate())
        appInserted(insertRunningApp(*c, app));
}

void PVLAppListVC::createActivationGroup(APP* group)
{
    auto* editor = new PVLVariableConditionBuilder(group, window());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_currentlyOpenWindowController = editor;
    // Once the dialog has ended, the pointer is cleared, so the destructor deals just with an
    // editor that is still open.
    connect(editor, &QDialog::finished, this, [this] { m_currentlyOpenWindowController = nullptr; });
    editor->setWindowModality(Qt::WindowModal);
    // open() returns at once; the editor works on its own from here and nothing waits for its
    // result.
    editor->open();
}

// ---- deleting

bool PVLAppListVC::confirmDeletingAppWithTriggers(APP* app)
{
    const qsizetype triggers = app->Apps_Gestures().size();
    // An app without triggers is deleted without a question.
    if (triggers == 0)
        return true;
    pvl::AlertRequest alert;
    alert.messageText = pvl::localizedString("Delete App?");
    alert.informativeText =
        pvl::localizedString("\"%1\" has %2 triggers. They stay in the store without an app and no longer fire.")
            .arg(app->name())
            .arg(triggers);
    alert.buttons = {pvl::localizedString("Delete"), pvl::localizedString("Cancel")};
    // Button 0 is Delete, so Cancel and any other answer keep the app.
    return pvl::desktop().runModalAlert(alert).buttonIndex == 0;
}

void PVLAppListVC::deleteSelectedApp()
{
    APP* app = m_selectedApp;
    pvl::ObjectContext* c = context();
    // The confirmation comes last in the chain, so no alert appears for the global app or when
    // there is nothing to delete.
    if (!app || !c || isGlobalApp(app) || !confirmDeletingAppWithTriggers(app))
        return;
    // The position and the key are read before the deletion, while the app is still there. Marking
    // the key false makes the same app count as new, and be selected, if it is added again.
    const qsizetype row = m_allApps.indexOf(app);
    m_existingApps.insert(appKey(app), false);
    c->deleteObject(app);
    PVLChooserEnvironment::saveStore();
    // The app above takes over: deleting row 3 selects row 2. m_allApps still holds the old order
    // here, and the rows above the deleted one keep their index in it.
    if (row > 0) {
        selectAppAtIndex(row - 1);
        // The app is already selected at this point, so the handler this sets off finds no change
        // in selectApp and posts no second notification.
        m_tableview->selectRow(int(row - 1));
    }
}

void PVLAppListVC::deleteSelectedAppFromList()
{
    // The context menu's delete also spares the Finder. It does not save by itself; the save
    // follows from handleDataModelChange, which reacts to the deleted row.
    APP* app = m_selectedApp;
    pvl::ObjectContext* c = context();
    if (app && c && !isGlobalApp(app) &&
        app->bundleIdentifier().compare(QLatin1String(kFinderIdentifier), Qt::CaseInsensitive) != 0 &&
        confirmDeletingAppWithTriggers(app))
        c->deleteObject(app);
    fetchAppsAndRemoveDuplicates();
}

void PVLAppListVC::handleDataModelChange(const pvl::ObjectsDidChange& changes)
{
    // Changes to other entities give an empty name and are ignored, so editing triggers does not
    // rebuild the list.
    const auto firstOf = [](const QList<pvl::ManagedObject*>& objects) -> QString {
        for (const pvl::ManagedObject* o : objects)
            if (o->entity().name() == QLatin1String("APP") || o->entity().name() == QLatin1String("Preset"))
                return o->entity().name();
        return {};
    };
    // Deletions are looked at first, and a change that holds both deletions and insertions takes
    // this branch alone.
    if (const QString deleted = firstOf(changes.deleted); !deleted.isEmpty()) {
        const bool preset = deleted == QLatin1String("Preset");
        // The work is delayed so that it runs outside the store's change notification. It saves
        // first, then fetches, and a deleted preset makes the delegate change the store at the
        // end.
        after(kModelChangeDelay, [preset](PVLAppListVC& self) {
            PivolanAppDelegate* delegate = appDelegate();
            if (delegate)
                delegate->saveAction();
            self.fetchAppsAndRemoveDuplicates();
            if (preset && delegate)
                delegate->changeStore();
        });
        return;
    }
    if (const QString inserted = firstOf(changes.inserted); !inserted.isEmpty()) {
        const bool preset = inserted == QLatin1String("Preset");
        // Unlike the branch for deletions this one does not save; for apps added through this list
        // appInserted does that.
        after(kModelChangeDelay, [preset](PVLAppListVC& self) {
            self.fetchAppsAndRemoveDuplicates();
            if (preset)
                if (PivolanAppDelegate* delegate = appDelegate())
                    delegate->changeStore();
        });
    }
}

// ---- collapse, background, icon, keyboard

void PVLAppListVC::adaptToCollapsedState()
{
    const bool small = collapsed();
    m_collapseButton->setText(small ? QStringLiteral(">>>") : QStringLiteral("<<<"));
    m_tableview->setColumnWidth(0, small ? kCollapsedColumnWidth : kExpandedColumnWidth);
    // The state is stored so that collapseIfNecessary can restore it when the list is next
    // attached to a window.
    pvl::UserDefaults::standard().setBool(QLatin1String(kCollapsedKey), small);
    // The rows have to be rebuilt, because a cell is made small or with a name label once and does
    // not change afterwards.
    reloadTableViewKeepingSelection();
    if (PVLRootPreferencesWC* root = rootWC())
        root->setLastSelectedTableViewLevel(0);
    m_tableview->setFocus();
    m_tableview->show();
    updateForSelection();
}

void PVLAppListVC::collapse()
{
    // The table is hidden while the column changes its width; adaptToCollapsedState shows it again
    // after the delay, even when there was no structure controller to toggle.
    m_tableview->hide();
    if (PVLRootPreferencesWC* root = rootWC())
        if (PVLMainUIStructureVC* structure = root->mainUIStructureVC())
            structure->toggleAppListCollapse();
    after(kCollapseDelay, [](PVLAppListVC& self) { self.adaptToCollapsedState(); });
}

void PVLAppListVC::collapseIfNecessary()
{
    // An expanded list needs nothing here, since that is how the constructor builds it.
    if (pvl::UserDefaults::standard().boolForKey(QLatin1String(kCollapsedKey)))
        adaptToCollapsedState();
}

void PVLAppListVC::userDefaultsChanged()
{
    // Widgets may be touched on the main thread alone, so the update is posted there whatever
    // thread reports the change.
    pvl::MainThread::post([alive = std::weak_ptr<bool>(m_alive), self = this] {
        if (alive.expired())
            return;
        const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
        const QByteArray data = defaults.dataForKey(QStringLiteral("PVLCustomSideBarBackground"));
        bool ok = false;
        // With no data stored, ok stays false and the custom background is hidden.
        const QVariant colour = data.isEmpty() ? QVariant() : pvl::Archive::unarchiveObjectWithData(data, &ok);
        QWidget* view = self->m_customBackgroundView;
        // The background shows when the data decodes to a valid colour and the colour mode is not
        // 0; if one of these fails, the view is hidden.
        if (ok && colour.canConvert<QColor>() && colour.value<QColor>().isValid() &&
            defaults.integerForKey(QStringLiteral("PVLNewUISidebarColorMode")) != 0) {
            view->setGeometry(self->rect());
            view->setAutoFillBackground(true);
            QPalette p = view->palette();
            p.setColor(QPalette::Window, colour.value<QColor>());
            view->setPalette(p);
            view->show();
            view->lower();
        } else {
            view->hide();
        }
    });
}

void PVLAppListVC::saveAppIcon()
{
    pvl::SavePanelRequest panel;
    panel.fileName = QStringLiteral("icon.png");
    pvl::desktop().beginSavePanel(
        panel, [alive = std::weak_ptr<bool>(m_alive), self = this](const pvl::SavePanelResponse& r) {
            // The app selected when the panel answers is the one that counts, not the one selected
            // when it opened. Without icon data nothing is written.
            if (alive.expired() || !r.ok || !self->m_selectedApp || self->m_selectedApp->iconData().isEmpty())
                return;
            QImage image = QImage::fromData(self->m_selectedApp->iconData());
            if (image.isNull())
                return;
            // The chosen suffix is replaced by png: "/tmp/a.b.jpg" is saved as "/tmp/a.b.png", and
            // "/tmp/icon" as "/tmp/icon.png".
            const QFileInfo chosen(r.path);
            PVLImageHelpers::saveAsImageType(
                image, PVLImageHelpers::PVLBitmapImageFileType::PNG, false,
                QStringLiteral("%1/%2.png").arg(chosen.absolutePath(), chosen.completeBaseName()));
        });
}

void PVLAppListVC::moveRight()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    // Level 1 is recorded before the focus moves, and also when the column turns out to have no
    // view to focus.
    root->setLastSelectedTableViewLevel(1);
    if (outlineModeEnabled()) {
        if (PVLOutlineColumn* outline = root->outline())
            if (QWidget* view = outline->outlineView())
                view->setFocus();
    } else if (PVLLevel1Column* level1 = root->level1()) {
        if (QWidget* table = level1->tableView())
            table->setFocus();
    }
}
