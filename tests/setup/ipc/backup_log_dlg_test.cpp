// The log backup viewer on generated files, offscreen: paging, the first full read, filtered queries,
// the filter's enabling and the failures a user sees.
#include "app/appearance_test_support.h"
#include "support/log_backup_writer.h"

#include "platform/win/codepage.h"
#include "platform/win/message_box.h"
#include "media/streams/stream_time.h"
#include "setup/ipc/backup_log_dlg.h"
#include "setup/ipc/log_backup_file.h"
#include "setup/ipc/read_progress.h"
#include "ui/progress_box.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/dialog_item.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Writes generated log files into a temporary folder, opens them in the viewer and reads the
// result back from its controls by id. OpenFile does the first full read and shows page 0; moving
// to another page reads the file again, so a file must stay in place while a test turns pages. The
// filter controls come alive only after a complete first read. The last test leaves the viewer
// aside and checks the progress helper that lets a user cancel a read.
class BackupLogDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadShippedAppearance();
        m_owned = std::make_unique<CBackupLogDlg>();
        m_owned->Create(nullptr);
    }
    void TearDown() override {
        m_owned->DestroyWindow();
        m_owned.reset();
    }

    // A name used twice replaces the earlier file. A write that fails is recorded, but the path is
    // returned all the same.
    QString Write(const char* name, const std::string& bytes) {
        const QString path = m_dir.path() + "/" + name;
        EXPECT_TRUE(WriteLogBackupTestFile(path.toStdString(), bytes));
        return path;
    }
    QString Text(int id) { return GetWindowText(GetDlgItem(m_owned.get(), id)); }
    bool Enabled(int id) { return GetDlgItem(m_owned.get(), id)->isEnabled(); }
    // True only when all five controls are enabled, so a false result says that at least one is
    // disabled, not which.
    bool FilterEnabled() {
        for (int id :
             {CBackupLogDlg::IDC_COMBO_LOG_TYPE, CBackupLogDlg::IDC_START_TIME, CBackupLogDlg::IDC_END_TIME,
              CBackupLogDlg::IDC_BTN_QUERY, CBackupLogDlg::IDC_STATIC_LOG_TYPE})
            if (!Enabled(id))
                return false;
        return true;
    }
    // Looks the type up by the code stored with the item, not by its position in the list.
    void SelectType(int code) {
        CSpComboBox& combo = m_owned->GetTypeCombo();
        combo.setCurrentIndex(combo.findData(code));
    }
    void SetSpan(uint32_t start, uint32_t end) {
        auto toOle = [](uint32_t seconds) {
            SYSTEMTIME f;
            // Widened before the multiplication: 1700000000 seconds in microseconds do not fit
            // into 32 bits.
            MicrosecondsToSystemTime(uint64_t(seconds) * 1000000u, &f);
            return COleDateTime(f.wYear, f.wMonth, f.wDay, f.wHour, f.wMinute, f.wSecond);
        };
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(m_owned->GetStartTime().SetTime(toOle(start)));
        ASSERT_TRUE(m_owned->GetEndTime().SetTime(toOle(end)));
    }

    // Deletes the folder with all written files when the test ends.
    QTemporaryDir m_dir;
    std::unique_ptr<CBackupLogDlg> m_owned;
};

// Record i is i minutes after 1700000000 and has the text \"record i\", so a row shows which
// record it came from.
std::vector<LogBackupTestRecord> Records(int count, uint8_t type = 1) {
    std::vector<LogBackupTestRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back({uint32_t(1700000000 + 60 * i), type, "record " + std::to_string(i)});
    return records;
}

