// The strip's layout for each presentation state, and that it stays off screen (only
// recording) until it is switched on.

#include "TouchBarTestSupport.h"

#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarStrip.h"

#include <QWidget>

namespace {

class TouchBarStripTest : public PvlTest
{ };

TEST_F(TouchBarStripTest, TheStripLaysOutEachPresentationState)
{
    PVLTouchBarStrip strip;
    QWidget barView;
    QWidget trayView;
    const pvl::TouchBarContent bar{"wehuhu", &barView};
    const pvl::TouchBarTrayItem tray{"com.diduzuro.Pivolan.system-static-icon", &trayView};
    const QRect screen(0, 0, 1920, 1080);
    const int left = (1920 - 1085) / 2;

    struct State
    {
        const char* name;
        std::function<void()> apply;
        QRect window;
        QRect barArea;
        QRect trayArea;
    };
    const State states[] = {
        {"nothing yet", [] {}, QRect(), QRect(), QRect()},
        {"tray item only", [&] { strip.addSystemTrayItem(tray); }, QRect(left, 1050, 80, 30), QRect(),
         QRect(0, 0, 80, 30)},
        {"beside the control strip", [&] { strip.presentSystemModalTouchBar(bar, 0, "t"); },
         QRect(left, 1050, 1085, 30), QRect(80, 0, 1005, 30), QRect(0, 0, 80, 30)},
        {"full width", [&] { strip.presentSystemModalTouchBar(bar, 1, "t"); }, QRect(left, 1050, 1085, 30),
         QRect(0, 0, 1085, 30), QRect()},
        {"minimised", [&] { strip.minimizeSystemModalTouchBar(bar); }, QRect(left, 1050, 80, 30), QRect(),
         QRect(0, 0, 80, 30)},
        {"item removed", [&] { strip.removeSystemTrayItem(tray); }, QRect(), QRect(), QRect()},
        {"full width without item", [&] { strip.presentSystemModalFunctionBar(bar, 1, "t"); },
         QRect(left, 1050, 1085, 30), QRect(0, 0, 1085, 30), QRect()},
    };
    for (const State& s : states) {
        s.apply();
        EXPECT_EQ(strip.windowFrame(screen), s.window) << s.name;
        EXPECT_EQ(strip.barRect(), s.barArea) << s.name;
        EXPECT_EQ(strip.trayRect(), s.trayArea) << s.name;
    }
    // Switched off, nothing went on screen; every call is recorded all the same.
    EXPECT_FALSE(strip.isStripEnabled());
    EXPECT_EQ(strip.window(), nullptr);
    EXPECT_EQ(barView.parentWidget(), nullptr);
    EXPECT_EQ(strip.calls().size(), 6);
}

TEST_F(TouchBarStripTest, SwitchedOnTheStripCarriesTheBarAndTheItem)
{
    auto barView = std::make_unique<QWidget>();
    auto trayView = std::make_unique<QWidget>();
    {
        PVLTouchBarStrip strip;
        strip.presentSystemModalTouchBar({"wehuhu", barView.get()}, 0, "t");
        strip.addSystemTrayItem({"item", trayView.get()});
        strip.setStripEnabled(true);
        QWidget* window = strip.window();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->size(), QSize(1085, 30));
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(barView->parentWidget(), window);
        EXPECT_EQ(barView->geometry(), QRect(80, 0, 1005, 30));
        EXPECT_EQ(trayView->geometry(), QRect(0, 0, 80, 30));

        // The item taken out: the bar stays and the item leaves the window (it would
        // otherwise stay on show over the bar's left end); added again, it is back.
        strip.removeSystemTrayItem({"item", trayView.get()});
        EXPECT_EQ(window->size(), QSize(1005, 30));
        EXPECT_EQ(barView->geometry(), QRect(0, 0, 1005, 30));
        EXPECT_FALSE(trayView->isVisible());
        EXPECT_NE(trayView->parentWidget(), window);
        strip.addSystemTrayItem({"item", trayView.get()});
        EXPECT_EQ(trayView->parentWidget(), window);
        EXPECT_TRUE(trayView->isVisible());
        EXPECT_EQ(trayView->geometry(), QRect(0, 0, 80, 30));

        strip.minimizeSystemModalTouchBar({"wehuhu", barView.get()});
        EXPECT_EQ(window->size(), QSize(80, 30));
        EXPECT_FALSE(barView->isVisible());

        strip.setStripEnabled(false);
        EXPECT_FALSE(window->isVisible());
    }
    // The views belong to their owner, not to the strip that carried them.
    EXPECT_EQ(barView->parentWidget(), nullptr);
    EXPECT_EQ(trayView->parentWidget(), nullptr);
}

// Mouse activity posted to the bar reaches the view at that point of the bar.
TEST_F(TouchBarStripTest, PostedMouseActivityReachesTheViewBeneath)
{
    PVLTouchBarButton item;
    int clicks = 0;
    QObject::connect(&item, &PVLTouchBarButton::clicked, [&clicks] { ++clicks; });
    QWidget barView;
    PVLTouchBarStrip strip;
    strip.addSystemTrayItem({"item", &item});
    strip.presentSystemModalTouchBar({"wehuhu", &barView}, 0, "t");
    strip.postEventWithMouseActivity(1, 40, 15); // off: only recorded
    strip.postEventWithMouseActivity(2, 40, 15);
    EXPECT_EQ(clicks, 0);
    strip.setStripEnabled(true);
    strip.postEventWithMouseActivity(1, 40, 15);
    strip.postEventWithMouseActivity(2, 40, 15);
    EXPECT_EQ(clicks, 1);
    strip.postEventWithMouseActivity(1, 500, 15); // on the bar, not the item
    strip.postEventWithMouseActivity(2, 500, 15);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(strip.calls().filter("mouse").size(), 6);
}

} // namespace
