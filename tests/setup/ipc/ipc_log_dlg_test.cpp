// The device log page against a simulated camera: the flash log counted, then paged 50 records at a
// time, its refusals and failures, a reload emptying it, and the two tabs.
#include "ipc_page_fixture.h"

#include "media/device_fixture.h"
#include "setup/ipc/backup_log_dlg.h"
#include "setup/ipc/flash_log_dlg.h"
#include "setup/ipc/ipc_log_dlg.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/list_ctrl_ex.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

namespace {

class IpcLogPageTest : public IpcPageTest<CIPCLogDlg> {
protected:
    // A camera whose flash log holds entries records, a minute apart.
    bool LoadWithLog(int entries) {
        devsim::DevSimDeviceConfig config = Camera();
        config.flashLogEntries = entries;
        config.flashLogSpacingS = 60;
        return Load(config);
    }
    CFlashLogDlg& Flash() { return page->GetFlashLog(); }
    // A span that holds every record.
    void WholeSpan() {
        Flash().GetStartTime().SetTime(COleDateTime(2000, 1, 1, 0, 0, 0));
        Flash().GetEndTime().SetTime(COleDateTime(2099, 12, 31, 23, 59, 59));
    }
    QString Text(int id) { return GetDlgItem(&Flash(), id)->property("text").toString(); }
    bool Enabled(int id) { return GetDlgItem(&Flash(), id)->isEnabled(); }
    void ClickFlash(int id) { Click(&Flash(), id); }
};

TEST_F(IpcLogPageTest, TheFlashLogIsCountedThenPagedFiftyAtATime) {
    ASSERT_TRUE(LoadWithLog(120));
    WholeSpan();
    ClickFlash(CFlashLogDlg::IDC_BTN_QUERY);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(Flash().GetTotal(), 120);
    EXPECT_TRUE(Text(CFlashLogDlg::IDC_STATIC_TOTAL).contains("120"));
    const struct {
        int rows;
        const char* pageText;
        bool prev, next;
    } pages[] = {{50, "1/3", false, true}, {50, "2/3", true, true}, {20, "3/3", true, false}};
    for (int p = 0; p < 3; ++p) {
        if (p > 0)
            ClickFlash(CFlashLogDlg::IDC_BTN_NEXT_PAGE);
        CListCtrlEx& list = Flash().GetList();
        ASSERT_EQ(list.GetItemCount(), pages[p].rows) << p;
        EXPECT_EQ(Text(CFlashLogDlg::IDC_STATIC_PAGE), pages[p].pageText);
        EXPECT_EQ(Enabled(CFlashLogDlg::IDC_BTN_PREV_PAGE), pages[p].prev) << p;
        EXPECT_EQ(Enabled(CFlashLogDlg::IDC_BTN_NEXT_PAGE), pages[p].next) << p;
        // Numbered from the page's first record; the texts as the device keeps them.
        EXPECT_EQ(list.GetItemText(0, 0), QString::number(p * 50 + 1));
        EXPECT_EQ(list.GetItemText(0, 2), QStringLiteral("System check %1").arg(p * 50 + 1));
        EXPECT_EQ(list.GetItemText(0, 3), AppText("ID_string_log_system"));
        EXPECT_EQ(list.GetItemText(0, 1).size(), 19); // "yyyy-mm-dd hh:mm:ss"
    }
    ClickFlash(CFlashLogDlg::IDC_BTN_PREV_PAGE);
    EXPECT_EQ(Text(CFlashLogDlg::IDC_STATIC_PAGE), "2/3");
    // The query asks for the whole type range (-1) and 50 records from the page's first.
    EXPECT_EQ(Flash().GetQuery()[4], 50);
    EXPECT_EQ(Flash().GetQuery()[6], 0xFF);
    EXPECT_EQ(Flash().GetQuery()[7], 0xFF);
}

TEST_F(IpcLogPageTest, AnEmptySpanAndSpansThatAreRefused) {
    ASSERT_TRUE(LoadWithLog(0));
    WholeSpan();
    ClickFlash(CFlashLogDlg::IDC_BTN_QUERY);
    EXPECT_TRUE(Text(CFlashLogDlg::IDC_STATIC_TOTAL).contains("0"));
    EXPECT_TRUE(Text(CFlashLogDlg::IDC_STATIC_PAGE).isEmpty());
    EXPECT_FALSE(Enabled(CFlashLogDlg::IDC_BTN_PREV_PAGE));
    EXPECT_FALSE(Enabled(CFlashLogDlg::IDC_BTN_NEXT_PAGE));
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // A start equal to the end is a span; one after the end is not, and asks nothing of the device.
    const COleDateTime noon(2026, 6, 1, 12, 0, 0);
    Flash().GetStartTime().SetTime(noon);
    Flash().GetEndTime().SetTime(noon);
    ClickFlash(CFlashLogDlg::IDC_BTN_QUERY);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    Flash().GetStartTime().SetTime(COleDateTime(2026, 6, 1, 12, 0, 1));
    m_sim->InjectResult(corvia::MsgType::FlashLog, -1, -3); // a call would show its failure too
    ClickFlash(CFlashLogDlg::IDC_BTN_QUERY);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_sttime_past_edtime"));
}

TEST_F(IpcLogPageTest, AFailedPageKeepsTheCurrentPageAndAReloadEmptiesTheTab) {
    ASSERT_TRUE(LoadWithLog(120));
    WholeSpan();
    ClickFlash(CFlashLogDlg::IDC_BTN_QUERY);
    m_sim->InjectResult(corvia::MsgType::FlashLog, -1, -3);
    ClickFlash(CFlashLogDlg::IDC_BTN_NEXT_PAGE);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text,
              AppText("ID_string_query_log_failed") + "\r\nSDK_SearchFlashLogInfoEx() return code -3.");
    EXPECT_EQ(Flash().GetCurrentPage(), 0);
    EXPECT_EQ(Text(CFlashLogDlg::IDC_STATIC_PAGE), "1/3");
    EXPECT_EQ(Flash().GetList().GetItemCount(), 0);
    m_sim->ClearInjections();

