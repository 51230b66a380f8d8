// corvia-devsim: simulated IP cameras, DVS, DVRs and NVRs on loopback addresses.
#include "tools/devsim/devsim_server.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::vector<devsim::DevSimDeviceConfig> configs;
    std::string error;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last, without its value, fails this test and ends in the usage text with
        // status 2.
        if ((arg == "--device" || arg == "--config") && i + 1 < argc) {
            bool ok;
            if (arg == "--device") {
                configs.emplace_back();
                ok = devsim::ParseDeviceSpec(argv[++i], configs.back(), &error);
            } else {
                ok = devsim::ParseConfigFile(argv[++i], configs, &error);
            }
            if (!ok) {
                fprintf(stderr, "corvia-devsim: %s\n", error.c_str());
                return 2;
            }
        } else {
            fputs(devsim::DevSimUsage(), arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }
    if (configs.empty()) {
        fputs(devsim::DevSimUsage(), stderr);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked so that sigwait below takes the signals; delivered to a thread that had them open,
    // either would end the process before server.Stop().
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // threads started below inherit the mask

    devsim::CDevSimServer server;
    for (const auto& c : configs) {
        if (c.accounts.empty())
            fprintf(stderr, "corvia-devsim: warning: device at %s has no account; nobody can log in\n",
                    c.address.c_str());
        devsim::CSimDevice* d = server.AddDevice(c, &error);
        if (!d) {
            fprintf(stderr, "corvia-devsim: %s\n", error.c_str());
            // Leaving main destroys the server, which stops the devices already started.
            return 1;
        }
        // The ports come from the device, not from its configuration, where 0 asks for any free
        // one.
        printf("device type %d at %s message port %u stream port %u search port %u\n", c.type,
               c.address.c_str(), d->MessagePort(), d->StreamPort(), d->SearchPort());
    }
    // Into a pipe or file stdout is buffered, and sigwait may block for long: unflushed, the ports
    // would not reach a program waiting to read them.
    fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    server.Stop();
    return 0;
}
