/*
 * Checks how bitmap buttons cut a strip into state images, which notifications a press sends to
 * the owner dialog and in what order, and how the drop-down and shaped variants differ. The
 * drawing tests render the button and read a pixel whose colour names its strip cell. The mouse
 * tests compare the complete list of recorded codes, so an extra or repeated notification fails as
 * surely as a lost one. The list is cleared between steps that share a dialog.
 */
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/drop_down_button.h"
#include "ui/controls/erose_button.h"
#include "ui_test_support.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

TEST(BitmapButton, StripShapesAndStateCells) {
    LoadTestAppearance();
    CRecordingDialog dialog;
    CBitmapButtonEx button(&dialog, 42);
    // Six images form two rows of three, so a cell is 90 / 3 = 30 wide and 40 / 2 = 20 high.
    ASSERT_TRUE(button.SetBitmap(6, "strip6")); // 90 x 40
    EXPECT_EQ(button.m_rows, 2);
    EXPECT_EQ(button.m_columns, 3);
    EXPECT_EQ(button.m_cellWidth, 30);
    EXPECT_EQ(button.m_cellHeight, 20);
    EXPECT_FALSE(button.SetBitmap(5, "slice9"));
    EXPECT_EQ(button.m_strip.GetWidth(), 90); // the old strip stays

    // Each cell of the test strip is filled with (column, row, 50).
    button.resize(30, 20);
    // Paints the button and samples one pixel well inside the cell: red gives the column, green
    // the row.
    auto cellOf = [&]() {
        const QImage shot = button.grab().toImage();
        const QRgb p = shot.pixel(10, 10);
        return std::make_pair(qRed(p), qGreen(p));
    };
    button.setEnabled(false); // state 3 falls back to column 0
    EXPECT_EQ(cellOf(), std::make_pair(0, 0));
    EXPECT_EQ(button.GetDrawState(), 3);
    button.SetCheck(TRUE); // state 7: column 0 of the second row
    EXPECT_EQ(cellOf(), std::make_pair(0, 1));
    button.setEnabled(true);
    EXPECT_EQ(cellOf(), std::make_pair(0, 1)); // state 4
    // A one-row strip draws the checked states from the unchecked images.
    ASSERT_TRUE(button.SetBitmap(3, "strip6"));
    // Three images make a single row, so the cell keeps its width of 30 but takes the full height
    // of 40.
    EXPECT_EQ(button.m_cellWidth, 30);
    EXPECT_EQ(button.m_cellHeight, 40);
    EXPECT_EQ(cellOf(), std::make_pair(0, 0));
}

TEST(BitmapButton, PressAndReleaseCommands) {
    LoadTestAppearance();
    CRecordingDialog dialog;
    CBitmapButtonEx button(&dialog, 42);
    button.setGeometry(10, 10, 30, 20);
    dialog.show();
    // Released outside: 100 and 101, no BN_CLICKED.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // The point (100, 100) is outside the 30 x 20 button, so the release ends the press without
    // counting as a click.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{BN_PRESSED_CODE, BN_RELEASED_CODE}));
    dialog.messages.clear();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // The click is reported by the release itself, before code 101.
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{BN_PRESSED_CODE, BN_CLICKED, BN_RELEASED_CODE}));
    EXPECT_EQ(dialog.messages.back().id, 42);
    // Losing the press (the window goes away) reports 101 once.
    dialog.messages.clear();
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // Disabling the button in mid-press ends the press and sends 101 at once. The real mouse
    // release afterwards must not send it again.
    button.setEnabled(false);
    button.setEnabled(true);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{BN_PRESSED_CODE, BN_RELEASED_CODE}));
}

TEST(BitmapButton, AutoCheckBoxTogglesAndStyleAligns) {
    LoadTestAppearance();
    CRecordingDialog dialog;
    CBitmapButtonEx check(&dialog, 7, BS_AUTOCHECKBOX);
    check.setGeometry(0, 0, 30, 20);
    dialog.show();
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(check.GetCheck());
    // The window messages and GetCheck work on the same state: the click set it, so the message
    // answers 1, and BM_SETCHECK with 0 clears it.
    EXPECT_EQ(check.WindowProc(BM_GETCHECK, 0, 0), 1);
    check.WindowProc(BM_SETCHECK, 0, 0);
    EXPECT_FALSE(check.GetCheck());
    // Only the click's three codes are recorded; setting the state by message notifies nobody.
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{BN_PRESSED_CODE, BN_CLICKED, BN_RELEASED_CODE}));

    CBitmapButtonEx right(&dialog, 8, BS_PUSHBUTTON | BS_LEFT | BS_RIGHT);
    // With both horizontal flags set, right wins. A button without BS_MULTILINE also gets vertical
    // centring on a single line.
    EXPECT_EQ(right.GetTextFlags(), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    CBitmapButtonEx multi(&dialog, 9, BS_MULTILINE | BS_TOP | BS_BOTTOM);
    // Bottom wins over top in the same way, the text is centred horizontally by default, and the
    // multi-line style leaves out DT_SINGLELINE.
    EXPECT_EQ(multi.GetTextFlags(), DT_CENTER | DT_BOTTOM);
}

TEST(BitmapButton, DropDownClickGoesToItsHandler) {
    LoadTestAppearance();
    CRecordingDialog dialog;
    CDropDownButton button(&dialog, 5);
    button.m_items[4] = {"ID_string_hello", "strip6", 6};
    // The return value tells whether the selection changed: false for the item already current and
    // for an id that is not in the map, true only for a real switch.
    EXPECT_FALSE(button.SelectItem(0)); // current
    EXPECT_FALSE(button.SelectItem(9)); // unknown
    ASSERT_TRUE(button.SelectItem(4));
    EXPECT_FALSE(button.SelectItem(4));
    button.UpdateText();
    EXPECT_EQ(button.text(), "Hello");
    int calls = 0;
    button.SetDropDownHandler([&](const CRect& rect, const CPoint&) {
        ++calls;
        EXPECT_EQ(rect.Width(), 30);
    });
    button.setGeometry(0, 0, 30, 20);
    dialog.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(calls, 1);
    // The handler takes the place of the click notification, while press and release are still
    // reported around it.
    EXPECT_EQ(dialog.Codes(), (std::vector<UINT>{BN_PRESSED_CODE, BN_RELEASED_CODE})); // no BN_CLICKED
}

TEST(BitmapButton, EroseButtonTakesThePictureShape) {
    LoadTestAppearance();
    CEroseButton button;
    ASSERT_TRUE(button.SetBitmap(4, "tab_item")); // cells 9 x 10, magenta top-left 2 x 2
    // The button's mask is built from its picture: (0, 0) lies in the 2 x 2 magenta corner and is
    // cut away, while (5, 5) stays part of the button.
    EXPECT_TRUE(button.SetRegionFromBitmap());
    EXPECT_EQ(button.m_transparentColor, RGB(255, 0, 255));
    EXPECT_FALSE(button.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(button.mask().contains(QPoint(5, 5)));
}

} // namespace
