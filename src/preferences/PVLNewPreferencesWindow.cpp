#include "preferences/PVLNewPreferencesWindow.h"

#include "app/PVLLog.h"
#include "app/ui/PVLScreenFit.h"
#include "app/ui/PVLSharedControls.h"
#include "platform/core/NotificationCenter.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>

namespace {

void post(const char* name, const void* object)
{
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(name), object);
}

} // namespace

PVLNewPreferencesWindow::PVLNewPreferencesWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("PVLNewPreferencesWindow"));
    setWindowTitle(QStringLiteral("Pivolan Preferences"));
    connect(qApp, &QApplication::focusChanged, this, &PVLNewPreferencesWindow::focusChanged);
}

PVLNewPreferencesWindow::~PVLNewPreferencesWindow()
{
    // The widgets destroyed after this body move the focus; the window, no longer whole
    // by then, is not told.
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, &PVLNewPreferencesWindow::focusChanged);
    m_resizeEnd.cancel();
}

PVLRootPreferencesWC* PVLNewPreferencesWindow::rootOf(const QWidget* w)
{
    const auto* window = w ? qobject_cast<const PVLNewPreferencesWindow*>(w->window()) : nullptr;
    return window ? window->controller() : nullptr;
}

void PVLNewPreferencesWindow::setFrameByProgram(const QRect& frame)
{
    // What the window will really get: its layout may not let it be as small.
    m_programSize = QLayout::closestAcceptableSize(this, frame.size());
    setGeometry(frame);
}

void PVLNewPreferencesWindow::openAt(const QRect& frame)
{
    setFrameByProgram(frame);
    // A stored frame counts without the decoration and may come from another scale or a
    // larger screen: the window with its title bar is kept on the screen. What that takes
    // is the program's placing too, not a size the user chose.
    PVLScreenFit::keepOnScreen(this, [self = QPointer<PVLNewPreferencesWindow>(this)](const QRect& placed) {
        if (self)
            self->m_programSize = placed.size();
    });
}

void PVLNewPreferencesWindow::focusChanged(QWidget* old, QWidget* now)
{
    if (m_refocusing || !now || now->window() != this)
        return;
    // The configuration column rebuilds its key-view loop: the focus stays where it was.
    PVLConfigurationVC* configuration = m_controller ? m_controller->configurationVC() : nullptr;
    if (configuration && configuration->currentlyRecalculatingKeyViewLoop()) {
        if (old) {
            m_refocusing = true;
            old->setFocus(Qt::OtherFocusReason);
            m_refocusing = false;
        }
        return;
    }
    if (auto* table = qobject_cast<PVLPreferencesTableView*>(now))
        post(PVLPreferencesNotifications::kTableFocused, table);
    if (auto* field = qobject_cast<PVLSearchField*>(now)) {
        if (field == m_activeSearchField)
            return;
        // Leaving one search field for another ends the first one's search state too.
        if (m_activeSearchField) {
            PVLLog("NEWUI", "resign %1", m_activeSearchField->objectName());
            post(PVLPreferencesNotifications::kSearchFieldBecameInActive, m_activeSearchField.data());
        }
        PVLLog("NEWUI", "Become active");
        m_activeSearchField = field;
        post(PVLPreferencesNotifications::kSearchFieldBecameActive, field);
        return;
    }
    if (m_activeSearchField) {
        PVLLog("NEWUI", "resign %1", QString::fromLatin1(now->metaObject()->className()));
        PVLSearchField* left = m_activeSearchField;
        m_activeSearchField = nullptr;
        post(PVLPreferencesNotifications::kSearchFieldBecameInActive, left);
    }
}

bool PVLNewPreferencesWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if (m_controller) {
        if (event->type() == QEvent::WindowActivate)
            m_controller->windowDidBecomeKey();
        else if (event->type() == QEvent::WindowDeactivate)
            m_controller->windowDidResignMain();
    }
    return handled;
}

void PVLNewPreferencesWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The end of a resize: no further step within the pause.
    m_resizeEnd.cancel();
    m_resizeEnd = pvl::clock().callAfter(kLiveResizeEndDelay, [self = QPointer<PVLNewPreferencesWindow>(this)] {
        if (!self || !self->m_controller)
            return;
        if (self->size() == self->m_programSize)
            return;
        self->m_programSize = QSize();
        self->m_controller->windowDidEndLiveResize();
    });
}

void PVLNewPreferencesWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && m_controller)
        m_controller->windowWillClose();
}
