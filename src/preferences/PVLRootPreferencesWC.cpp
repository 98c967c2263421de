// The root window controller: its window and menu bar, the column controllers registered
// by class name, the shared selection, adding and groups per focus, the focus between the
// columns and the undocked configuration column.

#include "preferences/PVLRootPreferencesWC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLInputEngines.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLMainSplitViewController.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLNewPreferencesWindow.h"
#include "preferences/PVLPopoutWindow.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLSavedFrames.h"
#include "preferences/PVLUndockedConfigWC.h"

#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>

namespace {

const QString kNewPreferences = QStringLiteral("NewPreferences");
// The frame the window has when none was stored.
const QRect kDesignedFrame(120, 80, 1180, 720);

// A dynamic_cast can cross from the QObject side of a controller to a role interface that is not
// itself a QObject. The result is null for a null controller and for one without that role.
template <class Role> Role* roleOf(QObject* controller)
{
    return dynamic_cast<Role*>(controller);
}

// The available geometry leaves out the areas reserved for panels and docks. A stored window frame
// is read against these rectangles.
QList<QRect> screenAreas()
{
    QList<QRect> out;
    for (const QScreen* s : QGuiApplication::screens())
        out << s->availableGeometry();
    return out;
}

} // namespace

// The order matters: the designed frame is set first so that awakeFromNib() can replace it with a
// stored one, the form service exists before the structure is created, and windowDidLoad()
// announces the window once its content is in place.
PVLRootPreferencesWC::PVLRootPreferencesWC(QObject* parent) : QObject(parent)
{
    m_window = new PVLNewPreferencesWindow;
    m_window->setController(this);
    m_window->openAt(kDesignedFrame);
    awakeFromNib();
    // The window's content: the structure with its columns.
    auto* structure = qobject_cast<QWidget*>(PVLInterfaceFiles::shared().instantiateControllerWithIdentifier(
        kNewPreferences, QStringLiteral("PVLMainUIStructureVC"), m_window));
    if (structure)
        m_window->setCentralWidget(structure);
    windowDidLoad();
}

PVLRootPreferencesWC::~PVLRootPreferencesWC()
{
    *m_alive = false;
    // The observers' callbacks hold a plain this pointer, so they go before anything they could
    // reach.
    m_appearanceObserver.reset();
    m_showSettingsObserver.reset();
    // The column of an undocked window observes the notification centre: the window
    // does not outlive this root, even when its deferred deletion has not come yet.
    for (const QPointer<PVLUndockedConfigWC>& w : {m_undockedConfigWC, m_dockedBackConfigWC})
        delete w.data();
    // The subsidiary windows live as long as the window that opened them.
    for (const QPointer<QObject>& w : {m_settingsWC, m_aboutWC, m_usageWC})
        delete w.data();
    m_columns.clear();
    m_formService.reset();
    delete m_window.data();
    PVLLog("NEWUI", "deallocating Window controller");
}

// The pointer must have been posted as a QObject, since a cast back from void does not adjust the
// address. Null gives null.
PVLRootPreferencesWC* PVLRootPreferencesWC::fromNotificationObject(const void* object)
{
    // Only the root window controller posts the window's load and resize, as a QObject.
    return qobject_cast<PVLRootPreferencesWC*>(const_cast<QObject*>(static_cast<const QObject*>(object)));
}

// Runs fn later unless the controller has been destroyed by then. Both tests count: the lock fails
// once the flag is freed, and the flag itself is false from the start of the destructor. Closing
// the window does not cancel the call, so a function that cares must look at m_closed itself.
void PVLRootPreferencesWC::after(double delay, std::function<void(PVLRootPreferencesWC&)> fn)
{
    pvl::clock().callAfter(delay, [alive = std::weak_ptr<bool>(m_alive), self = this, fn = std::move(fn)] {
        const auto a = alive.lock();
        if (a && *a)
            fn(*self);
    });
}

// ---- column controllers

