#pragma once
// SIGTERM and SIGINT as a request to end the program in order. The handler only writes the signal's
// number into a pipe, which is all a handler may safely do; a notifier reads it on the thread that
// created the object and calls the stop routine from its event loop.

#include <QObject>

#include <functional>

class QSocketNotifier;

class CStopSignals : public QObject {
public:
    // Installs the handlers; onStop runs on the creating thread's event loop, once for each signal.
    // One object at a time.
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
