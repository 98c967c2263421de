/*
 * Offers a choice at the pointer when several gesture rows match at once. Matching rows are first
 * flattened into plain records, then filtered, sorted and titled into menu items, and each item
 * carries its row to the target it is sent to. A single remaining item is sent without any menu;
 * several appear either in a native popup menu or in a custom panel of stacked buttons. The
 * panel's geometry is computed apart from the widgets, from title widths, font size, pointer and
 * screens alone.
 */
#include "app/matchmenu/PVLMenu.h"

#include "app/PVLControlTitle.h"
#include "app/PVLLog.h"
#include "app/matchmenu/PVLWindowSwitcherWindow.h"
#include "app/matchmenu/PVLWorkaroundButton.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLFormat.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Blanks in front of every title in the panel.
const QString kTitleIndent = QStringLiteral("   ");
constexpr int kPanelMargin = 8; // below the first and above the last button
constexpr int kButtonInset = 10; // left and right of the buttons
// The button insets use up 20 of these 30, so the widest title keeps at least 10 to spare inside
// its button.
constexpr int kWidthAllowance = 30; // added to the widest title

// The right and bottom edges are excluded, so a point on the border between two adjoining screens
// belongs to only one of them.
bool pointIn(const QRectF& r, const QPointF& p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// Zero inside the rectangle and on all its edges; beyond a corner it is the diagonal distance.
double distanceTo(const QRectF& r, const QPointF& p)
{
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

// The frame of the screen under the pointer; off every screen, the nearest one's.
std::optional<QRectF> screenFrameAt(const QPointF& pointer, const QList<pvl::Screen>& screens)
{
    const pvl::Screen* nearest = nullptr;
    for (const pvl::Screen& screen : screens) {
        if (pointIn(screen.frame, pointer))
            return screen.frame;
        // The strict comparison keeps the earlier screen on a tie. A pointer at x = 1920 on a lone
        // 1920-wide screen fails the test above but has distance 0 here.
        if (!nearest || distanceTo(screen.frame, pointer) < distanceTo(nearest->frame, pointer))
            nearest = &screen;
    }
    if (nearest)
        return nearest->frame;
    // Reached only when the screen list is empty; the caller then leaves the panel unclamped.
    return std::nullopt;
}

QFont panelFont(int fontSize)
{
    QFont font = QApplication::font();
    font.setBold(true);
    // Without a positive size the application font keeps its own size.
    if (fontSize > 0)
        font.setPixelSize(fontSize);
    return font;
}

} // namespace

double PVLMenu::widthOfString(const QString& string, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(string);
}

// Example: widths 100.4 and 80, font size 14, pointer (500, 400) on a 1920x1080 screen give width
// 131, rows of 24, height 64 and a panel at (501, 368). The frame is in desktop coordinates, the
// button frames are relative to the panel: entry 0 at y = 32, entry 1 at y = 8.
PVLMenuPanelLayout PVLMenu::panelLayout(const QList<double>& titleWidths, int fontSize, const QPointF& pointer,
                                        const QList<pvl::Screen>& screens)
{
    double widest = 0;
    for (double w : titleWidths)
        widest = std::max(widest, w);
    const int width = int(std::ceil(widest + kWidthAllowance));
    const int rowHeight = int(10 + fontSize);
    const int count = int(titleWidths.size());
    const int height = 2 * kPanelMargin + count * rowHeight;

    // Right of the pointer, one point away from it; centred on it vertically (half the
    // height rounded towards zero lies below the pointer).
    int left = int(pointer.x()) + 1;
    int top = int(pointer.y()) - (height - height / 2);
    if (const std::optional<QRectF> screen = screenFrameAt(pointer, screens)) {
        // The right edge pulls the panel left so that it ends at the screen's edge; the
        // left edge never moves it.
        if (left + width > screen->right())
            left = int(screen->right() - width);
        // With that 64-high panel, a pointer at y = 10 gives top -22, raised to 0; at y = 1070 it
        // gives 1038, whose bottom 1102 passes 1080, so top becomes 1016.
        if (top < screen->top())
            top = int(screen->top());
        else if (top + height > screen->bottom())
            top = int(screen->bottom() - height);
    }

    PVLMenuPanelLayout layout;
    layout.frame = QRect(left, top, width, height);
    // Entry 0 is the lowest button; the others stack upwards.
    for (int i = 0; i < count; ++i)
        layout.buttonFrames.append(
            QRect(kButtonInset, height - kPanelMargin - (i + 1) * rowHeight, width - 2 * kButtonInset, rowHeight));
    return layout;
}

void PVLMenu::showMenuAtCurrentMouseLocation() const
{
    if (showInNSMenu)
        showMenuAtCurrentMouseLocationOnMavericksAndLater();
    else
        showPanelAtCurrentMouseLocation();
}

void PVLMenu::showMenuAtCurrentMouseLocationOnMavericksAndLater() const
{
    auto* menu = new QMenu(QStringLiteral("PVL Action Menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const PVLMenuItem& item : pvlMenuItems) {
        QAction* action = menu->addAction(PVLControlTitle(item.title));
        action->setData(item.representedObject);
        action->setEnabled(true);
        // The item is captured by value because the popup outlives this call and possibly the
        // PVLMenu it came from.
        QObject::connect(action, &QAction::triggered, menu, [item] { item.send(); });
    }
    // The menu has no parent and deletes itself on closing; the guarded pointer turns null if it
    // is gone before the posted call runs. The pointer position is read only at that moment.
    QPointer<QMenu> shown(menu);
    pvl::MainThread::post([shown] {
        if (shown)
            shown->popup(pvl::desktop().pointerLocation().toPoint());
    });
}

void PVLMenu::showPanelAtCurrentMouseLocation() const
{
    // Announced before the new panel exists, so that it cannot be among the receivers of its own
    // notification.
    pvl::NotificationCenter::defaultCenter().post(
        QLatin1String(PVLWindowSwitcherWindow::kOtherMenuDidOpenNotification));

    auto* panel = new PVLWindowSwitcherWindow();
    const int fontSize = int(pvl::UserDefaults::standard().integerForKey(QStringLiteral("windowSwitcherFontSize")));
    const QFont font = panelFont(fontSize);
    QList<double> widths;
    // Measured with the same indent and font the buttons get below; otherwise the computed width
    // would not fit the text. One width per item also keeps the button frames index-aligned with
    // the items.
    for (const PVLMenuItem& item : pvlMenuItems)
        widths.append(widthOfString(kTitleIndent + item.title, font));
    const pvl::Desktop& desktop = pvl::desktop();
    const PVLMenuPanelLayout layout = panelLayout(widths, fontSize, desktop.pointerLocation(), desktop.screens());

    for (qsizetype i = 0; i < pvlMenuItems.size(); ++i) {
        const PVLMenuItem& item = pvlMenuItems.at(i);
        auto* button = new PVLWorkaroundButton(panel);
        button->setGeometry(layout.buttonFrames.at(i));
        if (!item.icon.isNull())
            button->setIcon(QIcon(QPixmap::fromImage(item.icon)));
        button->setFont(font);
        button->setText(PVLControlTitle(kTitleIndent + item.title));
        button->setToolTip(kTitleIndent + item.title);
        button->setRepresentedObject(item.representedObject);
        QObject::connect(button, &QPushButton::clicked, panel, [item] { item.send(); });
    }
    panel->setGeometry(layout.frame);
    panel->showInFront();
}

// Copies everything that sorting and titling need, so those steps never touch the Gesture. The row
// must not be null, and the variant holds just the pointer, without owning the gesture.
PVLMatchingRow PVLMenu::matchingRowForGesture(Gesture* row, bool shouldTrigger)
{
    PVLMatchingRow m;
    m.row = QVariant::fromValue(row);
    m.order = row->order();
    m.desc = row->desc();
    m.action = row->action();
    m.shortcut = row->shortcut();
    m.actionName = pvl::PVLData::actionNameForGesture(row);
    m.gestureDescription = pvl::PVLData::gestureDescriptionForGesture(row);
    m.shortcutDisplay = pvl::PVLData::services().keyCodeDisplayText(m.shortcut);
    m.shouldTrigger = shouldTrigger;
    return m;
}

QString PVLMenu::titleForMatchingRow(const PVLMatchingRow& row)
{
    if (row.action != -1)
        return row.desc.isEmpty() ? row.actionName : row.desc;
    // Here the action is -1. Without a shortcut the description is ignored, even if there is one.
    if (row.shortcut.isEmpty())
        return pvl::localizedString("You have added the gesture/trigger ") + QLatin1Char('"') + row.gestureDescription +
            QLatin1Char('"') + pvl::localizedString(" at least twice in PVL but not chosen an action for it.");
    // A one-character description counts as none: "A" yields the shortcut text, "Copy" is shown as
    // it is.
    if (row.desc.size() < 2)
        return pvl::fillFormat(pvl::localizedString("Shortcut: %@"), {row.shortcutDisplay});
    return row.desc;
}

PVLMenu PVLMenu::menuForMultipleGestures(const QList<PVLMatchingRow>& rows, bool triggeredByShortcut,
                                         PVLMenuTarget* target)
{
    QList<PVLMatchingRow> sorted = rows;
    // Highest order first, with equal orders left in their given sequence: 1, 3, 2 becomes 3, 2,
    // 1. The native menu lists 3 at the top, while the panel, which stacks upwards, has it at the
    // bottom.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PVLMatchingRow& a, const PVLMatchingRow& b) { return a.order > b.order; });
    PVLMenu menu;
    menu.showInNSMenu = triggeredByShortcut;
    for (const PVLMatchingRow& row : sorted) {
        if (row.shouldTrigger)
            menu.addPVLMenuItem(
                PVLMenuItem(titleForMatchingRow(row), target, &PVLMenuTarget::performMenuAction, row.row));
    }
    return menu;
}

void PVLMenu::showMenuForMultipleGestures(const QList<PVLMatchingRow>& rows, bool triggeredByShortcut,
                                          PVLMenuTarget* target)
{
    PVLLog("X", "more than one");
    const PVLMenu menu = menuForMultipleGestures(rows, triggeredByShortcut, target);
    // Counts the items left after filtering, not the rows passed in: three rows of which one
    // should trigger run that one at once, and none left means nothing happens.
    if (menu.pvlMenuItems.size() == 1)
        menu.pvlMenuItems.first().send();
    else if (menu.pvlMenuItems.size() > 1)
        menu.showMenuAtCurrentMouseLocation();
}
