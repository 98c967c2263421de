#pragma once

// A simulated application with a menu bar for the menu-item and mirror tests: menus and
// items as accessibility nodes, each press recorded by the item's title.

#include "PvlTest.h"

#include "platform/permissions/Permissions.h"
#include "platform/sim/SimPermissions.h"

#include <QPointF>

namespace menubartest {

// One menu item: a title (empty for a separator), whether it is enabled and has a place
// on screen, its shortcut and mark, and its submenu.
struct Item
{
    QString title;
    bool enabled = true;
    bool positioned = true;
    QString cmdChar{};
    QVariant modifiers{};
    bool marked = false;
    QList<Item> submenu{};
};
inline Item separator()
{
    return Item{"", false};
}

class MenuBarTest : public PvlTest
{
protected:
    static constexpr qint64 kPid = 77;
    void SetUp() override
    {
        PvlTest::SetUp();
        permissions.setProcessTrusted(true);
        permissions.setAccessibilityApiEnabled(true);
        pvl::setPermissions(&permissions);
        desktop.launchApplication(pvl::RunningApplication{"org.example.editor", "Editor", kPid, "/usr/bin/editor"});
        desktop.activateApplication(kPid);
    }
    void TearDown() override
    {
        pvl::setPermissions(nullptr);
        PvlTest::TearDown();
    }
    // The app's menu bar with these menus (title, items).
    void buildMenuBar(const QList<std::pair<QString, QList<Item>>>& menus)
    {
        const pvl::AXElement app{pvl::AXElement::Kind::Application, kPid, 0};
        const pvl::AXElement bar = desktop.addAXNode(app, {{"AXRole", "AXMenuBar"}});
        QVariantList visible;
        for (const auto& [title, items] : menus) {
            const pvl::AXElement top = desktop.addAXNode(bar,
                                                         {{"AXRole", "AXMenuBarItem"},
                                                          {"AXTitle", title},
                                                          {"AXEnabled", true},
                                                          {"AXPosition", QPointF(visible.size() * 50, 0)}});
            record(top, title);
            addMenu(top, items);
            visible << QVariant::fromValue(top);
        }
        desktop.setAXNodeAttribute(bar, "AXVisibleChildren", visible);
        desktop.setApplicationAXAttribute(kPid, "AXMenuBar", QVariant::fromValue(bar));
    }
    void addMenu(const pvl::AXElement& owner, const QList<Item>& items)
    {
        const pvl::AXElement menu = desktop.addAXNode(owner, {{"AXRole", "AXMenu"}});
        for (const Item& i : items) {
            QVariantMap a{{"AXRole", "AXMenuItem"}, {"AXTitle", i.title}, {"AXEnabled", i.enabled}};
            if (i.positioned)
                a.insert("AXPosition", QPointF(10, 10));
            if (!i.cmdChar.isEmpty())
                a.insert("AXMenuItemCmdChar", i.cmdChar);
            if (i.modifiers.isValid())
                a.insert("AXMenuItemCmdModifiers", i.modifiers);
            if (i.marked)
                a.insert("AXMenuItemMarkChar", QString("\u2713"));
            const pvl::AXElement node = desktop.addAXNode(menu, a);
            record(node, i.title);
            if (!i.submenu.isEmpty())
                addMenu(node, i.submenu);
        }
    }
    void record(const pvl::AXElement& node, const QString& title)
    {
        desktop.setAXNodeActionHandler(node, [this, title](const QString& action) { pressed << action + " " + title; });
    }

    pvl::SimPermissions permissions;
    QStringList pressed;
};

} // namespace menubartest