const QStringList& PVLRootPreferencesWC::columnControllerNames()
{
    // The keys of m_columns. They must equal the class names exactly, because
    // registerColumnController() compares them with the meta-object's names.
    static const QStringList names{
        QStringLiteral("PVLMainSplitViewController"),
        QStringLiteral("PVLMainUIStructureVC"),
        QStringLiteral("PVLOutlineModeVC"),
        QStringLiteral("PVLAppListVC"),
        QStringLiteral("PVLLevel1VC"),
        QStringLiteral("PVLLevel2VC"),
        QStringLiteral("PVLLevel3VC"),
        QStringLiteral("PVLConfigurationVC"),
        QStringLiteral("PVLTopMenuVC"),
    };
    return names;
}

QString PVLRootPreferencesWC::registerColumnController(QObject* controller)
{
    // A stand-in or a subclass registers under the nearest class name that is a column
    // property.
    for (const QMetaObject* m = controller ? controller->metaObject() : nullptr; m; m = m->superClass()) {
        // For a subclass of PVLLevel1VC the first name is not in the list, the next one up is, and
        // the object registers as PVLLevel1VC. A null controller or a class without a listed
        // ancestor gives an empty string.
        const QString name = QString::fromLatin1(m->className());
        if (setColumnController(name, controller))
            return name;
    }
    return {};
}

bool PVLRootPreferencesWC::setColumnController(const QString& name, QObject* controller)
{
    if (!columnControllerNames().contains(name))
        return false;
    // A later controller replaces the earlier one under the same name; undocking and docking rely
    // on this for the configuration column.
    m_columns.insert(name, controller);
    return true;
}

QObject* PVLRootPreferencesWC::columnController(const QString& name) const
{
    return m_columns.value(name);
}

// Null when nothing is registered and also when the registered object is of another class, which
// setColumnController() does not check. Callers therefore test the result each time.
PVLMainSplitViewController* PVLRootPreferencesWC::mainSplitViewController() const
{
    return qobject_cast<PVLMainSplitViewController*>(columnController(QStringLiteral("PVLMainSplitViewController")));
}

PVLMainUIStructureVC* PVLRootPreferencesWC::mainUIStructureVC() const
{
    return qobject_cast<PVLMainUIStructureVC*>(columnController(QStringLiteral("PVLMainUIStructureVC")));
}

bool PVLRootPreferencesWC::outlineModeEnabled() const
{
    const PVLMainUIStructureVC* structure = mainUIStructureVC();
    return structure && structure->outlineModeEnabled();
}

PVLConfigurationVC* PVLRootPreferencesWC::configurationVC() const
{
    return qobject_cast<PVLConfigurationVC*>(columnController(QStringLiteral("PVLConfigurationVC")));
}

void PVLRootPreferencesWC::setPVLConfigurationVC(PVLConfigurationVC* controller)
{
    setColumnController(QStringLiteral("PVLConfigurationVC"), controller);
}

// This getter and the following ones ask for a role and not for a class, so an object of another
// class can serve as the column if it implements the role.
PVLAppListColumn* PVLRootPreferencesWC::appList() const
{
    return roleOf<PVLAppListColumn>(columnController(QStringLiteral("PVLAppListVC")));
}

PVLTopMenuColumn* PVLRootPreferencesWC::topMenu() const
{
    return roleOf<PVLTopMenuColumn>(columnController(QStringLiteral("PVLTopMenuVC")));
}

PVLLevel1Column* PVLRootPreferencesWC::level1() const
{
    return roleOf<PVLLevel1Column>(columnController(QStringLiteral("PVLLevel1VC")));
}

PVLLevel2Column* PVLRootPreferencesWC::level2() const
{
    return roleOf<PVLLevel2Column>(columnController(QStringLiteral("PVLLevel2VC")));
}

PVLLevel3Column* PVLRootPreferencesWC::level3() const
{
    return roleOf<PVLLevel3Column>(columnController(QStringLiteral("PVLLevel3VC")));
}

PVLOutlineColumn* PVLRootPreferencesWC::outline() const
{
    return roleOf<PVLOutlineColumn>(columnController(QStringLiteral("PVLOutlineModeVC")));
}

// ---- selection

void PVLRootPreferencesWC::setSelectedOverallTrigger(Gesture* trigger)
{
    // Stored before the post, so an observer that asks this controller already gets the new
    // trigger.
    m_selectedOverallTrigger = trigger;
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kSelectedTriggerChanged),
                                                  trigger);
}

