#pragma once
// The application: the whole run of the program, from process start to exit. InitInstance prepares
// the process, keeps a second instance out, starts the libraries, logs a user in, runs the main
// window until it closes and returns FALSE; ExitInstance then undoes the start in reverse and gives
// the process's exit code.

#include "app/startup_log.h"
#include "app/thread_context.h"
#include "platform/win/types.h"

#include <QString>

#include <unistd.h>
#include <memory>

class CStopSignals;
class COrvikDlg;
class QApplication;

// The program's name as its users read it, the same in every language: the main window's caption
// and the title of the message boxes.
inline constexpr char kProgramDisplayName[] = "Tessaron";

// The start-up steps, one line each; off unless enabled with
// QT_LOGGING_RULES="tessaron.startup.info=true". Never carries a password.
class COrvikApp {
public:
    // The exit codes: a normal end (also a second instance and a cancelled login), a start that
    // failed (refused login, unreadable users, e-maps, devices or tours), and an end forced by an
    // exit() inside Qt or a library (a lost display connection), after the program ended in order.
    enum { kExitNormal = 0, kExitFailed = 1, kExitForced = 2 };

    // The account and password of a command line of at least two words (the further ones are
    // ignored); given is false otherwise.
    struct CommandLineLogin {
        bool given = false;
        QString account;
        QString password;
    };

    // Reads the command line at once and wipes the password from the process's visible arguments.
    COrvikApp(int argc, char** argv);
    // With the login main has already taken from the command line.
    COrvikApp(int argc, char** argv, CommandLineLogin login);
    ~COrvikApp();
    COrvikApp(const COrvikApp&) = delete;
    COrvikApp& operator=(const COrvikApp&) = delete;

    BOOL InitInstance();
    // The end in order, then the process's exit code.
    int ExitInstance();

    // Takes account and password from argv[1] and argv[2] and overwrites argv[2] in place, so that
    // other users no longer read the password in the process's arguments. A password of "-" is
    // read as one line from the descriptor passwordInput instead (without echo from a terminal), so
    // that it never appears among the arguments at all; nothing after that line is read.
    static CommandLineLogin TakeCommandLineLogin(int argc, char** argv, int passwordInput = STDIN_FILENO);

private:
    // Step 11 and 12: registration, command-line login or the login dialog; false when nobody is
    // logged in afterwards.
    bool LogIn();
    // Step 14: e-maps, devices and tours; false after the first failure has been shown.
    bool LoadModel();
    void Fail(const QString& message);
    void WipePassword();
    // SIGTERM, SIGINT or SIGHUP: the modal windows are cancelled and the main window ends without the
    // exit question, so the start-up's own shut-down follows.
    void OnStopSignal(int signal);
    // The program's one end, whatever ends it: the run's end (below), then the libraries and
    // services in reverse order of their start, the single-instance guard last. Runs through the
    // exit hook, so an exit() inside Qt or a library ends the program the same way; it neither runs
    // an event loop nor touches the display. Ending twice is harmless.
    void EndInOrder();
    // Step 16, once, for a run whose devices were loaded: every record file closed and
    // finished, every device logged out and gone, the exit logged.
    void EndRun();
    void EndModalLoops(int turnsLeft);
    bool StopRequested() const;

    CommandLineLogin m_commandLine;
    int m_qtArgc = 1;
    char* m_qtArgv[2] = {nullptr, nullptr};
    QApplication* m_pApplication = nullptr;
    std::unique_ptr<CThreadContextHolder> m_pContextHolder;
    std::unique_ptr<CStopSignals> m_pStopSignals;
    COrvikDlg* m_pMainWindow = nullptr;
    bool m_stopping = false;
    // The account of a run whose devices were loaded, until EndRun has started.
    QString m_runAccount;
    bool m_runOpen = false;
    int m_exitCode = kExitNormal;
};
