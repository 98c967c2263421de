#include "app/ui/PVLScreenFit.h"

#include "platform/core/Clock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace PVLScreenFit {

namespace {

QList<QRect> availableAreas()
{
    QList<QRect> out;
    for (const QScreen* s : QGuiApplication::screens())
        out << s->availableGeometry();
    return out;
}

// The decoration the window manager puts around the program's other windows that have
// one: what a window that is not decorated yet will get.
QMargins expectedDecoration(const QWidget& window)
{
    for (const QWindow* other : QGuiApplication::topLevelWindows())
        if (other != window.windowHandle() && other->isVisible() && !other->frameMargins().isNull())
            return other->frameMargins();
    return {};
}

void fitNow(QWidget& window, const std::function<void(const QRect&)>& placing)
{
    const QRect client = window.geometry();
    QRect frame = window.frameGeometry();
    // Not decorated yet: where a position is taken as the client's, the title bar it gets
    // later would end above the screen. The decoration of the program's other windows
    // stands in for the one it will get.
    const Qt::WindowType type = window.windowType();
    const bool undecorated = frame == client && !window.windowFlags().testFlag(Qt::FramelessWindowHint) &&
        type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
    if (undecorated)
        frame = client.marginsAdded(expectedDecoration(window));
    const QRect area = areaFor(frame, availableAreas());
    if (area.isEmpty())
        return;
    const QRect fitted = fittedInto(frame, area);
    if (fitted == frame)
        return;
    const QMargins decoration(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                              frame.bottom() - client.bottom());
    const QRect placed = fitted.marginsRemoved(decoration);
    // A layout that asks for more than the screen has would push the window off it again.
    window.setMinimumSize(window.minimumSize().boundedTo(placed.size()));
    if (placing)
        placing(placed);
    if (undecorated && !decoration.isNull()) {
        // The client's place, with room for the decoration to come: the window manager
        // keeps a client where it was put, whatever the window knows of its frame then.
        window.setGeometry(placed);
        return;
    }
    // Placed by its frame.
    window.resize(placed.size());
    window.move(fitted.topLeft());
}

// Fits its window once more when it is on the screen and knows the decoration the window
// manager put around it: the manager decorates the window after it is mapped, and the
// window learns of it on the move that follows. The manager may still place the window
// after that (where it puts a new window's client rather than its frame, the title bar
// ends above the screen): a window that settles asks that for a short time after the
// decoration is known a move that leaves it partly off the screen brings it back; its
// size, fitted by then, is left alone.
class DecoratedFit : public QObject
{
public:
    DecoratedFit(QWidget* window, std::function<void(const QRect&)> placing, double settleSeconds)
        : QObject(window), m_window(window), m_placing(std::move(placing)), m_settleSeconds(settleSeconds)
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* handle = qobject_cast<QWindow*>(watched);
        if (!handle || !handle->isExposed() || !m_window)
            return QObject::eventFilter(watched, event);
        if (m_settling.isValid()) {
            if (event->type() == QEvent::Move && placedOffItsArea())
                fitNow(*m_window, m_placing);
            return QObject::eventFilter(watched, event);
        }
        if (event->type() == QEvent::Expose || event->type() == QEvent::Move) {
            fitNow(*m_window, m_placing);
            if (!handle->frameMargins().isNull() && m_settleSeconds <= 0) {
                handle->removeEventFilter(this);
                deleteLater();
            } else if (!handle->frameMargins().isNull()) {
                QPointer<DecoratedFit> self(this);
                QPointer<QWindow> watchedHandle(handle);
                m_settling = pvl::clock().callAfter(m_settleSeconds, [self, watchedHandle] {
                    if (watchedHandle && self)
                        watchedHandle->removeEventFilter(self);
                    if (self)
                        self->deleteLater();
                });
            } else if (++m_undecoratedEvents > kUndecoratedEvents) {
                // A window manager that draws no decoration: nothing more to learn.
                handle->removeEventFilter(this);
                deleteLater();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A window that would fit its area but lies partly outside it.
    bool placedOffItsArea() const
    {
        const QRect frame = m_window->frameGeometry();
        const QRect area = areaFor(frame, availableAreas());
        return frame.width() <= area.width() && frame.height() <= area.height() && !area.contains(frame);
    }

    // The events after which a window without decoration stops waiting for one.
    static constexpr int kUndecoratedEvents = 8;

    QPointer<QWidget> m_window;
    std::function<void(const QRect&)> m_placing;
    // How long after the decoration is known the window manager's placing is still fitted.
    double m_settleSeconds = 0;
    int m_undecoratedEvents = 0;
    pvl::Timer m_settling;
};

} // namespace

QRect fittedInto(QRect frame, const QRect& area)
{
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.setHeight(std::min(frame.height(), area.height()));
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    return frame;
}

QRect areaFor(const QRect& frame, const QList<QRect>& areas)
{
    if (areas.isEmpty())
        return frame;
    QRect best = areas.first();
    qint64 bestShared = 0;
    for (const QRect& area : areas) {
        const QRect shared = area.intersected(frame);
        const qint64 size = qint64(shared.width()) * shared.height();
        if (size > bestShared) {
            bestShared = size;
            best = area;
        }
    }
    return best;
}

void keepOnScreen(QWidget* window, std::function<void(const QRect&)> placing, double settleSeconds)
{
    if (!window || !window->isWindow())
        return;
    fitNow(*window, placing);
    window->winId(); // the platform window, whose first expose is watched
    if (QWindow* handle = window->windowHandle(); handle && !handle->isExposed())
        handle->installEventFilter(new DecoratedFit(window, std::move(placing), settleSeconds));
}

} // namespace PVLScreenFit