void PVLRootPreferencesWC::setSelectedAction(Gesture* action)
{
    // Shares its notification with setSelectedOverallTrigger(), so observers that need to know
    // which selection moved must compare the posted object with the two stored ones.
    m_selectedAction = action;
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kSelectedTriggerChanged),
                                                  action);
}

// ---- adding, per focus

namespace {
bool outlineMode(const PVLRootPreferencesWC& root)
{
    const PVLMainUIStructureVC* structure = root.mainUIStructureVC();
    return structure && structure->outlineModeEnabled();
}
} // namespace

// Adds a trigger whatever column has the focus: level 2 adds to the open group, while every other
// level, including the action list's 3, falls through to the level 1 list. Outline mode adds a
// root trigger.
void PVLRootPreferencesWC::addNewTrigger()
{
    if (outlineMode(*this)) {
        if (PVLOutlineColumn* o = outline())
            o->addNewRootTrigger(nullptr);
    } else if (m_lastSelectedTableViewLevel == 2) {
        if (PVLLevel2Column* l = level2())
            l->addTriggerToGroup(this);
    } else if (PVLLevel1Column* l = level1()) {
        l->addNewTrigger(this);
    }
}

void PVLRootPreferencesWC::addNew()
{
    if (outlineMode(*this)) {
        if (PVLOutlineColumn* o = outline())
            o->addNewRootTrigger(nullptr);
        return;
    }
    // Unlike addNewTrigger(), this follows the focus exactly, so level 3 adds an action. Level 0,
    // set by a click in the app table, adds nothing.
    switch (m_lastSelectedTableViewLevel) {
    case 1:
        if (PVLLevel1Column* l = level1())
            l->addNewTrigger(this);
        break;
    case 2:
        if (PVLLevel2Column* l = level2())
            l->addTriggerToGroup(this);
        break;
    case 3:
        if (PVLLevel3Column* l = level3())
            l->addAction(this);
        break;
    default:
        break;
    }
}

void PVLRootPreferencesWC::addNewAction()
{
    if (outlineMode(*this)) {
        // Set before either branch below, because focusAction() goes on to make the outline reload
        // the form.
        if (PVLConfigurationVC* c = configurationVC())
            c->setTriggerDoubleClickActionAfterLoading(true);
        // A trigger without an action gets its first one through the focused action cell; one that
        // already has an action gets a further one attached.
        if (!pvl::PVLData::triggerHasActionConfigured(m_selectedOverallTrigger))
            focusAction(nullptr);
        else if (PVLOutlineColumn* o = outline())
            o->attachAdditionalAction(nullptr);
        return;
    }
    if (PVLLevel3Column* l = level3())
        l->addAction(this);
}

void PVLRootPreferencesWC::openSelectedGroup()
{
    if (outlineMode(*this)) {
        if (PVLOutlineColumn* o = outline())
            o->expandSelectedItem();
    } else if (PVLLevel1Column* l = level1()) {
        // Outside outline mode, opening a group is the level 1 list's double-click action on its
        // selection.
        l->doubleClickAction();
    }
}

void PVLRootPreferencesWC::closeOpenGroup()
{
    if (outlineMode(*this)) {
        if (PVLOutlineColumn* o = outline())
            o->collapseSelectedItem();
    } else if (PVLLevel2Column* l = level2()) {
        l->goBack(nullptr);
    }
}

// ---- focus

void PVLRootPreferencesWC::focusRoot(QObject*)
{
    // Also ends the chain of retries below once the window has closed.
    if (m_closed)
        return;
    // Without a top menu the mode is derived from the structure: 2 for the outline and 1 for the
    // columns. A mode above 2 finds no target and leaves the focus alone.
    const qint64 mode = topMenu() ? topMenu()->viewMode() : (outlineMode(*this) ? 2 : 1);
    QWidget* target = nullptr;
    if (mode == 2)
        target = outline() ? outline()->outlineView() : nullptr;
    else if (mode <= 1)
        target = level1() ? level1()->tableView() : nullptr;
    // A list that does not exist has nothing to focus; one not yet shown in its window
    // is tried again shortly, for as long as the window is open.
    if (!target)
        return;
    if (!target->isVisible()) {
        // Each retry starts from the top, so a change of mode in the meantime picks the other
        // list. Going through after() also stops the retries when the controller is destroyed.
        after(kFocusRetryDelay, [](PVLRootPreferencesWC& self) { self.focusRoot(nullptr); });
        return;
    }
    target->setFocus(Qt::OtherFocusReason);
}

