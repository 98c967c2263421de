// The mouse-button recorder field and the HID mouse readers behind the vendor buttons.

#include "EventHandlerFixture.h"

#include "input/mouse/PVLClickRecognizer.h"
#include "input/mouse/PVLMouseClickRecognizer.h"
#include "input/mouse/YarrowMouse.h"
#include "platform/hid/SimHIDDevices.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// Keeps a recorder field attached to a started handler. Its action appends the field's tag on each
// call, so `recorded` holds the results of one input in order, such as two entries for a diagonal
// wheel turn.
class MouseButtonRecorderTest : public EventHandlerFixture
{
protected:
    void SetUp() override
    {
        EventHandlerFixture::SetUp();
        start();
        field = std::make_unique<PVLMouseClickRecognizer>(handler.get());
        field->setAction([this](PVLMouseClickRecognizer* f) { recorded.append(f->tag()); });
    }
    void TearDown() override
    {
        // The field holds a raw pointer to the handler and hands processing back to it when
        // destroyed, so it has to go before the base class tears the handler down.
        field.reset();
        EventHandlerFixture::TearDown();
    }
    // `sendEvent` delivers synchronously and does not take ownership, so a temporary event is
    // enough and `recorded` is up to date when this returns.
    void send(QEvent&& event) { QCoreApplication::sendEvent(field.get(), &event); }
    void enter() { send(QEnterEvent(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5))); }
    void leave() { send(QEvent(QEvent::Leave)); }
    void press(Qt::MouseButton b)
    {
        send(QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), b, b, Qt::NoModifier));
    }
    void wheel(QPoint angle)
    {
        send(QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false));
    }
    void yarrowClick(qint64 button)
    {
        // Vendor buttons reach the field through the notification centre and not as Qt events, so
        // the field has to observe this notification while it is recording.
        pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLMouseClickRecognizer::kYarrowClickNotification),
                                                      nullptr, {{QStringLiteral("button"), button}});
    }
    // Recording has two effects on the handler, and both must hold: it stops fetching clicks, and
    // its scroll tap is off so that wheel turns reach the field.
    bool handlerStandsAside() const
    {
        return !handler->mouseClickFetch() && !handler->tapOn(PVLEventHandler::ScrollTap);
    }

    std::unique_ptr<PVLMouseClickRecognizer> field;
    QList<qint64> recorded;
};

// Reports of a reader, in order: "down 3", "up 3", ...
class RecordingMouseDelegate : public YarrowMouseDelegate
{
public:
    void yarrowMouseButtonDown(YarrowMouse*, quint64 b) override { reports << QStringLiteral("down %1").arg(b); }
    void yarrowMouseButtonUp(YarrowMouse*, quint64 b) override { reports << QStringLiteral("up %1").arg(b); }
    void yarrowMouseWheelChanged(YarrowMouse*, qint64 v) override { reports << QStringLiteral("wheel %1").arg(v); }
    void yarrowMouseXChanged(YarrowMouse*, qint64 v) override { reports << QStringLiteral("x %1").arg(v); }
    QStringList reports;
};

// A mouse: three buttons (cookies 10-12), a wheel (20), x and y (21, 22) and the vendor's
// gesture-button report (265), inside an application collection.
std::shared_ptr<pvl::SimHIDDevice> mouse(qint64 vendor, const QString& product, const QString& location = "usb-1")
{
    // Each element gives usage page, usage, cookie and children. The loop below makes buttons with
    // usages 1 to 3 and cookies 10 to 12.
    pvl::HIDElement collection{1, 2, 1, {}};
    for (quint32 i = 0; i < 3; ++i)
        collection.children.append({9, i + 1, 10 + i, {}});
    collection.children.append({1, 0x38, 20, {}});
    collection.children.append({1, 0x30, 21, {}});
    collection.children.append({1, 0x31, 22, {}});
    collection.children.append({0xFF43, 1, 265, {}});
    return std::make_shared<pvl::SimHIDDevice>(vendor, product, location, QList<pvl::HIDElement>{collection});
}

// Installs a simulated device manager for the whole process. The pointer is cleared in `TearDown`,
// before the `manager` member it refers to is destroyed.
class HIDMouseTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        pvl::setHIDDeviceManager(&manager);
    }
    void TearDown() override
    {
        pvl::setHIDDeviceManager(nullptr);
        PvlTest::TearDown();
    }
    pvl::SimHIDDeviceManager manager;
};

} // namespace

