#pragma once

// Where the action run in progress on the main thread came from. Triggers of local input
// (gestures, keys, mouse buttons, the Touch Bar) run as Local; the entries that let
// another program or another device start a run mark it for as long as they run it, so
// that an action that must only ever follow the user's own input (typing the unlock
// password) can refuse the others. Action sequences run to the end on the main thread
// within the marked call, so the mark covers all of their actions.
enum class PVLRunOrigin
{
    Local,
    URLScheme, // "pvl://" addresses
    Scripting, // scripting commands, the HTTP and web-socket servers
    Remote, // the phone remote
    NamedTrigger, // named triggers (from any caller)
    Notification, // distributed-notification triggers
};

// The origin of the run in progress (main thread); Local when none is marked.
PVLRunOrigin PVLCurrentRunOrigin();
const char* PVLRunOriginName(PVLRunOrigin origin);

// Marks the runs started while it lives; an outer mark other than Local is kept, so a
// named trigger started by a script stays a scripted run.
class PVLRunOriginScope
{
public:
    explicit PVLRunOriginScope(PVLRunOrigin origin);
    ~PVLRunOriginScope();
    PVLRunOriginScope(const PVLRunOriginScope&) = delete;
    PVLRunOriginScope& operator=(const PVLRunOriginScope&) = delete;

private:
    PVLRunOrigin m_previous;
};
