// Pictures of the status menu, the multiple-match panel and the onboarding window for a
// look by eye. Runs only when PVL_SCREENSHOT_DIR names a folder; the pictures go there
// as statusmenu-*.png. Under a display server, run the test program with "-platform xcb".

#include "PvlTest.h"

#include "app/PVLActionTarget.h"
#include "app/PivolanAppDelegate.h"
#include "app/matchmenu/PVLMenu.h"
#include "app/matchmenu/PVLWindowSwitcherWindow.h"
#include "app/onboarding/PVLAccessibilityWarningWC.h"
#include "app/statusmenu/PVLStatusBar.h"
#include "app/statusmenu/PVLStatusMenu.h"
#include "app/statusmenu/PVLStatusMenuImages.h"
#include "platform/sim/SimPermissions.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>

namespace {

// Reports a secure input holder and a clipboard manager in use, so the menu shows the optional
// rows for both.
class ScreenshotContext : public PVLStatusMenuContext
{
public:
    std::optional<PVLSecureInputHolder> secureInputHolder() const override
    {
        return PVLSecureInputHolder{QStringLiteral("Terminal"), 4711};
    }
    bool clipboardManagerUsed() const override { return true; }
    QString frontmostAppName() const override { return QStringLiteral("Mail"); }
};

// Answers yes for each action, so no row is greyed for want of a target, and does nothing when one
// is performed.
class EveryAction : public PVLActionTarget
{
public:
    bool answersAction(const QString&) const override { return true; }
    void performAction(const QString&) override { }
};

// The panel needs a target to send choices to; a choice has no effect here.
class NoChoice : public PVLMenuTarget
{
public:
    void performMenuAction(const PVLMenuItem&) override { }
};

// The pictures side by side on a light ground.
QImage sideBySide(const QList<QPixmap>& pictures)
{
    // Starts with the left margin and adds each width plus a gap of 20: pictures 100 and 50 wide
    // give 20 + 120 + 70 = 210. The height is that of the tallest picture plus 20 above and below.
    int width = 20;
    int height = 0;
    for (const QPixmap& p : pictures) {
        // The logical size, because drawPixmap draws at that size too. At a scale factor of 2 the
        // width in pixels would reserve twice the room.
        width += int(p.deviceIndependentSize().width()) + 20;
        height = std::max(height, int(p.deviceIndependentSize().height()));
    }
    QImage out(width, height + 40, QImage::Format_ARGB32);
    out.fill(QColor(210, 214, 220));
    QPainter painter(&out);
    int x = 20;
    for (const QPixmap& p : pictures) {
        painter.drawPixmap(x, 20, p);
        x += int(p.deviceIndependentSize().width()) + 20;
    }
    return out;
}

class StatusMenuScreenshot : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        m_dir = qEnvironmentVariable("PVL_SCREENSHOT_DIR");
        // A skip in SetUp keeps the test body from running, so the body can rely on m_dir being
        // set.
        if (m_dir.isEmpty())
            GTEST_SKIP() << "PVL_SCREENSHOT_DIR is not set";
    }
    void save(const QImage& image, const char* name)
    {
        const QString path = m_dir + "/statusmenu-" + name + ".png";
        // Ends save alone when it fails, so the test goes on to the next picture.
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        std::cout << "wrote " << path.toStdString() << std::endl;
    }
    QString m_dir;
};

