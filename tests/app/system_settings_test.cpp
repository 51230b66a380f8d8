/*
 * Checks how settings are read from Config.ini and written back. Most tests write a small file
 * into a temporary directory, build a settings object from it and compare its fields, so they do
 * not touch the process-wide instance. Reading happens in the constructor, and a file changed
 * later is seen by a newly built object. For the setters, the tests therefore compare the object
 * itself, a fresh object and the raw bytes of the file.
 */
#include "app/system_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class SystemSettingsTest : public ::testing::Test {
protected:
    // Opening with WriteOnly truncates, so nothing from an earlier case remains. The file object
    // closes at the end of the function, which flushes the text before a following Load().
    void WriteConfig(const QByteArray& content) {
        QFile f(dir.filePath(QStringLiteral("Config.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray ReadConfig() {
        QFile f(dir.filePath(QStringLiteral("Config.ini")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Each call builds a new object and so reads the file again. The program directory is passed
    // without a trailing slash, which the constructor adds.
    CSystemSettings Load() { return CSystemSettings(dir.path(), QStringLiteral("/opt/tessaron")); }

    QTemporaryDir dir;
};

TEST_F(SystemSettingsTest, NoFileGivesEveryDefault) {
    CSystemSettings s = Load();
    EXPECT_EQ(s.m_programDirectory, QStringLiteral("/opt/tessaron/"));
    EXPECT_EQ(s.m_filePath, dir.filePath(QStringLiteral("Config.ini")));
    EXPECT_EQ(s.m_defaultLanguage, QStringLiteral("English"));
    EXPECT_TRUE(s.m_skin.isEmpty());
    EXPECT_TRUE(s.m_language.isEmpty());
    EXPECT_EQ(s.m_liveViewWindowCount, 4);
    EXPECT_EQ(s.m_playbackWindowCount, 4);
    EXPECT_EQ(s.m_serverPort, 8080);
    EXPECT_EQ(s.m_pictureDirectory, CSystemSettings::DefaultPictureDirectory());
    // Only the end is compared, because the start of the default folder depends on the machine and
    // user.
    EXPECT_TRUE(s.m_pictureDirectory.endsWith(QStringLiteral("/tessaron/picture/")));
    EXPECT_TRUE(s.m_localRecordDirectory.endsWith(QStringLiteral("/tessaron/record/")));
    EXPECT_TRUE(s.m_downloadRecordDirectory.endsWith(QStringLiteral("/tessaron/DownloadRecord/")));
    EXPECT_EQ(s.m_localRecordFormat, QStringLiteral("rcd"));
    EXPECT_EQ(s.m_platformAccess, CSystemSettings::kPlatformNone);
    EXPECT_EQ(s.m_recFilePackageTime, 10);
    // The field is signed, and the cast compares its bit pattern without a signed and unsigned
    // mismatch.
    EXPECT_EQ(static_cast<unsigned>(s.m_recFileSize), 0x80000000u);
    EXPECT_EQ(s.m_sidePaneDock, 1);
    EXPECT_EQ(s.m_playerBkBitmapPosition, 0);
    EXPECT_TRUE(s.m_logo.isEmpty());
    EXPECT_EQ(s.m_layoutTourStayTime, 20);
    EXPECT_EQ(s.m_latitudeRectify, 0.0f);
    EXPECT_EQ(s.m_logSaveTime, 7);
    EXPECT_EQ(s.m_logClearPeriod, 1);
    EXPECT_EQ(s.m_lastClearLog, COleDateTime(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(s.m_enableDvrRegServer, 0);
    EXPECT_EQ(s.m_dvrRegSvrPort, 5080);
    EXPECT_EQ(s.m_defaultDeviceModel, QStringLiteral("TVQ_5386H"));
    EXPECT_EQ(s.m_regSvrPort, 7080);
    EXPECT_EQ(s.m_streamSvrPort, 7082);
    EXPECT_EQ(s.m_networkTimeout, 30);
    EXPECT_EQ(s.m_imageScale, 0);
    EXPECT_EQ(s.m_playRecordWithAudio, 0);
    EXPECT_EQ(s.m_videoDelayTime, 150);
    EXPECT_FALSE(QFile::exists(s.m_filePath)); // reading writes nothing
}

TEST_F(SystemSettingsTest, ReadingAppliesTheRules) {
    // Each case is one line of the file and a check on the loaded object. Present but unusable
    // values follow other rules than missing keys: LayoutTourStayTime=0 gives 10 while a missing
    // key gives 20, and NetworkTimeout=abc gives 0, not 30. The lower-case layouttourstaytime=9
    // also gives 10, which shows that the key was found and raised, since an ignored key would
    // have left 20. ServerPort=70000 wraps at 16 bits to 4464.
    struct Case {
        const char* line;
        std::function<bool(const CSystemSettings&)> check;
    } cases[] = {
        {"RecFilePackageTime=3", [](auto& s) { return s.m_recFilePackageTime == 10; }},
        {"RecFilePackageTime=15", [](auto& s) { return s.m_recFilePackageTime == 15; }},
        {"LayoutTourStayTime=0", [](auto& s) { return s.m_layoutTourStayTime == 10; }},
        {"layouttourstaytime=9", [](auto& s) { return s.m_layoutTourStayTime == 10; }},
        {"DVSPlatformAccess=vexlink", [](auto& s) { return s.m_platformAccess == 2; }},
        {"DVSPlatformAccess=CDM", [](auto& s) { return s.m_platformAccess == 3; }},
        {"DVSPlatformAccess=xyz", [](auto& s) { return s.m_platformAccess == 0; }},
        {"PictureDirectory=",
         [](auto& s) { return s.m_pictureDirectory == CSystemSettings::DefaultPictureDirectory(); }},
        {"PictureDirectory=/srv/pics/", [](auto& s) { return s.m_pictureDirectory == "/srv/pics/"; }},
        {"ServerPort=70000", [](auto& s) { return s.m_serverPort == 70000 - 65536; }},
        {"NetworkTimeout=abc", [](auto& s) { return s.m_networkTimeout == 0; }},
        {"RecFileSize=-5", [](auto& s) { return s.m_recFileSize == -5; }},
        {"Lattitude_Rectify=1.25", [](auto& s) { return s.m_latitudeRectify == 1.25f; }},
        {"Longnitude_Rectify=x", [](auto& s) { return s.m_longitudeRectify == 0.0f; }},
        {"LastClearLog=2024-03-05 13:04:59",
         [](auto& s) { return s.m_lastClearLog == COleDateTime(2024, 3, 5, 13, 4, 59); }},
        {"LastClearLog=garbage",
         [](auto& s) { return s.m_lastClearLog.GetStatus() == COleDateTime::invalid; }},
    };
    for (const Case& c : cases) {
        // The section is spelled in lower case on purpose of the check: section names match
        // regardless of case. Each file holds a single key, so a failure points to that line.
        WriteConfig(QByteArray("[system]\n") + c.line + "\n");
        EXPECT_TRUE(c.check(Load())) << c.line;
    }
}

TEST_F(SystemSettingsTest, CustomBitmapsLieInTheProgramDirectory) {
    // Bitmap names are given without folder or extension, and both are added on reading. An empty
    // name stays empty and does not turn into "/opt/tessaron/.bmp".
    WriteConfig("[Custom]\nLogo=brand\nPlayer_bk_bitmap=\n[Appearance]\nSkin=Blue\nside_pane_dock=0\n");
    CSystemSettings s = Load();
    EXPECT_EQ(s.m_logo, QStringLiteral("/opt/tessaron/brand.bmp"));
    EXPECT_TRUE(s.m_playerBkBitmap.isEmpty());
    EXPECT_EQ(s.m_skin, QStringLiteral("Blue"));
    EXPECT_EQ(s.m_sidePaneDock, 0);
}

TEST_F(SystemSettingsTest, WritersChangeOnlyTheirKeysAndAFreshReadSeesThem) {
    // Holds what a careless rewrite would lose: a comment, an unknown key whose value contains an
    // equals sign and brackets, and a foreign section.
    WriteConfig("; site notes\n[System]\nUnknownKey=keep=me [1]\nLastUserName=old\n[Vendor]\nx=1\n");
    CSystemSettings s = Load();
    s.SetLastUserName(QStringLiteral("admin"));
    s.SetLanguage(QStringLiteral("zh_CN"));
    s.SetLogRetention(30, 2);
    s.SetSidePaneDock(0);
    // Stored as text: the number 12 comes back below as the string "12".
    s.SetSystemValue(QStringLiteral("LayoutCount0"), VARIANT(12));
    // The fields are year, month, weekday, day, hour, minute, second and millisecond, so this is
    // 2024-02-29 23:05:09. The weekday is left at 0 and does not affect the stored date.
    SYSTEMTIME st{2024, 2, 0, 29, 23, 5, 9, 0};
    s.SetLastClearLog(st);
    // Setters update the object in memory too, so its users need not reload.
    EXPECT_EQ(s.m_lastUserName, QStringLiteral("admin"));
    EXPECT_EQ(s.m_logSaveTime, 30);

    CSystemSettings fresh = Load();
    EXPECT_EQ(fresh.m_lastUserName, QStringLiteral("admin"));
    EXPECT_EQ(fresh.m_language, QStringLiteral("zh_CN"));
    EXPECT_EQ(fresh.m_logSaveTime, 30);
    EXPECT_EQ(fresh.m_logClearPeriod, 2);
    EXPECT_EQ(fresh.m_sidePaneDock, 0);
    EXPECT_EQ(fresh.m_lastClearLog, COleDateTime(2024, 2, 29, 23, 5, 9));
    EXPECT_EQ(fresh.GetSystemValue(QStringLiteral("LayoutCount0"), VARIANT(0)).bstrVal, QStringLiteral("12"));
    // A missing key returns the given default, but converted to a string: the integer 4 arrives as
    // "4" with type VT_BSTR. Callers must not expect the type they passed in.
    VARIANT missing = fresh.GetSystemValue(QStringLiteral("LayoutCount1"), VARIANT(4));
    EXPECT_EQ(missing.vt, VT_BSTR);
    EXPECT_EQ(missing.bstrVal, QStringLiteral("4"));

    const QByteArray file = ReadConfig();
    // Comparing the start of the file proves both content and order: LastUserName is replaced in
    // its old place and the lines before it are unchanged.
    EXPECT_TRUE(file.startsWith("; site notes\n[System]\nUnknownKey=keep=me [1]\nLastUserName=admin\n"))
        << file.data();
    // Month, day, hour, minute and second are padded to two digits, in the same form that reading
    // accepts.
    EXPECT_TRUE(file.contains("LastClearLog=2024-02-29 23:05:09\n"));
    EXPECT_TRUE(file.contains("[Vendor]\nx=1\n"));
}

TEST_F(SystemSettingsTest, SettingAFolderCreatesItWithItsParents) {
    CSystemSettings s = Load();
    // None of the three nested folders exists yet, so creating only the last one would fail. This
    // path ends in a slash and the one for records does not; both forms must work.
    const QString pictures = dir.filePath(QStringLiteral("a/b/c/"));
    s.SetPictureDirectory(pictures);
    EXPECT_TRUE(QFileInfo(pictures).isDir());
    EXPECT_EQ(Load().m_pictureDirectory, pictures);
    const QString records = dir.filePath(QStringLiteral("rec/x"));
    s.SetLocalRecordDirectory(records);
    EXPECT_TRUE(QFileInfo(records).isDir());
}

TEST(SystemSettingsInstance, ReadsConfigFromTheDataDirectory) {
    // Taken from the environment so that the expected path is computed independently of the
    // settings class.
    const QString home = qEnvironmentVariable("TESSARON_HOME");
    ASSERT_FALSE(home.isEmpty()) << "ctest gives every test a data directory";
    // The instance may already exist when the test starts (device models register themselves during
    // static initialisation and read their defaults): it names the data directory's Config.ini, and
    // settings loaded from that directory read what is written there.
    EXPECT_EQ(CSystemSettings::GetInstance().m_filePath, QDir(home).filePath(QStringLiteral("Config.ini")));
    QFile f(QDir(home).filePath(QStringLiteral("Config.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[System]\nNetworkTimeout=12\n");
    // Closing flushes the buffered text, which has to be on disk before the constructor below
    // reads it.
    f.close();
    EXPECT_EQ(CSystemSettings(home, QStringLiteral("/opt/tessaron")).m_networkTimeout, 12);
}

} // namespace
