/*
 * Checks CRect's arithmetic and its conversion to and from QRect, with values at the edges, where
 * an error of one would show.
 */
#include "platform/win/rect.h"

#include <gtest/gtest.h>

namespace {

TEST(RectTest, RightAndBottomAreExclusive) {
    CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(10, 60)));
    QRect q = r;
    EXPECT_EQ(q, QRect(10, 20, 20, 40));
    // QRect's right() is the last column inside, 10 + 20 - 1, so a conversion that copied the
    // edges straight across would be one too wide.
    EXPECT_EQ(q.right(), 29);
    EXPECT_EQ(CRect(q), r);
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
}

TEST(RectTest, IntersectUnionInflateAndNormalize) {
    CRect out;
    EXPECT_TRUE(out.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 20, 20)));
    EXPECT_EQ(out, CRect(5, 5, 10, 10));
    // The two share only the line x = 10, which the first excludes, and the failed intersection
    // has to zero the target.
    EXPECT_FALSE(out.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));
    EXPECT_TRUE(out.IsRectNull());
    EXPECT_TRUE(out.UnionRect(CRect(0, 0, 10, 10), CRect()));
    EXPECT_EQ(out, CRect(0, 0, 10, 10));
    EXPECT_TRUE(out.UnionRect(CRect(0, 0, 10, 10), CRect(20, 20, 30, 30)));
    EXPECT_EQ(out, CRect(0, 0, 30, 30));
    out.DeflateRect(1, 2);
    EXPECT_EQ(out, CRect(1, 2, 29, 28));
    CRect inverted(10, 10, 0, 0);
    inverted.NormalizeRect();
    EXPECT_EQ(inverted, CRect(0, 0, 10, 10));
    inverted.OffsetRect(3, -3);
    EXPECT_EQ(inverted, CRect(3, -3, 13, 7));
}

} // namespace
