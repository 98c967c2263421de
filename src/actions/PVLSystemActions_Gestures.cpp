// Synthetic trackpad gestures: begin and end, pinch zoom (the browsers get their zoom
// shortcut), page swipes (some applications get their own menu items), rotation and the
// enlarged pointer.

#include "actions/PVLSystemActions.h"

#include "platform/desktop/AppIdentities.h"

#include "app/PVLLog.h"
#include "app/PVLSystemVersion.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventPoster.h"

namespace {

using T = PVLSystemVersion::Template;

// A zoom in a browser acts once, then this many zoom actions are skipped.
constexpr unsigned kBrowserZoomSkips = 4;
constexpr double kCursorScaleStep = 2.5;
// The keys desktops give the gestures they have no recording of: zoom is Control with
// plus or minus (command, the role on the Control key, with the key typing the sign),
// back and forward are Alt with the left or right arrow (option, the role on Alt).
constexpr int kLeftArrowKey = 123, kRightArrowKey = 124;
const QString kCommandPrefix = QStringLiteral("55,");
const QString kOptionPrefix = QStringLiteral("58,");

struct SwipeRoute
{
    const char* bundleIdentifier; // lower case
    const char* left;
    const char* right;
    // Whether the menu items are used on every system or only from High Sierra on.
    bool always;
};

const SwipeRoute kSwipeRoutes[] = {
    {"com.apple.finder", "(6);(1)", "(6);(2)", true},     {"com.google.chrome", "(6);(2)", "(6);(3)", false},
    {"com.apple.safari", "(6);(2)", "(6);(3)", false},    {"com.microsoft.vscode", "(7);(1)", "(7);(2)", false},
    {"com.apple.dt.xcode", "(7);(10)", "(7);(9)", false}, {"com.apple.systempreferences", "(4);(1)", "(4);(2)", false},
    {"com.apple.preview", "(6);(6)", "(6);(7)", false},
};

} // namespace

void PVLSystemActions::sendTouchpadEvent(int templateId, Tap tap)
{
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
        const auto it = m_templates->constFind(templateId);
        if (it == m_templates->constEnd()) {
            if (!m_absentTemplatesLogged.contains(templateId)) {
                m_absentTemplatesLogged.insert(templateId);
                const QString name = templateId >= 0 && templateId < PVLSystemVersion::TemplateCount
                    ? QLatin1String(PVLSystemVersion::kTemplateNames[size_t(templateId)])
                    : (templateId == kRotateLeft ? QStringLiteral("rotateLeft") : QStringLiteral("rotateRight"));
                PVLLog("ACT", "the gesture %1 is not available on this system", name);
            }
            return;
        }
        if (m_n.taps)
            m_n.taps->disableEventTapWithGestures();
        pvl::SyntheticEvent e = it.value();
        e.location = pvl::desktop().pointerLocation();
        e.tap = tap == Tap::HID ? pvl::EventTap::HID : pvl::EventTap::Session;
        pvl::eventPoster().post(e);
        if (m_n.taps)
            m_n.taps->enableEventTapWithGestures();
    });
}

void PVLSystemActions::beginGesture()
{
    sendTouchpadEvent(T::Begin, Tap::HID);
}

void PVLSystemActions::endGesture()
{
    if (!flag(&PivolanAppDelegate::runningOnHighSierra))
        sendTouchpadEvent(T::End, Tap::HID);
}

void PVLSystemActions::endGestureImmediately()
{
    if (!flag(&PivolanAppDelegate::runningOnHighSierra))
        sendTouchpadEvent(T::End, Tap::Session);
}

