// The device list pane in a small host: its title, the popup and its grey states, the device
// commands with and without the device-management right, adding by hand and from a LAN search of
// simulated devices, deleting one or all devices, and where the trees' notifications go.
#include "setup/setup_devices_fixture.h"

#include "device_tree/device_list_pane_dlg.h"
#include "device_tree/device_property_dlg.h"
#include "device_tree/search_device_dlg.h"
#include "media/devices/channel.h"
#include "media/devices/region.h"
#include "ui/dialog_item.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/ip_address_ctrl.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/popup_menu.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <map>

namespace {

// The host: records the notifications and commands the pane passes on.
class CPaneHost : public QWidget, public MessageTarget {
public:
    CPaneHost() { AttachHandle(); }
    ~CPaneHost() override { DetachHandle(); }
    // Copies just the notification code or the command id during the call, because the NMHDR
    // behind lParam belongs to the sender. The answer is 0 for every message.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY)
            notifications.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
        else if (message == WM_COMMAND)
            commands.push_back(LOWORD(wParam));
        return 0;
    }
    std::vector<UINT> notifications;
    std::vector<UINT> commands;
};

// The enabled state of every item of each tracked popup; answers nothing.
class CPopupStates {
public:
    // Takes the place of the menu tracker, so a popup is recorded instead of waiting for a user.
    // The command id is read from the action's data, and returning 0 means that no command was
    // chosen.
    CPopupStates() {
        m_previous = SetMenuTracker([this](QMenu* menu, const QPoint&) {
            std::map<UINT, bool>& states = popups.emplace_back();
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    states[action->data().toUInt()] = action->isEnabled();
            return 0u;
        });
    }
    // The installed lambda holds this object's address, so the former tracker has to be put back
    // before the object is gone.
    ~CPopupStates() { SetMenuTracker(std::move(m_previous)); }
    // One map per popup in the order they opened, so the size also tells how many popups a click
    // caused.
    std::vector<std::map<UINT, bool>> popups;

private:
    MenuTracker m_previous;
};

