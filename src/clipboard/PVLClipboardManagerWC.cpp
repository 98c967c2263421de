/*
 * Runs the clipboard window: builds it around its overview, follows its activation and closing,
 * and steers the keys pressed in it. Window events reach the controller through an event filter;
 * activation puts a key monitor on the whole application and deactivation takes it off again. For
 * a key press the monitor gathers the stroke, the focus and the current row, asks
 * PVLClipboardKeys::route for a decision, and then closes the window, feeds the search field or
 * hands the command to the overview. The frame written to the user defaults on closing is the one
 * read back when the next controller is constructed.
 */
#include "clipboard/PVLClipboardManagerWC.h"

#include "app/ui/HLVRectString.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "clipboard/PVLClipboardManager.h"
#include "clipboard/PVLClipboardOverviewVC.h"
#include "clipboard/PVLClipboardWindow.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/QtKeyEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

namespace {

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

} // namespace

// ---- the key monitor ----------------------------------------------------------------------

PVLClipboardKeyMonitor::PVLClipboardKeyMonitor(PVLClipboardWindow& window, PVLClipboardOverviewVC& overview)
    : m_window(&window), m_overview(&overview)
{ }

bool PVLClipboardKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the application, this filter sees the events of every object, so whatever is
    // not a key press in the active window leaves here first.
    if (event->type() != QEvent::KeyPress || !m_window->isActiveWindow())
        return QObject::eventFilter(watched, event);
    // A key event travels from the focus widget up through its parents: look at it once.
    auto* widget = qobject_cast<QWidget*>(watched);
    // The press is taken at the focus widget. When nothing has the focus it is taken at the window
    // itself, so that keys still work then.
    if (!widget || widget != QApplication::focusWidget()) {
        if (widget != m_window || QApplication::focusWidget())
            return QObject::eventFilter(watched, event);
    }
    ++m_keysSeen;
    auto* key = static_cast<QKeyEvent*>(event);
    const pvl::KeyStroke stroke = pvl::keyStrokeOfKeyEvent(*key);
    PVLClipboardKeys::Key input;
    input.keyCode = stroke.keyCode;
    input.flags = stroke.flags;
    input.characters = key->text();
    input.focus = m_overview->keyFocus();
    // The row is -1 when the list has no current index.
    input.selectedRow = m_overview->tableView()->currentIndex().row();
    input.previewTextHidden = m_overview->clipboardDetailTextView()->isHidden();
    const PVLClipboardKeys::Decision decision = PVLClipboardKeys::route(input);
    switch (decision.command) {
    case PVLClipboardKeys::Command::None:
        break;
    case PVLClipboardKeys::Command::Close:
        m_window->close();
        break;
    case PVLClipboardKeys::Command::TypeIntoSearch: {
        // The search field takes the focus and the key is typed there.
        QLineEdit* search = m_overview->searchField();
        // The focus moves before the key is sent: sendEvent passes the application's filters
        // again, so this same press comes back here and is routed with the search field as its
        // focus. The route must not answer TypeIntoSearch for that focus, or this would recurse.
        search->setFocus();
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        QApplication::sendEvent(search, &copy);
        return true;
    }
    // The overview's perform does nothing for None, Close and TypeIntoSearch, which is why those
    // are dealt with above.
    default:
        m_overview->perform(decision.command);
        break;
    }
    // Running a command and swallowing the key are separate answers: an unconsumed key still goes
    // on to the focused widget.
    return decision.consumed ? true : QObject::eventFilter(watched, event);
}

// ---- the controller -----------------------------------------------------------------------

PVLClipboardManagerWC::PVLClipboardManagerWC(PVLClipboardManager& manager)
    : m_manager(manager), m_window(std::make_unique<PVLClipboardWindow>())
{
    // The window is the parent and owns the overview; the controller keeps only a QPointer to it.
    auto* overview = new PVLClipboardOverviewVC(manager, m_window.get());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(overview);
    m_overviewVC = overview;
    m_window->setGeometry(kDefaultFrame.toRect());
    m_window->installEventFilter(this);
    windowDidLoad();
}

