// The system's overviews with the memory of the one the program opened last, adding a
// workspace, switching workspaces and moving windows to them.
//
// Each overview is a toggle on the system's side: the program remembers the one it
// opened (`lastPerformedAction`) so that the next overview action first closes it
// instead of stacking a second one on top. Where the system has no such overview,
// nothing is remembered (there is nothing to close) and the action logs that it is not
// available.

#include "actions/PVLSystemActions.h"

#include "app/PVLLog.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/PointerSystem.h"

namespace {

// The overview memory's values.
constexpr qint64 kNone = -1;
constexpr qint64 kMissionControl = 1;
constexpr qint64 kApplicationWindows = 2;
constexpr qint64 kShowDesktop = 3;
constexpr qint64 kSpaces = 5;
constexpr qint64 kLaunchpad = 7;
constexpr qint64 kMissionControlPreview = 8;

constexpr double kSortShortcutDelay = 0.1;
constexpr double kFirstNudge = 0.32;
constexpr double kSecondNudge = 0.5;
constexpr double kAddSpaceDelay = 0.5;
constexpr double kAddSpaceRepeat = 0.1;
constexpr double kAddSpaceClick = 0.2;
constexpr double kAddSpaceEscape = 0.1;
// The add-desktop button sits this far inside the top right corner of the screen.
constexpr double kAddButtonInset = 5;
constexpr double kAddButtonY = 4;

// Window position ids of the window manager.
constexpr qint64 kLeftSpaceId = 2010;
constexpr qint64 kRightSpaceId = 2011;
constexpr qint64 kSplitLeftId = 2012;
constexpr qint64 kSplitRightId = 2013;

// The screen whose frame holds the point; nothing when it is on none.
std::optional<pvl::Screen> screenAt(const QPointF& p)
{
    for (const pvl::Screen& s : pvl::desktop().screens())
        if (s.frame.contains(p))
            return s;
    return std::nullopt;
}

} // namespace

namespace {

// The overviews the memory knows, each with the action that opens it (and, performed
// again, closes it).
struct Remembered
{
    qint64 value;
    void (PVLSystemActions::*reopen)();
};
const Remembered kRemembered[] = {
    {kMissionControl, &PVLSystemActions::expose},
    {kApplicationWindows, &PVLSystemActions::applicationExpose},
    {kShowDesktop, &PVLSystemActions::showDesktop},
    {kSpaces, &PVLSystemActions::showSpaces},
    {kLaunchpad, &PVLSystemActions::launchpad},
    {kMissionControlPreview, &PVLSystemActions::missionControlAndShowDesktopPreview},
};

const Remembered* rememberedOverview(qint64 value)
{
    for (const Remembered& r : kRemembered)
        if (r.value == value)
            return &r;
    return nullptr;
}

} // namespace

bool PVLSystemActions::checkLastAction()
{
    const qint64 last = m_actions.lastPerformedAction();
    // 1.
    if (last == kNone || m_clickedWhileSpecial) {
        m_clickedWhileSpecial = false;
        setLast(kNone);
        return true;
    }
    // 3. The application switcher (and anything else) stays.
    const Remembered* open = rememberedOverview(last);
    if (!open)
        return true;
    // 2. The same overview action again closes the open overview.
    setLast(kNone);
    (this->*open->reopen)();
    setLast(kNone);
    m_clickedWhileSpecial = false;
    return false;
}

void PVLSystemActions::clicked()
{
    m_clickedWhileSpecial = rememberedOverview(m_actions.lastPerformedAction()) != nullptr;
}

void PVLSystemActions::openOverview(Overview overview, qint64 value)
{
    if (!checkLastAction()) {
        setLast(kNone);
        return;
    }
    if (!pvl::systemServices().toggleOverview(overview)) {
        notAvailable(QLatin1String(pvl::SystemServices::overviewName(overview)));
        setLast(kNone);
        return;
    }
    setLast(value);
}

void PVLSystemActions::expose()
{
    openOverview(Overview::MissionControl, kMissionControl);
}
void PVLSystemActions::applicationExpose()
{
    openOverview(Overview::ApplicationWindows, kApplicationWindows);
}
void PVLSystemActions::showDesktop()
{
    openOverview(Overview::Desktop, kShowDesktop);
}
void PVLSystemActions::showSpaces()
{
    openOverview(Overview::Spaces, kSpaces);
}
void PVLSystemActions::launchpad()
{
    openOverview(Overview::Launchpad, kLaunchpad);
}

void PVLSystemActions::showDashboard()
{
    const bool goOn = checkLastAction();
    setLast(kNone);
    if (goOn && !pvl::systemServices().toggleOverview(Overview::Dashboard))
        notAvailable(QStringLiteral("Dashboard"));
}

void PVLSystemActions::exposeAndSort()
{
    if (!checkLastAction()) {
        setLast(kNone);
        return;
    }
    if (!pvl::systemServices().toggleOverview(Overview::MissionControl)) {
        notAvailable(QStringLiteral("MissionControl"));
        setLast(kNone);
        return;
    }
    // Command and the key with code 18 sort the windows by application.
    later(kSortShortcutDelay, [this] { m_actions.performShortcutForBinding(QStringLiteral("55,18")); });
    setLast(kMissionControl);
}

