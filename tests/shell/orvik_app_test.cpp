// The tessaron program from start to exit, run as a real process on a fresh data directory (the
// test's own), with the start-up steps traced on its error output.

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/single_instance_guard.h"
#include "app/user_manager.h"
#include "media/devices/device_manager.h"
#include "media/devices/emap_manager.h"
#include "platform/win/message_box.h"
#include "platform/win/profile.h"
#include "platform/win/service.h"
#include "process_test_support.h"
#include "shell/orvik_app.h"
#include "shell/orvik_dlg.h"
#include "ui/appearance_manager.h"
#include "support/wait_until.h"
#include "support/test_child.h"
#include "support/thread_sanitizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char kAccount[] = "admin";
const char kPassword[] = "Quartz-7-secret";

class OrvikAppTest : public ::testing::Test {
protected:
    // Every case starts the program through QProcess.
    void SetUp() override {
        SKIP_IF_QPROCESS_UNSUPPORTED();
        m_app = EnsureApplication();
    }

    void TearDown() override {
        if (m_program != nullptr && m_program->state() != QProcess::NotRunning) {
            m_program->kill();
            m_program->waitForFinished();
        }
    }

    static void AddSuperAdmin(const QString& password = kPassword) {
        ASSERT_TRUE(CUserManager::GetInstance().LoadUsers());
        ASSERT_TRUE(CUserManager::GetInstance().RegisterSuperAdmin(kAccount, password))
            << GetLastErrorText().toStdString();
    }

    static void Execute(const QString& statement) {
        QSqlQuery rs;
        ASSERT_TRUE(CConfigDatabase::GetInstance().Execute(statement, rs))
            << GetLastErrorText().toStdString();
    }

    // Starts the program (the built one unless another path is given); changes are added to the
    // test's environment; inChild runs in the child before the program does.
    void Start(const QStringList& arguments, const QProcessEnvironment& changes = {}, QString program = {},
               std::function<void()> inChild = {}) {
        if (program.isEmpty())
            program = QString::fromStdString(GetProgramDirectory()) + "/tessaron";
        m_program = std::make_unique<QProcess>();
        PrepareTestChild(*m_program, std::move(inChild));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LOGGING_RULES", "tessaron.startup.info=true");
        for (const QString& name : changes.keys())
            environment.insert(name, changes.value(name));
        m_program->setProcessEnvironment(environment);
        m_program->setProcessChannelMode(QProcess::MergedChannels);
        m_program->start(program, arguments);
        ASSERT_TRUE(m_program->waitForStarted());
    }

    // Everything the program printed so far.
    QString Output() {
        m_output += QString::fromUtf8(m_program->readAll());
        return m_output;
    }

    bool WaitForOutput(const QString& text) {
        return WaitUntil(
                   [&] { return Output().contains(text) || m_program->state() == QProcess::NotRunning; },
                   60000) &&
               Output().contains(text);
    }

    // The program's exit code, -1 when it crashed or did not end in time.
    int WaitForExit() {
        if (!m_program->waitForFinished(60000))
            return -1;
        Output();
        return m_program->exitStatus() == QProcess::NormalExit ? m_program->exitCode() : -1;
    }

