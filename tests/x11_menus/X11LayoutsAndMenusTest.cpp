// Window layouts and menu bars on a real X desktop (Xvfb, openbox) under a private
// session bus: an xterm and an xclock moved away are put back by a saved layout
// (read back with xwininfo and xprop), and the menu bar of a GTK demo is mirrored and
// pressed through its AT-SPI accessibility (its About window seen by wmctrl).

#include "PvlTest.h"
#include "PvlWaitUntil.h"
#include "PvlXDisplaySuite.h"
#include "PvlXToolFrame.h"

#include "actions/PVLMenuBarManager.h"
#include "actions/PVLMenuItemClicker.h"
#include "platform/permissions/Permissions.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Permissions.h"
#include "windows/VXMacWinHandler.h"
#include "windows/VXWindowLayouts.h"

#include <QJsonDocument>

namespace {

using pvl::AXElement;

class X11LayoutsAndMenusTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
        xdesktop = std::make_unique<pvl::X11Desktop>(*x);
        pvl::setDesktop(xdesktop.get());
        pvl::setPermissions(&permissions);
        defaults->setBool("_HIHideMenuBar", true);
    }
    void TearDown() override
    {
        pvl::setPermissions(nullptr);
        pvl::setDesktop(nullptr);
        xdesktop.reset();
        x.reset();
        PvlTest::TearDown();
    }
    // Starts the client and answers its process id and first visible window.
    std::pair<qint64, qint64> start(const QString& program, const QStringList& arguments, const QStringList& search)
    {
        QProcess* p = display->startClient(program, arguments);
        EXPECT_NE(p, nullptr) << program.toStdString();
        const auto found = display->run("xdotool", QStringList{"search", "--sync", "--onlyvisible"} << search);
        EXPECT_TRUE(found) << program.toStdString();
        const qint64 window = found.value_or("0").section('\n', 0, 0).toLongLong();
        const AXElement w{AXElement::Kind::Window, p ? p->processId() : 0, window};
        EXPECT_TRUE(pvlWaitUntil([&] { return xdesktop->axAttributeValue(w, pvl::AX::size).isValid(); }));
        return {p ? p->processId() : 0, window};
    }
    static bool near(const QRectF& a, const QRectF& b, double slack)
    {
        return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack &&
            std::abs(a.width() - b.width()) <= slack && std::abs(a.height() - b.height()) <= slack;
    }

    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11Desktop> xdesktop;
    pvl::X11Permissions permissions;
};

} // namespace

TEST_F(X11LayoutsAndMenusTest, ASavedLayoutPutsMovedWindowsBack)
{
    const auto [termPid, term] =
        start("xterm", {"-T", "pvl-layout-term", "-geometry", "60x15+300+200"}, {"--name", "^pvl-layout-term$"});
    const auto [clockPid, clock] = start("xclock", {"-geometry", "180x180+700+300"}, {"--classname", "^xclock$"});
    const QRectF termFrame = pvlToolFrame(*display, term);
    const QRectF clockFrame = pvlToolFrame(*display, clock);
    ASSERT_FALSE(termFrame.isEmpty());
    ASSERT_FALSE(clockFrame.isEmpty());

    VXMacWinHandler handler;
    QVariantList layout;
    for (const QVariantMap& d : handler.generateAllWindowLayoutDescription(false))
        layout << d;
    const QString json = QString::fromUtf8(QJsonDocument::fromVariant(layout).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(json.contains("\"windowName\":\"pvl-layout-term\"")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"windowName\":\"xclock\"")) << json.toStdString();

    ASSERT_TRUE(display->run("xdotool", {"windowmove", "--sync", QString::number(term), "40", "420"}));
    ASSERT_TRUE(display->run("xdotool", {"windowmove", "--sync", QString::number(clock), "500", "60"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return !near(pvlToolFrame(*display, term), termFrame, 2); }));

    // As action 268 keeps it: the JSON text read back into lists and maps.
    handler.restoreLayout(QJsonDocument::fromJson(json.toUtf8()).toVariant());
    QRectF t, c;
    EXPECT_TRUE(pvlWaitUntil([&] {
        t = pvlToolFrame(*display, term);
        c = pvlToolFrame(*display, clock);
        return near(t, termFrame, 2) && near(c, clockFrame, 2);
    })) << "xterm "
        << t.x() << "," << t.y() << " xclock " << c.x() << "," << c.y();
}

