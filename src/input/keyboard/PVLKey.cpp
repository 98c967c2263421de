#include "input/keyboard/PVLKey.h"

#include "platform/events/EventFlags.h"
#include "platform/events/KeyState.h"
#include "platform/events/KeyTranslator.h"

namespace {

using pvl::EventFlags::kCommand;
using pvl::EventFlags::kControl;
using pvl::EventFlags::kFn;
using pvl::EventFlags::kOption;
using pvl::EventFlags::kShift;
using KS = pvl::KeyState;

// A modifier key is held when its flag, and for sided keys its device bit, are set.
// Control counts whichever control key is held.
struct HeldRule
{
    quint16 keyCode;
    quint64 flag;
    quint64 sideBit;
};
constexpr HeldRule kHeldRules[] = {
    {59, kControl, 0},          {62, kControl, 0},           {58, kOption, KS::kLeftOptionBit},
    {61, kOption, KS::kRightOptionBit}, {56, kShift, KS::kLeftShiftBit}, {60, kShift, KS::kRightShiftBit},
    {63, kFn, 0},               {55, kCommand, KS::kLeftCommandBit}, {54, kCommand, KS::kRightCommandBit},
};

} // namespace

void PVLKey::setKeyEvent(const pvl::TapEvent& event)
{
    m_event = event;
    const qint64 code = event.integerValueField(pvl::TapEventField::KeyboardEventKeycode);
    m_keyCode = code >= 0 && code <= 0xFFFF ? quint16(code) : quint16(0xFFFF);
    down = event.type() == pvl::TapEventType::KeyDown;
    modDown = false;
    if (event.type() != pvl::TapEventType::FlagsChanged)
        return;
    const quint64 flags = event.flags();
    for (const HeldRule& r : kHeldRules)
        if (r.keyCode == m_keyCode) {
            modDown = (flags & r.flag) && (r.sideBit == 0 || (flags & r.sideBit));
            break;
        }
}

QString PVLKey::stringRepresentation() const
{
    return pvl::keyTranslator().charactersForKey(m_keyCode, m_event.flags());
}