    QByteArray VisibleArguments() {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(m_program->processId()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QCoreApplication> m_app;
    std::unique_ptr<QProcess> m_program;
    QString m_output;
};

TEST(CommandLineLoginTest, TakesTwoWordsAndWipesThePasswordOrReadsItFromInput) {
    struct Case {
        std::vector<std::string> arguments; // after the program name
        std::string input;                  // standard input
        bool given;
        const char* account;
        const char* password;
        std::string rest; // what stays unread on standard input
    };
    const std::string tooLong(2000, 'p');
    const Case cases[] = {
        {{}, "", false, "", "", ""},
        {{"admin"}, "pw\n", false, "", "", "pw\n"},
        {{"admin", "pw"}, "", true, "admin", "pw", ""},
        {{"admin", "pw", "more"}, "", true, "admin", "pw", ""},
        {{"", "pw"}, "", false, "", "", ""},
        // "-": one line of standard input, whatever its line ending.
        {{"admin", "-"}, "s3cret pw\n", true, "admin", "s3cret pw", ""},
        {{"admin", "-"}, "s3cret\r\nsecond line\n", true, "admin", "s3cret", "second line\n"},
        {{"admin", "-"}, "s3cret", true, "admin", "s3cret", ""},
        {{"admin", "-"}, "", true, "admin", "", ""},
        // Longer than any password: refused whole, never cut to a shorter one.
        {{"admin", "-"}, tooLong + "\nnext\n", true, "admin", "", "next\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage{"tessaron"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(storage.size());
        int in[2];
        ASSERT_EQ(0, ::pipe(in));
        ASSERT_EQ(static_cast<ssize_t>(c.input.size()), ::write(in[1], c.input.data(), c.input.size()));
        ::close(in[1]);
        const COrvikApp::CommandLineLogin login = COrvikApp::TakeCommandLineLogin(argc, argv.data(), in[0]);
        char rest[64] = {};
        const ssize_t restSize = ::read(in[0], rest, sizeof rest);
        ::close(in[0]);
        SCOPED_TRACE(argc);
        SCOPED_TRACE(c.input);
        EXPECT_EQ(c.given, login.given);
        EXPECT_EQ(QString::fromLatin1(c.account), login.account);
        EXPECT_EQ(QString::fromLatin1(c.password), login.password);
        // Input after the password's line is left for others.
        EXPECT_EQ(std::string(c.rest),
                  std::string(rest, static_cast<size_t>(std::max<ssize_t>(restSize, 0))));
        if (c.given && c.arguments[1] != "-") {
            EXPECT_EQ(std::string(2, '\0'), std::string(argv[2], 2)) << "the password stays readable";
            EXPECT_STREQ("admin", argv[1]);
        }
    }
}

TEST_F(OrvikAppTest, AFreshDataDirectoryRegistersTheSuperAdministratorEvenWithACommandLine) {
    Start({kAccount, kPassword});
    ASSERT_TRUE(WaitForOutput("first run: registering the super administrator")) << Output().toStdString();
    EXPECT_TRUE(Output().contains("libraries started"));
    EXPECT_FALSE(Output().contains("command-line login"));
    // The dialog waits for its user; by now nobody can read the password off the process.
    const QByteArray arguments = VisibleArguments();
    ASSERT_TRUE(arguments.contains(kAccount));
    EXPECT_FALSE(arguments.contains(kPassword));
    EXPECT_FALSE(arguments.contains("Quartz"));
}

TEST_F(OrvikAppTest, ACommandLineLoginRunsTheMainWindowWithThePasswordOutOfSight) {
    AddSuperAdmin();
    Start({kAccount, kPassword});
    ASSERT_TRUE(WaitForOutput("tessaron.startup: main window\n")) << Output().toStdString();
    EXPECT_TRUE(Output().contains("command-line login"));
    EXPECT_EQ(QProcess::Running, m_program->state());
    const QByteArray arguments = VisibleArguments();
    ASSERT_TRUE(arguments.contains(kAccount));
    EXPECT_FALSE(arguments.contains(kPassword));
    EXPECT_FALSE(Output().contains(kPassword));
}

TEST_F(OrvikAppTest, APasswordOnStandardInputNeverShowsAmongTheArguments) {
    AddSuperAdmin();
    Start({kAccount, "-"});
    // Started means the exec began; the new arguments show once the kernel has laid them out.
    QByteArray whileWaiting;
    ASSERT_TRUE(WaitUntil([&] { return !(whileWaiting = VisibleArguments()).isEmpty(); }));
    m_program->write(QByteArray(kPassword) + "\n");
    m_program->closeWriteChannel();
    ASSERT_TRUE(WaitForOutput("tessaron.startup: main window\n")) << Output().toStdString();
    EXPECT_TRUE(Output().contains("command-line login"));
    for (const QByteArray& arguments : {whileWaiting, VisibleArguments()}) {
        EXPECT_TRUE(arguments.endsWith(QByteArray("/tessaron\0admin\0-\0", 18))) << arguments.toStdString();
        EXPECT_FALSE(arguments.contains(kPassword));
    }
    EXPECT_FALSE(Output().contains(kPassword));
}

// Where the bytes occur in the writable memory of a process (its heap, stacks and data), as
// "mapping+offset" texts; the parent of a process may read it through /proc/PID/mem.
QStringList FindInWritableMemory(qint64 pid, const std::vector<QByteArray>& needles) {
    QStringList found;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QFile memory(QStringLiteral("/proc/%1/mem").arg(pid));
    if (!maps.open(QIODevice::ReadOnly) || !memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        ADD_FAILURE() << "cannot read the memory of process " << pid;
        return found;
    }
    qsizetype longest = 0;
    for (const QByteArray& needle : needles)
        longest = std::max(longest, needle.size());
    constexpr qint64 kChunk = 1 << 20;
    constexpr qint64 kPage = 4096;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields[1].size() < 2 || fields[1][1] != 'w')
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        bool okStart = false, okEnd = false;
        const qint64 start = static_cast<qint64>(range.value(0).toULongLong(&okStart, 16));
        const qint64 end = static_cast<qint64>(range.value(1).toULongLong(&okEnd, 16));
        // A sanitizer's shadow memory spans terabytes and holds no data of the program's.
        constexpr qint64 kShadowSize = qint64(1) << 40;
        if (!okStart || !okEnd || end - start >= kShadowSize)
            continue;
        const QByteArray name = fields.size() > 5 ? fields[5] : QByteArray("[anonymous]");
        QByteArray carried; // the end of the previous chunk, for a match across chunks
        for (qint64 at = start; at < end;) {
            const qint64 size = std::min(kChunk, end - at);
            QByteArray chunk(size, Qt::Uninitialized);
            const qint64 got = memory.seek(at) ? memory.read(chunk.data(), size) : -1;
            if (got <= 0) { // a page the process cannot give (a guard page): skip it
                carried.clear();
                at += kPage;
                continue;
            }
            chunk.truncate(got);
            const QByteArray window = carried + chunk;
            for (const QByteArray& needle : needles)
                if (const qsizetype index = window.indexOf(needle); index >= 0)
                    found << QStringLiteral("%1+%2")
                                 .arg(QString::fromLatin1(name))
                                 .arg(at - start - carried.size() + index, 0, 16);
            carried = chunk.right(longest - 1);
            at += got;
        }
    }
    return found;
}

// Once logged in, the program keeps no copy of the password, in any encoding, wherever it came from.
TEST_F(OrvikAppTest, NoCopyOfThePasswordStaysInMemoryAfterTheLogin) {
    // Distinctive, so that a match can only be a copy of it.
    QString password = QStringLiteral("Pw-");
    for (int i = 0; i < 17; ++i)
        password += QChar::fromLatin1(
            "ABCDEFGHJKMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789"[QRandomGenerator::system()->bounded(
                54)]);
    AddSuperAdmin(password);
    const QByteArray utf8 = password.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
    for (const bool fromInput : {true, false}) {
        SCOPED_TRACE(fromInput ? "standard input" : "argument");
        m_output.clear();
        Start({kAccount, fromInput ? QStringLiteral("-") : password});
        if (fromInput) {
            m_program->write(utf8 + "\n");
            m_program->closeWriteChannel();
        }
        ASSERT_TRUE(WaitForOutput("tessaron.startup: main window\n")) << Output().toStdString();
        const QStringList copies = FindInWritableMemory(m_program->processId(), {utf8, utf16});
        EXPECT_TRUE(copies.isEmpty()) << "copies at " << copies.join(", ").toStdString();
        m_program->kill();
        m_program->waitForFinished();
    }
}

// With no language configured the program takes the one of the user's locale, else English, and
// keeps the choice in Config.ini.
TEST_F(OrvikAppTest, WithoutAConfiguredLanguageTheLocaleChoosesIt) {
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"zh_CN.UTF-8", "zh-CN"},
        {"en_GB.UTF-8", "en-US"},
        {"fr_FR.UTF-8", "en-US"},
        {"C.UTF-8", "en-US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        QTemporaryDir home;
        QProcessEnvironment changes;
        changes.insert("TESSARON_HOME", home.path());
        changes.insert("LC_ALL", c.locale);
        changes.insert("LANG", c.locale);
        m_output.clear();
        Start({}, changes);
        ASSERT_TRUE(WaitForOutput("first run")) << Output().toStdString();
        m_program->kill();
        m_program->waitForFinished();
        QString language;
        GetPrivateProfileString("Appearance", "Language", "<none>", language, 100,
                                home.filePath("Config.ini"));
        EXPECT_EQ(QString::fromLatin1(c.language), language);
    }
}