TEST_F(MouseButtonRecorderTest, recordsButtonsAndWheelDirectionsOnlyWhileThePointerIsOverTheField)
{
    // Before the pointer enters, the handler works as usual.
    EXPECT_FALSE(field->currentlyFetchingClick());
    EXPECT_FALSE(handlerStandsAside());

    enter();
    EXPECT_TRUE(field->currentlyFetchingClick());
    EXPECT_TRUE(handlerStandsAside());

    struct Case
    {
        const char* what;
        std::function<void()> input;
        QList<qint64> expected;
    };
    // Buttons are recorded as 1000 plus their number: left 1000, right 1001, middle 1002, back
    // 1003, and vendor button 4 as 1004. Wheel directions use 996 to 999. A diagonal turn gives
    // two entries, the horizontal one first: {-120, 120} records 999 and then 997. Vendor button 0
    // records nothing.
    const QList<Case> cases = {
        {"middle button", [&] { press(Qt::MiddleButton); }, {1002}},
        {"right button", [&] { press(Qt::RightButton); }, {1001}},
        {"context-menu request", [&] { send(QContextMenuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5))); }, {1001}},
        {"fourth button", [&] { press(Qt::BackButton); }, {1003}},
        {"left button", [&] { press(Qt::LeftButton); }, {1000}},
        {"wheel down",
         [&] {
             wheel({0, -120});
         },
         {996}},
        {"wheel up",
         [&] {
             wheel({0, 120});
         },
         {997}},
        {"diagonal: horizontal first",
         [&] {
             wheel({-120, 120});
         },
         {999, 997}},
        {"diagonal the other way",
         [&] {
             wheel({120, -120});
         },
         {998, 996}},
        {"vendor button", [&] { yarrowClick(4); }, {1004}},
        {"vendor button 0", [&] { yarrowClick(0); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        c.input();
        EXPECT_EQ(recorded, c.expected);
        // The tag keeps only the latest recording, so it is compared with the last expected entry.
        // An empty list has no last entry to read.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(field->tag(), c.expected.last());
        }
    }

    leave();
    EXPECT_FALSE(field->currentlyFetchingClick());
    EXPECT_FALSE(handlerStandsAside());
    recorded.clear();
    // The notification still goes out after the pointer has left, but the field must no longer
    // record it.
    yarrowClick(4);
    EXPECT_TRUE(recorded.isEmpty());

    // The handler's processing comes back when the field goes away while recording.
    enter();
    EXPECT_TRUE(handlerStandsAside());
    field.reset();
    EXPECT_FALSE(handlerStandsAside());
}

TEST_F(HIDMouseTest, readersQueueOnlyButtonsAndReportPressesIncludingTheVendorGestureButton)
{
    auto master = mouse(0x046D, QStringLiteral("MX Master 3"));
    manager.add(1, 2, master);
    manager.add(1, 2, mouse(0x046D, QStringLiteral("MX Master 2S"), QString())); // no location: skipped

    auto recognizer = std::make_unique<PVLClickRecognizer>();
    ASSERT_EQ(recognizer->allMice().size(), 1);
    YarrowMouse& reader = *recognizer->allMice().first();
    // Three ordinary buttons plus the gesture-button element with cookie 265.
    EXPECT_EQ(reader.numberOfButtons(), 4);
    ASSERT_TRUE(reader.wheelElement());
    EXPECT_EQ(reader.wheelElement()->cookie, 20u);
    EXPECT_FALSE(reader.xElement());
    EXPECT_FALSE(reader.yElement());
    EXPECT_TRUE(master->isListening());
    // The wheel (20) is found but not queued, and neither are x and y (21, 22), so movement and
    // scrolling cause no reports here.
    EXPECT_EQ(master->queuedElements(), (QList<quint32>{10, 11, 12, 265}));
    EXPECT_EQ(reader.delegate(), recognizer.get());

    RecordingMouseDelegate delegate;
    // Takes the recognizer's place as delegate, so that the reader's reports can be seen as text.
    reader.setDelegate(&delegate);
    struct Case
    {
        const char* what;
        bool disableVendorSupport;
        QList<pvl::HIDQueueEvent> events;
        QStringList expected;
    };
    // Events are {cookie, value}. Cookie 11 is the second button and reports as 1, counting from
    // 0. For the gesture button the value is the button number: 5 reports "down 5", and the
    // following 0 reports "up 5", so the reader remembers the number. With vendor support off it
    // is simply the fourth button, number 3, and the second non-zero value gives no further press.
    const QList<Case> cases = {
        {"buttons by position", false, {{11, 1}, {11, 0}, {12, 2}, {10, 1}}, {"down 1", "up 1", "down 0"}},
        {"gesture button carries its number", false, {{265, 5}, {265, 0}}, {"down 5", "up 5"}},
        {"no wheel or movement is queued", false, {{20, 1}, {21, 4}}, {}},
        {"vendor support off: an ordinary button", true, {{265, 1}, {265, 5}, {265, 0}}, {"down 3", "up 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changed while the reader already exists, so the reader has to consult the setting when
        // reports arrive and not just at construction.
        defaults->setBool(QStringLiteral("PVLDisableMXMasterSupport"), c.disableVendorSupport);
        delegate.reports.clear();
        master->report(c.events);
        EXPECT_EQ(delegate.reports, c.expected);
    }

    // The test still holds `master`, so it can check that the end of the recognizer also stops
    // listening on the device.
    recognizer.reset();
    EXPECT_FALSE(master->isListening());
}

TEST_F(HIDMouseTest, theGestureButtonIsReadOnlyOnTheVendorsMxMasterMiceOrWithAdvancedDetection)
{
    struct Case
    {
        qint64 vendor;
        const char* product;
        bool advanced;
        int buttons;
    };
    // The vendor is a condition of its own: advanced detection adds the fourth button to the M720
    // of vendor 0x046D, but not to a mouse of vendor 0x1234, even one named "MX Master 3".
    for (const Case& c : {Case{0x046D, "MX Master 3", false, 4}, Case{0x046D, "M720 Triathlon", false, 3},
                          Case{0x046D, "M720 Triathlon", true, 4}, Case{0x1234, "MX Master 3", true, 3}}) {
        SCOPED_TRACE(c.product);
        defaults->setBool(QStringLiteral("PVLEnableAdvancedMouseDetection"), c.advanced);
        YarrowMouse reader(mouse(c.vendor, QString::fromLatin1(c.product)));
        EXPECT_EQ(reader.numberOfButtons(), c.buttons);
    }
}
