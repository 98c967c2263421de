// The system actions' set-up, the operations they answer for the action table and the
// helpers they share.

#include "actions/PVLSystemActions.h"

#include "actions/PVLActionTopicRouter.h"
#include "app/PVLLog.h"

namespace {

using Op = const PVLOperation&;
// Upper bound of the goToSpace names: the loop below registers goToSpace1 to goToSpace16, so a
// higher number has no operation here.
constexpr int kDesktopCount = 16;

// Each name does double duty: it is the operation registered on the system topic and the one
// windowUnderCursorOperation passes on unchanged to the windows topic. A renamed entry has to
// match there too.
const char* const kWindowUnderCursorOperations[] = {"makeFullScreen", "closeWindowUnderCursor",
                                                    "minimizeWindowUnderCursor", "zoomWindowUnderCursor",
                                                    "bringToFrontWindowUnderCursor"};
// Each entry needs a row of the same spelling in kMediaActions (PVLSystemActions_Media.cpp).
// mediaAction looks the name up there and returns without posting or logging when it finds none.
const char* const kMediaOperations[] = {"mute",
                                        "play",
                                        "soundUp",
                                        "soundDown",
                                        "brightnessUp",
                                        "brightnessDown",
                                        "keyboardIlluminationUp",
                                        "keyboardIlluminationDown",
                                        "brightnessUpOnExternal",
                                        "brightnessDownOnExternal",
                                        "smallSoundUp",
                                        "smallSoundDown",
                                        "smallBrightnessUp",
                                        "smallBrightnessDown",
                                        "smallBrightnessUpOnExternal",
                                        "smallBrightnessDownOnExternal"};

} // namespace

// Only the address of the templates is kept, whether they are the caller's or the ones from the
// actions, so the hash must outlive this object, as must the actions. A passed hash replaces the
// loaded one entirely; the two are not merged.
PVLSystemActions::PVLSystemActions(PVLActions& actions, const PVLActionsNeighbours& neighbours,
                                   const QHash<int, pvl::SyntheticEvent>* templates)
    : m_actions(actions), m_n(neighbours), m_templates(templates ? templates : &actions.gestureTemplates())
{ }

// Posting the release still goes through the taps in m_n and the event poster, so both have to be
// there when this object is destroyed.
PVLSystemActions::~PVLSystemActions()
{
    // A held eject key is let go.
    if (m_ejectRelease.isValid()) {
        // Cancelled before the release is posted, so that the timer cannot post a second one.
        m_ejectRelease.cancel();
        // Posted here because the timer's callback does nothing once m_alive is gone; without this
        // line the eject key would stay down.
        PostMediaKeyUP(kEject);
    }
}

