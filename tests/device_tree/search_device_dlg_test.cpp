// The LAN search dialog against simulated devices on their own loopback addresses: what it lists,
// what it refuses, what the caller gets, and replies it does not trust.
#include "setup/setup_devices_fixture.h"

#include "device_tree/search_device_dlg.h"
#include "ui/controls/list_ctrl_ex.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

class SearchDeviceDlgTest : public setuptest::SetupDevicesFixture {
protected:
    // Corvia is started before the port is picked. Each test then uses that one port both for its
    // simulated devices and for the search targets, as otherwise the search would not reach them.
    SearchDeviceDlgTest() {
        StartCorvia();
        m_port = FreeLanSearchPort();
    }
    // Replaces broadcast-style discovery by a fixed list of addresses on m_port. The assertion
    // ends only this helper, but a failure is still recorded against the test.
    void SetTargets(std::initializer_list<const char*> addresses) {
        ASSERT_EQ(CORVIA_SetSearchAddresses(setuptest::SearchTargets(addresses, m_port).c_str()), CORVIA_OK);
    }
    // Builds the expected status line from the same text resource with the count filled in, so the
    // tests hold no wording of their own.
    QString ResultText(int count) {
        const CFormatArg args[] = {CFormatArg(count)};
        return FormatSlotText(AppText("ID_string_prompt_search_result"), args);
    }

    uint16_t m_port = 0;
};

TEST_F(SearchDeviceDlgTest, ListsNewDevicesAndHandsOverTheChosenRows) {
    ASSERT_NE(StartSim("127.0.0.2", "lobby", m_port), nullptr);
    ASSERT_NE(StartSim("127.0.0.3", "stairs", m_port, kDeviceNVR, 4), nullptr);
    SetTargets({"127.0.0.2", "127.0.0.3"});
    CSearchDeviceDlg dialog;
    dialog.Create();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // With no results yet there is nothing to add.
    EXPECT_FALSE(dialog.m_addButton->isEnabled());
    EXPECT_FALSE(dialog.m_addAllButton->isEnabled());

    // A second search replaces the rows and numbers them from 1 again.
    for (int round = 0; round < 2; ++round) {
        dialog.OnSearch();
        // OnSearch has finished by the time it returns, so the rows can be checked at once. A
        // count of 2 in the second round shows that old rows are replaced and not added to.
        ASSERT_EQ(dialog.m_list->GetItemCount(), 2);
        ASSERT_EQ(dialog.m_results.size(), 2u);
        EXPECT_EQ(dialog.m_status->text(), ResultText(2));
        EXPECT_TRUE(dialog.m_addButton->isEnabled());
        EXPECT_TRUE(dialog.m_searchButton->isEnabled());
    }
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(dialog.m_list->GetItemText(row, 0), QString::number(row + 1));
        // The devices may answer in either order, so each row is compared with the result at the
        // same index and not with a fixed name.
        const DeviceInfoRecord& info = dialog.m_results[row]->info;
        EXPECT_EQ(dialog.m_list->GetItemText(row, 3), info.name);
        EXPECT_EQ(dialog.m_list->GetItemText(row, 4), "V1.0.0 Build 140301"); // the firmware version
        EXPECT_EQ(dialog.m_list->GetItemText(row, 5), info.address);
    }
    // Every column is at least as wide as its heading.
    for (int column = 0; column < dialog.m_list->GetColumnCount(); ++column)
        EXPECT_GE(dialog.m_list->GetColumnWidth(column),
                  dialog.m_list->GetStringWidth(dialog.m_list->GetColumnHeading(column)) + 16);

    // Add without a selection refuses and stays open.
    {
        // The scripted boxes stand in for real ones only within this block, which keeps the
        // refusal from waiting for a user.
        ScriptedMessageBoxes boxes;
        dialog.OnAdd();
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_String_prompt_no_dev_Selected"));
        EXPECT_TRUE(dialog.m_chosen.empty());
        // Still 0, so the dialog has not been closed.
        EXPECT_EQ(dialog.result(), 0);
    }
    // A double click on one row adds every selected row, in row order.
    dialog.m_list->topLevelItem(1)->setSelected(true);
    dialog.m_list->topLevelItem(0)->setSelected(true);
    Q_EMIT dialog.m_list->itemDoubleClicked(dialog.m_list->topLevelItem(1), 0);
    // The chosen entries are plain pointers into m_results, which stays the owner; they are good
    // only as long as the dialog keeps those results.
    EXPECT_EQ(dialog.m_chosen,
              (std::vector<const DeviceRecord*>{dialog.m_results[0].get(), dialog.m_results[1].get()}));
    EXPECT_EQ(dialog.result(), IDOK);
}

