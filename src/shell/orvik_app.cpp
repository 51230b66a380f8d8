#include "shell/orvik_app.h"

#include "app/crash_dump.h"
#include "app/exit_hook.h"
#include "app/last_error.h"
#include "app/operate_log.h"
#include "app/single_instance_guard.h"
#include "app/stop_signals.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "audio/sonvex.h"
#include "media/devices/device_manager.h"
#include "media/devices/emap_manager.h"
#include "media/playback/local_record_file_device.h"
#include "media/players/sequence_tour_manager.h"
#include "media/recording/record_manager.h"
#include "platform/corvia/corvia.h"
#include "platform/vidora/vidora.h"
#include "platform/win/message_box.h"
#include "platform/win/service.h"
#include "recfile/writer/tapelo.h"
#include "shell/orvik_dlg.h"
#include "shell/register_super_admin_dlg.h"
#include "shell/user_login_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/volume_control.h"

#include <QApplication>
#include <QStringDecoder>
#include <QTimer>

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// The program starts without texts or skin, so whoever runs it learns why.
void ReportLoadFailure(const QString& failure) {
    if (failure.isEmpty())
        return;
    std::fprintf(stderr, "tessaron: cannot load %s\n", qUtf8Printable(failure));
    qCInfo(lcStartup, "cannot load %s", qUtf8Printable(failure));
}

} // namespace

COrvikApp::COrvikApp(int argc, char** argv) : COrvikApp(argc, argv, TakeCommandLineLogin(argc, argv)) {}

COrvikApp::COrvikApp(int argc, char** argv, CommandLineLogin login) : m_commandLine(std::move(login)) {
    // Qt is given the program name only: the command line is the account and the
    // password, and nothing in it is meant for Qt.
    m_qtArgv[0] = argc > 0 ? argv[0] : const_cast<char*>("tessaron");
}

COrvikApp::~COrvikApp() {
    WipePassword();
}

bool COrvikApp::StopRequested() const {
    return m_stopping || CStopSignals::Received();
}

void COrvikApp::OnStopSignal(int signal) {
    if (m_stopping)
        return;
    m_stopping = true;
    qCInfo(lcStartup, "signal %d: ending", signal);
    constexpr int kMaxTurns = 100;
    EndModalLoops(kMaxTurns);
}

void COrvikApp::EndModalLoops(int turnsLeft) {
    // A nested loop returns before the one below it can end: one level per turn of the event loop.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = dynamic_cast<CBaseDialog*>(modal))
            dialog->EndDialog(IDCANCEL);
        else if (auto* box = qobject_cast<QDialog*>(modal))
            box->reject();
        else
            modal->close();
        if (turnsLeft > 0)
            QTimer::singleShot(0, m_pStopSignals.get(), [this, turnsLeft] { EndModalLoops(turnsLeft - 1); });
        return;
    }
    if (m_pMainWindow != nullptr)
        m_pMainWindow->EndDialog(IDCANCEL);
}

namespace {

// The password's bytes (UTF-8, the locale's encoding here), decoded straight into the string that
// keeps them: QString::fromLocal8Bit, and the system decoder, go through a temporary string that
// they free unwiped.
QString DecodePassword(const char* bytes, size_t length) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QByteArrayView input(bytes, static_cast<qsizetype>(length));
    QString password(decoder.requiredSpace(input.size()), Qt::Uninitialized);
    const QChar* end = decoder.appendToBuffer(password.data(), input);
    password.resize(end - password.constData());
    return password;
}

// Longer than any password the dialogs accept (20 characters of up to 4 bytes each).
constexpr size_t kMaxPasswordLineBytes = 1024;

// One line of input without its line ending; a terminal does not echo it. Read byte by byte with
// read(2) into a buffer of ours, wiped before it goes: a stdio stream would keep the line in a buffer
// of its own for the life of the process, and reading ahead would take input beyond the line. A
// line too long for the buffer gives an empty password, which no login accepts.
QString ReadPasswordLine(int fd) {
    termios saved{};
    const bool terminal = ::isatty(fd) != 0 && ::tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &silent);
        std::fputs("Password: ", stderr);
    }
    char line[kMaxPasswordLineBytes];
    size_t length = 0;
    bool tooLong = false;
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == '\n')
            break;
        if (length < sizeof line)
            line[length++] = byte;
        else
            tooLong = true;
        sodium_memzero(&byte, sizeof byte);
    }
    if (terminal) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    while (length > 0 && line[length - 1] == '\r')
        --length;
    QString password;
    if (!tooLong && length > 0)
        password = DecodePassword(line, length);
    sodium_memzero(line, sizeof line);
    return password;
}

} // namespace

