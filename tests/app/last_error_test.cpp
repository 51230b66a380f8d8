#include "app/code_page_text.h"
#include "app/last_error.h"

#include <gtest/gtest.h>

namespace {

TEST(LastErrorTest, IsSharedAndTakesContextLinesInFront) {
    GetLastErrorText() = QStringLiteral("CORVIA_Login return code:-209.");
    PrependErrorLine(GetLastErrorText(), QStringLiteral("Get device info failed"));
    EXPECT_EQ(GetLastErrorText(), QStringLiteral("Get device info failed\r\nCORVIA_Login return code:-209."));
}

TEST(CodePageTextTest, ConvertsEachWayOnceAndKeepsNullsNull) {
    CCodePageText fromDevice("\xD6\xD0\xCE\xC4", 936);
    EXPECT_EQ(fromDevice.GetWide(), QString::fromUtf16(u"中文"));
    EXPECT_STREQ(fromDevice.GetMultiByte(), "\xD6\xD0\xCE\xC4");

    // Longer than any small inline buffer.
    QString longText(300, QChar(0x4E2D));
    CCodePageText fromProgram(longText, 936);
    EXPECT_EQ(std::string(fromProgram.GetMultiByte()).size(), 600u);
    EXPECT_EQ(fromProgram.GetWide(), longText);

    CCodePageText empty(static_cast<const char*>(nullptr), 936);
    EXPECT_EQ(empty.GetMultiByte(), nullptr);
    EXPECT_TRUE(empty.GetWide().isNull());
}

} // namespace
