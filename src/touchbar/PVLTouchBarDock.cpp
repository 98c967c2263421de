/*
 * Builds a row of icon buttons from the Dock items held by the window manager. updateApps() takes
 * the items through sorting, then filtering, and lays out one 40-point view for each that has a
 * URL, reusing buttons cached by URL so icons are not loaded again. Launches and quits lead to a
 * delayed reload that starts a new reading and then rebuilds the row. Taps and long presses find
 * their Dock item through the URL stored on the button. A counter shared by all instances decides
 * when polling stops.
 */
#include "touchbar/PVLTouchBarDock.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLBadgeView.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarHaptics.h"
#include "touchbar/PVLTouchBarPressRecognizer.h"
#include "windows/VXMacWinHandler.h"

#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace Keys = PVLTouchBarItemSettingsKeys;

namespace {

const QString kTitle = QStringLiteral("PVLDockTitle");
const QString kURL = QStringLiteral("PVLDockURL");
const QString kSubrole = QStringLiteral("PVLDockSubrole");
const QString kRunning = QStringLiteral("PVLDockRunning");
// Dynamic property that carries the item's URL on its button, read back on tap and long press.
constexpr const char* kURLProperty = "pvlDockURL";
constexpr double kIconPixels = 60;

// Dock widgets alive: the Dock is polled while there is one.
std::atomic<int> g_docks{0};

bool isFolder(const QVariantMap& item)
{
    return item.value(kSubrole).toString() == QLatin1String("AXFolderDockItem");
}

bool isRunning(const QVariantMap& item)
{
    return pvl::variantToBool(item.value(kRunning));
}

// Accepts the URL either as a QUrl or as text; a missing value gives an empty URL, which
// updateApps() skips.
QUrl urlOf(const QVariantMap& item)
{
    const QVariant v = item.value(kURL);
    return v.typeId() == QMetaType::QUrl ? v.toUrl() : QUrl(v.toString());
}

} // namespace

PVLTouchBarDock::PVLTouchBarDock(Gesture* row, VXMacWinHandler* windows, std::function<void(Gesture*)> perform)
    : PVLTouchBarRowWidget(row), m_windows(windows), m_perform(std::move(perform))
{
    ++g_docks;
}

PVLTouchBarDock::~PVLTouchBarDock()
{
    m_reload.cancel();
    // Cached buttons without a parent, such as those of items no longer shown, belong to no widget
    // tree and would leak. The others are deleted with their item views.
    for (const QPointer<PVLTouchBarButton>& b : std::as_const(m_appButtons))
        if (b && !b->parentWidget())
            delete b.data();
    // The last Dock widget stops the polling it started: the pending reading runs now,
    // without scheduling another.
    if (--g_docks == 0 && m_windows && m_windows->dockStatusCheckTime() == kStatusCheckTime) {
        // Reached only while the interval is still the one this class sets; a different value is
        // left alone.
        m_windows->setDockStatusCheckTime(-1);
        m_windows->startLoadDockItemBadges(true);
    }
}

void PVLTouchBarDock::viewDidLoad()
{
    if (!m_windows)
        return;
    m_windows->setDockStatusCheckTime(kStatusCheckTime);
    // Passes true only while no Dock items are known yet.
    m_windows->startLoadDockItemBadges(m_windows->dockApps().isEmpty());
}

void PVLTouchBarDock::reloadLater()
{
    m_reload.cancel();
    QPointer<PVLTouchBarDock> self(this);
    // The guarded pointer covers a widget destroyed before the timer fires.
    m_reload = pvl::clock().callAfter(0.3, [self] {
        if (!self)
            return;
        if (self->m_windows)
            self->m_windows->startLoadDockItemBadges(true);
        self->updateApps();
    });
}

void PVLTouchBarDock::appLaunched()
{
    reloadLater();
}

void PVLTouchBarDock::appQuit()
{
    reloadLater();
}

