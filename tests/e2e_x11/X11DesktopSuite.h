#pragma once

// A test suite on a private X display (Xvfb, openbox) whose tests each use the program's
// X11 desktop and permissions on it, and start windows found by their titles.

#include "PvlTest.h"
#include "PvlXDisplaySuite.h"

#include "platform/permissions/Permissions.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Permissions.h"

#include <memory>

class X11DesktopSuite : public PvlXDisplaySuite<PvlTest>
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
    }
    void TearDown() override
    {
        pvl::setPermissions(nullptr);
        pvl::setDesktop(nullptr);
        xdesktop.reset();
        x.reset();
        PvlTest::TearDown();
    }
    QString tool(const QString& program, const QStringList& arguments)
    {
        return display->run(program, arguments).value_or(QString());
    }
    // The window of a client just started, found by its title, once the desktop reads
    // its frame.
    pvl::AXElement startWindow(const QString& program, const QStringList& arguments, const QString& title)
    {
        QProcess* client = display->startClient(program, arguments);
        EXPECT_NE(client, nullptr);
        const auto found = display->run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        EXPECT_TRUE(found);
        const pvl::AXElement window{pvl::AXElement::Kind::Window, client ? client->processId() : 0,
                                    found.value_or("0").section('\n', 0, 0).toLongLong()};
        EXPECT_TRUE(pvlWaitUntil([&] { return xdesktop->axAttributeValue(window, pvl::AX::size).isValid(); }));
        return window;
    }

    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11Desktop> xdesktop;
    pvl::X11Permissions permissions;
};
