/*
 * Checks the smaller controls and layout helpers, each in its own widgets: child windows bound to
 * their parent's edges, list columns that share the width, list rows with data and colours, a grid
 * that swaps values, a spin button, a file dialog's default extension and digit entry in a date
 * and time field. Results are read from geometry, grabbed images or recorded notifications. Pixel
 * checks need a fixed palette or a sample point clear of text. Where layout or focus settles
 * through queued events, the tests process them before looking.
 */
#include "ui/controls/file_dialog_ex.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/quad_grid_ctrl.h"
#include "ui/controls/spin_button_ctrl.h"
#include "ui/list_column_sizer.h"
#include "ui/wnd_binder.h"
#include "ui_test_support.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace {

// Four children cover the edge modes while the parent doubles its width from 200 to 400. Positions
// at the time of AddWindow are the reference, so the geometry has to be set before.
TEST(WndBinder, EdgesFollowTheirModes) {
    EnsureApp();
    QWidget parent;
    parent.resize(200, 100);
    QWidget keep(&parent), move(&parent), stretch(&parent), tied(&parent);
    keep.setGeometry(10, 10, 20, 20);
    move.setGeometry(100, 10, 20, 20);
    stretch.setGeometry(50, 50, 100, 20);
    tied.setGeometry(10, 80, 20, 10);
    CWndBinder binder;
    binder.Attach(&parent);
    binder.AddWindow(&keep);
    // Index 0 is the left edge and index 2 the right. With only the left edge proportional, the
    // child moves from 100 to 200 and keeps its width of 20.
    binder.AddWindow(&move)[0].mode = CWndBinder::PROPORTIONAL;
    // With both side edges proportional, 50..150 becomes 100..300, so the width doubles as well.
    CWndBinder::EdgeBinding* s = binder.AddWindow(&stretch);
    s[0].mode = s[2].mode = CWndBinder::PROPORTIONAL;
    // The binding stores a pointer into another child's binding and reads it during the layout, so
    // that binding has to stay where it is. The right edge arrives at 300, and the offset of 5
    // puts the tied child at 305.
    CWndBinder::EdgeBinding* t = binder.AddWindow(&tied);
    // The tied child's left edge follows the stretched child's right edge of the same run.
    t[0] = {CWndBinder::TIED_LATE, &binder.FindChildBinding(&stretch)->newRect.right, 5};
    // A child can be bound once only; adding it again yields null and leaves its first binding in
    // force.
    EXPECT_EQ(binder.AddWindow(&keep), nullptr);
    parent.resize(400, 100);
    binder.RecalcLayout();
    EXPECT_EQ(keep.geometry(), QRect(10, 10, 20, 20));
    EXPECT_EQ(move.geometry(), QRect(200, 10, 20, 20));
    EXPECT_EQ(stretch.geometry(), QRect(100, 50, 200, 20));
    EXPECT_EQ(tied.geometry(), QRect(305, 80, 20, 10));
}

TEST(ListColumnSizer, StretchesMarkedColumnsNeverBelowCaptured) {
    EnsureApp();
    CListCtrlEx list;
    list.InsertColumn(0, "Name", 100);
    list.InsertColumn(1, "Address", 50);
    list.InsertColumn(2, "Port", 40);
    list.resize(500, 200);
    list.show();
    CListColumnSizer sizer(&list);
    // The captured widths serve both as the proportions for sharing and as the lower limits.
    sizer.CaptureColumns();
    sizer.SetStretch(0);
    sizer.SetStretch(1);
    sizer.ResizeColumns();
    // The unmarked column keeps its 40 pixels. The rest is split 100 to 50, so the two marked
    // columns get two thirds and one third, give or take a pixel of rounding.
    const int available = list.viewport()->width() - 40;
    EXPECT_NEAR(list.GetColumnWidth(0), available * 100 / 150, 1);
    EXPECT_NEAR(list.GetColumnWidth(1), available * 50 / 150, 1);
    EXPECT_EQ(list.GetColumnWidth(2), 40);
    // At 60 pixels the shares would fall below the captured widths, so the columns stop at 100 and
    // 50 and may overflow the view.
    list.resize(60, 200);
    sizer.ResizeColumns();
    EXPECT_EQ(list.GetColumnWidth(0), 100);
    EXPECT_EQ(list.GetColumnWidth(1), 50);
}

