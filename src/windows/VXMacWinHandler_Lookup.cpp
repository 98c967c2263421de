// Finding windows: the trust check, the element under a point, position setting, and
// matching accessibility windows to window-server windows by title and size. Titles come
// from other applications and are only ever compared, never interpreted.

#include "windows/VXApiAccess.h"
#include "windows/VXMacWinHandler.h"

#include "app/PVLLog.h"
#include "platform/permissions/Permissions.h"

#include <QRegularExpression>

using pvl::AXElement;
using pvl::WindowInfo;

namespace {

// Messaging time-outs of the lookups, in seconds.
constexpr float kSetTimeout = 2.5f;
constexpr float kWindowNumberTimeout = 2.0f;
constexpr float kElementAtPointTimeout = 1.3f;

// Without a front application this is an empty text, so the browser test fails and titles are
// compared exactly.
QString frontmostBundleIdentifier()
{
    const auto front = pvl::desktop().frontmostApplication();
    return front ? front->bundleIdentifier : QString();
}

// Testing the prefix also takes in release channels whose identifiers extend it, such as
// com.google.Chrome.canary.
bool isChrome(const QString& bundleIdentifier)
{
    return bundleIdentifier.startsWith(QLatin1String("com.google.Chrome"));
}

// The browser appends two characters to its window-server names.
QString chromeShortened(const QString& name)
{
    // A name of one or two characters stays whole: cut down to nothing, it would count as the
    // start of every title. A longer one such as "News12" becomes "News".
    return name.size() > 2 ? name.left(name.size() - 2) : name;
}

// Status items and panels that never are the window asked for.
bool isTinyStrip(const WindowInfo& w)
{
    return w.bounds.height() == 22 && w.bounds.width() < 50;
}

// A wildcard pattern ('*' any run, '?' one character) matched against the whole text,
// case-sensitively, with every other character literal.
bool isLike(const QString& text, const QString& pattern)
{
    // The pattern is translated piece by piece: "Doc*.t?t" becomes "Doc.*\.t.t", which matches
    // "Doc 1.txt" but not "My Doc 1.txt".
    QString rx;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            rx += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the pattern cover the whole text instead of any part of it, and the option
    // lets the wildcards run across line breaks.
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                QRegularExpression::DotMatchesEverythingOption);
    return re.match(text).hasMatch();
}

} // namespace

// A missing permission brings up the configuration, if a callback is set, but this call still
// answers false. Callers such as startRelativeWindowMovingSynth then give up, and the user has to
// start the operation again.
bool VXMacWinHandler::isAPIActivated()
{
    if (pvl::permissions().isProcessTrusted())
        return true;
    if (m_n.showAccessibilityConfiguration)
        m_n.showAccessibilityConfiguration();
    return false;
}

void VXMacWinHandler::enableAccessibility()
{
    if (!pvl::permissions().isProcessTrusted() && m_n.showAccessibilityConfiguration)
        m_n.showAccessibilityConfiguration();
    PVLLog("MAVERICKS", "ENABLEAccessibility");
}

void VXMacWinHandler::setPositionForWindow(const QPointF& p, const std::optional<AXElement>& window)
{
    if (!window)
        return;
    // The time-out has to be set before the write, so that an application that does not respond
    // cannot hold up the caller for long. A failed write is only logged; the caller is not told.
    pvl::desktop().axSetMessagingTimeout(*window, kSetTimeout);
    if (pvl::desktop().axSetAttributeValue(*window, QLatin1String(pvl::AX::position), p) != pvl::AXError::Success)
        qWarning("[PVL Logmessage:] error1");
}

// An untitled window and an unreadable title both come back as an empty text.
QString VXMacWinHandler::windowNameForElement(const AXElement& element) const
{
    return VXApiAccess::stringValue(VXApiAccess::copyAttributeValue(element, pvl::AX::title)).value_or(QString());
}

std::optional<AXElement> VXMacWinHandler::getCurrentlyFocusedWindow() const
{
    // The window manager knows the active window of every application, also of those
    // that offer no accessibility; accessibility answers where it does not tell.
    if (const auto active = pvl::desktop().windowManagerFocusedWindow())
        return active;
    const auto front = pvl::desktop().frontmostApplication();
    if (!front)
        return std::nullopt;
    const auto app = pvl::desktop().axApplicationElement(front->pid);
    if (!app)
        return std::nullopt;
    return VXApiAccess::elementValue(VXApiAccess::copyAttributeValue(*app, pvl::AX::focusedWindow));
}

