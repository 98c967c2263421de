#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Desktop.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QVariantMap>

#include <functional>
#include <memory>

class DBOverlayWindowBkgrnd;
class Gesture;
class PVLActionTopicRouter;
class Trait;

// The HUD: a 220-point square overlay in the middle of a screen that fades in, stays
// for a while and fades out, sliding away when given a direction; it shows a big text
// over a little text, or a picture. One controller per HUD and screen; a controller owns
// its window and deletes itself when its close animation has ended, so nothing keeps a
// list of open HUDs. Animations run on the program's clock. Main thread only.
class PVLHudWC : public QObject
{
    Q_OBJECT
public:
    static constexpr double kSize = 220;
    static constexpr double kBorderWidth = 5.0;
    static constexpr double kCornerRadius = 20.0;
    static constexpr double kStartAlpha = 0.2;
    static constexpr double kFadeSeconds = 0.3;
    static constexpr double kSlideGap = 10;
    static constexpr double kTriggerHUDSeconds = 0.9;
    static constexpr double kImageHUDSeconds = 1.5;
    static constexpr const char* kNewHUDOpened = "PVLNewHUDOpened";
    // Slide directions.
    enum Direction : qint64
    {
        NoSlide = 0,
        SlideUp = 1,
        SlideDown = 2,
        SlideLeft = 3,
        SlideRight = 4
    };

    // Where the "{name}" texts of HUDs find their values (temporary, then persistent).
    using Variables = std::function<std::pair<QVariantMap, QVariantMap>()>;
    static void setVariables(Variables variables);
    static QColor defaultColor();

    // ---- class operations
    static void showHUDForGesture(const Gesture* gesture);
    static void showHudWithBigText(const QString& bigText, const QString& littleText, double duation,
                                   const QColor& color, qint64 direction);
    static PVLHudWC* showHudForTrait(const Trait* trait, const pvl::Screen& screen, double duation,
                                     const QColor& color);
    static PVLHudWC* showHudWithBigText(const QString& bigText, const QString& littleText, const pvl::Screen& screen,
                                        double duation, const QColor& color);
    static void showHudWithImageNamed(const QString& name);
    static PVLHudWC* showHUDWithImage(const QImage& image, const pvl::Screen& screen, double duation);
    static PVLHudWC* showHUDWithImage(const QImage& image, const pvl::Screen& screen, double duation,
                                      const QColor& color);
    // "{name}" of the text replaced by the variable's value, each once, in text order;
    // a name no variable has stays as written.
    static QString substituteVariables(const QString& text);
    // The HUD's frame on a screen (top-left coordinates).
    static QRectF frameOnScreen(const pvl::Screen& screen);

    // Answers the system topic's HUD operations.
    static void addOperationsTo(PVLActionTopicRouter& system);

    // ---- the controller
    explicit PVLHudWC(std::unique_ptr<DBOverlayWindowBkgrnd> window);
    ~PVLHudWC() override;

    DBOverlayWindowBkgrnd* window() const { return m_window.get(); }
    // The controller of a HUD's window; null for other windows.
    static PVLHudWC* controllerOf(const QObject* window);
    qint64 direction() const { return m_direction; }
    void setDirection(qint64 direction) { m_direction = direction; }
    double showDuration() const { return m_showDuration; }
    void setShowDuration(double seconds) { m_showDuration = seconds; }
    bool isClosing() const { return m_closing; }

    // Fades in and schedules the close.
    void showHUD();
    // Fades out and slides; byNotification cancels the timed close (each HUD closes once).
    void closeHUD(bool byNotification);
    // The window origin (top-left coordinates) at the end of the closing animation.
    QPointF originForCurrentDirection() const;

private:
    static PVLHudWC* makeHUD(const pvl::Screen& screen, const QColor& color);
    // Runs step(0..1) on the clock over the seconds, then done.
    void animate(double seconds, std::function<void(double)> step, std::function<void()> done);

    std::unique_ptr<DBOverlayWindowBkgrnd> m_window;
    qint64 m_direction = NoSlide;
    double m_showDuration = 0;
    bool m_closing = false;
    pvl::Timer m_timedClose;
    pvl::Timer m_animation;
    pvl::ScopedObserver m_newHUDObserver;
};