// 250 records make pages of 100, 100 and 50. The first row of page 2 is numbered 201 and shows
// \"record 200\", since rows count from 1 and records from 0.
TEST_F(BackupLogDlgTest, PagesOfAHundredNumberedFromTheFirstRecord) {
    struct Case {
        int records;
        std::vector<int> rowsPerPage;
    } cases[] = {{100, {100}}, {250, {100, 100, 50}}};
    // Both files go through the same dialog, so opening the second one must also start again at
    // page 0.
    for (const Case& c : cases) {
        ScriptedMessageBoxes boxes;
        m_owned->OpenFile(Write("pages.xml", LogBackupFileBytes(Records(c.records))));
        ASSERT_TRUE(m_owned->IsFileLoaded());
        const int pages = int(c.rowsPerPage.size());
        EXPECT_EQ(m_owned->GetPageCount(), pages);
        EXPECT_TRUE(Text(CBackupLogDlg::IDC_STATIC_TOTAL).contains(QString::number(c.records)));
        for (int page = 0; page < pages; ++page) {
            // OpenFile has already shown page 0, so the button is pressed only for the pages after
            // it.
            if (page > 0)
                m_owned->OnCommand(MAKEWPARAM(CBackupLogDlg::IDC_BTN_NEXT_PAGE, BN_CLICKED), 0);
            EXPECT_EQ(m_owned->GetCurrentPage(), page);
            EXPECT_EQ(m_owned->GetList().GetItemCount(), c.rowsPerPage[size_t(page)]);
            EXPECT_EQ(m_owned->GetList().GetItemText(0, 0), QString::number(page * 100 + 1));
            EXPECT_EQ(m_owned->GetList().GetItemText(0, 2), QString("record %1").arg(page * 100));
            EXPECT_EQ(Text(CBackupLogDlg::IDC_STATIC_PAGE), QString("%1/%2").arg(page + 1).arg(pages));
            // The previous button is off on the first page and the next button on the last; with
            // 100 records a single page has both off.
            EXPECT_EQ(Enabled(CBackupLogDlg::IDC_BTN_PREV_PAGE), page > 0);
            EXPECT_EQ(Enabled(CBackupLogDlg::IDC_BTN_NEXT_PAGE), page + 1 < pages);
        }
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    // The loop ended on the last page of 250 records, so one step back gives page 1, whose first
    // row is 101.
    m_owned->OnCommand(MAKEWPARAM(CBackupLogDlg::IDC_BTN_PREV_PAGE, BN_CLICKED), 0);
    EXPECT_EQ(m_owned->GetCurrentPage(), 1);
    EXPECT_EQ(m_owned->GetList().GetItemText(0, 0), "101");
}

TEST_F(BackupLogDlgTest, RowsShowWallClockTimeCodePageTextAndTypeText) {
    const UINT previous = g_codePage;
    // The code page is global. It is set for the write and the read and put back before the first
    // check, so a failing ASSERT cannot leave it changed for other tests.
    g_codePage = 936;
    const std::string chinese = UnicodeToCodePage(936, QString::fromUtf16(u"\u62A5\u8B66\u8F93\u5165"));
    m_owned->OpenFile(Write("rows.xml", LogBackupFileBytes({{0, 0, chinese}, {1700000000, 9, "odd type"}})));
    g_codePage = previous;
    ASSERT_EQ(m_owned->GetList().GetItemCount(), 2);
    // Second 0 appears as the start of 1970, so no time zone is added.
    EXPECT_EQ(m_owned->GetList().GetItemText(0, 1), "1970-01-01 00:00:00");
    EXPECT_EQ(m_owned->GetList().GetItemText(0, 2), QString::fromUtf16(u"\u62A5\u8B66\u8F93\u5165"));
    EXPECT_EQ(m_owned->GetList().GetItemText(0, 3), AppText("ID_string_log_alarm"));
    EXPECT_EQ(m_owned->GetList().GetItemText(1, 1), "2023-11-14 22:13:20");
    EXPECT_EQ(m_owned->GetList().GetItemText(1, 3), QString()); // codes above 6 have no text
}

TEST_F(BackupLogDlgTest, NoRecordsGivesOneExplainingRow) {
    // The count in the header decides: with 0 or a negative count the record that follows in the
    // file is ignored, and the file still counts as loaded.
    for (const int32_t count : {0, -7}) {
        m_owned->OpenFile(Write("none.xml", LogBackupHeaderBytes(count) + LogBackupRecordBytes({1, 1, "x"})));
        EXPECT_TRUE(m_owned->IsFileLoaded());
        EXPECT_TRUE(Text(CBackupLogDlg::IDC_STATIC_TOTAL).contains('0'));
        // The single row is the explanation, not a record, so there is no page text and neither
        // page button works.
        ASSERT_EQ(m_owned->GetList().GetItemCount(), 1);
        EXPECT_EQ(m_owned->GetList().GetItemText(0, 2), AppText("ID_string_no_log_record"));
        EXPECT_EQ(Text(CBackupLogDlg::IDC_STATIC_PAGE), QString());
        EXPECT_FALSE(Enabled(CBackupLogDlg::IDC_BTN_PREV_PAGE));
        EXPECT_FALSE(Enabled(CBackupLogDlg::IDC_BTN_NEXT_PAGE));
    }
}

TEST_F(BackupLogDlgTest, FilterWaitsForACompleteFirstRead) {
    EXPECT_FALSE(FilterEnabled());
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } failures[] = {
        {"short_header.xml", LogBackupHeaderBytes(1).substr(0, 6), "ID_string_read_data_failed"},
        {"short_record.xml", LogBackupHeaderBytes(2) + LogBackupRecordBytes({1, 1, "x"}),
         "ID_string_read_data_failed"},
    };
    for (const Case& c : failures) {
        ScriptedMessageBoxes boxes;
        m_owned->OpenFile(Write(c.name, c.bytes));
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.name;
        EXPECT_EQ(boxes.Boxes()[0].text, AppText(c.message));
        EXPECT_FALSE(m_owned->IsFileLoaded());
        EXPECT_FALSE(FilterEnabled());
        // The one record that could be read is not shown either: an incomplete first read leaves
        // the list and the total empty.
        EXPECT_EQ(m_owned->GetList().GetItemCount(), 0);
        EXPECT_EQ(Text(CBackupLogDlg::IDC_STATIC_TOTAL), QString());
    }
    {
        ScriptedMessageBoxes boxes;
        m_owned->OpenFile(m_dir.path() + "/missing.xml");
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_open_file_failed"));
        EXPECT_FALSE(FilterEnabled());
    }
    // The same dialog recovers from the failures before it; no new one is needed.
    m_owned->OpenFile(Write("good.xml", LogBackupFileBytes(Records(3))));
    EXPECT_TRUE(FilterEnabled());
    EXPECT_EQ(Text(CBackupLogDlg::IDC_EDIT_FILE_PATH), m_owned->GetFilePath());
}

