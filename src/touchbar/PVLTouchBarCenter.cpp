// The controller's creation, presentation, visibility commands, capture, wake handling
// and caches.

#include "touchbar/PVLTouchBarCenter.h"

#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLCustomTouchBarView.h"
#include "touchbar/PVLTouchBarBuild.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarGestureRecognizer.h"
#include "touchbar/PVLTouchBarHost.h"
#include "touchbar/PVLTouchBarPanRecognizer.h"
#include "touchbar/PVLTouchBarScrolling.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

bool defaultsBool(const char* key)
{
    return defaults().boolForKey(QLatin1String(key));
}

void setDefaultsBool(const char* key, bool value)
{
    defaults().setBool(QLatin1String(key), value);
}

// The HUD colour of the controller's messages: calibrated white 0.1 at alpha 0.68.
QColor hudColour()
{
    QColor c = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    c.setAlphaF(0.68f);
    return c;
}

} // namespace

PVLTouchBarCenter::PVLTouchBarCenter(pvl::TouchBarPresenter& presenter, std::unique_ptr<PVLTouchBarBuild> build,
                                     PVLTouchBarHost& host, QObject* parent)
    : QObject(parent), m_presenter(presenter), m_build(std::move(build)), m_host(host)
{
    m_build->attach(this);
    m_host.runStoreMigrations();
    m_currentlyVisible = defaultsBool("PVLTouchBarVisible");
    m_forcedHidden = defaultsBool("PVLForcedHidden");
    if (defaultsBool("PVLAlwaysShowPVLTouchBarOnStartup")) {
        m_currentlyVisible = true;
        m_forcedHidden = false;
    }
    // A user's hide outranks a stored visible flag: when both keys are true the bar starts hidden
    // and the visible key is corrected to match. After the always-show option above,
    // m_forcedHidden is already false and this branch is skipped.
    if (m_forcedHidden) {
        m_currentlyVisible = false;
        setDefaultsBool("PVLTouchBarVisible", false);
    }
    generalSetup();
    // Creates the container view, so it has to run before setupGestures, whose pans sit on that
    // container.
    setupTouchBar();
    setupGestures();
    m_firstShow = true;
    m_viewForGesture.clear();
    auto& center = pvl::NotificationCenter::defaultCenter();
    // The observers capture a guarded pointer, so a notification that arrives once the controller
    // is gone does nothing.
    QPointer<PVLTouchBarCenter> self(this);
    m_framesObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(PVLTouchBarContainerView::kForceUpdateTouchBarFrames),
                                               nullptr, [self](const pvl::Notification&) {
                                                   if (self)
                                                       self->m_build->updateFramesAfterWidgetChange();
                                               }));
    m_itemObserver = pvl::ScopedObserver(
        center, center.addObserver(QLatin1String(kItemShouldUpdateJSON), nullptr, [self](const pvl::Notification& n) {
            if (self)
                self->updateTouchBarItemWithUUID(n.userInfo.value(QLatin1String(kItemUUIDKey)).toString());
        }));
    m_touchbarScreenSize = m_presenter.screenSize();
}

PVLTouchBarCenter::~PVLTouchBarCenter()
{
    // Pending steps are cancelled and the swipe input and recogniser dropped first, while the
    // members they work with still exist; members are destroyed only after this body.
    m_showSystrayBlock.cancel();
    m_hideGestureBarBlock.cancel();
    m_hideGestureBarBlock2.cancel();
    m_repeatStart.cancel();
    m_repeatTimer.cancel();
    m_swipeInput.reset();
    m_gestureRecognizer.reset();
    // A removal at quit is not followed by another turn of the run loop: the presences
    // are withdrawn now rather than never.
    if (m_withdrawPresences.isValid()) {
        // A valid timer means a withdrawal is still owed. It is cancelled and then carried out
        // directly, so it happens once.
        m_withdrawPresences.cancel();
        withdrawPresences();
    }
}

// Drops the timer handle, so a step started here cannot be called off; it runs unless the
// controller is destroyed first. Use laterTimer where the step may have to be cancelled.
void PVLTouchBarCenter::later(double seconds, std::function<void(PVLTouchBarCenter&)> fn)
{
    laterTimer(seconds, std::move(fn));
}

pvl::Timer PVLTouchBarCenter::laterTimer(double seconds, std::function<void(PVLTouchBarCenter&)> fn)
{
    // The guarded pointer is tested when the step fires, which lets callers use the controller
    // reference without a check of their own.
    QPointer<PVLTouchBarCenter> self(this);
    return pvl::clock().callAfter(seconds, [self, fn = std::move(fn)] {
        if (self)
            fn(*self);
    });
}

