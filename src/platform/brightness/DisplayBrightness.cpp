/*
 * Holds the pointer to the brightness source in use and implements a simulated source over a list
 * of configured displays. Lists, reads and writes walk that list and return the failures set for
 * them. Only changeBrightness() posts a notification; writeBrightness() records the write instead.
 */
#include "platform/brightness/DisplayBrightness.h"

#include "platform/core/NotificationCenter.h"

#include <QStringList>

#include <utility>

namespace pvl {

namespace {

DisplayBrightness* g_brightness = nullptr;

// I/O error codes of the failures the simulated displays report.
constexpr int kNoBrightness = -536870201;
constexpr int kFailed = -536870212;

} // namespace

DisplayBrightness& displayBrightness()
{
    static SimDisplayBrightness none;
    return g_brightness ? *g_brightness : none;
}

// The object is not owned or deleted here, so install null before destroying it; null brings back
// the fallback without displays.
void setDisplayBrightness(DisplayBrightness* brightness)
{
    g_brightness = brightness;
}

void SimDisplayBrightness::changeBrightness(quint32 display, float value)
{
    for (Display& d : m_displays)
        if (d.id == display)
            d.brightness = value;
    // Posted even when no display has this number.
    NotificationCenter::defaultCenter().post(QLatin1String(kBrightnessChanged));
}

QStringList SimDisplayBrightness::takeWrites()
{
    return std::exchange(m_writes, {});
}

float SimDisplayBrightness::brightness(quint32 display) const
{
    for (const Display& d : m_displays)
        if (d.id == display)
            return d.brightness;
    return 0;
}

std::optional<QList<BrightnessDisplay>> SimDisplayBrightness::list(bool activeOnly, int max, ListFailure* failure) const
{
    if (m_failure) {
        if (failure)
            *failure = *m_failure;
        return std::nullopt;
    }
    QList<BrightnessDisplay> out;
    // A negative max means no limit, and 0 gives an empty list, not a failure. Displays left out
    // as inactive do not count towards max.
    for (const Display& d : m_displays)
        if ((!activeOnly || d.active) && (max < 0 || out.size() < max))
            out.append({d.id, d.builtIn});
    return out;
}

std::optional<QList<BrightnessDisplay>> SimDisplayBrightness::activeDisplays(ListFailure* failure) const
{
    return list(true, -1, failure);
}

std::optional<QList<BrightnessDisplay>> SimDisplayBrightness::onlineDisplays(int max, ListFailure* failure) const
{
    return list(false, max, failure);
}

bool SimDisplayBrightness::readBrightness(quint32 display, float* value, int* error) const
{
    for (const Display& d : m_displays) {
        if (d.id != display)
            continue;
        // A display without a brightness reports kNoBrightness, as an unknown number does; kFailed
        // is for one whose read is set to fail. *value stays untouched on failure.
        if (!d.hasBrightness || d.readFails) {
            if (error)
                *error = d.hasBrightness ? kFailed : kNoBrightness;
            return false;
        }
        *value = d.brightness;
        return true;
    }
    if (error)
        *error = kNoBrightness;
    return false;
}

bool SimDisplayBrightness::writeBrightness(quint32 display, float value, int* error)
{
    for (Display& d : m_displays) {
        if (d.id != display)
            continue;
        if (!d.hasBrightness || d.writeFails) {
            if (error)
                *error = d.hasBrightness ? kFailed : kNoBrightness;
            return false;
        }
        d.brightness = value;
        // The number is written in hexadecimal: display 26 set to 0.5 gives "0x1a 0.5". Failed
        // writes are not recorded.
        m_writes << QStringLiteral("0x%1 %2").arg(display, 0, 16).arg(double(value));
        return true;
    }
    if (error)
        *error = kNoBrightness;
    return false;
}

} // namespace pvl
