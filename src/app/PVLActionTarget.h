#pragma once

#include <QHash>
#include <QString>

#include <functional>

// The receiver of named actions sent by menu items and buttons: the application delegate
// and the window controllers answer the actions they implement, named by their selector
// ("restartApp:", "showWindow:"). A menu enables an item only when its target answers
// the item's action.
class PVLActionTarget
{
public:
    virtual ~PVLActionTarget() = default;

    virtual bool answersAction(const QString& action) const = 0;
    // Runs the action; an action the target does not answer does nothing.
    virtual void performAction(const QString& action) = 0;
};

// A target that answers the actions registered with it.
class PVLActionTable : public PVLActionTarget
{
public:
    // Registers (or replaces) an action; a null function removes it.
    void setAction(const QString& action, std::function<void()> run)
    {
        if (run)
            m_actions.insert(action, std::move(run));
        else
            m_actions.remove(action);
    }

    bool answersAction(const QString& action) const override { return m_actions.contains(action); }
    void performAction(const QString& action) override
    {
        // A copy, so that the action may replace or remove itself while it runs.
        const std::function<void()> run = m_actions.value(action);
        if (run)
            run();
    }

private:
    QHash<QString, std::function<void()>> m_actions;
};