TEST(ListColumnSizer, ColumnsFitAgainWhenTheVerticalScrollBarComes) {
    EnsureApp();
    CListCtrlEx list;
    list.InsertColumn(0, "Time", 120);
    list.InsertColumn(1, "Description", 200);
    list.resize(400, 120);
    list.show();
    CListColumnSizer sizer(&list);
    sizer.CaptureColumns();
    sizer.SetStretch(1);
    // From here the sizer reacts to changes of the viewport's width by itself; nothing calls
    // ResizeColumns after the rows are added.
    sizer.FollowClientWidth();
    sizer.ResizeColumns();
    QApplication::processEvents();
    // Starting without a scroll bar makes sure that its later arrival is what narrows the columns.
    ASSERT_FALSE(list.verticalScrollBar()->isVisible());
    // Enough rows for a vertical scroll bar: the columns give up its width, no horizontal one comes.
    for (int i = 0; i < 40; ++i)
        list.InsertItem(i, "row");
    QApplication::processEvents();
    // A second round handles events that the first one queued, such as those following the scroll
    // bar's appearance.
    QApplication::processEvents();
    ASSERT_TRUE(list.verticalScrollBar()->isVisible());
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    EXPECT_LE(list.GetColumnWidth(0) + list.GetColumnWidth(1), list.viewport()->width());
}

TEST(ListCtrlEx, ItemDataLivesInRecords) {
    EnsureApp();
    CRecordingDialog dialog;
    CListCtrlEx list(&dialog, 55);
    list.InsertColumn(0, "Name", 100);
    list.InsertItem(0, "a");
    list.InsertItem(1, "b", 1234);
    // Inserted without data, a row has no record yet; FALSE asks for the record without making
    // one.
    EXPECT_EQ(list.GetItemRecord(0, FALSE), nullptr);
    EXPECT_EQ(list.GetItemData(0), 0); // reading makes a record holding 0
    EXPECT_NE(list.GetItemRecord(0, FALSE), nullptr);
    EXPECT_EQ(list.GetItemData(1), 1234);
    EXPECT_TRUE(list.SetItemData(0, 99));
    EXPECT_EQ(list.GetItemData(0), 99);
    // A row index past the end fails and makes no record, so the count stays at 2.
    EXPECT_FALSE(list.SetItemData(7, 1));
    EXPECT_EQ(list.GetRecordCount(), 2u);
    list.DeleteItem(0);
    EXPECT_EQ(list.GetRecordCount(), 1u);
    // The former row 1 is now row 0, and its data came along with it.
    EXPECT_EQ(list.GetItemData(0), 1234);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetRecordCount(), 0u);
}

// The background colour in the middle of a row's blank right part, and whether any pixel of the
// row has exactly the given text colour.
QColor RowBackground(CListCtrlEx& list, int row) {
    const QRect rect = list.visualItemRect(list.topLevelItem(row));
    // Four pixels from the right edge lies beyond the short text, so the sample is pure
    // background.
    return list.viewport()->grab(rect).toImage().pixelColor(rect.width() - 4, rect.height() / 2);
}

// The match is exact, and smoothed glyph edges are blends of two colours. It therefore takes a
// pixel wholly covered by a stroke, which the broad letters of MMMM provide.
bool RowHasTextColour(CListCtrlEx& list, int row, COLORREF colour) {
    const QImage image = list.viewport()
                             ->grab(list.visualItemRect(list.topLevelItem(row)))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == ColorFromRef(colour))
                return true;
    return false;
}

