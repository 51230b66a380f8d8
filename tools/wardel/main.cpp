// wardel: the watchdog service program. One option per run: -i install, -s start, -p stop,
// -r remove.

#include "wardel_service.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    std::string_view option = argc == 2 ? argv[1] : "";
    CWardelService service;
    if (option == "-i") {
        return service.Install();
    }
    if (option == "-s") {
        return service.Start();
    }
    if (option == "-p") {
        return service.Stop();
    }
    if (option == "-r") {
        return service.Remove();
    }
    std::fprintf(stderr, "usage: wardel -i | -s | -p | -r\n"
                         "  -i  install the watchdog service\n"
                         "  -s  start it\n"
                         "  -p  stop it\n"
                         "  -r  remove it\n");
    return 2;
}
