/*
 * Exercises a bitmap slider twice over: first the bare arithmetic between values and pixels, then
 * a live slider in a recording dialog. The fixture loads a skin, gives the slider its bitmaps and
 * shows the dialog. The tests then send Qt mouse and hover events and compare the notifications
 * the dialog collected, in order, with the slider's position. The dialog's answers steer the
 * slider, since a nonzero answer to a press refuses it.
 */
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_slider_ctrl.h"
#include "ui_test_support.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// A slider with thumb length 10 (no bitmaps needed for the mapping).
struct Mapping {
    // Expected pixel for a position on a track of the given length. Forward, the thumb travels
    // length minus thumb, 110 - 10 = 100 pixels, so 80 in 20..80 lies at 100. Backward, pixels
    // count down from the full length: 0 gives 110 and 100 gives 10.
    BOOL forward;
    int minimum, maximum, position, length, pixel;
};

TEST(BitmapSlider, ValueAndPixelMapping) {
    EnsureApp();
    const Mapping cases[] = {
        {TRUE, 0, 100, 50, 110, 50},   {TRUE, 0, 100, 0, 110, 0},    {TRUE, 0, 100, 100, 110, 100},
        {TRUE, 20, 80, 20, 110, 0},    {TRUE, 20, 80, 80, 110, 100}, {FALSE, 0, 100, 0, 110, 110},
        {FALSE, 0, 100, 100, 110, 10}, {TRUE, 5, 5, 5, 110, 0},      {FALSE, 5, 5, 5, 110, 110},
    };
    for (const Mapping& m : cases) {
        CBitmapSliderCtrl slider;
        slider.m_thumbWidth = 10;
        slider.m_forward = m.forward;
        slider.SetRange(m.minimum, m.maximum);
        slider.SetPos(m.position);
        EXPECT_EQ(slider.ValueToPixel(m.length), m.pixel)
            << m.minimum << ".." << m.maximum << " @" << m.position;
        // An empty range such as 5..5 has no span to divide by, so only its end pixel is checked
        // and not the way back.
        if (m.minimum != m.maximum)
            EXPECT_EQ(slider.PixelToValue(m.pixel, m.length), m.position);
    }
    CBitmapSliderCtrl slider;
    slider.m_thumbWidth = 10;
    slider.SetRange(20, 80);
    // Pixel 50 is half of the 100 pixel travel, so the value is 20 + 60 / 2 = 50.
    EXPECT_EQ(slider.PixelToValue(50, 110), 50);
    // A maximum below the minimum is raised to the minimum, leaving the one value 10, and the
    // position follows.
    slider.SetRange(10, 5);
    EXPECT_EQ(slider.GetRangeMin(), 10);
    EXPECT_EQ(slider.GetRangeMax(), 10);
    EXPECT_EQ(slider.GetPos(), 10);
}

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        CAppearanceManager::GetInstance().LoadSkin("Skin.so");
        slider = new CBitmapSliderCtrl(TRUE, &dialog, 30);
        ASSERT_TRUE(slider->SetBitmaps("chn_gen_para_ad_slider_channel", "chn_gen_para_ad_slider_thumb"));
        // The width leaves exactly 100 pixels of travel whatever thumb the skin brings: 110 +
        // thumb - 10, less the thumb itself.
        slider->setGeometry(0, 0, 110 + slider->m_thumbWidth - 10, 15);
        dialog.show();
    }
    int Length() const { return slider->width(); }

    const bool m_app = (EnsureApp(), true); // before any widget member
    CRecordingDialog dialog;
    CBitmapSliderCtrl* slider = nullptr;
};

TEST_F(SliderTest, ClickOffTheThumbJumpsAndReports) {
    const int thumb = slider->m_thumbWidth;
    // The thumb rests at the left end, so this point near the right end lies off it.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(Length() - thumb, 7));
    EXPECT_TRUE(slider->IsDragging());
    // The thumb centres under the pointer.
    const int expected = slider->PixelToValue(Length() - thumb - thumb / 2, Length());
    EXPECT_EQ(slider->GetPos(), expected);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(Length() - thumb, 7));
    // The release comes at the pressed point, so it ends the drag without a second position
    // report.
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{NM_SLIDER_PRESS, NM_SLIDER_POSCHANGED, NM_SLIDER_DRAGEND}));
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(dialog.messages.front().id, 30);
}

// A nonzero answer stops the press before the position changes or a drag begins, which is why the
// release has no drag to end.
TEST_F(SliderTest, RefusedPressChangesNothing) {
    dialog.answers[NM_SLIDER_PRESS] = 1;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(Length() / 2, 7));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(Length() / 2, 7));
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{NM_SLIDER_PRESS}));
    EXPECT_EQ(slider->GetPos(), 0);
}

TEST_F(SliderTest, RangeChangeDuringADragCancelsIt) {
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(Length() - 1, 7));
    // Centring the thumb on the last pixel would push it past the track, so the value stops at the
    // maximum, 100.
    EXPECT_EQ(slider->GetPos(), 100);
    slider->SetRange(0, 50);
    // The new range pulls the position from 100 to 50 without another NM_SLIDER_POSCHANGED.
    EXPECT_EQ(slider->GetPos(), 50);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(Length() - 1, 7));
    EXPECT_EQ(dialog.Codes(),
              (std::vector<UINT>{NM_SLIDER_PRESS, NM_SLIDER_POSCHANGED, NM_SLIDER_DRAGCANCELLED}));
    // A later move does not drag.
    QTest::mouseMove(slider, QPoint(3, 7));
    EXPECT_EQ(slider->GetPos(), 50);
}

TEST_F(SliderTest, ThumbHiddenAtMinimumUntilThePointerEnters) {
    slider->m_hideThumbAtMinimum = TRUE;
    const QImage outside = slider->grab().toImage();
    // Enter and leave events are sent by hand, so the result does not hang on where the real
    // pointer is.
    QEnterEvent enter(QPointF(50, 7), QPointF(50, 7), QPointF(50, 7));
    QApplication::sendEvent(slider, &enter);
    const QImage inside = slider->grab().toImage();
    EXPECT_NE(outside, inside);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(slider, &leave);
    EXPECT_EQ(slider->grab().toImage(), outside);
    slider->SetPos(40);
    EXPECT_NE(slider->grab().toImage(), outside);
}

TEST_F(SliderTest, ToolTipShowsTheValueOrAsksTheParent) {
    slider->CreateToolTip();
    slider->SetPos(37);
    EXPECT_EQ(slider->GetToolTip().GetToolText(slider), "37");
    // With this flag the text comes from the parent. The recorder supplies none, hence the empty
    // string and the single request; the lookup before it sent nothing.
    slider->m_toolTipTextFlags = 1;
    EXPECT_EQ(slider->GetToolTip().GetToolText(slider), "");
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{NM_SLIDER_TOOLTIPTEXT}));
}

TEST_F(SliderTest, TransparentSliderAsksTheParentForItsBackground) {
    slider->m_transparent = TRUE;
    // Grabbing paints the slider at once, and that painting is what sends the request.
    slider->grab();
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{NM_SLIDER_PAINTBKGND}));
}

} // namespace
