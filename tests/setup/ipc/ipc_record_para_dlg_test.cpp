// The storage and record page against a simulated camera on loopback: the storage and record-state
// lists, the format through the runner with progress, result and a broken connection, and the
// device's refusals; the size and percentage texts from a table of storage records.
#include "ipc_page_fixture.h"

#include "app/appearance_test_support.h"
#include "media/corvia_device_fixture.h"
#include "media/device_fixture.h"

#include "media/devices/channel.h"
#include "platform/win/message_box.h"
#include "setup/ipc/ipc_record_para_dlg.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/dialog_item.h"
#include "ui/progress_box.h"

#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>

namespace {

// Drives the record page end to end: a test sets up a device, loads the page for it, acts on its
// controls, and reads back list cells, button states and the texts of scripted message boxes. Most
// tests use the fixture's page, while the language tests build their own so that a factory can
// make them. A format runs to its end inside the call that starts it, so answers, injected results
// and the tip closer are in place beforehand. A record changed in the simulator's store reaches
// the page only when it reads the camera again. The role below must match the one the lists keep
// their icon number under.
constexpr int kIconRole = Qt::UserRole + 7;

// Owns one page that is created and shown, but not loaded, before each test; a test that needs a
// device calls Load itself.
class IPCRecordParaDlgTest : public CorviaDeviceFixture {
protected:
    // The shipped texts and skin are loaded before the page is created, because the expected
    // strings come from the same texts through AppText.
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        LoadShippedAppearance();
        m_page = std::make_unique<CIPCRecordParaDlg>();
        m_page->Create(nullptr);
        m_page->Show();
    }
    // The timer stops first because its slot dereferences m_page. The page goes next, while the
    // device it was loaded for still exists, and the base class cleans up last.
    void TearDown() override {
        m_tipCloser.stop();
        m_page->DestroyWindow();
        m_page.reset();
        CorviaDeviceFixture::TearDown();
    }
    // Closes the page's tip box whenever it is open with its OK enabled, keeping its texts.
    void CloseTipBoxes() {
        // Polling is needed because the tip opens inside a call that the test is still waiting
        // for. A tip whose OK is still disabled is left open and looked at again on the next tick.
        // The text is stored before the click, so closing the box cannot lose it.
        QObject::connect(&m_tipCloser, &QTimer::timeout, [this] {
            CTipBoxDlg& tip = m_page->GetTipBox();
            if (tip.IsOpen() && tip.m_okButton->isEnabled()) {
                m_tipTexts.push_back(tip.m_text);
                tip.m_okButton->click();
            }
        });
        m_tipCloser.start(5);
    }
    void Load(CDevice* device) { m_page->LoadFor(device, 0, 0); }
    CListCtrlEx& Storage() { return m_page->GetStorageList(); }
    CListCtrlEx& States() { return m_page->GetRecordStateList(); }
    // Selecting the row and then updating the button explicitly puts the format button in step
    // with the selection before the next line of a test looks at it.
    void SelectStorageRow(int row) {
        Storage().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        m_page->UpdateFormatButton();
    }

    std::unique_ptr<CIPCRecordParaDlg> m_page;
    QTimer m_tipCloser;
    // The texts in the order the tips were closed; comparing the whole vector also proves that no
    // further tip appeared.
    std::vector<QString> m_tipTexts;
};

