/*
 * Keeps one controller and one settings map per floating window identifier and opens, toggles,
 * places and closes those windows. showWithSettings prepares the controller at once, then posts
 * the loading and showing to a later turn of the main thread. Before that it saves the application
 * and window in use, which hideMT brings back to the front after closing. Windows stay cached for
 * the next opening unless their settings forbid it; controllers leave the cache through drop,
 * which delays their destruction, or through reset.
 */
#include "scripting/floating/PVLFloatingHTMLManager.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLSwitchObserver.h"
#include "platform/core/MainThread.h"
#include "platform/core/VariantTypes.h"
#include "platform/desktop/Desktop.h"
#include "scripting/floating/PVLFloatingHTMLContent.h"
#include "scripting/floating/PVLFloatingHTMLWC.h"

#include <QRegularExpression>
#include <QSizeF>

#include <cmath>

namespace {

const QString kUUID = QStringLiteral("PVLUUID");
const QString kURL = QStringLiteral("PVLURL");
const QString kHTML = QStringLiteral("PVLHTML");
const QString kSize = QStringLiteral("PVLSize");
const QString kFrameOrigin = QStringLiteral("PVLFrameOrigin");
const QString kRelativeTo = QStringLiteral("PVLRelativeTo");
const QString kUseFixedPosition = QStringLiteral("PVLUseFixedPosition");
const QString kCenterOnOpen = QStringLiteral("PVLCenterOnOpen");
const QString kWhiteBackground = QStringLiteral("PVLUseWhiteBackground");
const QString kDrawTitleBezel = QStringLiteral("PVLDrawTitleBezel");
const QString kShowAboveDesktop = QStringLiteral("PVLShowAboveDesktop");
const QString kShowButtons = QStringLiteral("PVLShowButtons");
const QString kCloseOnOutsideClick = QStringLiteral("PVLCloseOnOutsideClick");
const QString kCloseOnBrowserOpen = QStringLiteral("PVLCloseOnBrowserOpen");
const QString kBrowserPrefix = QStringLiteral("PVLSystemBrowserURLPrefix");
const QString kUserAgent = QStringLiteral("PVLCustomUserAgent");
const QString kDoNotCache = QStringLiteral("PVLDoNotCache");

bool isNumber(const QVariant& v)
{
    // Infinity and NaN are treated like a missing value, so they cannot reach a flag or the
    // integer conversion.
    return pvl::isNumericValue(v) && std::isfinite(v.toDouble());
}

// Booleans are stored as booleans or numbers; anything else reads as NO.
bool flag(const QVariantMap& s, const QString& key)
{
    const QVariant v = s.value(key);
    return isNumber(v) && v.toDouble() != 0;
}

qint64 integer(const QVariantMap& s, const QString& key)
{
    const QVariant v = s.value(key);
    // 0 also stands for a missing value; frameForSettings then adds no offset to the origin.
    return isNumber(v) ? v.toLongLong() : 0;
}

QString text(const QVariantMap& s, const QString& key)
{
    const QVariant v = s.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// "{a, b}" (as size and point strings are written), or a size or point value.
QPointF pair(const QVariantMap& s, const QString& key)
{
    const QVariant v = s.value(key);
    if (v.typeId() == QMetaType::QSizeF || v.typeId() == QMetaType::QSize) {
        const QSizeF size = v.toSizeF();
        return {size.width(), size.height()};
    }
    if (v.typeId() == QMetaType::QPointF || v.typeId() == QMetaType::QPoint)
        return v.toPointF();
    if (v.typeId() != QMetaType::QString)
        return {};
    // Compiled once and anchored at both ends, so the whole text must fit: "{300, 200}" gives
    // (300, 200) and ".5" is a valid number, while "{300}" or "{5., 1}" gives (0, 0).
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*\{\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*,\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*\}\s*$)"));
    const QRegularExpressionMatch m = re.match(v.toString());
    return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF();
}

QUrl address(const QVariantMap& s)
{
    const QVariant v = s.value(kURL);
    if (v.typeId() == QMetaType::QUrl)
        return v.toUrl();
    if (v.typeId() == QMetaType::QString)
        return QUrl(v.toString());
    return {};
}

// HTML counts from 2 characters on.
QString usableHTML(const QVariantMap& s)
{
    const QString html = text(s, kHTML);
    return html.size() >= 2 ? html : QString();
}

// The frame of the first screen (in the desktop's order) that holds the pointer; zero
// when none does.
QRectF pointerScreenFrame(const QPointF& pointer)
{
    for (const pvl::Screen& screen : pvl::desktop().screens())
        if (screen.frame.contains(pointer))
            return screen.frame;
    return {};
}

} // namespace