TEST(ListCtrlEx, ColoursAndDataStayWithTheirRowsHoweverRowsGo) {
    EnsureApp();
    CRecordingDialog dialog;
    CListCtrlEx list(&dialog, 55);
    list.InsertColumn(0, "Name", 160);
    list.setGeometry(0, 0, 200, 200);
    dialog.show();
    constexpr COLORREF kRed = RGB(220, 0, 0), kBlue = RGB(0, 0, 200), kGreen = RGB(0, 160, 0);
    // Makes the row's record if needed and fills it in. A failed assertion leaves only this
    // lambda, not the test around it.
    const auto colour = [&list](int row, int flags, COLORREF text, COLORREF background) {
        ListItemRecord* record = list.GetItemRecord(row, TRUE);
        ASSERT_NE(record, nullptr);
        record->flags = flags;
        record->textColor = text;
        record->backgroundColor = background;
    };
    list.InsertItem(0, "MMMM", 10);
    list.InsertItem(1, "MMMM", 11);
    list.InsertItem(2, "MMMM", 12);
    // Flags 3 puts both colours to use, while 2 is enough for the background alone.
    colour(1, 3, kRed, kBlue);
    colour(2, 2, 0, kGreen);
    // Row 0 has no colours set, so it gives the reference for an unmarked row.
    const QColor plain = RowBackground(list, 0);
    EXPECT_EQ(RowBackground(list, 1), ColorFromRef(kBlue));
    EXPECT_TRUE(RowHasTextColour(list, 1, kRed));
    EXPECT_FALSE(RowHasTextColour(list, 0, kRed));
    EXPECT_EQ(RowBackground(list, 2), ColorFromRef(kGreen));

    // Removed through the base class: the rows behind keep their own records.
    delete list.takeTopLevelItem(0);
    // Rows 1 and 2 have moved up, so data 11 and the blue background are now found at row 0.
    EXPECT_EQ(list.GetRecordCount(), 2u);
    EXPECT_EQ(list.GetItemData(0), 11);
    EXPECT_EQ(RowBackground(list, 0), ColorFromRef(kBlue));

    // A row taken out and put back elsewhere carries its record along.
    QTreeWidgetItem* moved = list.takeTopLevelItem(1);
    list.insertTopLevelItem(0, moved);
    // The taken row was the green one with data 12; putting it in front moves the blue one to row
    // 1.
    EXPECT_EQ(list.GetItemData(0), 12);
    EXPECT_EQ(RowBackground(list, 0), ColorFromRef(kGreen));
    EXPECT_EQ(RowBackground(list, 1), ColorFromRef(kBlue));

    // After clear(), new rows start plain, whatever memory they reuse.
    list.clear();
    EXPECT_EQ(list.GetRecordCount(), 0u);
    for (int i = 0; i < 3; ++i)
        list.InsertItem(i, "MMMM");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.GetItemRecord(i, FALSE), nullptr);
        EXPECT_EQ(RowBackground(list, i), plain);
        EXPECT_FALSE(RowHasTextColour(list, i, kRed));
    }

    // A row made through the base class has no record and reads as such.
    list.addTopLevelItem(new QTreeWidgetItem(QStringList{"plain"}));
    // Even when asked to make a record, the list returns null for a plain QTreeWidgetItem. Writing
    // then fails, reading gives 0 and no record is counted.
    EXPECT_EQ(list.GetItemRecord(3, TRUE), nullptr);
    EXPECT_FALSE(list.SetItemData(3, 5));
    EXPECT_EQ(list.GetItemData(3), 0);
    EXPECT_EQ(RowBackground(list, 3), plain);
    EXPECT_EQ(list.GetRecordCount(), 0u);
}

// A shown list of two rows in a dialog that records its notifications.
struct TwoRowList {
    TwoRowList() : list(&dialog, 55) {
        list.InsertColumn(0, "Name", 100);
        list.InsertItem(0, "a");
        list.InsertItem(1, "b");
        list.setGeometry(0, 0, 200, 150);
        dialog.show();
    }
    // Counts since the dialog was made. Nothing clears the log, so the expected numbers grow from
    // step to step.
    long Reports() {
        const std::vector<UINT> codes = dialog.Codes();
        return std::count(codes.begin(), codes.end(), NM_LIST_SELCHANGED);
    }
    // In viewport coordinates, which is why the clicks go to the viewport and not to the list.
    QPoint RowCentre(int row) { return list.visualItemRect(list.topLevelItem(row)).center(); }

    // Declared before the list, so it is built first and destroyed last. The list, its child, thus
    // takes itself out of the dialog before the dialog would delete its children.
    CRecordingDialog dialog;
    CListCtrlEx list;
};

