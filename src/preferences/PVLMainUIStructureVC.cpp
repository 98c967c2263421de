/*
 * Builds the content of the preferences window and switches it between two split controllers that
 * are both created in the constructor and kept alive from then on. A switch runs in two halves.
 * enableOutlineView or enableColumnView records the mode, offers the root the matching
 * configuration column and puts the view into the content layout; finishModeSwitch follows
 * kModeSwitchDelay later, sets both visibilities and has the form reloaded. The constructor
 * schedules the first switch itself, so until kModeChoiceDelay has passed neither view shows.
 * Delayed callbacks hold a QPointer, since the widget may be gone when they fire.
 */
#include "preferences/PVLMainUIStructureVC.h"

#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLMainSplitViewController.h"
#include "preferences/PVLOutlineModeSplitController.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLWindowFormService.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString kNewPreferences = QStringLiteral("NewPreferences");
const QString kLastViewMode = QStringLiteral("PVLLastViewMode");

// Puts the scene's controller into area, filling it.
void fill(QWidget* area, const char* identifier)
{
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    // An identifier that yields no widget leaves the area empty but with its layout and object
    // name in place.
    if (auto* w = qobject_cast<QWidget*>(PVLInterfaceFiles::shared().instantiateControllerWithIdentifier(
            kNewPreferences, QLatin1String(identifier), area)))
        layout->addWidget(w);
}

} // namespace

PVLMainUIStructureVC::PVLMainUIStructureVC(QWidget* parent) : PVLPreferencesBaseVC(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_topMenuView = new QWidget(this);
    m_topMenuView->setObjectName(QStringLiteral("topMenuView"));
    fill(m_topMenuView, "PVLTopMenuVC");
    outer->addWidget(m_topMenuView);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_leftAppSelectionView = new QWidget(this);
    m_leftAppSelectionView->setObjectName(QStringLiteral("leftAppSelectionView"));
    fill(m_leftAppSelectionView, "PVLAppListVC");
    row->addWidget(m_leftAppSelectionView);
    m_mainContentView = new QWidget(this);
    m_mainContentView->setObjectName(QStringLiteral("mainContentView"));
    auto* content = new QVBoxLayout(m_mainContentView);
    content->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 hands the content area the width the app list does not fix: in a row 1000 wide,
    // 815 beside the expanded list and 935 beside the collapsed one.
    row->addWidget(m_mainContentView, 1);
    outer->addLayout(row, 1);
    setAppListWidth(kAppListExpandedWidth);

    // viewDidLoad: both split controllers, the mode 0.3 s later, the app list at once.
    m_columnViewController =
        qobject_cast<PVLMainSplitViewController*>(PVLInterfaceFiles::shared().instantiateControllerWithIdentifier(
            kNewPreferences, QStringLiteral("MainSplitViewController"), m_mainContentView));
    m_outlineViewController =
        qobject_cast<PVLOutlineModeSplitController*>(PVLInterfaceFiles::shared().instantiateControllerWithIdentifier(
            kNewPreferences, QStringLiteral("OutlineSplitViewController"), m_mainContentView));
    // Neither view is in the content layout yet. An explicit hide also holds when the parent is
    // shown later, so only finishModeSwitch brings one of them up.
    for (QWidget* w : {static_cast<QWidget*>(m_columnViewController), static_cast<QWidget*>(m_outlineViewController)})
        if (w)
            w->hide();
    pvl::clock().callAfter(kModeChoiceDelay, [self = QPointer<PVLMainUIStructureVC>(this)] {
        if (!self)
            return;
        // enableOutlineView stores 2 and enableColumnView 1; a value of 1 or less leads to column
        // mode.
        if (pvl::UserDefaults::standard().integerForKey(kLastViewMode) > 1)
            self->enableOutlineView();
        else
            self->enableColumnView();
    });
    if (pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLAppListCollapsed"))) {
        // Flag and width are set together, so the first toggle after a collapsed start clears the
        // flag and widens the list from 65 to 185.
        m_appListCollapsed = true;
        setAppListWidth(kAppListCollapsedWidth);
    }
}

PVLMainUIStructureVC::~PVLMainUIStructureVC() = default;