TEST_F(X11LayoutsAndMenusTest, AGtkAppsMenuBarIsMirroredAndPressedByPath)
{
    const auto [pid, window] = start("gtk3-demo", {"--run", "builder"}, {"--classname", "^gtk3-demo$"});
    ASSERT_GT(pid, 0);
    PVLMenuBarNeighbours n;
    n.currentPid = [pid = pid] { return pid; };
    PVLMenuBarManager mirror(n);
    QStringList titles;
    // The app registers with the accessibility bus shortly after its window maps.
    EXPECT_TRUE(pvlWaitUntil([&] {
        titles.clear();
        for (const QVariant& v : mirror.mainMenubarDictionary())
            titles << v.toMap().value("title").toString();
        return titles.contains(" Help ");
    })) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains(" Help ")) << titles.join('|').toStdString();

    PVLMenuItemClicker clicker([pid = pid] { return pid; });
    clicker.clickMenuItem("Help;About");
    QString windows;
    EXPECT_TRUE(pvlWaitUntil([&] {
        windows = display->run("wmctrl", {"-l"}).value_or(QString());
        return windows.contains("About");
    })) << windows.toStdString();
}

TEST_F(X11LayoutsAndMenusTest, AnEntryChosenInTheOverviewMenuMaximisesTheWindowUnderThePointer)
{
    const QString probe = qEnvironmentVariable("PVL_OVERVIEW_PROBE");
    ASSERT_FALSE(probe.isEmpty()) << "PVL_OVERVIEW_PROBE names the probe program";
    const auto [termPid, term] =
        start("xterm", {"-T", "pvl-overview-term", "-geometry", "60x15+500+300"}, {"--name", "^pvl-overview-term$"});
    const QRectF before = pvlToolFrame(*display, term);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(display->run("xdotool", {"windowraise", QString::number(term)}));
    ASSERT_TRUE(display->run(
        "xdotool",
        {"mousemove", "--sync", QString::number(int(before.center().x())), QString::number(int(before.center().y()))}));

    // The menu pops up with its first entry, "Maximize", at the pointer.
    QProcess* menu = display->startClient(probe);
    ASSERT_NE(menu, nullptr);
    QByteArray said;
    const auto heard = [&](const char* what) {
        return pvlWaitUntil([&] {
                   said += menu->readAllStandardOutput();
                   return said.contains(what) || menu->state() == QProcess::NotRunning;
               }) &&
            said.contains(what);
    };
    ASSERT_TRUE(heard("shown")) << said.toStdString();
    // Entries are chosen on the button's release over them; the pointer moves into the
    // first one first.
    ASSERT_TRUE(display->run("xdotool", {"mousemove_relative", "--sync", "30", "8"}));
    ASSERT_TRUE(display->run("xdotool", {"click", "1"}));
    EXPECT_TRUE(heard("closed")) << said.toStdString();

    // The xterm fills the screen (in whole character cells).
    const QRectF screen(0, 0, 1920, 1080);
    QRectF after;
    EXPECT_TRUE(pvlWaitUntil([&] {
        after = pvlToolFrame(*display, term);
        return std::abs(after.left() - screen.left()) <= 2 && std::abs(after.top() - screen.top()) <= 2 &&
            after.width() > screen.width() - 24 && after.height() > screen.height() - 24;
    })) << after.x()
        << "," << after.y() << " " << after.width() << "x" << after.height();
}