void PVLRootPreferencesWC::focusAction(QObject*)
{
    // Makes a following addNew() add an action, even when there is no level 3 column to take the
    // focus.
    m_lastSelectedTableViewLevel = 3;
    if (outlineMode(*this)) {
        if (PVLOutlineColumn* o = outline()) {
            // Set before the cell and the form are reloaded, so that both reloads work with the
            // new column.
            o->setLastClickedColumn(2);
            o->reloadSelectedCell();
            o->reloadFormConfigIfNecessary(true);
        }
    } else if (PVLLevel3Column* l = level3()) {
        if (PVLPreferencesTableView* table = l->tableView())
            table->setFocus(Qt::OtherFocusReason);
    }
}

void PVLRootPreferencesWC::focusConfiguration(QObject*)
{
    PVLConfigurationVC* c = configurationVC();
    QWidget* view = c ? c->currentKeyView() : nullptr;
    if (!view)
        return;
    // The view's own window is activated and not m_window, because the configuration may be in the
    // undocked window.
    view->window()->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
}

// ---- configuration column

void PVLRootPreferencesWC::setWindowWidth(double width)
{
    // The top left corner and the height stay; a fractional width is cut to whole pixels.
    const QRect f = m_window->geometry();
    m_window->setFrameByProgram(QRect(f.topLeft(), QSize(int(width), f.height())));
}

// Works as a toggle: with an undocked window present it docks the configuration back, otherwise it
// moves it out.
void PVLRootPreferencesWC::undockConfiguration()
{
    if (m_undockedConfigWC) {
        m_undockedConfigWC->closeWithoutDocking();
        dockBack();
    } else {
        const QRect f = m_window->geometry();
        const int configWidth = configurationVC() ? configurationVC()->width() : 0;
        // The window gives up the space of the column that leaves: at 1180 wide with a 400 wide
        // configuration it shrinks to 780, but not below kMinimumWidth.
        double width = f.width() - configWidth;
        if (width <= kMinimumWidth)
            width = kMinimumWidth;
        // Taken before the window shrinks, so that dockBack() can return to the full width.
        m_previousConfigFrame = QRectF(f);
        setWindowWidth(width);
        m_undockedConfigWC =
            qobject_cast<PVLUndockedConfigWC*>(PVLInterfaceFiles::shared().instantiateControllerWithIdentifier(
                kNewPreferences, QStringLiteral("PVLUndockedConfig")));
        if (m_undockedConfigWC) {
            // Reads the geometry again, so the undocked window gets the frame after shrinking and
            // not the one in f.
            m_undockedConfigWC->setParentWindowFrame(m_window->geometry());
            m_undockedConfigWC->setRootWC(this);
            m_undockedConfigWC->showWindow();
        }
        if (PVLMainSplitViewController* split = mainSplitViewController())
            split->hideConfigColumn();
        if (PVLMainUIStructureVC* structure = mainUIStructureVC())
            structure->setOutlineConfigurationCollapsed(true);
    }
    // Runs after undocking and after docking back, as both change the room the outline has.
    after(kOutlineRefreshDelay, [](PVLRootPreferencesWC& self) {
        if (PVLOutlineColumn* o = self.outline())
            o->refreshRootTriggers();
    });
    PVLLog("NEWUI", "undocked %1 %2", m_undockedConfigWC != nullptr, m_window->geometry());
}