void PVLTouchBarCenter::generalSetup()
{
    // Placement 0 leaves the control strip showing beside the bar, 1 lets the bar take its place.
    m_hideControlStrip = defaultsBool("PVLShowControlStrip") ? 0 : 1;
}

void PVLTouchBarCenter::setupTouchBar()
{
    m_lastPosition = 0;
    m_lastScreenWidth = 0;
    m_widgetCache.clear();

    m_viewController = std::make_unique<PVTouchBarViewController>();
    m_viewController->setDelegate(this);
    // The cast is unchecked: the view controller's view has to be a PVLCustomTouchBarView.
    auto* view = static_cast<PVLCustomTouchBarView*>(m_viewController->view());
    view->setAutoresizesSubviews(true);

    m_containerView = new PVLTouchBarContainerView(view);
    m_containerView->setFrame(QRect());
    m_containerView->setProperty(PVLCustomTouchBarView::kAutoresizingMaskProperty,
                                 PVLCustomTouchBarView::kWidthAndHeightSizable);

    m_customStaticRightView = new QWidget;
    m_customStaticRightView->setGeometry(0, 0, 0, 30);
    m_customScrollViewContent = new PVLCustomTouchBarView;
    m_customScrollViewContent->setGeometry(0, 0, 0, 30);
    m_customStaticRightView->setParent(m_containerView);

    m_presenter.setAllowsTouchesDuringTrackingLoops(true);
    m_presenter.enableSystemAppModal(1);

    m_customScrollView = new QScrollArea(m_containerView);
    m_customScrollView->setGeometry(0, 0, 100, 30);
    m_customScrollView->setProperty(PVLCustomTouchBarView::kAutoresizingMaskProperty,
                                    PVLCustomTouchBarView::kWidthAndHeightSizable);
    m_customScrollView->setFrameShape(QFrame::NoFrame);
    m_customScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_customScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content here, so the raw member pointer is only valid
    // as long as the area lives.
    m_customScrollView->setWidget(m_customScrollViewContent);
    new PVLTouchBarScrolling(m_customScrollView);

    m_presenter.setSystemModalShowsCloseBoxWhenFrontMost(1);

    showSysTrayIcon(true, firstControlStripTrigger(), false);

    later(0.5, [](PVLTouchBarCenter& c) {
        if (defaultsBool("PVLShowControlStripItem")) {
            c.later(0.1, [](PVLTouchBarCenter& c2) { c2.showSysTrayIcon(true, c2.firstControlStripTrigger(), false); });
        }
        // Read when the step runs, not when it is scheduled, so a hide made during the first half
        // second is respected.
        if (defaultsBool("PVLTouchBarVisible") && !c.m_forcedHidden) {
            const auto showAndPresent = [](PVLTouchBarCenter& c2) {
                c2.showTouchbarForCurrentAppForceUpdate(true);
                c2.presentTouchBarHideControlStrip(c2.m_hideControlStrip, false);
            };
            showAndPresent(c);
            // The same showing is repeated about 2.5 s after setup. It reads m_hideControlStrip at
            // that moment, so a placement changed in between is the one used.
            c.later(2.0, showAndPresent);
            c.m_currentlyVisible = true;
        }
    });
}

pvl::TouchBarContent PVLTouchBarCenter::currentTouchBar() const
{
    return {QLatin1String(kCurrentIdentifier), m_viewController ? m_viewController->view() : nullptr};
}

bool PVLTouchBarCenter::touchbarVisible() const
{
    // Override 1 shows the bar even over the user's hide. Override 2 is not tested here:
    // makeTouchBarInvisible sets it together with the two flags that already make the first half
    // false.
    return (m_currentlyVisible && !m_forcedHidden) || m_appSpecificVisibilityOverride == 1;
}

void PVLTouchBarCenter::setCurrentlyShowingGroup(Gesture* group, const QVariantMap& settings)
{
    m_currentlyShowingGroup = group;
    // Without a group the settings are dropped, whatever was passed, so they cannot outlive the
    // group they belong to.
    m_currentlyShowingGroupJSON = group ? settings : QVariantMap();
}

QList<Gesture*> PVLTouchBarCenter::previousButtons() const
{
    QList<Gesture*> rows;
    for (const QString& uuid : m_previousButtonIds) {
        // Rows that no longer exist are skipped, so the result can be shorter than the stored
        // list.
        if (Gesture* row = m_host.findGestureWithUUID(uuid))
            rows << row;
    }
    return rows;
}