void PVLSystemActions::zoom(bool in)
{
    const QString app = frontmostApp();
    // The counter throttles one browser: another application's zoom is its own.
    if (m_blockZoom > 0 && app != m_blockZoomApp)
        m_blockZoom = 0;
    // 1.
    if (m_blockZoom >= 1 && m_blockZoom <= kBrowserZoomSkips) {
        ++m_blockZoom;
        return;
    }
    // 2.
    using pvl::AppIdentities::Family;
    if (pvl::AppIdentities::belongs(Family::WebKitBrowser, app) ||
        pvl::AppIdentities::belongs(Family::MozillaApp, app) ||
        pvl::AppIdentities::belongs(Family::ChromiumBrowser, app)) {
        m_blockZoom = 1;
        m_blockZoomApp = app;
        const quint16 key = m_actions.keyCodeForCharacter(in ? QStringLiteral("+") : QStringLiteral("-"));
        m_actions.performShortcutForBinding(QStringLiteral("55,%1").arg(key));
        return;
    }
    // 3. Without a recorded pinch, the front application's zoom shortcut.
    if (!hasTemplate(in ? T::ZoomIn : T::ZoomOut)) {
        const quint16 key = m_actions.keyCodeForCharacter(in ? QStringLiteral("+") : QStringLiteral("-"));
        m_actions.performShortcutForBinding(kCommandPrefix + QString::number(key));
        return;
    }
    const auto settings = m_actions.settings();
    const qint64 amount = settings ? settings->zoomAmount : 0;
    const qint64 times = in ? amount : amount - 1;
    for (qint64 i = 0; i < times; ++i)
        sendTouchpadEvent(in ? T::ZoomIn : T::ZoomOut, Tap::Session);
}

void PVLSystemActions::swipe(bool left)
{
    const QString app = frontmostApp().toLower();
    const bool highSierra = flag(&PivolanAppDelegate::runningOnHighSierra);
    for (const SwipeRoute& r : kSwipeRoutes) {
        if (app != QLatin1String(r.bundleIdentifier))
            continue;
        // The file manager's forward item from Mavericks on, which every supported
        // system is.
        const bool use = r.always ? (left || flag(&PivolanAppDelegate::runningOnMavericks)) : highSierra;
        if (use) {
            topic(PVLActionTopicId::Text, "clickMenuItem:", {QLatin1String(left ? r.left : r.right)});
            return;
        }
        break;
    }
    // Without a recorded swipe, the desktop's back and forward keys.
    if (!hasTemplate(left ? T::SwipeLeft : T::SwipeRight)) {
        m_actions.performShortcutForBinding(kOptionPrefix + QString::number(left ? kLeftArrowKey : kRightArrowKey));
        return;
    }
    sendTouchpadEvent(left ? T::SwipeLeft : T::SwipeRight, Tap::Session);
}

bool PVLSystemActions::hasTemplate(int templateId) const
{
    bool found = false;
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] { found = m_templates->contains(templateId); });
    return found;
}

void PVLSystemActions::swipeUp()
{
    sendTouchpadEvent(T::SwipeUp, Tap::Session);
}

void PVLSystemActions::swipeDown()
{
    sendTouchpadEvent(T::SwipeDown, Tap::Session);
}

void PVLSystemActions::rotateLeft()
{
    sendTouchpadEvent(kRotateLeft, Tap::HID);
}

void PVLSystemActions::rotateRight()
{
    sendTouchpadEvent(kRotateRight, Tap::HID);
}

void PVLSystemActions::toggleCursorSize()
{
    pvl::SystemServices& services = pvl::systemServices();
    if (m_cursorSizeIncreased) {
        if (services.setCursorScale(m_oldScale))
            m_cursorSizeIncreased = false;
        return;
    }
    const std::optional<double> scale = services.cursorScale();
    if (!scale || !services.setCursorScale(*scale + kCursorScaleStep)) {
        notAvailable(QStringLiteral("the cursor size"));
        return;
    }
    m_oldScale = float(*scale);
    m_cursorSizeIncreased = true;
}

pvl::SyntheticEvent PVLSystemActions::createEndEvent() const
{
    pvl::SyntheticEvent e;
    const auto it = m_templates->constFind(T::End);
    if (it != m_templates->constEnd())
        e = it.value();
    else
        e.type = pvl::SyntheticEvent::Type::Gesture;
    e.location = pvl::desktop().pointerLocation();
    return e;
}
