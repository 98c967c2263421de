// Deciding, on every change, whether the bar is rebuilt, presented, minimised or
// dismissed: app switches with the app's Touch Bar behaviour, configuration changes,
// changes of the held modifier keys, and nothing to show.

#include "touchbar/PVLTouchBarCenter.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"

#include "model/Gesture.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarBuild.h"
#include "touchbar/PVLTouchBarHost.h"

namespace Keys = PVLTouchBarItemSettingsKeys;

namespace {

bool defaultsBool(const char* key)
{
    return pvl::UserDefaults::standard().boolForKey(QLatin1String(key));
}

} // namespace

// Mode 3 counts as dependent even when neither key mask is set, so a row can match here with both
// masks at 0.
bool PVLTouchBarCenter::isModifierDependent(const Gesture* row)
{
    return row->modifierKeys() > 0 || row->modifierKeysAlternate() > 0 || row->modifierMode() == 3;
}

void PVLTouchBarCenter::resetTouchBar()
{
    m_build->resetTouchBar();
}

// Keeps the strip state as it is by turning it back into a mode: m_hideControlStrip 0 gives mode 1
// (strip shown), 1 gives mode 2 (strip hidden). For a visible bar that is not minimised, the
// layout switch in the overload is then skipped.
void PVLTouchBarCenter::showTouchbarForCurrentAppForceUpdate(bool forceUpdate)
{
    showTouchbarForCurrentAppForceUpdate(m_hideControlStrip + 1, forceUpdate);
}

void PVLTouchBarCenter::appChanged()
{
    if (m_build)
        m_build->appChanged();
}

void PVLTouchBarCenter::showTouchbarForCurrentApp(qint64 mode, bool dontCloseGroup)
{
    if (m_host.tbForcedHidden())
        return;
    if (mode == 4) {
        // The app's own bar is to show: the program's bar goes, but this is no hide of
        // the user's, so nothing persists that would make the next start begin hidden.
        dismiss(false, false);
        return;
    }
    // Modes 1 and 2 show the bar even over the user's hide; modes 0 and 3 get in here only without
    // one.
    if (mode == 1 || mode == 2 || !m_forcedHidden) {
        // Records that the bar is up in spite of the user's hide. A later switch to an app with
        // mode 0 or 3 reads it to know that the bar has to go again.
        m_appSpecificVisibilityOverride = m_forcedHidden ? 1 : 0;
        if (m_currentlyShowingGroup) {
            const bool keepGroupOpen =
                pvl::variantToBool(m_currentlyShowingGroupJSON.value(Keys::kKeepGroupOpenWhileSwitchingApps));
            // The open group stays and the requested mode is kept aside instead of being applied.
            if (dontCloseGroup || keepGroupOpen) {
                m_didNotUpdateBecauseShowingGroup = mode;
                return;
            }
            // The group has to be forgotten before the update below, which would otherwise just
            // redraw the open group and return without looking at the mode.
            forgetOpenGroup();
            m_host.evaluateActivationGroupsAndUpdateTriggersIfChanged();
        }
        showTouchbarForCurrentAppForceUpdate(mode, false);
        return;
    }
    // Mode 0 or 3 while the user has hidden the bar.
    showSysTrayIcon();
    // The previous app forced the bar up, so it is taken down again. The override is cleared last,
    // which means dismissTouchBar() still runs with the value 1.
    if (m_appSpecificVisibilityOverride == 1) {
        dismissTouchBar();
        m_currentlyVisible = false;
        m_appSpecificVisibilityOverride = 0;
    } else {
        m_appSpecificVisibilityOverride = 0;
        hideIfNothingToShow();
    }
}

