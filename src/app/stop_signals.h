#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal that started the program closed) as a request to end the
// program in order. The handler only writes the signal's number into a pipe, which is all a handler
// may safely do; a notifier reads it on the thread that created the object and calls the stop routine
// from its event loop. SIGQUIT keeps its default: a core dump asked for.

#include <QObject>

#include <functional>

class QSocketNotifier;

class CStopSignals : public QObject {
public:
    // Installs the handlers; onStop runs on the creating thread's event loop, once for each signal.
    // A SIGHUP ignored at start stays ignored: whoever started the program so (nohup) wants it to
    // outlive its terminal. One object at a time.
    explicit CStopSignals(std::function<void(int signal)> onStop);
    // Puts back the handlers that were there before.
    ~CStopSignals() override;
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // A stop signal has arrived, whether or not an event loop has delivered it yet.
    static bool Received();

private:
    void OnReadable();

    std::function<void(int)> m_onStop;
    QSocketNotifier* m_pNotifier = nullptr;
};

// For the rest of the process: a write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG, as
// one on a full disk fails, instead of SIGXFSZ ending the process at once with a core dump.
void IgnoreFileSizeSignal();
