#include "preferences/PVLConfigurationVC.h"

#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The pink of the reset button's highlighted state.
const QColor kResetPink = QColor::fromRgbF(1.0, 0.469, 0.616);

} // namespace

PVLConfigurationVC::PVLConfigurationVC(QWidget* parent) : PVLPreferencesBaseVC(parent)
{
    setObjectName(QStringLiteral("PVLConfigurationVC"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("iconView"));
    m_icon->hide();
    header->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    texts->addWidget(m_title);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("detailLabel"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->hide();
    texts->addWidget(m_detail);
    header->addLayout(texts, 1);
    m_reset = new QPushButton(pvl::localizedString("Reset"), this);
    m_reset->setObjectName(QStringLiteral("resetButton"));
    m_reset->hide();
    header->addWidget(m_reset);
    m_save = new QPushButton(pvl::localizedString("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->hide();
    header->addWidget(m_save);
    outer->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsView = new QWidget(scroll);
    m_rowsView->setObjectName(QStringLiteral("rowsView"));
    m_rows = new QVBoxLayout(m_rowsView);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->addStretch(1);
    scroll->setWidget(m_rowsView);
    outer->addWidget(scroll, 1);

    connect(m_save, &QPushButton::clicked, this, [this] { saveChanges(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { resetChanges(); });

    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_activateObserver = pvl::ScopedObserver(
        center, center.addObserver(QLatin1String(PVLPreferencesNotifications::kActivateFirstFocus), nullptr,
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
    m_pendingBuild.cancel();
}

PVLWindowFormService* PVLConfigurationVC::formService() const
{
    PVLRootPreferencesWC* root = rootWC();
    return root ? root->windowFormService() : nullptr;
}

void PVLConfigurationVC::activeFormChanged(const PVLFormDescription&)
{
    // Every value load and visibility evaluation asks for a build: build once per burst.
    m_pendingBuild.cancel();
    m_pendingBuild = pvl::clock().callAfter(kRebuildDelay, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock())
            rebuildForm();
    });
}

void PVLConfigurationVC::clearRows()
{
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_firstFocusView = nullptr;
}

void PVLConfigurationVC::rebuildForm()
{
    m_pendingBuild.cancel();
    ++m_buildCount;
    const PVLFormHeader header = formService() ? formService()->currentFormHeader() : PVLFormHeader();
    if (header.hasTitle)
        m_title->setText(header.title);
    m_detail->setText(header.detailTitle);
    m_detail->setVisible(!header.detailTitle.isEmpty() && !saveButtonsVisible());
    m_icon->setProperty("imageName", header.imageName);
    m_icon->setProperty("imageIsTemplate", header.imageIsTemplate);
    m_icon->setVisible(!header.imageName.isEmpty());

    clearRows();
    QList<QWidget*> rows;
    if (const auto& make = PVLPreferencesEnvironment::shared().makeFormRows)
        rows = make(*this);
    int index = 0;
    for (QWidget* row : rows)
        if (row)
            m_rows->insertWidget(index++, row);

    // The key-view loop follows the rows; the window refuses focus moves meanwhile.
    m_recalculatingKeyViewLoop = true;
    QWidget* previous = nullptr;
    for (QWidget* row : rows) {
        if (!row || row->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, row);
        previous = row;
    }
    m_recalculatingKeyViewLoop = false;

    if (m_doubleClickAfterLoading) {
        PVLRootPreferencesWC* root = rootWC();
        Gesture* selected = root ? root->selectedOverallTrigger() : nullptr;
        const QString uuid = selected ? selected->uniqueIdentifier() : QString();
        if (uuid != m_skipDoubleClickUUID) {
            m_doubleClickAfterLoading = false;
            m_skipDoubleClickUUID.clear();
            pvl::clock().callAfter(kDoubleClickDelay, [this, alive = std::weak_ptr<bool>(m_alive)] {
                if (!alive.lock())
                    return;
                m_doubleClickActivate = true;
                focusFirstRelevant();
            });
        }
    }
}

void PVLConfigurationVC::focusFirstRelevant()
{
    const bool activate = m_doubleClickActivate;
    m_doubleClickActivate = false;
    if (!window() || !window()->isActiveWindow())
        return;
    PVLRootPreferencesWC* root = rootWC();
    QWidget* target = window();
    if (root && root->undockedConfigWC() && root->undockedConfigWC()->configurationVC())
        target = root->undockedConfigWC()->configurationVC()->window();
    target->raise();
    target->activateWindow();
    if (!m_firstFocusView)
        return;
    m_firstFocusView->setFocus(Qt::OtherFocusReason);
    m_currentKeyView = m_firstFocusView;
    if (!activate)
        return;
    // A shortcut recorder starts recording; anything else is clicked (a selector opens
    // its popover, a button is pressed).
    if (m_firstFocusView->metaObject()->indexOfMethod("startRecording()") >= 0)
        QMetaObject::invokeMethod(m_firstFocusView, "startRecording");
    else if (auto* button = qobject_cast<QAbstractButton*>(m_firstFocusView.data()))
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
    m_title->hide();
    m_detail->hide();
}

void PVLConfigurationVC::hideSaveButtons()
{
    if (m_save->isHidden())
        return;
    m_save->hide();
    m_reset->hide();
    m_title->show();
    m_detail->setVisible(!m_detail->text().isEmpty());
}

void PVLConfigurationVC::focusSelfNextTurn()
{
    pvl::clock().callAfter(0, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock())
            setFocus(Qt::OtherFocusReason);
    });
}

void PVLConfigurationVC::saveChanges()
{
    if (PVLWindowFormService* service = formService())
        service->save();
    hideSaveButtons();
    focusSelfNextTurn();
}

void PVLConfigurationVC::resetChanges()
{
    if (PVLWindowFormService* service = formService())
        service->reset();
    hideSaveButtons();
    focusSelfNextTurn();
}

void PVLConfigurationVC::moveLeft()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    PVLMainUIStructureVC* structure = root->mainUIStructureVC();
    if (structure && structure->outlineModeEnabled()) {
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

void PVLConfigurationVC::updateAppearance(const pvl::Notification&)
{
    PVLRootPreferencesWC* root = rootWC();
    m_dark = pvl::PVLData::isDarkMode(root && root->window() ? &root->window()->palette() : &palette());
    applyAppearance();
    // The cells take the new appearance by being built again.
    if (PVLWindowFormService* service = formService())
        service->loadConfigurationForCurrentSelectionForceReload(true);
}

void PVLConfigurationVC::applyAppearance()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, m_dark ? QColor::fromRgbF(0.1, 0.1, 0.1, 1.0) : QColor::fromRgbF(1.0, 1.0, 1.0, 0.6));
    setPalette(p);
    const QString accent = palette().color(QPalette::Highlight).name();
    if (m_dark) {
        m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid white; color: white; }"
                                             "QPushButton:pressed { background: white; border-color: %1; color: %1; }")
                                  .arg(accent));
        m_reset->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid grey; color: black; }"
                                              "QPushButton:pressed { background: %1; border-color: white; color: white; }")
                                   .arg(kResetPink.name()));
    } else {
        m_save->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; color: %1; }"
                                             "QPushButton:pressed { background: %1; border-color: white; color: white; }")
                                  .arg(accent));
        m_reset->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid grey; color: grey; }"
                                              "QPushButton:pressed { background: white; border-color: %1; color: %1; }")
                                   .arg(kResetPink.name()));
    }
    update();
}
