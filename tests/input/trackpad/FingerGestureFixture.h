#pragma once

#include "GestureFixture.h"

#include <map>
#include <set>

enum class Pad
{
    Force,
    Plain,
    Magic,
    Magic2
};

struct FingerCase
{
    const char* what;
    std::vector<PVLFamilyFlag> flags;
    const char* trace;
    std::vector<std::pair<const char*, QVariant>> settings = {};
    std::set<qint64> unconfigured = {};
    Pad pad = Pad::Force;
    // The action configured for a type (see RecordingTouchEnvironment::actions).
    std::map<qint64, qint64> actions = {};
};

// The finger-count recognisers over simulated trackpads of each kind:
// the fixture's built-in force trackpad, a built-in one without force, a Magic
// Trackpad and a Magic Trackpad 2. Only every second frame of a touch reaches the
// count recognisers (the triangle swipes see all), so most positions come twice.
class FingerGestureTest : public GestureTest
{
protected:
    void SetUp() override
    {
        GestureTest::SetUp();
        plain = addDevice(QStringLiteral("plain-0x43"));
        magic = addDevice(QStringLiteral("magic-0x80"));
        magic2 = addDevice(QStringLiteral("magic2-0x81"), true);
        touch->checkMouseConnected(true);
        settle();
        advanceSettled(6.0);
        replay("0 1:0.5,0.5\n10 1:0.5,0.5\n20 -\n");
        advanceSettled(1.0);
    }
    pvl::SimMultitouchDevice& device(Pad p)
    {
        switch (p) {
        case Pad::Plain:
            return *plain;
        case Pad::Magic:
            return *magic;
        case Pad::Magic2:
            return *magic2;
        case Pad::Force:
            break;
        }
        return *pad;
    }
    std::string replayOn(Pad p, const char* trace)
    {
        return pvlReplayFrameTrace(PvlFrameTrace::parse(QString::fromUtf8(trace)), clock, device(p),
                                   [this] { return env.takeReports(); })
            .join(QLatin1Char('\n'))
            .toStdString();
    }
    void run(const std::vector<FingerCase>& cases)
    {
        for (const FingerCase& c : cases) {
            SCOPED_TRACE(c.what);
            for (const auto& [key, value] : c.settings)
                setDefault(key, value);
            for (auto f : c.flags)
                env.setFlag(f, true);
            env.unconfigured = c.unconfigured;
            env.actions = c.actions;
            EXPECT_EQ(replayOn(c.pad, c.trace), "");
            for (auto f : c.flags)
                env.setFlag(f, false);
            env.unconfigured.clear();
            env.actions.clear();
            for (const auto& [key, value] : c.settings)
                pvl::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
            touch->userDefaultsChangedForce(true);
            advanceSettled(2.0);
            env.takeReports();
        }
    }

    std::shared_ptr<pvl::SimMultitouchDevice> plain, magic, magic2;
};
