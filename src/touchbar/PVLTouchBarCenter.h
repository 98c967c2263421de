#pragma once

#include "app/startup/PVLTouchBarEngine.h"
#include "app/startup/PVLTouchBarMouseMode.h"
#include "dispatch/context/PVLContextNeighbours.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/touchbar/TouchBarPresenter.h"
#include "platform/touchbar/TouchBarReportSource.h"
#include "touchbar/PVLTouchBarSwipeRule.h"
#include "touchbar/PVTouchBarViewController.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

class Gesture;
class PVLCustomTouchBarView;
class PVLTouchBarBuild;
class PVLTouchBarButton;
class PVLTouchBarContainerView;
class PVLTouchBarCursor;
class PVLTouchBarGestureRecognizer;
class PVLTouchBarPanRecognizer;
class PVLTouchBarPressRecognizer;
class PVLTouchBarHost;
class QScrollArea;

// The one controller of the program's own Touch Bar: it presents the bar system-modally
// beside or instead of the control strip, keeps the visibility state (the user's hide,
// the frontmost app's behaviour with its override, the temporary capture) with its
// defaults keys, decides on every change whether the bar is rebuilt, presented,
// minimised or dismissed, keeps the program's item in the control strip, and keeps the
// per-item caches. The items themselves come from its build. Main thread only; delayed
// steps run on the program's clock.
class PVLTouchBarCenter : public QObject,
                          public PVLTouchBarEngine,
                          public PVLTouchBarContextControl,
                          public PVTouchBarViewControllerDelegate,
                          public PVLTouchBarMouseMode
{
    Q_OBJECT
public:
    static constexpr const char* kCurrentIdentifier = "wehuhu";
    static constexpr const char* kSystemStaticIcon = "com.diduzuro.Pivolan.system-static-icon";
    static constexpr const char* kUsedForTB = "com.diduzuro.Pivolan.used-for-tb";
    static constexpr qint64 kControlStripButtonTag = 12345;
    static constexpr qint64 kControlStripButtonType = 653;
    static constexpr const char* kItemShouldUpdateJSON = "PVLTouchBarItemShouldUpdateJSON";
    // The user-info key of that notification holding the trigger's uniqueIdentifier.
    static constexpr const char* kItemUUIDKey = "object";

    // Creates and sets up the controller (the presenter and the host are not owned).
    PVLTouchBarCenter(pvl::TouchBarPresenter& presenter, std::unique_ptr<PVLTouchBarBuild> build, PVLTouchBarHost& host,
                      QObject* parent = nullptr);
    ~PVLTouchBarCenter() override;

    QString description() const override { return QStringLiteral("PVLTouchBarCenter"); }
    PVLTouchBarBuild& build() const { return *m_build; }

    // ---- state
    bool currentlyVisible() const override { return m_currentlyVisible; }
    bool forcedHidden() const override { return m_forcedHidden; }
    qint64 appSpecificVisibilityOverride() const { return m_appSpecificVisibilityOverride; }
    qint64 currentMode() const { return m_currentMode; }
    void setCurrentMode(qint64 mode) override { m_currentMode = mode; }
    qint64 hideControlStripPlacement() const { return m_hideControlStrip; }
    bool showGlobal() const { return m_showGlobal; }
    bool firstShow() const { return m_firstShow; }
    bool dismissedBecauseOfZero() const { return m_dismissedBecauseOfZero; }
    bool appMinimized() const { return m_appMinimized; }
    bool appearedAfterToggle() const { return m_appearedAfterToggle; }
    bool visibilityCaptured() const { return m_visibilityCaptured; }
    qint64 savedMode() const { return m_savedMode; }
    qint64 didNotUpdateBecauseShowingGroup() const { return m_didNotUpdateBecauseShowingGroup; }
    QSizeF touchbarScreenSize() const { return m_touchbarScreenSize; }
    // YES when (currentlyVisible and not forcedHidden) or the override is 1.
    bool touchbarVisible() const;

    // ---- the open group and the rows shown (kept here, filled by the build and taps)
    Gesture* currentlyShowingGroup() const { return m_currentlyShowingGroup; }
    QVariantMap currentlyShowingGroupJSON() const { return m_currentlyShowingGroupJSON; }
    void setCurrentlyShowingGroup(Gesture* group, const QVariantMap& settings);
    // The rows of the last full build, kept by their identifiers: a row deleted since
    // (by scripting, an import) is simply no longer among them.
    QList<Gesture*> previousButtons() const;
    QStringList previousButtonIdentifiers() const { return m_previousButtonIds; }
    void setPreviousButtons(const QList<Gesture*>& rows);
    // Whether the rows are the last build's, in the same order.
    bool sameAsPreviousButtons(const QList<Gesture*>& rows) const;
    QString previousApp() const { return m_previousApp; }
    void setPreviousApp(const QString& app) { m_previousApp = app; }
    bool noGesturesButtonIsShown() const { return m_noGesturesButtonIsShown; }
    void setNoGesturesButtonIsShown(bool shown) { m_noGesturesButtonIsShown = shown; }
    void setDismissedBecauseOfZero(bool dismissed) { m_dismissedBecauseOfZero = dismissed; }
    void setDidNotUpdateBecauseShowingGroup(qint64 mode) { m_didNotUpdateBecauseShowingGroup = mode; }
    PVLTouchBarHost& host() const { return m_host; }

    // ---- bar and views
    pvl::TouchBarContent currentTouchBar() const;
    PVTouchBarViewController* touchBarContainerViewController() const { return m_viewController.get(); }
    PVLTouchBarContainerView* touchBarContainerView() const { return m_containerView; }
    QScrollArea* customScrollView() const { return m_customScrollView; }
    PVLCustomTouchBarView* customScrollViewContent() const { return m_customScrollViewContent; }
    QWidget* customStaticRightView() const { return m_customStaticRightView; }

    // ---- presentation
    void presentTouchBarHideControlStrip(qint64 placement, bool dismissFirst);
    void presentTouchBarHideControlStrip(qint64 placement, bool dismissFirst, bool ignoreZero);
    void hideControlStrip();
    void showControlStrip();

    // ---- user commands
    void toggleTouchBar() override { toggleTouchBar(true); }
    void toggleTouchBar(bool allowForceHide);
    void toggleTouchBarVisible() { makeTouchBarVisible(true); }
    void makeTouchBarInvisible(bool persist);
    void makeTouchBarVisible(bool persist);
    void toggleShowGlobal();
    void openPivolanPreferences();

    // ---- temporary showing with its one-slot capture
    void saveVisibilityState(qint64 unused = 0);
    bool visibilityStateChanged() const;
    void restoreVisibilityState();

    // ---- wake and user switching
    void forceShowAfterSleep(bool keepHidden) override;

    // ---- showing the bar for the frontmost app
    void showTouchbarForCurrentApp() override { showTouchbarForCurrentAppForceUpdate(false); }
    void showTouchbarForCurrentAppForceUpdate(bool forceUpdate) override;
    void showTouchbarForCurrentApp(qint64 mode) { showTouchbarForCurrentApp(mode, false); }
    // The app-switch entry of the context tracker.
    void showTouchbarForCurrentApp(qint64 mode, bool dontCloseGroup) override;
    // Tells the widgets that list apps (the app switcher) to refresh.
    void appChanged() override;
    // The core: mode and force.
    void showTouchbarForCurrentAppForceUpdate(qint64 mode, bool forceUpdate);
    void showTouchbarIfGesturesForCurrentAppForceUpdate(bool forceUpdate);
    bool allModified();
    void forceUpdate() override;
    void dismissTouchBar() override { dismissTouchBarForceHide(false); }
    void dismissTouchBarForceHide(bool forceHide);
    void dismissTouchBarIfNecessary();
    bool hideIfNothingToShow();
    bool hideIfNothingToShow(const QList<Gesture*>& rows);
    void resetTouchBar() override;

    // ---- control-strip icon
    void showSysTrayIcon() override;
    void showSysTrayIcon(bool unused, Gesture* controlStripTrigger, bool ignoreGesture);
    void removeControlStripIcon() override;
    void triggerControlStripAction(PVLTouchBarButton* button);
    // The item, while it exists (made on the first wanted request, kept until the end).
    PVLTouchBarButton* sysTrayIconButton() const { return m_sysTrayButton.get(); }
    QString lastControlStripIdentifier() const { return m_lastControlStripIdentifier; }

    // ---- caches
    void updateTouchBarItemWithUUID(const QString& uuid) override;
    void setViewForGesture(const QString& uuid, QWidget* view);
    QWidget* viewForGesture(const QString& uuid) const { return m_viewForGesture.value(uuid); }
    void setWidgetViewController(const QString& uuid, QObject* controller);
    QObject* widgetViewController(const QString& uuid) const { return m_widgetViewControllers.value(uuid); }
    void setPluginInstance(const QString& uuid, QObject* instance);
    QObject* pluginInstance(const QString& uuid) const { return m_pluginInstances.value(uuid); }
    void setCacheValue(const QVariant& value, const QString& uuid);
    QVariant getCacheValueForUUID(const QString& uuid) const;
    // The controller's lock, which the build holds while it builds.
    std::recursive_mutex& lock() const { return m_lock; }

    // ---- host side of the plug-in protocol (the plug-in is named by its trigger's uuid)
    void executeAssignedPVLActions(const QString& pluginUUID);
    void updateWithString(const QString& text, const QString& pluginUUID);

    // ---- view controller callbacks
    void touchBarDidAppear() override { m_appearedAfterToggle = true; }
    void touchBarDidDisappear() override { m_appearedAfterToggle = true; }
    void hideNotification() { }

    // ---- swipes on the program's bar (PVLTouchBarCenter_Gestures.cpp): pans of 2, 3 and
    // 4 touches on the container, fed by the strip's touches and by middle (two fingers)
    // and right (three fingers) button drags.
    void setupGestures();
    PVLTouchBarPanRecognizer* swipeGesture(int touches) const;
    void pan(PVLTouchBarPanRecognizer& recognizer);
    void recordPosition(const PVLTouchBarPanRecognizer& recognizer);
    void hideGestureBar2();
    // One swipe step of the trigger at a position relative to the swipe's start and an
    // absolute one, both fractions of the bar's width.
    void performActionForGesture(Gesture* row, double relative, double absolute);
    const PVLTouchBarSwipeTrack& swipeTrack(int touches) const { return m_swipeTracks[size_t(touches - 2)]; }
    int lastDirection() const { return m_lastDirection; }
    PVLTouchBarButton* gestureButton() const;
    // ---- the swipes anywhere on the bar, read from the device's reports
    // Starts the recogniser over the source (the controller keeps it).
    void startGestureRecognizer(std::unique_ptr<pvl::TouchBarReportSource> source);
    PVLTouchBarGestureRecognizer* gestureRecognizer() const { return m_gestureRecognizer.get(); }
    bool showGestureBarIfNecessary();
    void hideGestureBar();
    PVLTouchBarButton* gestureButton2() const;
    // ---- long presses
    void pressAndHold(PVLTouchBarPressRecognizer& recognizer) { pressAndHold(recognizer, nullptr); }
    void pressAndHold(PVLTouchBarPressRecognizer& recognizer, Gesture* explicitGesture);
    bool isRepeating() const { return m_repeatTimer.isValid(); }
    // ---- mouse mode: the cursor at the pointer's place and clicks posted at it
    void moveMouseCursorToPosition(double x, double screenWidth, int screen, double inset) override;
    void hideMouseCursor() override;
    void touchBarMouseDown() override;
    void touchBarMouseUp() override;
    PVLTouchBarCursor* tbCursor() const;
    // The cursor's frame in the container (zero without a cursor).
    QRectF tbCursorFrame() const { return m_tbCursorFrame; }
    bool didClickTouchBar() const { return m_didClickTouchBar; }

private:
    void generalSetup();
    void setupTouchBar();
    void presentNow(qint64 placement);
    void minimizeNow();
    // Forgets the open group (the tracker's active group name too).
    void forgetOpenGroup();
    void dismiss(bool forceHide, bool persistHide);
    Gesture* firstControlStripTrigger() const;
    pvl::TouchBarTrayItem trayItem() const;
    void removeTrayItemAndSetPresence(bool addedAgain);
    void registerTrayItem();
    void withdrawPresences();
    std::optional<QVariantMap> itemSettings(Gesture* row) const;
    void later(double seconds, std::function<void(PVLTouchBarCenter&)> fn);
    pvl::Timer laterTimer(double seconds, std::function<void(PVLTouchBarCenter&)> fn);
    static bool isModifierDependent(const Gesture* row);

    pvl::TouchBarPresenter& m_presenter;
    std::unique_ptr<PVLTouchBarBuild> m_build;
    PVLTouchBarHost& m_host;

    // visibility and presentation
    bool m_currentlyVisible = false;
    bool m_forcedHidden = false;
    qint64 m_appSpecificVisibilityOverride = 0;
    qint64 m_currentMode = 0;
    qint64 m_hideControlStrip = 0;
    bool m_showGlobal = false;
    bool m_firstShow = false;
    bool m_dismissedBecauseOfZero = false;
    bool m_appMinimized = false;
    bool m_appearedAfterToggle = false;
    bool m_visibilityCaptured = false;
    bool m_savedVisible = false;
    bool m_savedForcedHidden = false;
    qint64 m_savedMode = -1;
    qint64 m_savedAppSpecificVisibilityOverride = 0;
    qint64 m_didNotUpdateBecauseShowingGroup = 0;
    QSizeF m_touchbarScreenSize;

    // bar and views
    std::unique_ptr<PVTouchBarViewController> m_viewController;
    PVLTouchBarContainerView* m_containerView = nullptr;
    QScrollArea* m_customScrollView = nullptr;
    PVLCustomTouchBarView* m_customScrollViewContent = nullptr;
    QWidget* m_customStaticRightView = nullptr;

    // items and caches
    Gesture* m_currentlyShowingGroup = nullptr;
    QVariantMap m_currentlyShowingGroupJSON;
    QStringList m_previousButtonIds;
    QString m_previousApp;
    bool m_noGesturesButtonIsShown = false;
    QHash<QString, QPointer<QWidget>> m_viewForGesture;
    QHash<QString, QPointer<QObject>> m_widgetViewControllers;
    QHash<QString, QPointer<QObject>> m_pluginInstances;
    QHash<QString, QVariant> m_widgetCache;
    mutable std::recursive_mutex m_lock;

    // mouse mode memory
    double m_lastPosition = 0;
    double m_lastScreenWidth = 0;
    int m_lastScreen = 0;
    double m_lastInset = 0;
    QPointer<PVLTouchBarCursor> m_tbCursor;
    QRectF m_tbCursorFrame;
    bool m_didClickTouchBar = false;

    // swipes and long presses
    void setItemViewsHidden(bool hidden);
    PVLTouchBarButton* makeGestureBar();
    void postMouseActivity(int activity);
    std::array<std::unique_ptr<PVLTouchBarPanRecognizer>, 3> m_swipeGestures;
    std::unique_ptr<QObject> m_swipeInput;
    std::array<PVLTouchBarSwipeTrack, 3> m_swipeTracks{};
    int m_lastDirection = 0;
    QPointer<QWidget> m_gestureButton;
    pvl::Timer m_hideGestureBarBlock2;
    QPointer<QWidget> m_gestureButton2;
    pvl::Timer m_hideGestureBarBlock;
    bool m_tbWasVisibleBeforeGesture = false;
    std::unique_ptr<PVLTouchBarGestureRecognizer> m_gestureRecognizer;
    pvl::Timer m_repeatStart;
    pvl::Timer m_repeatTimer;

    // control strip
    std::unique_ptr<PVLTouchBarButton> m_sysTrayButton;
    QString m_lastControlStripIdentifier;
    pvl::Timer m_showSystrayBlock;
    pvl::Timer m_withdrawPresences;

    pvl::ScopedObserver m_framesObserver;
    pvl::ScopedObserver m_itemObserver;
};