TEST(ListCtrlEx, SelectionIsReportedAtTheNextMouseMove) {
    EnsureApp();
    TwoRowList rows;
    CRecordingDialog& dialog = rows.dialog;
    CListCtrlEx& list = rows.list;
    // A change made by code sends LVN_ITEMCHANGED at once but leaves NM_LIST_SELCHANGED waiting
    // for the mouse.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<UINT> codes = dialog.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), NM_LIST_SELCHANGED), 0);
    EXPECT_EQ(codes.back(), LVN_ITEMCHANGED);
    QTest::mouseMove(list.viewport(), QPoint(20, 20));
    // The second move finds nothing waiting, so the count stays at one.
    QTest::mouseMove(list.viewport(), QPoint(25, 20));
    codes = dialog.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), NM_LIST_SELCHANGED), 1);
    EXPECT_EQ(list.GetSelectedItem(), 1);
}

TEST(ListCtrlEx, AClickReportsItsSelectionAtOnce) {
    EnsureApp();
    TwoRowList rows;
    // No movement follows the click: a pointer that jumps on to a button gives the list none.
    QTest::mouseClick(rows.list.viewport(), Qt::LeftButton, {}, rows.RowCentre(1));
    EXPECT_EQ(rows.Reports(), 1);
    EXPECT_EQ(rows.list.GetSelectedItem(), 1);
    // A click that changes nothing reports nothing.
    QTest::mouseClick(rows.list.viewport(), Qt::LeftButton, {}, rows.RowCentre(1));
    EXPECT_EQ(rows.Reports(), 1);
    QTest::mouseClick(rows.list.viewport(), Qt::LeftButton, {}, rows.RowCentre(0));
    EXPECT_EQ(rows.Reports(), 2);
    EXPECT_EQ(rows.list.GetSelectedItem(), 0);
}

TEST(ListCtrlEx, SelectingARowReplacesTheSelectionOfASingleSelectionList) {
    EnsureApp();
    struct Case {
        QAbstractItemView::SelectionMode mode;
        QList<int> afterSelectingTwo; // rows 0 then 2 selected
        QList<int> afterClearingTwo;
    };
    // Single selection drops row 0 when row 2 is selected, and clearing row 2 then leaves nothing.
    // Extended selection keeps both rows, and clearing row 2 leaves row 0.
    const Case cases[] = {
        {QAbstractItemView::SingleSelection, {2}, {}},
        {QAbstractItemView::ExtendedSelection, {0, 2}, {0}},
    };
    for (const Case& c : cases) {
        CListCtrlEx list;
        list.InsertColumn(0, "Name", 100);
        list.InsertColumn(1, "Value", 100);
        for (int i = 0; i < 3; ++i)
            list.InsertItem(i, QString::number(i));
        list.setSelectionMode(c.mode);
        // Reads the selection from the items themselves, independently of GetSelectedItem, which
        // is checked against the first row found here.
        const auto selectedRows = [&list] {
            QList<int> rows;
            for (int i = 0; i < list.GetItemCount(); ++i)
                if (list.topLevelItem(i)->isSelected())
                    rows << i;
            return rows;
        };
        EXPECT_TRUE(list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_TRUE(list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_EQ(selectedRows(), c.afterSelectingTwo) << c.mode;
        EXPECT_EQ(list.GetSelectedItem(), c.afterSelectingTwo.first()) << c.mode;
        // The whole row is selected, not only its first cell.
        EXPECT_TRUE(list.selectionModel()->isRowSelected(2, QModelIndex())) << c.mode;
        // A mask without the selected bit leaves the selection alone.
        EXPECT_TRUE(list.SetItemState(1, LVIS_SELECTED, 0));
        EXPECT_EQ(selectedRows(), c.afterSelectingTwo) << c.mode;
        EXPECT_TRUE(list.SetItemState(2, 0, LVIS_SELECTED));
        EXPECT_EQ(selectedRows(), c.afterClearingTwo) << c.mode;
        // Three rows end at index 2, so row 3 is refused.
        EXPECT_FALSE(list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED));
    }
}

TEST(QuadGrid, TwoClicksExchangeValues) {
    EnsureApp();
    CQuadGridCtrl grid;
    grid.resize(100, 100);
    // Each value equals its cell's index, so an exchange shows up as the wrong number in a cell.
    for (int i = 0; i < 4; ++i)
        grid.m_values[i] = {QString("v%1").arg(i), i};
    grid.show();
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(10, 10)); // cell 0
    EXPECT_EQ(grid.m_selected, 0);
    EXPECT_EQ(grid.m_cells[0].state, 1);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(90, 90)); // cell 3
    // The second click swaps what the two cells show, then clears both the selection and the first
    // cell's state.
    EXPECT_EQ(grid.m_cells[0].value->value, 3);
    EXPECT_EQ(grid.m_cells[3].value->value, 0);
    EXPECT_EQ(grid.m_selected, -1);
    EXPECT_EQ(grid.m_cells[0].state, 0);
    // Clicking the selected cell again only takes the selection back; cell 1 keeps its value 1.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(90, 10));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(90, 10));
    EXPECT_EQ(grid.m_cells[1].value->value, 1);
    EXPECT_EQ(grid.m_selected, -1);
    // Disabled: grey cells numbered 1 to 4.
    grid.setEnabled(false);
    const QImage shot = grid.grab().toImage();
    // The point lies low in the first cell, under its number, so the plain cell colour is read.
    EXPECT_EQ(shot.pixelColor(25, 40), QColor(0xC0, 0xC0, 0xC0));
}