PVLFloatingHTMLManager::PVLFloatingHTMLManager() = default;

PVLFloatingHTMLManager::~PVLFloatingHTMLManager()
{
    // Expires the token first, so that a show block still waiting on the main thread returns
    // without touching the manager's windows.
    m_alive.reset();
    m_wcs.clear();
}

PVLFloatingHTMLManager* PVLFloatingHTMLManager::sharedInstance()
{
    // Never deleted, so the manager is not torn down with the other static objects when the
    // program exits.
    static PVLFloatingHTMLManager* manager = new PVLFloatingHTMLManager();
    return manager;
}

// Picks the frame in a fixed order: centring wins over a fixed position, and a fixed position wins
// over placement around the pointer. The origin and its reference matter only for the fixed
// position.
QRectF PVLFloatingHTMLManager::frameForSettings(const QVariantMap& settings)
{
    const QPointF sizePair = pair(settings, kSize);
    const QSizeF size(sizePair.x(), sizePair.y());
    const QPointF pointer = pvl::desktop().pointerLocation();
    const QRectF screen = pointerScreenFrame(pointer);

    QPointF origin = pair(settings, kFrameOrigin);
    // 1 counts the origin from the pointer and 2 from the centre of the pointer's screen; other
    // values leave it absolute. With origin {10, 20} and a 1920 x 1080 screen at (0, 0), case 2
    // gives (970, 560).
    switch (integer(settings, kRelativeTo)) {
    case 1:
        origin += pointer;
        break;
    case 2:
        origin += screen.topLeft() + QPointF(screen.width() / 2, screen.height() / 2);
        break;
    default:
        break;
    }

    if (flag(settings, kCenterOnOpen)) {
        // A 400 x 300 window on a 1920 x 1080 screen at (0, 0) gets its corner at (960 - 200, 540
        // - 150) = (760, 390).
        const QPointF topLeft = screen.topLeft() + QPointF(screen.width() / 2, screen.height() / 2) -
            QPointF(size.width() / 2, size.height() / 2);
        return {topLeft, size};
    }
    if (flag(settings, kUseFixedPosition))
        return {origin, size};

    // Around the pointer, then kept inside its screen; the left and top edges win over
    // the right and bottom ones.
    QRectF frame(pointer - QPointF(size.width() / 2, size.height() / 2), size);
    // With the pointer at x = 1900 and a width of 400, the frame spans 1700 to 2100 and moves to
    // 1520 to 1920 on a screen 1920 wide. Each left or top test must follow its opposite, so that
    // a window larger than the screen keeps its upper left corner visible. If no screen holds the
    // pointer, all the edges are 0 and the window ends at (0, 0).
    if (frame.right() > screen.right())
        frame.moveRight(screen.right());
    if (frame.left() < screen.left())
        frame.moveLeft(screen.left());
    if (frame.bottom() > screen.bottom())
        frame.moveBottom(screen.bottom());
    if (frame.top() < screen.top())
        frame.moveTop(screen.top());
    return frame;
}