void PVLTouchBarCenter::setPreviousButtons(const QList<Gesture*>& rows)
{
    m_previousButtonIds.clear();
    for (const Gesture* row : rows)
        m_previousButtonIds << row->uniqueIdentifier();
}

bool PVLTouchBarCenter::sameAsPreviousButtons(const QList<Gesture*>& rows) const
{
    // Compares with the stored identifiers, not with previousButtons(), so a deleted row counts as
    // a change: after a build of A, B, C, the rows A, C differ by size and C, B, A by order.
    if (rows.size() != m_previousButtonIds.size())
        return false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i]->uniqueIdentifier() != m_previousButtonIds[i])
            return false;
    }
    return true;
}

void PVLTouchBarCenter::forgetOpenGroup()
{
    m_host.setActiveTouchBarGroupName(QString());
    m_currentlyShowingGroup = nullptr;
    m_currentlyShowingGroupJSON.clear();
}

// ---- presentation

void PVLTouchBarCenter::presentNow(qint64 placement)
{
    // The layout direction is set on the same content that is presented, before it goes up.
    // minimizeNow makes the same choice between the two presenter families, so a bar is taken down
    // the way it was put up.
    const pvl::TouchBarContent bar = currentTouchBar();
    m_presenter.setTouchBarLayoutDirection(bar, 0);
    if (m_host.runningOnMojave())
        m_presenter.presentSystemModalTouchBar(bar, placement, QLatin1String(kUsedForTB));
    else
        m_presenter.presentSystemModalFunctionBar(bar, placement, QLatin1String(kUsedForTB));
}

void PVLTouchBarCenter::minimizeNow()
{
    if (m_host.runningOnMojave())
        m_presenter.minimizeSystemModalTouchBar(currentTouchBar());
    else
        m_presenter.minimizeSystemModalFunctionBar(currentTouchBar());
}

void PVLTouchBarCenter::presentTouchBarHideControlStrip(qint64 placement, bool dismissFirst)
{
    presentTouchBarHideControlStrip(placement, dismissFirst, false);
}

void PVLTouchBarCenter::presentTouchBarHideControlStrip(qint64 placement, bool dismissFirst, bool ignoreZero)
{
    // hideIfNothingToShow acts as well as answers, so it is asked last, only when the option is on
    // and the caller did not pass ignoreZero. Returning here leaves the flags below untouched, and
    // the bar is not recorded as visible.
    if (!ignoreZero && defaultsBool("PVLDismissIfNothingToShow") && hideIfNothingToShow())
        return;
    if (!m_forcedHidden || m_appSpecificVisibilityOverride != 0) {
        // An app whose own bar is to show keeps the control strip hidden whenever the
        // program's bar is activated.
        m_hideControlStrip = m_currentMode == 4 ? 1 : placement;
        // Closes the open group, lets the host re-evaluate its triggers and minimises the bar, all
        // before presentNow puts it up again with the new placement.
        if (dismissFirst) {
            forgetOpenGroup();
            m_host.evaluateActivationGroupsAndUpdateTriggersIfChanged();
            minimizeNow();
        }
        presentNow(m_hideControlStrip);
    }
    // Set even when nothing was presented because of the user's hide. The flag records the
    // request; touchbarVisible combines it with m_forcedHidden and still answers false then,
    // unless the override is 1.
    m_currentlyVisible = true;
    setDefaultsBool("PVLTouchBarVisible", true);
    m_dismissedBecauseOfZero = false;
}

void PVLTouchBarCenter::hideControlStrip()
{
    if (!m_forcedHidden || m_appSpecificVisibilityOverride != 0) {
        presentTouchBarHideControlStrip(1, true);
        return;
    }
    // With the bar hidden by the user nothing is presented; the placement is only remembered for a
    // later presentation.
    m_hideControlStrip = 1;
    m_currentlyVisible = false;
}

void PVLTouchBarCenter::showControlStrip()
{
    m_dismissedBecauseOfZero = false;
    if (!m_forcedHidden || m_appSpecificVisibilityOverride != 0) {
        presentTouchBarHideControlStrip(0, true);
    } else {
        m_hideControlStrip = 0;
        m_currentlyVisible = false;
    }
    // Runs for the first call only: the bar is rebuilt and presented once more 0.2 s later,
    // without minimising it first.
    if (m_firstShow) {
        m_firstShow = false;
        later(0.2, [](PVLTouchBarCenter& c) {
            c.showTouchbarForCurrentAppForceUpdate(true);
            c.presentTouchBarHideControlStrip(c.m_hideControlStrip, false);
        });
    }
}

// ---- user commands

