// The configuration sheet and the IP camera sheet: the tree selection they read, page switching,
// closing and creating the window again, against a simulated camera.
#include "setup/ipc/ipc_page_fixture.h"

#include "media/device_fixture.h"
#include "media/devices/channel.h"
#include "params/param_config_sheet.h"
#include "platform/corvia/messages.h"
#include "setup/ipc/ipc_basic_para_dlg.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "ui/controls/bitmap_tab_ctrl.h"

#include <QtTest/QTest>

namespace {

// Drives the configuration sheet and the camera dialog around it from whatever is selected in the
// pane's device tree. The sheet turns the selected item into a device, a channel number and a
// flag, and hands the device to the page it shows; a page that is left or closed drops its device
// again. The selection is read when a page is shown or reloaded, so the tests select a camera
// first and load afterwards. Names travel from the simulator's store through the device cache and
// the page's view cache to edit control 1080, where the tests read them.
constexpr int kDeviceIdRecord = SimRecord(corvia::RecordFunction::DeviceID);

// Builds a 16-byte record with the name at the front and zeros behind it: "Porch" fills 5 bytes
// and leaves 11 zeros. The length is not checked, so a name must have at most 16 characters, and
// at most 15 if a zero byte is to end it.
std::vector<uint8_t> NameRecord(const char* name) {
    std::vector<uint8_t> record(16, 0);
    std::copy(name, name + strlen(name), record.begin());
    return record;
}

class IpcConfigSheetTest : public IpcPageFixture {};

TEST_F(IpcConfigSheetTest, SelectionComesFromTheTreeInUse) {
    CTestDevice recorder(MakeDeviceRecord(kDeviceNVR, "nvr", 2));
    CPellTreeCtrl& tree = m_pane->m_deviceTree;
    const HTREEITEM device = tree.InsertDeviceItem(&recorder, TVI_ROOT);
    const HTREEITEM channel = tree.FindItem(recorder.GetChannel(1));
    ASSERT_NE(channel, 0u);

    CParamConfigSheet sheet;
    sheet.Clear();
    // Starts at 7 so that the 0 expected below proves the number is written even when no device is
    // returned.
    int number = 7;
    EXPECT_EQ(sheet.GetSelection(&number), nullptr) << "no tree owner";
    EXPECT_EQ(number, 0);

    sheet.SetTreeOwner(m_pane.get());
    struct Case {
        const char* name;
        int treeInUse;
        HTREEITEM item;
        CDevice* device;
        int channel, flag;
    };
    // Channel 0 stands for the device item itself and -1 for no device at all. The last case
    // leaves the device item selected in m_deviceTree but puts the other tree in use, so a sheet
    // that read the device tree regardless would return the recorder.
    const Case cases[] = {
        {"channel item", 1, channel, &recorder, 1, 1},
        {"device item", 1, device, &recorder, 0, 0},
        {"nothing selected", 1, 0, nullptr, -1, 0},
        {"the region tree in use, nothing in it", 0, device, nullptr, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pane->m_treeInUse = c.treeInUse;
        tree.SelectItem(c.item);
        EXPECT_EQ(sheet.GetSelection(&number), c.device);
        EXPECT_EQ(number, c.channel);
        EXPECT_EQ(sheet.GetChannelFlag(), c.flag);
    }
}

// Two pages of one sheet: the shown one is loaded, the one switched away from forgets what it loaded,
// and switching to the page already shown does nothing.
TEST_F(IpcConfigSheetTest, SwitchingPagesLoadsTheNewAndResetsTheOld) {
    CCorvia20Device* camera = Online(Camera());
    ASSERT_NE(camera, nullptr);
    SelectDevice(camera);
    // The sheet keeps pointers to these pages. They are declared before it, so they are destroyed
    // after it.
    CIPCBasicParaDlg first, second;
    first.Create();
    second.Create();
    CParamConfigSheet sheet;
    sheet.Clear();
    sheet.SetTreeOwner(m_pane.get());
    sheet.AddPage(&first);
    sheet.AddPage(&second);

    sheet.SetActivePage(0, true);
    EXPECT_EQ(first.GetDevice(), camera);
    EXPECT_TRUE(first.IsActive());
    EXPECT_FALSE(first.isHidden());
    auto* name = Control<QLineEdit>(&first, 1080);
    // Both pages load from the same camera, so this text is also what the second page has to show
    // later.
    const QString loaded = name->text();
    EXPECT_FALSE(loaded.isEmpty());
    name->setText("unsaved");
    // Moves the typed text out of the control into what the page holds. Without this step the test
    // would only show that a control's text is replaced, not that a stored edit is dropped.
    first.StoreControlValues(first.GetRootBinder(), false);

    sheet.SetActivePage(1, true);
    EXPECT_TRUE(first.isHidden());
    EXPECT_EQ(first.GetDevice(), nullptr);
    // Passes both when the binding has no item left and when it still has one that is no longer
    // valid.
    EXPECT_FALSE(first.FindBinding(1080)->GetItem() && first.FindBinding(1080)->GetItem()->IsValid())
        << "the reset invalidated the page's view items";
    EXPECT_EQ(second.GetDevice(), camera);
    EXPECT_EQ(Control<QLineEdit>(&second, 1080)->text(), loaded) << "unsaved edits of the old page are gone";

    // The shown page again: no load (its edit stays as the user left it).
    Control<QLineEdit>(&second, 1080)->setText("typing");
    sheet.SetActivePage(1, true);
    EXPECT_EQ(Control<QLineEdit>(&second, 1080)->text(), "typing");
    // There are two pages, so 5 is out of range. The second page must be hidden even though no
    // other takes its place.
    sheet.SetActivePage(5, true);
    EXPECT_EQ(sheet.GetActivePage(), nullptr) << "an index past the pages shows none";
    EXPECT_TRUE(second.isHidden());

    // Close resets every page, also one never shown since.
    sheet.SetActivePage(0, true);
    // Page 0 was shown again just before, so Close has a loaded page to reset as well as one
    // already reset.
    sheet.Close();
    EXPECT_FALSE(first.IsActive());
    EXPECT_EQ(first.GetDevice(), nullptr);
    EXPECT_EQ(second.GetDevice(), nullptr);
    EXPECT_TRUE(sheet.GetPages().empty());
    // The page objects belong to this test: Close only takes them off the sheet's list, and their
    // windows are destroyed here.
    first.DestroyWindow();
    second.DestroyWindow();
}

TEST_F(IpcConfigSheetTest, TheSheetShowsItsPagesAndCanBeCreatedAgain) {
    CCorvia20Device* camera = Online(Camera());
    ASSERT_NE(camera, nullptr);
    m_sim->Store().Put(kDeviceIdRecord, 0, NameRecord("Porch"));
    SelectDevice(camera);
    CIPCConfigDlg dlg(m_pane.get());
    // The second round runs on the same dialog object, so anything Close left behind, such as old
    // tabs or pages, would show up as a wrong count.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(dlg.Create());
        // At 900 wide there is room for the pages to pass the 800 checked below, which also covers
        // the pages that are not shown.
        dlg.resize(900, 600);
        const std::vector<IpcConfigPageRow>& rows = IpcConfigPages();
        ASSERT_EQ(dlg.GetTabCtrl()->GetItemCount(), int(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(dlg.GetTabCtrl()->GetItem(int(i))->m_text, AppText(rows[i].tabKey));
        EXPECT_EQ(dlg.GetTabCtrl()->GetCurSel(), 0);
        ASSERT_EQ(dlg.GetSheet().GetPages().size(), rows.size());
        auto* basic = dynamic_cast<CIPCBasicParaDlg*>(dlg.GetSheet().GetActivePage());
        ASSERT_NE(basic, nullptr);
        EXPECT_EQ(basic->GetDevice(), nullptr) << "shown, loaded only by the owner's reload";
        dlg.ReloadActivePage();
        EXPECT_EQ(basic->GetDevice(), camera);
        EXPECT_EQ(Control<QLineEdit>(basic, 1080)->text(), "Porch");
        EXPECT_EQ(GetWindowText(Control(basic, CIPCBasicParaDlg::IDC_BTN_REFRESH)),
                  AppText("ID_string_refresh"));
        // Every page fills the pane, shown or not.
        for (const auto& page : dlg.GetTabPane()->GetPages())
            EXPECT_GT(page->width(), 800);
        dlg.Close();
        EXPECT_FALSE(dlg.IsWindowCreated());
        EXPECT_EQ(dlg.GetSheet().GetActivePage(), nullptr);
        EXPECT_TRUE(m_boxes.Boxes().empty());
    }
}

// The tab titles follow each switch of the language, both ways.
TEST_F(IpcConfigSheetTest, TabTitlesFollowEveryLanguageSwitch) {
    const std::vector<IpcConfigPageRow>& rows = IpcConfigPages();
    // The first function builds a fresh dialog, the second pairs each tab's text key with the text
    // on show. The key goes along so that a text can be matched with its wording in another
    // language.
    ExpectTextsFollowEveryLanguageSwitch(
        [this] {
            auto dlg = std::make_unique<CIPCConfigDlg>(m_pane.get());
            dlg->Create();
            dlg->resize(900, 600);
            return dlg;
        },
        [&](CIPCConfigDlg& dlg) {
            EXPECT_EQ(dlg.GetTabCtrl()->GetItemCount(), int(rows.size()));
            KeyedTexts shown;
            for (size_t i = 0; i < rows.size(); ++i)
                shown.emplace_back(rows[i].tabKey, dlg.GetTabCtrl()->GetItem(int(i))->m_text);
            return shown;
        });
}

// A click on another tab shows and loads its page and resets the old one; the window made again
// shows the tab chosen last.
TEST_F(IpcConfigSheetTest, ATabClickLoadsItsPageAndTheTabIsRemembered) {
    CCorvia20Device* camera = Online(Camera());
    ASSERT_NE(camera, nullptr);
    SelectDevice(camera);
    CIPCConfigDlg dlg(m_pane.get());
    ASSERT_TRUE(dlg.Create());
    dlg.resize(900, 600);
    dlg.show();
    dlg.ReloadActivePage();
    CBitmapTabCtrl* tabs = dlg.GetTabCtrl();
    // Tabs 0 and 1 are indexed below without a further check.
    ASSERT_GE(tabs->GetItemCount(), 2);
    auto click = [&](int tab) {
        // The click point is the centre of the tab's m_rect, so the rectangles have to be laid out
        // before they are read. The press alone has to switch the tab; no release is sent.
        tabs->LayoutItems();
        QTest::mousePress(tabs, Qt::LeftButton, Qt::NoModifier,
                          tabs->GetItem(tab)->m_rect.ToQRect().center());
    };
    CParamConfigPage* basic = dlg.GetSheet().GetPages()[0];
    CParamConfigPage* second = dlg.GetSheet().GetPages()[1];
    click(1);
    EXPECT_EQ(dlg.GetSheet().GetActivePage(), second);
    EXPECT_EQ(second->GetDevice(), camera);
    EXPECT_EQ(basic->GetDevice(), nullptr) << "the old page was reset";
    EXPECT_TRUE(basic->GetPageDialog()->isHidden());
    EXPECT_EQ(dlg.GetRememberedTab(), 1);

    // The selected tab again: nothing is loaded, the page keeps what the user typed.
    auto* port = Control<QLineEdit>(second->GetPageDialog(), 2188);
    port->setText("1234");
    click(1);
    EXPECT_EQ(port->text(), "1234");

    dlg.Close();
    ASSERT_TRUE(dlg.Create());
    // The first Create in a new dialog selects tab 0, so a 1 here can only come from the
    // remembered tab.
    EXPECT_EQ(dlg.GetTabCtrl()->GetCurSel(), 1);
    // The page is fetched from the sheet again, as the pointers taken before Close are not used
    // past it.
    EXPECT_EQ(dlg.GetSheet().GetActivePage(), dlg.GetSheet().GetPages()[1]);
    EXPECT_FALSE(dlg.GetSheet().GetPages()[1]->GetPageDialog()->isHidden());
    dlg.Close();
}

// With nothing selected the shown page is detached and its bound controls are disabled.
TEST_F(IpcConfigSheetTest, NoSelectionLeavesThePageDetachedAndDisabled) {
    CCorvia20Device* camera = Online(Camera());
    ASSERT_NE(camera, nullptr);
    SelectDevice(camera);
    CIPCConfigDlg dlg(m_pane.get());
    ASSERT_TRUE(dlg.Create());
    dlg.ReloadActivePage();
    auto* basic = static_cast<CIPCBasicParaDlg*>(dlg.GetSheet().GetActivePage());
    // Shows that the control was enabled with a camera selected, so that the disabled state below
    // comes from the lost selection.
    EXPECT_TRUE(Control(basic, 1080)->isEnabled());
    m_pane->m_deviceTree.SelectItem(0);
    dlg.ReloadActivePage();
    EXPECT_EQ(basic->GetDevice(), nullptr);
    EXPECT_EQ(basic->GetViewCache()->GetUpstreamCache(), nullptr);
    EXPECT_FALSE(Control(basic, 1080)->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(basic, 1080)->text().isEmpty());
    dlg.Close();
}

// Refresh reads again what the camera holds now, through the device cache.
TEST_F(IpcConfigSheetTest, RefreshReadsValuesChangedOnTheCamera) {
    CCorvia20Device* camera = Online(Camera());
    ASSERT_NE(camera, nullptr);
    m_sim->Store().Put(kDeviceIdRecord, 0, NameRecord("Porch"));
    SelectDevice(camera);
    CIPCConfigDlg dlg(m_pane.get());
    ASSERT_TRUE(dlg.Create());
    dlg.ReloadActivePage();
    auto* basic = static_cast<CIPCBasicParaDlg*>(dlg.GetSheet().GetActivePage());
    ASSERT_EQ(Control<QLineEdit>(basic, 1080)->text(), "Porch");
    m_sim->Store().Put(kDeviceIdRecord, 0, NameRecord("Garage"));
    // Two caches lie between the edit and the camera. Emptying only the page's view cache would
    // bring "Porch" back from the device cache, so "Garage" shows that the refresh went all the
    // way down.
    Click(basic, CIPCBasicParaDlg::IDC_BTN_REFRESH);
    EXPECT_EQ(Control<QLineEdit>(basic, 1080)->text(), "Garage");
    EXPECT_EQ(DeviceItem({}, 11)->GetText(), "Garage") << "the device cache read it too";
    EXPECT_EQ(GetWindowText(Control(basic, CIPCBasicParaDlg::IDC_BTN_REFRESH)), AppText("ID_string_refresh"));
    EXPECT_TRUE(m_boxes.Boxes().empty());
    dlg.Close();
}

} // namespace
