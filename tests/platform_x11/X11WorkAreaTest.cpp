// The part of each monitor windows may cover, from the work area the window manager
// publishes and the strips its panels keep (_NET_WM_STRUT_PARTIAL), on one monitor and
// on several whose usable areas differ.

#include "PvlTest.h"

#include "platform/x11/X11WorkArea.h"

namespace {

using pvl::X11WorkArea::Strut;

std::string describe(const QRectF& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// A strut from its twelve property values.
Strut strut(std::initializer_list<quint32> values)
{
    return Strut::fromValues(QList<quint32>(values), QSizeF(3840, 1080)).value();
}

TEST(X11WorkAreaTest, EachMonitorKeepsItsFrameLessThePanelsThatReachIntoIt)
{
    const QRectF left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080);
    const QSizeF wide(3840, 1080);
    // A 40-pixel panel along the top of the left monitor, a 30-pixel one along the bottom
    // of the right monitor, a 64-pixel dock along the right monitor's left edge (measured
    // from the desktop's left edge).
    const Strut topOfLeft = strut({0, 0, 40, 0, 0, 0, 0, 0, 0, 1919, 0, 0});
    const Strut bottomOfRight = strut({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1920, 3839});
    const Strut dockOnRight = strut({1984, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0});
    // A monitor of another height beside the first (1280x1024): a panel at its bottom
    // keeps the strip from its top edge to the desktop's bottom.
    const QRectF shorter(1920, 0, 1280, 1024);
    const Strut bottomOfShorter =
        Strut::fromValues({0, 0, 0, 86, 0, 0, 0, 0, 0, 0, 1920, 3199}, QSizeF(3200, 1080)).value();
    // The work area the window manager publishes: one rectangle for the whole desktop.
    const QRectF workArea(0, 40, 3840, 1010);

    const struct
    {
        const char* what;
        QRectF monitor;
        int monitors;
        QList<Strut> struts;
        std::optional<QRectF> workArea;
        QSizeF desktop;
        QRectF visible;
    } cases[] = {
        {"one monitor: the work area",
         QRectF(0, 0, 1920, 1080),
         1,
         {},
         QRectF(0, 40, 1920, 1040),
         QSizeF(1920, 1080),
         QRectF(0, 40, 1920, 1040)},
        {"one monitor, a work area beyond it: the part on it",
         QRectF(0, 0, 1920, 1080),
         1,
         {},
         QRectF(-10, 20, 4000, 1000),
         QSizeF(1920, 1080),
         QRectF(0, 20, 1920, 1000)},
        {"one monitor, nothing published: all of it",
         QRectF(0, 0, 1920, 1080),
         1,
         {},
         std::nullopt,
         QSizeF(1920, 1080),
         QRectF(0, 0, 1920, 1080)},
        {"the top panel shortens the left monitor only",
         left,
         2,
         {topOfLeft, bottomOfRight},
         workArea,
         wide,
         QRectF(0, 40, 1920, 1040)},
        {"the bottom panel shortens the right monitor only",
         right,
         2,
         {topOfLeft, bottomOfRight},
         workArea,
         wide,
         QRectF(1920, 0, 1920, 1050)},
        {"a dock on the right monitor's left edge",
         right,
         2,
         {dockOnRight},
         std::nullopt,
         wide,
         QRectF(1984, 0, 1856, 1080)},
        {"the dock's strip covers the left monitor: it keeps its frame",
         left,
         2,
         {dockOnRight},
         std::nullopt,
         wide,
         left},
        {"a panel on the shorter monitor's bottom",
         shorter,
         2,
         {bottomOfShorter},
         std::nullopt,
         QSizeF(3200, 1080),
         QRectF(1920, 0, 1280, 994)},
        {"that panel does not reach the taller one",
         QRectF(0, 0, 1920, 1080),
         2,
         {bottomOfShorter},
         std::nullopt,
         QSizeF(3200, 1080),
         QRectF(0, 0, 1920, 1080)},
        {"several monitors, no panel tells its strut: the work area",
         right,
         2,
         {},
         workArea,
         wide,
         QRectF(1920, 40, 1920, 1010)},
        {"a work area that misses the monitor: all of it", right, 2, {}, QRectF(0, 0, 1900, 1080), wide, right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF visible = pvl::X11WorkArea::visibleFrame(c.monitor, c.monitors, c.struts, c.workArea, c.desktop);
        EXPECT_EQ(visible, c.visible) << describe(visible);
    }
}

TEST(X11WorkAreaTest, StrutsAreReadFromTheirPropertiesAndNonsenseIsDropped)
{
    const QSizeF desktop(1920, 1080);
    // The older four-value form keeps the whole of each edge.
    const auto whole = Strut::fromValues({0, 0, 25, 0}, desktop);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->top, 25);
    EXPECT_EQ(whole->topStartX, 0);
    EXPECT_EQ(whole->topEndX, 1919);
    EXPECT_EQ(whole->leftEndY, 1079);
    const auto partial = Strut::fromValues({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 100, 899}, desktop);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->bottom, 30);
    EXPECT_EQ(partial->bottomStartX, 100);
    EXPECT_EQ(partial->bottomEndX, 899);

    const struct
    {
        const char* what;
        QList<quint32> values;
    } broken[] = {
        {"no values", {}},
        {"a count of neither form", {0, 0, 40, 0, 0}},
        {"a strip wider than any screen", {0, 0, 70000, 0}},
        {"an end beyond any screen", {0, 0, 40, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0}},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(Strut::fromValues(b.values, desktop));
    }
}

} // namespace
