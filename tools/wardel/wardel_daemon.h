#pragma once
// The watchdog daemon: creates the shared block, raises the heartbeat word and restarts the program
// when a linked program stops answering or dies without unlinking.

#include "platform/win/shared_block.h"

#include <chrono>
#include <optional>
#include <string>

class CWardelDaemon {
public:
    struct Options {
        std::string recordPath; // the service record, which gets the daemon's pid
        std::string dataDirectory;
        std::string program;     // the only executable ever restarted
        std::string selfProgram; // this watchdog's own executable
        std::chrono::milliseconds heartbeatInterval{2000};
        std::chrono::milliseconds heartbeatTimeout{30000};
        // A process the daemon ends with, and the programs it restarts with the daemon; 0: none
        // (a user's daemon outlives whoever started it).
        int endWith = 0;
    };

    explicit CWardelDaemon(Options options);

    // The lock a running daemon holds beside its service record.
    static std::string LockPath(const std::string& recordPath);

    // Runs in the detached daemon process until SIGTERM, SIGINT or SIGHUP, until its service
    // record disappears, or until the process it ends with has ended. Writes '1' to `readyFd`
    // once the block exists and the pid is recorded ('0' on failure) and closes it. Returns the
    // process exit code.
    int Run(int readyFd);

private:
    bool Start();
    void Finish();
    void Tick(std::chrono::steady_clock::time_point now);
    void Restart();
    void KillProgram(int pid);
    void ReapChildren();
    bool EndWithHasEnded() const;

    Options m_options;
    int m_endWithFd = -1; // a pidfd of Options::endWith
    CSharedBlock m_block;
    std::optional<std::chrono::steady_clock::time_point> m_raisedAt;
};