TEST_F(IPCRecordParaDlgTest, StorageRowsWriteSizesAndFreePercent) {
    // Sizes are in megabytes. The text changes to gigabytes between 899 and 900, so 900 becomes
    // 900 / 1024 = 0.88 GB. Percentages round to the nearest whole number: 1 of 3 gives 33, 2 of 3
    // gives 67, and 1 of 899 gives 0.
    struct Case {
        uint32_t capacity, free;
        int id;
        const char* capacityText;
        const char* freeText;
        const char* percent;
        LPARAM data;
    } cases[] = {
        {899, 1, 3, "899 MB", "1 MB", "0 %", 3},
        {900, 450, 0, "0.88 GB", "450 MB", "50 %", 0},
        {2048, 2048, -5, "2.00 GB", "2.00 GB", "100 %", 0}, // negative ids become 0
        {3, 1, 1, "3 MB", "1 MB", "33 %", 1},
        {3, 2, 1, "3 MB", "2 MB", "67 %", 1},
        {0, 0, 2, "0 MB", "0 MB", "0 %", 2}, // no capacity: no division by it
    };
    int row = 0;
    for (const Case& c : cases) {
        // Odd rows carry state 1 and must read as abnormal, even rows state 0 and must read as
        // normal, so the table covers both without a column of its own.
        const StorageInfo info{kStorageSdCard, c.id,       QStringLiteral("SD%1").arg(row),
                               row % 2,        c.capacity, c.free};
        // The rows are added straight to the page's list without loading a device, so only the
        // formatting is under test here.
        CIPCRecordParaDlg::AddStorageRow(row, &info, m_page.get());
        EXPECT_EQ(Storage().GetItemText(row, 1),
                  AppText(row % 2 ? "ID_string_abnormal" : "ID_string_normal"));
        EXPECT_EQ(Storage().GetItemText(row, 2), c.capacityText) << c.capacity;
        EXPECT_EQ(Storage().GetItemText(row, 3), c.freeText) << c.free;
        EXPECT_EQ(Storage().GetItemText(row, 4), c.percent) << c.free << "/" << c.capacity;
        EXPECT_EQ(Storage().GetItemData(row), c.data);
        ++row;
    }
}

// Both lists' headings and the format button follow each switch of the language, both ways.
TEST_F(IPCRecordParaDlgTest, HeadingsAndTheFormatButtonFollowEveryLanguageSwitch) {
    using Page = CIPCRecordParaDlg;
    // Pairs each list's getter with its heading keys in column order, so one loop can check both
    // lists. A column added to the page needs its key here, or the count check fails.
    const struct {
        CListCtrlEx& (Page::*list)();
        std::vector<const char*> keys;
    } headings[] = {
        {&Page::GetStorageList,
         {"ID_string_storage", "ID_string_state", "ID_string_capacity", "ID_string_free_space",
          "ID_string_free_percent"}},
        {&Page::GetRecordStateList, {"ID_string_channel", "ID_string_record_state"}},
    };
    // The first callable makes a page and the second reads it, returning each text key with the
    // text now shown for it; the helper compares the two across the switches.
    ExpectTextsFollowEveryLanguageSwitch(
        [] {
            auto page = std::make_unique<Page>();
            page->Create(nullptr);
            return page;
        },
        [&](Page& page) {
            KeyedTexts shown;
            for (const auto& [list, keys] : headings) {
                EXPECT_EQ((page.*list)().GetColumnCount(), int(keys.size()));
                for (size_t i = 0; i < keys.size(); ++i)
                    shown.emplace_back(keys[i], (page.*list)().GetColumnHeading(int(i)));
            }
            shown.emplace_back("ID_string_format_disk", page.GetFormatButton().text());
            return shown;
        });
}

