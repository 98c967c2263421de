// Media, volume, brightness, eject and keyboard-light keys, posted as the system-defined
// events of the auxiliary control buttons that a keyboard's special keys produce. The
// real poster turns them into the desktop's media keys.

#include "actions/PVLSystemActions.h"

#include "platform/core/UserDefaults.h"
#include "platform/events/EventPoster.h"

namespace {

constexpr qint64 kKeyDownState = 0x0A00;
constexpr qint64 kKeyUpState = 0x0B00;
// A small step; the external display; both.
constexpr quint64 kSmallStep = 0xA0000;
constexpr quint64 kExternal = 0x40000;
constexpr quint64 kSmallStepExternal = 0xE0000;

struct MediaAction
{
    const char* operation;
    int keyType;
    quint64 modifiers;
    // Whether the action first ends the overview memory.
    bool clearsLastAction;
};

using S = PVLSystemActions;
const MediaAction kMediaActions[] = {
    {"mute", S::kMute, 0, true},
    {"play", S::kPlay, 0, true},
    {"soundUp", S::kSoundUp, 0, true},
    {"soundDown", S::kSoundDown, 0, true},
    {"brightnessUp", S::kBrightnessUp, 0, true},
    {"brightnessDown", S::kBrightnessDown, 0, true},
    {"keyboardIlluminationUp", S::kIlluminationUp, 0, false},
    {"keyboardIlluminationDown", S::kIlluminationDown, 0, true},
    {"brightnessUpOnExternal", S::kBrightnessUp, kExternal, false},
    {"brightnessDownOnExternal", S::kBrightnessDown, kExternal, false},
    {"smallSoundUp", S::kSoundUp, kSmallStep, true},
    {"smallSoundDown", S::kSoundDown, kSmallStep, true},
    {"smallBrightnessUp", S::kBrightnessUp, kSmallStep, true},
    {"smallBrightnessDown", S::kBrightnessDown, kSmallStep, true},
    {"smallBrightnessUpOnExternal", S::kBrightnessUp, kSmallStepExternal, true},
    {"smallBrightnessDownOnExternal", S::kBrightnessDown, kSmallStepExternal, true},
};

} // namespace

pvl::SyntheticEvent PVLSystemActions::mediaKeyEvent(int keyType, bool down, quint64 modifiers)
{
    pvl::SyntheticEvent e;
    e.type = pvl::SyntheticEvent::Type::SystemDefined;
    e.subtype = kAuxControlButtons;
    e.data1 = (qint64(keyType) << 16) | (down ? kKeyDownState : kKeyUpState);
    e.data2 = -1;
    e.flags = down ? modifiers : quint64(kKeyUpState);
    e.tap = pvl::EventTap::HID;
    e.fromSource = false;
    return e;
}

void PVLSystemActions::PostMediaKeyWithModifiers(int keyType, quint64 modifiers)
{
    // The program's own taps must not see the key.
    if (m_n.taps)
        m_n.taps->disableEventTapWithGestures();
    pvl::eventPoster().post(mediaKeyEvent(keyType, true, modifiers));
    if (m_n.taps)
        m_n.taps->enableEventTapWithGestures();
}

void PVLSystemActions::PostMediaKeyUP(int keyType)
{
    if (m_n.taps)
        m_n.taps->disableEventTapWithGestures();
    pvl::eventPoster().post(mediaKeyEvent(keyType, false, 0));
    if (m_n.taps)
        m_n.taps->enableEventTapWithGestures();
}

void PVLSystemActions::mediaAction(const QString& operation)
{
    for (const MediaAction& a : kMediaActions) {
        if (operation != QLatin1String(a.operation))
            continue;
        if (a.clearsLastAction)
            setLast(-1);
        PostMediaKeyWithModifiers(a.keyType, a.modifiers);
        PostMediaKeyUP(a.keyType);
        return;
    }
}

void PVLSystemActions::next()
{
    setLast(-1);
    PostMediaKeyWithModifiers(kFast, 0);
    if (pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLOldMediaButtonBehavior"))) {
        PostMediaKeyWithModifiers(kNext, 0);
        PostMediaKeyUP(kNext);
    }
    PostMediaKeyUP(kFast);
}

void PVLSystemActions::previous()
{
    setLast(-1);
    PostMediaKeyWithModifiers(kRewind, 0);
    if (pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLOldMediaButtonBehavior"))) {
        PostMediaKeyWithModifiers(kPrevious, 0);
        PostMediaKeyUP(kPrevious);
    }
    PostMediaKeyUP(kRewind);
}

void PVLSystemActions::eject()
{
    setLast(-1);
    // A hold still running ends before the next one starts.
    if (m_ejectRelease.isValid()) {
        m_ejectRelease.cancel();
        PostMediaKeyUP(kEject);
    }
    PostMediaKeyWithModifiers(kEject, 0);
    // The key is held on a timer: the main thread goes on meanwhile.
    m_ejectRelease = pvl::clock().callAfter(kEjectHold, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            PostMediaKeyUP(kEject);
    });
}
