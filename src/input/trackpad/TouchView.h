#pragma once

#include "input/trackpad/TouchPoint.h"
#include "platform/core/NotificationCenter.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>

class QPainter;

// What the Live View reads from the settings to shade an area of the trackpad or the
// Magic Mouse, and which area (`selectedAreaTag`, 0 to 5; other values shade nothing).
struct TouchViewSettings
{
    int selectedAreaTag = 0;
    double tpThreeFingerTapRange2 = 0;
    double leftIgnore2 = 0, rightIgnore2 = 0, upperIgnore2 = 0, lowerIgnore2 = 0;
    bool tpTopCornersOnly2 = false;
    bool tpBottomCornersOnly2 = false;
    // Fractions of the width.
    double middleTapLeft = 0, middleTapRight = 0, middleClickLeft = 0, middleClickRight = 0;

    // The settings as they stand (the area tag stays as given).
    static TouchViewSettings fromDefaults(int selectedAreaTag = 0);
};

// Draws the Live View into a painter of the given size: the background, the selected
// area, lines between the contacts, and each contact as an ellipse shaded by its
// pressure, with a halo when it presses harder than its size suggests. The picture's
// y grows upwards, as the trackpad's.
void paint(QPainter& painter, const QSizeF& size, const TouchPoints& points, const TouchViewSettings& settings);

// One contact's ellipse (or a halo) of the given size, axes and angle, centred on the
// normalised position; nothing when a measure is not a number.
void drawPointWithSize(QPainter& painter, const QSizeF& size, double contactSize, double major, double minor,
                       const QPointF& position, double angle, double lineWidth);

// The Live View's drawing: the contacts of the current frame, replaced from the devices'
// delivery thread, drawn on the main thread.
class TouchView : public QWidget
{
public:
    explicit TouchView(QWidget* parent = nullptr);

    // From any thread: replaces the points unless a drawing is in progress (the frame
    // is dropped then) and asks for a redraw.
    void newPoints(const TouchPoints& points);
    TouchPoints points() const;

    // Re-reads the settings; while the user has been idle for more than 20 seconds the
    // change waits for the next frame instead.
    void userDefaultsChanged();
    void setSelectedAreaTag(int tag);
    TouchViewSettings settings() const { return m_settings; }

    // Called on the main thread with each new frame.
    void setFrameHandler(std::function<void()> handler) { m_frameHandler = std::move(handler); }

    // YES while any Live View draws.
    static bool drawing() { return s_lock.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();

    mutable std::mutex m_pointsLock;
    TouchPoints m_points;
    TouchViewSettings m_settings;
    bool m_settingsStale = false;
    std::function<void()> m_frameHandler;
    pvl::ScopedObserver m_defaultsObserver;
    static std::atomic<bool> s_lock;
};

// The parts of the Magic Mouse surface that are ignored (the settings pages show it).
class PVLIgnoreView : public QWidget
{
public:
    explicit PVLIgnoreView(QWidget* parent = nullptr);

    double leftIgnore = 0, rightIgnore = 0, upperIgnore = 0, lowerIgnore = 0;

    // Reads the four settings; after the first read, skipped while the user is idle.
    void userDefaultsChanged();
    // The settings controls changed: re-read and redraw.
    void updateView();

    // Shades the ignored strips (y grows upwards).
    static void paintIgnoredAreas(QPainter& painter, const QSizeF& size, double left, double right, double upper,
                                  double lower);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_read = false;
};
