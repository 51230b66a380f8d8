/*
 * Feeds byte strings written out in the tests to the INI reader and checks what comes back by both
 * of its routes: a whole buffer parsed into a dictionary, and one key looked up in an open stream.
 * A dictionary entry is stored under the section, then "_@@_", then the key, all in upper case, so
 * tests that call value() spell out that joined name. Each test builds its own input and shares no
 * state with the others.
 */
#include "ui/ini_reader.h"

#include "platform/win/codepage.h"

#include <QtCore/QBuffer>
#include <gtest/gtest.h>

namespace {

// The length goes along with the pointer, so the zero bytes inside UTF-16 text do not end the
// input.
CIniDictionary Load(const std::string& bytes, UINT codePage = CP_UTF8) {
    CIniDictionary dictionary;
    LoadIniDictionary(bytes.data(), static_cast<UINT>(bytes.size()), dictionary, codePage);
    return dictionary;
}

// Writes the low byte of each unit first, whatever the host's byte order: U+4E2D becomes 2D 4E.
std::string Utf16(const std::u16string& text, bool bom = true) {
    std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// The dictionary passed on is empty, so an answer can come only from the stream.
QString Find(const std::string& bytes, const QString& section, const QString& key, UINT codePage = CP_UTF8) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    QString out;
    GetIniString(section, key, CIniDictionary(), &stream, &out, codePage);
    return out;
}

TEST(IniReader, KeysValuesAndSections) {
    // Only the first "=" splits a line, so A=b=c gives the value "b=c". Lines without "=" add no
    // entry.
    const CIniDictionary d = Load("[ Strings ]\r\n  Key  = value with blanks \r\nA=b=c\r\nplain line\r\n"
                                  "\r\n[Strings]\r\nkey=second\r\norphan\n");
    EXPECT_EQ(d.value("STRINGS_@@_KEY"), " value with blanks ");
    EXPECT_EQ(d.value("STRINGS_@@_A"), "b=c");
    EXPECT_EQ(d.size(), 2); // the duplicate key keeps its first value
    QString out;
    EXPECT_EQ(*GetIniString(" strings ", "  KEY", d, nullptr, &out, CP_UTF8), " value with blanks ");
    EXPECT_EQ(*GetIniString("Strings", "key ", d, nullptr, &out, CP_UTF8), ""); // trailing blank kept
    EXPECT_EQ(*GetIniStringOrDefault("Strings", "missing", d, "dflt", &out), "dflt");
}

TEST(IniReader, KeyBeforeAnySectionAndBracketedKey) {
    const CIniDictionary d = Load("top=1\n[S]k=v\n");
    // With no section open the section part is empty, and the joined name starts with the
    // separator.
    EXPECT_EQ(d.value("_@@_TOP"), "1");
    // A section in front of a key opens it and the key keeps the bracketed part.
    EXPECT_EQ(d.value("S_@@_[S]K"), "v");
}

TEST(IniReader, BracketsInAValueDoNotSwitchSection) {
    const CIniDictionary d = Load("[Strings]\nID_string_x=Channel [%d]\nID_string_y=after\n");
    EXPECT_EQ(d.value("STRINGS_@@_ID_STRING_X"), "Channel [%d]");
    EXPECT_EQ(d.value("STRINGS_@@_ID_STRING_Y"), "after");
}

TEST(IniReader, LineEnds) {
    // LF, CR LF, and a CR before a letter which then ends that line.
    const CIniDictionary d = Load("[S]\na=1\r\nb=2\rXc=3\n");
    EXPECT_EQ(d.value("S_@@_A"), "1");
    // The letter after the CR still belongs to the line being ended: b reads 2X and the next line
    // starts at c=3.
    EXPECT_EQ(d.value("S_@@_B"), "2X");
    EXPECT_EQ(d.value("S_@@_C"), "3");
}

TEST(IniReader, Encodings) {
    const CIniDictionary utf16 =
        Load(Utf16(u"[Strings]\r\nname=\u4E2D\u6587\r\n") + "\x41"); // odd byte dropped
    EXPECT_EQ(utf16.value("STRINGS_@@_NAME"), QString::fromUtf16(u"\u4E2D\u6587"));
    // In code page 936 the pair D6 D0 is U+4E2D and CE C4 is U+6587, so this must equal the UTF-16
    // result.
    const CIniDictionary gbk = Load("[Strings]\r\nname=\xD6\xD0\xCE\xC4\r\n", 936);
    EXPECT_EQ(gbk.value("STRINGS_@@_NAME"), QString::fromUtf16(u"\u4E2D\u6587"));
    const CIniDictionary latin = Load("[Strings]\r\nname=caf\xE9\r\n", 1252);
    EXPECT_EQ(latin.value("STRINGS_@@_NAME"), QString::fromUtf16(u"caf\u00E9"));
    // UTF-16 without its mark reads as bytes and yields nothing useful.
    const CIniDictionary noBom = Load(Utf16(u"[Strings]\r\nname=x\r\n", false));
    EXPECT_FALSE(noBom.contains("STRINGS_@@_NAME"));
}

TEST(IniReader, StreamSearch) {
    const std::string ini =
        "[Strings]\nname=wrong\n[Language_Info]\nname=first\nname=second\nCode_page=936\n";
    EXPECT_EQ(Find(ini, "Language_Info", "NAME"), "first");
    EXPECT_EQ(Find(ini, "Strings", "name"), "wrong");
    EXPECT_EQ(Find(ini, "Missing", "name"), "");
    QByteArray data(ini.data(), static_cast<qsizetype>(ini.size()));
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    EXPECT_EQ(GetIniInt("Language_Info", "Code_page", CIniDictionary(), &stream, CP_UTF8), 936);
    QString out;
    EXPECT_EQ(*GetLanguageInfoString("absent", stream, "dflt", &out, CP_UTF8), "dflt");
}

TEST(IniReader, TextToIntFollowsTheRuntime) {
    // Numbers too large for an int stop at its nearest limit. The lowest int is written as a
    // subtraction because 2147483648 does not fit an int literal.
    const std::pair<const char*, int> cases[] = {{"42", 42},
                                                 {"  -7x", -7},
                                                 {"+3", 3},
                                                 {"abc", 0},
                                                 {"", 0},
                                                 {"99999999999", 2147483647},
                                                 {"-99999999999", -2147483647 - 1}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(IniTextToInt(QString::fromLatin1(text)), value) << text;
}

} // namespace