// Both halves show their arrow, pointing their way, at the heights the pages give a spin, and a
// click steps the buddy's number within the range.
TEST(SpinButtonCtrl, BothArrowsAreDrawnAndStep) {
    EnsureApp();
    QWidget page;
    QLineEdit buddy(&page);
    CSpinButtonCtrl spin(&page, 2363);
    spin.SetBuddy(&buddy);
    spin.SetRange32(1, 3);
    // The palette sets the arrows well apart from the rest: the arrow colour has a lightness of
    // 223, button and border colours 44 and 67. The limit of 150 used below thus counts arrow
    // pixels only.
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(38, 44, 51));
    palette.setColor(QPalette::ButtonText, QColor(216, 222, 230));
    palette.setColor(QPalette::Mid, QColor(58, 67, 77));
    spin.setPalette(palette);
    page.show();
    for (const int height : {18, 22, 30}) {
        SCOPED_TRACE(height);
        spin.setGeometry(100, 0, 16, height);
        QCoreApplication::processEvents();
        for (QAbstractButton* half : {spin.GetUpButton(), spin.GetDownButton()}) {
            const QImage image = half->grab().toImage();
            // Rows holding arrow pixels, and how wide the arrow is on each.
            std::vector<int> widths;
            for (int y = 0; y < image.height(); ++y) {
                int lit = 0;
                for (int x = 0; x < image.width(); ++x)
                    lit += QColor(image.pixel(x, y)).lightness() > 150 ? 1 : 0;
                if (lit > 0)
                    widths.push_back(lit);
            }
            // One row alone would be compared with itself below, so the shape needs at least two.
            ASSERT_GE(widths.size(), 2u) << "no arrow in the " << (half == spin.GetUpButton() ? "up" : "down")
                                         << " half";
            // Up: narrow at the top, wide at the bottom; down the other way round.
            if (half == spin.GetUpButton())
                EXPECT_LT(widths.front(), widths.back());
            else
                EXPECT_GT(widths.front(), widths.back());
        }
    }
    buddy.setText(QStringLiteral("2"));
    // The first click goes from 2 to 3 and the second is held at the maximum; wrapping round would
    // have shown 1.
    QTest::mouseClick(spin.GetUpButton(), Qt::LeftButton);
    QTest::mouseClick(spin.GetUpButton(), Qt::LeftButton);
    EXPECT_EQ(QStringLiteral("3"), buddy.text());
    QTest::mouseClick(spin.GetDownButton(), Qt::LeftButton);
    EXPECT_EQ(QStringLiteral("2"), buddy.text());
}

