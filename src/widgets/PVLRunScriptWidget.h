#pragma once

#include "dispatch/PVLReply.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "widgets/PVLWidgetVC.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>

#include <optional>

class PVLTouchBarButton;
class PVLWidgetEnvironment;

// The script widget of the bar (types 639, AppleScript or JavaScript, and 642, shell
// script): a button showing the output of the trigger's script, run on a refresh timer,
// when the view is built, on a tap and on the scripting commands "refresh_widget" and
// "update_touch_bar_widget". Output is plain text (the title) or a JSON object with
// "text", "icon_data", "icon_path", "background_color", "font_color" and "font_size".
// The last content applied is kept in the Touch Bar controller's widget cache, so a
// rebuilt bar shows it at once. Scripts run through the action engine's runners; their
// replies come on the runners' threads and hop to the main thread before the widget is
// touched. Everything else runs on the main thread.
class PVLRunScriptWidget : public PVLWidgetVC
{
    Q_OBJECT
public:
    static constexpr qint64 kScriptType = 639;
    static constexpr qint64 kShellType = 642;
    // Results and pushed content above this size are dropped (with a log line).
    static constexpr qsizetype kMaxResultBytes = 1024 * 1024;
    // Icon files above this size are not read.
    static constexpr qint64 kMaxIconFileBytes = 10 * 1024 * 1024;
    static constexpr double kDefaultInterval = 5;
    static constexpr double kNoRefreshAtOrBelow = 0.05;

    explicit PVLRunScriptWidget(Gesture* row);
    PVLRunScriptWidget(Gesture* row, PVLWidgetEnvironment& env);
    ~PVLRunScriptWidget() override;

    // ---- what the bar calls
    bool isScriptWidget() const override { return true; }
    bool firstRun() const { return m_firstRun; }
    void setFirstRun(bool firstRun) override { m_firstRun = firstRun; }
    // The timer's entry: runs the script when the widget is on screen (or before its
    // first run), switched on and the bar visible.
    void runScript() override;
    // New settings re-arm the refresh timer.
    bool updateJSON(const QString& uniqueIdentifier) override;

    // ---- runs
    // The type-639 script with the settings' path and language choices.
    void runAppleScript(const QString& script);
    void runAppleScript(const QString& script, bool updateOnEmpty, bool onMainThread, bool isPath, bool useJS);
    void runShellTaskWithLaunchPath(const QString& launchPath, const QString& params, const QString& script,
                                    const QString& environment);

    // ---- content
    // A result of a script: a JSON object in the output format, else the title.
    void updateWithScriptResult(const QString& result);
    // An object in the output format (a result or pushed content).
    void updateFromExternalNotification(const QVariantMap& content);
    // Applies content unless it equals the last applied; absent title: the current one.
    void updateWithNewTitle(const std::optional<QString>& title, const QByteArray& icon, const QColor& backgroundColor,
                            const QColor& fontColor, std::optional<double> fontSize);
    // Sizes the button for the title (0 x 0 for an empty one).
    void adjustFrameForString(const QString& title);
    void setNormalIcon();
    void setAlternateIcon();
    void setIcon(const QImage& image);

    // ---- taps and the scripting commands
    void trigger();
    void runScriptIfTriggeredExternally(const QString& uuid);
    void updateWidgetContentFromExternal(const QVariantMap& content);

    // ---- state, for the bar and tests
    PVLTouchBarButton* button();
    // The refresh period; 0 when the widget does not refresh periodically.
    double updateInterval() const { return m_interval; }
    bool hasUpdateTimer() const { return m_updateTimer.isValid(); }
    QString currentTitle() const { return m_currentTitle; }
    // The icon rule: sized to the item's icon size, marked as template when grey.
    QImage sizedIcon(const QImage& image) const;

protected:
    std::unique_ptr<QWidget> makeView() override;

private:
    void startTimer();
    // A reply that hops to the main thread and applies the result if it is still the
    // newest one this widget started.
    PVLReply replyForRun(bool updateOnEmpty);
    void takeReply(quint64 sequence, const QVariant& result, bool updateOnEmpty);
    QByteArray iconDataOf(const QVariantMap& content);
    QByteArray normalIconData();
    void writeCache(const std::optional<QString>& title);
    void forgetIcons();
    // Builds the trigger's icon (once, by the icon rule) and shows it.
    void showTriggerIcon(QImage& icon, bool& built, const QByteArray& data);
    void showImage(const QImage& image);

    PVLWidgetEnvironment& m_env;
    bool m_firstRun = true;
    bool m_logRuns = false;
    double m_interval = 0;
    pvl::Timer m_updateTimer;
    pvl::ScopedObserver m_refreshObserver;
    pvl::ScopedObserver m_pushObserver;

    QPointer<PVLTouchBarButton> m_button;
    QString m_currentTitle;
    QImage m_normalIcon;
    bool m_normalIconBuilt = false;
    QImage m_alternateIcon;
    bool m_alternateIconBuilt = false;
    QImage m_lastOriginalIcon;

    // the last applied content
    std::optional<QString> m_lastUpdateTitle;
    QByteArray m_lastUpdateIcon;
    double m_lastUpdateFontSize = 0;
    QColor m_lastUpdateBackgroundColor;
    QColor m_lastUpdateFontColor;

    // overlapping runs: each run's number; results older than the applied one are dropped
    quint64 m_runSequence = 0;
    quint64 m_appliedSequence = 0;
};
