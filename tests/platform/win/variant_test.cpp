/*
 * Checks conversions between VARIANT types through VariantChangeType, which writes to a separate
 * target, and ChangeType, which works in place. Tables pair an input and a target type with the
 * expected result code and value. A failed conversion has to leave its destination as it was.
 * Results are compared with ==, which looks at the type tag as well as the value.
 */
#include "platform/win/variant.h"

#include <gtest/gtest.h>

namespace {

TEST(VariantTest, RealsRoundHalfToEvenIntoIntegers) {
    struct Case {
        double value;
        VARTYPE type;
        HRESULT hr;
        std::int64_t expected;
    } cases[] = {
        {2.5, VT_I4, S_OK, 2},
        {3.5, VT_I4, S_OK, 4},
        {-2.5, VT_I4, S_OK, -2},
        {2.4999, VT_I4, S_OK, 2},
        {254.5, VT_UI1, S_OK, 254},
        {255.5, VT_UI1, DISP_E_OVERFLOW, 0},
        {-0.5, VT_UI1, S_OK, 0},
        {-1.0, VT_UI4, DISP_E_OVERFLOW, 0},
        {127.0, VT_I1, S_OK, 127},
        {128.0, VT_I1, DISP_E_OVERFLOW, 0},
        {4294967295.0, VT_UINT, S_OK, 4294967295ll},
    };
    for (const Case& c : cases) {
        VARIANT v(c.value);
        VARIANT out;
        // Rounding comes before the range check: 254.5 goes to the even 254 and fits VT_UI1, while
        // 255.5 goes to 256 and overflows, and -0.5 goes to 0 and fits an unsigned type.
        EXPECT_EQ(VariantChangeType(&out, &v, 0, c.type), c.hr) << c.value;
        if (c.hr == S_OK) {
            VARIANT wanted(c.expected, c.type);
            EXPECT_TRUE(out == wanted) << c.value;
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the target alone";
        }
    }
}

TEST(VariantTest, TextConvertsBothWays) {
    struct Case {
        VARIANT from;
        VARTYPE type;
        HRESULT hr;
        VARIANT expected;
    } cases[] = {
        {VARIANT("42"), VT_I4, S_OK, VARIANT(42)},
        {VARIANT(" -7 "), VT_INT, S_OK, VARIANT(std::int64_t{-7}, VT_INT)},
        {VARIANT("2.5"), VT_I4, S_OK, VARIANT(2)},
        {VARIANT("abc"), VT_I4, DISP_E_TYPEMISMATCH, VARIANT()},
        {VARIANT(""), VT_I4, DISP_E_TYPEMISMATCH, VARIANT()},
        {VARIANT("70000"), VT_UI2, DISP_E_OVERFLOW, VARIANT()},
        {VARIANT("true"), VT_BOOL, S_OK, VARIANT(true)},
        {VARIANT("0"), VT_BOOL, S_OK, VARIANT(false)},
        {VARIANT(5), VT_BSTR, S_OK, VARIANT("5")},
        {VARIANT(0.1), VT_BSTR, S_OK, VARIANT("0.1")},
        {VARIANT(1.5f), VT_BSTR, S_OK, VARIANT("1.5")},
        {VARIANT(true), VT_BSTR, S_OK, VARIANT("-1")},
        {VARIANT(true), VT_I4, S_OK, VARIANT(-1)},
        {VARIANT(7), VT_BOOL, S_OK, VARIANT(true)},
        {VARIANT(), VT_I4, S_OK, VARIANT(0)},
        {VARIANT(), VT_BSTR, S_OK, VARIANT("")},
        {VARIANT(std::int64_t{1}, VT_ERROR), VT_I4, DISP_E_TYPEMISMATCH, VARIANT()},
        {VARIANT("2024-03-05 13:04:00"), VT_DATE, S_OK, VARIANT(COleDateTime(2024, 3, 5, 13, 4, 0))},
        {VARIANT(COleDateTime(2024, 3, 5, 13, 4, 0)), VT_BSTR, S_OK, VARIANT("2024-03-05 13:04:00")},
    };
    for (const Case& c : cases) {
        VARIANT v = c.from;
        // A true VT_BOOL reads as -1, both as a number and as text, while the number 7 turns into
        // true. Numeric text follows the rules for reals: "2.5" rounds to 2, and "70000" overflows
        // VT_UI2, whose limit is 65535.
        EXPECT_EQ(v.ChangeType(c.type), c.hr) << c.from.bstrVal.toStdString() << " to " << c.type;
        if (c.hr == S_OK) {
            EXPECT_TRUE(v == c.expected)
                << c.from.bstrVal.toStdString() << " gave " << v.bstrVal.toStdString();
        } else {
            EXPECT_TRUE(v == c.from);
        }
    }
    VARIANT b(false);
    // The flag asks for a word; without it, the text of a boolean is a number.
    EXPECT_EQ(b.ChangeType(VT_BSTR, VARIANT_ALPHABOOL), S_OK);
    EXPECT_EQ(b.bstrVal, QStringLiteral("False"));
}

TEST(VariantTest, EqualityNeedsTheSameTag) {
    EXPECT_TRUE(VARIANT(5) == VARIANT(5));
    EXPECT_FALSE(VARIANT(5) == VARIANT(std::int64_t{5}, VT_UI2));
    EXPECT_FALSE(VARIANT("5") == VARIANT(5));
    EXPECT_TRUE(VARIANT(std::int64_t{200}, VT_UI1) == VARIANT(std::int64_t{200}, VT_UI1));
}

} // namespace
