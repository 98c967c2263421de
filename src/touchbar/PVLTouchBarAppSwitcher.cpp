/*
 * Shows icon buttons for the regular running applications in the order of their windows, and
 * brings an application's windows forward on a click. updateApps gets the applications from
 * m_lister, takes a button for each from the cache or makes one, and lays them out from left to
 * right. The cache is keyed by bundle path and lasts from one update to the next, while the pid is
 * a property of the button that activateApplication reads back.
 */
#include "touchbar/PVLTouchBarAppSwitcher.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"

#include "app/PVLLog.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Desktop.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarHaptics.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QSet>

#include <algorithm>

namespace Keys = PVLTouchBarItemSettingsKeys;

namespace {

constexpr const char* kPidProperty = "pvlPid";
constexpr double kIconSize = 30;

// Asks the desktop again on each call, so an empty result means that the process is not running
// now.
std::optional<pvl::RunningApplication> runningApplication(qint64 pid)
{
    for (const pvl::RunningApplication& a : pvl::desktop().runningApplications())
        if (a.pid == pid)
            return a;
    return std::nullopt;
}

// The application's icon: the one the desktop names (a theme icon or an image file),
// else the icon of its file, else a tile with the initial of its file's name.
QImage iconFor(qint64 pid, const QString& bundlePath)
{
    const QString name = pvl::desktop().applicationIconName(pid);
    QIcon icon;
    // A theme without that name gives a null icon, which leads on to the icon of the file.
    if (!name.isEmpty())
        icon = QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
    if (icon.isNull() && !bundlePath.isEmpty())
        icon = QFileIconProvider().icon(QFileInfo(bundlePath));
    if (!icon.isNull()) {
        const QImage image = icon.pixmap(int(kIconSize), int(kIconSize)).toImage();
        // An icon that is not null can still have no picture, for instance when its image file
        // cannot be loaded; then the tile is drawn.
        if (!image.isNull())
            return image;
    }
    // Without an icon theme: the initial of the application's file on a grey tile.
    const int side = int(kIconSize);
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(90, 90, 90));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, kIconSize - 4, kIconSize - 4), 6, 6);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(16);
    p.setFont(font);
    const QString file = QFileInfo(bundlePath).fileName();
    p.drawText(tile.rect(), Qt::AlignCenter, file.isEmpty() ? QStringLiteral("?") : file.left(1).toUpper());
    return tile;
}

} // namespace

QList<PVLLaunchedApplication> CopyLaunchedApplicationsInFrontToBackOrder()
{
    const QList<pvl::WindowInfo> windows = pvl::desktop().windowList();
    QList<PVLLaunchedApplication> out;
    // Maps a pid to its position in the list. A position stays valid while the list grows, where a
    // pointer to an entry might not.
    QHash<qint64, qsizetype> index;
    for (const pvl::WindowInfo& w : windows) {
        if (w.ownerPid <= 0)
            continue;
        // The first window met fixes the application's place: windows of pids 7, 9 and 7 give 7,
        // then 9. A later window can still mark an earlier entry as regular.
        auto it = index.find(w.ownerPid);
        if (it == index.end()) {
            PVLLaunchedApplication app;
            app.pid = w.ownerPid;
            // Without a bundle path the executable's path is used; if the process is not found,
            // the path stays empty.
            if (const auto running = runningApplication(w.ownerPid))
                app.bundlePath = !running->bundlePath.isEmpty() ? running->bundlePath : running->executablePath;
            it = index.insert(w.ownerPid, out.size());
            out << app;
        }
        // A normal window makes it a regular application; panels, docks and menus do not.
        if (w.layer == 0)
            out[*it].regular = true;
    }
    return out;
}

PVLTouchBarAppSwitcher::PVLTouchBarAppSwitcher(Gesture* row, std::function<void(Gesture*)> perform)
    : PVLTouchBarRowWidget(row), m_perform(std::move(perform)), m_lister(&CopyLaunchedApplicationsInFrontToBackOrder)
{ }

// A button on the row is deleted by its parent, and one already gone reads as null here, so
// neither is deleted a second time.
PVLTouchBarAppSwitcher::~PVLTouchBarAppSwitcher()
{
    // Buttons off the row have no parent: they go with the widget.
    for (const QPointer<PVLTouchBarButton>& b : std::as_const(m_appButtons))
        if (b && !b->parentWidget())
            delete b.data();
}

qint64 PVLTouchBarAppSwitcher::pidOf(const PVLTouchBarButton* button)
{
    // A button without the property gives 0, which activateApplication takes as no application.
    return button ? button->property(kPidProperty).toLongLong() : 0;
}

