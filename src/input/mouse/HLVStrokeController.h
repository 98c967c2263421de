#pragma once

#include <QPainterPath>
#include <QString>
#include <QtGlobal>

#include <memory>

class PVLDrawingNeighbours;
class PVLGestureDrawView;
class PVLStrokeWindow;

// The shared controller of the drawing overlay: shows it centred on the pointer and
// starts recording, hides it (which ends the recording and recognises the stroke), and
// keeps the drawing templates equal to the drawings of the global pseudo-app and the
// frontmost app. The program makes one and installs it as the shared instance.
class HLVStrokeController
{
public:
    explicit HLVStrokeController(PVLDrawingNeighbours& neighbours);
    ~HLVStrokeController();
    HLVStrokeController(const HLVStrokeController&) = delete;
    HLVStrokeController& operator=(const HLVStrokeController&) = delete;

    // The instance made last and still alive, or null.
    static HLVStrokeController* sharedInstance();

    // The overlay window, made on first use (its templates are registered then).
    PVLStrokeWindow* window();
    PVLGestureDrawView* drawView();
    bool windowVisible() const;

    // Shows the overlay centred on the pointer and starts recording; the sender
    // "immediatelyHighlight" fills it with the background colour before the pointer moves.
    void showWindow(const QString& sender = {});
    void showWindowAndImmediatelyHighlight() { showWindow(QStringLiteral("immediatelyHighlight")); }
    // On the main queue: ends the recording (recognising the stroke) and hides the overlay.
    void hideWindow();
    // A drawing started by the right button (whose press kept the pointer position): shows
    // the overlay without highlight (nothing when it shows already), at once on the main
    // thread, else on the main queue.
    void startRecordingMouseGesture();

    // Drops every template, then (queued, or before the next recognition when that comes
    // first) registers the global drawings and those of the frontmost app.
    void unregisterAllNotNeededForCurrentApp();
    void registerAllGlobalDrawings();
    void registerAllForCurrentApp();
    void unregisterAll();
    void registerUnistrokeWithName(const QString& name, const QPainterPath& path, double requiredScore);
    void registerUnistrokeWithName(const QString& name, const QPainterPath& path, bool bidirectional,
                                   double requiredScore);

    void updateStrokeColor();
    void updateBackgroundColor();

private:
    void registerDrawingsOf(const QString& bundleIdentifier);

    PVLDrawingNeighbours& m_n;
    std::unique_ptr<PVLStrokeWindow> m_window;
    void refillIfPending();

    bool m_refillPending = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
