#pragma once
// Switches the main window between its worktables and announces each switch on the message bus.
// Held by the UI thread's service context; the main window fills it.

class CWorktableSwitcher {
public:
    CWorktableSwitcher() = default;
    CWorktableSwitcher(const CWorktableSwitcher&) = delete;
    CWorktableSwitcher& operator=(const CWorktableSwitcher&) = delete;
};
