/*
 * Derives the press state, the typed text and the time between two keys from the stored tap event.
 */
#include "input/keyboard/PVLKey.h"

#include "platform/events/EventFlags.h"
#include "platform/events/KeyState.h"
#include "platform/events/KeyTranslator.h"
#include "platform/events/ModifierKeys.h"

void PVLKey::setKeyEvent(const pvl::TapEvent& event)
{
    m_event = event;
    const qint64 code = event.integerValueField(pvl::TapEventField::KeyboardEventKeycode);
    // Out-of-range codes become 0xFFFF, since a plain cast would turn 70000 into 4464, another
    // key.
    m_keyCode = code >= 0 && code <= 0xFFFF ? quint16(code) : quint16(0xFFFF);
    down = event.type() == pvl::TapEventType::KeyDown;
    modDown = false;
    if (event.type() != pvl::TapEventType::FlagsChanged)
        return;
    // The event type does not tell press from release here, so the flags decide; no answer counts
    // as a release.
    modDown = pvl::modifierKeyHeldInFlags(m_keyCode, event.flags()).value_or(false);
}

QString PVLKey::stringRepresentation() const
{
    return pvl::keyTranslator().charactersForKey(m_keyCode, m_event.flags());
}

double PVLKey::secondsBetween(const PVLKey& earlier, const PVLKey& later)
{
    const quint64 from = earlier.m_event.timestamp();
    const quint64 to = later.m_event.timestamp();
    // Stamps are in nanoseconds: a difference of 1500000000 gives 1.5.
    if (from != 0 && to >= from)
        return double(to - from) / 1e9;
    return later.timestamp - earlier.timestamp;
}