void PVLRootPreferencesWC::dockBack()
{
    // Zero when nothing was undocked before, in which case the minimum width is used. Only the
    // width is restored; the window stays where it has been moved since.
    const double previous = m_previousConfigFrame.width();
    setWindowWidth(previous <= kMinimumWidth ? kMinimumWidth : previous);
    // Saves pending edits while the undocked column is still the registered one.
    if (m_formService)
        m_formService->saveIfNecessary();
    // Registers the main window's own configuration again under the shared name, so that
    // configurationVC() answers with the docked column from here on.
    if (PVLMainUIStructureVC* structure = mainUIStructureVC())
        if (PVLConfigurationVC* c = structure->configurationOfCurrentMode())
            setPVLConfigurationVC(c);
    if (PVLMainSplitViewController* split = mainSplitViewController())
        split->showConfigColumn(true);
    if (PVLMainUIStructureVC* structure = mainUIStructureVC())
        structure->setOutlineConfigurationCollapsed(false);
    if (m_undockedConfigWC) {
        m_undockedConfigWC->closeWithoutDocking();
        // Deletion is deferred, so a call that came from the undocked window can still return into
        // it. The second pointer keeps the window within the destructor's reach until then.
        m_undockedConfigWC->deleteLater();
        m_dockedBackConfigWC = m_undockedConfigWC;
    }
    m_undockedConfigWC = nullptr;
    // The docked column has just been registered and is given the current form; without a form
    // service it gets an empty description.
    if (PVLConfigurationVC* c = configurationVC())
        c->activeFormChanged(m_formService ? m_formService->currentForm() : PVLFormDescription());
}

void PVLRootPreferencesWC::saveChanges()
{
    if (m_formService)
        m_formService->save();
}

// ---- window life

void PVLRootPreferencesWC::awakeFromNib()
{
    m_lastSelectedTableViewLevel = 1;
    if (m_sortDescriptorsByOrder.isEmpty())
        m_sortDescriptorsByOrder = {pvl::SortDescriptor{QStringLiteral("order"), true}};
    // The factory is optional and the service may therefore stay null, which is why the other
    // methods test it before use.
    const auto& make = PVLPreferencesEnvironment::shared().makeFormService;
    m_formService = make ? make() : nullptr;
    if (m_formService)
        m_formService->setRootWC(this);
    applyStoredFrame();
}

void PVLRootPreferencesWC::applyStoredFrame()
{
    // With no stored frame, or one that cannot be read for the present screens, the window keeps
    // the frame it has.
    const QString stored = pvl::UserDefaults::standard().stringForKey(QLatin1String(kWindowFrameKey));
    if (stored.isEmpty())
        return;
    if (const auto frame = PVLSavedFrames::windowFrameFromString(stored, screenAreas()))
        m_window->openAt(*frame);
    else
        PVLLog("NEWUI", "ignoring the stored window frame %1", stored);
}

void PVLRootPreferencesWC::windowDidLoad()
{
    PVLLog("NEWUI", "window did load %1", QStringLiteral("PVLRootPreferencesWC"));
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    // The lists take the window's context menu when they learn of their window.
    rightClickMenu(m_window)->setObjectName(QStringLiteral("rightClickMenu"));
    // The cast to QObject is what fromNotificationObject() relies on when it turns the pointer
    // back.
    center.post(QLatin1String(PVLPreferencesNotifications::kWindowDidLoad), static_cast<const QObject*>(this));
    pvl::desktop().activateIgnoringOtherApps();
    // Kept as a member because the callback captures this; the destructor resets it together with
    // the observer below before it deletes anything.
    m_appearanceObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(PVLPreferencesNotifications::kAppearanceChanged), nullptr,
                                               [this](const pvl::Notification& n) { updateAppearance(n); }));
    m_showSettingsObserver = pvl::ScopedObserver(
        center,
        center.addObserver(QLatin1String(PVLPreferencesNotifications::kShowSettings), nullptr,
                           [this](const pvl::Notification& n) { showSettingsFromNotification(n); }));
    loadActionIcons();
    loadOtherIcons();
}

