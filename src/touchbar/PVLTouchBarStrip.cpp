#include "touchbar/PVLTouchBarStrip.h"

#include "platform/x11/X11InternAtom.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace {

constexpr int kWidth = int(pvl::TouchBarPresenter::kScreenWidth);
constexpr int kHeight = int(pvl::TouchBarPresenter::kScreenHeight);
constexpr int kStripWidth = int(pvl::TouchBarPresenter::kControlStripWidth);

QWidget* widgetOf(QObject* o)
{
    return qobject_cast<QWidget*>(o);
}

// _NET_WM_DESKTOP of a window on every desktop.
constexpr quint32 kAllDesktops = 0xFFFFFFFF;

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

// Lays the strip out again when the window manager changes the window's WM_STATE, which
// it deletes (or sets to withdrawn) once it has let go of a hidden window.
class PVLTouchBarStrip::WithdrawalWatch : public QAbstractNativeEventFilter
{
public:
    explicit WithdrawalWatch(PVLTouchBarStrip& strip) : m_strip(strip)
    {
        if (xcb_connection_t* c = x11Connection())
            m_wmState = pvl::x11InternAtom(c, "WM_STATE");
        qGuiApp->installNativeEventFilter(this);
    }
    ~WithdrawalWatch() override { qGuiApp->removeNativeEventFilter(this); }

    xcb_atom_t wmState() const { return m_wmState; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !m_strip.m_withdrawing || !m_strip.m_window)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->atom == m_wmState && change->window == xcb_window_t(m_strip.m_window->winId()))
            QTimer::singleShot(0, m_strip.m_window.get(), [strip = &m_strip] { strip->layout(); });
        return false;
    }

private:
    PVLTouchBarStrip& m_strip;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
};

PVLTouchBarStrip::PVLTouchBarStrip() = default;

PVLTouchBarStrip::~PVLTouchBarStrip()
{
    // The bar's view and the tray item belong to the controller, not to the window.
    if (m_window) {
        for (QObject* o : {static_cast<QObject*>(bar().view), static_cast<QObject*>(trayItem().view)})
            letGo(widgetOf(o));
    }
}

void PVLTouchBarStrip::letGo(QWidget* view)
{
    if (view && m_window && view->parentWidget() == m_window.get()) {
        view->hide();
        view->setParent(nullptr);
    }
}

void PVLTouchBarStrip::setStripEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (m_enabled)
        ensureWindow();
    layout();
}

void PVLTouchBarStrip::ensureWindow()
{
    if (m_window)
        return;
    m_window = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    m_window->setWindowTitle(QLatin1String(kWindowTitle));
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setAutoFillBackground(true);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    m_window->setPalette(palette);
    m_window->setFocusPolicy(Qt::NoFocus);
    markAsDock();
    if (x11Connection())
        m_withdrawalWatch = std::make_unique<WithdrawalWatch>(*this);
}

// A window manager takes a hidden window out of its care in its own time, and as it lets
// go it unmaps the window and wipes the states the client set for it. Mapped again before
// that, the strip would lose the states asked for the new showing (it would no longer
// stay above the others) or be unmapped behind the program's back and never show again.
// So a withdrawn strip is shown again only once the manager has let go of it (WM_STATE
// gone or withdrawn).
bool PVLTouchBarStrip::stillWithdrawn()
{
    xcb_connection_t* c = x11Connection();
    if (!m_withdrawing || !c || !m_withdrawalWatch) {
        m_withdrawing = false;
        return false;
    }
    const xcb_atom_t wmState = m_withdrawalWatch->wmState();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(m_window->winId()), wmState, wmState, 0, 1), nullptr);
    const bool managed = reply && reply->type != XCB_ATOM_NONE && xcb_get_property_value_length(reply) >= 4 &&
        *static_cast<const quint32*>(xcb_get_property_value(reply)) != 0;
    std::free(reply);
    m_withdrawing = managed;
    return managed;
}

// On X11 the strip is a dock: window managers keep it above the others, give it no
// frame and no focus, and neither taskbars nor pagers list it.
void PVLTouchBarStrip::markAsDock()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t window = xcb_window_t(m_window->winId());
    const xcb_atom_t type = pvl::x11InternAtom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = pvl::x11InternAtom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1, &dock);
    const xcb_atom_t state = pvl::x11InternAtom(c, "_NET_WM_STATE");
    const xcb_atom_t states[] = {
        pvl::x11InternAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"), pvl::x11InternAtom(c, "_NET_WM_STATE_SKIP_PAGER"),
        pvl::x11InternAtom(c, "_NET_WM_STATE_ABOVE"), pvl::x11InternAtom(c, "_NET_WM_STATE_STICKY")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 4, states);
    // On every desktop.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pvl::x11InternAtom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                        32, 1, &kAllDesktops);
    xcb_flush(c);
}