void PVLTouchBarCenter::toggleTouchBar(bool allowForceHide)
{
    // While the program or its touch handling is disabled, the toggle changes no state and only
    // shows the message, on a later step of the clock.
    if (m_host.touchDisabled() || m_host.pvlDisabled()) {
        later(0, [](PVLTouchBarCenter& c) {
            c.m_host.showHudWithBigText(
                QString(),
                pvl::localizedString("Pivolan is currently disabled.\nClick the PVL menu\nicon => Enable for..."), 1.0,
                hudColour(), 0);
        });
        return;
    }
    m_build->resetTouchBar();
    // Decided by what is on screen: a presentation request on a user-hidden bar sets
    // currentlyVisible without showing anything, and deciding by that flag alone made
    // the user's toggle hide the hidden bar once more instead of showing it.
    if (touchbarVisible())
        makeTouchBarInvisible(allowForceHide);
    else
        makeTouchBarVisible(true);
    showSysTrayIcon();
}

void PVLTouchBarCenter::makeTouchBarInvisible(bool persist)
{
    minimizeNow();
    m_forcedHidden = true;
    m_currentlyVisible = false;
    // The hide reaches the stored key only when asked to and no override is active. Otherwise it
    // is kept as override 2: with override 1 and persist true, the override becomes 2 and
    // PVLForcedHidden keeps its stored value.
    if (persist && m_appSpecificVisibilityOverride == 0)
        setDefaultsBool("PVLForcedHidden", true);
    else
        m_appSpecificVisibilityOverride = 2;
    setDefaultsBool("PVLTouchBarVisible", false);
    showSysTrayIcon(true, firstControlStripTrigger(), false);
}

void PVLTouchBarCenter::makeTouchBarVisible(bool persist)
{
    m_forcedHidden = false;
    m_currentlyVisible = true;
    // The counterpart of the hide: an active override turns to 1, for example 2 becomes 1, and the
    // stored hide is left alone. The key is cleared only without an override.
    if (m_appSpecificVisibilityOverride != 0)
        m_appSpecificVisibilityOverride = 1;
    else if (persist)
        setDefaultsBool("PVLForcedHidden", false);
    qint64 placement = 1;
    // Only mode 0 follows the user's control strip setting; modes 1 and 3 keep the strip, the
    // remaining ones cover it.
    switch (m_currentMode) {
    case 0:
        placement = defaultsBool("PVLShowControlStrip") ? 0 : 1;
        break;
    case 1:
    case 3:
        placement = 0;
        break;
    default: // 2, 4 and anything else
        placement = 1;
        break;
    }
    m_hideControlStrip = placement;
    // The placement is captured by value, so the repeat 0.1 s later presents with the same one
    // even if m_hideControlStrip has changed meanwhile.
    const auto showAndPresent = [placement](PVLTouchBarCenter& c) {
        c.showTouchbarForCurrentAppForceUpdate(true);
        c.presentTouchBarHideControlStrip(placement, false);
    };
    showAndPresent(*this);
    later(0.1, showAndPresent);
    m_currentlyVisible = true;
    if (persist)
        setDefaultsBool("PVLTouchBarVisible", true);
}

void PVLTouchBarCenter::toggleShowGlobal()
{
    // A bar that is not showing is brought back first, with no open group and the last placement,
    // so that the mode switch can be seen.
    if (!m_currentlyVisible) {
        m_currentlyShowingGroup = nullptr;
        m_currentlyShowingGroupJSON.clear();
        m_host.evaluateActivationGroupsAndUpdateTriggersIfChanged();
        presentTouchBarHideControlStrip(m_hideControlStrip, false);
    }
    // Flipped before the rebuild, so that showGlobal() already gives the new value while the items
    // are made.
    m_showGlobal = !m_showGlobal;
    m_build->resetTouchBar();
    m_build->setupTouchBarForCurrentApplication(true);
    later(0, [](PVLTouchBarCenter& c) {
        c.m_host.showHudWithBigText(QString(), pvl::localizedString("Global Mode Toggled\nby Long Press"), 1.0,
                                    hudColour(), 0);
    });
}

void PVLTouchBarCenter::openPivolanPreferences()
{
    m_host.showPreferencesTouchBarPage();
}

// ---- capture

void PVLTouchBarCenter::saveVisibilityState(qint64)
{
    // The first capture wins until it is restored: saving in mode 0 and again in mode 4 still
    // brings back mode 0.
    if (m_visibilityCaptured)
        return;
    m_savedMode = m_currentMode;
    m_savedVisible = m_currentlyVisible;
    m_savedForcedHidden = m_forcedHidden;
    m_savedAppSpecificVisibilityOverride = m_appSpecificVisibilityOverride;
    m_visibilityCaptured = true;
}

