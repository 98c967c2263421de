/*
 * Turns key presses and focus changes into the behaviour of the legacy window. An event filter on
 * the whole application hands this window's key presses to performKeyEquivalent, which lets the
 * static keyEquivalentFor decide and then closes, quits, minimises or passes the key on. The other
 * menu commands arrive as window-wide QAction shortcuts and leave through performMenuAction.
 * Separately, the time of the last popover drives a short focus lock, which makeFirstResponder
 * checks before it moves the focus and focusChanged enforces afterwards on moves made by Qt
 * itself.
 */
#include "legacyprefs/PVLPreferencesWindow.h"

#include "app/PVLActionTarget.h"
#include "app/PivolanAppDelegate.h"
#include "platform/core/Clock.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>

PVLPreferencesWindow::KeyEquivalent PVLPreferencesWindow::keyEquivalentFor(Qt::KeyboardModifiers modifiers, int key,
                                                                           bool recorderHasFocus,
                                                                           bool newPreferencesWindowsOpen)
{
    // Only these four modifiers count, so a keypad flag does not spoil the exact comparison below.
    // Control+Shift+W leaves two bits set and gives None.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::ControlModifier || recorderHasFocus)
        return KeyEquivalent::None;
    switch (key) {
    case Qt::Key_W:
        // None here is not the end of Control+W: performKeyEquivalent then sends it to the menu as
        // "close:".
        return newPreferencesWindowsOpen ? KeyEquivalent::None : KeyEquivalent::Close;
    case Qt::Key_Q:
        return KeyEquivalent::Quit;
    case Qt::Key_M:
        return KeyEquivalent::Miniaturize;
    default:
        return KeyEquivalent::None;
    }
}

const QList<PVLPreferencesWindow::MenuShortcut>& PVLPreferencesWindow::menuShortcuts()
{
    // The Edit and File menu commands of the program's main menu (Control for the command
    // key); closing and quitting are the window's own key equivalents.
    static const QList<MenuShortcut> rows{
        {"addNew:", "Ctrl+N"}, {"undo:", "Ctrl+Z"},  {"redo:", "Ctrl+Shift+Z"}, {"cut:", "Ctrl+X"},
        {"copy:", "Ctrl+C"},   {"paste:", "Ctrl+V"}, {"selectAll:", "Ctrl+A"},  {"delete:", "Del"},
    };
    return rows;
}

PVLPreferencesWindow::PVLPreferencesWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("PVLPreferencesWindow"));
    // The delegate is looked up at each call, not now, so the window can be made before there is
    // one; without a delegate the command does nothing.
    performMenuAction = [](const QString& action) {
        if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
            d->menuActions().performAction(action);
    };
    quitApplication = [] {
        if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
            d->terminate(nullptr);
    };
    for (const MenuShortcut& row : menuShortcuts()) {
        auto* item = new QAction(this);
        item->setObjectName(QLatin1String(row.action));
        item->setShortcut(QKeySequence(QLatin1String(row.keys)));
        item->setShortcutContext(Qt::WindowShortcut);
        const QString action = QLatin1String(row.action);
        connect(item, &QAction::triggered, this, [this, action] {
            if (performMenuAction)
                performMenuAction(action);
        });
        addAction(item);
    }
    // The filter sees the events of all objects in the application, hence the narrowing tests in
    // eventFilter.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &PVLPreferencesWindow::focusChanged);
}

PVLPreferencesWindow::~PVLPreferencesWindow()
{
    qApp->removeEventFilter(this);
}

bool PVLPreferencesWindow::focusLocked() const
{
    // A popover opened at 100.0 locks the focus at 100.3 but no longer at 100.5. A negative
    // difference, after the clock was set back, counts as unlocked, so the lock cannot hang.
    const double since = pvl::clock().absoluteTime() - m_lastPopOverTime;
    return since >= 0 && since < kFocusLockSeconds;
}

bool PVLPreferencesWindow::makeFirstResponder(QWidget* widget)
{
    if (focusLocked())
        return false;
    // A null widget means that nothing in the window shall have the focus; the call succeeds even
    // if nothing had it.
    if (widget)
        widget->setFocus(Qt::OtherFocusReason);
    else if (QWidget* focus = focusWidget())
        focus->clearFocus();
    return true;
}

void PVLPreferencesWindow::focusChanged(QWidget* old, QWidget* now)
{
    // While locked, a focus that moved into this window goes back where it was.
    if (m_restoringFocus || !now || now->window() != this || !focusLocked())
        return;
    // setFocus and clearFocus emit focusChanged again before they return; without this flag the
    // slot would answer its own correction.
    m_restoringFocus = true;
    // Only a widget of this window gets the focus back. If it came from elsewhere or from nowhere,
    // it is just dropped.
    if (old && old->window() == this)
        old->setFocus(Qt::OtherFocusReason);
    else
        now->clearFocus();
    m_restoringFocus = false;
}

// True means that the key is used up, also when quitApplication is unset; false lets the event
// travel on to the focused widget.
bool PVLPreferencesWindow::performKeyEquivalent(QKeyEvent* event)
{
    QWidget* focus = QApplication::focusWidget();
    const bool recorder = focus && isShortcutRecorder && isShortcutRecorder(focus);
    const bool others = newPreferencesWindowsOpen && newPreferencesWindowsOpen();
    switch (keyEquivalentFor(event->modifiers(), event->key(), recorder, others)) {
    case KeyEquivalent::Close:
        close();
        return true;
    case KeyEquivalent::Quit:
        if (quitApplication)
            quitApplication();
        return true;
    case KeyEquivalent::Miniaturize:
        showMinimized();
        return true;
    case KeyEquivalent::None:
        break;
    }
    // What the window leaves goes on to the program's menu: its Close command closes this
    // window also while other preferences windows are open.
    if (!recorder && event->key() == Qt::Key_W &&
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
            Qt::ControlModifier &&
        performMenuAction) {
        // Only plain Control+W gets here, with no recorder focused and newer preferences windows
        // open, since Close has returned above.
        performMenuAction(QStringLiteral("close:"));
        return true;
    }
    return false;
}

bool PVLPreferencesWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The widget test makes the cast below valid and skips the pass of the same key press through
    // the native window object.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this)
        return false;
    // Only the first delivery of the event (to the focused widget) counts, not the
    // propagation to its parents.
    if (widget != QApplication::focusWidget() && !(widget == this && !QApplication::focusWidget()))
        return false;
    return performKeyEquivalent(static_cast<QKeyEvent*>(event));
}

void PVLPreferencesWindow::keyPressEvent(QKeyEvent* event)
{
    // Key-downs that reach the window itself are ignored.
    event->accept();
}

void PVLPreferencesWindow::closeEvent(QCloseEvent* event)
{
    // The event is accepted before the callback, which runs while close() is still in progress and
    // the window not yet hidden.
    event->accept();
    if (windowWillClose)
        windowWillClose();
}