TEST(FileDialogEx, DefaultExtensionFollowsTheFilter) {
    EnsureApp();
    const QString filter = "Rcd Files (*.rcd)|*.rcd|Avi Files (*.avi)|*.avi|Asf Files (*.asf)|*.asf||";
    // Filters are counted from 1, as pairs of label and pattern. An index past the last pair gives
    // an empty extension.
    EXPECT_EQ(CFileDialogEx::ExtensionOfFilter("Rcd Files (*.rcd)|*.rcd||", 1), "rcd");
    EXPECT_EQ(CFileDialogEx::ExtensionOfFilter(filter, 3), "asf");
    EXPECT_EQ(CFileDialogEx::ExtensionOfFilter(filter, 4), "");
    CFileDialogEx dialog("", "clip", filter);
    EXPECT_EQ(dialog.defaultSuffix(), "rcd");
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    // Choosing another filter replaces the default extension taken from the first one.
    dialog.OnTypeChange(3);
    EXPECT_EQ(dialog.defaultSuffix(), "asf");
    // An extension given to the constructor wins over that of the first filter, which would be
    // rcd.
    CFileDialogEx avi("avi", "clip", filter);
    EXPECT_EQ(avi.defaultSuffix(), "avi");
}

} // namespace

namespace {

// One typing sequence: the keys go to the field named by from, and expected is the whole date and
// time afterwards, so fields that should stay untouched are checked too.
struct TypedCase {
    const char* what;
    bool timeOnly;
    QDateTimeEdit::Section from; // NoSection: the whole text selected first
    const char* keys;
    const char* expected;
};

} // namespace

TEST(DateTimeCtrl, TypedDigitsFillOneFieldAfterTheOther) {
    EnsureApp();
    // A 7 cannot begin a two-digit hour, so 730 becomes 07 and 30. In the hours, 25 is cut to 23.
    // The seconds have no field after them, so 4512 writes 45 and then 12 over it. A day the month
    // lacks falls back to its last day, as with 31 February 2023 becoming the 28th.
    const TypedCase cases[] = {
        {"over a selected text", true, QDateTimeEdit::NoSection, "001000", "2000-01-01 00:10:00"},
        {"hours then minutes", true, QDateTimeEdit::HourSection, "0115", "2000-01-01 01:15:00"},
        {"a first digit that cannot start two", true, QDateTimeEdit::HourSection, "730",
         "2000-01-01 07:30:00"},
        {"too large for the field", true, QDateTimeEdit::HourSection, "25", "2000-01-01 23:00:00"},
        {"one digit so far", true, QDateTimeEdit::MinuteSection, "5", "2000-01-01 00:05:00"},
        {"the last field again", true, QDateTimeEdit::SecondSection, "4512", "2000-01-01 00:00:12"},
        {"a whole date and time", false, QDateTimeEdit::NoSection, "202402291230", "2024-02-29 12:30:00"},
        {"a day the month lacks", false, QDateTimeEdit::NoSection, "20230231", "2023-02-28 00:00:00"},
        {"a month that shortens the day", false, QDateTimeEdit::MonthSection, "04", "2000-04-30 00:00:00"},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.what);
        CDateTimeCtrl ctrl(nullptr, 0, c.timeOnly);
        // The month case starts on 31 January, so that typing April has a day to shorten; the
        // others start on 1 January.
        ctrl.SetTime(c.timeOnly || c.from != QDateTimeEdit::MonthSection
                         ? COleDateTime(2000, 1, 1, 0, 0, 0)
                         : COleDateTime(2000, 1, 31, 0, 0, 0));
        ctrl.show();
        ctrl.activateWindow();
        ctrl.setFocus();
        // Showing and focusing are settled first, so they cannot disturb the selection made next.
        QCoreApplication::processEvents();
        if (c.from == QDateTimeEdit::NoSection)
            ctrl.selectAll();
        else
            ctrl.setSelectedSection(c.from);
        QTest::keyClicks(&ctrl, QString::fromLatin1(c.keys));
        EXPECT_EQ(ctrl.dateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString(), c.expected);
    }
}

TEST(DateTimeCtrl, ArrowsStillStepTheField) {
    EnsureApp();
    CDateTimeCtrl ctrl(nullptr, 0, true);
    ctrl.SetTime(COleDateTime(2000, 1, 1, 10, 0, 0));
    ctrl.show();
    ctrl.setFocus();
    ctrl.setSelectedSection(QDateTimeEdit::MinuteSection);
    // One digit already counts as minute 3 before the field is full, so the arrow steps it to 4
    // and the time reads 10:04.
    QTest::keyClicks(&ctrl, "3");
    QTest::keyClick(&ctrl, Qt::Key_Up);
    const COleDateTime time = ctrl.GetTime();
    EXPECT_EQ(time.GetHour() * 100 + time.GetMinute(), 1004);
}
