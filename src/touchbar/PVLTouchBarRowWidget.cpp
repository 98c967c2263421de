/*
 * Keeps a row's settings and its scrolling view, and routes desktop notifications to the rebuild
 * hooks that subclasses fill in. The constructor parses the settings and subscribes; the view is
 * built on the first call of view() and reused afterwards. Notifications are posted to the main
 * thread, and a weak pointer drops those that arrive after the row has gone.
 */
#include "touchbar/PVLTouchBarRowWidget.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"

#include "app/ui/PVLSharedControls.h"
#include "model/Gesture.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/WorkspaceNotifications.h"
#include "touchbar/PVLTouchBarItemSettings.h"

#include <QScrollArea>

namespace Keys = PVLTouchBarItemSettingsKeys;

namespace {
constexpr const char* kAppChanged = "PVLAppChanged";
} // namespace

PVLTouchBarRowWidget::PVLTouchBarRowWidget(Gesture* row) : m_gesture(row)
{
    m_json = PVLTouchBarItemSettings::parse(row);
    // A missing width reads as 0. A later settings change does not alter m_width.
    m_width = int(m_json.value(Keys::kWidgetWidth).toDouble());
    QPointer<PVLTouchBarRowWidget> self(this);
    auto& center = pvl::NotificationCenter::defaultCenter();
    // The desktop may announce from the thread that noticed the change: the row is
    // rebuilt on the main thread.
    const auto observe = [&](const char* name, void (PVLTouchBarRowWidget::*fn)()) {
        return pvl::ScopedObserver(
            center, center.addObserver(QLatin1String(name), nullptr, [self, fn](const pvl::Notification&) {
                // The weak pointer is tested inside the posted call, because the row can be
                // destroyed between the posting and the run.
                pvl::MainThread::post([self, fn] {
                    if (self)
                        ((*self).*fn)();
                });
            }));
    };
    m_observers[0] = observe(kAppChanged, &PVLTouchBarRowWidget::updateApps);
    // appLaunched and appQuit are virtual, and a call through a member pointer still reaches the
    // subclass's override.
    m_observers[1] = observe(pvl::WorkspaceNotifications::didLaunchApplication, &PVLTouchBarRowWidget::appLaunched);
    m_observers[2] = observe(pvl::WorkspaceNotifications::didTerminateApplication, &PVLTouchBarRowWidget::appQuit);
    // A window of another application coming forward reorders the windows' owners even
    // when the context tracker sees no change of the frontmost application.
    m_observers[4] = observe(pvl::WorkspaceNotifications::focusedWindowDidChange, &PVLTouchBarRowWidget::updateApps);
    m_observers[3] = PVLTouchBarItemSettings::observeChanges([self](const QString& uuid) {
        if (self)
            self->updateJSON(uuid);
    });
}

PVLTouchBarRowWidget::~PVLTouchBarRowWidget()
{
    // If a parent widget has already deleted the view, the QPointer is null and this does nothing.
    delete m_view.data();
}

bool PVLTouchBarRowWidget::updateJSON(const QString& uniqueIdentifier)
{
    const std::optional<QVariantMap> settings = PVLTouchBarItemSettings::reloaded(m_gesture, uniqueIdentifier);
    if (!settings)
        return false;
    // Replaces the stored settings without rebuilding the row; the next updateApps works from the
    // new values.
    m_json = *settings;
    return true;
}

QWidget* PVLTouchBarRowWidget::view()
{
    if (m_view)
        return m_view;
    auto* view = new PVLTagView;
    view->setGeometry(0, 0, m_width, int(kHeight));
    // Set before viewDidLoad and updateApps run, so that inSuperview and a nested call of view()
    // already see this view.
    m_view = view;
    m_scrollView = new PVLParentScrollingScrollview(view);
    m_scrollView->setGeometry(view->rect());
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setStyleSheet(QStringLiteral("background: transparent;"));
    m_scrollViewContent = new QWidget;
    m_scrollViewContent->setGeometry(0, 0, 500, int(kHeight));
    m_scrollView->setWidget(m_scrollViewContent);
    // Runs once the scroll area and its content exist, so an override can fill them, and before
    // the first rebuild.
    viewDidLoad();
    updateApps();
    // Told of parents only from now on: the first rebuild above found none.
    view->setDelegate(this);
    return view;
}

void PVLTouchBarRowWidget::didMoveToSuperview(PVLTagView*)
{
    updateApps();
}

bool PVLTouchBarRowWidget::inSuperview() const
{
    return m_view && m_view->parentWidget();
}

bool PVLTouchBarRowWidget::settingIsTrue(const QString& key) const
{
    return pvl::variantToBool(m_json.value(key));
}

void PVLTouchBarRowWidget::setContentWidth(double width)
{
    // Rounds to the nearest pixel, halves upwards for positive widths: 312.5 gives 313. Before the
    // view is made there is no content and the call does nothing.
    if (m_scrollViewContent)
        m_scrollViewContent->setGeometry(0, 0, int(std::lround(width)), int(kHeight));
}
