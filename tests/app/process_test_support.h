#pragma once
// For tests that start helper programs: the application object QProcess and event waits need, and a
// bounded run of a program to its exit code.

#include "support/test_child.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <memory>

// Creates the application object unless one exists; the test keeps the returned owner.
inline std::unique_ptr<QCoreApplication> EnsureApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() != nullptr) {
        return nullptr;
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Runs a program to its end; -1 when it crashed or had to be killed after 30 s.
inline int RunProgram(const QString& program, const QStringList& arguments = {}) {
    QProcess process;
    PrepareTestChild(process);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
