/*
 * Ties the Live View window's life to the dispatcher's view-only mode and the point creator's live
 * view. Showing the window turns both on, and a close event reaches the controller through the
 * callback given to the window, which turns both off. In between, each frame the view reports
 * makes the controller copy the dispatcher's latest notes into two labels.
 */
#include "input/trackpad/TouchViewWC.h"

#include "dispatch/PVLShortcutter.h"
#include "input/trackpad/PVLTouchObjectCreator.h"
#include "input/trackpad/TouchView.h"
#include "platform/desktop/Desktop.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

PVLTouchWindow::PVLTouchWindow(std::function<void()> willClose)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), m_willClose(std::move(willClose))
{
    setWindowTitle(QStringLiteral("Live View"));
}

void PVLTouchWindow::closeEvent(QCloseEvent* event)
{
    // Runs before the base class handles the event, so view-only mode has already ended when the
    // close is completed.
    if (m_willClose)
        m_willClose();
    QWidget::closeEvent(event);
}

TouchViewWC::TouchViewWC()
    : m_shorty(PVLShortcutter::sharedInstance()),
      m_creator(&PVLTouchObjectCreator::sharedInstance()),
      m_window(new PVLTouchWindow([this] { windowWillClose(); }))
{
    auto* layout = new QVBoxLayout(m_window);
    m_touchView = new TouchView(m_window);
    m_touchView->setMinimumSize(400, 280);
    m_gestureLabel = new QLabel(m_window);
    m_actionLabel = new QLabel(m_window);
    layout->addWidget(m_touchView, 1);
    layout->addWidget(m_gestureLabel);
    layout->addWidget(m_actionLabel);
    // The notes follow the frames: each new frame may come with a new gesture.
    m_touchView->setFrameHandler([this] { refreshDescriptions(); });
    // Comes last because the creator can reach this controller from here on, and the view and
    // labels must exist by then.
    m_creator->setDelegateWC(this);
}

TouchViewWC::~TouchViewWC()
{
    m_creator->setLiveViewActive(false);
    // Cleared under the frames' lock before the window goes: no frame reaches it after.
    m_creator->clearDelegateWC(this);
    // The window has no parent to delete it; the view and both labels are its children and go with
    // it.
    delete m_window;
}

void TouchViewWC::showWindow()
{
    // Already in view-only mode: the window is open.
    if (m_shorty->viewOnly())
        return;
    m_shorty->setViewOnly(true);
    refreshDescriptions();
    // Sized once the labels hold their text and before the centring below, which needs the final
    // frame.
    m_window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->show();
    makeKeyAndOrderFront();
    m_creator->setLiveViewActive(true);
}

bool TouchViewWC::isWindowVisible() const
{
    return m_window->isVisible();
}

void TouchViewWC::makeKeyAndOrderFront()
{
    m_window->raise();
    m_window->activateWindow();
}

void TouchViewWC::windowWillClose()
{
    m_shorty->setViewOnly(false);
    pvl::desktop().activateIgnoringOtherApps();
    m_creator->setLiveViewActive(false);
}

QString TouchViewWC::gestureText() const
{
    return m_gestureLabel->text() + QLatin1Char('\n') + m_actionLabel->text();
}

void TouchViewWC::refreshDescriptions()
{
    m_gestureLabel->setText(m_shorty->lastGestureDescription());
    m_actionLabel->setText(m_shorty->lastActionDescription());
}
