/*
 * Shows one web panel attached to the window, holding either a trigger's description page or the
 * icon collection, and opens a separate icon picker popover. A request for a description first
 * passes a gate that may use up the skip flag or close an open panel instead of opening one. The
 * web view is made on first use and handed to a new attached window for each panel, then taken
 * back when that panel closes. A panel that loses the key state closes and raises the process-wide
 * skip flag for a moment, watched by a timer.
 */
#include "legacyprefs/PVLLegacyTriggerInformation.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLTouchBarEngine.h"
#include "legacyprefs/PVLAttachedWindow.h"
#include "legacyprefs/PVLLegacyWebPanes.h"
#include "legacyprefs/WindowController.h"
#include "model/PVLData.h"
#include "preferences/PVLPopover.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/forms/PVLIconPickerPopover.h"

#include <QAbstractButton>
#include <QCursor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The panel of an information page: a pale green page behind a translucent border.
const QColor kInfoBackground = QColor::fromRgbF(0.908f, 1.0f, 0.762f, 0.0f);
const QColor kInfoBorder = QColor::fromRgbF(0, 0, 0, 0.66f);
// Narrow enough that a panel opened from a button (its point 333 to the left of the
// button's centre, the arrow 27 long) ends before the button, which stays clickable.
constexpr QSize kInfoViewSize(270, 420);

} // namespace

PVLLegacyTriggerInformation::PVLLegacyTriggerInformation(QWidget* window) : m_window(window) { }

// The result is null when the window is gone and no view exists yet, so callers test it. A view
// destroyed elsewhere also counts as none, because the QPointer clears itself, and the next call
// makes a new one.
PVLLegacyWebView* PVLLegacyTriggerInformation::view()
{
    // Made when first shown rather than with the window: the web engine starts only when a
    // page is to be seen.
    if (m_webInfoView || !m_window)
        return m_webInfoView;
    // It waits outside the window between panels: a web view inside the window would make
    // the window's surface a new one (it would vanish and come back) the first time.
    m_webInfoView = PVLLegacyWebView::make(nullptr);
    m_webInfoView->setObjectName(QStringLiteral("webInfoView"));
    m_webInfoView->resize(kInfoViewSize);
    m_webInfoView->hide();
    m_webInfoView->loadHTML(idleHTML(false));
    // Only links that iconForLink turns into a picture are passed on; a click on another link
    // emits nothing.
    connect(m_webInfoView, &PVLLegacyWebView::customLinkClicked, this, [this](const QUrl& link) {
        const QImage image = iconForLink(link);
        if (!image.isNull())
            emit iconChosen(image);
    });
    return m_webInfoView;
}

PVLLegacyTriggerInformation::~PVLLegacyTriggerInformation()
{
    // The timer's callback uses this object, so it is cancelled before anything is torn down. The
    // view is then released from the panel, and the two are deleted separately.
    m_resignKeyTimer.cancel();
    if (m_attachedWindow)
        m_attachedWindow->releaseView();
    delete m_attachedWindow.data();
    delete m_webInfoView.data();
    closeIconSelection();
}

QString PVLLegacyTriggerInformation::idleHTML(bool white)
{
    return QStringLiteral("<p style=\"color:%1\">%2</p>")
        .arg(white ? QLatin1String("#fff") : QLatin1String("#000"), QLatin1String(kIdleText));
}

bool PVLLegacyTriggerInformation::skipFlag()
{
    // The flag lives in WindowController as the mark of the finished Touch Bar check, so it is
    // shared by all objects of this class.
    return WindowController::touchBarCheckDone();
}

void PVLLegacyTriggerInformation::setSkipFlag()
{
    if (!skipFlag())
        WindowController::markTouchBarCheckDone();
}

void PVLLegacyTriggerInformation::allowOpenAgain()
{
    WindowController::clearTouchBarCheckFlag();
}

// Decides whether a request may open a panel. The flag is tested before the open panel, so a
// request that clears the flag does nothing else. A true result promises a non-null m_webInfoView,
// which the callers use without a test.
bool PVLLegacyTriggerInformation::toggleGate()
{
    if (skipFlag()) {
        allowOpenAgain();
        // Dropping the mark makes a pending focus timer do nothing, so it can't clear a flag that
        // was set again in the meantime.
        m_skipSetOnResignKey = false;
        return false;
    }
    if (m_attachedWindow) {
        closeAttachedWindow();
        return false;
    }
    return view() != nullptr;
}

