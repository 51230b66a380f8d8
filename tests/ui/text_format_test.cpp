#include "ui/text_format.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFormat, PrintfConversions) {
    EXPECT_EQ(FormatTextV("%s has %d of %u", QString("disk"), -3, 7u), "disk has -3 of 7");
    EXPECT_EQ(FormatTextV("[%5d|%-4s|%04X|%.2f|%%]", 42, "ab", 255, 2.5), "[   42|ab  |00FF|2.50|%]");
    EXPECT_EQ(FormatTextV("%I64d bytes, %ld, %c", static_cast<long long>(1) << 40, 5, 'Z'),
              "1099511627776 bytes, 5, Z");
    EXPECT_EQ(FormatTextV("%.3s", "abcdef"), "abc");
}

TEST(TextFormat, MissingOrWrongArgumentsShowQuestionMarks) {
    EXPECT_EQ(FormatTextV("%s and %s", "one"), "one and ???");
    EXPECT_EQ(FormatTextV("%d", "text"), "???");
    // %n writes nothing and shows nothing; unknown conversions show as written.
    EXPECT_EQ(FormatTextV("a%nb%s", 1, "c"), "abc");
    EXPECT_EQ(FormatTextV("100%"), "100%");
    EXPECT_EQ(FormatTextV("%y"), "%y");
}

TEST(TextFormat, SlotListReordersArguments) {
    const CFormatArg args[] = {QString("first"), QString("second")};
    EXPECT_EQ(FormatSlotText("#1,0#%s - %s", args), "second - first");
    // A slot the list did not name prints "???", also for a numeric conversion.
    EXPECT_EQ(FormatSlotText("#1#%s | %s", args), "??? | first");
    EXPECT_EQ(FormatSlotText("#2,0#%d %s %s", args), "??? ??? first");
    // Numbers outside 0..49 are ignored; "##" is no slot list.
    EXPECT_EQ(FormatSlotText("#50,0#%s|%s", args), "second|???");
    EXPECT_EQ(FormatSlotText("##%s", args), "##first");
    // Without a closing "#" nothing is left to print.
    EXPECT_EQ(FormatSlotText("#0,1", args), "");
    EXPECT_EQ(FormatSlotText("plain %s", args), "plain first");
}

} // namespace