// Puts the pane into a recording host on top of the device fixture. Tests call CreatePane, act
// through Command or RightClick, and then compare the tree, the device manager, the stored rows
// and the message boxes.
class DeviceListPaneTest : public setuptest::SetupDevicesFixture {
protected:
    // Replaces a pane from an earlier call, if there is one. The defaults give a popup with an
    // enabled dual-stream item once a device or channel is clicked.
    void CreatePane(int popupChoice = 0, int dualStreamFlag = 1) {
        m_host.resize(300, 500);
        m_pane = std::make_unique<CDeviceListPaneDlg>(&m_host);
        // Both settings are made before Create, so the pane has them from its first moment.
        m_pane->m_popupChoice = popupChoice;
        m_pane->m_dualStreamFlag = dualStreamFlag;
        m_pane->Create(&m_host);
        m_pane->setGeometry(0, 0, 300, 500);
        m_pane->show();
        m_host.show();
        // Row rectangles and simulated clicks need a window that has been laid out and shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    CDeviceListTreeCtrl& Tree() { return m_pane->m_deviceTree; }

    // A right click at a point of the tree's viewport (the cursor is where the click was).
    void RightClick(const QPoint& point) {
        QCursor::setPos(Tree().viewport()->mapToGlobal(point));
        // Lets the cursor move be handled before the click arrives.
        QCoreApplication::processEvents();
        QTest::mouseClick(Tree().viewport(), Qt::RightButton, {}, point);
    }
    // Aims at the text and not at the icon: a row that starts at x 20 with icons 16 wide is
    // clicked at 20 + 16 + 8 = 44, halfway down the row.
    QPoint LabelPoint(HTREEITEM item) {
        const QRect rect = Tree().visualItemRect(Tree().GetTreeItem(item));
        return QPoint(rect.left() + Tree().iconSize().width() + 8, rect.center().y());
    }
    // Five pixels above the lower edge, which is empty as long as the rows do not fill the
    // viewport.
    QPoint EmptyPoint() { return QPoint(10, Tree().viewport()->height() - 5); }
    // BN_CLICKED is 0, so the same message stands for a button press and for a menu command.
    // SendMessage returns after the handler has finished, including a modal dialog it ran, so
    // tests can check results straight away.
    LRESULT Command(UINT id) {
        return SendMessage(GetWidgetHwnd(m_pane.get()), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }

    // Declared before m_pane and therefore destroyed after it: the pane is built on a pointer to
    // this host.
    CPaneHost m_host;
    std::unique_ptr<CDeviceListPaneDlg> m_pane;
};

TEST_F(DeviceListPaneTest, TitleCountsTheDevices) {
    CreatePane();
    m_pane->UpdateTitle(FALSE);
    // With no devices the title is the bare text, without a "(0)".
    EXPECT_EQ(m_pane->m_title, AppText("ID_String_device_list"));
    for (const char* name : {"a", "b", "c"})
        AddTestDevice(name);
    m_pane->UpdateTitle(FALSE);
    EXPECT_EQ(m_pane->m_title, AppText("ID_String_device_list") + "(3)");
    EXPECT_NE(Tree().GetRootItem(), 0u);
}

// Every pane's title follows the devices added and deleted, also the one that was not used (the
// secondary monitor's beside the main window's), without waiting for a repaint.
TEST_F(DeviceListPaneTest, EveryPaneCountsTheDevicesAfterAnAdditionAndADeletion) {
    // These two exist before either pane does, so the panes have to count them while they are
    // being created.
    AddTestDevice("a");
    AddTestDevice("b");
    CreatePane();
    CPaneHost otherHost;
    CDeviceListPaneDlg other(&otherHost);
    other.Create(&otherHost);
    const QString title = AppText("ID_String_device_list");
    for (const CDeviceListPaneDlg* pane : {m_pane.get(), &other})
        EXPECT_EQ(pane->m_title, title + "(2)");

    // Added through the manager and not through a pane, with no UpdateTitle call, so both titles
    // must follow the change by themselves.
    CDevice* added = AddTestDevice("c");
    for (const CDeviceListPaneDlg* pane : {m_pane.get(), &other})
        EXPECT_EQ(pane->m_title, title + "(3)");

    Tree().SelectItem(Tree().FindItem(added));
    ScriptedMessageBoxes boxes({IDOK, IDOK}); // the deletion's question, then the one of all
    // Goes to the first pane alone; the other one has to learn of the deletion without taking part
    // in it.
    Command(ID_DEVLIST_DELETE);
    ASSERT_EQ(CDeviceManager::GetInstance().GetDeviceCount(), 2u);
    for (const CDeviceListPaneDlg* pane : {m_pane.get(), &other})
        EXPECT_EQ(pane->m_title, title + "(2)");

    Command(ID_DEVLIST_DELETE_ALL);
    ASSERT_EQ(CDeviceManager::GetInstance().GetDeviceCount(), 0u);
    // With the last device gone, the count disappears from the title altogether.
    for (const CDeviceListPaneDlg* pane : {m_pane.get(), &other})
        EXPECT_EQ(pane->m_title, title);
}

// Clicks empty space, a device or a channel under different rights and pane settings, and compares
// the whole popup. Since complete maps are compared, an item that is missing or surplus fails just
// like a wrong grey state.
TEST_F(DeviceListPaneTest, PopupGreysWhatTheClickedPlaceAndTheRightsDoNotAllow) {
    enum Target { kNothing, kDevice, kChannel };
    struct Case {
        const char* what;
        bool devices;
        Target target;
        int rights;
        int popupChoice;
        int dualFlag;
        std::map<UINT, bool> enabled;
    };
    // -1 has every bit set and so grants every right.
    const int all = -1;
    const int configOnly = SYS_PERMIT_DEVICE_CONFIG;
    // The clicked place decides on modify and delete, and the existence of devices decides on
    // delete all. The dual-stream item needs a clicked device or channel, is greyed with flag 2,
    // and is left out entirely with popup choice 1, so that case has five entries. Without the
    // device-management right just the dual-stream item stays enabled.
    const Case cases[] = {
        {"empty tree",
         false,
         kNothing,
         all,
         0,
         1,
         {{ID_DEVLIST_ADD_DEVICE, true},
          {ID_DEVLIST_SEARCH_DEVICE, true},
          {ID_DEVLIST_MODIFY, false},
          {ID_DEVLIST_DELETE, false},
          {ID_DEVLIST_DELETE_ALL, false},
          {ID_DEVLIST_DUAL_STREAM, false}}},
        {"empty space below devices",
         true,
         kNothing,
         all,
         0,
         1,
         {{ID_DEVLIST_ADD_DEVICE, true},
          {ID_DEVLIST_SEARCH_DEVICE, true},
          {ID_DEVLIST_MODIFY, false},
          {ID_DEVLIST_DELETE, false},
          {ID_DEVLIST_DELETE_ALL, true},
          {ID_DEVLIST_DUAL_STREAM, false}}},
        {"a recorder's channel",
         true,
         kChannel,
         all,
         0,
         1,
         {{ID_DEVLIST_ADD_DEVICE, true},
          {ID_DEVLIST_SEARCH_DEVICE, true},
          {ID_DEVLIST_MODIFY, true},
          {ID_DEVLIST_DELETE, false},
          {ID_DEVLIST_DELETE_ALL, true},
          {ID_DEVLIST_DUAL_STREAM, true}}},
        {"a device in the playback pane",
         true,
         kDevice,
         all,
         0,
         2,
         {{ID_DEVLIST_ADD_DEVICE, true},
          {ID_DEVLIST_SEARCH_DEVICE, true},
          {ID_DEVLIST_MODIFY, true},
          {ID_DEVLIST_DELETE, true},
          {ID_DEVLIST_DELETE_ALL, true},
          {ID_DEVLIST_DUAL_STREAM, false}}},
        {"a device on the configuration page",
         true,
         kDevice,
         all,
         1,
         1,
         {{ID_DEVLIST_ADD_DEVICE, true},
          {ID_DEVLIST_SEARCH_DEVICE, true},
          {ID_DEVLIST_MODIFY, true},
          {ID_DEVLIST_DELETE, true},
          {ID_DEVLIST_DELETE_ALL, true}}},
        {"a device without the device-management right",
         true,
         kDevice,
         configOnly,
         0,
         1,
         {{ID_DEVLIST_ADD_DEVICE, false},
          {ID_DEVLIST_SEARCH_DEVICE, false},
          {ID_DEVLIST_MODIFY, false},
          {ID_DEVLIST_DELETE, false},
          {ID_DEVLIST_DELETE_ALL, false},
          {ID_DEVLIST_DUAL_STREAM, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the former round's recorder, so that "empty tree" is truly empty and a second
        // device of the same name never exists.
        CDeviceManager::GetInstance().LogoutAllAndClear();
        SetRights(c.rights);
        // Stays null in the round without devices, which is fine because that round clicks empty
        // space and never uses the pointer.
        CDevice* dvr = c.devices ? AddTestDevice("recorder") : nullptr;
        CreatePane(c.popupChoice, c.dualFlag);
        QPoint point = EmptyPoint();
        if (c.target == kDevice)
            point = LabelPoint(Tree().FindItem(dvr));
        else if (c.target == kChannel)
            point = LabelPoint(Tree().FindItem(dvr->GetChannel(1)));
        // In place before the click, so that the popup it opens is recorded.
        CPopupStates popups;
        RightClick(point);
        ASSERT_EQ(popups.popups.size(), 1u);
        EXPECT_EQ(popups.popups[0], c.enabled);
        // The clicked item is still known after the popup has closed; empty space gives kind 0.
        EXPECT_EQ(m_pane->GetContextItem().kind,
                  c.target == kNothing
                      ? 0
                      : (c.target == kDevice ? TreeItemInfo::kDevice : TreeItemInfo::kChannel));
        // The pane goes first, before the next round clears the devices its tree shows.
        m_pane.reset();
    }
}

TEST_F(DeviceListPaneTest, DeviceCommandsNeedTheDeviceManagementRight) {
    CDevice* dvr = AddTestDevice("recorder");
    CreatePane();
    // With a device selected, modify and delete would have something to act on, so the refusal can
    // be put down to the missing right.
    Tree().SelectItem(Tree().FindItem(dvr));
    // The right is taken away after the pane was created, so the commands must check it when they
    // run and not rely on an earlier state.
    SetRights(SYS_PERMIT_DEVICE_CONFIG | SYS_PERMIT_LOCAL_CONFIG);
    for (UINT id : {UINT(CDeviceListPaneDlg::IDC_BTN_ADD_DEVICE), UINT(ID_DEVLIST_ADD_DEVICE),
                    UINT(CDeviceListPaneDlg::IDC_BTN_SEARCH_DEVICE), UINT(ID_DEVLIST_SEARCH_DEVICE),
                    UINT(ID_DEVLIST_MODIFY), UINT(ID_DEVLIST_DELETE), UINT(ID_DEVLIST_DELETE_ALL)}) {
        SCOPED_TRACE(id);
        // IDOK is scripted so that a deletion question, if one came, would be confirmed and the
        // device lost. Exactly one box, holding the refusal, shows that no question was asked.
        ScriptedMessageBoxes boxes({IDOK});
        Command(id);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_no_permit"));
        EXPECT_EQ(CDeviceManager::GetInstance().GetDeviceCount(), 1u);
    }
    // The stored row has survived the seven refused commands too.
    EXPECT_EQ(DeviceRows(), 1);
}

TEST_F(DeviceListPaneTest, AddsACameraThatLogsInToTheSimulator) {
    StartCorvia();
    devsim::CSimDevice* sim = StartSim("127.0.0.5", "cam");
    ASSERT_NE(sim, nullptr);
    // Chooses the model the dialog starts with, so the answer below does not have to pick one.
    CDevicePropertyDlg::RememberedModel() = QStringLiteral("IPC");
    CreatePane();
    // The answer must be registered before the command is sent, because the command does not
    // return while its dialog is open.
    setuptest::AnswerModal<CDevicePropertyDlg>([sim](CDevicePropertyDlg& d) {
        d.m_nameEdit->setText("porch");
        d.m_ipAddress->setText("127.0.0.5");
        d.m_msgPortEdit->setText(QString::number(sim->MessagePort()));
        d.m_streamPortEdit->setText(QString::number(sim->StreamPort()));
        d.m_accountEdit->setText("admin");
        d.m_passwordEdit->setText("s3cret");
        d.m_presetEdit->setText("7");
        d.OnOK();
    });
    Command(CDeviceListPaneDlg::IDC_BTN_ADD_DEVICE);
    CDevice* device = CDeviceManager::GetInstance().FindDeviceByName("porch");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(DeviceRows(), 1);
    EXPECT_NE(Tree().FindItem(device), 0u);
    // The dialog's channel record is the camera's channel, with every permit.
    EXPECT_EQ(device->GetChannel(0)->GetInfo().presetCount, 7);
    EXPECT_EQ(device->GetChannel(0)->GetInfo().operatePermit, -1);
    // The login runs in the background, so the online state has to be waited for, while the device
    // itself was there at once.
    EXPECT_TRUE(WaitUntil([&] { return device->IsOnline(); }));
    EXPECT_EQ(m_pane->m_title, AppText("ID_String_device_list") + "(1)");
}

TEST_F(DeviceListPaneTest, ADeviceThatCannotBeCreatedLeavesNoRow) {
    // Adding a device of this model fails, which brings the error path into play after the dialog
    // was accepted.
    CDevicePropertyDlg::RememberedModel() = QStringLiteral("SETUPFAIL");
    CreatePane();
    setuptest::AnswerModal<CDevicePropertyDlg>([](CDevicePropertyDlg& d) {
        d.m_ipAddress->setText("10.0.0.7");
        d.OnOK();
    });
    ScriptedMessageBoxes boxes;
    Command(ID_DEVLIST_ADD_DEVICE);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The box starts with the general prompt, and the particular reason follows on the next line.
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(AppText("ID_string_prompt_add_dev_failed") + "\r\n"));
    EXPECT_TRUE(boxes.Boxes()[0].text.contains("SETUPFAIL"));
    EXPECT_EQ(DeviceRows(), 0);
    // Channel records must not stay behind either: a failed addition leaves the database, the
    // manager and the tree as they were.
    EXPECT_EQ(dbtest::QueryInt("SELECT COUNT(*) FROM channel"), 0);
    EXPECT_EQ(CDeviceManager::GetInstance().GetDeviceCount(), 0u);
    EXPECT_EQ(Tree().GetRootItem(), 0u);
}

// Three cameras answer the search. One has a known address and is not offered, one has a name
// already in use and gets another, and one is added as it is. Two devices stood there before, so 2
// + 2 = 4 remain at the end.
TEST_F(DeviceListPaneTest, LanSearchAddsTheChosenDevicesUnderFreeNames) {
    StartCorvia();
    // One port serves the three simulators, since they listen on different loopback addresses.
    const uint16_t port = FreeLanSearchPort();
    ASSERT_NE(port, 0);
    ASSERT_NE(StartSim("127.0.0.2", "lobby", port), nullptr);
    ASSERT_NE(StartSim("127.0.0.3", "stairs", port), nullptr);
    ASSERT_NE(StartSim("127.0.0.4", "yard", port), nullptr);
    AddTestDevice("stairs", kDeviceDVR, 1, "10.0.0.1");    // the same name as a found camera
    AddTestDevice("old yard", kDeviceDVR, 1, "127.0.0.4"); // the address of a found camera
    ASSERT_EQ(CORVIA_SetSearchAddresses(
                  setuptest::SearchTargets({"127.0.0.2", "127.0.0.3", "127.0.0.4"}, port).c_str()),
              CORVIA_OK);
    CreatePane();
    // Starts at -1 so that a dialog that never ran cannot be taken for an empty list.
    int listed = -1;
    setuptest::AnswerModal<CSearchDeviceDlg>([&listed](CSearchDeviceDlg& d) {
        d.OnSearch();
        listed = d.m_list->GetItemCount();
        d.OnAddAll();
    });
    ScriptedMessageBoxes boxes;
    Command(ID_DEVLIST_SEARCH_DEVICE);
    // The name clash is settled by choosing a free name and not by asking the user.
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(listed, 2);
    CDeviceManager& manager = CDeviceManager::GetInstance();
    EXPECT_EQ(manager.GetDeviceCount(), 4u);
    EXPECT_EQ(DeviceRows(), 4);
    CDevice* lobby = manager.FindDeviceByAddress(kAddressIPv4, "127.0.0.2");
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->GetName(), "lobby");
    CDevice* stairs = manager.FindDeviceByAddress(kAddressIPv4, "127.0.0.3");
    ASSERT_NE(stairs, nullptr);
    EXPECT_TRUE(stairs->GetName().startsWith("IP Camera")) << stairs->GetName().toStdString();
    // The known device keeps its own name and does not take over "yard" from the camera found at
    // its address.
    EXPECT_EQ(manager.FindDeviceByAddress(kAddressIPv4, "127.0.0.4")->GetName(), "old yard");
    EXPECT_EQ(m_pane->m_title, AppText("ID_String_device_list") + "(4)");

    // Closing the dialog adds nothing and says nothing.
    setuptest::AnswerModal<CSearchDeviceDlg>([](CSearchDeviceDlg& d) { d.OnCancel(); });
    Command(CDeviceListPaneDlg::IDC_BTN_SEARCH_DEVICE);
    EXPECT_EQ(manager.GetDeviceCount(), 4u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(DeviceListPaneTest, DeleteAsksWithCancelAsTheDefault) {
    CDevice* dvr = AddTestDevice("recorder");
    CreatePane();
    Tree().SelectItem(Tree().FindItem(dvr->GetChannel(2)));
    {
        // A channel is no device: nothing to ask.
        ScriptedMessageBoxes boxes;
        Command(ID_DEVLIST_DELETE);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    Tree().SelectItem(Tree().FindItem(dvr));
    {
        ScriptedMessageBoxes boxes; // the default button
        Command(ID_DEVLIST_DELETE);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_TRUE(boxes.Boxes()[0].text.contains("recorder"));
        // The second button is the default one, so confirming the box without a choice keeps the
        // device, as the count below shows.
        EXPECT_EQ(boxes.Boxes()[0].flags & MB_DEFMASK, MB_DEFBUTTON2);
        EXPECT_EQ(CDeviceManager::GetInstance().GetDeviceCount(), 1u);
    }
    // The earlier scripts ended with their blocks, so this one alone answers the next question.
    ScriptedMessageBoxes boxes({IDOK});
    Command(ID_DEVLIST_DELETE);
    EXPECT_EQ(CDeviceManager::GetInstance().GetDeviceCount(), 0u);
    EXPECT_EQ(Tree().GetRootItem(), 0u);
    EXPECT_EQ(DeviceRows(), 0);
}

TEST_F(DeviceListPaneTest, DeleteAllReportsEachFailureAndGoesOn) {
    for (const char* name : {"a", "b", "c"})
        AddTestDevice(name);
    // The database refuses to delete the row named b and lets the others go, so the failure falls
    // in the middle of the run.
    dbtest::Exec("CREATE TRIGGER inject_failure BEFORE DELETE ON device WHEN OLD.device_name = 'b' "
                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    CreatePane();
    ScriptedMessageBoxes boxes({IDOK});
    Command(ID_DEVLIST_DELETE_ALL);
    // One question and one failure report: the deletions of a and c add no boxes of their own.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, DeleteAllQuestionText());
    EXPECT_EQ(boxes.Boxes()[0].flags & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_TRUE(boxes.Boxes()[1].text.contains(" b")) << boxes.Boxes()[1].text.toStdString();
    EXPECT_TRUE(boxes.Boxes()[1].text.contains("injected failure"));
    CDeviceManager& manager = CDeviceManager::GetInstance();
    ASSERT_EQ(manager.GetDeviceCount(), 1u);
    // The device whose row could not be deleted has to stay in the manager and in the tree as
    // well, so that the three agree.
    EXPECT_NE(manager.FindDeviceByName("b"), nullptr);
    EXPECT_EQ(DeviceRows(), 1);
    EXPECT_NE(Tree().FindItem(manager.FindDeviceByName("b")), 0u);
    EXPECT_EQ(m_pane->m_title, AppText("ID_String_device_list") + "(1)");
}

// The tree follows the device messages; the region tree shows a camera's channel as its device.
TEST_F(DeviceListPaneTest, TheTreesFollowTheDeviceMessages) {
    // The pane exists before the devices do, so their rows can appear just through the messages.
    CreatePane();
    CDevice* dvr = AddTestDevice("recorder");
    CDevice* camera = AddTestDevice("camera", kDeviceIPCamera, 1, "127.0.0.2");
    HTREEITEM dvrItem = Tree().FindItem(dvr);
    ASSERT_NE(dvrItem, 0u);
    EXPECT_TRUE(Tree().IsExpanded(dvrItem));
    ASSERT_NE(Tree().FindItem(camera), 0u);
    // A camera is a single row in the device tree; its channel gets no row there, unlike a
    // recorder's channels.
    EXPECT_EQ(Tree().FindItem(camera->GetChannel(0)), 0u);
    CRegion* site = nullptr;
    {
        RegionRecord record{0, "site", 0, 0};
        site = CDeviceManager::GetInstance().AddRegion(record, nullptr);
    }
    ASSERT_TRUE(camera->GetChannel(0)->MoveToRegion(site));
    CGroupListTreeCtrl& regions = m_pane->m_regionTree;
    // Rebuilt by hand so that the moved camera is in the region tree when it is looked up below.
    regions.Rebuild();

    DeviceInfoRecord info = dvr->GetInfo();
    info.name = "renamed";
    ASSERT_TRUE(dvr->UpdateInfo(info));
    // Read through the item found before the renaming: the row's text changes in place and the row
    // is not replaced.
    EXPECT_EQ(Tree().GetItemText(dvrItem), "renamed");
    ChannelInfoRecord channel = dvr->GetChannel(1)->GetInfo();
    channel.name = "gate";
    ASSERT_TRUE(dvr->GetChannel(1)->UpdateInfo(channel));
    EXPECT_EQ(Tree().GetItemText(Tree().FindItem(dvr->GetChannel(1))), "gate");

    int image = 0, selected = 0;
    // The change is made on the channel but looked up under the camera, because the region tree
    // has one row for the two.
    camera->GetChannel(0)->SetStateBits(0, kChannelVideoPresent);
    ASSERT_TRUE(regions.GetItemImage(regions.FindItem(camera), image, selected));
    EXPECT_EQ(image, 15);
    dvr->GetChannel(1)->SetStateBits(0, kChannelVideoPresent);
    ASSERT_TRUE(Tree().GetItemImage(Tree().FindItem(dvr->GetChannel(1)), image, selected));
    EXPECT_EQ(image, 15);

    ScriptedMessageBoxes boxes({IDOK});
    Tree().SelectItem(dvrItem);
    Command(ID_DEVLIST_DELETE);
    EXPECT_EQ(Tree().FindItem(dvr), 0u);
    EXPECT_EQ(Tree().FindItem(camera->GetChannel(0)), 0u);
    // Deleting the recorder takes its own row away and leaves the other device's row alone.
    EXPECT_NE(Tree().FindItem(camera), 0u);
}

TEST_F(DeviceListPaneTest, TreeNotificationsGoToTheTargetAndDualStreamToTheHost) {
    CDevice* dvr = AddTestDevice("recorder");
    CreatePane();
    CPaneHost target;
    Tree().SelectItem(Tree().FindItem(dvr));
    auto has = [](const std::vector<UINT>& codes, UINT code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    // With no target set, the tree's notifications go to the host.
    EXPECT_TRUE(has(m_host.notifications, TVN_SELCHANGED));
    m_pane->m_notifyTarget = &target;
    // Emptied so that the check below sees just what the next selection causes.
    m_host.notifications.clear();
    Tree().SelectItem(Tree().FindItem(dvr->GetChannel(0)));
    EXPECT_TRUE(m_host.notifications.empty());
    EXPECT_TRUE(has(target.notifications, TVN_SELCHANGED));

    Command(ID_DEVLIST_DUAL_STREAM);
    // The command reaches the host even though a notify target is set, and the comparison with a
    // whole vector shows that it comes exactly once.
    EXPECT_EQ(m_host.commands, (std::vector<UINT>{ID_DEVLIST_DUAL_STREAM}));
    // The pane points to the local target, which goes out of scope before the fixture's members
    // do, so the pane has to be destroyed first.
    m_pane.reset();
}

// A camera that cannot be reached says so in the tree: its icon turns to the error state and its tip
// names the failed connection, whether it never answered or went away after it was online.
TEST_F(DeviceListPaneTest, AnUnreachableCameraShowsTheErrorStateInTheTree) {
    StartCorvia();
    devsim::CSimDevice* sim = StartSim("127.0.0.6", "porch");
    ASSERT_NE(sim, nullptr);
    CreatePane();
    // Adds a camera straight through the manager, without the dialog. The model defaults fill the
    // record first, and the name, address, ports and login data are then set over them.
    const auto addCamera = [](const char* name, const char* address, uint16_t messagePort,
                              uint16_t streamPort) {
        DeviceInfoRecord info;
        // EXPECT is used since ASSERT returns without a value and so cannot stand in a function
        // that returns a device.
        EXPECT_TRUE(CDeviceManager::GetInstance().GetModelDefaults(QStringLiteral("IPC"), info));
        info.name = QString::fromLatin1(name);
        info.addressKind = kAddressIPv4;
        info.address = QString::fromLatin1(address);
        info.messagePort = messagePort;
        info.streamPort = streamPort;
        info.account = QStringLiteral("admin");
        info.password = QStringLiteral("s3cret");
        CDevice* device = CDeviceManager::GetInstance().AddDeviceWithModelDefaults(info);
        EXPECT_NE(device, nullptr) << GetLastErrorText().toStdString();
        return device; // added devices log in at once
    };
    const auto image = [this](CDevice* device) {
        // Starts at -1, which is neither of the two icon numbers compared below.
        int normal = -1, selected = -1;
        Tree().GetItemImage(Tree().FindItem(device), normal, selected);
        return normal;
    };
    // The line the tip must end with: the state label, a colon and the text for the failed
    // connection.
    const QString unreachable =
        AppText("ID_string_state") + ": " + AppText("ID_string_create_stream_conn_failed");
    constexpr int kCameraOnline = 15, kCameraError = 17;

    // Nothing listens on port 1 of loopback.
    CDevice* away = addCamera("away", "127.0.0.1", 1, 2);
    ASSERT_NE(away, nullptr);
    // The failure is reported in the background and may take a while, hence the longer limit of
    // 20000.
    EXPECT_TRUE(WaitUntil([&] { return image(away) == kCameraError; }, 20000)) << image(away);
    // The tip has several lines and the state is the last of them.
    EXPECT_EQ(Tree().GetTipText(Tree().FindItem(away)).split("\r\n").last(), unreachable);

    CDevice* porch = addCamera("porch", "127.0.0.6", sim->MessagePort(), sim->StreamPort());
    ASSERT_NE(porch, nullptr);
    // The camera has to be online first; otherwise the error icon below would not show a
    // connection that was lost later.
    ASSERT_TRUE(WaitUntil([&] { return image(porch) == kCameraOnline; }));
    // Ends the simulator under a logged-in device, so that the error now comes from a lost
    // connection and not from a refused first one.
    sim->Stop();
    EXPECT_TRUE(WaitUntil([&] { return image(porch) == kCameraError; }, 20000)) << image(porch);
    EXPECT_EQ(Tree().GetTipText(Tree().FindItem(porch)).split("\r\n").last(), unreachable);
}

} // namespace
