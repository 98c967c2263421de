#pragma once

#include "platform/power/DisplayPower.h"

#include <functional>

namespace pvl {

// A reader of an infrared remote receiver: started in shared (1) or exclusive (2) mode,
// it reports every button event with its code (the plain code on press and release, the
// code + 65536 when a button is held) and whether the button is down.
class InfraredRemoteReader
{
public:
    enum Mode
    {
        NotStarted = 0,
        Shared = 1,
        Exclusive = 2
    };
    using ButtonHandler = std::function<void(int code, bool pressed)>;

    virtual ~InfraredRemoteReader() = default;
    virtual void setButtonHandler(ButtonHandler handler) = 0;
    virtual int openMode() const = 0;
    // Whether an additional driver must be installed before the mode works reliably.
    virtual bool driverNeededForMode(int mode) const = 0;
    virtual bool startInMode(int mode) = 0;
    virtual bool isStarted() const = 0;
    virtual void stop() = 0;
};

// This system has no infrared receiver: starting always fails.
class UnavailableInfraredReader : public InfraredRemoteReader
{
public:
    void setButtonHandler(ButtonHandler) override { }
    int openMode() const override { return NotStarted; }
    bool driverNeededForMode(int) const override { return false; }
    bool startInMode(int) override { return false; }
    bool isStarted() const override { return false; }
    void stop() override { }
};

// A receiver that tests drive: press() reports a button event while started.
class SimInfraredRemoteReader : public InfraredRemoteReader
{
public:
    void setButtonHandler(ButtonHandler handler) override { m_handler = std::move(handler); }
    int openMode() const override { return m_mode; }
    bool driverNeededForMode(int mode) const override { return mode == driverNeededMode; }
    bool startInMode(int mode) override
    {
        ++starts;
        if (failStart)
            return false;
        m_mode = mode;
        return true;
    }
    bool isStarted() const override { return m_mode != NotStarted; }
    void stop() override { m_mode = NotStarted; }

    // False when not started (nothing reported).
    bool press(int code, bool pressed)
    {
        if (!isStarted() || !m_handler)
            return false;
        m_handler(code, pressed);
        return true;
    }

    int driverNeededMode = -1;
    bool failStart = false;
    int starts = 0;

private:
    ButtonHandler m_handler;
    int m_mode = NotStarted;
};

} // namespace pvl