void PVLTouchBarCenter::showTouchbarForCurrentAppForceUpdate(qint64 mode, bool forceUpdate)
{
    if (m_host.sleeping() || m_host.touchDisabled() || m_host.pvlDisabled())
        return;
    // An open group takes precedence: it is redrawn and the mode is ignored.
    if (m_currentlyShowingGroup) {
        m_build->showGroupForGesture(m_currentlyShowingGroup, forceUpdate);
        return;
    }
    bool rebuild = forceUpdate;
    const bool showControlStripDefault = defaultsBool("PVLShowControlStrip");
    // The strip is hidden but the default wants it back, so it is shown further down and the items
    // must be built anew even if the caller did not ask for it.
    if (mode == 0 && m_hideControlStrip == 1 && showControlStripDefault)
        rebuild = true;
    if (m_firstShow) {
        // Cleared before scheduling, so the delayed call, which comes through this method again,
        // does not schedule another. That second pass forces a rebuild and presents the bar 0.2
        // seconds after the first.
        m_firstShow = false;
        later(0.2, [](PVLTouchBarCenter& c) {
            c.showTouchbarForCurrentAppForceUpdate(true);
            c.presentTouchBarHideControlStrip(c.m_hideControlStrip, false);
        });
    }
    if (defaultsBool("PVLShowControlStripItem"))
        later(0, [](PVLTouchBarCenter& c) { c.showSysTrayIcon(); });

    // A minimised bar needs its strip layout restored only if it may be seen: the user has not
    // hidden it, or the app overrides that.
    const bool minimisedForUserShown = m_appMinimized && (!m_forcedHidden || m_appSpecificVisibilityOverride != 0);
    if (mode == 0) {
        if (showControlStripDefault) {
            if (m_hideControlStrip == 1 || minimisedForUserShown || m_dismissedBecauseOfZero) {
                showControlStrip();
                m_dismissedBecauseOfZero = false;
            }
        } else if (m_hideControlStrip == 0 || minimisedForUserShown) {
            hideControlStrip();
        }
        // m_appMinimized is read here and cleared on the next step; in the other order a bar
        // coming back from minimised would lose its forced rebuild.
        m_build->setupTouchBarForCurrentApplication(m_appMinimized ? true : rebuild);
        m_appMinimized = false;
        if (!m_currentlyVisible && !m_forcedHidden)
            presentTouchBarHideControlStrip(m_hideControlStrip, false);
        return;
    }

    // Mode 2 with m_hideControlStrip at 1 gives 2 - 1 == 1: the layout is already right and,
    // unless forced, no rebuild is requested. A hidden or minimised bar does not qualify, so its
    // layout is applied again.
    const bool alreadyHolds = mode - 1 == m_hideControlStrip && m_currentlyVisible && !m_appMinimized;
    if (!alreadyHolds) {
        switch (mode) {
        // The bar is minimised but its items are still built below, without being presented.
        case 3:
            m_hideControlStrip = 0;
            m_appMinimized = true;
            m_currentlyVisible = false;
            minimizeNow();
            break;
        case 2:
            hideControlStrip();
            rebuild = true;
            if (!m_forcedHidden)
                m_currentlyVisible = true;
            m_appMinimized = false;
            break;
        case 1:
            showControlStrip();
            rebuild = true;
            if (!m_forcedHidden)
                m_currentlyVisible = true;
            m_appMinimized = false;
            break;
        default:
            m_appMinimized = false;
            break;
        }
    }
    // Building continues while minimised so the items match the current app; returning here keeps
    // the bar from being presented.
    if (m_appMinimized) {
        m_build->setupTouchBarForCurrentApplication(true);
        return;
    }
    m_build->setupTouchBarForCurrentApplication(rebuild);
    presentTouchBarHideControlStrip(m_hideControlStrip, false);
}