// The registered functions capture this object, and the destructor does not take them back. The
// routers must therefore not perform these operations after it is gone.
void PVLSystemActions::addOperationsTo(PVLActionTopicRouter& pointer, PVLActionTopicRouter& system)
{
    // Wraps a function without a result into the form the router takes, answering an empty
    // QVariant. Operations whose result matters, such as checkLastAction, call router.add directly
    // instead.
    auto add = [](PVLActionTopicRouter& router, const QString& name, std::function<void(Op)> fn) {
        router.add(name, [fn = std::move(fn)](Op op) {
            fn(op);
            return QVariant();
        });
    };
    // Binds a method that takes no arguments; whatever arguments the operation carries are
    // ignored. The stored function copies this and the member pointer, so it does not depend on
    // the locals of this call.
    auto plain = [&](PVLActionTopicRouter& router, const char* name, void (PVLSystemActions::*member)()) {
        add(router, QLatin1String(name), [this, member](Op) { (this->*member)(); });
    };
    auto& s = system;
    auto& p = pointer;
    // ---- overviews and workspaces
    s.add(QStringLiteral("checkLastAction"), [this](Op) { return QVariant(checkLastAction()); });
    plain(s, "clicked", &PVLSystemActions::clicked);
    plain(s, "expose", &PVLSystemActions::expose);
    plain(s, "applicationExpose", &PVLSystemActions::applicationExpose);
    plain(s, "showSpaces", &PVLSystemActions::showSpaces);
    plain(s, "showDashboard", &PVLSystemActions::showDashboard);
    plain(s, "showDesktop", &PVLSystemActions::showDesktop);
    plain(s, "exposeAndSort", &PVLSystemActions::exposeAndSort);
    plain(s, "launchpad", &PVLSystemActions::launchpad);
    plain(s, "missionControlAndShowDesktopPreview", &PVLSystemActions::missionControlAndShowDesktopPreview);
    plain(s, "addNewSpaceToMissionControl", &PVLSystemActions::addNewSpaceToMissionControl);
    // n is captured by value, so each function keeps its own number: goToSpace3 calls
    // goToSpace(3). Numbering starts at 1, as goToSpace expects.
    for (int n = 1; n <= kDesktopCount; ++n)
        add(s, QStringLiteral("goToSpace%1").arg(n), [this, n](Op) { goToSpace(n); });
    plain(s, "moveWindowToLeftSpace", &PVLSystemActions::moveWindowToLeftSpace);
    plain(s, "moveWindowToRightSpace", &PVLSystemActions::moveWindowToRightSpace);
    plain(s, "elcapitanSplitscreenLeft", &PVLSystemActions::elcapitanSplitscreenLeft);
    plain(s, "elcapitanSplitscreenRight", &PVLSystemActions::elcapitanSplitscreenRight);
    // A missing argument reads as 0, because value(0) then gives an invalid QVariant and
    // toLongLong turns that into 0.
    add(s, QStringLiteral("moveWindowToSpace:"),
        [this](Op op) { moveWindowToSpace(op.arguments.value(0).toLongLong()); });
    // ---- media keys
    for (const char* name : kMediaOperations)
        add(s, QLatin1String(name), [this, name](Op) { mediaAction(QLatin1String(name)); });
    // These three are not rows of the media table: next and previous may press a second key inside
    // the first, and eject holds its key on a timer.
    plain(s, "next", &PVLSystemActions::next);
    plain(s, "previous", &PVLSystemActions::previous);
    plain(s, "eject", &PVLSystemActions::eject);
    // ---- gestures
    add(p, QStringLiteral("sendTouchpadEvent:atLocation:"), [this](Op op) {
        // The second argument picks the tap: 0 is HID and anything else Session. A missing one
        // reads as 0, so it means HID.
        sendTouchpadEvent(int(op.arguments.value(0).toLongLong()),
                          op.arguments.value(1).toLongLong() == 0 ? Tap::HID : Tap::Session);
    });
    plain(p, "beginGesture", &PVLSystemActions::beginGesture);
    plain(p, "endGesture", &PVLSystemActions::endGesture);
    plain(p, "endGestureImmediately", &PVLSystemActions::endGestureImmediately);
    plain(p, "zoomIn", &PVLSystemActions::zoomIn);
    plain(p, "zoomOut", &PVLSystemActions::zoomOut);
    plain(p, "swipeLeft", &PVLSystemActions::swipeLeft);
    plain(p, "swipeRight", &PVLSystemActions::swipeRight);
    plain(p, "swipeUp", &PVLSystemActions::swipeUp);
    plain(p, "swipeDown", &PVLSystemActions::swipeDown);
    plain(p, "rotateLeft", &PVLSystemActions::rotateLeft);
    plain(p, "rotateRight", &PVLSystemActions::rotateRight);
    plain(p, "toggleCursorSize", &PVLSystemActions::toggleCursorSize);
    // ---- system and application actions
    plain(s, "showFinder", &PVLSystemActions::showFinder);
    plain(s, "switchToLoginScreen", &PVLSystemActions::switchToLoginScreen);
    plain(s, "sleep", &PVLSystemActions::sleep);
    plain(s, "logout", &PVLSystemActions::logout);
    plain(s, "toggleHidden", &PVLSystemActions::toggleHidden);
    plain(s, "restartPVL", &PVLSystemActions::restartPVL);
    plain(s, "quitPVL", &PVLSystemActions::quitPVL);
    plain(s, "terminateImmediately", &PVLSystemActions::terminateImmediately);
    plain(s, "openPreferences", &PVLSystemActions::openPreferences);
    plain(s, "pvlToggleOnOff", &PVLSystemActions::pvlToggleOnOff);
    // Capturing the bare pointer is enough, because the names are string literals and live as long
    // as the program.
    for (const char* name : kWindowUnderCursorOperations)
        add(s, QLatin1String(name), [this, name](Op) { windowUnderCursorOperation(QLatin1String(name)); });
    plain(s, "launchSiri", &PVLSystemActions::launchSiri);
    plain(s, "toggleDarkMode", &PVLSystemActions::toggleDarkMode);
    plain(s, "toggleDoNotDisturb", &PVLSystemActions::toggleDoNotDisturb);
    plain(s, "startScreensaver", &PVLSystemActions::startScreensaver);
    // Registered with s.add, since going through plain would drop the answer.
    s.add(QStringLiteral("isAPIActivated"), [this](Op) { return QVariant(isAPIActivated()); });
    plain(s, "enableAccessibility", &PVLSystemActions::enableAccessibility);
    s.add(QStringLiteral("getFinderDefault:"),
          [this](Op op) { return QVariant(getFinderDefault(op.arguments.value(0).toString())); });
    plain(s, "installProcessPriorityHelper", &PVLSystemActions::installProcessPriorityHelper);
    plain(s, "uninstallProcessPriorityHelper", &PVLSystemActions::uninstallProcessPriorityHelper);
}

// Sends one operation to another topic and hands its result back. An absent topic gives an empty
// QVariant, which the caller cannot tell from an operation that returned nothing; sleep and swipe
// ignore the result.
QVariant PVLSystemActions::topic(PVLActionTopicId id, const char* name, const QVariantList& args)
{
    PVLActionTopic* t = m_n.topic(id);
    if (!t)
        return {};
    return t->perform(PVLOperation{id, QLatin1String(name), args});
}

// Empty without a context. In swipe an empty name matches no route, so the gesture falls through
// to the recorded swipe or the arrow keys.
QString PVLSystemActions::frontmostApp() const
{
    return m_n.context ? m_n.context->frontmostApp() : QString();
}

// Asks the delegate one yes-or-no question, given as a member pointer. Without a delegate the
// answer is false, which callers read as an older system: endGesture then does post its end event.
bool PVLSystemActions::flag(bool (PivolanAppDelegate::*get)() const) const
{
    return m_n.delegate && (m_n.delegate->*get)();
}

// Writes a line at every call. A caller that should report only once keeps its own flag, as
// toggleDoNotDisturb does.
void PVLSystemActions::notAvailable(const QString& what)
{
    PVLLog("ACT", "%1 not available on this system", what);
}

// For work that may outlive the object: fn may use this, because it is dropped without a trace if
// the object is destroyed before the delay ends.
void PVLSystemActions::later(double seconds, std::function<void()> fn)
{
    // Only a weak pointer goes into the timer. A shared one would keep m_alive going and the check
    // below would always succeed.
    pvl::clock().callAfter(seconds, [fn = std::move(fn), alive = std::weak_ptr<int>(m_alive)] {
        // The lock is a test and does not keep the object alive during fn. That is enough because
        // the object is used on the main thread, where this runs too.
        if (alive.lock())
            fn();
    });
}