// The lists' translated cells of a loaded camera follow each switch of the language, both ways:
// the channels' record states and the storage's state, then the row saying the card is gone.
TEST_F(IPCRecordParaDlgTest, CellTextsFollowEveryLanguageSwitch) {
    using Page = CIPCRecordParaDlg;
    // Four channels with four different codes: 2 is alarm, 1 normal, 0 not started and 4 no
    // device. The keys in states below follow this channel order.
    devsim::DevSimDeviceConfig config = SimConfig(kDeviceIPCamera, 4);
    config.recordStates = {2, 1, 0, 4};
    devsim::CSimDevice* sim = StartSimDevice(config);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    ScriptedMessageBoxes boxes;
    // Makes a page already loaded from the online device, since the cells under test exist only
    // after a load. It is used twice, and the second use sees whatever the simulator's store holds
    // by then.
    const auto make = [device] {
        auto page = std::make_unique<Page>();
        page->Create(nullptr);
        page->Show();
        page->LoadFor(device, 0, 0);
        return page;
    };
    const char* const states[] = {"ID_string_rec_state_alarm", "ID_string_rec_state_normal",
                                  "ID_string_rec_state_unstart", "ID_string_rec_state_no_dev"};
    ExpectTextsFollowEveryLanguageSwitch(make, [&](Page& page) {
        KeyedTexts shown;
        EXPECT_EQ(page.GetRecordStateList().GetItemCount(), int(std::size(states)));
        // EXPECT_EQ does not end the test, so the smaller of the two counts keeps the loop within
        // both the list and the array when they differ.
        for (int i = 0; i < std::min(page.GetRecordStateList().GetItemCount(), int(std::size(states))); ++i)
            shown.emplace_back(states[i], page.GetRecordStateList().GetItemText(i, 1));
        EXPECT_EQ(page.GetStorageList().GetItemCount(), 1);
        shown.emplace_back("ID_string_normal", page.GetStorageList().GetItemText(0, 1));
        return shown;
    });

    // An all-zero storage record makes the camera report no card. It is stored only now because
    // the check above needs the row of a working card.
    sim->Store().Put(CMD_GET_SD_STATE, 0, std::vector<uint8_t>(28, 0));
    ExpectTextsFollowEveryLanguageSwitch(make, [](Page& page) {
        EXPECT_EQ(page.GetStorageList().GetItemData(0), Page::kNoStorageRow);
        return KeyedTexts{{"ID_string_no_storage", page.GetStorageList().GetItemText(0, 0)}};
    });
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(IPCRecordParaDlgTest, LoadListsTheCamerasStorageAndRecordStates) {
    devsim::DevSimDeviceConfig config = SimConfig(kDeviceIPCamera, 1);
    // Only the first code matters, as the camera has one channel; 0xFF sits in a place that no row
    // shows.
    config.recordStates = {2, 0xFF};
    CCorvia20Device* device = OnlineDevice(StartSimDevice(config));
    ASSERT_NE(device, nullptr);
    ScriptedMessageBoxes boxes;
    Load(device);
    ASSERT_EQ(Storage().GetItemCount(), 1);
    // The free share follows from the two sizes: 3.00 of 7.50 GB is 40 %.
    EXPECT_EQ(Storage().GetItemText(0, 2), "7.50 GB");
    EXPECT_EQ(Storage().GetItemText(0, 3), "3.00 GB");
    EXPECT_EQ(Storage().GetItemText(0, 4), "40 %");
    // Loading selects no row, so there is nothing to format until the next line selects one.
    EXPECT_FALSE(m_page->GetFormatButton().isEnabled());
    SelectStorageRow(0);
    EXPECT_TRUE(m_page->GetFormatButton().isEnabled());
    ASSERT_EQ(States().GetItemCount(), 1);
    EXPECT_EQ(States().GetItemText(0, 0), device->GetChannel(0)->GetDisplayName());
    EXPECT_EQ(States().GetItemText(0, 1), AppText("ID_string_rec_state_alarm"));
    EXPECT_EQ(States().topLevelItem(0)->data(0, kIconRole).toInt(), 3);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(IPCRecordParaDlgTest, AutomaticRecordingShowsTheCamerasSwitchAndSaveSendsIt) {
    // The switch is kept per channel by the camera (its record policy): the box shows the camera's
    // value, can be changed, and Save writes it back with the other switches as they were.
    devsim::CSimDevice* sim = StartSimDevice(SimConfig(kDeviceIPCamera, 1));
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    ScriptedMessageBoxes boxes;
    Load(device);
    auto* autoRecord =
        static_cast<QCheckBox*>(GetDlgItem(m_page.get(), CIPCRecordParaDlg::IDC_CHECK_AUTO_RECORD));
    EXPECT_TRUE(autoRecord->isVisible());
    EXPECT_TRUE(autoRecord->isEnabled());
    EXPECT_TRUE(autoRecord->isChecked()); // the simulated camera records automatically
    // The box was checked, so one click switches automatic recording off. Nothing is looked up in
    // the simulator until Save has been clicked.
    autoRecord->click();
    static_cast<QPushButton*>(GetDlgItem(m_page.get(), CIPCRecordParaDlg::IDC_BTN_SAVE))->click();
    const std::vector<uint8_t> policy = sim->Store().Stored(SimRecord(corvia::RecordFunction::RecPolicy), 0);
    // Stops the test before the bytes below are indexed if the policy was never stored or is too
    // short.
    ASSERT_GE(policy.size(), 4u);
    EXPECT_EQ(policy[1], 0); // automatic recording off
    EXPECT_EQ(policy[2], 1); // scheduled recording as the camera had it
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_set_para_success"));
}

TEST_F(IPCRecordParaDlgTest, RecordStatesCoverFourChannelsAndUnknownCodes) {
    // Six channels but only four codes, so the last two rows have no state to show.
    devsim::DevSimDeviceConfig config = SimConfig(kDeviceIPCamera, 6);
    config.recordStates = {0xFF, 1, 9, 8};
    CCorvia20Device* device = OnlineDevice(StartSimDevice(config));
    ASSERT_NE(device, nullptr);
    ScriptedMessageBoxes boxes;
    Load(device);
    ASSERT_EQ(States().GetItemCount(), 6);
    // Even entries are literal texts and odd ones are text keys, which is why the loop calls
    // AppText only for odd rows. Unknown codes such as 0xFF and 9 show as question marks.
    const char* texts[] = {"???", "ID_string_rec_state_normal", "???", "ID_string_rec_state_open_file_err"};
    // Only the normal state gets icon 3 here; the unknown codes and the file error share icon 2.
    const int icons[] = {2, 3, 2, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(States().GetItemText(i, 1), i % 2 ? AppText(texts[i]) : QString(texts[i])) << i;
        EXPECT_EQ(States().topLevelItem(i)->data(0, kIconRole).toInt(), icons[i]) << i;
    }
    EXPECT_EQ(States().GetItemText(4, 1), QString()); // the record holds four channels
    EXPECT_EQ(States().GetItemText(5, 1), QString());
}

TEST_F(IPCRecordParaDlgTest, WithoutStorageOneRowThatCannotBeFormatted) {
    // The card goes; Refresh reads the camera again: one row saying so, never formatted, and the
    // record states still come.
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    ScriptedMessageBoxes boxes;
    Load(device);
    ASSERT_EQ(Storage().GetItemCount(), 1);
    // The item data is the storage's id, 0 for this card. That differs from kNoStorageRow, which
    // marks the row that stands for no card.
    ASSERT_EQ(Storage().GetItemData(0), 0);
    sim->Store().Put(CMD_GET_SD_STATE, 0, std::vector<uint8_t>(28, 0));
    static_cast<QPushButton*>(GetDlgItem(m_page.get(), CIpcSheetPage::IDC_BTN_REFRESH))->click();
    ASSERT_EQ(Storage().GetItemCount(), 1);
    EXPECT_EQ(Storage().GetItemText(0, 0), AppText("ID_string_no_storage"));
    EXPECT_EQ(Storage().GetItemData(0), CIPCRecordParaDlg::kNoStorageRow);
    // The row can be selected like a real one, so the button has to stay disabled because of the
    // row's data and not for lack of a selection.
    SelectStorageRow(0);
    EXPECT_FALSE(m_page->GetFormatButton().isEnabled());
    ASSERT_EQ(States().GetItemCount(), 1);
    EXPECT_EQ(States().GetItemText(0, 1), AppText("ID_string_rec_state_normal"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(IPCRecordParaDlgTest, ADeviceWithoutSessionReportsTheFailedStorageQuery) {
    // A device built from a bare record and never logged in, so the storage query fails without a
    // simulator being involved.
    CTestDevice device(MakeDeviceRecord(kDeviceIPCamera, "cam", 1));
    ScriptedMessageBoxes boxes;
    Load(&device);
    ASSERT_EQ(Storage().GetItemCount(), 1);
    EXPECT_EQ(Storage().GetItemData(0), CIPCRecordParaDlg::kNoStorageRow);
    // The storage failure stops the refresh: one box, the record states not asked for.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(AppText("ID_string_get_para_failed")));
    EXPECT_EQ(States().GetItemCount(), 0);
}

TEST_F(IPCRecordParaDlgTest, FormatShowsProgressThenTheResult) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    ScriptedMessageBoxes boxes({IDYES});
    Load(device);
    SelectStorageRow(0);
    // Must run before the click, which returns only after the result's tip has been closed.
    CloseTipBoxes();
    m_page->GetFormatButton().click();
    ASSERT_GE(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_query_format_disk"));
    // The second button, No, is the default, so confirming the question without reading it does
    // not format the card.
    EXPECT_EQ(boxes.Boxes()[0].flags & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_EQ(m_tipTexts, (std::vector<QString>{AppText("ID_string_format_OK")}));
    // Once the result is closed the page must be idle again: no format running, no process kind
    // set and no longer listening for the device's messages.
    EXPECT_FALSE(m_page->IsFormatRunning());
    EXPECT_EQ(m_page->GetKind(), CAsyncProcess::kKindNone);
    EXPECT_FALSE(m_page->IsListening());

    // A failed format reports the device's code; No asks nothing of the device.
    sim->InjectResult(corvia::MsgType::FormatDisk, -1, CORVIA_ERR_NO_PERMISSION);
    boxes.AddAnswer(IDYES);
    m_page->OnFormat();
    EXPECT_EQ(boxes.Boxes().back().text, AppText("ID_string_dev_user_no_permit"));
    sim->InjectResult(corvia::MsgType::FormatDisk, -1, -3);
    boxes.AddAnswer(IDYES);
    m_page->OnFormat();
    EXPECT_TRUE(boxes.Boxes().back().text.endsWith("CORVIA_FormatDisk return code -3"));
    // Counting from here shows that No adds exactly one box, the question itself, with no result
    // or error after it.
    const size_t asked = boxes.Boxes().size();
    boxes.AddAnswer(IDNO);
    m_page->OnFormat();
    EXPECT_EQ(boxes.Boxes().size(), asked + 1);
}

TEST_F(IPCRecordParaDlgTest, ABrokenConnectionEndsTheFormatAndAReloadLeavesTheListAlone) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    ScriptedMessageBoxes boxes({IDYES});
    Load(device);
    SelectStorageRow(0);
    // The device starts the format and then falls silent until the connection breaks.
    sim->InjectResult(corvia::MsgType::FormatDisk, -1, CORVIA_OK);
    CloseTipBoxes();
    // A count can never be -1, so the later check for 1 also proves that the timer's callback ran
    // to that point.
    int rowsDuringFormat = -1;
    // OnFormat blocks, so this callback is queued beforehand and runs from the event loop inside
    // it. An ASSERT in the lambda leaves only the lambda, not the test.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(m_page->GetProgressBox(), nullptr);
        m_page->RefreshStorageList(); // a reload while the format runs
        rowsDuringFormat = Storage().GetItemCount();
        // Rebuilding the rows would have lost the selection, so a selection still on row 0 shows
        // the reload was skipped.
        EXPECT_EQ(Storage().GetSelectedItem(), 0); // the rows were not made again
        // Comes last because losing the connection is what ends the format and lets OnFormat
        // return.
        sim->DropConnections();
    });
    m_page->OnFormat();
    EXPECT_EQ(rowsDuringFormat, 1);
    EXPECT_EQ(m_tipTexts, (std::vector<QString>{AppText("ID_string_connection_broken")}));
    EXPECT_FALSE(m_page->IsListening());
}

} // namespace