TEST_F(BackupLogDlgTest, QueryFiltersByTypeAndSpanWithTheEndIncluded) {
    // Six records of type 1, a minute apart. Numbers 1 and 4 become type 0, and a seventh of type
    // 9 follows an hour after the sixth.
    std::vector<LogBackupTestRecord> records = Records(6, 1);
    records[1].type = 0;
    records[4].type = 0;
    records.push_back({records[5].time + 3600, 9, "type nine"});
    m_owned->OpenFile(Write("mixed.xml", LogBackupFileBytes(records)));
    ASSERT_EQ(m_owned->GetList().GetItemCount(), 7);

    SelectType(0);
    // The span ends exactly at the time of record 4, which must still be found.
    SetSpan(records[0].time, records[4].time);
    m_owned->OnCommand(MAKEWPARAM(CBackupLogDlg::IDC_BTN_QUERY, BN_CLICKED), 0);
    ASSERT_EQ(m_owned->GetList().GetItemCount(), 2);
    EXPECT_EQ(m_owned->GetList().GetItemText(0, 2), "record 1");
    EXPECT_EQ(m_owned->GetList().GetItemText(1, 2), "record 4"); // time equal to the end
    // Rows are numbered by their place in the result: record 4 is the second hit.
    EXPECT_EQ(m_owned->GetList().GetItemText(1, 0), "2");

    // The span holds record 5 of type 1 and the last one of type 9, and both are found. Code 6
    // therefore lets every type through, even one without a text.
    SelectType(6);
    SetSpan(records[5].time, records[6].time);
    m_owned->OnQuery();
    ASSERT_EQ(m_owned->GetList().GetItemCount(), 2);
    EXPECT_EQ(m_owned->GetList().GetItemText(1, 2), "type nine");
    EXPECT_TRUE(FilterEnabled());
}

TEST_F(BackupLogDlgTest, AFailedPageKeepsTheCurrentPage) {
    const QString path = Write("shrinks.xml", LogBackupFileBytes(Records(250)));
    // The first read counts all 250 records. The page count stays at 3 although the file is cut
    // afterwards.
    m_owned->OpenFile(path);
    ASSERT_EQ(m_owned->GetPageCount(), 3);
    // The file loses its tail between pages: page 2 breaks after 50 of its records.
    ASSERT_EQ(truncate(path.toUtf8().constData(), off_t(kLogBackupHeaderSize + 150 * kLogBackupRecordSize)),
              0);
    ScriptedMessageBoxes boxes;
    m_owned->OnNextPage();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_read_data_failed"));
    // The page number moves only after a complete read. Records 100 to 149 are still there, so the
    // list holds those 50 rows while the page text stays at 1/3.
    EXPECT_EQ(m_owned->GetCurrentPage(), 0);
    EXPECT_EQ(m_owned->GetList().GetItemCount(), 50);
    EXPECT_EQ(Text(CBackupLogDlg::IDC_STATIC_PAGE), "1/3");
}

} // namespace

namespace {

TEST(ReadProgressTest, CancelInTheBoxStopsTheRead) {
    LoadShippedAppearance();
    QWidget owner;
    CReadProgress progress(&owner, QStringLiteral("reading"));
    // True tells the reader to go on. A read that has just begun gets no box.
    EXPECT_TRUE(progress.Step(1, 10)); // too early for a box
    EXPECT_EQ(progress.GetBox(), nullptr);
    // Brings up the box at once, so the test need not wait for a slow read.
    progress.ShowNow();
    ASSERT_NE(progress.GetBox(), nullptr);
    auto* cancel = qobject_cast<QPushButton*>(GetDlgItem(progress.GetBox(), 1));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_TRUE(progress.Step(5, 10));
    // 5 of 10 is shown as 50 percent.
    EXPECT_EQ(progress.GetBox()->GetPos(), 50);
    cancel->click();
    // The click only marks the read as cancelled; the reader learns of it from the next Step,
    // which returns false.
    EXPECT_FALSE(progress.Step(6, 10));
}

} // namespace