// Goes back to the stored frame on each call, whereas makeKeyAndOrderFront() leaves the window
// where it is.
void PVLRootPreferencesWC::showWindow()
{
    applyStoredFrame();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool PVLRootPreferencesWC::isWindowVisible() const
{
    return m_window && m_window->isVisible();
}

void PVLRootPreferencesWC::makeKeyAndOrderFront()
{
    // A minimised window comes back: showing and raising alone leave it iconic.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void PVLRootPreferencesWC::windowDidBecomeKey()
{
    // The flag is cleared whenever the window gives up its main state, so coming back builds the
    // menu again, while moves within the window do not.
    if (!m_menuInstalled)
        createMainMenu();
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    // With a single window there is no other editor whose changes could be missed, so the reload
    // is skipped.
    if (d && d->openPreferencesWindows().size() > 1) {
        // Edits made in another window show here.
        for (PVLTriggerListColumn* list :
             {static_cast<PVLTriggerListColumn*>(level1()), static_cast<PVLTriggerListColumn*>(level2()),
              static_cast<PVLTriggerListColumn*>(level3())})
            if (list)
                list->reloadTableViewKeepingSelection();
        if (PVLOutlineColumn* o = outline())
            o->refreshRootTriggers();
    }
}

void PVLRootPreferencesWC::windowDidEndSheet()
{
    if (!m_menuInstalled)
        createMainMenu();
}

// Only clears the flag; the menu is built anew when the window next becomes key or a sheet ends.
void PVLRootPreferencesWC::restoreMainMenu()
{
    m_menuInstalled = false;
}

void PVLRootPreferencesWC::windowDidResignMain()
{
    // Focus that only moved to the undocked column, a popped-out cell, a popover or panel
    // of its own or the colour panel stays "in" here: the window is still the main one,
    // and a colour chosen in the panel is an edit to save or reset, not saved at once.
    QWidget* key = QApplication::activeWindow();
    // With no active window, as when another application has the focus, the test fails and the
    // steps for leaving run.
    if (key &&
        ((m_undockedConfigWC && key == m_undockedConfigWC.data()) || qobject_cast<PVLPopoutWindow*>(key) ||
         (m_window && m_window->isAncestorOf(key)) || key->windowType() == Qt::Popup || key->windowType() == Qt::Tool ||
         qobject_cast<QColorDialog*>(key)))
        return;
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kResignMainWindow));
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared()) {
        // Ends a shortcut recording in progress in both places, the delegate's flag and the event
        // handler's fetch, so keys typed elsewhere are not taken as a shortcut.
        d->setCurrentlyRecordingShortcutNewUI(false);
        if (PVLEventHandlerEngine* handler = d->eventHandler())
            handler->disableShortcutFetch();
        if (PVLSwitchObserver* tracker = d->switchObserver())
            tracker->unlockApp();
    }
    if (m_formService)
        m_formService->saveIfNecessary();
    restoreMainMenu();
}

void PVLRootPreferencesWC::windowWillClose()
{
    // Set first, so that a pending retry of focusRoot() finds the window closed and gives up.
    m_closed = true;
    restoreMainMenu();
    // Docking back would resize and rearrange a window that is about to go.
    if (m_undockedConfigWC)
        m_undockedConfigWC->closeWithoutDocking();
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared()) {
        if (PVLSwitchObserver* tracker = d->switchObserver())
            tracker->unlockApp();
        // Comes last, because the delegate may let go of this controller in response; nothing here
        // uses it afterwards.
        d->preferencesWillClose(this);
    }
}

void PVLRootPreferencesWC::windowDidEndLiveResize()
{
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kWindowDidResize),
                                                  static_cast<const QObject*>(this));
    const QRect frame = m_window->geometry();
    PVLLog("NEWUI", "window size %1", frame);
    const QScreen* screen = m_window->screen();
    // The frame is stored together with the available area of its screen, or an empty rectangle
    // when there is none. showWindow() and a new controller read it back through
    // applyStoredFrame().
    pvl::UserDefaults::standard().setString(
        QLatin1String(kWindowFrameKey),
        PVLSavedFrames::windowFrameString(frame, screen ? screen->availableGeometry() : QRect()));
}

void PVLRootPreferencesWC::updateAppearance(const pvl::Notification& n)
{
    // The reference is only good during the callback, so the delayed function takes a copy of the
    // notification.
    const pvl::Notification copy = n;
    after(kAppearanceDelay, [copy](PVLRootPreferencesWC& self) {
        for (const char* name :
             {"PVLLevel1VC", "PVLLevel2VC", "PVLLevel3VC", "PVLConfigurationVC", "PVLOutlineModeVC", "PVLAppListVC"})
            if (auto* column = qobject_cast<PVLPreferencesBaseVC*>(self.columnController(QLatin1String(name))))
                column->updateAppearance(copy);
    });
}
