#pragma once

#include "dispatch/context/PVLContextNeighbours.h"

#include <QString>
#include <QVariantMap>

#include <functional>

// One value change of a remote's button element.
struct PVLSiriRemoteHIDValue
{
    quint32 usagePage = 0;
    quint32 usage = 0;
    qint64 value = 0;
};

// A remote's device as the button manager reports it: its integer properties.
struct PVLSiriRemoteHIDDevice
{
    QVariantMap properties;
};

// The button manager of the remote: matches the remote's consumer-control device,
// reports it coming and going and every button value, on the main thread.
class PVLSiriRemoteHIDManager
{
public:
    struct Callbacks
    {
        std::function<void(const PVLSiriRemoteHIDDevice&)> added;
        std::function<void(const PVLSiriRemoteHIDDevice&)> removed;
        std::function<void(const PVLSiriRemoteHIDValue&)> input;
    };
    virtual ~PVLSiriRemoteHIDManager() = default;
    virtual void setDeviceMatching(const QVariantMap& matching) = 0;
    // Empty callbacks: none.
    virtual void registerCallbacks(Callbacks callbacks) = 0;
    virtual void scheduleWithMainRunLoop() = 0;
    virtual void unscheduleFromMainRunLoop() = 0;
    // seize: exclusive use of the device.
    virtual void open(bool seize) = 0;
    virtual void close() = 0;
};

// This system has no way to read the remote: the manager says so in the log, once per
// program run, when button input is switched on.
class PVLUnavailableSiriRemoteHIDManager : public PVLSiriRemoteHIDManager
{
public:
    void setDeviceMatching(const QVariantMap&) override { }
    void registerCallbacks(Callbacks) override { }
    void scheduleWithMainRunLoop() override { }
    void unscheduleFromMainRunLoop() override { }
    void open(bool seize) override;
    void close() override { }
};

// The simulated manager: records what was asked of it and lets a test plug the remote
// in, pull it out and press its buttons.
class PVLSimSiriRemoteHIDManager : public PVLSiriRemoteHIDManager
{
public:
    void setDeviceMatching(const QVariantMap& matching) override { this->matching = matching; }
    void registerCallbacks(Callbacks c) override { callbacks = std::move(c); }
    void scheduleWithMainRunLoop() override { scheduled = true; }
    void unscheduleFromMainRunLoop() override { scheduled = false; }
    void open(bool seize) override
    {
        opened = true;
        seized = seize;
    }
    void close() override { opened = false; }

    // Only while open and scheduled, as the real manager delivers.
    bool press(quint32 usage, bool down, quint32 page = 12);
    bool plugIn(const QVariantMap& properties);
    bool pullOut(const QVariantMap& properties);

    QVariantMap matching;
    Callbacks callbacks;
    bool scheduled = false;
    bool opened = false;
    bool seized = false;
};

// The device-access mediator as this system offers it: nothing arbitrates between
// programs here, so a policy decides what the program is granted for what it asks;
// the grant goes to the delegate at once.
class PVLPolicyDeviceAccessMediator : public PVLDeviceAccessMediator
{
public:
    // (granted access, completion with 0 for handled, 1 for not)
    using Delegate = std::function<void(quint64 access, std::function<void(int)> completion)>;
    // The access granted for the asked one; by default exactly what is asked.
    using Policy = std::function<quint64(quint64 preferred)>;

    explicit PVLPolicyDeviceAccessMediator(Delegate delegate, Policy policy = {})
        : m_delegate(std::move(delegate)), m_policy(std::move(policy))
    { }
    void setPolicy(Policy policy) { m_policy = std::move(policy); }
    void setActive(bool active) override;
    bool active() const { return m_active; }
    quint64 preferredAccess() const override { return m_preferred; }
    void setPreferredAccess(quint64 access) override;
    void setAccessPressure(quint64 pressure) override { m_pressure = pressure; }
    quint64 accessPressure() const { return m_pressure; }
    // The last completion's answer (-1: none yet).
    int lastCompletion() const { return m_lastCompletion; }

private:
    void grant();

    Delegate m_delegate;
    Policy m_policy;
    bool m_active = false;
    quint64 m_preferred = 0;
    quint64 m_pressure = 0;
    int m_lastCompletion = -1;
};
