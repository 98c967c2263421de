#include "app/ui/PVLScreenFit.h"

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

void fitNow(QWidget& window, const std::function<void(const QRect&)>& placing)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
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
    // Placed by its frame: the window manager puts the frame's corner there even while
    // the window does not know its decoration yet.
    window.resize(placed.size());
    window.move(fitted.topLeft());
}

// Fits its window once more when it is on the screen and knows the decoration the window
// manager put around it: the manager decorates the window after it is mapped, and the
// window learns of it on the move that follows.
class DecoratedFit : public QObject
{
public:
    DecoratedFit(QWidget* window, std::function<void(const QRect&)> placing)
        : QObject(window), m_window(window), m_placing(std::move(placing))
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* handle = qobject_cast<QWindow*>(watched);
        const bool placedOrShown = event->type() == QEvent::Expose || event->type() == QEvent::Move;
        if (placedOrShown && handle && handle->isExposed() && m_window) {
            const bool decorated = !handle->frameMargins().isNull();
            fitNow(*m_window, m_placing);
            // Without a decoration there is nothing more to learn; with one, done.
            if (decorated || ++m_undecoratedEvents > kUndecoratedEvents) {
                handle->removeEventFilter(this);
                deleteLater();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A window manager that draws no decoration: the events after which the window stops
    // waiting for one.
    static constexpr int kUndecoratedEvents = 8;

    QPointer<QWidget> m_window;
    std::function<void(const QRect&)> m_placing;
    int m_undecoratedEvents = 0;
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

void keepOnScreen(QWidget* window, std::function<void(const QRect&)> placing)
{
    if (!window || !window->isWindow())
        return;
    fitNow(*window, placing);
    window->winId(); // the platform window, whose first expose is watched
    if (QWindow* handle = window->windowHandle(); handle && !handle->isExposed())
        handle->installEventFilter(new DecoratedFit(window, std::move(placing)));
}

} // namespace PVLScreenFit