// Handles a change of the held modifier keys, working from the rows that match now against the
// buttons shown before. Four outcomes follow: redraw the open group, update for modifier rows,
// update for plain rows, or deal with an empty list.
void PVLTouchBarCenter::showTouchbarIfGesturesForCurrentAppForceUpdate(bool forceUpdate)
{
    if (m_currentlyShowingGroup) {
        m_build->showGroupForGesture(m_currentlyShowingGroup, false);
        return;
    }
    const QList<Gesture*> rows = m_build->currentButtonGestures();
    const bool anyModifierDependent = std::any_of(rows.begin(), rows.end(), isModifierDependent);
    if (anyModifierDependent) {
        // The same buttons need no rebuild, but presenting is repeated because the bar may have
        // been taken down meanwhile.
        if (sameAsPreviousButtons(rows))
            presentTouchBarHideControlStrip(m_hideControlStrip, false);
        else
            showTouchbarForCurrentAppForceUpdate(m_hideControlStrip + 1, forceUpdate);
        return;
    }
    if (!rows.isEmpty()) {
        // Plain rows are rebuilt from the list already fetched, and the bar is not presented
        // again.
        if (!sameAsPreviousButtons(rows))
            m_build->setupTouchBarForCurrentApplicationWithGestures(rows, forceUpdate);
        return;
    }
    if (!m_currentlyVisible)
        return;
    const QList<Gesture*> previous = previousButtons();
    // Narrower than isModifierDependent(): keys count only in mode 0, and alternate keys do not
    // count at all.
    const bool previousWereModifierItems = std::any_of(previous.begin(), previous.end(), [](Gesture* row) {
        return (row->modifierMode() == 0 && row->modifierKeys() > 0) || row->modifierMode() == 3;
    });
    // Typical case: a held key brought up its items, releasing it leaves no rows, and the bar goes
    // away until there is something to show.
    if (previousWereModifierItems && defaultsBool("PVLDismissIfNothingToShow")) {
        // Set before dismissing, because dismiss() reads this flag to tell an empty bar from a
        // hide by the user.
        if (!m_forcedHidden || m_appSpecificVisibilityOverride != 0)
            m_dismissedBecauseOfZero = true;
        dismissTouchBar();
        return;
    }
    showTouchbarForCurrentAppForceUpdate(m_hideControlStrip + 1, true);
}

// True as soon as one current row depends on modifiers, not just when all do; false for an empty
// list.
bool PVLTouchBarCenter::allModified()
{
    const QList<Gesture*> rows = m_build->currentButtonGestures();
    return std::any_of(rows.begin(), rows.end(), isModifierDependent);
}

void PVLTouchBarCenter::forceUpdate()
{
    if (m_currentlyShowingGroup) {
        m_build->showGroupForGesture(m_currentlyShowingGroup, false);
        return;
    }
    // Rebuilds the buttons shown last, without asking which rows match now.
    m_build->setupTouchBarForCurrentApplicationWithGestures(previousButtons(), true);
}

void PVLTouchBarCenter::dismissTouchBarForceHide(bool forceHide)
{
    dismiss(forceHide, true);
}

// Takes the bar down and closes any group first. PVLTouchBarVisible is always stored as false;
// PVLForcedHidden is stored only for a lasting hide.
void PVLTouchBarCenter::dismiss(bool forceHide, bool persistHide)
{
    forgetOpenGroup();
    m_host.evaluateActivationGroupsAndUpdateTriggersIfChanged();
    m_currentlyVisible = false;
    minimizeNow();
    pvl::UserDefaults::standard().setBool(QStringLiteral("PVLTouchBarVisible"), false);
    // An empty bar is not a choice of the user, so it must not be stored as one unless forceHide
    // is set. An active app override blocks storing even then.
    const bool nothingToShow = !forceHide && m_dismissedBecauseOfZero;
    if (persistHide && !nothingToShow && m_appSpecificVisibilityOverride == 0)
        pvl::UserDefaults::standard().setBool(QStringLiteral("PVLForcedHidden"), true);
}

void PVLTouchBarCenter::dismissTouchBarIfNecessary()
{
    // Acts only while the bar is visible with the control strip beside it.
    if (!touchbarVisible() || m_hideControlStrip != 0)
        return;
    dismissTouchBarForceHide(false);
    m_currentlyVisible = false;
    m_appSpecificVisibilityOverride = 0;
    // Clearing the flag in memory lets the next app switch with mode 0 show the bar again.
    m_forcedHidden = false;
}

bool PVLTouchBarCenter::hideIfNothingToShow()
{
    return hideIfNothingToShow(m_build->currentButtonGestures());
}

// Returns true if it dismissed the bar. A single control strip button counts as nothing to show,
// just like an empty list.
bool PVLTouchBarCenter::hideIfNothingToShow(const QList<Gesture*>& rows)
{
    if (!defaultsBool("PVLDismissIfNothingToShow"))
        return false;
    const bool onlyControlStripButton = rows.size() == 1 && rows.first()->gestureType() == kControlStripButtonType;
    if (!rows.isEmpty() && !onlyControlStripButton)
        return false;
    m_dismissedBecauseOfZero = true;
    m_currentlyVisible = false;
    dismissTouchBar();
    return true;
}