// Needs an existing view and no open panel, since m_attachedWindow is simply overwritten. The side
// is a PVLAttachedWindow::Side value passed as an int.
void PVLLegacyTriggerInformation::attach(const QPoint& point, int side, int distance)
{
    m_attachedWindow = new PVLAttachedWindow(m_webInfoView, point, m_window, PVLAttachedWindow::Side(side), distance);
    // Connected before the panel becomes key, so that a focus loss right after showing is noticed
    // too.
    connect(m_attachedWindow, &PVLAttachedWindow::didResignKey, this,
            &PVLLegacyTriggerInformation::attachedWindowDidResignKey);
    m_attachedWindow->makeKeyAndOrderFront();
    m_webInfoView->setFocus();
}

void PVLLegacyTriggerInformation::showInformationForGestureWithButton(QAbstractButton* button)
{
    if (!button || !toggleGate())
        return;
    const qint64 triggerId = button->property("tag").toLongLong();
    // A button centred at x = 600 gives the point 267. With the distance of 27 and the view's
    // width of 270 the panel reaches to about 564, short of the button's centre.
    const QPoint centre = button->mapTo(m_window, button->rect().center()) - QPoint(kButtonOffset, 0);
    m_webInfoView->setDrawsBackground(false);
    m_webInfoView->loadPane(
        QStringLiteral("information"),
        PVLLegacyWebPanes::triggerInformationPage(triggerId, pvl::PVLData::getGestureNameForID(triggerId)));
    attach(centre, PVLAttachedWindow::Right, kButtonDistance);
    // The colours come after attach because the window they belong to is made there.
    m_attachedWindow->setBackgroundColor(kInfoBackground);
    m_attachedWindow->setBorderColor(kInfoBorder);
}

// Differs from the button's variant in that the caller gives the point, the panel opens on the
// Left side, and the window keeps its own colours.
void PVLLegacyTriggerInformation::showInformationForGestureIDReally(qint64 triggerId, const QPoint& windowPoint)
{
    if (!toggleGate())
        return;
    m_webInfoView->setDrawsBackground(false);
    m_webInfoView->loadPane(
        QStringLiteral("information"),
        PVLLegacyWebPanes::triggerInformationPage(triggerId, pvl::PVLData::getGestureNameForID(triggerId)));
    attach(windowPoint, PVLAttachedWindow::Left, kPointerDistance);
}

void PVLLegacyTriggerInformation::closeAttachedWindow()
{
    if (!m_attachedWindow || !m_webInfoView)
        return;
    // Hiding it moves the focus: that is no loss of focus to react to.
    disconnect(m_attachedWindow, nullptr, this, nullptr);
    // The view must leave the window before the window is deleted, as the next panel uses it
    // again.
    m_attachedWindow->releaseView();
    m_attachedWindow->hide();
    // Deleted later because this can run inside the window's own didResignKey signal. The pointer
    // is cleared at once, so that a request arriving before the deletion sees no open panel.
    m_attachedWindow->deleteLater();
    m_attachedWindow = nullptr;
    if (const auto& send = PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary)
        send();
    m_webInfoView->setDrawsBackground(false);
    // The idle page replaces the old content, so the next panel doesn't start out with the
    // previous trigger's text.
    m_webInfoView->loadHTML(idleHTML(true));
}

void PVLLegacyTriggerInformation::attachedWindowDidResignKey()
{
    if (!m_attachedWindow)
        return;
    closeAttachedWindow();
    // The click that took the focus lands after this; on the panel's own button it would
    // open the panel again at once. The flag is cleared again unless a request did.
    if (skipFlag())
        return;
    setSkipFlag();
    // Marks the flag as set by the focus loss. If a request comes 0.1 seconds later, toggleGate
    // clears flag and mark and the timer does nothing; if none comes, the timer clears both after
    // 0.5 seconds. A flag that was already set before is left to its setter.
    m_skipSetOnResignKey = true;
    m_resignKeyTimer.cancel();
    m_resignKeyTimer = pvl::clock().callAfter(kResignKeyClickWindow, [this] {
        if (!m_skipSetOnResignKey)
            return;
        m_skipSetOnResignKey = false;
        allowOpenAgain();
    });
}

bool PVLLegacyTriggerInformation::allowPopoverClose() const
{
    return !(m_attachedWindow && m_attachedWindow->isVisible());
}

void PVLLegacyTriggerInformation::pushIconsToTouchBarAndPhones()
{
    if (const auto& send = PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary)
        send();
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (PVLTouchBarEngine* touchBar = d ? d->touchBarCenter() : nullptr) {
        touchBar->resetTouchBar();
        touchBar->showTouchbarForCurrentAppForceUpdate(true);
    }
}

