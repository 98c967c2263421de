#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/nowplaying/NowPlaying.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Follows which player is the system's current media player and whether it plays, and
// keeps both in the temporary variables "PVLCurrentlyPlayingApp" (its identifier, empty
// without a player) and "PVLCurrentlyPlaying" (1 while playing, else 0) of the
// application delegate, where conditions and scripts read them; after each change it asks
// the context tracker to evaluate the activation groups again. It starts on demand (a
// condition that mentions the variables, a now-playing widget) and stays registered with
// the now-playing source for good. Main thread.
class PVLNowPlayingService
{
public:
    static constexpr const char* kCurrentlyPlayingApp = "PVLCurrentlyPlayingApp";
    static constexpr const char* kCurrentlyPlaying = "PVLCurrentlyPlaying";

    // The program's service, made on first use (from any thread).
    static PVLNowPlayingService* sharedInstance();
    // Tests install their own (not owned); nullptr restores the program's.
    static void setSharedInstance(PVLNowPlayingService* service);

    PVLNowPlayingService();
    ~PVLNowPlayingService();
    PVLNowPlayingService(const PVLNowPlayingService&) = delete;
    PVLNowPlayingService& operator=(const PVLNowPlayingService&) = delete;

    // Starts following the state; later calls do nothing. Needs a system that has the
    // now-playing state (every Linux system counts).
    void setupObserver();

    void trackDataDidChange() { refreshTrackInfo(); }
    void playerChanged() { refreshPlayer(); }
    void playPauseStateChanged() { refreshPlayPauseState(); }
    // Track details are the widgets' business.
    void refreshTrackInfo() { }
    void refreshPlayer();
    void refreshPlayPauseState() { refreshPlayPauseState(false); }
    void refreshPlayPauseState(bool requested);

    QString appBundleIdentifier() const { return m_appBundleIdentifier; }
    QString previousBundleIdentifier() const { return m_previousBundleIdentifier; }
    QImage appIcon() const { return m_appIcon; }
    bool currentlyPlaying() const { return m_currentlyPlaying; }
    bool observerSetupDone() const { return m_observerSetupDone; }

    // What the context tracker is asked after a change; the program's tracker unless a
    // test sets its own.
    void setActivationGroupsEvaluator(std::function<void()> evaluate) { m_evaluate = std::move(evaluate); }

    // The identifier a client reports (its application's, else its own) and the icon of
    // that application (none when it is not installed). Players of web pages are shown
    // with the browser's icon.
    struct Player
    {
        QString identifier;
        QImage icon;
    };
    static Player playerOf(const std::optional<pvl::NowPlayingClient>& client);
    // The notifications of the three kinds, each to its handler, while the observers live.
    static std::vector<pvl::ScopedObserver> observeNowPlaying(std::function<void()> trackData,
                                                              std::function<void()> player,
                                                              std::function<void()> playState);

private:
    void setVariable(const char* name, const QVariant& value);
    void evaluateActivationGroups();

    QString m_appBundleIdentifier;
    QString m_previousBundleIdentifier;
    QImage m_appIcon;
    bool m_currentlyPlaying = false;
    bool m_observerSetupDone = false;
    pvl::NowPlayingSource* m_source = nullptr;
    std::vector<pvl::ScopedObserver> m_observers;
    std::function<void()> m_evaluate;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
