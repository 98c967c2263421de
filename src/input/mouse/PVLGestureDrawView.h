#pragma once

#include "input/mouse/PVLDrawViewDelegate.h"
#include "input/mouse/PVLExistingDrawing.h"
#include "input/mouse/VellocR.h"
#include "platform/core/NotificationCenter.h"

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PVLDrawingNeighbours;

// The view that collects and draws a stroke and owns the drawing templates. In the
// drawing overlay it recognises every finished stroke and fires the drawing trigger; in
// the drawing recorder (identifier "RecorderDrawView") it records on a press inside the
// view and hands the stroke to the recorder instead.
class PVLGestureDrawView : public QWidget, public PVLDrawViewDelegate
{
    Q_OBJECT
public:
    static constexpr const char* kRecorderIdentifier = "RecorderDrawView";
    static constexpr int kDrawingTriggerType = 620;

    PVLGestureDrawView(PVLDrawingNeighbours& neighbours, bool inRecorder, QWidget* parent = nullptr);
    ~PVLGestureDrawView() override;

    bool inRecorder() const { return m_inRecorder; }

    // ---- recording
    // Starts recording on the main thread when no stroke is in progress.
    void startRecording();
    void startRecordingMT();
    // Queues the end of the recording on the main thread.
    void stopRecording();
    void stopRecordingMT();
    // Drops the stroke and ends the recording without recognising it.
    void cancelRecording();
    void mouseMovedToGlobalPosition(QPointF position) override;
    // The queued half of mouseMovedToGlobalPosition.
    void addGlobalPositionMT(QPointF position);
    bool hasMoved() const override;
    bool started() const { return m_started; }
    const std::optional<QPainterPath>& currentPath() const { return m_currentPath; }
    QPointF startPoint() const { return m_startPoint; }
    // Recognises the current stroke and fires the drawing trigger; whether a drawing was
    // recognised.
    bool recognizeUnistroke();

    // ---- templates
    void registerUnistrokeWithName(const QString& name, const QPainterPath& path, bool bidirectional,
                                   double requiredScore);
    void registerUnistrokeWithName(const QString& name, const QPainterPath& path, double requiredScore)
    {
        registerUnistrokeWithName(name, path, false, requiredScore);
    }
    void unregisterAll();
    void clearAllUnistrokes() { unregisterAll(); }
    int templateCount() const { return int(m_templates->count); }
    // The points of the path in order: move-to and line-to add their point, a curve its
    // control points and end point (caller deletes).
    static _VellocRPath* pathFromBezierPath(const QPainterPath& path);

    // ---- look
    void setImmediatelyHighlight(bool on)
    {
        m_immediatelyHighlight = on;
        update();
    }
    bool highlighted() const;
    void updateStrokeColor();
    QColor strokeColor() const { return m_strokeColor; }
    void setBackgroundColor(const QColor& color)
    {
        m_backgroundColor = color;
        update();
    }

    // ---- the drawing recorder
    std::shared_ptr<PVLExistingDrawing> currentDrawing() const { return m_currentDrawing; }
    void setCurrentDrawing(std::shared_ptr<PVLExistingDrawing> drawing);
    std::shared_ptr<PVLExistingDrawing> storedCreatedDrawing() const { return m_storedCreatedDrawing; }
    // Stores the stroke as a variation of the current drawing.
    void storeCurrentDrawing();
    // Drops the stroke and the start point.
    void resetCurrentStroke();
    // Called when a stroke ends in the recorder.
    std::function<void()> didFinishDrawing;
    // Called before a stroke is matched against the registered drawings.
    std::function<void()> beforeRecognition;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void userDefaultsChanged();
    void drawRecorderPreview(QPainter& painter);
    // Without a compositor the overlay is shaped to the trail: the segment's pixels join
    // the window's shape (none resets it to nothing).
    void extendShape(const std::optional<QLineF>& segment);

    PVLDrawingNeighbours& m_n;
    const bool m_inRecorder;
    std::optional<QPainterPath> m_currentPath;
    bool m_started = false;
    QPointF m_startPoint{-100, -100};
    QPointF m_lastPoint;
    std::optional<QPointF> m_lastGlobal;
    // The positions queued since the recording started, counted as they are queued (any
    // thread): hasMoved() also tells a stroke the main queue has not applied yet.
    mutable std::mutex m_queuedMutex;
    std::optional<QPointF> m_lastQueued;
    int m_changedQueued = 0;
    QColor m_strokeColor = Qt::red;
    QColor m_backgroundColor;
    double m_strokeWidth = 4;
    bool m_shaped = false;
    QRegion m_shape;
    bool m_immediatelyHighlight = false;
    bool m_neverHighlightImmediately = false;
    bool m_restoreMousePosition = true;
    bool m_drawStartPoint = true;
    _VellocRTemplates* m_templates = nullptr;
    _VellocROptions* m_options = nullptr;
    std::shared_ptr<PVLExistingDrawing> m_currentDrawing;
    std::shared_ptr<PVLExistingDrawing> m_storedCreatedDrawing;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::vector<pvl::ScopedObserver> m_observers;
};
