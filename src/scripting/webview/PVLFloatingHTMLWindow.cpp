/*
 * Implements the floating panel as a top-level widget around the web content and turns Qt events
 * into the controller's hooks. The style given at construction fixes the buttons and the initial
 * stacking; setLevel() can change the stacking later. Closing from the program goes through
 * resignKeyAndClose(), closing by the window manager through event(), and both run the will-close
 * hook before the window goes. On X11 each show() also sends the window manager requests that Qt's
 * flags do not cover.
 */
#include "scripting/webview/PVLFloatingHTMLWindow.h"

#include "scripting/floating/PVLFloatingHTMLManager.h"
#include "scripting/webview/PVLFloatingHTMLContentView.h"
#include "scripting/webview/PVLFloatingHTMLVC.h"
#include "platform/x11/X11InternAtom.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

xcb_connection_t* x11Connection()
{
    // Null before the application exists or when Qt runs on a platform other than X11; callers
    // then skip the X11 requests.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Takes at most five values, the size of a 32-bit client message; those left out stay zero.
void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (uint32_t d : data)
        event.data.data32[i++] = d;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Window managers listen on the root window with these two masks, so the message reaches them
    // and not the window itself.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

PVLFloatingHTMLWindow::PVLFloatingHTMLWindow(const PVLFloatingHTMLWindowFactory::Style& style)
    : m_showsButtons(style.showButtons),
      m_stickToDesktop(style.showAboveDesktop),
      m_hasShadow(style.drawTitleBarBezels),
      m_level(style.showAboveDesktop ? Level::Desktop : Level::Floating)
{
    // flagsFor() reads m_showsButtons, which the initializer list has already set.
    setWindowFlags(flagsFor(m_level));
    if (!m_showsButtons)
        setAttribute(Qt::WA_ShowWithoutActivating);
    if (!style.drawTitleBarBezels)
        setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Pivolan Floating Web View"));
    setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_vc = new PVLFloatingHTMLVC({[this] { makeKey(); }, [this] { resignKey(); }}, this);
    layout->addWidget(m_vc->view());
    // Installed on the application because presses on the web view go to its inner widgets and
    // would not pass through this window's own handlers first.
    qApp->installEventFilter(this);
}

PVLFloatingHTMLWindow::~PVLFloatingHTMLWindow()
{
    qApp->removeEventFilter(this);
}

PVLFloatingHTMLContent& PVLFloatingHTMLWindow::content()
{
    return *m_vc;
}

Qt::WindowFlags PVLFloatingHTMLWindow::flagsFor(Level level) const
{
    Qt::WindowFlags flags = Qt::Window;
    // Example: without buttons, Floating gives a frameless window that takes no focus and stays on
    // top; Normal gives the same without a stacking hint.
    if (!m_showsButtons)
        flags |= Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (level == Level::Floating)
        flags |= Qt::WindowStaysOnTopHint;
    else if (level == Level::Desktop)
        flags |= Qt::WindowStaysOnBottomHint;
    return flags;
}

void PVLFloatingHTMLWindow::show()
{
    QWidget::show();
    askForDesktopStates();
}

void PVLFloatingHTMLWindow::resignKeyAndClose()
{
    resignKey();
    // Runs while the window is still visible. hide() sends no close event, so the hook is not run
    // a second time by event().
    if (m_hooks.willClose)
        m_hooks.willClose();
    hide();
}

void PVLFloatingHTMLWindow::resignKey()
{
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void PVLFloatingHTMLWindow::makeKey()
{
    // A load can finish while the window is hidden, and that must not bring it forward.
    if (!QWidget::isVisible())
        return;
    // A window without buttons refuses the focus, so it is only raised.
    if (m_showsButtons)
        activateWindow();
    raise();
}

void PVLFloatingHTMLWindow::setFrame(const QRectF& frame)
{
    // Rounds outwards so no part is cut off: x 10.4 with width 100 spans 10.4 to 110.4 and becomes
    // x 10, width 101. An empty size ends as 1 by 1.
    const QRect r = frame.toAlignedRect();
    move(r.topLeft());
    resize(r.size().expandedTo(QSize(1, 1)));
}

void PVLFloatingHTMLWindow::setLevel(Level level)
{
    if (level == m_level)
        return;
    m_level = level;
    // A shown window keeps its place: its native window takes the new stacking hints.
    if (QWindow* native = windowHandle())
        native->setFlags(flagsFor(level));
    else
        setWindowFlags(flagsFor(level));
}

bool PVLFloatingHTMLWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && m_hooks.didBecomeKey)
        m_hooks.didBecomeKey();
    if (e->type() == QEvent::Close && m_hooks.willClose)
        m_hooks.willClose();
    return QWidget::event(e);
}

// A right press anywhere in the window (the web view's own widgets included).
bool PVLFloatingHTMLWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        // The application filter also sees the press on its way to the QWindow; the cast leaves
        // that delivery out.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && m_hooks.rightMouseDown)
            m_hooks.rightMouseDown();
    }
    // The press is only observed and still reaches the page.
    return false;
}

void PVLFloatingHTMLWindow::askForDesktopStates()
{
    // The messages follow the EWMH layout: 1 to add, up to two states, then 1 for a request from
    // an application. In the desktop message 0xFFFFFFFF stands for all desktops.
    xcb_connection_t* c = x11Connection();
    if (!c)
        return;
    const auto window = xcb_window_t(winId());
    const xcb_atom_t state = pvl::x11InternAtom(c, "_NET_WM_STATE");
    // Added after every map: window managers set the states of mapped windows themselves.
    sendToRoot(c, window, state,
               {1, pvl::x11InternAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"), pvl::x11InternAtom(c, "_NET_WM_STATE_SKIP_PAGER"), 1});
    sendToRoot(c, window, state, {1, pvl::x11InternAtom(c, "_NET_WM_STATE_STICKY"), 0, 1});
    sendToRoot(c, window, pvl::x11InternAtom(c, "_NET_WM_DESKTOP"), {0xFFFFFFFFu, 1});
    // xcb buffers its output; without a flush the requests could wait for later traffic.
    xcb_flush(c);
}

std::unique_ptr<PVLFloatingHTMLPanel> PVLFloatingHTMLWebFactory::makeWindow(const Style& style)
{
    return std::make_unique<PVLFloatingHTMLWindow>(style);
}
