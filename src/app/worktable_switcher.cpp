/*
 * Keeps a map from ids to worktables it does not own, and moves the main window from one to
 * another.
 */
#include "app/worktable_switcher.h"

#include "app/message_receiver.h"
#include "ui/worktable.h"

#include <map>

void CWorktableSwitcher::Register(int id, CWorktable* worktable) {
    if (worktable == nullptr)
        return;
    m_worktables[id] = worktable;
}

void CWorktableSwitcher::Unregister(CWorktable* worktable) {
    std::erase_if(m_worktables, [worktable](const auto& entry) { return entry.second == worktable; });
    if (m_pCurrent == worktable) {
        m_pCurrent = nullptr;
        m_currentId = 0;
    }
}

CWorktable* CWorktableSwitcher::Find(int id) const {
    const auto it = m_worktables.find(id);
    return it != m_worktables.end() ? it->second : nullptr;
}

void CWorktableSwitcher::SwitchTo(int id) {
    CWorktable* next = Find(id);
    // Compares worktables, not ids: another id of the current worktable changes nothing, not even
    // m_currentId.
    if (next == nullptr || next == m_pCurrent)
        return;
    next->ShowWindows(1);
    const int oldId = m_currentId;
    if (m_pCurrent != nullptr)
        m_pCurrent->ShowWindows(0);
    m_pCurrent = next;
    m_currentId = id;
    // Sent last, so receivers that ask for the current worktable already get the new one.
    SendBusMessage(CWorktableMessage(this, oldId, id, 0));
}
