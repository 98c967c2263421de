#pragma once

#include "platform/desktop/Accessibility.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPair>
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
// elements where no event told it yet.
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
    // AXFocusedUIElement of an application; AXRole and AXSubrole of an element.
    QVariant attributeValue(const AXElement& element, const QString& attribute);
    AXObserverId createObserver(qint64 pid, AXCallback callback);
    void destroyObserver(AXObserverId observer);
    AXError addNotification(AXObserverId observer, const AXElement& element, const QString& notification);
    AXError removeNotification(AXObserverId observer, const AXElement& element, const QString& notification);
    // Calls the observers registered for the notification on the element.
    void deliver(const AXElement& element, const QString& notification);

    // The element's role as AT-SPI names it ("push button", "text"); empty when gone.
    QString atspiRoleName(const AXElement& element);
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
    qint64 elementId(const Ref& ref);
    qint64 pidOfService(const QString& service);

    std::unique_ptr<QDBusConnection> m_bus;
    QHash<qint64, Ref> m_appByPid;
    QHash<QString, qint64> m_pidByService;
    QHash<qint64, Ref> m_focusedByPid;
    QHash<qint64, Ref> m_elements; // id -> element
    QHash<QString, qint64> m_idByKey;
    qint64 m_nextElement = 1;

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
