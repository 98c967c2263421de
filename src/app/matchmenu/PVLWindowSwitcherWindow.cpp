#include "app/matchmenu/PVLWindowSwitcherWindow.h"

#include "app/matchmenu/PVLWorkaroundButton.h"
#include "model/PVLData.h"
#include "platform/core/Clock.h"
#include "platform/desktop/Desktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// Close requests closer than this to the panel's creation are ignored.
constexpr double kCloseGuardSeconds = 0.3;
// Radius of the one rounded corner, the lower left.
constexpr qreal kCornerRadius = 13;
constexpr qreal kBackgroundAlpha = 0.93;

std::function<void()>& windowSwitcherDidClose()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

PVLWindowSwitcherWindow::PVLWindowSwitcherWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_openTime(pvl::clock().now())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(100, 100, 400, 200);

    QPointer<PVLWindowSwitcherWindow> self(this);
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_otherMenuObserver = pvl::ScopedObserver(
        center,
        center.addObserver(QLatin1String(kOtherMenuDidOpenNotification), nullptr, [self](const pvl::Notification&) {
            if (self)
                self->close();
        }));
    qApp->installEventFilter(this);
}

PVLWindowSwitcherWindow::~PVLWindowSwitcherWindow() = default;

void PVLWindowSwitcherWindow::showInFront()
{
    show();
    raise();
    activateWindow();
}

void PVLWindowSwitcherWindow::setWindowSwitcherDidClose(std::function<void()> handler)
{
    windowSwitcherDidClose() = std::move(handler);
}

void PVLWindowSwitcherWindow::menuItemSelected(const PVLWorkaroundButton* button)
{
    const std::optional<pvl::AXElement> window = button ? button->windowToSwitchTo() : std::nullopt;
    if (!window)
        return;
    // The application first and the window after it: where bringing an application
    // forward activates the window it last had focused, the chosen window still ends
    // in front.
    pvl::Desktop& desktop = pvl::desktop();
    desktop.bringApplicationToFront(window->pid);
    desktop.axPerformAction(*window, QLatin1String(pvl::AX::raiseAction));
}

bool PVLWindowSwitcherWindow::event(QEvent* event)
{
    // Another application (or another window) took the focus: the user clicked there.
    if (event->type() == QEvent::WindowDeactivate && m_monitoring && isVisible())
        close();
    return QWidget::event(event);
}

void PVLWindowSwitcherWindow::closeEvent(QCloseEvent* event)
{
    if (pvl::clock().now() - m_openTime < kCloseGuardSeconds) {
        event->ignore();
        return;
    }
    if (m_monitoring) {
        m_monitoring = false;
        qApp->removeEventFilter(this);
        m_otherMenuObserver.reset();
        if (const auto& handler = windowSwitcherDidClose())
            handler();
    }
    event->accept();
}

bool PVLWindowSwitcherWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && m_monitoring) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (widget && mouse->button() == Qt::LeftButton && widget->window() != this) {
            // The click goes on to its window; the panel closes (asynchronously, so the
            // event delivery under way is not disturbed).
            QPointer<PVLWindowSwitcherWindow> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self)
                        self->close();
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PVLWindowSwitcherWindow::paintEvent(QPaintEvent*)
{
    const QRectF r = rect();
    QPainterPath path;
    path.moveTo(r.width() / 2, r.top());
    path.lineTo(r.topRight());
    path.lineTo(r.bottomRight());
    path.lineTo(r.left() + kCornerRadius, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - kCornerRadius));
    path.lineTo(r.topLeft());
    path.closeSubpath();

    const QPalette pal = palette();
    QColor fill = pvl::PVLData::isDarkMode(&pal) ? QColor(Qt::black) : QColor(Qt::white);
    fill.setAlphaF(kBackgroundAlpha);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
}
