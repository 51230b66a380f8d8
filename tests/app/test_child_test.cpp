// A test's children end with it: a stand-in test process killed with SIGKILL leaves neither the
// program it started nor the copy of itself it forked running.

#include "process_test_support.h"
#include "support/test_child.h"
#include "support/thread_sanitizer.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/types.h>

namespace {

// The state letter and start time of a process from /proc; empty when there is no such process.
std::string ProcessIdentity(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::string stat = file.readAll().toStdString();
    // Fields after the command, which is in parentheses and may hold spaces: state is the first,
    // the start time the twentieth.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field, state, start;
    for (int i = 1; i <= 20 && rest >> field; ++i) {
        if (i == 1)
            state = field;
        if (i == 20)
            start = field;
    }
    return state + " " + start;
}

// Gone, a zombie nobody has reaped yet, or its pid taken by another process.
bool Ended(pid_t pid, const std::string& identity) {
    const std::string now = ProcessIdentity(pid);
    if (now.empty() || now[0] == 'Z' || now[0] == 'X')
        return true;
    return now.substr(now.find(' ')) != identity.substr(identity.find(' '));
}

TEST(TestChild, ChildrenOfAParentKilledWithSigkillEnd) {
    SKIP_IF_QPROCESS_UNSUPPORTED();
    auto app = EnsureApplication();
    QProcess parent;
    PrepareTestChild(parent);
    parent.start(QCoreApplication::applicationDirPath() + QStringLiteral("/test_child_probe"));
    ASSERT_TRUE(parent.waitForStarted());
    QByteArray line;
    while (!line.contains('\n') && parent.waitForReadyRead(30000))
        line += parent.readAllStandardOutput();
    long long program = 0, copy = 0;
    ASSERT_EQ(2, std::sscanf(line.constData(), "children %lld %lld", &program, &copy)) << line.toStdString();
    const std::string programIdentity = ProcessIdentity(static_cast<pid_t>(program));
    const std::string copyIdentity = ProcessIdentity(static_cast<pid_t>(copy));
    ASSERT_FALSE(programIdentity.empty());
    ASSERT_FALSE(copyIdentity.empty());

    ::kill(static_cast<pid_t>(parent.processId()), SIGKILL);
    ASSERT_TRUE(parent.waitForFinished(30000));
    const struct {
        pid_t pid;
        std::string identity;
        const char* what;
    } children[] = {{static_cast<pid_t>(program), programIdentity, "the program the killed parent started"},
                    {static_cast<pid_t>(copy), copyIdentity, "the copy the killed parent forked"}};
    for (const auto& child : children) {
        EXPECT_TRUE(WaitUntil([&] { return Ended(child.pid, child.identity); }, 10000))
            << child.what << " still runs";
        // A failure leaves nothing behind either.
        if (!Ended(child.pid, child.identity))
            ::kill(child.pid, SIGKILL);
    }
}

} // namespace
