#include "platform/evdev/EvdevFrameAssembler.h"
#include "platform/evdev/EvdevMultitouch.h"
#include "platform/evdev/EvemuRecording.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Frame
{
    std::vector<MultitouchContact> contacts;
    int button = -1; // the button state reported right after this frame
};

struct Replay
{
    pvl::EvemuRecording recording;
    std::vector<Frame> frames;
    QStringList problems;
    std::vector<int> expectedCounts;
};

// Reads a recording of tests/evdev/recordings and replays it through the assembler.
Replay replayRecording(const QString& file, int orientation = 0)
{
    Replay r;
    QFile f(QStringLiteral(PVL_EVDEV_RECORDINGS "/") + file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QByteArray text = f.readAll();
    // The finger counts the recording's author wrote down in its header.
    const auto m =
        QRegularExpression(QStringLiteral("# Finger counts per frame: ([0-9 ]+)")).match(QString::fromUtf8(text));
    for (const QString& n : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        r.expectedCounts.push_back(n.toInt());
    r.recording = pvl::EvemuRecording::parse(text);
    pvl::EvdevFrameAssembler assembler(r.recording.info);
    assembler.setOrientation(orientation);
    assembler.setFrameSink([&](const MultitouchContact* c, int n, double, int) {
        r.frames.push_back(Frame{std::vector<MultitouchContact>(c, c + n), -1});
    });
    assembler.setButtonSink([&](int state) { r.frames.back().button = state; });
    assembler.setProblemSink([&](const QString& p) { r.problems << p; });
    r.recording.replay(assembler);
    return r;
}

std::vector<int> counts(const Replay& r)
{
    std::vector<int> out;
    for (const auto& f : r.frames)
        out.push_back(int(f.contacts.size()));
    return out;
}

} // namespace

// Every recording gives one frame per SYN_REPORT whose finger count matches its
// active slots, with the slot as each contact's identifier.
TEST(EvdevFrameAssembler, recordingsGiveFramesWithTheirSlotsFingerCounts)
{
    struct Case
    {
        const char* file;
        int parseProblems;
        int streamProblems;
    };
    const Case cases[] = {
        {"generic-touchpad-two-fingers.evemu", 0, 0},     {"generic-clickpad-three-finger-click.evemu", 0, 0},
        {"generic-touchpad-two-finger-tap.evemu", 0, 0},  {"generic-touchpad-three-finger-tap.evemu", 0, 0},
        {"generic-touchpad-four-finger-tap.evemu", 0, 0}, {"damaged-touchpad-stream.evemu", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Replay r = replayRecording(QString::fromLatin1(c.file));
        EXPECT_TRUE(r.recording.isProtocolB());
        EXPECT_EQ(r.recording.info.slotCount, 5);
        ASSERT_FALSE(r.expectedCounts.empty());
        EXPECT_EQ(counts(r), r.expectedCounts);
        EXPECT_EQ(r.recording.problems.size(), c.parseProblems)
            << r.recording.problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r.problems.size(), c.streamProblems) << r.problems.join(QLatin1Char('\n')).toStdString();
        for (const auto& f : r.frames) {
            int previous = -1;
            for (const auto& contact : f.contacts) {
                EXPECT_GT(contact.identifier, previous);
                EXPECT_LT(contact.identifier, 5);
                previous = contact.identifier;
                EXPECT_GE(contact.x, 0.f);
                EXPECT_LE(contact.x, 1.f);
                EXPECT_GE(contact.y, 0.f);
                EXPECT_LE(contact.y, 1.f);
            }
        }
    }
}

TEST(EvdevFrameAssembler, convertsPositionsEllipsesPressureAndVelocities)
{
    const Replay plain = replayRecording(QStringLiteral("generic-touchpad-two-fingers.evemu"));
    ASSERT_GE(plain.frames.size(), 2u);
    const auto& first = plain.frames[0].contacts.at(0);
    EXPECT_EQ(first.identifier, 0);
    EXPECT_FLOAT_EQ(first.x, 0.5f);
    EXPECT_FLOAT_EQ(first.y, 0.125f); // Y 700 of 800 lies near the user
    EXPECT_FLOAT_EQ(first.size, 1.f); // no ellipse reported
    EXPECT_FLOAT_EQ(first.majorAxis, 0.f);
    EXPECT_FLOAT_EQ(first.velocityX, 0.f);
    const auto& moved = plain.frames[1].contacts.at(0);
    // 120 units at 12 units/mm in 10 ms.
    EXPECT_NEAR(moved.velocityX, 1000.f, 0.5f);
    EXPECT_NEAR(moved.normalizedVelocityX, 120.f / 1280 / 0.01f, 1e-3f);
    EXPECT_NEAR(moved.velocityY, 0.f, 1e-3f);

    const Replay click = replayRecording(QStringLiteral("generic-clickpad-three-finger-click.evemu"));
    ASSERT_EQ(click.frames.size(), 6u);
    const auto& finger = click.frames[0].contacts.at(0);
    EXPECT_FLOAT_EQ(finger.majorAxis, 8.f); // 240 units at 30 units/mm
    EXPECT_FLOAT_EQ(finger.size, 1.f);
    EXPECT_NEAR(finger.pressure, 40.f / 255 * 500, 1e-3f);
    EXPECT_FLOAT_EQ(finger.angle, float(M_PI / 2));
    EXPECT_EQ(finger.fingerKind, 2);
    EXPECT_NEAR(click.frames[2].contacts.at(0).pressure, 120.f / 255 * 500, 1e-3f);
    // The palm tool rests above the palm size, with its ellipse turned.
    const auto& palm = click.frames[3].contacts.at(3);
    EXPECT_EQ(palm.identifier, 3);
    EXPECT_FLOAT_EQ(palm.size, 3.f);
    EXPECT_FLOAT_EQ(palm.angle, 0.f);
    EXPECT_NEAR(palm.y, 0.1f, 1e-6f);
    // The button follows the frame of its report.
    std::vector<int> buttons;
    for (const auto& f : click.frames)
        buttons.push_back(f.button);
    EXPECT_EQ(buttons, (std::vector<int>{-1, -1, 1, -1, 0, -1}));

    // A turned surface mirrors both axes.
    const Replay turned = replayRecording(QStringLiteral("generic-touchpad-two-fingers.evemu"), 2);
    EXPECT_FLOAT_EQ(turned.frames[0].contacts.at(0).y, 0.875f);
}

// What SYN_DROPPED loses is not half applied: the frame after it shows the state of
// the last full report plus what came after the drop's SYN_REPORT.
TEST(EvdevFrameAssembler, droppedEventsDiscardTheBrokenFrame)
{
    const Replay r = replayRecording(QStringLiteral("damaged-touchpad-stream.evemu"));
    ASSERT_EQ(r.frames.size(), 4u);
    const auto& last = r.frames.back().contacts.at(0);
    EXPECT_FLOAT_EQ(last.x, 670.f / 1280);
    EXPECT_FLOAT_EQ(last.y, 0.5f);

    // A stream that ends within a frame, or garbage instead of a recording, gives no
    // frame and no crash.
    for (const char* text : {"E: 0.1 0003 0035 0010\n", "\x01\x02garbage\nA: zz\nE:\n", ""}) {
        const auto rec = pvl::EvemuRecording::parse(QByteArray(text));
        pvl::EvdevFrameAssembler assembler(rec.info);
        int frames = 0;
        assembler.setFrameSink([&](const MultitouchContact*, int, double, int) { ++frames; });
        assembler.setProblemSink([](const QString&) {});
        rec.replay(assembler);
        EXPECT_EQ(frames, 0);
        EXPECT_FALSE(rec.isProtocolB());
    }
}

TEST(EvdevMultitouch, savedNamesSortDevicesIntoFamilies)
{
    struct Case
    {
        quint16 vendor, product;
        const char* ending;
    };
    const Case cases[] = {
        {0x05ac, 0x0265, "0x81"}, {0x05ac, 0x030e, "0x80"}, {0x05ac, 0x030d, "0x70"}, {0x06cb, 0x7e7e, ""}};
    for (const Case& c : cases) {
        const QString name = pvl::evdevSavedName(c.vendor, c.product);
        if (*c.ending)
            EXPECT_TRUE(name.endsWith(QLatin1String(c.ending))) << name.toStdString();
        else
            EXPECT_TRUE(name.isEmpty());
    }
    // Without touchpads (or without access to them) the list is empty, never broken.
    pvl::EvdevMultitouchFramework framework;
    const auto list = framework.createDeviceList();
    ASSERT_TRUE(list);
    for (const auto& d : *list)
        EXPECT_FALSE(d->supportsForce());
}