// Doesn't go through toggleGate, so the skip flag neither blocks this nor is used up by it. An
// open panel of either kind counts as the second request and is closed.
void PVLLegacyTriggerInformation::showIcons(const QPoint& windowPoint)
{
    if (m_attachedWindow) {
        pushIconsToTouchBarAndPhones();
        closeAttachedWindow();
        return;
    }
    if (!view())
        return;
    m_webInfoView->setDrawsBackground(true);
    m_webInfoView->loadHTML(iconCollectionHTML());
    attach(windowPoint, PVLAttachedWindow::Left, kPointerDistance);
}

void PVLLegacyTriggerInformation::showIconSelection(QWidget* sender, QObject* delegate)
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    // The attached web panel is used only when the app delegate exists and reports a system other
    // than High Sierra; otherwise the popover picker opens. Without a sender the panel is placed
    // at the window's origin.
    if (d && !d->runningOnHighSierra()) {
        showIcons(sender && m_window ? sender->mapTo(m_window, sender->rect().center()) : QPoint());
        return;
    }
    PVLLog("FORM", "SHOW ICON SELECTION");
    closeIconSelection();
    auto* popover = new PVLPopover(m_window ? m_window->window() : nullptr);
    popover->setBehavior(PVLPopover::Behavior::Transient);
    auto* picker = new PVLIconPickerPopover(popover);
    popover->setContentViewController(picker, picker->size());
    m_iconPickerPopoverVC = picker;
    m_iconSelectorPopover = popover;
    if (sender)
        popover->showRelativeToWidget(sender);
    else
        popover->show();
    picker->setDelegate(delegate);
}

QPoint PVLLegacyTriggerInformation::pointerInWindow() const
{
    return m_window ? m_window->mapFromGlobal(QCursor::pos()) : QPoint();
}

void PVLLegacyTriggerInformation::closeIconSelection()
{
    if (m_iconSelectorPopover) {
        m_iconSelectorPopover->close();
        m_iconSelectorPopover->deleteLater();
    }
    // Cleared at once, since deleteLater keeps the popover alive until the event loop runs again.
    m_iconSelectorPopover = nullptr;
    m_iconPickerPopoverVC = nullptr;
}

// A catalogue that is missing or isn't a JSON array gives a page with an empty body.
QString PVLLegacyTriggerInformation::iconCollectionHTML()
{
    const QString base = PVLIconPickerPopover::kDefaultBasePath;
    QFile file(base + QLatin1String("icons.json"));
    QString html = QStringLiteral("<html><body style=\"font-family:sans-serif\">");
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonArray bundles = QJsonDocument::fromJson(file.readAll()).array();
        for (const QJsonValue& b : bundles) {
            const QJsonObject bundle = b.toObject();
            html +=
                QStringLiteral("<h3>%1</h3><p>").arg(bundle.value(QLatin1String("bundle")).toString().toHtmlEscaped());
            for (const QJsonValue& i : bundle.value(QLatin1String("icons")).toArray()) {
                const QJsonObject icon = i.toObject();
                // Folder "a" and file "b.png" give the picture "qrc:/icons/a/b.png" and the link
                // "pvl-icon:/icons/a/b.png", which iconForLink turns back into the resource
                // ":/icons/a/b.png".
                const QString path = QStringLiteral("/icons/%1/%2")
                                         .arg(bundle.value(QLatin1String("folder")).toString(),
                                              icon.value(QLatin1String("file")).toString());
                const QString src = QString::fromLatin1(QUrl(QLatin1String("qrc:") + path).toEncoded()).toHtmlEscaped();
                const QString link =
                    QString::fromLatin1(QUrl(QLatin1String(kIconScheme) + QLatin1Char(':') + path).toEncoded())
                        .toHtmlEscaped();
                // The texts go in with a single arg call: with chained calls, an encoded character
                // such as "%20" in a path would be taken for a placeholder.
                html += QStringLiteral("<a href=\"%1\"><img src=\"%2\" title=\"%3\" width=\"32\" height=\"32\"></a> ")
                            .arg(link, src, icon.value(QLatin1String("description")).toString().toHtmlEscaped());
            }
            html += QLatin1String("</p>");
        }
    }
    return html + QLatin1String("</body></html>");
}

QImage PVLLegacyTriggerInformation::iconForLink(const QUrl& link)
{
    if (link.scheme() != QLatin1String(kIconScheme))
        return {};
    // path() returns the decoded path, so an encoded ".." is caught by the test below and names
    // with spaces match their resource.
    const QString path = QUrl(link).path();
    // Only the program's own icons, never a file of the disk.
    if (!path.startsWith(QLatin1String("/icons/")) || path.contains(QLatin1String("..")))
        return {};
    return QImage(QLatin1Char(':') + path);
}
