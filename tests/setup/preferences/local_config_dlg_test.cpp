// The local settings page: what Set refuses and stores, the record file size as an unsigned value
// through Config.ini, folders with one trailing separator and created when missing.
#include "preferences/prefs_test_support.h"

#include "app/system_settings.h"
#include "app/watchdog_block.h"
#include "app/watchdog_link.h"
#include "platform/win/service.h"
#include "platform/win/shared_block.h"
#include "setup/preferences/local_config_dlg.h"
#include "support/test_child.h"
#include "support/thread_sanitizer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <array>
#include <memory>

using prefstest::BoxTexts;
using prefstest::LogIn;

namespace {

// The page with a scripted folder browser.
class TestLocalConfigDlg : public CLocalConfigDlg {
public:
    // What the next browse returns; empty stands for a cancelled dialog.
    QString m_chosenFolder;

protected:
    // Replaces the real folder dialog, which would wait for a user. Both arguments are ignored.
    QString BrowseForFolder(const QString&, const QString&) override { return m_chosenFolder; }
};

// Fixture for the page tests: SetUp logs in and points the shared settings at a temporary
// directory, and Build creates the page when the test is ready for it.
class LocalConfigDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogIn(USER_ROLE_ADMIN, 0x04);
        CSystemSettings& settings = CSystemSettings::GetInstance();
        // Set before a page exists, because the page takes its folders from the settings and
        // creates missing ones when it is built.
        settings.SetPictureDirectory(m_dir.filePath(QStringLiteral("pictures/")));
        settings.SetLocalRecordDirectory(m_dir.filePath(QStringLiteral("records/")));
    }
    // Kept out of SetUp so that a test can change settings first. A second call replaces the page,
    // which shows what a newly opened one makes of the stored values.
    void Build() {
        m_page = std::make_unique<TestLocalConfigDlg>();
        m_page->Create(&m_owner);
        m_page->setGeometry(0, 0, 800, 500);
    }
    // Reads the file from disk, so a check on this text proves that a value was written and not
    // just held in memory. If the file cannot be opened the text is empty and such a check fails.
    QString ConfigText() {
        QFile file(CSystemSettings::GetInstance().m_filePath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    prefstest::ShippedAppearance m_appearance;
    QTemporaryDir m_dir;
    QWidget m_owner;
    // Declared after m_owner and therefore destroyed before it, while the widget given to Create
    // still exists.
    std::unique_ptr<TestLocalConfigDlg> m_page;
};

TEST_F(LocalConfigDlgTest, DwellTimeAndVideoDelayAreCheckedBeforeAnythingIsStored) {
    struct Case {
        const char* dwell;
        const char* delay;
        const char* message; // null: stored
    };
    // Dwell time runs from 10 to 300 and video delay from 0 to 1000, both ends allowed; the rows
    // sit on the limits and one step outside. An empty dwell time gets the range message, an empty
    // delay a message of its own.
    const Case cases[] = {
        {"10", "0", nullptr},
        {"300", "1000", nullptr},
        {"9", "150", "ID_string_local_cruise_time_over_range"},
        {"301", "150", "ID_string_local_cruise_time_over_range"},
        {"", "150", "ID_string_local_cruise_time_over_range"},
        {"20", "1001", "Please enter an integer between 0 and 1000."},
        {"20", "", "Please enter a positive integer."},
    };
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dwell) + "/" + c.delay);
        CSystemSettings& settings = CSystemSettings::GetInstance();
        // A marker that no row enters, set again in each pass because a stored row overwrites it.
        settings.SetLayoutTourStayTime(50);
        m_page->m_editDwellTime.setText(QString::fromLatin1(c.dwell));
        m_page->m_editVideoDelay.setText(QString::fromLatin1(c.delay));
        ScriptedMessageBoxes boxes;
        const bool stored = m_page->OnSet();
        // Success and refusal both show exactly one box. Fatal, since the checks below read the
        // first one.
        ASSERT_EQ(1u, boxes.Boxes().size());
        if (c.message == nullptr) {
            EXPECT_TRUE(stored);
            EXPECT_EQ(AppText("ID_string_local_set_success"), boxes.Boxes()[0].text);
            EXPECT_EQ(QString::fromLatin1(c.dwell).toInt(), settings.m_layoutTourStayTime);
            EXPECT_EQ(QString::fromLatin1(c.delay).toInt(), settings.m_videoDelayTime);
            EXPECT_TRUE(ConfigText().contains(QStringLiteral("LayoutTourStayTime=%1").arg(c.dwell)));
        } else {
            EXPECT_FALSE(stored);
            // Messages starting with "ID_" are keys looked up in the application's texts; the
            // others are compared as they stand.
            const QString expected =
                QByteArray(c.message).startsWith("ID_") ? AppText(c.message) : QString::fromLatin1(c.message);
            EXPECT_EQ(expected, boxes.Boxes()[0].text);
            // The rows with a bad delay have a valid dwell time of 20. Finding 50 here shows that
            // both fields are checked before the first is stored.
            EXPECT_EQ(50, settings.m_layoutTourStayTime) << "nothing stored";
        }
    }
}