// Goes from the element under the point to its window: the element itself if its role is window,
// else the window it names, else the focused window.
std::optional<AXElement> VXMacWinHandler::getWindowAtPosition(const QPointF& p)
{
    const AXElement systemWide = pvl::desktop().axSystemWideElement();
    pvl::desktop().axSetMessagingTimeout(systemWide, kElementAtPointTimeout);
    const auto element = VXApiAccess::elementAtPositionForSystemWide(p, systemWide);
    // Nothing under the point ends the search here; the focused window is used only when an
    // element was found.
    if (!element)
        return std::nullopt;
    const auto role = VXApiAccess::stringValue(VXApiAccess::copyAttributeValue(*element, pvl::AX::role));
    if (role == QLatin1String(pvl::AX::windowRole))
        return element;
    if (const auto window = VXApiAccess::elementValue(VXApiAccess::copyAttributeValue(*element, pvl::AX::window)))
        return window;
    // This window need not lie under the point, so callers that depend on the place must check its
    // bounds themselves.
    return getCurrentlyFocusedWindow();
}

// From Catalina on, the system withholds the titles of other applications' windows unless screen
// recording is allowed. Comparing them then would reject the right window, so the title tests are
// dropped.
bool VXMacWinHandler::titleTestsApply() const
{
    return !m_n.runningOnCatalina || m_canRecordScreen;
}

// The front application, not the owner of the window, decides how titles are compared. With Chrome
// in front, the window-server name "News12" is cut to "News" and passes for the title "News -
// Google Chrome"; otherwise both must be equal.
bool VXMacWinHandler::titlePasses(const QString& name, const QString& title) const
{
    if (!titleTestsApply())
        return true;
    if (isChrome(frontmostBundleIdentifier()))
        return title.startsWith(chromeShortened(name));
    return name == title;
}

// Links an accessibility element to its window-server number by title and exact size, as the two
// lists are read separately. Returns -1 when no window fits.
qint64 VXMacWinHandler::getWindowNumberForAXUIElementRef(const std::optional<AXElement>& element) const
{
    if (!element)
        return -1;
    pvl::desktop().axSetMessagingTimeout(*element, kWindowNumberTimeout);
    const QVariant titleValue = VXApiAccess::copyAttributeValue(*element, pvl::AX::title);
    const auto title = VXApiAccess::stringValue(titleValue);
    // An unreadable size becomes 0 by 0, which can only match a window whose bounds are just as
    // empty.
    const QSizeF size =
        VXApiAccess::sizeValue(VXApiAccess::copyAttributeValue(*element, pvl::AX::size)).value_or(QSizeF(0, 0));
    const bool iChat = frontmostBundleIdentifier().startsWith(QLatin1String("com.apple.iChat"));
    const auto passes = [&](const WindowInfo& w) {
        // With no title to compare, size alone decides, and the first window of that size is
        // taken.
        if (!title || !titleTestsApply())
            return true;
        const QString name = w.title.isNull() ? QStringLiteral("NIL") : w.title;
        if (titlePasses(name, *title))
            return true;
        return iChat && !title->startsWith(name);
    };
    const auto list = pvl::desktop().windowList();
    // The element's own application first: another application's window of the same
    // title and size is taken only when none of its own matches.
    for (const bool own : {true, false})
        for (const WindowInfo& w : list)
            if ((w.ownerPid == element->pid) == own && passes(w) && w.bounds.width() == size.width() &&
                w.bounds.height() == size.height())
                return w.windowNumber;
    return -1;
}

// Finds the front application's window titled m_movingWindowTitle and, when asked, looks for the
// uBar window in the same walk through the list. The bar's findings stay in the members; only the
// window number is returned.
qint64 VXMacWinHandler::getWindowNumberUbar(bool scanForUbar)
{
    const auto front = pvl::desktop().frontmostApplication();
    const qint64 frontPid = front ? front->pid : -1;
    const double now = pvl::clock().now();
    // After the bar was found hidden, scans pause for two seconds: hidden at 100.0, a call at
    // 101.9 does not scan and one at 102.0 does. Calls that do not scan leave the bar's state as
    // it was.
    const bool scanning = scanForUbar && now - m_ubarHiddenTime >= 2;
    if (scanning)
        m_uBarUsed = false;
    bool scanOpen = scanning;
    bool barFound = false;
    qint64 match = -1;
    const auto list = pvl::desktop().windowList();
    for (const WindowInfo& w : list) {
        // This stands before the owner test because the bar's window belongs to another process
        // than the front one. Only the first such window counts; a bar 40 high is stored as 42.
        if (scanOpen && w.title.startsWith(QLatin1String("uBar"))) {
            m_uBarSize = w.bounds.height() + 2;
            m_uBarUsed = true;
            barFound = true;
            scanOpen = false;
        }
        if (w.ownerPid != frontPid || w.layer == 750 || w.layer == 500 || isTinyStrip(w))
            continue;
        const QString name = w.title.isNull() ? QStringLiteral("NIL") : w.title;
        if (!titlePasses(name, m_movingWindowTitle))
            continue;
        match = w.windowNumber;
        // A scan has to go on after a match, since the bar may come later in the list; a later
        // match then replaces the earlier one.
        if (!scanning)
            break;
    }
    // The time is noted only when the callback confirms, and that starts the two-second pause.
    // Otherwise the scan has merely cleared m_uBarUsed.
    if (scanning && !barFound && m_n.checkUbar && m_n.checkUbar()) {
        m_uBarSize = 0;
        m_uBarUsed = false;
        m_ubarHiddenTime = now;
    }
    if (match != -1)
        return match;
    // No title fitted, so the first plausible window of the front application is taken. An
    // untitled one needs a layer below 51, unless titles cannot be read for lack of screen
    // recording.
    for (const WindowInfo& w : list)
        if (w.ownerPid == frontPid && (!w.title.isNull() || w.layer < 51 || !m_canRecordScreen) && w.layer != 750 &&
            w.layer != 500)
            return w.windowNumber;
    return -1;
}

