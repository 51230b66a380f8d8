/*
 * Checks the INI functions GetPrivateProfileString, GetPrivateProfileInt and
 * WritePrivateProfileString against a real file in a temporary directory. The fixture writes raw
 * bytes, the test makes its calls, and the outcome is compared either as a looked-up value or as
 * the full bytes of the file. Lookups ignore case and use the first section of a name. A write may
 * alter only the lines it is about, so comments, line endings, undecodable bytes and unknown lines
 * have to come back unchanged.
 */
#include "platform/win/profile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <random>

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
    // size counts the terminating zero, as the Win32 call does, so the default of 511 yields at
    // most 510 characters.
    QString Get(const char* section, const char* key, const char* def = "<none>", DWORD size = 511) {
        QString out;
        GetPrivateProfileString(QString::fromUtf8(section), QString::fromUtf8(key), QString::fromUtf8(def),
                                out, size, path);
        return out;
    }

    // Has to stay before path, whose initializer calls filePath on it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Config.ini"));
};

TEST_F(ProfileTest, ReadsWithoutRegardToCaseAndKeepsValuesWhole) {
    // Name has blanks around its value and a twin in a second [system] section; Url holds '=', '&'
    // and brackets. Only the first '=' of a line splits it, and one pair of quotes is removed
    // while the blanks inside them stay.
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
    // The default 7 stands in only for a missing key: a value without leading digits, or an empty
    // one, gives 0, and -3 comes back as an unsigned number that casts to -3 again.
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
    // The line keeps the key as the file spells it, lastusername, and only the value changes.
    ASSERT_TRUE(WritePrivateProfileString("SYSTEM", "LastUserName", "admin", path));
    EXPECT_EQ(ReadFile(), QByteArray("; keep me\n[Appearance]\nSkin=blue\n\n[System]\nUnknownKey=[x]=y\n"
                                     "lastusername=admin\nOther=1\n"));
    // A new key goes after the last non-blank line of its section, so the empty line before
    // [System] still separates the two.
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
    // A null QString plays the part of a NULL pointer in the Win32 call: as the value it removes
    // one line, and as the key it removes the section's header with all its lines.
    ASSERT_TRUE(WritePrivateProfileString("A", "x", QString(), path));
    EXPECT_EQ(ReadFile(), QByteArray("[A]\ny=2\n[B]\nz=3\n"));
    ASSERT_TRUE(WritePrivateProfileString("a", QString(), QString(), path));
    EXPECT_EQ(ReadFile(), QByteArray("[B]\nz=3\n"));
}

TEST_F(ProfileTest, AppendedKeysFollowTheFilesLineEnds) {
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    } cases[] = {
        // A file without a final line ending still has none.
        {"[System]\nA=1", "System", "B", "[System]\nA=1\nB=2"},
        {"[System]\r\nA=1", "System", "B", "[System]\r\nA=1\r\nB=2"},
        {"[System]\r\nA=1\r\n\r\n[X]\r\n", "System", "B", "[System]\r\nA=1\r\nB=2\r\n\r\n[X]\r\n"},
        {"[X]\r\ny=1", "System", "B", "[X]\r\ny=1\r\n[System]\r\nB=2\r\n"},
        {"\xEF\xBB\xBF[System]\nA=1\n", "system", "a", "\xEF\xBB\xBF[System]\nA=2\n"},
    };
    // In the first row A=1 is a last line without an ending: it gains one, and B=2 becomes the
    // line without. A new section ends its own lines, and a byte order mark must not hide the
    // first section header.
    for (const Case& c : cases) {
        WriteFile(c.before);
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, "2", path)) << c.before;
        EXPECT_EQ(ReadFile(), QByteArray(c.after)) << c.before;
    }
}

TEST_F(ProfileTest, LineBreaksInNamesOrValuesAreRefused) {
    // Each would write lines of its own: another key, or another section.
    const QByteArray before("[System]\nLastUserName=old\n");
    WriteFile(before);
    EXPECT_FALSE(WritePrivateProfileString("System", "LastUserName", "admin\n[Other]\nx=1", path));
    EXPECT_FALSE(WritePrivateProfileString("System", "LastUserName", "admin\rx=1", path));
    EXPECT_FALSE(WritePrivateProfileString("System", "Key\nx", "1", path));
    EXPECT_FALSE(WritePrivateProfileString("Sys]\n[tem", "Key", "1", path));
    // Equal bytes show that each refusal came before anything was written.
    EXPECT_EQ(ReadFile(), before);
}