// Works as a toggle: a request for a window that is already visible closes it. Otherwise the
// window is reused or made, its old content blanked if needed, and the rest posted.
void PVLFloatingHTMLManager::showWithSettings(const QVariantMap& settings)
{
    const QString uuid = text(settings, kUUID);
    if (uuid.isEmpty()) {
        PVLLog("HTML", "floating window without an identifier not shown");
        return;
    }
    const bool whiteBackground = flag(settings, kWhiteBackground);
    const bool drawTitleBezel = flag(settings, kDrawTitleBezel);
    m_drawTitleBarBezels = drawTitleBezel;
    m_showAboveDesktop = flag(settings, kShowAboveDesktop);
    const bool closeOnBrowserOpen = flag(settings, kCloseOnBrowserOpen);
    const bool showButtons = flag(settings, kShowButtons);
    const bool closeOnOutsideClick = flag(settings, kCloseOnOutsideClick);
    // Computed now and not in the posted block, so the pointer's position at the time of the
    // request counts.
    const QRectF frame = frameForSettings(settings);
    const QString browserPrefix = text(settings, kBrowserPrefix);
    const QString userAgent = text(settings, kUserAgent);
    const QUrl url = address(settings);
    const QString html = usableHTML(settings);
    m_showWindowButtons = showButtons;

    // The window style is fixed when the window is made.
    if (auto it = m_wcs.find(uuid); it != m_wcs.end() && (*it)->window().showsButtons() != showButtons)
        drop(uuid);
    // Stored before any hiding, because hideMT and closedByOutsideClick read the do-not-cache flag
    // from here. When this request toggles a window off, the new settings already decide whether
    // it is kept.
    m_configs.insert(uuid, settings);

    std::shared_ptr<PVLFloatingHTMLWC> wc = m_wcs.value(uuid);
    if (!wc) {
        std::unique_ptr<PVLFloatingHTMLPanel> window =
            m_factory ? m_factory->makeWindow({showButtons, drawTitleBezel, m_showAboveDesktop}) : nullptr;
        if (!window) {
            PVLLog("HTML", "no floating window could be made");
            return;
        }
        wc = std::make_shared<PVLFloatingHTMLWC>(*this, std::move(window));
        m_wcs.insert(uuid, wc);
    }
    wc->uuid = uuid;
    PVLFloatingHTMLContent& vc = wc->contentViewController();
    vc.uuid = uuid;
    vc.drawTitlebarBezels = drawTitleBezel;
    vc.closeOnBrowserOpen = closeOnBrowserOpen;
    vc.whiteBackground = whiteBackground;
    wc->closeOnOutsideClick = closeOnOutsideClick;
    vc.applyBackground(whiteBackground);

    // The background and closing options above are applied even when the request only hides the
    // window.
    if (wc->window().isVisible()) {
        hideFloatingWindow(uuid);
        return;
    }
    // Must come before the window is shown, while the application that had the focus can still be
    // found.
    savePid();
    vc.setCustomUserAgent(userAgent);
    vc.browserPrefix = browserPrefix;

    // Blank the view when the content is about to change.
    const bool addressChanges = !vc.urlToLoad.isEmpty() && vc.lastLoadedURL != url;
    const bool htmlChanges = !html.isEmpty() && html != vc.html;
    // HTML was shown before and the new settings bring none, so the old page would otherwise stay
    // visible until the address loads.
    const bool htmlGoes = vc.html.size() >= 2 && html.isEmpty();
    if (addressChanges || htmlChanges || htmlGoes) {
        vc.setWebViewHidden(true);
        vc.blankPage();
    }

    // Weak, so that a waiting block does not keep a dropped window alive.
    std::weak_ptr<PVLFloatingHTMLWC> weak = wc;
    // Copied because another request may change the member before the block runs.
    const bool showAboveDesktop = m_showAboveDesktop;
    pvl::MainThread::post(
        [this, alive = std::weak_ptr<int>(m_alive), weak, html, url, frame, showAboveDesktop, drawTitleBezel] {
            const std::shared_ptr<PVLFloatingHTMLWC> wc = weak.lock();
            if (!alive.lock() || !wc)
                return;
            PVLFloatingHTMLContent& vc = wc->contentViewController();
            // Compared again here, because another posted request for this window may have changed
            // the content meanwhile.
            if (!html.isEmpty() && html != vc.html) {
                vc.showHTML(html);
            } else if (!html.isEmpty()) {
                vc.setWebViewHidden(false);
            } else {
                // Without this, returning to the same HTML later would look like no change and it
                // would not be loaded. refreshURL then loads the address only if it differs from
                // the last one.
                vc.html.clear();
                vc.urlToLoad = url;
                vc.refreshURL();
            }
            // Frame and level are set before showing, so the window appears in its place; the web
            // view takes the keyboard only afterwards.
            wc->window().setFrame(frame);
            wc->window().setLevel(showAboveDesktop ? PVLFloatingHTMLPanel::Level::Desktop
                                                   : PVLFloatingHTMLPanel::Level::Floating);
            wc->showWindow();
            vc.makeWebViewFirstResponder();
            wc->window().setHasShadow(drawTitleBezel);
            (void)this;
        });
}

void PVLFloatingHTMLManager::hideFloatingWindow(const QString& uuid)
{
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([this, uuid] { hideMT(uuid); });
}