// Zero and an unknown number both give an empty rectangle. titlebarWindowAt relies on this: a
// failed lookup's -1 arrives here as 4294967295, and the empty bounds are turned down as too
// small.
QRectF VXMacWinHandler::getPositionForWindowID(quint32 windowNumber) const
{
    if (windowNumber == 0)
        return {};
    for (const WindowInfo& w : pvl::desktop().windowListAll())
        if (w.windowNumber == qint64(windowNumber))
            return w.bounds;
    return {};
}

// Searches in the same two stages as getWindowNumberUbar, by title and then by plausible window,
// but returns the bounds and does not leave out layer 500.
QRectF VXMacWinHandler::getWindowPosition() const
{
    const auto front = pvl::desktop().frontmostApplication();
    const qint64 frontPid = front ? front->pid : -1;
    const auto list = pvl::desktop().windowList();
    for (const WindowInfo& w : list) {
        if (w.ownerPid != frontPid || w.layer == 750 || isTinyStrip(w))
            continue;
        if (titlePasses(w.title.isNull() ? QStringLiteral("NIL") : w.title, m_movingWindowTitle))
            return w.bounds;
    }
    for (const WindowInfo& w : list)
        if (w.ownerPid == frontPid && (!w.title.isNull() || w.layer < 51 || !m_canRecordScreen) && w.layer != 750)
            return w.bounds;
    return {};
}

bool VXMacWinHandler::isWindowStillOpen(qint64 windowNumber) const
{
    const auto list = pvl::desktop().windowList();
    return std::any_of(list.begin(), list.end(), [&](const WindowInfo& w) { return w.windowNumber == windowNumber; });
}

// Gives one entry per matching window, so a process with three of them is listed three times;
// getAllWindowsWithTitle removes the repeats.
QList<qint64> VXMacWinHandler::getProcessIdentifiersForApplicationsThatContainWindowsWithTitle(
    const QString& pattern) const
{
    const bool chrome = isChrome(frontmostBundleIdentifier());
    QList<qint64> pids;
    for (const WindowInfo& w : pvl::desktop().windowList()) {
        if (w.layer == 750 || isTinyStrip(w))
            continue;
        // With Chrome in front the wildcards play no part here: the pattern itself must begin with
        // the shortened window name.
        const bool passes = chrome ? pattern.startsWith(chromeShortened(w.title)) : isLike(w.title, pattern);
        if (passes)
            pids.append(w.ownerPid);
    }
    return pids;
}

// The window server first narrows the search to processes with a fitting window, then the
// accessibility windows of each are tested by their own titles. Only the second step yields
// elements that can be moved.
QList<AXElement> VXMacWinHandler::getAllWindowsWithTitle(const QString& pattern) const
{
    QList<AXElement> out;
    // A process with several matching windows is searched once.
    const QList<qint64> pids = getProcessIdentifiersForApplicationsThatContainWindowsWithTitle(pattern);
    QList<qint64> seen;
    for (const qint64 pid : pids) {
        if (seen.contains(pid))
            continue;
        seen.append(pid);
        const auto app = pvl::desktop().axApplicationElement(pid);
        if (!app)
            continue;
        // An attribute that cannot be read as a list gives an empty one, so such an application
        // adds nothing.
        for (const QVariant& v : VXApiAccess::copyAttributeValue(*app, pvl::AX::windows).toList()) {
            const auto window = VXApiAccess::elementValue(v);
            const auto title = window
                ? VXApiAccess::stringValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::title))
                : std::nullopt;
            // The full wildcard test applies here for Chrome too, so a process that passed the
            // looser test may still add no window.
            if (title && isLike(*title, pattern))
                out.append(*window);
        }
    }
    return out;
}