// The program started from a folder of its own, whose resource libraries are missing or damaged: it
// says which file and why, and starts without them.
TEST_F(OrvikAppTest, AMissingOrDamagedResourceLibraryIsReported) {
    const QString bin = QString::fromStdString(GetProgramDirectory());
    enum Content { kNone, kReal, kJunk, kOther, kCut };
    const struct {
        Content language, skin;
        const char* languageReason; // nullptr: no report
        const char* skinReason;
    } cases[] = {
        {kNone, kReal, "No such file or directory", nullptr},
        {kJunk, kNone, "invalid ELF header", "No such file or directory"},
        {kOther, kOther, "it has no EnumLanguage export", "it has no Skin_FindIni export"},
        // Cut short, the loader would fault on the missing pages instead of failing.
        {kCut, kCut, "ends past its 5000 bytes", "ends past its 5000 bytes"},
        {kReal, kReal, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(QFile::copy(bin + "/tessaron", folder.filePath("tessaron")));
        for (auto [content, name] : {std::pair(c.language, "Language.so"), std::pair(c.skin, "Skin.so")}) {
            const QString path = folder.filePath(name);
            if (content == kReal)
                ASSERT_TRUE(QFile::link(bin + "/" + name, path));
            if (content == kOther) // a library, but not this one
                ASSERT_TRUE(QFile::link(bin + "/libcorvia.so", path));
            if (content == kCut) {
                QFile whole(bin + "/" + name);
                QFile cut(path);
                ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
                cut.write(whole.read(5000));
            }
            if (content == kJunk) {
                QFile junk(path);
                ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
                junk.write(QByteArray(4096, 'x'));
            }
        }
        SCOPED_TRACE(c.languageReason ? c.languageReason : "libraries in place");
        m_output.clear();
        Start({}, {}, folder.filePath("tessaron"));
        ASSERT_TRUE(WaitForOutput("first run")) << Output().toStdString();
        m_program->kill();
        m_program->waitForFinished();
        for (auto [name, reason] :
             {std::pair("Language.so", c.languageReason), std::pair("Skin.so", c.skinReason)}) {
            const QString report = QStringLiteral("cannot load %1: ").arg(folder.filePath(name));
            if (reason == nullptr) {
                EXPECT_FALSE(Output().contains(report)) << Output().toStdString();
                continue;
            }
            // One line each on the error output and in the trace.
            for (const QString& start :
                 {QStringLiteral("tessaron: "), QStringLiteral("tessaron.startup: ")}) {
                const QStringList lines = Output().split('\n').filter(
                    QRegularExpression("^" + QRegularExpression::escape(start + report)));
                ASSERT_EQ(1, lines.size()) << Output().toStdString();
                EXPECT_TRUE(lines[0].endsWith(reason)) << lines[0].toStdString();
            }
        }
    }
}

// SIGTERM, SIGINT and SIGHUP end the program as closing the main window does, without the exit
// question: devices logged out, the exit entry written, the single-instance guard gone.
TEST_F(OrvikAppTest, AStopSignalEndsTheProgramInOrder) {
    AddSuperAdmin();
    const struct {
        int signal;
        QStringList arguments;
        const char* waitFor;
        bool exitEntry;
    } cases[] = {
        {SIGTERM, {kAccount, kPassword}, "tessaron.startup: main window\n", true},
        {SIGINT, {kAccount, kPassword}, "tessaron.startup: main window\n", true},
        {SIGHUP, {kAccount, kPassword}, "tessaron.startup: main window\n", true},
        // Nobody logged in yet: nothing to log.
        {SIGTERM, {}, "login dialog", false},
    };
    const QString guard = CSingleInstanceGuard::GuardPath(QString::fromStdString(GetDataDirectory()));
    int exitEntries = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        SCOPED_TRACE(c.waitFor);
        m_output.clear();
        // Each signal at its default action, as a program started from a shell finds it.
        Start(c.arguments, {}, {}, [signal = c.signal] { SetDefaultSignalAction(signal); });
        ASSERT_TRUE(WaitForOutput(c.waitFor)) << Output().toStdString();
        ASSERT_TRUE(QFile::exists(guard + ".lock"));
        ASSERT_EQ(0, ::kill(static_cast<pid_t>(m_program->processId()), c.signal));
        EXPECT_EQ(COrvikApp::kExitNormal, WaitForExit()) << Output().toStdString();
        EXPECT_TRUE(Output().contains(QStringLiteral("signal %1: ending").arg(c.signal)))
            << Output().toStdString();
        exitEntries += c.exitEntry ? 1 : 0;
        QSqlQuery rs;
        ASSERT_TRUE(CConfigDatabase::GetInstance().Execute(
            "SELECT COUNT(*) FROM operate_log WHERE Description = 'User admin exited'", rs));
        ASSERT_TRUE(rs.next());
        EXPECT_EQ(exitEntries, rs.value(0).toInt());
        EXPECT_FALSE(QFile::exists(guard + ".lock"));
        EXPECT_FALSE(QFile::exists(guard + ".socket"));
    }
}

