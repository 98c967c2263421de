#pragma once

#include "platform/desktop/Accessibility.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

class QDBusMessage;

namespace pvl {

// The accessibility of other applications through AT-SPI on the session's
// accessibility bus (its address comes from org.a11y.Bus on the session bus). An app
// is reachable when it has registered with the accessibility registry; one that exposes
// nothing answers as unreachable. Elements are named by their bus name and object path
// and handed out as AXElement ids. The focused element is followed through the
// registry's "focused" state events and found by a bounded walk of the app's showing
// elements where no event told it yet. Elements also answer their place and size on
// screen, parent, title and (text elements) selection; the element at a point is found
// by descending from the app's top-level window at that point.
//
// Focused-window and title notifications come from the window manager (the X11
// desktop calls deliver()); this class keeps the observers and their registrations.
// Main thread only.
class AtSpiAccessibility : public QObject
{
    Q_OBJECT
public:
    explicit AtSpiAccessibility(QObject* parent = nullptr);
    ~AtSpiAccessibility() override;

    std::optional<AXElement> applicationElement(qint64 pid);
    // AXFocusedUIElement of an application; AXRole, AXSubrole, AXPosition, AXSize,
    // AXParent, AXTitle and AXSelectedTextRange of an element.
    QVariant attributeValue(const AXElement& element, const QString& attribute);
    AXObserverId createObserver(qint64 pid, AXCallback callback);
    void destroyObserver(AXObserverId observer);
    AXError addNotification(AXObserverId observer, const AXElement& element, const QString& notification);
    AXError removeNotification(AXObserverId observer, const AXElement& element, const QString& notification);
    // Calls the observers registered for the notification on the element.
    void deliver(const AXElement& element, const QString& notification);

    // The element's role as AT-SPI names it ("push button", "text"); empty when gone.
    QString atspiRoleName(const AXElement& element);

    // ---- geometry (screen coordinates, top-left origin)
    // The deepest element of the app at the point below its top-level window there (the
    // child at the point, level by level); nothing where the app exposes no element inside
    // the window. hostWindow is the desktop's window at the point, remembered for the
    // element (hostWindow()). Each call to the app waits at most timeoutMs.
    std::optional<AXElement> elementAtPoint(qint64 pid, const QPoint& point, int timeoutMs, qint64 hostWindow);
    // The desktop window an element was found in by elementAtPoint; 0 when not known.
    qint64 hostWindow(const AXElement& element) const { return m_hostWindows.value(element.id); }
    // The element's rectangle on screen; nothing when it is gone or has no extents.
    std::optional<QRect> extents(const AXElement& element);
    // Which button of a window a dialog's keys press: the default one (Return) is the
    // push button the toolkit marks as default; the cancel one (Escape) is the push
    // button labelled "Cancel", as toolkits do not mark it.
    enum class WindowButton
    {
        Default,
        Cancel
    };
    // That button among the showing elements of the app's top-level window whose extents
    // are (or overlap most) the window frame; nothing when there is none.
    std::optional<AXElement> windowButton(qint64 pid, const QRect& windowFrame, WindowButton which);
    // The selected range of a text element (the caret as an empty range when nothing is
    // selected), as a map of "location" and "length"; invalid when it has no text.
    QVariant selectedTextRange(const AXElement& element);
    // The screen rectangle of a range that selectedTextRange gave (an empty range: the
    // caret's place, zero wide); invalid when the element cannot tell.
    QVariant boundsForRange(const AXElement& element, const QVariant& range);
    // ---- menu bars
    // An app's menu bar, shaped as the program reads menu bars: "AXMenuBar" of the app
    // (the menu bar of its active window first); "AXVisibleChildren" and "AXChildren" of
    // the bar (its menus); "AXChildren" of a menu or submenu item: one menu element whose
    // "AXChildren" are the items; of an item: "AXTitle", "AXEnabled", "AXPosition" (where
    // it is visible: its place, or the origin while its menu is closed),
    // "AXMenuItemCmdChar" and "AXMenuItemCmdModifiers" (from its accelerator: bits 1
    // Shift, 2 Alt, 4 Super, 8 without Control) and "AXMenuItemMarkChar" (checked).
    // handled is cleared for attributes this does not answer.
    QVariant menuAttribute(const AXElement& element, const QString& attribute, bool* handled);
    // "AXPress": the element's first action ("click"); ActionUnsupported for others.
    AXError performAction(const AXElement& element, const QString& action);

    // The role and subrole the program's conditions compare with, for an AT-SPI role
    // name and whether the element is a password field.
    static QPair<QString, QString> axRoleFor(const QString& atspiRole);

private slots:
    void onStateChanged(const QDBusMessage& message);

private:
    struct Ref
    {
        QString service;
        QString path;
        bool operator==(const Ref&) const = default;
    };
    bool connectBus();
    std::optional<Ref> applicationRef(qint64 pid);
    QList<Ref> children(const Ref& ref);
    quint64 states(const Ref& ref);
    QString roleName(const Ref& ref);
    std::optional<Ref> findFocused(const Ref& app);
    // One call to an element's interface; the reply, or an error message when the app did
    // not answer within the call time-out.
    QDBusMessage call(const Ref& ref, const char* interface, const QString& method, const QVariantList& args = {});
    // A property of an element's interface, as the reply holds it; invalid when unanswered.
    QVariant property(const Ref& ref, const char* interface, const QString& name);
    // The element a reply names ("so"); nothing for AT-SPI's null element.
    static std::optional<Ref> refIn(const QVariant& value);
    std::optional<QRect> extentsOf(const Ref& ref);
    std::optional<Ref> parentOf(const Ref& ref);
    QString nameOf(const Ref& ref);
    std::optional<Ref> childAtPoint(const Ref& ref, const QPoint& point);
    std::optional<Ref> refOf(const AXElement& element) const;
    AXElement uiElement(qint64 pid, const Ref& ref)
    {
        return AXElement{AXElement::Kind::UIElement, pid, elementId(ref)};
    }
    qint64 elementId(const Ref& ref);
    qint64 pidOfService(const QString& service);

    std::unique_ptr<QDBusConnection> m_bus;
    QHash<qint64, Ref> m_appByPid;
    QHash<QString, qint64> m_pidByService;
    QHash<qint64, Ref> m_focusedByPid;
    QHash<qint64, Ref> m_elements; // id -> element
    QHash<QString, qint64> m_idByKey;
    qint64 m_nextElement = 1;
    int m_callTimeoutMs;
    QHash<qint64, qint64> m_hostWindows; // element id -> desktop window

    struct Observer
    {
        qint64 pid = 0;
        std::shared_ptr<AXCallback> callback;
        QList<QPair<AXElement, QString>> registrations;
    };
    std::map<AXObserverId, Observer> m_observers;
    AXObserverId m_nextObserver = 1;
};

} // namespace pvl