    ClickFlash(CFlashLogDlg::IDC_BTN_QUERY);
    ASSERT_EQ(Flash().GetList().GetItemCount(), 50);
    Click(page.get(), CIpcSheetPage::IDC_BTN_REFRESH); // a reload of the page
    EXPECT_EQ(Flash().GetList().GetItemCount(), 0);
    EXPECT_TRUE(Text(CFlashLogDlg::IDC_STATIC_TOTAL).isEmpty());
    EXPECT_TRUE(Text(CFlashLogDlg::IDC_STATIC_PAGE).isEmpty());

    // A device without a session: the failure names no call.
    CTestDevice offline(MakeDeviceRecord(kDeviceIPCamera, "cam", 1));
    page->LoadFor(&offline, 0, 0);
    ClickFlash(CFlashLogDlg::IDC_BTN_QUERY);
    EXPECT_TRUE(m_boxes.Boxes().back().text.startsWith(AppText("ID_string_query_log_failed")));
    EXPECT_TRUE(m_boxes.Boxes().back().text.endsWith("return code -1."));
    page->LoadFor(camera, 0, 0);
}

TEST_F(IpcLogPageTest, TheTabsShowOneLogAtATime) {
    ASSERT_TRUE(LoadWithLog(3));
    EXPECT_TRUE(Flash().isVisible());
    EXPECT_FALSE(page->GetBackupLog().isVisible());
    page->GetTabs().setCurrentIndex(1);
    EXPECT_FALSE(Flash().isVisible());
    EXPECT_TRUE(page->GetBackupLog().isVisible());
    EXPECT_EQ(page->GetTabs().tabText(1), AppText("ID_string_backup_log"));
    // Both tabs fill the area under the strip.
    EXPECT_EQ(Flash().geometry(), page->GetBackupLog().geometry());
    EXPECT_GT(Flash().geometry().top(), page->GetTabs().geometry().bottom());
}

} // namespace
