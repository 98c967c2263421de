/*
 * Lists windows as buttons in a panel that opens at the pointer.
 * createWindowListForActiveAppOnly() drives the rest: readApps() queries the desktop for apps and
 * their windows, entries() filters and labels them, placement() works out the panel's frame from
 * the number of entries, and the buttons are then laid out inside that frame. entries() and
 * placement() work from their arguments alone and do not query the desktop. Row height and margin
 * enter both the frame and the button positions, so the two calculations must change together.
 */
#include "windows/PVLWindowSwitcher.h"

#include "app/PVLControlTitle.h"
#include "app/PVLLog.h"
#include "app/matchmenu/PVLWindowSwitcherWindow.h"
#include "app/matchmenu/PVLWorkaroundButton.h"
#include "platform/core/UserDefaults.h"
#include "windows/VXApiAccess.h"
#include "windows/VXMacWinHandler.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <cmath>
#include <exception>

namespace {

const QString kIndent = QStringLiteral("   ");
const QString kProductName = QStringLiteral("Pivolan");
constexpr int kMargin = 8; // below the first and above the last row
constexpr int kButtonInset = 10;
constexpr float kAppTimeout = 0.4f;
// Compared with the trimmed label, so entries here must have no blanks at either end. kNoTitle is
// among them because entries() puts it in place of a missing title, which is how untitled windows
// drop out.
const char* const kSkippedTitles[] = {PVLWindowSwitcher::kNoTitle, "EmoticonsButtonOverlay", "ScriptUIFlexServer"};

double distanceTo(const QRectF& r, const QPointF& p)
{
    // Each term is 0 while the point lies between the two edges, so a point inside gives 0. For a
    // rectangle from 0 to 100 on both axes, the point (103, 104) gives 3 and 4, hence 5.
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

QIcon iconOf(qint64 pid)
{
    const QString name = pvl::desktop().applicationIconName(pid);
    if (name.isEmpty())
        return {};
    // The desktop may name an icon by file path or by theme name; only an absolute path is loaded
    // as a file.
    if (QFileInfo(name).isAbsolute())
        return QIcon(name);
    return QIcon::fromTheme(name);
}

} // namespace

PVLWindowSwitcherLayout PVLWindowSwitcherLayout::forFontSize(int fontSize, bool activeAppOnly)
{
    PVLWindowSwitcherLayout l;
    l.fontSize = fontSize;
    // Dividing by 11.0 keeps the fraction: size 22 gives 600, size 12 about 327.3. placement()
    // cuts it to whole pixels later.
    l.width = fontSize / 11.0 * 300;
    l.rowHeight = activeAppOnly ? fontSize + 21 : fontSize + 9;
    l.iconSize = activeAppOnly ? fontSize + 19 : fontSize + 4;
    return l;
}

QList<PVLSwitcherEntry> PVLWindowSwitcher::entries(const QList<PVLSwitcherApp>& apps)
{
    QList<PVLSwitcherEntry> out;
    // Declared outside both loops, so the program's own title is listed once across all apps and
    // not once per app. The test goes by title alone, whichever process owns the window.
    bool ownWindowListed = false;
    for (const PVLSwitcherApp& app : apps) {
        for (const auto& [window, titleValue] : app.windows) {
            // A title that is not text becomes kNoTitle and is skipped below, whereas an empty
            // text title stays and is shown under the app's name.
            const QString title = VXApiAccess::stringValue(titleValue).value_or(QLatin1String(kNoTitle));
            if (title.trimmed() == kProductName) {
                if (ownWindowListed)
                    continue;
                ownWindowListed = true;
            }
            QString label = kIndent + title;
            const QString trimmed = label.trimmed();
            const bool skipped = std::any_of(std::begin(kSkippedTitles), std::end(kSkippedTitles),
                                             [&](const char* t) { return trimmed == QLatin1String(t); });
            if (skipped) {
                PVLLog("WINDOWSWITCHER", "continuing %1", label);
                continue;
            }
            // Reached after the skip test, so a window with a blank title is kept even though its
            // label held nothing but blanks.
            if (trimmed.isEmpty())
                label = kIndent + app.app.name;
            out.append(PVLSwitcherEntry{label, window, app.app.pid});
        }
    }
    return out;
}

QRect PVLWindowSwitcher::placement(const PVLWindowSwitcherLayout& layout, int rows, const QPointF& pointer,
                                   const QList<pvl::Screen>& screens)
{
    const int width = int(layout.width);
    // Three rows of 20 give 3 * 20 + 16 = 76; without rows only the two margins remain, 16.
    const int height = rows > 0 ? rows * layout.rowHeight + 2 * kMargin : 2 * kMargin;
    int left = int(pointer.x());
    // Half the height (rounded towards zero) lies below the pointer.
    int top = int(pointer.y()) - (height - height / 2);

    const pvl::Screen* screen = nullptr;
    // The first screen containing the pointer wins, even if frames overlap.
    for (const pvl::Screen& s : screens)
        if (!screen && VXScreenGeometry::pointInRect(pointer, s.frame))
            screen = &s;
    // Runs only when the pointer is on no screen. The strict comparison leaves the earlier screen
    // in place on a tie.
    if (!screen)
        for (const pvl::Screen& s : screens)
            if (!screen || distanceTo(s.frame, pointer) < distanceTo(screen->frame, pointer))
                screen = &s;
    if (screen) {
        const QRectF f = screen->frame;
        // On a screen from 0 to 1920, a panel 300 wide with the pointer at 1800 would end at 2100,
        // so it moves left to 1620.
        if (left + layout.width > f.x() + f.width())
            left = int(f.x() + f.width() - layout.width);
        // On a screen from 0 to 1080, a panel 76 high with the pointer at 1070 starts at 1032 and
        // would end at 1108, so its top moves to 1004.
        if (top < f.y())
            top = int(f.y());
        else if (top + height > f.y() + f.height())
            top = int(f.y() + f.height() - height);
    }
    return QRect(left, top, width, height);
}

QList<PVLSwitcherApp> PVLWindowSwitcher::readApps(bool activeAppOnly)
{
    pvl::Desktop& d = pvl::desktop();
    QList<pvl::RunningApplication> apps;
    if (activeAppOnly) {
        // Without a frontmost application the list stays empty and the panel is built with no
        // rows.
        if (const auto front = d.frontmostApplication())
            apps.append(*front);
    } else {
        apps = d.runningApplications();
    }
    QList<PVLSwitcherApp> out;
    for (const pvl::RunningApplication& app : apps) {
        PVLSwitcherApp entry{app, {}};
        // The process's element, made from its pid: its windows are the desktop's even
        // where the app offers no accessibility tree of its own.
        const pvl::AXElement element{pvl::AXElement::Kind::Application, app.pid, 0};
        // Has to come before the first read of this app, so that the limit already applies to the
        // window list and an unresponsive app cannot hold up the panel for long.
        d.axSetMessagingTimeout(element, kAppTimeout);
        for (const QVariant& v : VXApiAccess::copyAttributeValue(element, pvl::AX::windows).toList())
            if (const auto window = VXApiAccess::elementValue(v))
                entry.windows.append({*window, d.axAttributeValue(*window, QLatin1String(pvl::AX::title))});
        // Apps without windows are kept too; entries() simply produces nothing for them.
        out.append(entry);
    }
    return out;
}

PVLWindowSwitcherWindow* PVLWindowSwitcher::createWindowListForActiveAppOnly(bool activeAppOnly)
{
    // Offers the permission when it is missing; the list is built either way.
    if (VXMacWinHandler* handler = VXMacWinHandler::sharedInstance())
        handler->isAPIActivated();
    // Declared outside the try block so that a panel left half-built by an exception can still be
    // deleted at the end.
    PVLWindowSwitcherWindow* panel = nullptr;
    try {
        const int fontSize = int(pvl::UserDefaults::standard().integerForKey(QStringLiteral("windowSwitcherFontSize")));
        const PVLWindowSwitcherLayout layout = PVLWindowSwitcherLayout::forFontSize(fontSize, activeAppOnly);
        const QList<PVLSwitcherEntry> list = entries(readApps(activeAppOnly));
        const QRect frame =
            placement(layout, int(list.size()), pvl::desktop().pointerLocation(), pvl::desktop().screens());

        panel = new PVLWindowSwitcherWindow();
        QFont font = QApplication::font();
        font.setBold(true);
        // QFont accepts only pixel sizes above 0; otherwise the application font keeps its own
        // size.
        if (fontSize > 0)
            font.setPixelSize(fontSize);
        // Icons are looked up once per process, however many windows it has.
        QHash<qint64, QIcon> icons;
        // With three rows of 20 in a frame 76 high, the first button's top is at 76 - 8 - 20 = 48
        // and the last one's at 76 - 8 - 60 = 8, which leaves the margin free at both ends.
        for (qsizetype i = 0; i < list.size(); ++i) {
            const PVLSwitcherEntry& e = list.at(i);
            auto* button = new PVLWorkaroundButton(panel);
            // The first window is the lowest button; the others stack upwards.
            button->setGeometry(kButtonInset, frame.height() - kMargin - int(i + 1) * layout.rowHeight,
                                frame.width() - 2 * kButtonInset, layout.rowHeight);
            if (!icons.contains(e.pid))
                icons.insert(e.pid, iconOf(e.pid));
            button->setIcon(icons.value(e.pid));
            button->setIconSize(QSize(layout.iconSize, layout.iconSize));
            button->setFont(font);
            button->setText(PVLControlTitle(e.label));
            button->setToolTip(e.label);
            button->setWindowToSwitchTo(e.window);
            // The panel is the connection's context object and the button's parent, so the
            // captured pointers are not used after either is gone.
            QObject::connect(button, &QPushButton::clicked, panel,
                             [panel, button] { panel->menuItemSelected(button); });
        }
        panel->setGeometry(frame);
        panel->showInFront();
        return panel;
    } catch (const std::exception& e) {
        PVLLog("WINDOWSWITCHER", "the window switcher could not be built: %1", QString::fromLocal8Bit(e.what()));
    }
    // Reached only after an exception, since success returns inside the try block; the panel may
    // still be null here, which delete allows.
    delete panel;
    return nullptr;
}