// Started with SIGHUP ignored (nohup), the program outlives its terminal: it leaves the signal ignored,
// and SIGTERM still ends it.
TEST_F(OrvikAppTest, AHangUpIgnoredAtStartStaysIgnored) {
    AddSuperAdmin();
    Start({kAccount, kPassword}, {}, {}, [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGHUP, &ignore, nullptr);
    });
    ASSERT_TRUE(WaitForOutput("tessaron.startup: main window\n")) << Output().toStdString();
    // The signal masks the system shows for the process: ignored, not caught.
    QFile status(QStringLiteral("/proc/%1/status").arg(m_program->processId()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QString masks = QString::fromLatin1(status.readAll());
    const auto Mask = [&](const char* name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\n%1:\\s*([0-9a-f]+)").arg(QLatin1String(name))).match(masks);
        return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : 0;
    };
    const unsigned long long hangUp = 1ull << (SIGHUP - 1);
    EXPECT_NE(0u, Mask("SigIgn") & hangUp) << masks.toStdString();
    EXPECT_EQ(0u, Mask("SigCgt") & hangUp) << masks.toStdString();
    EXPECT_NE(0u, Mask("SigCgt") & (1ull << (SIGTERM - 1))) << masks.toStdString();
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(m_program->processId()), SIGTERM));
    EXPECT_EQ(COrvikApp::kExitNormal, WaitForExit()) << Output().toStdString();
}

