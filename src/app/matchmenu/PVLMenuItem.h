#pragma once

#include <QImage>
#include <QString>
#include <QVariant>

class PVLMenuItem;

// Receives the choice of a multiple-match menu (the trigger dispatcher).
class PVLMenuTarget
{
public:
    virtual ~PVLMenuTarget() = default;

    // Runs the chosen entry's represented object (the trigger row).
    virtual void performMenuAction(const PVLMenuItem& sender) = 0;
};

// One entry of a multiple-match menu.
class PVLMenuItem
{
public:
    // The message sent to the target with the chosen entry.
    using Action = void (PVLMenuTarget::*)(const PVLMenuItem&);

    PVLMenuItem() = default;
    PVLMenuItem(const QString& title, PVLMenuTarget* target, Action action, const QVariant& representedObject)
        : title(title), target(target), action(action), representedObject(representedObject)
    { }

    // Sends the action to the target (nothing without a target or action).
    void send() const
    {
        if (target && action)
            (target->*action)(*this);
    }

    QString title;
    PVLMenuTarget* target = nullptr; // not owned
    Action action = nullptr;
    QVariant representedObject; // the trigger row to run
    QImage icon; // optional, shown left of the title in the panel
};
