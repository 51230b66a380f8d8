/*
 * Drives a skinned tab strip through insertion, selection, hit testing, deletion and scrolling.
 * The fixture puts the strip in a recording dialog, so each test can compare both the strip's
 * state and the notifications sent. Rectangles are only good for checking or clicking after
 * LayoutItems has placed them, so tests that need positions call it first. Selecting through
 * SetCurSel stays silent, while clicks and deletions of the selected tab notify the parent.
 */
#include "ui/controls/bitmap_tab_ctrl.h"
#include "ui_test_support.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

class TabTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadTestAppearance();
        tabs = new CBitmapTabCtrl(&dialog, 77);
        tabs->setGeometry(0, 0, 300, 10);
        TabSkinRecord skin;
        skin.itemBitmap = "tab_item"; // 4 cells of 9 x 10, magenta top-left corners
        skin.backgroundBitmap = "slice9";
        skin.scrollButtonBitmap = "strip6";
        skin.overlap = 3;
        tabs->SetSkin(skin);
        dialog.show();
    }
    // Replaces the measured widths with fixed ones, so the expected positions do not depend on the
    // font. Each rectangle starts at 0 until LayoutItems places it, and m_totalWidth keeps its old
    // value. There must be at least as many tabs as widths.
    void SetWidths(std::initializer_list<int> widths) {
        int i = 0;
        for (int w : widths)
            tabs->GetItem(i++)->m_rect = CRect(0, 0, w, tabs->m_itemHeight);
    }

    const bool m_app = (EnsureApp(), true); // before any widget member
    CRecordingDialog dialog;
    CBitmapTabCtrl* tabs = nullptr;
};

TEST_F(TabTest, TabsOverlapAndTheSelectedOneIsDrawnLast) {
    tabs->InsertItem(0, "a");
    tabs->InsertItem(1, "b");
    EXPECT_EQ(tabs->InsertItem(99, "c"), 2); // the real index
    // Three tabs meet at two seams, and each seam hides the skin's overlap of 3 pixels.
    const int measured =
        tabs->GetItem(0)->Width() + tabs->GetItem(1)->Width() + tabs->GetItem(2)->Width() - 2 * 3;
    EXPECT_EQ(tabs->m_totalWidth, measured);
    EXPECT_EQ(tabs->GetCurSel(), 0); // the first tab is selected without a notification
    tabs->m_overlap = 10;
    SetWidths({80, 60, 70});
    // SetCurSel returns the previous selection: 0 on the first call, then 1 when tab 1 is selected
    // again. An index past the end gives -1 and changes nothing.
    EXPECT_EQ(tabs->SetCurSel(1), 0);
    EXPECT_EQ(tabs->SetCurSel(1), 1);
    EXPECT_EQ(tabs->SetCurSel(5), -1);
    tabs->LayoutItems();
    // Each tab starts where the one before ends, less the overlap: 0, then 80 - 10 = 70, then 70 +
    // 60 - 10 = 120.
    EXPECT_EQ(tabs->GetItem(0)->m_rect.left, 0);
    EXPECT_EQ(tabs->GetItem(1)->m_rect.left, 70);
    EXPECT_EQ(tabs->GetItem(2)->m_rect.left, 120);
    EXPECT_EQ(tabs->DrawOrder(), (std::vector<int>{2, 0, 1}));
    EXPECT_TRUE(dialog.messages.empty());
}

TEST_F(TabTest, ClickSelectsUnlessTheParentRefuses) {
    tabs->InsertItem(0, "a");
    tabs->InsertItem(1, "b");
    tabs->LayoutItems();
    const QPoint inSecond = tabs->GetItem(1)->m_rect.ToQRect().center();
    // A nonzero answer to TCN_SELCHANGING vetoes the change, so the first click adds no
    // TCN_SELCHANGE to the log.
    dialog.answers[TCN_SELCHANGING] = 1;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, inSecond);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    dialog.answers.clear();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, inSecond);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGING, TCN_SELCHANGE}));
    // A press on the selected tab sends nothing.
    dialog.messages.clear();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, inSecond);
    EXPECT_TRUE(dialog.messages.empty());
}

TEST_F(TabTest, TransparentCornerHitsTheTabBehind) {
    tabs->InsertItem(0, "a");
    tabs->InsertItem(1, "b");
    tabs->SetCurSel(1);
    tabs->LayoutItems();
    const CRect second = tabs->GetItem(1)->m_rect;
    // The second tab's top-left corner is magenta and lies over the first tab.
    EXPECT_EQ(tabs->HitTest(QPoint(second.left, second.top)), 0);
    // Four pixels in is past the 3 pixel overlap and off the transparent corner, so the second tab
    // itself is hit.
    EXPECT_EQ(tabs->HitTest(QPoint(second.left + 4, second.top + 4)), 1);
    EXPECT_EQ(tabs->HitTest(QPoint(299, 9)), -1);
}

TEST_F(TabTest, DeletingTheSelectedTabSelectsItsNeighbour) {
    tabs->InsertItem(0, "a");
    tabs->InsertItem(1, "b");
    // The neighbour moves into index 0, so the selected index stays the same number although the
    // tab is another one. The parent is still told, and told again when the last tab goes and the
    // selection becomes -1.
    tabs->DeleteItem(0);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(tabs->GetItem(0)->m_text, "b");
    EXPECT_EQ(tabs->GetItem(0)->m_index, 0);
    tabs->DeleteItem(0);
    EXPECT_EQ(tabs->GetCurSel(), -1);
    EXPECT_EQ(tabs->m_totalWidth, 0);
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{TCN_SELCHANGE, TCN_SELCHANGE}));
    tabs->DeleteItem(3); // no such tab
}

TEST_F(TabTest, ScrollsWhenTabsDoNotFitAndBackWhenTheyDo) {
    for (int i = 0; i < 6; ++i)
        tabs->InsertItem(i, QString("tab %1").arg(i));
    SetWidths({80, 80, 80, 80, 80, 80});
    // Set by hand because SetWidths bypasses the measuring: six tabs of 80 with five overlaps of 3
    // make 465, too wide for 200 and well within 600.
    tabs->m_totalWidth = 80 + 5 * 77;
    tabs->resize(200, 10);
    tabs->LayoutItems();
    EXPECT_TRUE(tabs->m_nextEnabled);
    EXPECT_FALSE(tabs->m_previousEnabled);
    tabs->SetCurSel(5);
    // Selecting a tab that is out of view scrolls the strip towards it.
    EXPECT_GT(tabs->m_firstVisible, 0);
    tabs->LayoutItems();
    EXPECT_TRUE(tabs->m_previousEnabled);
    EXPECT_TRUE(tabs->m_previous.isVisible());
    tabs->resize(600, 10);
    // The resize alone brings the strip back to its first tab; the scroll buttons follow at the
    // next layout.
    EXPECT_EQ(tabs->m_firstVisible, 0);
    tabs->LayoutItems();
    EXPECT_FALSE(tabs->m_previousEnabled);
    EXPECT_FALSE(tabs->m_nextEnabled);
    EXPECT_FALSE(tabs->m_previous.isVisible());
}

} // namespace