// The headings and the found devices' types follow each switch of the language, both ways, and
// every column stays at least as wide as its heading.
TEST_F(SearchDeviceDlgTest, HeadingsAndTypesFollowEveryLanguageSwitch) {
    ASSERT_NE(StartSim("127.0.0.2", "lobby", m_port), nullptr);
    ASSERT_NE(StartSim("127.0.0.3", "stairs", m_port, kDeviceNVR, 4), nullptr);
    SetTargets({"127.0.0.2", "127.0.0.3"});
    const char* const headings[] = {"ID_string_no",
                                    "ID_string_dev_model",
                                    "ID_string_dev_type",
                                    "ID_string_dev_name",
                                    "ID_string_software_version",
                                    "ID_string_ip_address",
                                    "ID_string_msg_port",
                                    "ID_string_stream_port",
                                    "ID_string_input_port_number",
                                    "ID_string_output_port_number"};
    // Pairs each device's name with the text key of its type. The name does not depend on the
    // language and serves to find the row.
    const std::pair<const char*, const char*> devices[] = {{"lobby", "ID_string_dev_type_IP_Camera"},
                                                           {"stairs", "ID_string_dev_type_NVR"}};
    ExpectTextsFollowEveryLanguageSwitch(
        [] {
            auto dialog = std::make_unique<CSearchDeviceDlg>();
            dialog->Create();
            // The search runs while the dialog is being made, and the reader below does not search
            // again. Rows already listed must therefore change their type text on a switch.
            dialog->OnSearch();
            return dialog;
        },
        [&](CSearchDeviceDlg& dialog) {
            CListCtrlEx& list = *dialog.m_list;
            KeyedTexts shown;
            EXPECT_EQ(list.GetColumnCount(), int(std::size(headings)));
            // Bounded by the smaller count, because the expectation above does not stop the test
            // and a surplus column would read past the headings.
            for (int column = 0; column < std::min(list.GetColumnCount(), int(std::size(headings)));
                 ++column) {
                shown.emplace_back(headings[column], list.GetColumnHeading(column));
                EXPECT_GE(list.GetColumnWidth(column),
                          list.GetStringWidth(list.GetColumnHeading(column)) + 16)
                    << headings[column];
            }
            // The devices answer in any order.
            EXPECT_EQ(list.GetItemCount(), int(std::size(devices)));
            for (const auto& [name, typeKey] : devices)
                for (int row = 0; row < list.GetItemCount(); ++row)
                    if (list.GetItemText(row, 3) == name)
                        shown.emplace_back(typeKey, list.GetItemText(row, 2));
            return shown;
        });
}

TEST_F(SearchDeviceDlgTest, NothingNewKeepsAddDisabled) {
    ASSERT_NE(StartSim("127.0.0.2", "lobby", m_port), nullptr);
    // Already known under another name and type but at the same address, which is enough to keep
    // the reply out of the list.
    AddTestDevice("known", kDeviceDVR, 1, "127.0.0.2");
    SetTargets({"127.0.0.2"});
    CSearchDeviceDlg dialog;
    dialog.Create();
    dialog.OnSearch();
    EXPECT_EQ(dialog.m_list->GetItemCount(), 0);
    // The search still reports its result, with a count of 0.
    EXPECT_EQ(dialog.m_status->text(), ResultText(0));
    EXPECT_FALSE(dialog.m_addButton->isEnabled());
    EXPECT_FALSE(dialog.m_addAllButton->isEnabled());
    EXPECT_TRUE(dialog.m_searchButton->isEnabled());
}

TEST_F(SearchDeviceDlgTest, RepliesWithImpossibleCountsMakeNoRecord) {
    struct Case {
        const char* address;
        int channels;
        int alarmInputs;
        int alarmOutputs;
        bool listed;
    };
    // The first device is at the accepted limits: 256 channels with 99 alarm inputs and 99
    // outputs. Each of the others breaks one count only, with 100 inputs, -1 outputs or 100
    // outputs, so a missing check shows up as an extra result.
    const Case cases[] = {{"127.0.0.2", 256, 99, 99, true},
                          {"127.0.0.3", 1, 100, 1, false},
                          {"127.0.0.4", 1, 1, -1, false},
                          {"127.0.0.5", 1, 1, 100, false}};
    for (const Case& c : cases) {
        devsim::DevSimDeviceConfig config;
        config.address = c.address;
        // The name repeats the address, so each device can be told apart by either.
        config.name = c.address;
        config.type = kDeviceNVR;
        config.channels = c.channels;
        config.alarmInputs = c.alarmInputs;
        config.alarmOutputs = c.alarmOutputs;
        config.searchPort = m_port;
        std::string error;
        ASSERT_NE(m_server.AddDevice(config, &error), nullptr) << error;
    }
    SetTargets({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"});
    CSearchDeviceDlg dialog;
    dialog.Create();
    dialog.OnSearch();
    // One result out of four replies; the assertion also protects the reads of entry 0 below.
    ASSERT_EQ(dialog.m_results.size(), 1u);
    EXPECT_EQ(dialog.m_results[0]->info.address, "127.0.0.2");
    // The record gets a channel for each one announced, with nothing cut off at the limit.
    EXPECT_EQ(dialog.m_results[0]->channels.size(), 256u);
}

} // namespace