TEST_F(OrvikAppTest, StoredUsersMeetTheLoginDialogUnlessTheCommandLineHasTwoWords) {
    AddSuperAdmin();
    for (const QStringList& arguments : {QStringList{}, QStringList{kAccount}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        m_output.clear();
        Start(arguments);
        ASSERT_TRUE(WaitForOutput("login dialog")) << Output().toStdString();
        EXPECT_FALSE(Output().contains("first run"));
        m_program->kill();
        m_program->waitForFinished();
    }
}

TEST_F(OrvikAppTest, ARefusedCommandLineLoginEndsAfterTheMessage) {
    AddSuperAdmin();
    struct Case {
        QStringList arguments;
        const char* input; // standard input, closed after it
        const char* message;
    };
    const Case cases[] = {
        {{kAccount, "wrong"}, "", "The password is wrong."},
        {{"nobody", kPassword}, "", "The user does not exist."},
        {{kAccount, "-"}, "wrong\n", "The password is wrong."},
        {{kAccount, "-"}, "", "The password is wrong."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        m_output.clear();
        Start(c.arguments);
        m_program->write(c.input);
        m_program->closeWriteChannel();
        EXPECT_EQ(COrvikApp::kExitFailed, WaitForExit()) << Output().toStdString();
        EXPECT_TRUE(Output().contains("command-line login refused"));
        EXPECT_TRUE(Output().contains(c.message)) << Output().toStdString();
        EXPECT_FALSE(Output().contains("login dialog"));
        EXPECT_FALSE(Output().contains("main window"));
    }
}

TEST_F(OrvikAppTest, AStoreThatCannotBeReadEndsTheStart) {
    struct Case {
        const char* what;
        const char* damage;
        const char* repair;
        const char* trace;
    };
    const Case cases[] = {
        // Never a first-run registration beside accounts that could not be read.
        {"users", "UPDATE user SET user_name = NULL", "UPDATE user SET user_name = 'admin'",
         "users could not be read"},
        {"e-maps", "INSERT INTO EMap (Map_ID, Map_Name) VALUES (1, NULL)", "DELETE FROM EMap",
         "e-maps could not be read"},
        {"devices", "INSERT INTO region (region_name, parent_region_id, order_in_region) VALUES (NULL, 0, 0)",
         "DELETE FROM region", "devices could not be read"},
    };
    AddSuperAdmin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_output.clear();
        Execute(QString::fromLatin1(c.damage));
        Start({kAccount, kPassword});
        EXPECT_EQ(COrvikApp::kExitFailed, WaitForExit()) << Output().toStdString();
        EXPECT_TRUE(Output().contains(c.trace)) << Output().toStdString();
        EXPECT_TRUE(Output().contains("holds NULL")) << "the last-error text is shown";
        EXPECT_FALSE(Output().contains("first run"));
        EXPECT_FALSE(Output().contains("main window"));
        Execute(QString::fromLatin1(c.repair));
    }
}

// The whole run inside the test process: the main window is closed through its exit question, and
// the start and end leave their traces in the operation log and the model.
TEST(OrvikAppRunTest, TheMainWindowRunsUntilClosedThenDevicesGoAndTheExitIsLogged) {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* qtArgv[] = {name, nullptr};
    new QApplication(argc, qtArgv); // kept: process-wide objects holding Qt resources outlive it
    ASSERT_TRUE(CUserManager::GetInstance().LoadUsers());
    ASSERT_TRUE(CUserManager::GetInstance().RegisterSuperAdmin(kAccount, kPassword));
    CUserManager::GetInstance().CurrentUserSlot() = nullptr;
    QSqlQuery rs;
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    ASSERT_TRUE(db.Execute("INSERT INTO EMap (Map_ID, Map_Name, Parent_Map_ID) VALUES (1, 'yard', 0)", rs));
    RegionRecord site;
    site.name = "site";
    ASSERT_TRUE(db.InsertRegion(site));
    DeviceRecord device;
    device.info.model = "IPC";
    device.info.deviceType = kDeviceIPCamera;
    device.info.name = "Gate";
    device.info.address = "127.0.0.250"; // nothing listens there: the login fails quietly
    device.info.messagePort = 1;
    device.info.account = "admin";
    device.info.channelCount = 1;
    ChannelInfoRecord channel = ChannelInfoRecord::Default(0);
    channel.regionId = site.regionId;
    channel.mapId = 1;
    device.channels.push_back(channel);
    ASSERT_TRUE(db.InsertDevice(device));

    std::string program = "tessaron", account = kAccount, password = kPassword;
    char* argv[] = {program.data(), account.data(), password.data(), nullptr};
    COrvikApp app(3, argv);
    ScriptedMessageBoxes boxes({IDOK});
    size_t channelsOnMap = 0;
    size_t devicesWhileRunning = 0;
    QStringList boxTitles;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* mainWindow = dynamic_cast<COrvikDlg*>(widget);
            if (mainWindow == nullptr || !mainWindow->isVisible())
                continue;
            closer.stop();
            devicesWhileRunning = CDeviceManager::GetInstance().GetDeviceCount();
            channelsOnMap = CEMapManager::GetInstance().FindMap(1)->channels.size();
            // A message box carries the program's name, the same in both languages.
            for (const int language : {1, 0}) {
                CAppearanceManager::GetInstance().SetLanguage(language);
                boxTitles << CreateMessageBox(QStringLiteral("?"), MB_OKCANCEL)->windowTitle();
            }
            mainWindow->close(); // asks first; the scripted answer is OK
            return;              // the language switches replaced windows of the list
        }
    });
    closer.start(50);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(COrvikApp::kExitNormal, app.ExitInstance());

    EXPECT_EQ((QStringList{"Tessaron", "Tessaron"}), boxTitles);
    EXPECT_EQ(1u, devicesWhileRunning);
    EXPECT_EQ(1u, channelsOnMap) << "the e-maps load before the devices";
    EXPECT_EQ(0u, CDeviceManager::GetInstance().GetDeviceCount());
    EXPECT_TRUE(CEMapManager::GetInstance().FindMap(1)->channels.empty());
    ASSERT_EQ(1u, boxes.Boxes().size()) << "only the exit question";
    EXPECT_EQ(COrvikApp::kExitNormal, app.ExitInstance()) << "ending twice is harmless";

    ASSERT_TRUE(db.Execute("SELECT Description, User_Account FROM operate_log ORDER BY rowid", rs));
    std::vector<std::string> entries;
    while (rs.next())
        entries.push_back(rs.value(0).toString().toStdString() + " / " +
                          rs.value(1).toString().toStdString());
    EXPECT_EQ((std::vector<std::string>{"User admin logged in / admin", "User admin exited / admin"}),
              entries);
}

} // namespace
