#pragma once

// The menu-bar mirror: shows the frontmost application's menu bar as a context menu at
// the pointer. Until the program has one, a stand-in logs the request.
class PVLMenuBarMirror
{
public:
    virtual ~PVLMenuBarMirror() = default;
    virtual void showMenuBarMenu() = 0;
};
