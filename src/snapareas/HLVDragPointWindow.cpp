#include "snapareas/HLVDragPointWindow.h"

#include "app/ui/PVLOverlayShape.h"
#include "snapareas/HLVDragPointCenter.h"
#include "snapareas/HLVMainDragPointView.h"
#include "snapareas/RubberBandView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

// ---- HLVDragPointWindow -------------------------------------------------------------------------

HLVDragPointWindow::HLVDragPointWindow(HLVDragPointCenter& centre)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                  Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      m_centre(centre)
{
    setWindowTitle(QStringLiteral("Pivolan Snap Areas"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    // Without a compositor the screen-sized window is shaped to its areas: their outlines
    // while a window is dragged over them, the areas whole while they take clicks.
    m_shape = new PVLOverlayShape::Keeper(this, [this] { return shapeWithoutCompositor(); });
    setIgnoresMouseEvents(true);
}

QRegion HLVDragPointWindow::shapeWithoutCompositor() const
{
    if (m_ignoresMouse)
        return PVLOverlayShape::outlinesOfWidgets(this, this);
    QRegion region;
    for (const QWidget* child : findChildren<QWidget*>()) {
        // Panels of the editor are windows of their own, shaped by nobody.
        if (!child->isVisibleTo(this) || child->window() != this)
            continue;
        const QPoint at = child->mapTo(this, QPoint(0, 0));
        // The editing rectangle's view fills the window: only its rectangle and knobs
        // are seen and grabbed.
        if (const auto* band = dynamic_cast<const RubberBandView*>(child))
            region += band->shapeWithoutCompositor().translated(at);
        else if (const QRect r(at, child->size()); !r.contains(rect()))
            region += r;
    }
    // The editing mode's message panel, drawn by the main view.
    if (const auto* main = findChild<HLVMainDragPointView*>();
        main && main->isVisibleTo(this) && m_centre.currentlyEditing()) {
        // The panel's frame counts from the bottom, as the view draws it.
        const QRectF m = main->messagePanel();
        const QRectF panel(m.x(), main->height() - m.y() - m.height(), m.width(), m.height());
        region += panel.toAlignedRect().translated(main->mapTo(this, QPoint(0, 0)));
    }
    return region;
}

void HLVDragPointWindow::setFrameSpecial(const QRectF& frame)
{
    setGeometry(frame.toAlignedRect());
}

void HLVDragPointWindow::setIgnoresMouseEvents(bool ignore)
{
    if (ignore == m_ignoresMouse && testAttribute(Qt::WA_TransparentForMouseEvents) == ignore)
        return;
    m_ignoresMouse = ignore;
    setAttribute(Qt::WA_TransparentForMouseEvents, ignore);
    // The window system lets input through only when the window says so itself.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowTransparentForInput, ignore);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, ignore);
    if (shown)
        show();
    m_shape->refresh();
}

void HLVDragPointWindow::takeKeyboardFocus()
{
    activateWindow();
    if (windowHandle() && windowHandle()->isExposed()) {
        focusOnScreen();
        return;
    }
    if (!m_focusWhenExposed && windowHandle()) {
        m_focusWhenExposed = true;
        windowHandle()->installEventFilter(this);
    }
}

bool HLVDragPointWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_focusWhenExposed && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        m_focusWhenExposed = false;
        windowHandle()->removeEventFilter(this);
        focusOnScreen();
    }
    return QWidget::eventFilter(watched, event);
}

// The window bypasses the window manager, so nobody gives it the focus but the program.
// The toolkit asks for it with the time of the last event it saw, which the server turns
// down once another window got the focus later (the editor is opened from a shortcut
// that the toolkit never saw): here the focus is set at the server's current time.
void HLVDragPointWindow::focusOnScreen()
{
    activateWindow();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !isVisible())
        return;
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(winId()), XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
}

void HLVDragPointWindow::closeWindow()
{
    hide();
    m_centre.setCurrentlyInside(false);
}

void HLVDragPointWindow::keyPressEvent(QKeyEvent* event)
{
    // The command key of other systems is Control here; only Control alone counts.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        if (event->key() == Qt::Key_W || event->key() == Qt::Key_H) {
            m_centre.forceEndEditing();
            closeWindow();
        } else if (event->key() == Qt::Key_Q) {
            QCoreApplication::quit();
        }
    }
    QWidget::keyPressEvent(event);
}

// ---- HLVDragPointAddView ------------------------------------------------------------------------

HLVDragPointAddView::HLVDragPointAddView(QWidget* parent) : QWidget(parent)
{
    resize(kWidth, kHeight);
}

void HLVDragPointAddView::paintEvent(QPaintEvent* event)
{
    const QRect d = event->rect();
    if (d.width() == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect().topLeft(), rect().topRight());
    g.setColorAt(0, QColor::fromRgbF(0.183f, 0.183f, 0.183f, 0.81f));
    g.setColorAt(1, QColor::fromRgbF(0.183f, 0.183f, 0.183f, 0.96f));
    QPainterPath path;
    path.addRoundedRect(rect(), 60, 60);
    p.fillPath(path, g);
    const QString text = QStringLiteral("Click here to define a new snap area on this monitor! \n"
                                        "(which will snap to the currently highlighted position if\n"
                                        "another window is dragged onto it)");
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(23);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 200));
    p.drawText(rect().translated(2, 2), Qt::AlignCenter, text);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text);
}

void HLVDragPointAddView::mouseReleaseEvent(QMouseEvent*)
{
    if (target)
        target(this);
    hide();
}

// ---- HLVDragPointDefinitionView -----------------------------------------------------------------

void HLVDragPointDefinitionView::paintEvent(QPaintEvent* event)
{
    if (width() == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 40, 40);
    p.setClipPath(clip);
    p.fillRect(event->rect(), QColor::fromRgbF(0.494f, 0.401f, 0.566f, 0.22f));
}

void HLVDragPointDefinitionView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->position().toPoint();
}

void HLVDragPointDefinitionView::mouseMoveEvent(QMouseEvent* event)
{
    move(pos() + event->position().toPoint() - m_pressed);
    if (parentWidget())
        parentWidget()->update();
}
