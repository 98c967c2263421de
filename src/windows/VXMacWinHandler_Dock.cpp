// Dock items: their titles, URLs and badges read from the Dock's accessibility elements,
// polled while a user needs them, and pressing or showing the windows of an item.

#include "app/PVLLog.h"
#include "windows/VXApiAccess.h"
#include "windows/VXMacWinHandler.h"

using pvl::AXElement;

namespace {

const QString kDockIdentifier = QStringLiteral("com.apple.dock");
const QString kHandoffSubrole = QStringLiteral("AXHandoffDockItem");
const QString kHandoffSuffix = QStringLiteral("-handoff");

// A URL attribute as the Dock gives it (a URL, or its text).
std::optional<QUrl> urlValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::QUrl)
        return v.toUrl();
    // Empty text counts as no URL, so such an item gets neither a PVLDockURL entry nor a badge
    // stored under a URL.
    if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
        return QUrl(v.toString());
    return std::nullopt;
}

} // namespace

// The two empty results differ. No value means the Dock process or its element could not be had,
// and loadDockItemBadges then keeps its old data. An empty list means the Dock was reached but
// showed no children, and the old data is cleared.
std::optional<QList<AXElement>> VXMacWinHandler::dockItems()
{
    auto& d = pvl::desktop();
    qint64 pid = 0;
    for (const pvl::RunningApplication& a : d.runningApplications())
        if (a.bundleIdentifier == kDockIdentifier) {
            pid = a.pid;
            break;
        }
    const auto app = pid > 0 ? d.axApplicationElement(pid) : std::nullopt;
    if (!app) {
        // Polling comes back here at every load while the Dock is missing, so the flag limits the
        // log to one line per handler.
        if (!m_dockMissingLogged) {
            m_dockMissingLogged = true;
            PVLLog("WIN", "Dock items not available on this system");
        }
        return std::nullopt;
    }
    const QList<AXElement> lists = VXApiAccess::elementsValue(VXApiAccess::copyAttributeValue(*app, pvl::AX::children));
    if (lists.isEmpty())
        return QList<AXElement>();
    // Only the first child of the Dock's element is read; its children are taken as the items.
    return VXApiAccess::elementsValue(VXApiAccess::copyAttributeValue(lists.first(), pvl::AX::children));
}

void VXMacWinHandler::startLoadDockItemBadges(bool reload)
{
    // The flag has to be set before the load, which returns at once without it. Later calls load
    // again only when reload is true, so repeated starts cost nothing.
    if (!m_dockDataExists) {
        m_dockDataExists = true;
        m_dockStatusLabels.clear();
        m_dockApps.clear();
        loadDockItemBadges();
    } else if (reload) {
        loadDockItemBadges();
    }
}

void VXMacWinHandler::loadDockItemBadges()
{
    if (!m_dockDataExists)
        return;
    // One chain of loads: a load asked for while the next is scheduled replaces it.
    m_dockTimer.cancel();
    // When the Dock cannot be read the previous badges and apps stay, and the next load is still
    // scheduled below, so the data recovers once the Dock is back.
    if (const auto items = dockItems()) {
        m_dockStatusLabels.clear();
        m_dockApps.clear();
        for (const AXElement& item : *items) {
            const auto title = VXApiAccess::stringValue(VXApiAccess::copyAttributeValue(item, pvl::AX::title));
            const auto url = urlValue(VXApiAccess::copyAttributeValue(item, "AXURL"));
            const auto subrole = VXApiAccess::stringValue(VXApiAccess::copyAttributeValue(item, pvl::AX::subrole));
            const auto running =
                VXApiAccess::boolValue(VXApiAccess::copyAttributeValue(item, "AXIsApplicationRunning"));
            const auto badge = VXApiAccess::stringValue(VXApiAccess::copyAttributeValue(item, "AXStatusLabel"));
            QVariantMap app;
            if (title)
                app.insert(QStringLiteral("PVLDockTitle"), *title);
            if (url)
                app.insert(QStringLiteral("PVLDockURL"), *url);
            if (subrole)
                app.insert(QStringLiteral("PVLDockSubrole"), *subrole);
            if (running)
                app.insert(QStringLiteral("PVLDockRunning"), *running);
            // An item is appended even if none of its attributes could be read, so m_dockApps
            // keeps one entry per Dock item, in the Dock's order.
            m_dockApps.append(app);
            // A Handoff item's keys carry "-handoff", so it never hides the app's own.
            const QString suffix = subrole == kHandoffSubrole ? kHandoffSuffix : QString();
            // A badge is stored under the title and again under the URL text, so either finds it.
            // Of two items sharing a key, the later one wins.
            if (badge) {
                if (title)
                    m_dockStatusLabels.insert(*title + suffix, *badge);
                if (url)
                    m_dockStatusLabels.insert(url->toString() + suffix, *badge);
            }
        }
    }
    // An interval of zero or less ends the polling after this load.
    if (m_dockStatusCheckTime > 0) {
        std::weak_ptr<bool> alive = m_alive;
        m_dockTimer = pvl::clock().callAfter(m_dockStatusCheckTime, [this, alive] {
            if (alive.lock())
                loadDockItemBadges();
        });
    }
}

// Reads the Dock anew instead of using m_dockApps, since the action needs live elements. Each item
// with an equal URL gets the action, not just the first; an item without a URL never matches.
void VXMacWinHandler::performOnDockItemsWithURL(const QUrl& url, const QString& action)
{
    const auto items = dockItems();
    if (!items)
        return;
    for (const AXElement& item : *items)
        if (urlValue(VXApiAccess::copyAttributeValue(item, "AXURL")) == url)
            pvl::desktop().axPerformAction(item, action);
}

void VXMacWinHandler::pressDockItemWithURL(const QUrl& url)
{
    performOnDockItemsWithURL(url, QLatin1String(pvl::AX::pressAction));
}

void VXMacWinHandler::showDockExposeForItemWithURL(const QUrl& url)
{
    performOnDockItemsWithURL(url, QStringLiteral("AXShowExpose"));
}
