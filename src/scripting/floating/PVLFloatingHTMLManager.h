#pragma once

#include "platform/desktop/Accessibility.h"
#include "scripting/floating/PVLFloatingHTMLPanel.h"

#include <QHash>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class PVLFloatingHTMLWC;

// The floating web windows: one controller and one settings dictionary per UUID, so that
// showing a UUID again reuses its window and, when the address is unchanged, its live
// page. Showing a visible window hides it (the show is a toggle). Hiding re-activates the
// application that was frontmost before the last show.
//
// Settings keys: "PVLUUID" (required), "PVLURL", "PVLHTML", "PVLSize" ("{w, h}"),
// "PVLFrameOrigin" ("{x, y}", desktop coordinates with the origin at the top left),
// "PVLRelativeTo" (0 absolute, 1 from the pointer, 2 from the centre of the pointer's
// screen), "PVLUseFixedPosition", "PVLCenterOnOpen", "PVLUseWhiteBackground",
// "PVLDrawTitleBezel", "PVLShowAboveDesktop", "PVLShowButtons",
// "PVLCloseOnOutsideClick", "PVLCloseOnBrowserOpen", "PVLSystemBrowserURLPrefix",
// "PVLCustomUserAgent", "PVLDoNotCache". A missing or ill-typed value reads as NO, 0,
// zero or absent.
//
// Main thread, except hideFloatingWindow, which any thread may call.
class PVLFloatingHTMLManager
{
public:
    PVLFloatingHTMLManager();
    ~PVLFloatingHTMLManager();

    static PVLFloatingHTMLManager* sharedInstance();

    // Not owned; without one nothing is shown.
    void setWindowFactory(PVLFloatingHTMLWindowFactory* factory) { m_factory = factory; }

    void showWithSettings(const QVariantMap& settings);
    // One UUID's window, or every window for an empty UUID.
    void hideFloatingWindow(const QString& uuid);
    void hideFloatingWindow() { hideFloatingWindow(QString()); }
    void removeAlNotNeededFromCache();
    void savePid();
    // Every visible window becomes the key window in turn.
    void makeVisibleWindowsKey();
    // Closes and forgets every window (tests, quitting).
    void reset();

    // ---- for the controllers
    bool isOnFloatingWindow(const QPointF& point) const;
    // A window closed by an outside click leaves the cache when it is not to be kept.
    void closedByOutsideClick(const QString& uuid);

    // ---- state
    PVLFloatingHTMLWC* controller(const QString& uuid) const;
    QVariantMap settings(const QString& uuid) const { return m_configs.value(uuid); }
    QStringList cachedUUIDs() const { return m_wcs.keys(); }
    bool showWindowButtons() const { return m_showWindowButtons; }
    bool drawTitleBarBezels() const { return m_drawTitleBarBezels; }
    bool showAboveDesktop() const { return m_showAboveDesktop; }
    qint64 previousPid() const { return m_previousPid; }

    // The frame of a show: the settings' size placed by "PVLCenterOnOpen",
    // "PVLUseFixedPosition" or around the pointer and inside its screen.
    static QRectF frameForSettings(const QVariantMap& settings);

private:
    void hideMT(const QString& uuid);
    void drop(const QString& uuid);
    bool doNotCache(const QString& uuid) const;

    PVLFloatingHTMLWindowFactory* m_factory = nullptr;
    QHash<QString, std::shared_ptr<PVLFloatingHTMLWC>> m_wcs;
    QHash<QString, QVariantMap> m_configs;
    bool m_showWindowButtons = false;
    bool m_drawTitleBarBezels = false;
    bool m_showAboveDesktop = false;
    qint64 m_previousPid = 0;
    std::optional<pvl::AXElement> m_lastActiveWindow;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
