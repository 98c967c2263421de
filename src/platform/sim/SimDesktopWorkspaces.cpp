// The simulated desktop's pointer image, title-bar height and workspaces: values the
// test sets, and the workspace each window was moved to.

#include "platform/sim/SimDesktop.h"

namespace pvl {

std::optional<QRectF> SimDesktop::currentCursorImage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cursorImage;
}

// The element is ignored: one height, or none, applies to every window.
std::optional<double> SimDesktop::titleBarHeight(const AXElement&) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_titleBarHeight;
}

int SimDesktop::numberOfDesktops() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_desktopCount;
}

int SimDesktop::currentDesktop() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With no desktops the answer is -1, because setNumberOfDesktops(0) leaves m_currentDesktop at
    // 0, which would otherwise pass for a valid index.
    return m_desktopCount > 0 ? m_currentDesktop : -1;
}

bool SimDesktop::switchToDesktop(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Indexes start at 0: with three desktops 0 to 2 are accepted, while -1 and 3 are refused and
    // leave the current desktop as it was.
    if (index < 0 || index >= m_desktopCount)
        return false;
    m_currentDesktop = index;
    return true;
}

bool SimDesktop::moveWindowToDesktop(const AXElement& window, int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // findWindow runs with m_mutex already held, so it must not lock it again: std::mutex is not
    // recursive.
    if (window.kind != AXElement::Kind::Window || index < 0 || index >= m_desktopCount || !findWindow(window.id))
        return false;
    // A second move replaces the first entry, so a window is on one desktop at a time. The current
    // desktop does not follow the window.
    m_desktopOfWindow.insert(window.id, index);
    return true;
}

bool SimDesktop::supportsSplitView() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_splitView;
}

void SimDesktop::setCurrentCursorImage(std::optional<QRectF> hotSpotAndSize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cursorImage = hotSpotAndSize;
}

void SimDesktop::setTitleBarHeight(std::optional<double> height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_titleBarHeight = height;
}

std::optional<QRectF> SimDesktop::windowFrameAtLastPress(qint64 windowNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Empty both before the first press and for a window that was not listed at the last one.
    if (!m_framesAtPress || !m_framesAtPress->contains(windowNumber))
        return std::nullopt;
    return m_framesAtPress->value(windowNumber);
}

void SimDesktop::notePointerPress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The frames are copied, so windows that move or close after the press do not alter what
    // windowFrameAtLastPress reports.
    QHash<qint64, QRectF> frames;
    for (const WindowInfo& w : m_windows)
        frames.insert(w.windowNumber, w.bounds);
    m_framesAtPress = frames;
}

void SimDesktop::setNumberOfDesktops(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A negative count becomes 0, and the current desktop returns to the first so that it cannot
    // lie beyond the new count.
    m_desktopCount = std::max(0, count);
    m_currentDesktop = 0;
}

void SimDesktop::setSupportsSplitView(bool supported)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_splitView = supported;
}

int SimDesktop::desktopOfWindow(qint64 windowNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A window that was never moved counts as being on desktop 0.
    return m_desktopOfWindow.value(windowNumber, 0);
}

} // namespace pvl
