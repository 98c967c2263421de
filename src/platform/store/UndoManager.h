#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace pvl {

// Undo and redo of changes as groups of actions, one group per user action.
//
// A change registers the action that reverses it. Registrations between
// beginUndoGrouping() and endUndoGrouping() form one group; with groupsByEvent (the
// default) a registration outside any group opens one that closes when the main thread's
// event loop next runs queued work, so everything one user action changes is undone in
// one step. Undoing a group runs its actions in reverse order; the actions they register
// in turn form the group that redo runs. At most levelsOfUndo groups are kept (0 = no
// limit); the oldest one goes first.
class UndoManager
{
public:
    using Action = std::function<void()>;

    explicit UndoManager(int levelsOfUndo = 0);
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    int levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(int levels);
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool on) { m_groupsByEvent = on; }

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_groupingLevel; }

    void registerUndo(Action action);
    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    // An open group made by groupsByEvent is closed first; inside an explicit group
    // nothing happens.
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return m_state == State::Undoing; }
    bool isRedoing() const { return m_state == State::Redoing; }

    void removeAllActions();

    int undoCount() const { return int(m_undo.size()); }
    int redoCount() const { return int(m_redo.size()); }

private:
    using Group = std::vector<Action>;
    enum class State
    {
        Normal,
        Undoing,
        Redoing
    };

    void closeEventGroup();
    void pushUndo(Group group);
    void run(std::deque<Group>& from, State state);

    std::deque<Group> m_undo;
    std::deque<Group> m_redo;
    Group m_open; // the group being collected
    Group m_collected; // registrations made while undoing or redoing
    int m_groupingLevel = 0;
    bool m_eventGroupOpen = false; // the outermost open group was made by groupsByEvent
    quint64 m_eventGeneration = 0; // tells a stale close request from the current one
    int m_levels = 0;
    int m_disabled = 0;
    bool m_groupsByEvent = true;
    State m_state = State::Normal;
    std::shared_ptr<bool> m_alive;
};

} // namespace pvl