void PVLSystemActions::missionControlAndShowDesktopPreview()
{
    if (!checkLastAction()) {
        setLast(kNone);
        return;
    }
    if (!pvl::systemServices().toggleOverview(Overview::MissionControl)) {
        notAvailable(QStringLiteral("MissionControl"));
        setLast(kNone);
        return;
    }
    setLast(kMissionControlPreview);
    // Touching the top edge makes the system show the desktop previews.
    later(kFirstNudge, [this] { previewNudge(); });
    later(kSecondNudge, [this] { previewNudge(); });
}

void PVLSystemActions::previewNudge()
{
    topic(PVLActionTopicId::Pointer, "saveCurrentMousePosition");
    pvl::pointerSystem().warpPointer(QPointF(10, 0));
    topic(PVLActionTopicId::Pointer, "moveMouseWithAccelerationAndWithDeltaX:deltaY:", {10.0, 0.0});
    topic(PVLActionTopicId::Pointer, "restoreSavedMousePosition");
    if (flag(&PivolanAppDelegate::runningOnSierra)) {
        topic(PVLActionTopicId::Pointer, "moveMouseWithAccelerationAndWithDeltaX:deltaY:", {1.0, 0.0});
        topic(PVLActionTopicId::Pointer, "moveMouseWithAccelerationAndWithDeltaX:deltaY:", {-1.0, 0.0});
    }
}

void PVLSystemActions::addNewSpaceToMissionControl()
{
    if (!checkLastAction()) {
        setLast(kNone);
        return;
    }
    // With the pointer on no screen there is no screen edge to aim at: nothing is added.
    if (!screenAt(pvl::desktop().pointerLocation())) {
        PVLLog("ACT", "the pointer is on no screen: no desktop added");
        return;
    }
    if (!pvl::systemServices().toggleOverview(Overview::MissionControl)) {
        // Without an overview to click in, the system adds the desktop itself.
        if (!pvl::systemServices().addDesktop())
            notAvailable(QStringLiteral("adding a desktop"));
        return;
    }
    setLast(kMissionControlPreview);
    later(kAddSpaceDelay, [this] { addSpaceByPointer(); });
}

void PVLSystemActions::addSpaceByPointer()
{
    const auto screen = screenAt(pvl::desktop().pointerLocation());
    if (!screen)
        return;
    topic(PVLActionTopicId::Pointer, "saveCurrentMousePosition");
    const double x = screen->frame.x() + screen->frame.width() - kAddButtonInset;
    pvl::pointerSystem().warpPointer(QPointF(qint64(x), kAddButtonY));
    auto wiggle = [this] {
        topic(PVLActionTopicId::Pointer, "moveMouseWithAccelerationAndWithDeltaX:deltaY:", {1.0, 2.0});
        topic(PVLActionTopicId::Pointer, "moveMouseWithAccelerationAndWithDeltaX:deltaY:", {-1.0, -2.0});
    };
    wiggle();
    later(kAddSpaceRepeat, wiggle);
    if (flag(&PivolanAppDelegate::runningOnSierra)) {
        topic(PVLActionTopicId::Pointer, "moveMouseWithAccelerationAndWithDeltaX:deltaY:", {1.0, 0.0});
        topic(PVLActionTopicId::Pointer, "moveMouseWithAccelerationAndWithDeltaX:deltaY:", {-1.0, 0.0});
    }
    // The click lands on the add-desktop button; Escape leaves the overview.
    later(kAddSpaceClick, [this] {
        topic(PVLActionTopicId::Pointer, "leftclick");
        later(kAddSpaceEscape, [this] {
            m_actions.performShortcutForBinding(QStringLiteral("53"));
            topic(PVLActionTopicId::Pointer, "restoreSavedMousePosition");
        });
    });
}

void PVLSystemActions::goToSpace(int n)
{
    if (!pvl::desktop().switchToDesktop(n - 1))
        PVLLog("ACT", "no desktop %1 to switch to", n);
}

void PVLSystemActions::moveWindow(qint64 positionId)
{
    topic(PVLActionTopicId::Windows, "moveWindow:", {positionId});
}

void PVLSystemActions::moveWindowToLeftSpace()
{
    moveWindow(kLeftSpaceId);
}
void PVLSystemActions::moveWindowToRightSpace()
{
    moveWindow(kRightSpaceId);
}

void PVLSystemActions::elcapitanSplitscreenLeft()
{
    if (pvl::desktop().supportsSplitView())
        moveWindow(kSplitLeftId);
    else
        notAvailable(QStringLiteral("split view"));
}

void PVLSystemActions::elcapitanSplitscreenRight()
{
    if (pvl::desktop().supportsSplitView())
        moveWindow(kSplitRightId);
    else
        notAvailable(QStringLiteral("split view"));
}

qint64 PVLSystemActions::spaceIdForAction(qint64 action)
{
    // Desktops 1-16 in order.
    static const std::pair<qint64, qint64> kRanges[] = {
        {216, 2014}, {217, 2015}, {218, 2016}, {219, 2017}, {220, 2018}, {222, 2019}, {223, 2020}, {224, 2021},
        {225, 2022}, {236, 2023}, {237, 2024}, {238, 2025}, {239, 2026}, {240, 2027}, {241, 2028}, {242, 2029}};
    for (const auto& [a, id] : kRanges)
        if (a == action)
            return id;
    return 0;
}

void PVLSystemActions::moveWindowToSpace(qint64 action)
{
    if (const qint64 id = spaceIdForAction(action))
        moveWindow(id);
}