// Lines the program never reads, as other programs and older versions leave them: GBK bytes of a
// place name, a line of 1 MB, random binary lines. A write changes the bytes of its own line only.
TEST_F(ProfileTest, WritesKeepEveryOtherByteOfTheFile) {
    std::mt19937 random(13);
    auto binaryLines = [&](int count, const QByteArray& eol) {
        QByteArray lines;
        for (int n = 0; n < count; ++n) {
            QByteArray line(1 + static_cast<int>(random() % 200), '\0');
            for (char& byte : line) {
                do {
                    byte = static_cast<char>(random() & 0xFF);
                } while (byte == '\n');
            }
            // Not a section line, so the sections stay where the test puts them.
            if (QByteArray(" \t\v\f\r[").contains(line[0]))
                line[0] = 'r';
            lines += line + eol;
        }
        return lines;
    };
    QByteArray longLine(1 << 20, 'v');
    // A lone 0xB2 is not valid UTF-8 and a zero byte ends a C string, so reading this line as text
    // and writing it back would change it.
    longLine[1000] = '\xB2';
    longLine[500000] = '\0';

    for (const QByteArray& eol : {QByteArray("\n"), QByteArray("\r\n")}) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CR LF");
        // The file is built from pieces so that each expected result can swap or drop one: target
        // has no line ending, system starts with it, and tail starts with the empty line before
        // [Tail].
        const QByteArray head = "[Site]" + eol + "Place=\xC2\xBC\xCF\xF1\xB2\xD6\xBF\xE2" + eol +
                                "\xB2\xD6\xBF\xE2=\xC2\xBC" + eol + "Long=" + longLine + eol +
                                binaryLines(20, eol) + "[System]" + eol + binaryLines(3, eol);
        const QByteArray target = "LastUserName=old";
        const QByteArray system = eol + "Other=1" + eol + binaryLines(3, eol);
        const QByteArray tail = eol + "[Tail]" + eol + binaryLines(5, eol);
        const QByteArray original = head + target + system + tail;

        struct Case {
            const char* what;
            const char* section;
            const char* key;
            const char* value;
            QByteArray expected;
        } cases[] = {
            {"changed", "system", "lastusername", "admin", head + "LastUserName=admin" + system + tail},
            {"added to its section", "System", "Language", "zh-CN",
             head + target + system + "Language=zh-CN" + eol + tail},
            {"new section", "Custom", "Logo", "brand", original + "[Custom]" + eol + "Logo=brand" + eol},
            {"deleted", "System", "Other", nullptr,
             head + target + eol + system.mid(eol.size() + 7 + eol.size()) + tail},
        };
        // The deletion row skips the ending of the target line, the 7 bytes of Other=1 and their
        // ending, 2 + 7 + 2 = 11 bytes with CR LF, and puts the first ending back.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            WriteFile(original);
            ASSERT_TRUE(WritePrivateProfileString(c.section, c.key,
                                                  c.value ? QString::fromUtf8(c.value) : QString(), path));
            const QByteArray written = ReadFile();
            ASSERT_EQ(written.size(), c.expected.size());
            // Compared as a bool, since EXPECT_EQ would print both megabyte arrays on a mismatch.
            EXPECT_TRUE(written == c.expected);
        }
        WriteFile(original);
        EXPECT_EQ(Get("System", "LastUserName"), QStringLiteral("old"));
        EXPECT_EQ(Get("Tail", "LastUserName"), QStringLiteral("<none>"));
        EXPECT_EQ(Get("Site", "Long").size(), 510);
    }

    // A file of nothing but random bytes only grows by the lines the write adds.
    QByteArray noise(64 * 1024, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random() & 0xFF);
    // The final line feed lets the new header start on a line of its own without the write having
    // to add an ending first.
    noise += '\n';
    WriteFile(noise);
    ASSERT_TRUE(WritePrivateProfileString("System", "LastUserName", "admin", path));
    EXPECT_TRUE(ReadFile() == noise + "[System]\nLastUserName=admin\n");
}

TEST_F(ProfileTest, UnwritableFileFails) {
    // Writing creates the file but not the directories above it.
    QString bad = dir.filePath(QStringLiteral("missing/dir/Config.ini"));
    EXPECT_FALSE(WritePrivateProfileString("System", "A", "1", bad));
}

} // namespace
