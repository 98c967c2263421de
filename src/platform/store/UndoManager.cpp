/*
 * Keeps undo and redo stacks of action groups and undoes or redoes a group by calling its actions
 * from last to first. What those actions register meanwhile becomes the group for the opposite
 * stack. Groups are opened by explicit begin and end calls or, when grouping by event, by the
 * first registration, and are then closed by a task posted to the main thread.
 */
#include "platform/store/UndoManager.h"

#include "platform/core/MainThread.h"

#include <QDebug>

namespace pvl {

UndoManager::UndoManager(int levelsOfUndo) : m_levels(qMax(0, levelsOfUndo)), m_alive(std::make_shared<bool>(true)) { }

UndoManager::~UndoManager() = default;

void UndoManager::setLevelsOfUndo(int levels)
{
    m_levels = qMax(0, levels);
    // Drops the oldest groups first; a limit of 0 means no limit.
    while (m_levels > 0 && int(m_undo.size()) > m_levels)
        m_undo.pop_front();
    while (m_levels > 0 && int(m_redo.size()) > m_levels)
        m_redo.pop_front();
}

void UndoManager::beginUndoGrouping()
{
    ++m_groupingLevel;
}

void UndoManager::endUndoGrouping()
{
    if (m_groupingLevel == 0) {
        qWarning() << "endUndoGrouping without beginUndoGrouping";
        return;
    }
    // Only the outermost end stores the group, so nested groups merge into one undo step.
    if (--m_groupingLevel > 0)
        return;
    m_eventGroupOpen = false;
    Group group = std::move(m_open);
    m_open.clear();
    if (!group.empty())
        pushUndo(std::move(group));
}

void UndoManager::closeEventGroup()
{
    if (m_eventGroupOpen && m_groupingLevel == 1)
        endUndoGrouping();
}

void UndoManager::enableUndoRegistration()
{
    if (m_disabled > 0)
        --m_disabled;
}

void UndoManager::registerUndo(Action action)
{
    if (m_disabled > 0)
        return;
    // Comes before the redo stack is cleared, so running an undo keeps the earlier redo steps.
    if (m_state != State::Normal) {
        m_collected.push_back(std::move(action));
        return;
    }
    m_redo.clear();
    if (m_groupingLevel == 0) {
        if (!m_groupsByEvent) {
            pushUndo(Group{std::move(action)});
            return;
        }
        m_groupingLevel = 1;
        m_eventGroupOpen = true;
        // Numbers the event groups. If undo() closes group 1 early and a new registration opens
        // group 2, the task posted for group 1 sees 2 and leaves it alone.
        const quint64 generation = ++m_eventGeneration;
        std::weak_ptr<bool> alive = m_alive;
        m_open.push_back(std::move(action));
        MainThread::post([this, alive, generation] {
            // The alive test must come first: the task may run after the manager is destroyed,
            // when reading a member would be invalid.
            if (!alive.expired() && m_eventGeneration == generation)
                closeEventGroup();
        });
        return;
    }
    m_open.push_back(std::move(action));
}

void UndoManager::pushUndo(Group group)
{
    m_undo.push_back(std::move(group));
    while (m_levels > 0 && int(m_undo.size()) > m_levels)
        m_undo.pop_front();
}

bool UndoManager::canUndo() const
{
    // An open event group counts because undo() closes it before running.
    return !m_undo.empty() || (m_eventGroupOpen && m_groupingLevel == 1 && !m_open.empty());
}

bool UndoManager::canRedo() const
{
    return !m_redo.empty();
}

void UndoManager::run(std::deque<Group>& from, State state)
{
    if (m_state != State::Normal || from.empty())
        return;
    Group group = std::move(from.back());
    from.pop_back();
    m_state = state;
    m_collected.clear();
    // Registered A then B, undo calls B then A and collects their inverses in that order; redo
    // walks those backwards, so A's change is made again before B's.
    for (auto it = group.rbegin(); it != group.rend(); ++it)
        (*it)();
    m_state = State::Normal;
    Group reverse = std::move(m_collected);
    m_collected.clear();
    if (reverse.empty())
        return;
    if (state == State::Undoing)
        m_redo.push_back(std::move(reverse));
    else
        pushUndo(std::move(reverse));
}

void UndoManager::undo()
{
    if (m_groupingLevel > 0) {
        closeEventGroup();
        if (m_groupingLevel > 0) {
            qWarning() << "undo inside an open undo group";
            return;
        }
    }
    run(m_undo, State::Undoing);
}

void UndoManager::redo()
{
    if (m_groupingLevel > 0) {
        qWarning() << "redo inside an open undo group";
        return;
    }
    run(m_redo, State::Redoing);
}

void UndoManager::removeAllActions()
{
    m_undo.clear();
    m_redo.clear();
    m_open.clear();
    // An event group has no caller to end it, so its level is reset here; a group begun explicitly
    // on its own stays open for its matching end.
    if (m_eventGroupOpen) {
        m_eventGroupOpen = false;
        m_groupingLevel = 0;
    }
}

} // namespace pvl