PVLClipboardManagerWC::~PVLClipboardManagerWC()
{
    // Deleted directly rather than later, since the monitor holds plain pointers to the window and
    // the overview, which go next.
    delete m_keyMonitor.data();
    // The window is destroyed after this body, as a member; events it sends while going down must
    // not reach a controller that is half destroyed.
    m_window->removeEventFilter(this);
}

void PVLClipboardManagerWC::windowDidLoad()
{
    const QString frame = defaults().stringForKey(QLatin1String(kFrameKey));
    if (!frame.isEmpty()) {
        const QRectF rect = HLVRectFromString(frame);
        // A stored rectangle without a positive width and height is ignored, which leaves the
        // default frame set by the constructor.
        if (!rect.isEmpty())
            setFrame(rect);
    }
    if (defaults().boolForKey(QLatin1String(kDarkModeKey)))
        m_overviewVC->setDarkAppearance(true);
}

QRectF PVLClipboardManagerWC::frame() const
{
    return QRectF(m_window->geometry());
}

void PVLClipboardManagerWC::setFrame(const QRectF& frame)
{
    // Rounds outwards to whole pixels: x 10.5 with width 100 covers 10.5 to 110.5 and becomes x 10
    // with width 101.
    m_window->setGeometry(frame.toAlignedRect());
}

void PVLClipboardManagerWC::setOnTop(bool onTop)
{
    // Changing the flags of a shown window hides it: only a change is applied.
    if (m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Read before the flag changes, because afterwards the window is hidden either way.
    const bool wasVisible = m_window->isVisible();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible)
        m_window->show();
}

bool PVLClipboardManagerWC::isOnTop() const
{
    return m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

bool PVLClipboardManagerWC::isVisible() const
{
    return m_window->isVisible();
}

bool PVLClipboardManagerWC::isKeyWindow() const
{
    return m_window->isVisible() && m_window->isActiveWindow();
}

void PVLClipboardManagerWC::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // The reset is queued on the clock, so the search is cleared and the first row selected after
    // this call.
    m_overviewVC->resetSearch();
}

void PVLClipboardManagerWC::close()
{
    m_window->close();
}

void PVLClipboardManagerWC::windowDidBecomeKey()
{
    if (defaults().boolForKey(QLatin1String(kShowDockIconKey)))
        pvl::desktop().setActivationPolicy(pvl::ActivationPolicy::Regular);
    m_closed = false;
    m_overviewVC->refresh();
    // A second activation without a deactivation between them keeps the monitor there is, so a key
    // is not routed by two of them.
    if (!m_keyMonitor) {
        m_keyMonitor = new PVLClipboardKeyMonitor(*m_window, *m_overviewVC);
        qApp->installEventFilter(m_keyMonitor);
    }
}

void PVLClipboardManagerWC::windowDidResignKey()
{
    if (m_keyMonitor) {
        qApp->removeEventFilter(m_keyMonitor);
        m_keyMonitor->deleteLater();
        // Cleared at once, as the deferred deletion would leave the old monitor here and a quick
        // reactivation would then install none.
        m_keyMonitor = nullptr;
    }
    // Hiding a window deactivates it too; the visibility test keeps such a window from being
    // closed a second time.
    if (defaults().boolForKey(QLatin1String(kHideOnBlurKey)) && m_window->isVisible())
        close();
}

void PVLClipboardManagerWC::windowWillClose()
{
    // Runs from the event filter, before the window itself handles the close event, so the
    // geometry is still that of the open window.
    defaults().setString(QLatin1String(kFrameKey), HLVStringFromRect(frame()));
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLClipboardCoreData::kClosedNotification));
    m_overviewVC->windowWillClose();
    m_closed = true;
    if (defaults().boolForKey(QLatin1String(kShowDockIconKey)))
        pvl::desktop().setActivationPolicy(pvl::ActivationPolicy::Accessory);
}

bool PVLClipboardManagerWC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get()) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            windowDidBecomeKey();
            break;
        case QEvent::WindowDeactivate:
            windowDidResignKey();
            break;
        case QEvent::Close:
            windowWillClose();
            break;
        default:
            break;
        }
    }
    // The controller only observes: the window still receives each of these events.
    return QObject::eventFilter(watched, event);
}