// With order 1, a folder, a quit app and a running app get ranks 2, 1 and 0 and come out as
// running, quit, folder. Unknown orders rank everything 0, which leaves the sequence unchanged.
QVariantList PVLTouchBarDock::sortedArray(const QVariantList& items, qint64 order)
{
    // The class of an item under the order; lower classes come first.
    const auto rank = [order](const QVariantMap& item) -> int {
        switch (order) {
        case 1:
            return isRunning(item) ? 0 : (isFolder(item) ? 2 : 1);
        case 2:
            // Everything not running first, folders included.
            return isRunning(item) ? 1 : 0;
        case 3:
            return isFolder(item) ? 0 : 1;
        default:
            return 0;
        }
    };
    QVariantList out = items;
    std::stable_sort(out.begin(), out.end(),
                     [&](const QVariant& a, const QVariant& b) { return rank(a.toMap()) < rank(b.toMap()); });
    return out;
}

QVariantList PVLTouchBarDock::filtered(const QVariantList& items, const QVariantMap& settings)
{
    const auto flag = [&](const QString& key) { return pvl::variantToBool(settings.value(key)); };
    const bool hideRunning = flag(Keys::kWidgetDockHideRunning);
    const bool hideQuit = flag(Keys::kWidgetDockHideQuit);
    const bool hideFolders = flag(Keys::kWidgetDockHideFolders);
    QSet<QString> allowed;
    const QString names = settings.value(Keys::kWidgetDockItemsToShow).toString();
    // A list shorter than two characters is ignored, so it hides nothing. "One, Two" gives the
    // titles One and Two, trimmed of spaces.
    if (names.size() >= 2) {
        for (const QString& part : names.split(QLatin1Char(',')))
            allowed.insert(part.trimmed());
    }
    if (!hideRunning && !hideQuit && !hideFolders && allowed.isEmpty())
        return items;
    QVariantList out;
    for (const QVariant& v : items) {
        const QVariantMap item = v.toMap();
        if (hideFolders && isFolder(item))
            continue;
        // Folders are never running, so they are exempted here and stay unless hideFolders removes
        // them.
        if (hideQuit && !isRunning(item) && !isFolder(item))
            continue;
        if (hideRunning && isRunning(item))
            continue;
        // Titles must match exactly, including case; items without a title are dropped once a list
        // is set.
        if (!allowed.isEmpty() && !allowed.contains(item.value(kTitle).toString()))
            continue;
        out << v;
    }
    return out;
}

