// Which input devices the program reads as what (from udev's properties), the infrared
// receiver's keys as remote buttons, and the readers on real event nodes: virtual
// devices made through /dev/uinput (skipped where it cannot be opened) go through the
// real reader threads.

#include "../common/PvlUinput.h"

#include "platform/evdev/EvdevDevices.h"
#include "platform/evdev/EvdevFrameAssembler.h"
#include "platform/evdev/EvdevInfraredRemote.h"
#include "platform/evdev/EvdevMultitouch.h"
#include "platform/evdev/EvdevRemoteKeys.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <linux/input.h>

#include <mutex>
#include <vector>

namespace {

using pvl::EvdevRole;

// Each row feeds one made-up udev description to evdevRoleOf, which decides from properties,
// parent subsystems and drivers alone, so no hardware is needed. Neighbouring rows often differ in
// a single fact, which shows what tips the decision.
TEST(EvdevRoles, ChosenByUdevProperties)
{
    struct Row
    {
        const char* what;
        QMap<QByteArray, QByteArray> properties;
        // The two lists are independent of each other: a row may name two subsystems and one
        // driver, or leave both empty.
        QList<QByteArray> subsystems, drivers;
        EvdevRole role;
    };
    // Shared by the first two rows, so only subsystems and drivers can tell them apart: with
    // psmouse the device is a Touchpad, with wacom among the drivers it is TabletTouch.
    const QMap<QByteArray, QByteArray> touchpad{{"ID_INPUT", "1"}, {"ID_INPUT_TOUCHPAD", "1"}};
    // A property counts by its value, not its presence: ID_INPUT_TOUCHPAD set to "0" gives None.
    // Keys alone are not enough for a remote either. It takes the rc subsystem, the appleir
    // driver, the vendor id of the Bluetooth row or PVL_INPUT_LISTED, and in the rows that add
    // ID_INPUT_KEYBOARD the answer is None, even for a listed node.
    const Row rows[] = {
        {"a laptop's touchpad", touchpad, {"serio", "platform"}, {"psmouse"}, EvdevRole::Touchpad},
        {"a tablet's finger surface",
         touchpad,
         {"hid", "usb", "usb"},
         {"wacom", "usbhid", "usb"},
         EvdevRole::TabletTouch},
        {"a display tablet's touchscreen by vendor id",
         {{"ID_INPUT_TOUCHSCREEN", "1"}, {"ID_VENDOR_ID", "056A"}},
         {"usb"},
         {},
         EvdevRole::TabletTouch},
        {"a tablet's pen",
         {{"ID_INPUT_TABLET", "1"}, {"ID_INPUT_TABLET_PAD", "0"}},
         {"hid"},
         {"wacom"},
         EvdevRole::None},
        {"a touchscreen of another maker",
         {{"ID_INPUT_TOUCHSCREEN", "1"}},
         {"hid"},
         {"hid-multitouch"},
         EvdevRole::None},
        {"an rc-core receiver", {{"ID_INPUT_KEY", "1"}}, {"rc", "usb"}, {"mceusb"}, EvdevRole::Remote},
        {"the HID receiver of older machines", {{"ID_INPUT_KEY", "1"}}, {"hid", "usb"}, {"appleir"}, EvdevRole::Remote},
        {"a keyboard",
         {{"ID_INPUT_KEY", "1"}, {"ID_INPUT_KEYBOARD", "1"}},
         {"hid", "usb"},
         {"hid-generic"},
         EvdevRole::None},
        {"a mouse", {{"ID_INPUT_MOUSE", "1"}}, {"hid", "usb"}, {"hid-generic"}, EvdevRole::Mouse},
        {"a touchpad flag that is off", {{"ID_INPUT_TOUCHPAD", "0"}}, {}, {}, EvdevRole::None},
        {"a remote paired as a Bluetooth HID device",
         {{"ID_INPUT_KEY", "1"}, {"ID_VENDOR_ID", "004c"}},
         {"hid", "bluetooth"},
         {"hid-generic"},
         EvdevRole::HidRemote},
        {"the same maker's keyboard",
         {{"ID_INPUT_KEY", "1"}, {"ID_INPUT_KEYBOARD", "1"}, {"ID_VENDOR_ID", "05AC"}},
         {"hid", "usb"},
         {"hid-generic"},
         EvdevRole::None},
        {"a listed node with keys only", {{"ID_INPUT_KEY", "1"}, {"PVL_INPUT_LISTED", "1"}}, {}, {}, EvdevRole::Remote},
        {"a listed keyboard",
         {{"ID_INPUT_KEY", "1"}, {"ID_INPUT_KEYBOARD", "1"}, {"PVL_INPUT_LISTED", "1"}},
         {},
         {},
         EvdevRole::None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        pvl::EvdevUdevDevice d{"/dev/input/event7", "event7", r.properties, r.subsystems, r.drivers};
        EXPECT_EQ(int(pvl::evdevRoleOf(d)), int(r.role));
        // The input device itself (inputN) has no node to read.
        d.sysname = "input7";
        d.devnode.clear();
        EXPECT_EQ(int(pvl::evdevRoleOf(d)), int(EvdevRole::None));
    }
}

// Remote button events as "code+" (pressed) and "code-" (released).
struct KeyStep
{
    int type, code, value;
};
// Runs the steps through a fresh EvdevRemoteKeys and returns what its sink was told, in order. No
// pressed button carries over from one call to the next.
QStringList decode(std::initializer_list<KeyStep> steps)
{
    QStringList out;
    pvl::EvdevRemoteKeys keys;
    keys.setSink([&](int code, bool pressed) { out << QString::number(code) + (pressed ? "+" : "-"); });
    for (const KeyStep& s : steps)
        keys.feed(s.type, s.code, s.value);
    return out;
}

// The hold code is the button's code plus 65536, so button 7 is held as 65543. EV_KEY values
// follow the kernel: 1 is a press, 2 an autorepeat, 0 a release.
TEST(EvdevRemoteKeys, KeysBecomeButtonsWithHolds)
{
    const KeyStep syn{EV_SYN, SYN_REPORT, 0};
    struct Row
    {
        const char* what;
        QStringList expected;
        QStringList got;
    };
    // The decoding happens while this table is built; the loop below only compares. In the held
    // row the press gives 7+, the first repeat 65543+, the second repeat nothing, and the release
    // ends the hold code, so no 7- appears. In the SYN_DROPPED row the events up to the next
    // SYN_REPORT are skipped, so Enter was never seen as pressed and its later release is silent,
    // while Menu works again as 6+ and 6-.
    const Row rows[] = {
        {"a short press of volume up is Up",
         {"1+", "1-"},
         decode({{EV_KEY, KEY_VOLUMEUP, 1}, syn, {EV_KEY, KEY_VOLUMEUP, 0}, syn})},
        {"a held button reports its hold code at the first repeat, once, and releases it",
         {"7+", "65543+", "65543-"},
         decode({{EV_KEY, KEY_PLAYPAUSE, 1},
                 syn,
                 {EV_KEY, KEY_PLAYPAUSE, 2},
                 syn,
                 {EV_KEY, KEY_PLAYPAUSE, 2},
                 syn,
                 {EV_KEY, KEY_PLAYPAUSE, 0},
                 syn})},
        {"each key of the map",
         {"2+", "2-", "3+", "3-", "4+", "4-", "5+", "5-", "6+", "6-", "7+", "7-"},
         decode({{EV_KEY, KEY_DOWN, 1},
                 {EV_KEY, KEY_DOWN, 0},
                 {EV_KEY, KEY_PREVIOUSSONG, 1},
                 {EV_KEY, KEY_PREVIOUSSONG, 0},
                 {EV_KEY, KEY_FORWARD, 1},
                 {EV_KEY, KEY_FORWARD, 0},
                 {EV_KEY, KEY_OK, 1},
                 {EV_KEY, KEY_OK, 0},
                 {EV_KEY, KEY_MENU, 1},
                 {EV_KEY, KEY_MENU, 0},
                 {EV_KEY, KEY_PLAY, 1},
                 {EV_KEY, KEY_PLAY, 0}})},
        {"keys no button uses, scan codes and repeats without a press are ignored",
         {},
         decode({{EV_MSC, MSC_SCAN, 0x1e}, {EV_KEY, KEY_A, 1}, {EV_KEY, KEY_A, 0}, {EV_KEY, KEY_MENU, 2}})},
        {"a release of another button than the one down fires nothing",
         {"1+"},
         decode({{EV_KEY, KEY_VOLUMEUP, 1}, {EV_KEY, KEY_VOLUMEDOWN, 0}})},
        {"a press seen before SYN_DROPPED is not released; the resync's state fires nothing",
         {"1+", "6+", "6-"},
         decode({{EV_KEY, KEY_VOLUMEUP, 1},
                 syn,
                 {EV_SYN, SYN_DROPPED, 0},
                 {EV_KEY, KEY_VOLUMEUP, 0},
                 {EV_KEY, KEY_ENTER, 1},
                 syn,
                 {EV_KEY, KEY_ENTER, 0},
                 syn,
                 {EV_KEY, KEY_MENU, 1},
                 {EV_KEY, KEY_MENU, 0}})},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.expected) << r.what;
    // hasRemoteKeys asks a predicate which keys a device has; one key from the button map is
    // enough, while a letter and a mouse button do not make a remote.
    EXPECT_FALSE(pvl::EvdevRemoteKeys::hasRemoteKeys([](int key) { return key == KEY_A || key == BTN_LEFT; }));
    EXPECT_TRUE(pvl::EvdevRemoteKeys::hasRemoteKeys([](int key) { return key == KEY_PLAYPAUSE; }));
}

// Drives the assembler by hand with explicit timestamps, without a device, to pin down what
// deviceGone reports and when it stays silent.
TEST(EvdevFrameAssemblerGone, FingersDownAndTheButtonAreLiftedWhenTheDeviceGoes)
{
    pvl::EvdevTouchpadInfo info;
    // Two slots, because the loop below puts a finger in slot 0 and another in slot 1.
    info.slotCount = 2;
    info.x = {true, 0, 1000, 10};
    info.y = {true, 0, 600, 10};
    pvl::EvdevFrameAssembler assembler(info);
    std::vector<int> counts;
    std::vector<int> buttons;
    assembler.setFrameSink([&](const MultitouchContact*, int n, double, int) { counts.push_back(n); });
    assembler.setButtonSink([&](int state) { buttons.push_back(state); });

    assembler.deviceGone(1.0); // nothing down: no frame
    EXPECT_TRUE(counts.empty());
    // ABS_MT_SLOT selects the finger that the following ABS_MT events describe, so it has to come
    // first; a tracking id that is not negative puts a finger down in that slot.
    for (int slot : {0, 1}) {
        assembler.feed(1.1, EV_ABS, ABS_MT_SLOT, slot);
        assembler.feed(1.1, EV_ABS, ABS_MT_TRACKING_ID, 10 + slot);
        assembler.feed(1.1, EV_ABS, ABS_MT_POSITION_X, 300 + 100 * slot);
        assembler.feed(1.1, EV_ABS, ABS_MT_POSITION_Y, 300);
    }
    assembler.feed(1.1, EV_KEY, BTN_LEFT, 1);
    // SYN_REPORT completes the frame. Both fingers arrive in one report, so the sink sees a single
    // frame of 2 and never one of 1.
    assembler.feed(1.1, EV_SYN, SYN_REPORT, 0);
    // A half-written frame is what the device left behind.
    assembler.feed(1.2, EV_ABS, ABS_MT_POSITION_X, 900);
    assembler.deviceGone(1.3);
    // The unfinished move to 900 had no SYN_REPORT and adds no frame of its own: the count goes
    // from 2 straight to 0, and the button from 1 to 0.
    EXPECT_EQ(counts, (std::vector<int>{2, 0}));
    EXPECT_EQ(buttons, (std::vector<int>{1, 0}));
    assembler.deviceGone(1.4); // once only
    EXPECT_EQ(counts.size(), 2u);
}

// ---- real event nodes

// The frames a multitouch device delivered, as finger counts, taken on its thread.
struct FrameLog
{
    // Guards counts and firstX: the device's thread appends to them while the test's thread reads.
    std::mutex mutex;
    std::vector<int> counts;
    std::vector<float> firstX;

    // Static because the callback is a plain function with a context pointer. That context is the
    // log itself, so the log must outlive the frames still being delivered.
    static int record(pvl::MultitouchDevice*, const MultitouchContact* c, int n, double, int, void* context)
    {
        auto* log = static_cast<FrameLog*>(context);
        std::lock_guard lock(log->mutex);
        log->counts.push_back(n);
        // A frame without fingers has no first contact to read, so -1 stands in and firstX keeps
        // the same length as counts.
        log->firstX.push_back(n > 0 ? c[0].x : -1);
        return 0;
    }
    // Returns a copy, so the caller can look at it after the lock is released.
    std::vector<int> taken()
    {
        std::lock_guard lock(mutex);
        return counts;
    }
    bool endsWith(int count)
    {
        std::lock_guard lock(mutex);
        return !counts.empty() && counts.back() == count;
    }
};

class EvdevNodeTest : public ::testing::Test
{
protected:
    void SetUp() override { PVL_SKIP_WITHOUT_UINPUT(); }
    // Hands back null when the node is not accepted as a touchpad. The callback is registered
    // before the caller starts the device, so the first frame is not missed.
    std::shared_ptr<pvl::MultitouchDevice> openTouchpad(const PvlUinputDevice& pad, FrameLog& log)
    {
        auto device = pvl::openEvdevMultitouchDevice(pvl::EvdevReader::open(pad.node()), QString());
        if (device)
            device->registerContactFrameCallback({&FrameLog::record, &log});
        return device;
    }
};

TEST_F(EvdevNodeTest, TouchpadFramesFromTheNodeAndFingersLiftedWhenItVanishes)
{
    PvlUinputDevice pad(PvlUinputDevice::touchpad());
    ASSERT_TRUE(pad.valid());
    FrameLog log;
    auto device = openTouchpad(pad, log);
    ASSERT_NE(device, nullptr);
    device->start(0);

    // The arguments are slot, tracking id, x and y. Each sync ends a report, so the two fingers
    // give two frames, of 1 and then 2 contacts.
    pad.finger(0, 1, 250, 300);
    pad.sync();
    pad.finger(1, 2, 750, 300);
    pad.sync();
    ASSERT_TRUE(pvlWaitUntil([&] { return log.endsWith(2); }, 10000)) << log.taken().size();
    {
        // The braces end this lock before the next wait. endsWith takes the same mutex on this
        // thread, and a std::mutex locked twice by one thread would hang or worse. The contact's x
        // is a fraction of the pad's width: 250 is read as 0.25.
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.counts, (std::vector<int>{1, 2}));
        EXPECT_NEAR(log.firstX.front(), 0.25, 1e-3);
    }
    // Unplugged with both fingers down: the reader lifts them.
    pad.destroy();
    ASSERT_TRUE(pvlWaitUntil([&] { return log.endsWith(0); }, 10000));
    device->stop();
}

TEST_F(EvdevNodeTest, TouchpadResyncsAfterTheKernelDroppedEvents)
{
    PvlUinputDevice pad(PvlUinputDevice::touchpad());
    ASSERT_TRUE(pad.valid());
    FrameLog log;
    auto device = openTouchpad(pad, log);
    ASSERT_NE(device, nullptr);
    // Nobody reads while the device writes far more than the kernel keeps for a reader:
    // the kernel drops events and says so (SYN_DROPPED).
    pad.finger(0, 1, 100, 300);
    pad.finger(1, 2, 200, 300);
    pad.sync();
    // An id of -1 moves the finger that is already down instead of starting a new touch. The x
    // changes at every step because the kernel does not pass on an axis value equal to the last
    // one, and the queue would then not fill.
    for (int i = 0; i < 4000; ++i) {
        pad.finger(0, -1, 100 + i % 500, 300);
        pad.sync();
    }
    pad.lift(1);
    pad.finger(0, -1, 640, 300);
    pad.sync();
    // Reading begins only here, after the queue has overflowed; started earlier, the reader could
    // keep up and nothing would be dropped.
    device->start(0);
    // A later frame after the resync: one finger, where it was last put.
    pad.finger(0, -1, 650, 300);
    pad.sync();
    // The tolerance tells the last two positions apart: 640 reads as 0.64, which is 0.01 away and
    // does not end the wait, so only the frame at 650 does.
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            std::lock_guard lock(log.mutex);
            return !log.firstX.empty() && std::abs(log.firstX.back() - 0.65f) < 1e-3;
        },
        10000));
    // Finger 1 was lifted before reading began, so a count of 2 here would mean a stale finger
    // survived the resync.
    EXPECT_EQ(log.taken().back(), 1);
    device->stop();
}