// The new button has no parent; the caller has to put it on the row.
PVLTouchBarButton* PVLTouchBarAppSwitcher::makeButton(qint64 pid, const QString& bundlePath)
{
    const QImage icon = iconFor(pid, bundlePath);
    if (icon.isNull())
        return nullptr;
    auto* button = new PVLTouchBarButton;
    button->setImage(icon);
    button->setImagePosition(PVLTouchBarButton::ImageOnly);
    button->setIconOnly(true);
    button->setBackgroundColor(Qt::black);
    button->setFrame(QRectF(0, 0, kButtonWidth, kButtonHeight));
    // The connection lives as long as the button, which may outlast this widget, so the handler
    // checks a guarded pointer.
    QPointer<PVLTouchBarAppSwitcher> self(this);
    QObject::connect(button, &PVLTouchBarButton::clicked, button, [self](PVLTouchBarButton* b) {
        if (self)
            self->activateApplication(b);
    });
    return button;
}

void PVLTouchBarAppSwitcher::updateApps()
{
    if (!inSuperview())
        return;
    // Marks the buttons that m_appButtons still holds, so that clearContent can tell them from
    // other children; the loop below takes them from the cache again.
    QSet<QWidget*> cached;
    for (const QPointer<PVLTouchBarButton>& b : std::as_const(m_appButtons))
        if (b)
            cached.insert(b.data());
    clearContent([&](QWidget* child) { return cached.contains(child); });

    const bool hideActive = settingIsTrue(Keys::kAppSwitcherHideActiveApp);
    const QList<PVLLaunchedApplication> apps = m_lister ? m_lister() : QList<PVLLaunchedApplication>();
    double x = 0;
    QStringList shown;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const PVLLaunchedApplication& app = apps[i];
        // The first entry of the list counts as the active application.
        if (i == 0 && hideActive)
            continue;
        // Only regular applications whose process is still there.
        if (!app.regular || !runningApplication(app.pid))
            continue;
        // An application without a path is not cached and gets a new button at each update.
        PVLTouchBarButton* button = app.bundlePath.isEmpty() ? nullptr : m_appButtons.value(app.bundlePath).data();
        if (!button) {
            button = makeButton(app.pid, app.bundlePath);
            if (!button)
                continue;
            if (!app.bundlePath.isEmpty())
                m_appButtons.insert(app.bundlePath, button);
        }
        // Set on reused buttons too: an application that was restarted keeps its path but has a
        // new pid.
        button->setProperty(kPidProperty, app.pid);
        const QRectF own = button->frame();
        // Changing the parent hides a widget, which is why show() follows once the frame is set.
        button->setParent(scrollViewContent());
        button->setFrame(QRectF(x, own.y(), own.width(), kButtonHeight));
        button->show();
        // Buttons 40 wide start at 0, 40 and 80, and the final x of 120 becomes the content's
        // width.
        x += own.width();
        shown << QStringLiteral("%1@%2").arg(app.pid).arg(button->mapToGlobal(button->rect().center()).x());
    }
    setContentWidth(x);
    PVLLog("TB", "App switcher: %1", shown.join(QLatin1Char(' ')));
}

QList<PVLTouchBarButton*> PVLTouchBarAppSwitcher::shownButtons() const
{
    QList<PVLTouchBarButton*> out;
    if (!scrollViewContent())
        return out;
    // findChildren returns the children in the order they are held, which need not be the order on
    // screen, so they are sorted by x.
    out = scrollViewContent()->findChildren<PVLTouchBarButton*>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(out.begin(), out.end(),
              [](const PVLTouchBarButton* a, const PVLTouchBarButton* b) { return a->frame().x() < b->frame().x(); });
    return out;
}

void PVLTouchBarAppSwitcher::activateApplication(PVLTouchBarButton* button)
{
    PVLTouchBarHaptics::actuatey(
        int(pvl::UserDefaults::standard().integerForKey(QStringLiteral("PVLTouchBarHapticFeedbackRelease"))), true,
        false);
    const qint64 pid = pidOf(button);
    // Checked again at the click, since the application may have quit after the last update.
    if (pid > 0 && runningApplication(pid)) {
        // All its windows come forward in their order; its front window ends up active.
        QList<pvl::WindowInfo> windows = pvl::desktop().windowList();
        windows.removeIf([pid](const pvl::WindowInfo& w) { return w.ownerPid != pid || w.layer != 0; });
        // Raised from the back: for windows A, B, C from front to back the order is C, B, A, which
        // leaves A on top.
        for (auto it = windows.crbegin(); it != windows.crend(); ++it)
            pvl::desktop().axPerformAction(pvl::AXElement{pvl::AXElement::Kind::Window, pid, it->windowNumber},
                                           QLatin1String(pvl::AX::raiseAction));
    }
    // Runs even when the application is gone or the button has no pid, as long as the widget has a
    // row.
    if (m_perform && gesture())
        m_perform(gesture());
}
