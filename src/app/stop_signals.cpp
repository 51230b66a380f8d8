/*
 * Turns asynchronous signals into ordinary calls on the event loop, by way of a flag and a pipe.
 * The pipe, the flag and the saved handlers are global because a signal handler is given no object
 * to work on. The constructor fills them and the destructor undoes that in reverse.
 */
#include "app/stop_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_received = 0;
struct sigaction g_previous[std::size(kSignals)];

void OnSignal(int signal) {
    // The write may change errno while the interrupted code is about to read its own value.
    const int savedErrno = errno;
    g_received = 1;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request; this one may be lost.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = savedErrno;
}

} // namespace

CStopSignals::CStopSignals(std::function<void(int signal)> onStop) : m_onStop(std::move(onStop)) {
    g_received = 0;
    // Non-blocking at both ends: the handler must not hang on a full pipe, and OnReadable's loop
    // ends when the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    // The pipe and notifier come before sigaction, since a signal may arrive as soon as its
    // handler is in place.
    m_pNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CStopSignals::OnReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Calls of the program that the signal interrupts go on.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &g_previous[i]);
        if (kSignals[i] == SIGHUP && g_previous[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(kSignals[i], &action, nullptr);
    }
}

CStopSignals::~CStopSignals() {
    // Without a pipe the constructor replaced no handler, so there is nothing to restore.
    if (g_pipe[0] < 0)
        return;
    // Handlers go back first, so that no signal writes to a descriptor closed below.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_pNotifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

bool CStopSignals::Received() {
    return g_received != 0;
}

void CStopSignals::OnReadable() {
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(g_pipe[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            m_onStop(numbers[i]);
    }
}

void IgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}
