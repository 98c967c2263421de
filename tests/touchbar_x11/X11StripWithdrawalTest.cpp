// The strip hidden and at once shown again on a real X server (Xvfb with openbox), the
// window manager meeting the unmapping only after the new showing: once the manager is
// done, the strip is shown, managed and above the other windows (xwininfo, xprop).

#include "../forms_x11/FormProbeTest.h"

namespace {

class X11StripWithdrawalTest : public FormProbeTest
{
protected:
    void SetUp() override { startDisplay({"xprop", "xwininfo"}); }
};

TEST_F(X11StripWithdrawalTest, AStripHiddenAndShownAgainAtOnceEndsShownAndAboveTheOthers)
{
    startProbe(QStringLiteral(PVL_STRIP_WITHDRAWAL_PROBE));
    const QStringList shown = expectLine("shown");
    ASSERT_EQ(shown.size(), 2);
    const QString window = shown[1];
    ASSERT_EQ(expectLine("again").size(), 1);

    std::optional<QString> props;
    bool viewable = false;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            const auto info = display.windowInfo(window);
            viewable = info && info->viewable;
            props = display.run("xprop", {"-id", window, "WM_STATE", "_NET_WM_STATE"});
            return viewable && props && props->contains("window state: Normal") &&
                props->contains("_NET_WM_STATE_ABOVE");
        },
        PvlXDisplay::kTimeoutMs))
        << "viewable " << viewable << "\n"
        << props.value_or(QString()).toStdString();
}

} // namespace