COrvikApp::CommandLineLogin COrvikApp::TakeCommandLineLogin(int argc, char** argv, int passwordInput) {
    CommandLineLogin login;
    if (argc < 3 || argv[1] == nullptr || argv[2] == nullptr || argv[1][0] == '\0' || argv[2][0] == '\0')
        return login;
    login.given = true;
    login.account = QString::fromLocal8Bit(argv[1]);
    if (std::strcmp(argv[2], "-") == 0) {
        login.password = ReadPasswordLine(passwordInput);
        return login;
    }
    login.password = DecodePassword(argv[2], std::strlen(argv[2]));
    // The argument strings are the memory the kernel shows as
    // /proc/<pid>/cmdline.
    std::memset(argv[2], 0, std::strlen(argv[2]));
    return login;
}

void COrvikApp::WipePassword() {
    m_commandLine.password.fill(QChar(0));
    m_commandLine.password.clear();
}

void COrvikApp::Fail(const QString& message) {
    AfxMessageBox(message);
    m_exitCode = kExitFailed;
}

BOOL COrvikApp::InitInstance() {
    // Before anything is written: a file that reaches the size limit ends a recording, as a full disk
    // does, not the program.
    IgnoreFileSizeSignal();
    // 1. Crash dumps go to the data directory.
    CCrashDumpFilter::Install(GetDataDirectory());

    // 2. The UI thread's service context.
    m_pContextHolder = std::make_unique<CThreadContextHolder>();
    CThreadContext::Install(*m_pContextHolder);

    // The widget application comes before the guard, whose activation request
    // travels through the event loop. It is never destroyed: process-wide objects
    // holding Qt resources end after it would.
    if (QApplication::instance() == nullptr)
        m_pApplication = new QApplication(m_qtArgc, m_qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    SetMessageBoxTitle(QString::fromLatin1(kProgramDisplayName));
    // The settings' microphone level has waited for an event loop to hear the mixer.
    CMixerNotifier::StartNotifications();
    // From here on SIGTERM, SIGINT and SIGHUP end the program the way closing the main window does.
    m_pStopSignals = std::make_unique<CStopSignals>([this](int signal) { OnStopSignal(signal); });
    // And so does an exit() inside Qt or a library (the X plugin's, when the display connection
    // breaks), before any object of the process is destroyed.
    CExitHook::Arm([this] { EndInOrder(); }, kExitForced);

    // 3. A second instance asks the first to come forward and ends.
    CSingleInstanceGuard& guard = CSingleInstanceGuard::GetInstance();
    if (guard.OpenInstanceGuard() && guard.IsSecondInstance()) {
        qCInfo(lcStartup, "second instance: the first one was asked to come forward");
        return FALSE;
    }

    // 4 to 7. The libraries; their failures show when they are used.
    CORVIA_Initialize();
    // Seconds in Config.ini; a value too large for milliseconds waits as long as the library can.
    const long long timeoutMs = 1000LL * CSystemSettings::GetInstance().m_networkTimeout;
    CORVIA_SetNetworkTimeout(
        static_cast<int>(std::min<long long>(timeoutMs, std::numeric_limits<int>::max())));
    // The library refuses addresses beyond loopback and keeps its own list then; so does the program.
    const QString& searchAddresses = CSystemSettings::GetInstance().m_lanSearchAddresses;
    if (!searchAddresses.isEmpty() && CORVIA_SetSearchAddresses(searchAddresses.toUtf8().constData()) != 0)
        qCWarning(lcStartup, "LanSearchAddresses refused: only 127.0.0.0/8 addresses are searched");
    InitializeVidora();
    Tapelo_init();
    InitializeSonvex();
    qCInfo(lcStartup, "libraries started");

    // 8. Texts and skin.
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    appearance.LoadLanguages(QStringLiteral("Language.so"));
    ReportLoadFailure(appearance.GetLoadFailure());
    appearance.ApplyLanguage();
    appearance.LoadSkin(QStringLiteral("Skin.so"));
    ReportLoadFailure(appearance.GetLoadFailure());

    // 9. Timers of the objects that are not windows.
    if (!m_pContextHolder->context->GetTimerService().Create())
        AfxMessageBox(QStringLiteral("start timer service failed!"));

    // 10. The users. A table that cannot be read ends the start: registering a
    // first user over it would put a second super administrator beside the stored
    // accounts.
    if (!CUserManager::GetInstance().LoadUsers()) {
        qCInfo(lcStartup, "users could not be read");
        Fail(GetLastErrorText());
        return FALSE;
    }

    // 11 and 12.
    if (!LogIn())
        return FALSE;
    const QString account = CUserManager::GetInstance().GetCurrentUser()->m_account;
    qCInfo(lcStartup, "logged in");

    // 13.
    COperateLogWriter::GetInstance().WriteOperateLog(nullptr, nullptr,
                                                     AppText("ID_string_log_user_login_success"), account);

    // 14.
    if (!LoadModel())
        return FALSE;
    // Before the main window: recordings a crash cut off are recovered on a worker meanwhile.
    CRecordManager::GetInstance();
    m_runAccount = account;
    m_runOpen = true;

    // 15. The main window finishes the start itself (worktables, device logins,
    // monitors).
    if (!StopRequested()) {
        auto mainWindow = std::make_unique<COrvikDlg>();
        m_pMainWindow = mainWindow.get();
        qCInfo(lcStartup, "main window");
        mainWindow->DoModal();
        m_pMainWindow = nullptr;
    }
    qCInfo(lcStartup, "main window closed");

    // 16.
    EndRun();

    // 17.
    return FALSE;
}

void COrvikApp::EndRun() {
    if (!m_runOpen)
        return;
    m_runOpen = false;
    // Every record file is closed and finished while its device and the UI services live.
    CRecordManager::DestroyInstance();
    CDeviceManager::GetInstance().LogoutAllAndClear();
    COperateLogWriter::GetInstance().WriteOperateLog(nullptr, nullptr, AppText("ID_string_log_user_exit"),
                                                     m_runAccount);
}

bool COrvikApp::LogIn() {
    CUserManager& users = CUserManager::GetInstance();
    if (users.GetUsers().empty()) {
        qCInfo(lcStartup, "first run: registering the super administrator");
        WipePassword();
        CRegisterSuperAdminDlg dialog;
        dialog.DoModal();
    } else if (m_commandLine.given) {
        qCInfo(lcStartup, "command-line login");
        const int result =
            users.Login(m_commandLine.account, m_commandLine.password, users.CurrentUserSlot());
        WipePassword();
        if (result != CUserManager::LOGIN_OK) {
            qCInfo(lcStartup, "command-line login refused");
            Fail(GetLastErrorText());
            return false;
        }
    } else {
        qCInfo(lcStartup, "login dialog");
        CUserLoginDlg dialog;
        dialog.DoModal();
    }
    if (users.GetCurrentUser() == nullptr) {
        qCInfo(lcStartup, "nobody logged in");
        return false;
    }
    return true;
}

bool COrvikApp::LoadModel() {
    // The e-maps come first: each channel joins its map's node when the device
    // manager builds it.
    if (!CEMapManager::GetInstance().LoadFromDatabase()) {
        qCInfo(lcStartup, "e-maps could not be read");
        Fail(GetLastErrorText());
        return false;
    }
    if (!CDeviceManager::GetInstance().LoadAll()) {
        qCInfo(lcStartup, "devices could not be read");
        Fail(GetLastErrorText());
        return false;
    }
    if (!CSequenceTourManager::GetInstance().LoadTours()) {
        qCInfo(lcStartup, "tours could not be read");
        Fail(GetLastErrorText());
        return false;
    }
    return true;
}

int COrvikApp::ExitInstance() {
    // Through the hook while it is armed, so that an exit() inside the end does not start it again.
    if (!CExitHook::End())
        EndInOrder();
    return m_exitCode;
}

void COrvikApp::EndInOrder() {
    // An exit() while the main window runs ends the run here.
    EndRun();
    // Unsubscribed and gone whatever step the start ended at.
    CRecordManager::DestroyInstance();
    // Devices that a start failing after their load left behind go now, while what their logout
    // uses lives, not with the device manager's static object.
    CDeviceManager::GetInstance().LogoutAllAndClear();
    // Its streams' readers stop while the async event registry still lives.
    CLocalRecordFileDevice::DestroyInstance();
    if (CThreadContext* context = CThreadContext::GetCurrent())
        context->GetTimerService().Destroy();
    // Each stop call accepts a library that never started (a second instance ends
    // before they do).
    CMixerNotifier::StopNotifications();
    UninitializeSonvex();
    UninitializeVidora();
    CORVIA_Uninitialize();
    if (m_pContextHolder != nullptr) {
        CThreadContext::Uninstall(*m_pContextHolder);
        m_pContextHolder.reset();
    }
    // A signal from here on ends the process at once.
    m_pStopSignals.reset();
    // Last: a next start may begin once this one has ended.
    CSingleInstanceGuard::GetInstance().CloseInstanceGuard();
}