// Rebuilds the whole row from the current readings. It does nothing until the widget is in a
// superview.
void PVLTouchBarDock::updateApps()
{
    if (!inSuperview())
        return;
    // The cached buttons leave their item views before those go.
    for (const QPointer<PVLTouchBarButton>& b : std::as_const(m_appButtons)) {
        // Detaching keeps the buttons and their icons alive for reuse; as children they would be
        // destroyed with the old item views.
        if (b && b->parentWidget()) {
            b->hide();
            b->setParent(nullptr);
        }
    }
    clearContent([](QWidget*) { return false; });

    QVariantList items = m_windows ? m_windows->dockApps() : QVariantList();
    const qint64 order = json().value(Keys::kWidgetDockOrder1).toLongLong();
    if (order != 0)
        items = sortedArray(items, order);
    items = filtered(items, json());
    const QVariantMap labels = m_windows ? m_windows->dockStatusLabels() : QVariantMap();
    const bool hideFirst = settingIsTrue(Keys::kAppSwitcherHideActiveApp);

    double x = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Drops whatever comes first after sorting and filtering, so which item disappears depends
        // on those settings.
        if (i == 0 && hideFirst)
            continue;
        const QVariantMap item = items[i].toMap();
        const QUrl url = urlOf(item);
        // Skipped before x advances, so items without a URL leave no gap.
        if (url.isEmpty())
            continue;
        const QString key = url.toString();
        auto* itemView = new QWidget(scrollViewContent());
        itemView->setGeometry(int(std::lround(x)), 0, int(kItemWidth), int(kItemHeight));

        auto* dot = new QWidget(itemView);
        // Centred at the bottom edge: 40 / 2 - 1.5 = 18.5, cut to 18, and 30 - 3 = 27 from the
        // top.
        dot->setGeometry(int(kItemWidth / 2 - 1.5), int(kItemHeight - 3), 3, 3);
        dot->setAttribute(Qt::WA_StyledBackground);
        dot->setStyleSheet(QStringLiteral("background: white; border-radius: 1px;"));
        dot->setVisible(isRunning(item));

        // Null both for an unknown URL and for a button that has since been destroyed; either way
        // a new one is made.
        PVLTouchBarButton* button = m_appButtons.value(key).data();
        if (!button) {
            const QImage icon = PVLImageHelpers::imageWithPreviewOfFileAtPath(
                url.isLocalFile() ? url.toLocalFile() : key, QSizeF(kIconPixels, kIconPixels), true);
            // Only buttons with an icon are cached. Without one the item keeps its place, dot and
            // badge, and the icon is tried again at the next rebuild.
            if (!icon.isNull()) {
                button = new PVLTouchBarButton;
                button->setImage(icon);
                button->setImagePosition(PVLTouchBarButton::ImageOnly);
                button->setIconOnly(true);
                button->setBezelColor(Qt::black);
                QPointer<PVLTouchBarDock> self(this);
                // Connected once, at creation, and kept while the button is reused. The handler
                // gets the button itself, so it works with the URL set at the latest rebuild.
                QObject::connect(button, &PVLTouchBarButton::clicked, button, [self](PVLTouchBarButton* b) {
                    if (self)
                        self->activateApplication(b);
                });
                m_appButtons.insert(key, button);
            } else {
                PVLLog("TB", "dict %1",
                       QString::fromUtf8(QJsonDocument::fromVariant(item).toJson(QJsonDocument::Compact)));
            }
        }
        if (button) {
            button->setProperty(kURLProperty, url);
            button->setParent(itemView);
            button->setFrame(QRectF(0, 0, kItemWidth, 25));
            button->show();
        }
        // Created after the button joins the item view, so it is stacked above the icon.
        auto* badge = new PVLBadgeView(itemView);
        badge->setGeometry(itemView->rect());
        const QString title = item.value(kTitle).toString();
        // Badges are looked up by title, not URL; an untitled item gets none.
        const QString label = title.isEmpty() ? QString() : labels.value(title).toString();
        badge->setBadge(label);
        badge->setVisible(!label.isEmpty());
        auto* press = new PVLTouchBarPressRecognizer(itemView, nullptr);
        QPointer<PVLTouchBarDock> self(this);
        press->setAction([self](PVLTouchBarPressRecognizer& p) {
            if (self)
                self->pressAndHold(p);
        });
        itemView->show();
        x += kItemWidth;
    }
    // Only placed items count: five of them give a width of 200.
    setContentWidth(x);
}

QList<QWidget*> PVLTouchBarDock::itemViews() const
{
    QList<QWidget*> out;
    if (scrollViewContent())
        out = scrollViewContent()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Reading order comes from the x position instead of the order of the child list.
    std::sort(out.begin(), out.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    return out;
}

// The haptic pulse comes first, then the Dock item is pressed, then the widget's own actions run.
// The last step does not depend on the press having worked.
void PVLTouchBarDock::activateApplication(PVLTouchBarButton* button)
{
    PVLTouchBarHaptics::actuatey(
        int(pvl::UserDefaults::standard().integerForKey(QStringLiteral("PVLTouchBarHapticFeedbackRelease"))), true,
        false);
    if (m_windows && button)
        m_windows->pressDockItemWithURL(button->property(kURLProperty).toUrl());
    if (m_perform && gesture())
        m_perform(gesture());
}

void PVLTouchBarDock::pressAndHold(PVLTouchBarPressRecognizer& recognizer)
{
    // Reacting to the Began state alone keeps later state changes of the same press from opening
    // the overview again.
    if (recognizer.state() != PVLTouchBarPressRecognizer::State::Began || !recognizer.view() || !m_windows)
        return;
    // The URL comes from the button, so an item whose icon failed to load does not respond to a
    // long press.
    for (PVLTouchBarButton* b :
         recognizer.view()->findChildren<PVLTouchBarButton*>(QString(), Qt::FindDirectChildrenOnly))
        m_windows->showDockExposeForItemWithURL(b->property(kURLProperty).toUrl());
}
