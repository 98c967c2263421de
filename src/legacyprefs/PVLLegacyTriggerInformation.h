#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "legacyprefs/PVLAttachedWindow.h"
#include "legacyprefs/PVLLegacyWebPanes.h"
#include "platform/core/Clock.h"
#include "preferences/PVLPopover.h"
#include "preferences/forms/PVLIconPickerPopover.h"

class QAbstractButton;
class QWidget;

// The legacy window's attached panel: the page of the information service that
// describes a trigger type, opened from an information button (or for a trigger id at
// the pointer) and closed by a second click, when it loses the keyboard focus, or with
// the window; the same panel shows the bundled icon collection. At most one panel at a
// time. Also opens the form engine's icon picker.
//
// One skip flag serves the process: while it is set, the next request to open an
// information panel only clears it. The Touch Bar check of the window sets it, and so
// does a panel closing on losing the focus, for a short while: the click that took the
// focus away (on the button that opened the panel, say) then does not open it again.
class PVLLegacyTriggerInformation : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kIdleText =
        "loading description... if this takes too long please check your internet connection!";
    static constexpr int kButtonOffset = 333;
    static constexpr int kButtonDistance = 27;
    static constexpr int kPointerDistance = 8;
    // How long after the panel lost the focus a request to open only clears the skip flag.
    static constexpr double kResignKeyClickWindow = 0.5;
    // The icon collection's links: "pvl-icon:" and the icon's resource path.
    static constexpr const char* kIconScheme = "pvl-icon";

    explicit PVLLegacyTriggerInformation(QWidget* window);
    ~PVLLegacyTriggerInformation() override;

    PVLLegacyWebView* webInfoView() const { return m_webInfoView; }
    PVLAttachedWindow* attachedWindow() const { return m_attachedWindow; }
    PVLPopover* iconSelectorPopover() const { return m_iconSelectorPopover; }
    PVLIconPickerPopover* iconPickerPopoverVC() const { return m_iconPickerPopoverVC; }

    // The idle page, in black (at set-up) or white (after a panel closed).
    static QString idleHTML(bool white);

    // Toggles the panel of the trigger whose id is the button's "tag" property, to the
    // right of a point left of the button's centre.
    void showInformationForGestureWithButton(QAbstractButton* button);
    // Toggles the panel of a trigger id at a point of the window (the pointer).
    void showInformationForGestureIDReally(qint64 triggerId, const QPoint& windowPoint);
    void closeAttachedWindow();
    // The panel stopped being the key window: it closes, and the skip flag is set for
    // kResignKeyClickWindow seconds of the program's clock.
    void attachedWindowDidResignKey();
    // False while a panel is shown: popovers opened from the window stay open then.
    bool allowPopoverClose() const;
    // Toggles the icon collection at a point of the window; a second request closes it
    // and hands the changed icons to the Touch Bar and to connected phones.
    void showIcons(const QPoint& windowPoint);
    // The form engine's icon picker under the sender; the chosen picture goes to the
    // delegate's userDidSelectIcon(QImage).
    void showIconSelection(QWidget* sender, QObject* delegate);
    void closeIconSelection();
    // The pointer's position in the window.
    QPoint pointerInWindow() const;

    // The icon collection's page: the catalogue of the program's icons, each a link.
    static QString iconCollectionHTML();
    // The picture behind a link of the icon collection; null for any other address.
    static QImage iconForLink(const QUrl& link);

    // The skip flag.
    static bool skipFlag();
    static void setSkipFlag();
    static void allowOpenAgain();

    // The Touch Bar rebuilds its items and connected phones get the apps and actions.
    static void pushIconsToTouchBarAndPhones();

signals:
    // A picture of the icon collection was chosen.
    void iconChosen(const QImage& image);

private:
    bool toggleGate();
    void attach(const QPoint& point, int side, int distance);

    QPointer<QWidget> m_window;
    PVLLegacyWebView* view();
    QPointer<PVLLegacyWebView> m_webInfoView;
    QPointer<PVLAttachedWindow> m_attachedWindow;
    QPointer<PVLPopover> m_iconSelectorPopover;
    QPointer<PVLIconPickerPopover> m_iconPickerPopoverVC;
    // Whether the skip flag now set is the one a focus loss set (and its timer clears).
    bool m_skipSetOnResignKey = false;
    pvl::Timer m_resignKeyTimer;
};
