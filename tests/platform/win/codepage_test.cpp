/*
 * Checks conversion between bytes in a numbered code page and QString, both ways. Sample texts
 * must survive the trip there and back, short or thousands of characters long. Input that can't be
 * converted clears the ok flag but keeps what surrounds it, while an unknown code page gives an
 * empty text.
 */
#include "platform/win/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePageTest, RoundTripsThroughLegacyCodePages) {
    struct Case {
        // The rows for 0 and 3 carry the same bytes as the one for 65001: both must convert as
        // UTF-8.
        UINT codePage;
        const char* bytes;
        const char16_t* text;
    } cases[] = {
        {936, "\xD6\xD0\xCE\xC4", u"中文"},
        {950, "\xA4\xA4\xA4\xE5", u"中文"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
        {1252, "caf\xE9", u"café"},
        {65001, "caf\xC3\xA9", u"café"},
        {0, "caf\xC3\xA9", u"café"},
        {3, "caf\xC3\xA9", u"café"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        QString text = CodePageToUnicode(c.codePage, c.bytes, &ok);
        EXPECT_TRUE(ok) << c.codePage;
        EXPECT_EQ(text, QString::fromUtf16(c.text)) << c.codePage;
        EXPECT_EQ(UnicodeToCodePage(c.codePage, text, &ok), std::string(c.bytes)) << c.codePage;
        EXPECT_TRUE(ok);
    }
}

TEST(CodePageTest, BadInputIsReplacedNotLost) {
    // The literal is split so that b isn't read as another hex digit of \x01, and the length of
    // five bytes is given outright.
    bool ok = true;
    // A lone lead byte in the middle and a truncated one at the end.
    QString text = CodePageToUnicode(936,
                                     std::string_view("a\xD6\x01"
                                                      "b\xD6",
                                                      5),
                                     &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(text.startsWith(QStringLiteral("a")));
    EXPECT_TRUE(text.contains(QChar(0xFFFD)));
    EXPECT_TRUE(text.contains(QStringLiteral("b")));

    // Set again because the call above cleared it. Code page 1252 has no 中, which becomes a
    // question mark, but it has the euro sign, at 0x80.
    ok = true;
    EXPECT_EQ(UnicodeToCodePage(1252, QString::fromUtf16(u"a中b€"), &ok), std::string("a?b\x80"));
    EXPECT_FALSE(ok);
}

TEST(CodePageTest, UnknownCodePageFails) {
    bool ok = true;
    EXPECT_TRUE(CodePageToUnicode(12345, "abc", &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(IsCodePageSupported(12345));
    EXPECT_TRUE(IsCodePageSupported(936));
}

TEST(CodePageTest, LongTextsConvertWhole) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        // Two bytes make one character, so 6000 bytes must give 3000 QChars.
        bytes += "\xD6\xD0";
    }
    QString text = CodePageToUnicode(936, bytes);
    EXPECT_EQ(text.size(), 3000);
    EXPECT_EQ(UnicodeToCodePage(936, text), bytes);
}

} // namespace