TEST_F(StatusMenuScreenshot, MenuMatchPanelAndOnboardingWindow)
{
    // The status menu with every optional row, the disable submenu opened beside it.
    PivolanAppDelegate appState;
    appState.setRunningOnMojave(true);
    appState.setRunningOnHighSierra(true);
    appState.setDragPointsEnabled(true);
    QCoreApplication::setApplicationVersion(QStringLiteral("4.2"));
    PVLStatusBar bar;
    PVLStatusMenu statusMenu(bar, &appState);
    ScreenshotContext context;
    EveryAction everything;
    statusMenu.setContext(&context);
    statusMenu.setDelegateTarget(&everything);
    statusMenu.setDragPointTarget(&everything);
    statusMenu.changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(false, false, false);
    // Only the active app is disabled now, so its row is pictured in the "Enable" form with the
    // name Mail.
    statusMenu.changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(false, true, false);
    // The two changes above are queued, so they have to run before createMenu reads the items.
    processEvents();
    std::unique_ptr<QMenu> menu(statusMenu.createMenu());
    // Returns at once, unlike exec, so the menu can be grabbed here while it is open.
    menu->popup(QPoint(20, 20));
    processEvents();
    QList<QPixmap> pictures{menu->grab()};
    for (QAction* a : menu->actions()) {
        // Matches the parent row in both its forms, "Disable PVL for ..." and "Enable PVL for
        // ...", and passes over the other submenus.
        if (a->menu() && a->text().contains("PVL for")) {
            a->menu()->popup(QPoint(20, 20));
            processEvents();
            pictures << a->menu()->grab();
            a->menu()->hide();
        }
    }
    menu->hide();
    // The status item's pictures: normal, disabled, update note (light and dark).
    QPixmap icons(4 * 32, 32);
    icons.fill(QColor(236, 236, 236));
    QPainter iconPainter(&icons);
    int x = 0;
    for (const PVLStatusIconImage& icon :
         {PVLStatusIconImage::normal(), PVLStatusIconImage::disabled(), PVLStatusIconImage::updateNote(false),
          PVLStatusIconImage::updateNote(true)}) {
        // The dark variant is told by the end of its name and gets a dark cell behind it.
        if (icon.name.endsWith("dark"))
            iconPainter.fillRect(x, 0, 32, 32, QColor(40, 40, 40));
        // Centres a picture of 22 in a cell of 32: (32 - 22) / 2 = 5.
        iconPainter.drawImage(x + 5, 5,
                              PVLStatusMenuImages::image(icon.name, QSize(22, 22), icon.isTemplate, Qt::black));
        x += 32;
    }
    // Painting has to end before the pixmap is copied into the list.
    iconPainter.end();
    pictures << icons;
    save(sideBySide(pictures), "menu");

    // The multiple-match panel.
    NoChoice noChoice;
    PVLMatchingRow a;
    a.row = 1;
    a.order = 1;
    a.desc = "Open Mail";
    PVLMatchingRow b = a;
    b.order = 2;
    b.desc = "Move Window to Left Half";
    PVLMatchingRow c = a;
    c.order = 3;
    // A row with a shortcut and no description, beside two that have one, so that both kinds are
    // in the picture.
    c.action = -1;
    c.shortcut = "55,40";
    c.desc = "";
    c.shortcutDisplay = "⌥⌘K";
    defaults->registerDefaults({{"windowSwitcherFontSize", 11}});
    PVLMenu::showMenuForMultipleGestures({a, b, c}, false, &noChoice);
    processEvents();
    // The panel is found by its type among the top-level windows. The visibility check leaves out
    // any that is no longer shown.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* panel = qobject_cast<PVLWindowSwitcherWindow*>(w); panel && panel->isVisible()) {
            save(sideBySide({panel->grab()}), "matchpanel");
            advance(1);
            panel->close();
        }
    }

    // The onboarding window, every page.
    pvl::SimPermissions permissions;
    // Set back to null at the end, because permissions is a local object and the global pointer
    // would outlive it.
    pvl::setPermissions(&permissions);
    appState.setRunningOnYosemite(true);
    appState.setRunningOnMavericks(true);
    appState.setRunningOnCatalina(true);
    auto wc = PVLAccessibilityWarningWC::accessibilityWarningWC(&appState, &everything);
    wc->showWindow();
    processEvents();
    QList<QPixmap> pages;
    for (const char* page : {"GDPR", "Crashlogs", "1", "Screenrecording", "2"}) {
        wc->selectTabViewItemWithIdentifier(page);
        // Lets the page that was just selected be laid out and drawn before it is grabbed.
        processEvents();
        pages << wc->window()->grab();
    }
    // Spaced by the size of the first page. With five pages 400 high the picture is 5 * 420 + 20 =
    // 2120 high, and page i starts at 20 + i * 420.
    QImage stacked(pages.first().width() + 40, (pages.first().height() + 20) * int(pages.size()) + 20,
                   QImage::Format_ARGB32);
    stacked.fill(QColor(210, 214, 220));
    QPainter painter(&stacked);
    for (int i = 0; i < pages.size(); ++i)
        painter.drawPixmap(20, 20 + i * (pages.first().height() + 20), pages.at(i));
    painter.end();
    save(stacked, "onboarding");
    // The window goes while the permissions object is still installed.
    wc.reset();
    pvl::setPermissions(nullptr);
}

} // namespace
