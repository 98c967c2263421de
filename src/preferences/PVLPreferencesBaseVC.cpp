/*
 * Ties a column controller to its window's root through notification observers set up at
 * construction. The load notification leads to updateRootWC, which resolves the root from the
 * notification's object and registers the controller there; setRootWC stores a root directly,
 * without registering. Until one of them has stored a root, rootWC is null and outline mode reads
 * as off.
 */
#include "preferences/PVLPreferencesBaseVC.h"

#include "app/PVLLog.h"
#include "platform/core/Clock.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"

PVLPreferencesBaseVC::PVLPreferencesBaseVC(QWidget* parent) : QWidget(parent)
{
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_didLoadObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(PVLPreferencesNotifications::kWindowDidLoad), nullptr,
                                               [this](const pvl::Notification& n) { updateRootWC(n); }));
    m_appearanceObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(PVLPreferencesNotifications::kAppearanceChanged), nullptr,
                                               [this](const pvl::Notification& n) { updateAppearance(n); }));
}

PVLPreferencesBaseVC::~PVLPreferencesBaseVC()
{
    // In a destructor metaObject() resolves to this base class, so the derived name has to come
    // from m_className, saved while the whole object existed.
    PVLLog("NEWUI", "deallocating %1",
           m_className.isEmpty() ? QString::fromLatin1(metaObject()->className()) : m_className);
    m_didLoadObserver.reset();
    m_appearanceObserver.reset();
    m_rootWC = nullptr;
}

PVLRootPreferencesWC* PVLPreferencesBaseVC::rootWC() const
{
    return m_rootWC;
}

bool PVLPreferencesBaseVC::outlineModeEnabled() const
{
    return m_rootWC && m_rootWC->outlineModeEnabled();
}

void PVLPreferencesBaseVC::setRootWC(PVLRootPreferencesWC* root)
{
    m_className = QString::fromLatin1(metaObject()->className());
    m_rootWC = root;
}

void PVLPreferencesBaseVC::updateRootWC(const pvl::Notification& n)
{
    m_className = QString::fromLatin1(metaObject()->className());
    // The first root wins; while none is resolved, a further announcement is tried again.
    if (m_rootWC || !n.object)
        return;
    m_rootWC = PVLRootPreferencesWC::fromNotificationObject(n.object);
    if (!m_rootWC)
        return;
    const QString name = m_rootWC->registerColumnController(this);
    if (!name.isEmpty())
        PVLLog("NEWUI", "did set %1 %2", QStringLiteral("%1(%2)").arg(name).arg(quintptr(this), 0, 16), name);
}

void PVLPreferencesBaseVC::updateAppearance(const pvl::Notification&) { }

void PVLPreferencesBaseVC::afterDelay(double delay, std::function<void()> fn)
{
    // The QPointer turns null once the controller is destroyed, so an fn that captured the
    // controller does not run on a dead object.
    pvl::clock().callAfter(delay, [self = QPointer<PVLPreferencesBaseVC>(this), fn = std::move(fn)] {
        if (self)
            fn();
    });
}
