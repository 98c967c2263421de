/*
 * Keeps one status item in step with the user defaults and answers its click with a freshly built
 * menu. A click collects the flags into a PVLStatusMenuState, PVLStatusMenuRows turns that into
 * rows, and fillMenu turns the rows into actions that call the delegate or the snap-area target.
 * Disabled-state updates rewrite m_disableItems, which the next menu reads, and change the icon.
 * Work posted to the main queue holds a QPointer to this object, which may be gone when its turn
 * comes.
 */
#include "app/statusmenu/PVLStatusMenu.h"

#include "app/PVLActionTarget.h"
#include "app/PVLControlTitle.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/statusmenu/PVLStatusBar.h"
#include "app/statusmenu/PVLStatusItem.h"
#include "app/statusmenu/PVLStatusMenuImages.h"
#include "model/PVLData.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/notify/UserNotificationCenter.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// Length of the invisible item that pushes the status icons to its left out of sight.
constexpr double kHiddenIconsLength = 10000;

bool defaultsBool(const char* key)
{
    return pvl::UserDefaults::standard().boolForKey(QLatin1String(key));
}

} // namespace

PVLStatusMenu::PVLStatusMenu(PVLStatusBar& statusBar, const PivolanAppDelegate* appState, QObject* parent)
    : QObject(parent), m_statusBar(statusBar), m_appState(appState)
{ }

PVLStatusMenu::~PVLStatusMenu()
{
    // The bar deletes its items when it dies and the QPointer then turns null, so the test also
    // keeps this from using a bar that went first.
    if (m_statusItem)
        m_statusBar.removeStatusItem(m_statusItem);
}

void PVLStatusMenu::insertOrRemoveMenubarIcon()
{
    QPointer<PVLStatusMenu> self(this);
    pvl::MainThread::post([self] {
        if (self)
            self->insertOrRemoveMenubarIconNow();
    });
}

void PVLStatusMenu::insertOrRemoveMenubarIconNow()
{
    // A new item always replaces the one before it: an item that is not removed stays
    // in the status area as a second icon.
    m_statusBar.removeStatusItem(m_statusItem);
    m_statusItem = nullptr;
    if (!defaultsBool("showicon"))
        return;

    PVLStatusItem* item = m_statusBar.statusItemWithLength(PVLStatusItem::kSquareLength);
    m_statusItem = item;
    const bool updateInstalled = m_appState && m_appState->didInstallNewUpdate();
    item->setImage(updateInstalled ? PVLStatusIconImage::updateNote(pvl::PVLData::isDarkMode())
                                   : PVLStatusIconImage::normal());
    connect(item, &PVLStatusItem::clicked, this, &PVLStatusMenu::menuClick);
    if (defaultsBool("PVLMenubarIconsHidden")) {
        item->setButtonHidden(true);
        item->setLength(kHiddenIconsLength);
    }
    item->setHighlightMode(true);
    item->setToolTip(QStringLiteral("Pivolan"));
    // The offscreen platform draws nothing on a screen, so no status area is expected there and
    // the fallback is skipped.
    if (!QSystemTrayIcon::isSystemTrayAvailable() && QGuiApplication::platformName() != QLatin1String("offscreen"))
        noStatusAreaFallback();
}

void PVLStatusMenu::noStatusAreaFallback()
{
    // A desktop without a status area would leave the program without a face: the user
    // is told once, and the configuration window (which reaches everything the menu
    // does) opens instead.
    if (m_toldNoStatusArea)
        return;
    m_toldNoStatusArea = true;
    pvl::UserNotification note;
    note.title = QStringLiteral("Pivolan runs without a status icon");
    note.informativeText = QStringLiteral(
        "This desktop has no status area (system tray) for Pivolan's icon and menu. The configuration window "
        "opens at start instead; start Pivolan again to open it later.");
    pvl::UserNotificationCenter::defaultCenter().deliverNotification(note);
    if (m_delegateTarget)
        m_delegateTarget->performAction(QStringLiteral("showWindow:"));
}

void PVLStatusMenu::menuClick()
{
    // exec runs its own event loop until the menu closes, and an action run in it may destroy this
    // object; the pointer tells afterwards.
    QPointer<PVLStatusMenu> self(this);
    QMenu* menu = createMenu();
    const QRect iconRect = m_statusItem ? m_statusItem->geometry() : QRect();
    menu->exec(iconRect.isValid() ? iconRect.bottomLeft() : QCursor::pos());
    // The menu was made without a parent, so it is still alive here even if this object is gone,
    // and must be deleted before the early return.
    delete menu;
    if (!self)
        return;
    const bool updateNoteShown =
        (m_appState && m_appState->didInstallNewUpdate()) || defaultsBool("PVLWillInstallUpdateInBackground");
    if (updateNoteShown && m_statusItem)
        m_statusItem->setImage(PVLStatusIconImage::normal());
}

