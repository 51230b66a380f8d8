#include "platform/win/profile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void WriteFile(const QByteArray& content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray ReadFile() {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QString Get(const char* section, const char* key, const char* def = "<none>", DWORD size = 511) {
        QString out;
        GetPrivateProfileString(QString::fromUtf8(section), QString::fromUtf8(key), QString::fromUtf8(def),
                                out, size, path);
        return out;
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Config.ini"));
};

TEST_F(ProfileTest, ReadsWithoutRegardToCaseAndKeepsValuesWhole) {
    WriteFile("; comment\n[System]\nName = Front door \nUrl=http://x/?a=b&c=[d]\nQuoted=\"  spaced  \"\n"
              "[Other]\nName=other\n[system]\nName=second section is not read\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"System", "Name", "Front door"},
        {"SYSTEM", "name", "Front door"},
        {"system", "URL", "http://x/?a=b&c=[d]"},
        {"System", "Quoted", "  spaced  "},
        {"other", "name", "other"},
        {"System", "Missing", "<none>"},
        {"Nowhere", "Name", "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.section, c.key), QString::fromUtf8(c.expected)) << c.section << "/" << c.key;
    }
    EXPECT_EQ(Get("System", "Name", "", 6), QStringLiteral("Front"));
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
    EXPECT_EQ(Get("System", "Name", "fallback"), QStringLiteral("fallback"));
    EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("System"), QStringLiteral("N"), 17, path), 17u);
}

TEST_F(ProfileTest, IntegersReadLeadingDigits) {
    WriteFile("[S]\na=42\nb=12ab\nc=abc\nd=-3\ne=\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "a", 7, path), 42u);
    EXPECT_EQ(GetPrivateProfileInt("S", "b", 7, path), 12u);
    EXPECT_EQ(GetPrivateProfileInt("S", "c", 7, path), 0u);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", "d", 7, path)), -3);
    EXPECT_EQ(GetPrivateProfileInt("S", "e", 7, path), 0u);
}

TEST_F(ProfileTest, WriteChangesOnlyItsLineAndKeepsEverythingElse) {
    WriteFile(
        "; keep me\n[Appearance]\nSkin=blue\n\n[System]\nUnknownKey=[x]=y\nlastusername=old\nOther=1\n");
    ASSERT_TRUE(WritePrivateProfileString("SYSTEM", "LastUserName", "admin", path));
    EXPECT_EQ(ReadFile(), QByteArray("; keep me\n[Appearance]\nSkin=blue\n\n[System]\nUnknownKey=[x]=y\n"
                                     "lastusername=admin\nOther=1\n"));
    ASSERT_TRUE(WritePrivateProfileString("Appearance", "Language", "zh", path));
    ASSERT_TRUE(WritePrivateProfileString("Custom", "Logo", "brand", path));
    EXPECT_EQ(ReadFile(),
              QByteArray("; keep me\n[Appearance]\nSkin=blue\nLanguage=zh\n\n[System]\n"
                         "UnknownKey=[x]=y\nlastusername=admin\nOther=1\n[Custom]\nLogo=brand\n"));
    EXPECT_EQ(Get("custom", "logo"), QStringLiteral("brand"));
}

TEST_F(ProfileTest, WriteKeepsWindowsLineEndsAndCreatesTheFile) {
    ASSERT_TRUE(WritePrivateProfileString("System", "A", "1", path));
    EXPECT_EQ(ReadFile(), QByteArray("[System]\nA=1\n"));
    WriteFile("[System]\r\nA=1\r\nB=2\r\n");
    ASSERT_TRUE(WritePrivateProfileString("System", "A", "x=y", path));
    EXPECT_EQ(ReadFile(), QByteArray("[System]\r\nA=x=y\r\nB=2\r\n"));
    EXPECT_EQ(Get("System", "A"), QStringLiteral("x=y"));
}

TEST_F(ProfileTest, NullValueDeletesKeyAndNullKeyDeletesSection) {
    WriteFile("[A]\nx=1\ny=2\n[B]\nz=3\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "x", QString(), path));
    EXPECT_EQ(ReadFile(), QByteArray("[A]\ny=2\n[B]\nz=3\n"));
    ASSERT_TRUE(WritePrivateProfileString("a", QString(), QString(), path));
    EXPECT_EQ(ReadFile(), QByteArray("[B]\nz=3\n"));
}

TEST_F(ProfileTest, UnwritableFileFails) {
    QString bad = dir.filePath(QStringLiteral("missing/dir/Config.ini"));
    EXPECT_FALSE(WritePrivateProfileString("System", "A", "1", bad));
}

} // namespace
