#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QUndoStack>
#include <QWidget>

#include "snapareas/HLVPreviewPictoView.h"
class ThinButtonBar;

// What the editing rectangle tells the window controller that owns it.
class RubberBandDelegate
{
public:
    virtual ~RubberBandDelegate() = default;
    // The rectangle was set from outside (a new area, an area opened).
    virtual void changedFrame() = 0;
    // The user moved or resized the rectangle (view coordinates, bottom-left origin).
    virtual void changedFrame(const QRectF& rect) = 0;
    // A press outside the rectangle: the edit of the current area ends.
    virtual void rubberBandClickedOutside() = 0;
    // A key that is not one of the rectangle's own: editing ends on every display.
    virtual void rubberBandEndsEditing() = 0;
    // A button of the rectangle's bar was clicked.
    virtual void rubberBandButtonClicked(ThinButtonBar* bar, quint32 tag) = 0;
};

// The editable rectangle of the snap-area editor: eight knobs to resize it, a drag inside
// moves it, the arrow keys nudge it by a point, space shows its size; every change can be
// undone. A small bar of buttons next to it opens the editor panels.
//
// The rectangle is kept in the view's coordinates with the origin at the bottom-left
// corner and y growing upwards (the display-local form of the snap areas); the view
// fills its display's window.
class RubberBandView : public QWidget
{
public:
    explicit RubberBandView(QWidget* parent = nullptr);
    ~RubberBandView() override;

    void setDeleage(RubberBandDelegate* delegate) { m_delegate = delegate; }
    RubberBandDelegate* delegate() const { return m_delegate; }

    // Set the rectangle (normalised first, or as given), create and place the bar, tell
    // the delegate and redisplay.
    void addRubberBandRect(const QRectF& rect);
    void addRubberBandRectNotNormalized(const QRectF& rect);
    // The undoable setter: stores the rectangle as given, creates the bar when missing,
    // tells the delegate changedFrame(rect), places the bar and redisplays.
    void setRubberBandFrame(const QRectF& rect);
    QRectF getRubberRect() const { return m_rect; }
    static QRectF normalizeRect(const QRectF& rect);
    int knobAtPoint(const QPointF& point) const;

    void setDisplayInfo(bool on);
    bool displayInfo() const { return m_displayInfo; }
    void createButtonBar();
    void setButtonBarWithFrame(const QRectF& rect);
    void bringButtonBarToFront();
    ThinButtonBar* buttonBar() const { return m_bar; }
    QUndoStack& undoStack() { return m_undo; }

    // ---- look
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& c) { m_backgroundColor = c; }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& c) { m_borderColor = c; }
    int cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(int r) { m_cornerRadius = r; }
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int w) { m_borderWidth = w; }
    bool dashedBorder() const { return m_dashedBorder; }
    void setDashedBorder(bool on) { m_dashedBorder = on; }
    bool textShadow() const { return m_textShadow; }
    void setTextShadow(bool on) { m_textShadow = on; }
    QString label() const { return m_label; }
    void setLabel(const QString& label) { m_label = label; }
    HLVPreviewPictoView* pictoView() const { return m_pictoView; }
    void setPictoView(HLVPreviewPictoView* view);

    // ---- between the two coordinate forms
    // A rectangle or point of the view (bottom-left) as a widget rectangle or point.
    QRectF toWidget(const QRectF& r) const;
    QPointF toWidget(const QPointF& p) const;
    QPointF fromWidget(const QPointF& p) const;

    // What of the view is seen without a compositor (widget coordinates): the rectangle
    // and its knobs; the bar and the pictogram are widgets of their own.
    QRegion shapeWithoutCompositor() const;

    // The key handling of the rectangle (the main view hands its keys here too).
    void keyDown(QKeyEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Tracking
    {
        None,
        Moving,
        Resizing
    };
    void resetCursorRects(const QPointF& widgetPoint);
    void trackedTo(const QPointF& q, Qt::KeyboardModifiers modifiers);
    void pushChange(const QRectF& before, const QRectF& after, const QString& name);
    void afterChange();

    RubberBandDelegate* m_delegate = nullptr;
    QRectF m_rect;
    QColor m_backgroundColor;
    QColor m_borderColor;
    int m_cornerRadius = 0;
    int m_borderWidth = 0;
    bool m_displayInfo = false;
    bool m_dashedBorder = false;
    bool m_textShadow = false;
    QString m_label;
    QPointer<HLVPreviewPictoView> m_pictoView;
    ThinButtonBar* m_bar = nullptr;
    QUndoStack m_undo;

    Tracking m_tracking = Tracking::None;
    int m_knob = -1;
    QPointF m_offset;
    QPointF m_reference;
    QRectF m_trackStart;
};
