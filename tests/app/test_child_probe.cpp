// Stands for a test process that has started children: with no argument it starts a copy of itself
// through QProcess and forks another, both bound to it as tests bind their children, prints
// "children PID PID" and waits to be killed. With "wait" it only waits.

#include "support/test_child.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        for (;;)
            ::pause();
    }
    QCoreApplication app(argc, argv);
    QProcess program;
    PrepareTestChild(program);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("wait")});
    if (!program.waitForStarted())
        return 2;
    const pid_t parent = ::getpid();
    const pid_t copy = ::fork();
    if (copy < 0)
        return 2;
    if (copy == 0) {
        EndWithParent(parent);
        for (;;)
            ::pause();
    }
    std::printf("children %lld %lld\n", static_cast<long long>(program.processId()),
                static_cast<long long>(copy));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