TEST_F(LocalConfigDlgTest, RecordFileSizeRoundTripsAsAnUnsignedValue) {
    CSystemSettings& settings = CSystemSettings::GetInstance();
    // 2147483648 is 2^31, one more than a signed 32-bit integer holds, and would turn negative if
    // it were written as one. 1073741824 fits either way.
    struct Case {
        const char* item;
        const char* stored;
    } cases[] = {{"2GB", "RecFileSize=2147483648"}, {"1GB", "RecFileSize=1073741824"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Build();
        m_page->m_comboFileSize.setCurrentIndex(
            m_page->m_comboFileSize.findText(QString::fromLatin1(c.item)));
        ScriptedMessageBoxes boxes;
        ASSERT_TRUE(m_page->OnSet());
        EXPECT_TRUE(ConfigText().contains(QString::fromLatin1(c.stored)));
        // Read back by a fresh settings object, then shown again by a fresh page.
        CSystemSettings reread(QFileInfo(settings.m_filePath).absolutePath(), settings.m_programDirectory);
        reread.Load();
        // The page works on the shared settings, so the value read from disk is copied there
        // before a new page is built.
        settings.m_recFileSize = reread.m_recFileSize;
        Build();
        EXPECT_EQ(QString::fromLatin1(c.item), m_page->m_comboFileSize.currentText());
    }
}

TEST_F(LocalConfigDlgTest, StoredSizesMatchWithoutTheirLow15BitsAndUnmatchedOnesAreKept) {
    CSystemSettings& settings = CSystemSettings::GetInstance();
    // 0x20000000 is 512 MB. The extra 256 lies within the low 15 bits, which reach up to 32767, so
    // the size still matches that item.
    settings.m_recFileSize = 0x20000000 + 256;
    Build();
    EXPECT_EQ(QStringLiteral("512MB"), m_page->m_comboFileSize.currentText());

    // Without its low 15 bits this is 12320768, which equals no item, so the box has no selection.
    settings.SetRecFileSize(12345678);
    Build();
    EXPECT_EQ(-1, m_page->m_comboFileSize.currentIndex());
    ScriptedMessageBoxes boxes;
    // Set with nothing selected must leave the stored size alone instead of replacing it with some
    // default.
    ASSERT_TRUE(m_page->OnSet());
    EXPECT_EQ(12345678, settings.m_recFileSize);
}

TEST_F(LocalConfigDlgTest, ChosenFoldersGetOneTrailingSeparator) {
    Build();
    // The root already ends in a separator, so appending one blindly would turn "/" into "//".
    struct Case {
        QString chosen, shown;
    } cases[] = {
        {"/srv/pictures", "/srv/pictures/"},
        {"/srv/pictures/", "/srv/pictures/"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        m_page->m_chosenFolder = c.chosen;
        prefstest::Click(m_page.get(), CLocalConfigDlg::IDC_BTN_PICTURE_DIR);
        EXPECT_EQ(c.shown, m_page->m_editPictureDir.text());
    }
    // Cancelling the browser leaves the edit; nothing is stored before Set.
    m_page->m_chosenFolder.clear();
    prefstest::Click(m_page.get(), CLocalConfigDlg::IDC_BTN_RECORD_DIR);
    EXPECT_EQ(CSystemSettings::GetInstance().m_localRecordDirectory, m_page->m_editRecordDir.text());
    // The last case left "/" in the picture edit. That the setting differs shows that browsing
    // changes only the edit.
    EXPECT_NE(QStringLiteral("/"), CSystemSettings::GetInstance().m_pictureDirectory);
}

TEST_F(LocalConfigDlgTest, MissingFoldersAreCreatedAndOneThatCannotBeIsReported) {
    CSystemSettings& settings = CSystemSettings::GetInstance();
    // Several levels are missing at once, so the whole chain has to be created, not just the last
    // folder.
    settings.m_pictureDirectory = m_dir.filePath(QStringLiteral("deep/new/pictures/"));
    Build();
    EXPECT_TRUE(QDir(settings.m_pictureDirectory).exists()) << "created on load";

    // Under a plain file no folder can be made: an error, and nothing stored.
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString before = settings.m_localRecordDirectory;
    m_page->m_editRecordDir.setText(m_dir.filePath(QStringLiteral("file/records/")));
    // 42 is a valid dwell time, so the folder is the only reason to refuse, and the valid field
    // must not be stored either.
    m_page->m_editDwellTime.setText(QStringLiteral("42"));
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(m_page->OnSet());
    ASSERT_EQ(1u, boxes.Boxes().size());
    // Only the beginning is compared, as the box may carry more text after the message.
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(AppText("ID_string_create_folder_failed")));
    EXPECT_NE(AppText("ID_string_local_set_success"), boxes.Boxes()[0].text);
    EXPECT_EQ(before, settings.m_localRecordDirectory);
    EXPECT_NE(42, settings.m_layoutTourStayTime);
}

} // namespace

