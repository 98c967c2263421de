#pragma once

#include "platform/events/SyntheticEvent.h"

#include <QtGlobal>

namespace pvl {

// Posts the program's synthetic input events into the desktop's event stream and reports
// the state of the keyboard as the hardware sees it. The real desktop implements it with
// its input-injection facility; tests use SimEventPoster, which records what is posted.
// Every call may come from any thread.
class EventPoster
{
public:
    virtual ~EventPoster() = default;

    virtual void post(const SyntheticEvent& event) = 0;
    // The modifier flags (PVLModifierFlags bits) of the keys held right now.
    virtual quint64 heldModifierFlags() const = 0;
    // Whether the poster reaches a real desktop (false for recorders and stand-ins).
    virtual bool isReal() const { return false; }
};

// The poster the program uses (never null: a quiet recorder until the application
// installs another); tests install their own.
EventPoster& eventPoster();
void setEventPoster(EventPoster* poster);

} // namespace pvl
