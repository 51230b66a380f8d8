#pragma once
// Switches the main window between its worktables and announces each switch on the message bus.
// Held by the UI thread's service context; the main window fills it.

#include <map>

class CWorktable;

class CWorktableSwitcher {
public:
    CWorktableSwitcher() = default;
    CWorktableSwitcher(const CWorktableSwitcher&) = delete;
    CWorktableSwitcher& operator=(const CWorktableSwitcher&) = delete;

    // The worktable shown by SwitchTo(id); a second registration of an id replaces the first.
    void Register(int id, CWorktable* worktable);
    // Forgets every id of the worktable (and the current one when it is that worktable), for an
    // owner that goes before the service context does.
    void Unregister(CWorktable* worktable);
    CWorktable* Find(int id) const;

    // An unknown id or the current worktable: nothing. Otherwise shows the new worktable, hides the
    // current one, makes the new one current and sends CWorktableMessage {old id or 0, id, 0}.
    void SwitchTo(int id);

    CWorktable* GetCurrent() const { return m_pCurrent; }
    // The id the current worktable was switched to by, 0 before the first switch.
    int GetCurrentId() const { return m_currentId; }

private:
    std::map<int, CWorktable*> m_worktables;
    CWorktable* m_pCurrent = nullptr;
    int m_currentId = 0;
};
