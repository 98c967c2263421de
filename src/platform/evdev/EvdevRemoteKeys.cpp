/*
 * Translates evdev key codes into remote button codes through two fixed tables, one per button
 * set, and turns a stream of events into press and release calls on the sink. Events enter at
 * feed(), which first deals with dropped events and resynchronisation, then looks the key up in
 * the table of the chosen set and hands the outcome to report(). In the infrared set, m_held and
 * m_holdReported carry one press from event to event; the HID set keeps no such state.
 */
#include "platform/evdev/EvdevRemoteKeys.h"

#include <linux/input.h>

#include <algorithm>
#include <iterator>

namespace pvl {

namespace {

struct RemoteKey
{
    int key;
    int button;
};
// Lookups take the first row with the key and use 0 for "not found", so a key belongs in one row
// and no button may be 0.
constexpr RemoteKey kRemoteKeys[] = {
    {KEY_UP, 1},           {KEY_VOLUMEUP, 1}, {KEY_DOWN, 2},        {KEY_VOLUMEDOWN, 2}, {KEY_LEFT, 3},
    {KEY_PREVIOUSSONG, 3}, {KEY_PREVIOUS, 3}, {KEY_REWIND, 3},      {KEY_BACK, 3},       {KEY_RIGHT, 4},
    {KEY_NEXTSONG, 4},     {KEY_NEXT, 4},     {KEY_FASTFORWARD, 4}, {KEY_FORWARD, 4},    {KEY_ENTER, 5},
    {KEY_OK, 5},           {KEY_SELECT, 5},   {KEY_KPENTER, 5},     {KEY_MENU, 6},       {KEY_PLAYPAUSE, 7},
    {KEY_PLAY, 7},         {KEY_PAUSE, 7},
};

constexpr RemoteKey kHidRemoteKeys[] = {
    {KEY_VOLUMEUP, 233}, {KEY_VOLUMEDOWN, 234}, {KEY_VOICECOMMAND, 4}, {KEY_PLAYPAUSE, 205},
    {KEY_INFO, 96},      {KEY_TV, 96},          {KEY_MENU, 134},       {KEY_BACK, 134},
    {KEY_SELECT, 128},   {KEY_ENTER, 128},      {KEY_POWER, 48},
};

} // namespace

int EvdevRemoteKeys::hidUsageOf(int key)
{
    for (const RemoteKey& k : kHidRemoteKeys)
        if (k.key == key)
            return k.button;
    return 0;
}

int EvdevRemoteKeys::buttonOf(int key)
{
    for (const RemoteKey& k : kRemoteKeys)
        if (k.key == key)
            return k.button;
    return 0;
}

bool EvdevRemoteKeys::hasRemoteKeys(const std::function<bool(int key)>& hasKey, Buttons buttons)
{
    auto any = [&hasKey](const auto& table) {
        return std::any_of(std::begin(table), std::end(table), [&hasKey](const RemoteKey& k) { return hasKey(k.key); });
    };
    return buttons == Buttons::HidRemote ? any(kHidRemoteKeys) : any(kRemoteKeys);
}

void EvdevRemoteKeys::beginResync()
{
    // m_holdReported can stay as it is: it is read only while a button is held, and the next press
    // clears it.
    m_held = 0;
    m_resyncing = true;
}

void EvdevRemoteKeys::report(int code, bool pressed)
{
    if (m_sink)
        m_sink(code, pressed);
}

void EvdevRemoteKeys::feed(int type, int code, int value)
{
    if (type == EV_SYN && code == SYN_DROPPED) {
        beginResync();
        return;
    }
    if (m_resyncing) {
        // The resync's state ends with its SYN_REPORT.
        if (type == EV_SYN && code == SYN_REPORT)
            m_resyncing = false;
        return;
    }
    if (type != EV_KEY)
        return;
    if (m_buttons == Buttons::HidRemote) {
        // Press and release of each button as it comes; the autorepeat says nothing new.
        const int usage = hidUsageOf(code);
        if (usage != 0 && (value == 0 || value == 1))
            report(usage, value == 1);
        return;
    }
    const int button = buttonOf(code);
    if (button == 0)
        return;
    switch (value) {
    case 1:
        m_held = button;
        m_holdReported = false;
        report(button, true);
        break;
    case 2:
        // Holding KEY_UP reports 1 pressed, then 65537 pressed at the first repeat; later repeats
        // are silent and the release reports 65537.
        if (m_held == button && !m_holdReported) {
            m_holdReported = true;
            report(button + kHoldOffset, true);
        }
        break;
    case 0:
        // After Up then Left, m_held is 3, so the release of Up (1) is dropped.
        if (m_held == button) {
            m_held = 0;
            report(m_holdReported ? button + kHoldOffset : button, false);
        }
        break;
    default:
        break;
    }
}

} // namespace pvl
