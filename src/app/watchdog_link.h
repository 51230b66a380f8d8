#pragma once
// The program's side of the watchdog service: it publishes itself in the block the watchdog created
// and answers the watchdog's heartbeat by clearing the heartbeat word, from a timer of the thread
// that opened the link (the UI thread) while the link is open.

#include "platform/win/shared_block.h"

#include <QString>

#include <memory>

class QTimer;

class CWatchdogLink {
public:
    // The one link of the process, shared by the local settings, the main window and the heartbeat.
    static CWatchdogLink& GetInstance();

    // How often the open link answers; well inside the watchdog's time-out.
    static constexpr int kAnswerIntervalMs = 1000;

    CWatchdogLink();
    CWatchdogLink(const CWatchdogLink&) = delete;
    CWatchdogLink& operator=(const CWatchdogLink&) = delete;
    ~CWatchdogLink();

    // Opens the watchdog's block and fills it: program path, running 1, process and UI thread ids,
    // the logged-in user's account (at most 63 units), an empty password field and heartbeat 0. 0
    // when the watchdog does not run (nothing is mapped then), 1 when linked.
    int Open();
    // The same with a given account.
    int Open(const QString& account);
    // Writes running 0 and heartbeat 0 and unmaps the block. Harmless when closed.
    void Close();
    // The heartbeat answer: clears the heartbeat word. Does nothing while closed.
    void AnswerHeartbeat();

    bool IsOpen() const { return m_block.IsOpen(); }

    // The executable the watchdog restarts: the program directory's "tessaron".
    static QString ProgramPath();

private:
    CSharedBlock m_block;
    std::unique_ptr<QTimer> m_pAnswerTimer;
};
