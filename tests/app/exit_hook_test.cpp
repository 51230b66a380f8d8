// An exit() from anywhere ends a program that armed the exit hook through its one end, once, before
// any static object is destroyed, with the armed exit code; a normal end leaves exit() as it was.

#include "platform/win/service.h"
#include "support/test_child.h"
#include "support/thread_sanitizer.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace exit_hook {

TEST(ExitHookTest, EveryExitRunsTheEndOnceBeforeStaticObjectsGo) {
    SKIP_IF_QPROCESS_UNSUPPORTED();
    const struct {
        const char* mode;
        int exitCode;
        const char* output;
    } cases[] = {
        {"ui", 3, "end: early alive, late alive\n"},
        // Handed over to the armed thread, whose end then ends the process. exit() on that other
        // thread has destroyed the static objects built after the hook was armed.
        {"worker", 3, "late destroyed\nend: early alive, late gone\n"},
        // The end is not started again, and nothing is destroyed under it.
        {"nested", 3, "end: early alive, late alive\n"},
        // The end ran before main returned; the static objects then go as usual.
        {"normal", 0, "end: early alive, late alive\nlate destroyed\nearly destroyed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QProcess probe;
        PrepareTestChild(probe);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QString::fromStdString(GetProgramDirectory()) + "/exit_hook_probe",
                    {QString::fromLatin1(c.mode)});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(QProcess::NormalExit, probe.exitStatus());
        EXPECT_EQ(c.exitCode, probe.exitCode());
        EXPECT_EQ(QByteArray(c.output), probe.readAllStandardOutput());
    }
}

} // namespace exit_hook
