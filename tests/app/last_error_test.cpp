/*
 * Checks the shared last-error text, the helpers that add context lines or format message boxes,
 * and the conversion between wide and code page text. The error text is one string that callers
 * change through a reference, so each test that reads it assigns it first.
 */
#include "app/code_page_text.h"
#include "app/last_error.h"
#include "app/message_box.h"
#include "app/utilities.h"

#include <gtest/gtest.h>

namespace {

TEST(LastErrorTest, IsSharedAndTakesContextLinesInFront) {
    GetLastErrorText() = QStringLiteral("CORVIA_Login return code:-209.");
    // Context added later stands in front, so the text reads from the outermost operation down to
    // the original cause.
    PrependErrorLine(GetLastErrorText(), QStringLiteral("Get device info failed"));
    EXPECT_EQ(GetLastErrorText(), QStringLiteral("Get device info failed\r\nCORVIA_Login return code:-209."));
}

TEST(LastErrorTest, FormattedLinesAndBoxesTakeTheirArgumentsSafely) {
    QString text = QStringLiteral("device said no");
    PrependErrorLineFormat(text, QStringLiteral("SDK_GetStateInfo(%s) return code:%d."),
                           "CMD_GET_DEV_SERIALNO", -214);
    EXPECT_EQ(text,
              QStringLiteral("SDK_GetStateInfo(CMD_GET_DEV_SERIALNO) return code:-214.\r\ndevice said no"));

    ScriptedMessageBoxes boxes({IDYES});
    GetLastErrorText() = QStringLiteral("disk full");
    EXPECT_EQ(MessageBoxFormat(MB_YESNO, QStringLiteral("%s\r\n%s"), QStringLiteral("Save failed"),
                               GetLastErrorText()),
              IDYES);
    // A language text asking for more than it is given shows "???" for the missing one, and a
    // "#n,m#" slot list reorders the arguments.
    MessageBoxFormat(0, QStringLiteral("%s: %d"), QStringLiteral("only one"));
    // The first placeholder takes argument 1 and the second argument 0, so "a", "b" come out as
    // "b-a".
    MessageBoxFormat(0, QStringLiteral("#1,0#%s-%s"), QStringLiteral("a"), QStringLiteral("b"));
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Save failed\r\ndisk full"));
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_YESNO);
    EXPECT_EQ(boxes.Boxes()[1].text, QStringLiteral("only one: ???"));
    EXPECT_EQ(boxes.Boxes()[2].text, QStringLiteral("b-a"));
}

TEST(UserRoleTextTest, UnknownRolesReadQuestionMarks) {
    EXPECT_EQ(GetUserRoleText(3), QStringLiteral("???"));
    EXPECT_EQ(GetUserRoleText(-1), QStringLiteral("???"));
}

TEST(CodePageTextTest, ConvertsEachWayOnceAndKeepsNullsNull) {
    // Two characters of two bytes each in code page 936; the original bytes must come back
    // unchanged.
    CCodePageText fromDevice("\xD6\xD0\xCE\xC4", 936);
    EXPECT_EQ(fromDevice.GetWide(), QString::fromUtf16(u"中文"));
    EXPECT_STREQ(fromDevice.GetMultiByte(), "\xD6\xD0\xCE\xC4");

    // Longer than any small inline buffer.
    QString longText(300, QChar(0x4E2D));
    CCodePageText fromProgram(longText, 936);
    // 300 characters at two bytes each make 600 bytes, so nothing was cut off.
    EXPECT_EQ(std::string(fromProgram.GetMultiByte()).size(), 600u);
    EXPECT_EQ(fromProgram.GetWide(), longText);

    // The cast selects the multibyte constructor. Null must stay null on both sides and not turn
    // into an empty text.
    CCodePageText empty(static_cast<const char*>(nullptr), 936);
    EXPECT_EQ(empty.GetMultiByte(), nullptr);
    EXPECT_TRUE(empty.GetWide().isNull());
}

} // namespace