int PVLMainUIStructureVC::appListWidth() const
{
    // setFixedWidth makes minimum and maximum equal, so the maximum is the width last set, even
    // before the layout has applied it.
    return m_leftAppSelectionView->maximumWidth();
}

void PVLMainUIStructureVC::setAppListWidth(int width)
{
    m_leftAppSelectionView->setFixedWidth(width);
}

void PVLMainUIStructureVC::toggleAppListCollapse()
{
    m_appListCollapsed = !m_appListCollapsed;
    setAppListWidth(m_appListCollapsed ? kAppListCollapsedWidth : kAppListExpandedWidth);
}

PVLConfigurationVC* PVLMainUIStructureVC::configurationOfCurrentMode() const
{
    // Null when the mode's split controller could not be created or its configuration pane is not
    // a PVLConfigurationVC.
    if (m_outlineModeEnabled)
        return m_outlineViewController ? m_outlineViewController->configurationItem() : nullptr;
    return m_columnViewController ? m_columnViewController->configurationItem() : nullptr;
}

void PVLMainUIStructureVC::setOutlineConfigurationCollapsed(bool collapsed)
{
    if (m_outlineViewController)
        m_outlineViewController->setConfigurationCollapsed(collapsed);
}

void PVLMainUIStructureVC::showContent(QWidget* content)
{
    QLayout* layout = m_mainContentView->layout();
    // Deleting a layout item does not delete its widget, so the view taken out survives and can be
    // put back at the next switch.
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    if (content)
        layout->addWidget(content);
}

void PVLMainUIStructureVC::finishModeSwitch(bool outline)
{
    // Both visibilities are set outright rather than toggled. Two quick switches leave two
    // callbacks waiting, each with its own mode, and the one belonging to the later switch has the
    // last word.
    if (m_outlineViewController)
        m_outlineViewController->setVisible(outline);
    if (m_columnViewController)
        m_columnViewController->setVisible(!outline);
    if (PVLRootPreferencesWC* root = rootWC()) {
        root->focusRoot(nullptr);
        // The selected trigger may be the same as before while the configuration column is another
        // one, so the load is forced.
        if (PVLWindowFormService* service = root->windowFormService())
            service->loadConfigurationForCurrentSelectionForceReload(true);
    }
}

void PVLMainUIStructureVC::enableOutlineView()
{
    m_outlineModeEnabled = true;
    pvl::UserDefaults::standard().setInteger(kLastViewMode, 2);
    PVLRootPreferencesWC* root = rootWC();
    // While the configuration is undocked, the root keeps the controller it has, and the switch
    // does not replace it.
    if (root && !root->undockedConfigWC() && m_outlineViewController)
        root->setPVLConfigurationVC(m_outlineViewController->configurationItem());
    showContent(m_outlineViewController);
    pvl::clock().callAfter(kModeSwitchDelay, [self = QPointer<PVLMainUIStructureVC>(this)] {
        if (!self)
            return;
        self->finishModeSwitch(true);
        // The outline answers this by taking the focus and refreshing its rows, so it is posted
        // once finishModeSwitch has made the outline visible.
        pvl::NotificationCenter::defaultCenter().post(
            QLatin1String(PVLPreferencesNotifications::kSelectedTriggerTypeChanged));
    });
}

void PVLMainUIStructureVC::enableColumnView()
{
    // Cleared before the notification below goes out, so an observer that asks for the mode
    // already gets column mode.
    m_outlineModeEnabled = false;
    pvl::UserDefaults::standard().setInteger(kLastViewMode, 1);
    PVLRootPreferencesWC* root = rootWC();
    if (root && !root->undockedConfigWC() && m_columnViewController)
        root->setPVLConfigurationVC(m_columnViewController->configurationItem());
    showContent(m_columnViewController);
    // Column mode tells the lists at once; outline mode after its delay.
    pvl::NotificationCenter::defaultCenter().post(
        QLatin1String(PVLPreferencesNotifications::kSelectedTriggerTypeChanged));
    pvl::clock().callAfter(kModeSwitchDelay, [self = QPointer<PVLMainUIStructureVC>(this)] {
        if (self)
            self->finishModeSwitch(false);
    });
}