bool PVLTouchBarCenter::visibilityStateChanged() const
{
    // Without a capture there is nothing to compare with, so the answer is no change.
    if (!m_visibilityCaptured)
        return false;
    return m_savedVisible != m_currentlyVisible || m_savedForcedHidden != m_forcedHidden ||
        m_savedMode != m_currentMode || m_savedAppSpecificVisibilityOverride != m_appSpecificVisibilityOverride;
}

// Expects an earlier saveVisibilityState: the saved values are copied back without testing for a
// capture.
void PVLTouchBarCenter::restoreVisibilityState()
{
    m_visibilityCaptured = false;
    m_currentMode = m_savedMode;
    m_currentlyVisible = m_savedVisible;
    m_forcedHidden = m_savedForcedHidden;
    m_appSpecificVisibilityOverride = m_savedAppSpecificVisibilityOverride;
    // Judged on the values just restored, so the bar is rebuilt and presented, or minimised, to
    // match the captured state.
    if (touchbarVisible()) {
        showTouchbarForCurrentAppForceUpdate(true);
        presentTouchBarHideControlStrip(m_hideControlStrip, false);
    } else {
        minimizeNow();
    }
    m_savedMode = -1;
}

// ---- wake

void PVLTouchBarCenter::forceShowAfterSleep(bool keepHidden)
{
    PVLLog("TB", "Force show Touch Bar");
    if (!keepHidden) {
        // The bar is minimised now and shown on a later step, so it is presented afresh. The
        // stored keys written by the hide are overwritten by the show that follows; an active
        // override passes through 2 and ends at 1.
        makeTouchBarInvisible(true);
        later(0, [](PVLTouchBarCenter& c) { c.makeTouchBarVisible(true); });
    }
    // Only an item that was already made is renewed: it is removed and then requested again
    // through the usual path.
    if (m_sysTrayButton) {
        later(0, [](PVLTouchBarCenter& c) {
            c.removeTrayItemAndSetPresence(false);
            c.showSysTrayIcon();
        });
    }
}

// ---- caches

void PVLTouchBarCenter::updateTouchBarItemWithUUID(const QString& uuid)
{
    // Only the cache entries go; the hashes hold guarded pointers and do not own the objects. The
    // value stored for this uuid in m_widgetCache stays.
    m_viewForGesture.remove(uuid);
    m_widgetViewControllers.remove(uuid);
    m_pluginInstances.remove(uuid);
}

void PVLTouchBarCenter::setViewForGesture(const QString& uuid, QWidget* view)
{
    // Kept as a guarded pointer: once the view is destroyed elsewhere, viewForGesture gives null
    // although the uuid is still in the hash.
    m_viewForGesture.insert(uuid, view);
}

void PVLTouchBarCenter::setWidgetViewController(const QString& uuid, QObject* controller)
{
    m_widgetViewControllers.insert(uuid, controller);
}

void PVLTouchBarCenter::setPluginInstance(const QString& uuid, QObject* instance)
{
    m_pluginInstances.insert(uuid, instance);
}

void PVLTouchBarCenter::setCacheValue(const QVariant& value, const QString& uuid)
{
    // An invalid value does not clear the entry; the one stored earlier remains.
    if (!value.isValid() || uuid.isEmpty())
        return;
    // The lock is recursive, so a value can be stored on the thread that already holds it during a
    // build without blocking itself.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_widgetCache.insert(uuid, value);
}

QVariant PVLTouchBarCenter::getCacheValueForUUID(const QString& uuid) const
{
    // An unknown uuid gives an invalid QVariant, which setCacheValue never stores, so the two
    // cases can be told apart.
    return m_widgetCache.value(uuid);
}

// ---- plug-in host

void PVLTouchBarCenter::executeAssignedPVLActions(const QString& pluginUUID)
{
    if (pluginUUID.isEmpty())
        return;
    // The trigger is looked up on each call, so a plug-in whose trigger has been deleted does
    // nothing.
    if (Gesture* row = m_host.findGestureWithUUID(pluginUUID))
        m_host.performActionForGesture(row);
}

void PVLTouchBarCenter::updateWithString(const QString& text, const QString& pluginUUID)
{
    if (pluginUUID.isEmpty())
        return;
    // An unknown uuid, a destroyed view and a view that is not a button all give null here, and
    // the text is dropped.
    if (auto* button = qobject_cast<PVLTouchBarButton*>(m_viewForGesture.value(pluginUUID).data())) {
        button->setTitle(text);
        // Follows the title change, because the frame is fitted to the new text.
        button->adjustFrameForAttributedTitle();
    }
}
