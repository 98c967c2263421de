/*
 * Swaps the one settings page for a newly built one and lets the sidebar follow when the request
 * came from elsewhere.
 */
#include "preferences/settings/PVLSettingsContainerVC.h"

#include "app/PVLLog.h"
#include "platform/core/Clock.h"
#include "preferences/settings/PVLSettingsLeft.h"
#include "preferences/settings/PVLSettingsPages.h"

PVLSettingsContainerVC::PVLSettingsContainerVC(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("PVLSettingsContainerVC"));
}

bool PVLSettingsContainerVC::performSegueWithIdentifier(const QString& identifier, const QObject* sender)
{
    // Made before anything is changed, so an unknown identifier leaves the old page in place.
    QWidget* page = PVLSettingsPages::makePage(identifier);
    if (!page) {
        PVLLog("NEWUI", "no settings page %1", identifier);
        return false;
    }
    if (sender != m_sidebar.data() && m_sidebar) {
        std::weak_ptr<bool> alive = m_alive;
        QPointer<PVLSettingsLeft> sidebar = m_sidebar;
        // Container and sidebar may both be gone when the delay ends, so the call holds only weak
        // references to them.
        pvl::clock().callAfter(kSidebarFollowDelay, [alive, sidebar, identifier] {
            if (!alive.expired() && sidebar)
                sidebar->selectRowWithIdentifier(identifier);
        });
    }
    // The page shown before goes away.
    if (m_page) {
        removeWidget(m_page);
        m_page->hide();
        // Deferred, so that a handler of the old page that led here can still finish.
        m_page->deleteLater();
    }
    m_page = page;
    m_identifier = identifier;
    PVLLog("NEWUI", "settings page %1", identifier);
    addWidget(page);
    setCurrentWidget(page);
    return true;
}