TEST_F(EvdevNodeTest, DevicesWithoutTheNeededAxesOrKeysAreNotRead)
{
    // A plain mouse-like device: keys and no multitouch axes.
    PvlUinputDevice::Spec spec;
    spec.name = "pvl test keyboard";
    spec.keys = {KEY_A, KEY_B, BTN_LEFT};
    PvlUinputDevice plain(spec);
    ASSERT_TRUE(plain.valid());
    EXPECT_EQ(pvl::openEvdevMultitouchDevice(pvl::EvdevReader::open(plain.node()), QString()), nullptr);
    // The remote gets its nodes from a function. With no node that has remote keys, starting fails
    // and leaves it not started.
    pvl::EvdevInfraredRemote remote([&] { return QStringList{plain.node()}; });
    EXPECT_FALSE(remote.startInMode(pvl::InfraredRemoteReader::Shared));
    EXPECT_FALSE(remote.isStarted());
}

TEST_F(EvdevNodeTest, RemoteButtonsFromTheNodeExclusiveModeGrabsAndUnplugEndsReading)
{
    PvlUinputDevice receiver(PvlUinputDevice::remote());
    ASSERT_TRUE(receiver.valid());
    pvl::EvdevInfraredRemote remote([&] { return QStringList{receiver.node()}; });
    QStringList events;
    remote.setButtonHandler([&](int code, bool pressed) { events << QString::number(code) + (pressed ? "+" : "-"); });
    ASSERT_TRUE(remote.startInMode(pvl::InfraredRemoteReader::Exclusive));
    EXPECT_EQ(remote.openMode(), pvl::InfraredRemoteReader::Exclusive);
    // Grabbed: nobody else gets the keys.
    auto other = pvl::EvdevReader::open(receiver.node());
    ASSERT_NE(other, nullptr);
    // The kernel allows one grab per device, so a second open reader is refused while the remote
    // holds it.
    EXPECT_FALSE(other->grab());

    for (int value : {1, 0})
        receiver.send(EV_KEY, KEY_NEXTSONG, value), receiver.sync();
    for (int value : {1, 2, 2, 0})
        receiver.send(EV_KEY, KEY_MENU, value), receiver.sync();
    // Next song pressed briefly is 4+ and 4-. Menu gives 6+, then its hold code 6 + 65536 = 65542
    // at the first repeat; the second repeat adds nothing and the release ends the hold.
    const QStringList expected{"4+", "4-", "6+", "65542+", "65542-"};
    ASSERT_TRUE(pvlWaitUntil([&] { return events.size() >= expected.size(); }, 10000))
        << events.join(' ').toStdString();
    EXPECT_EQ(events, expected);

    // Shared mode lets others grab.
    ASSERT_TRUE(remote.startInMode(pvl::InfraredRemoteReader::Shared));
    EXPECT_TRUE(other->grab());
    // Closing this reader also ends its grab, so it no longer holds the device when the receiver
    // is unplugged.
    other.reset();

    receiver.destroy();
    // The unplugged node is dropped by the remote itself, before stop is called.
    EXPECT_TRUE(pvlWaitUntil([&] { return remote.deviceCount() == 0; }, 10000));
    remote.stop();
    EXPECT_FALSE(remote.isStarted());
}

} // namespace