// A window manager sets the state of a mapped window itself (and rewrites it from what
// it knows when it maps one): the requests to leave the strip out of taskbars and
// pagers and to show it on every desktop go to it as client messages after every map.
void PVLTouchBarStrip::askToSkipTaskbar()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto send = [&](const char* type, std::initializer_list<quint32> data) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(m_window->winId());
        event.type = pvl::x11InternAtom(c, type);
        int i = 0;
        for (quint32 d : data)
            event.data.data32[i++] = d;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    };
    // Add (1) two states, asked by an application (1).
    send(
        "_NET_WM_STATE",
        {1, pvl::x11InternAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"), pvl::x11InternAtom(c, "_NET_WM_STATE_SKIP_PAGER"), 1});
    send("_NET_WM_STATE", {1, pvl::x11InternAtom(c, "_NET_WM_STATE_STICKY"), 0, 1});
    send("_NET_WM_DESKTOP", {kAllDesktops, 1});
    xcb_flush(c);
}

// The strip keeps its band of the screen for itself: maximised windows end above it.
// The strut counts from the bottom edge of the whole X screen, in device pixels.
void PVLTouchBarStrip::reserveSpace(const QRect& frame)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const qreal ratio = m_window->devicePixelRatioF();
    const QRect device(qRound(frame.x() * ratio), qRound(frame.y() * ratio), qRound(frame.width() * ratio),
                       qRound(frame.height() * ratio));
    const quint32 bottom = quint32(std::max(0, int(screen->height_in_pixels) - device.top()));
    // left, right, top, bottom, then the start and end of each side's band; only the
    // bottom one is used.
    const quint32 partial[12] = {0,
                                 0,
                                 0,
                                 bottom,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 quint32(std::max(0, device.left())),
                                 quint32(std::max(0, device.left() + device.width() - 1))};
    const xcb_window_t window = xcb_window_t(m_window->winId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pvl::x11InternAtom(c, "_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, partial);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pvl::x11InternAtom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32,
                        4, partial);
    xcb_flush(c);
}

QRect PVLTouchBarStrip::barRect() const
{
    if (!barPresented())
        return {};
    return placement() == 0 ? QRect(kStripWidth, 0, kWidth - kStripWidth, kHeight) : QRect(0, 0, kWidth, kHeight);
}

QRect PVLTouchBarStrip::trayRect() const
{
    const bool controlStripShown = !barPresented() || placement() == 0;
    if (!hasTrayItem() || !controlStripShown)
        return {};
    return QRect(0, 0, kStripWidth, kHeight);
}

QRect PVLTouchBarStrip::windowFrame(const QRect& screen) const
{
    const QRect content = barRect().united(trayRect());
    if (content.isEmpty())
        return {};
    const int left = screen.left() + (screen.width() - kWidth) / 2;
    return QRect(left + content.left(), screen.bottom() + 1 - kHeight, content.width(), kHeight);
}

void PVLTouchBarStrip::stateChanged()
{
    layout();
}

void PVLTouchBarStrip::layout()
{
    if (!m_window)
        return;
    QWidget* barView = widgetOf(bar().view);
    QWidget* trayView = widgetOf(trayItem().view);
    for (auto [placed, now] : {std::pair{&m_placedBar, barView}, std::pair{&m_placedTray, trayView}}) {
        if (*placed != now)
            letGo(*placed);
        *placed = now;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect frame = m_enabled && screen ? windowFrame(screen->geometry()) : QRect();
    if (frame.isEmpty()) {
        if (m_window->isVisible()) {
            m_window->hide();
            m_withdrawing = m_withdrawalWatch != nullptr;
        }
        return;
    }
    // Content coordinates start at the left end of the frame.
    const int offset = barRect().united(trayRect()).left();
    const auto place = [&](QWidget* view, const QRect& rect) {
        if (!view)
            return;
        if (rect.isEmpty()) {
            view->hide();
            return;
        }
        if (view->parentWidget() != m_window.get())
            view->setParent(m_window.get());
        view->setGeometry(rect.translated(-offset, 0));
        view->show();
    };
    place(barView, barRect());
    place(trayView, trayRect());
    m_window->setGeometry(frame);
    reserveSpace(frame);
    const bool wasHidden = !m_window->isVisible();
    if (wasHidden && stillWithdrawn())
        return;
    m_window->show();
    m_window->raise();
    if (wasHidden)
        askToSkipTaskbar();
}

void PVLTouchBarStrip::postEventWithMouseActivity(int activity, double x, double y)
{
    RecordingTouchBarPresenter::postEventWithMouseActivity(activity, x, y);
    if (!m_window || !m_window->isVisible())
        return;
    const int offset = barRect().united(trayRect()).left();
    const QPoint local(qRound(x) - offset, qRound(y));
    QWidget* target = m_window->childAt(local);
    if (!target)
        target = m_window.get();
    const QPointF at = target->mapFrom(m_window.get(), local);
    const QPointF global = m_window->mapToGlobal(local);
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButtons buttons = Qt::LeftButton;
    if (activity == 1) {
        type = QEvent::MouseButtonPress;
    } else if (activity == 2) {
        type = QEvent::MouseButtonRelease;
        buttons = Qt::NoButton;
    } else if (activity != 6) {
        return;
    }
    QMouseEvent event(type, at, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}
