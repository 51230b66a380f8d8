// Stands in for the program under the watchdog's eye. "crash": links and ends without unlinking;
// "hang": links and never answers the heartbeat; no argument: links, records its pid in the data
// directory as restarted.pid and answers the heartbeat until SIGTERM.

#include "app/watchdog_link.h"
#include "platform/win/service.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    std::string_view role = argc > 1 ? argv[1] : "";
    sigset_t stop;
    ::sigemptyset(&stop);
    ::sigaddset(&stop, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);

    CWatchdogLink& link = CWatchdogLink::GetInstance();
    if (link.Open(QStringLiteral("probe")) != 1) {
        return 2;
    }
    if (role == "crash") {
        std::_Exit(1);
    }
    if (role == "hang") {
        int signal = 0;
        ::sigwait(&stop, &signal);
        return 0;
    }
    std::string path = GetDataDirectory() + "/restarted.pid";
    {
        std::ofstream file(path + ".tmp");
        file << ::getpid() << '\n';
    }
    std::rename((path + ".tmp").c_str(), path.c_str());
    for (;;) {
        timespec tick{0, 50 * 1000 * 1000};
        if (::sigtimedwait(&stop, nullptr, &tick) == SIGTERM) {
            break;
        }
        link.AnswerHeartbeat();
    }
    link.Close();
    return 0;
}