namespace {

// The watchdog commands against the real watchdog program of the build, in the test's own data
// directory.
class LocalConfigWatchdogTest : public LocalConfigDlgTest {
protected:
    // The page runs the watchdog program through QProcess.
    void SetUp() override {
        // Comes before the base SetUp, so a skipped test never gets a page.
        SKIP_IF_QPROCESS_UNSUPPORTED();
        LocalConfigDlgTest::SetUp();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp skipped. The page pointer is then still null
        // and must not be used below.
        if (IsSkipped())
            return;
        // No daemon may outlive the test, whatever failed.
        CWatchdogLink::GetInstance().Close();
        for (const char* option : {"-p", "-r"}) {
            QProcess watchdog;
            PrepareTestChild(watchdog);
            watchdog.start(m_page->m_watchdogPath, {QString::fromLatin1(option)});
            // Waits without a time limit, so the second option runs only after the first has
            // ended. The results are ignored because the test may have left any state.
            watchdog.waitForFinished(-1);
        }
        CSharedBlock::Remove(CSharedBlock::ObjectName(WatchdogBlock::kName, GetDataDirectory()));
    }
    // Install, remove, start, stop.
    std::array<bool, 4> Enabled() {
        return {m_page->m_btnWatchdogInstall.isEnabled(), m_page->m_btnWatchdogRemove.isEnabled(),
                m_page->m_btnWatchdogStart.isEnabled(), m_page->m_btnWatchdogStop.isEnabled()};
    }
};

TEST_F(LocalConfigWatchdogTest, CommandsFollowTheServiceStateAndOpenOrCloseTheLink) {
    using State = std::array<bool, 4>;
    // Install is offered only when there is no service, remove whenever there is one, and of start
    // and stop just the one that fits the state.
    const State none{true, false, false, false};
    const State stopped{false, true, true, false};
    const State running{false, true, false, true};
    Build();
    ASSERT_TRUE(QFileInfo(m_page->m_watchdogPath).isExecutable()) << m_page->m_watchdogPath.toStdString();
    EXPECT_EQ(none, Enabled());
    CWatchdogLink& link = CWatchdogLink::GetInstance();

    ASSERT_TRUE(m_page->OnWatchdogInstall());
    EXPECT_EQ(stopped, Enabled());
    EXPECT_FALSE(link.IsOpen()) << "nothing to link to before the daemon runs";

    ASSERT_TRUE(m_page->OnWatchdogStart());
    EXPECT_EQ(running, Enabled());
    EXPECT_TRUE(link.IsOpen());

    ASSERT_TRUE(m_page->OnWatchdogStop());
    EXPECT_EQ(stopped, Enabled());
    EXPECT_FALSE(link.IsOpen());

    ASSERT_TRUE(m_page->OnWatchdogStart());
    // Removing a running service takes a single command: the page goes straight to the uninstalled
    // state and the link is closed as well.
    ASSERT_TRUE(m_page->OnWatchdogRemove());
    EXPECT_EQ(none, Enabled());
    EXPECT_FALSE(link.IsOpen());

    // A watchdog program that cannot run changes nothing.
    ASSERT_TRUE(m_page->OnWatchdogInstall());
    const QString program = m_page->m_watchdogPath;
    m_page->m_watchdogPath = m_dir.filePath(QStringLiteral("missing-wardel"));
    EXPECT_FALSE(m_page->OnWatchdogStart());
    EXPECT_EQ(stopped, Enabled());
    EXPECT_FALSE(link.IsOpen());
    // TearDown starts the program from this path, so it has to be restored. The checks in between
    // are not fatal, so this line is reached even when one fails.
    m_page->m_watchdogPath = program;
}

} // namespace
