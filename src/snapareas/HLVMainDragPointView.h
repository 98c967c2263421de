#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class HLVDragPointCenter;
class RubberBandView;

// The content of a display's snap-area window: holds the area views and the editing
// rectangle, and while editing shows the message panel in its middle that tells how to
// leave (a click on the panel ends editing on every display). Its keys go to the
// editing rectangle.
class HLVMainDragPointView : public QWidget
{
public:
    HLVMainDragPointView(HLVDragPointCenter& centre, QWidget* parent = nullptr);

    RubberBandView* rubberBandView() const { return m_rubberBandView; }
    void setRubberBandView(RubberBandView* view) { m_rubberBandView = view; }
    bool currentlyEditing() const { return m_currentlyEditing; }
    void setCurrentlyEditing(bool on) { m_currentlyEditing = on; }

    // The message panel (bottom-left coordinates of the view) and the part of it that
    // ends editing when clicked.
    QRectF messagePanel() const;
    QRectF messagePanelClickArea() const;
    // The panel's text for the centre's current mode.
    QString messageText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    HLVDragPointCenter& m_centre;
    QPointer<RubberBandView> m_rubberBandView;
    bool m_currentlyEditing = false;
};
