// A program that arms the exit hook and is then ended by an exit() of the kind the test names:
//   exit_hook_probe ui|worker|nested|normal
// ui: exit(1) from the event loop of the armed thread; worker: exit(1) from another thread while the
// armed thread runs its event loop; nested: the end itself calls exit(1); normal: the end runs
// through End and main returns 0. The end prints whether two static objects are still alive, one
// built before the hook was armed and one after; each static object prints its name when destroyed.

#include "app/exit_hook.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int kForcedExitCode = 3;

struct StaticObject {
    const char* name;
    bool alive = true;
    ~StaticObject() {
        alive = false;
        std::printf("%s destroyed\n", name);
        std::fflush(stdout);
    }
};

StaticObject& Early() {
    static StaticObject object{"early"};
    return object;
}

StaticObject& Late() {
    static StaticObject object{"late"};
    return object;
}

const char* State(const StaticObject& object) {
    return object.alive ? "alive" : "gone";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 64;
    const char* mode = argv[1];
    QCoreApplication app(argc, argv);
    Early();
    CExitHook::Arm(
        [mode] {
            std::printf("end: early %s, late %s\n", State(Early()), State(Late()));
            std::fflush(stdout);
            if (std::strcmp(mode, "nested") == 0)
                std::exit(1);
        },
        kForcedExitCode);
    Late();
    if (std::strcmp(mode, "normal") == 0) {
        CExitHook::End();
        return 0;
    }
    std::thread worker;
    QTimer::singleShot(0, &app, [&] {
        if (std::strcmp(mode, "worker") == 0)
            worker = std::thread([] { std::exit(1); });
        else
            std::exit(1);
    });
    app.exec();
    // Not reached: the process ends inside exit().
    worker.join();
    return 0;
}