// Closes one window, or all of them for an empty identifier, then gives the front back to the
// application that savePid stored.
void PVLFloatingHTMLManager::hideMT(const QString& uuid)
{
    if (!uuid.isEmpty()) {
        // This copy of the shared pointer keeps the controller alive through close and drop.
        if (std::shared_ptr<PVLFloatingHTMLWC> wc = m_wcs.value(uuid)) {
            wc->close();
            if (doNotCache(uuid))
                drop(uuid);
        }
    } else {
        // Iterates over a copy, so a change to m_wcs during a close cannot disturb the loop.
        const auto all = m_wcs;
        for (const std::shared_ptr<PVLFloatingHTMLWC>& wc : all)
            wc->close();
        removeAlNotNeededFromCache();
    }
    // Reached from both branches, even if no window had the given identifier. The application
    // comes forward first, then its window is raised.
    if (m_previousPid <= 0)
        return;
    pvl::desktop().bringApplicationToFront(m_previousPid);
    if (m_lastActiveWindow)
        pvl::desktop().axPerformAction(*m_lastActiveWindow, QLatin1String(pvl::AX::raiseAction));
}

void PVLFloatingHTMLManager::removeAlNotNeededFromCache()
{
    QStringList gone;
    for (auto it = m_configs.cbegin(); it != m_configs.cend(); ++it)
        if (flag(it.value(), kDoNotCache))
            gone << it.key();
    // The keys are gathered first because removing entries would invalidate the iterator of the
    // loop above. drop does nothing for settings that have no controller.
    for (const QString& uuid : gone) {
        drop(uuid);
        m_configs.remove(uuid);
    }
}

// Unlike hideMT, this does not bring the previous application forward.
void PVLFloatingHTMLManager::closedByOutsideClick(const QString& uuid)
{
    if (doNotCache(uuid))
        drop(uuid);
}

void PVLFloatingHTMLManager::savePid()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    PVLSwitchObserver* tracker = delegate ? delegate->switchObserver() : nullptr;
    qint64 pid = tracker ? tracker->currentPid() : 0;
    // The tracker's answer is preferred; the desktop is asked only when the tracker has none.
    if (pid <= 0)
        if (const std::optional<pvl::RunningApplication> front = pvl::desktop().frontmostApplication())
            pid = front->pid;
    // Keeps the earlier values when the program itself is in front. Opening a second floating
    // window from the first therefore still leads back to the application used before both.
    if (pid <= 0 || pid == pvl::desktop().currentProcessId())
        return;
    m_previousPid = pid;
    // Cleared before the lookup, so that a failed one does not leave a window of the former
    // application paired with the new process.
    m_lastActiveWindow.reset();
    if (const std::optional<pvl::AXElement> app = pvl::desktop().axApplicationElement(pid)) {
        const QVariant window = pvl::desktop().axAttributeValue(*app, QLatin1String(pvl::AX::focusedWindow));
        if (window.canConvert<pvl::AXElement>())
            m_lastActiveWindow = window.value<pvl::AXElement>();
    }
}

void PVLFloatingHTMLManager::makeVisibleWindowsKey()
{
    for (const std::shared_ptr<PVLFloatingHTMLWC>& wc : std::as_const(m_wcs))
        if (wc->window().isVisible())
            wc->window().makeKey();
}

void PVLFloatingHTMLManager::reset()
{
    for (const std::shared_ptr<PVLFloatingHTMLWC>& wc : std::as_const(m_wcs))
        wc->close();
    m_wcs.clear();
    m_configs.clear();
    // With no saved process, a later hide brings nothing forward until savePid stores one again.
    m_previousPid = 0;
    m_lastActiveWindow.reset();
}

bool PVLFloatingHTMLManager::isOnFloatingWindow(const QPointF& point) const
{
    for (const std::shared_ptr<PVLFloatingHTMLWC>& wc : m_wcs)
        if (wc->window().containsPoint(point))
            return true;
    return false;
}

// Returns null for an unknown identifier. The manager keeps ownership, so the pointer must not be
// held beyond the current use.
PVLFloatingHTMLWC* PVLFloatingHTMLManager::controller(const QString& uuid) const
{
    return m_wcs.value(uuid).get();
}

void PVLFloatingHTMLManager::drop(const QString& uuid)
{
    // The entry leaves the map at once, so the next request makes a new window even though the old
    // controller still exists for a moment.
    std::shared_ptr<PVLFloatingHTMLWC> wc = m_wcs.take(uuid);
    if (!wc)
        return;
    // Released on a later turn: the controller may be the one whose handler runs now.
    pvl::MainThread::post([wc = std::move(wc)]() mutable { wc.reset(); });
}

bool PVLFloatingHTMLManager::doNotCache(const QString& uuid) const
{
    // An unknown identifier yields empty settings and so false: the window is kept.
    return flag(m_configs.value(uuid), kDoNotCache);
}