// Copies the flags once, so that a menu is built from one set of values. A null app state makes
// its four flags false; a null context leaves the fields it would fill at their initial values.
PVLStatusMenuState PVLStatusMenu::currentState() const
{
    PVLStatusMenuState s;
    if (m_context) {
        s.secureInput = m_context->secureInputHolder();
        s.clipboardManagerUsed = m_context->clipboardManagerUsed();
    }
    s.runningOnMojave = m_appState && m_appState->runningOnMojave();
    s.runningOnHighSierra = m_appState && m_appState->runningOnHighSierra();
    s.dragPointsEnabled = m_appState && m_appState->dragPointsEnabled();
    s.pvlCurrentlyDisabled = m_appState && m_appState->pvlCurrentlyDisabled();
    s.useNewUI = defaultsBool("PVLUseNewUI");
    // Available means that the delegate answers the toggle, so the row is left out when nothing
    // could carry it out.
    s.touchBarStripAvailable =
        m_delegateTarget && m_delegateTarget->answersAction(QStringLiteral("toggleTouchBarStrip:"));
    s.touchBarStripOn = defaultsBool("PVLTouchBarStripEnabled");
    s.shortVersion = QCoreApplication::applicationVersion();
    // The build, not the version a second time.
    s.bundleVersion = QString::number(m_buildNumber);
    s.disableItems = m_disableItems;
    // The function keeps a plain pointer to this object, so it must not be called after the object
    // is destroyed; createMenu uses it up at once.
    s.answers = [this](PVLStatusMenuTarget target, const QString& action) {
        const PVLActionTarget* receiver = targetFor(target);
        return receiver && receiver->answersAction(action);
    };
    return s;
}

PVLActionTarget* PVLStatusMenu::targetFor(PVLStatusMenuTarget target) const
{
    return target == PVLStatusMenuTarget::DragPointWC ? m_dragPointTarget : m_delegateTarget;
}

QMenu* PVLStatusMenu::createMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("MenubarMenu"), parent);
    fillMenu(*menu, PVLStatusMenuRows(currentState()));
    return menu;
}

// Adds the rows in order and calls itself for a submenu, whose QMenu is a child of the menu it
// hangs in and so is deleted with it.
void PVLStatusMenu::fillMenu(QMenu& menu, const QList<PVLStatusMenuRow>& rows)
{
    menu.setToolTipsVisible(true);
    // Every separator of the rows shows, also where two follow each other.
    menu.setSeparatorsCollapsible(false);
    const QColor templateColour = menu.palette().color(QPalette::WindowText);
    for (const PVLStatusMenuRow& row : rows) {
        if (row.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(PVLControlTitle(row.title));
        if (!row.imageName.isEmpty())
            action->setIcon(
                PVLStatusMenuImages::icon(row.imageName, row.imageSize, row.imageIsTemplate, templateColour));
        action->setToolTip(row.toolTip);
        action->setEnabled(row.enabled);
        action->setVisible(!row.hidden);
        action->setCheckable(row.checkable);
        action->setChecked(row.checked);
        if (!row.submenuTitle.isEmpty()) {
            // The submenu shows under its item's title; a submenu title of its own is
            // not shown anywhere.
            auto* submenu = new QMenu(&menu);
            fillMenu(*submenu, row.submenu);
            action->setMenu(submenu);
        }
        if (row.action.isEmpty())
            continue;
        QPointer<PVLStatusMenu> self(this);
        // Only the target's kind and the action's name are kept; the receiver is looked up at the
        // click, so a target set or cleared while the menu is open is respected.
        connect(action, &QAction::triggered, this, [self, target = row.target, name = row.action] {
            if (!self)
                return;
            if (PVLActionTarget* receiver = self->targetFor(target))
                receiver->performAction(name);
        });
    }
}

// A change in one of the three flags is queued for applyDisabledState; a call that repeats the
// last flags only puts the disabled picture back. After (false, true, false) twice, with a new
// item made in between, the second call thus replaces the new item's normal picture. A first call
// with all flags false equals the starting values and does nothing.
void PVLStatusMenu::changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(bool clipboardDisabled,
                                                                                  bool perAppDisabled,
                                                                                  bool globalDisabled)
{
    if (clipboardDisabled != m_lastClipboardDisabled || perAppDisabled != m_lastPerAppDisabled ||
        globalDisabled != m_lastGlobalDisabled) {
        // Stored before the post, so a repeat that arrives before the queue runs is not queued
        // again.
        m_lastClipboardDisabled = clipboardDisabled;
        m_lastPerAppDisabled = perAppDisabled;
        m_lastGlobalDisabled = globalDisabled;
        QPointer<PVLStatusMenu> self(this);
        pvl::MainThread::post([self, clipboardDisabled, perAppDisabled, globalDisabled] {
            if (self)
                self->applyDisabledState(clipboardDisabled, perAppDisabled, globalDisabled);
        });
        return;
    }
    if ((perAppDisabled || globalDisabled) && m_statusItem)
        m_statusItem->setImage(PVLStatusIconImage::disabled());
}

void PVLStatusMenu::applyDisabledState(bool clipboardDisabled, bool perAppDisabled, bool globalDisabled)
{
    PVLLog("xw", "adapting icon state global %1 perApp %2 clip %3", int(globalDisabled), int(perAppDisabled),
           int(clipboardDisabled));
    const bool clipboardManagerUsed = m_context && m_context->clipboardManagerUsed();
    const QString frontmostAppName = m_context ? m_context->frontmostAppName() : QString();
    // PVLReflectDisabledState changes m_disableItems in place, so it runs even without a status
    // item and the next menu has the new titles.
    const PVLStatusIconImage icon = PVLReflectDisabledState(m_disableItems, clipboardDisabled, perAppDisabled,
                                                            globalDisabled, clipboardManagerUsed, frontmostAppName);
    if (m_statusItem)
        m_statusItem->setImage(icon);
}

void PVLStatusMenu::registerPlugins()
{
    if (pvl::UserDefaults::standard().hasKey(QStringLiteral("useAppleRemotePlugin")) && m_remoteControllerStart)
        m_remoteControllerStart();
}
