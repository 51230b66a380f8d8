// The device and region management page: moving channels into and out of regions with the
// database and memory kept equal, moves at the edges, the region popup and roots, the channel
// property dialog it opens, and the page reached from the setup worktable's tool bar with its
// regions kept over a restart.
#include "setup/setup_devices_fixture.h"

#include "device_tree/device_list_pane_dlg.h"
#include "device_tree/device_property_dlg.h"
#include "device_tree/search_device_dlg.h"
#include "media/devices/channel.h"
#include "media/devices/region.h"
#include "media/devices/region_property_dlg.h"
#include "setup/devices/channel_property_dlg.h"
#include "setup/devices/device_management_dlg.h"
#include "setup/setup_main_dlg.h"
#include "ui/controls/edit_ex.h"
#include "ui/dialog_item.h"
#include "ui/popup_menu.h"

#include <QtCore/QDir>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>

namespace {

// Builds devices and regions through the device manager, selects items in the page's two trees,
// sends the page its button and menu ids, and reads the outcome from memory, from SQL queries,
// from scripted message boxes and from recorded bus messages. A command works on the selection and
// the focused tree, so a test sets both before it clicks. The second fixture further down holds
// the whole setup worktable, reaches the same page by a click on the tool bar and reloads the
// device manager to show that regions come back from the database. The two picture tests run only
// when the environment names a folder.
class DeviceManagementDlgTest : public setuptest::SetupDevicesFixture {
protected:
    DeviceManagementDlgTest() {
        m_page.Create();
        m_page.resize(700, 480);
        m_page.show();
    }

    // The record goes in with id 0, and tests read the real id back with GetRegionId. A null
    // parent asks for a root region. EXPECT_NE only records a failure, so a null region still
    // reaches the caller.
    CRegion* AddRegion(const QString& name, CRegion* parent) {
        RegionRecord record{0, name, 0, 0};
        CRegion* region = CDeviceManager::GetInstance().AddRegion(record, parent);
        EXPECT_NE(region, nullptr);
        return region;
    }
    // Selects an item of a tree the way a click does: the tree gets the focus too.
    void Select(CPellTreeCtrl& tree, const void* object) {
        const HTREEITEM item = object == nullptr ? 0 : (object == nullptr ? 0 : tree.FindItem(object));
        tree.SelectItem(item);
        // No real click takes place here, so the focused tree has to be named by hand; the page's
        // commands and its move buttons depend on it.
        m_page.SetFocusedTree(&tree);
    }
    // FindItem gives 0 for a channel that is in no region, so this selects something only after
    // the channel was moved into one.
    void SelectChannelInRegions(CChannel* channel) {
        m_page.m_regionTree.SelectItem(m_page.m_regionTree.FindItem(channel));
        m_page.SetFocusedTree(&m_page.m_regionTree);
    }
    // SendMessage returns after the handler has run, so the caller can check results on the next
    // line. It also means that an answer to a modal dialog must be prepared before the call. Menu
    // ids take the same path, because BN_CLICKED is 0, like the high word of a menu command.
    LRESULT Click(UINT id) {
        return SendMessage(GetWidgetHwnd(&m_page), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    // Region and order of a channel in the database and in memory.
    struct Place {
        // 0 stands for no region: a removed channel is expected at {0, 0}.
        int region;
        // Counts from 0 within the region, without gaps.
        int order;
        bool operator==(const Place&) const = default;
    };
    // Asks the database directly instead of the channel object, so a change that reached memory
    // but was never written shows up as a difference from MemoryPlace. Device id and channel
    // number together pick the row.
    Place StoredPlace(CChannel* channel) {
        const QVariantList key{channel->GetDevice()->GetDeviceId(), channel->GetChannelNo()};
        return {dbtest::QueryInt("SELECT region_id FROM channel WHERE device_id = ? AND channel_no = ?", key),
                dbtest::QueryInt("SELECT order_in_region FROM channel WHERE device_id = ? AND channel_no = ?",
                                 key)};
    }
    // Reads the record the channel object holds, the other half of each comparison with
    // StoredPlace.
    Place MemoryPlace(CChannel* channel) {
        return {channel->GetInfo().regionId, channel->GetInfo().orderInRegion};
    }

    // GoogleTest makes a new fixture object for each test, so no selection or focus carries over
    // from one test to the next.
    CDeviceManagementDlg m_page;
};

// Channel 2 sits in the yard before the whole device is added. It must keep order 0 there while
// channels 0, 1 and 3 join it, which makes four channels in the yard.
TEST_F(DeviceManagementDlgTest, AddToRegionMovesAllChannelsOfADeviceAndKeepsThoseAlreadyThere) {
    CDevice* dvr = AddTestDevice("recorder");
    CRegion* site = AddRegion("site", nullptr);
    CRegion* yard = AddRegion("yard", site);
    // As the first channel of the yard it gets order 0, the place checked again after the click.
    ASSERT_TRUE(dvr->GetChannel(2)->MoveToRegion(yard));
    {
        // Without a region selected nothing moves, even with a device selected.
        Select(m_page.m_deviceTree, dvr);
        // The block ends this recorder before the next one is made, so the prompt counted here
        // cannot show up in the later check for no boxes.
        ScriptedMessageBoxes boxes;
        Click(CDeviceManagementDlg::IDC_BTN_ADD_TO_REGION);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_prompt_sel_region"));
    }
    // A channel of the region stands for its region.
    SelectChannelInRegions(dvr->GetChannel(2));
    ScriptedMessageBoxes boxes;
    Click(CDeviceManagementDlg::IDC_BTN_ADD_TO_REGION);
    EXPECT_TRUE(boxes.Boxes().empty());
    ASSERT_EQ(yard->GetChannels().size(), 4u);
    EXPECT_EQ(MemoryPlace(dvr->GetChannel(2)), (Place{yard->GetRegionId(), 0}));
    // The order of the three newcomers is left open. What counts is that the database and memory
    // agree on it and that each channel has an item in the region tree.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(StoredPlace(dvr->GetChannel(i)), MemoryPlace(dvr->GetChannel(i))) << i;
        EXPECT_NE(m_page.m_regionTree.FindItem(dvr->GetChannel(i)), 0u) << i;
    }
}

// Four channels hold orders 0 to 3 and channel 1 is taken out. Channels 2 and 3 must move down to
// 1 and 2, first not at all while a trigger makes the write fail, then completely.
TEST_F(DeviceManagementDlgTest, RemovingAChannelClosesTheGapInTheDatabaseAndInMemoryTogether) {
    CDevice* dvr = AddTestDevice("recorder");
    CRegion* site = AddRegion("site", nullptr);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(dvr->GetChannel(i)->MoveToRegion(site));

    // The second write fails: nothing changes anywhere.
    dbtest::Exec("CREATE TRIGGER inject_failure BEFORE UPDATE ON channel WHEN NEW.region_id = 0 "
                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    // This selection serves both clicks: the failed attempt must leave it in place for the second
    // one.
    SelectChannelInRegions(dvr->GetChannel(1));
    {
        CBusRecorder bus;
        ScriptedMessageBoxes boxes;
        Click(CDeviceManagementDlg::IDC_BTN_REMOVE_FROM_REGION);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_TRUE(boxes.Boxes()[0].text.contains("site"));
        // Listeners must not hear of a removal that did not happen.
        EXPECT_TRUE(bus.Kinds(kRegionMessageClass).empty());
        // RAISE(ABORT) undoes just the statement that failed, so an earlier write of the same
        // removal would stay unless the whole operation is rolled back. Checking all four channels
        // in both places catches a gap that was closed too soon.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(MemoryPlace(dvr->GetChannel(i)), (Place{site->GetRegionId(), i})) << i;
            EXPECT_EQ(StoredPlace(dvr->GetChannel(i)), (Place{site->GetRegionId(), i})) << i;
        }
    }
    // With the trigger gone the same click can go through.
    dbtest::Exec("DROP TRIGGER inject_failure");

    CBusRecorder bus;
    ScriptedMessageBoxes boxes;
    Click(CDeviceManagementDlg::IDC_BTN_REMOVE_FROM_REGION);
    EXPECT_TRUE(boxes.Boxes().empty());
    // One message for the whole removal; the channels that merely move up a place cause none of
    // their own.
    EXPECT_EQ(bus.Kinds(kRegionMessageClass), (std::vector<int>{CRegionMessage::kChannelRemoved}));
    // Indexed by channel: 0 stays at order 0, 1 leaves for no region, 2 goes from order 2 to 1 and
    // 3 from order 3 to 2.
    const Place expected[] = {
        {site->GetRegionId(), 0}, {0, 0}, {site->GetRegionId(), 1}, {site->GetRegionId(), 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(MemoryPlace(dvr->GetChannel(i)), expected[i]) << i;
        EXPECT_EQ(StoredPlace(dvr->GetChannel(i)), expected[i]) << i;
    }
    // 0 means the tree has no item for the channel any more.
    EXPECT_EQ(m_page.m_regionTree.FindItem(dvr->GetChannel(1)), 0u);

    // A channel in no region: nothing to do, nothing said.
    m_page.m_deviceTree.SelectItem(m_page.m_deviceTree.FindItem(dvr->GetChannel(1)));
    // With the device tree focused, the delete command takes the channel selected there, which has
    // belonged to no region since the click above.
    m_page.SetFocusedTree(&m_page.m_deviceTree);
    Click(ID_DEVLIST_DELETE);
    // The recorder is still the one made before the successful removal, so this covers both
    // commands.
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Builds a root with two sub-regions and three channels in the first, so every kind of item has
// one that is already at the end of its list. The moves that do work come after the edges, because
// they change the order the edge cases rely on.
TEST_F(DeviceManagementDlgTest, MovesAtTheEdgesDoNothing) {
    CDevice* dvr = AddTestDevice("recorder", kDeviceDVR, 3);
    CRegion* site = AddRegion("site", nullptr);
    CRegion* north = AddRegion("north", site);
    // Added after north, which makes it the last region and north the first.
    CRegion* south = AddRegion("south", site);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(dvr->GetChannel(i)->MoveToRegion(north));

    // Up and down belong to the region tree.
    m_page.SetFocusedTree(&m_page.m_deviceTree);
    // Both buttons follow the focused tree and not the selection, which is still empty here.
    EXPECT_FALSE(m_page.m_btnMoveUp.isEnabled());
    EXPECT_FALSE(m_page.m_btnMoveDown.isEnabled());

    struct Case {
        const char* what;
        // A plain pointer, because FindItem looks up regions and channels alike by the address of
        // their object.
        const void* object;
        UINT button;
    };
    const Case edges[] = {{"root up", site, CDeviceManagementDlg::IDC_BTN_MOVE_UP},
                          {"root down", site, CDeviceManagementDlg::IDC_BTN_MOVE_DOWN},
                          {"first region up", north, CDeviceManagementDlg::IDC_BTN_MOVE_UP},
                          {"last region down", south, CDeviceManagementDlg::IDC_BTN_MOVE_DOWN},
                          {"first channel up", dvr->GetChannel(0), CDeviceManagementDlg::IDC_BTN_MOVE_UP},
                          {"last channel down", dvr->GetChannel(2), CDeviceManagementDlg::IDC_BTN_MOVE_DOWN}};
    for (const Case& c : edges) {
        SCOPED_TRACE(c.what);
        Select(m_page.m_regionTree, c.object);
        // The button stays enabled at an edge, so it is the handler that has to recognise the end
        // of the list and do nothing.
        EXPECT_TRUE(m_page.m_btnMoveUp.isEnabled());
        CBusRecorder bus;
        ScriptedMessageBoxes boxes;
        Click(c.button);
        EXPECT_TRUE(boxes.Boxes().empty());
        // Messages of any class count here, not just those about regions.
        EXPECT_TRUE(bus.m_messages.empty());
    }
    // Inside the list a channel moves, in the file too.
    Select(m_page.m_regionTree, dvr->GetChannel(2));
    Click(CDeviceManagementDlg::IDC_BTN_MOVE_UP);
    // Channel 2 goes from order 2 to 1 and its neighbour, channel 1, takes order 2. Both rows must
    // be written.
    EXPECT_EQ(MemoryPlace(dvr->GetChannel(2)).order, 1);
    EXPECT_EQ(StoredPlace(dvr->GetChannel(2)).order, 1);
    EXPECT_EQ(StoredPlace(dvr->GetChannel(1)).order, 2);
    Select(m_page.m_regionTree, south);
    Click(CDeviceManagementDlg::IDC_BTN_MOVE_UP);
    // South passes north, the only region above it, and becomes the first child of the site.
    EXPECT_EQ(site->GetSubRegions().front(), south);

    // Nothing selected in the region tree.
    m_page.m_regionTree.SelectItem(0);
    ScriptedMessageBoxes boxes;
    Click(CDeviceManagementDlg::IDC_BTN_MOVE_DOWN);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_prompt_sel_chn_or_region"));
}

TEST_F(DeviceManagementDlgTest, AnEmptyRegionTreeOffersOnlyTheRootAndASecondRootIsRefused) {
    std::vector<std::map<UINT, bool>> popups;
    // Takes the place of the popup, which would otherwise wait for a user. It notes the enabled
    // state under each command id and returns 0, so no command is chosen.
    const MenuTracker previous = SetMenuTracker([&popups](QMenu* menu, const QPoint&) {
        // One map for each popup, so the size of the vector also tells how many menus opened.
        std::map<UINT, bool>& states = popups.emplace_back();
        for (const QAction* action : menu->actions())
            states[action->data().toUInt()] = action->isEnabled();
        return 0u;
    });
    // QTest::mouseClick does not move the cursor, so it is put on the clicked point first and the
    // two positions agree.
    QCursor::setPos(m_page.m_regionTree.viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::processEvents();
    QTest::mouseClick(m_page.m_regionTree.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    // The tracker is shared by the whole process, so the previous one goes back before any check
    // can leave the test.
    SetMenuTracker(previous);
    ASSERT_EQ(popups.size(), 1u);
    // Comparing the whole map also fails on an additional or a missing menu item, not just on a
    // wrong state.
    EXPECT_EQ(popups[0], (std::map<UINT, bool>{{ID_DEVLIST_ADD_REGION, true},
                                               {ID_DEVLIST_MODIFY, false},
                                               {ID_DEVLIST_DELETE, false},
                                               {ID_DEVLIST_EMPTY_REGION, false}}));

    // Both rounds do the same. The first creates the root, the second meets the root that exists
    // by then and is refused.
    for (int round = 0; round < 2; ++round) {
        // Has to be set up before the click, which does not return until the property dialog is
        // closed.
        setuptest::AnswerModal<CRegionPropertyDlg>([](CRegionPropertyDlg& d) {
            d.m_nameEdit->setText("site");
            d.OnOK();
        });
        ScriptedMessageBoxes boxes;
        // With the focus away from the region tree no region serves as the parent, so the second
        // round asks for another root instead of a child of the first.
        m_page.SetFocusedTree(&m_page.m_deviceTree);
        Click(ID_DEVLIST_ADD_REGION);
        if (round == 0) {
            EXPECT_TRUE(boxes.Boxes().empty());
            ASSERT_NE(CDeviceManager::GetInstance().GetRootRegion(), nullptr);
            EXPECT_NE(m_page.m_regionTree.GetRootItem(), 0u);
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            // Only the beginning is compared, as more text may follow the prompt.
            EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(AppText("ID_string_prompt_add_region_failed")));
        }
    }
}

// Channel, region and both selections are in place before the right is taken away, so a refusal
// can come only from the missing right and not from an empty selection.
TEST_F(DeviceManagementDlgTest, PageCommandsNeedTheDeviceManagementRight) {
    CDevice* dvr = AddTestDevice("recorder");
    CRegion* site = AddRegion("site", nullptr);
    ASSERT_TRUE(dvr->GetChannel(0)->MoveToRegion(site));
    Select(m_page.m_deviceTree, dvr);
    SelectChannelInRegions(dvr->GetChannel(0));
    SetRights(SYS_PERMIT_DEVICE_CONFIG);
    // The casts give all elements one type, which a braced list in a range-for needs.
    for (UINT id : {UINT(CDeviceManagementDlg::IDC_BTN_ADD_TO_REGION),
                    UINT(CDeviceManagementDlg::IDC_BTN_REMOVE_FROM_REGION),
                    UINT(CDeviceManagementDlg::IDC_BTN_MOVE_UP), UINT(ID_DEVLIST_ADD_REGION),
                    UINT(ID_DEVLIST_DELETE), UINT(ID_DEVLIST_MODIFY), UINT(ID_DEVLIST_DELETE_ALL)}) {
        SCOPED_TRACE(id);
        // IDOK would also answer a confirmation. A command that skipped the check for the right
        // would then go through and change the counts tested at the end.
        ScriptedMessageBoxes boxes({IDOK});
        Click(id);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_no_permit"));
    }
    EXPECT_EQ(site->GetChannels().size(), 1u);
    EXPECT_EQ(CDeviceManager::GetInstance().GetDeviceCount(), 1u);
}

TEST_F(DeviceManagementDlgTest, ChannelPropertiesShowAndStoreOneChannel) {
    CDevice* dvr = AddTestDevice("recorder");
    CChannel* channel = dvr->GetChannel(0);
    // The dialog is created and shown but not run modally, so the test can set fields and call its
    // handlers in turn.
    CChannelPropertyDlg dialog;
    // Set before Create, so that the fields can be filled from the channel.
    dialog.m_channel = channel;
    dialog.Create();
    dialog.show();
    EXPECT_EQ(dialog.m_ownerEdit->text(), "recorder");
    EXPECT_EQ(dialog.m_regionEdit->text(), "");
    // The device's channel at index 0 is shown to the user as 1.
    EXPECT_EQ(dialog.m_channelNoEdit->text(), "1");
    // The test device declares no stream types: nothing can be selected, and OK keeps the stream.
    EXPECT_EQ(dialog.m_streamCombo->currentIndex(), -1);
    dialog.m_ptzBox->setChecked(!dialog.m_ptzBox->isChecked());
    // setChecked emits no clicked signal, so the command that a user's click would cause is sent
    // by hand.
    dialog.OnCommand(CChannelPropertyDlg::IDC_PTZ_SUPPORTED, 0);
    // Holds whichever state the box started in, because the test only toggles it.
    EXPECT_EQ(dialog.m_presetEdit->isEnabled(), dialog.m_ptzBox->isChecked());
    {
        // Blanks alone count as an empty name: OK is refused and the focus goes to the name field.
        dialog.m_nameEdit->setText("   ");
        ScriptedMessageBoxes boxes;
        dialog.OnOK();
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_prompt_chn_name_empty"));
        EXPECT_EQ(GetDlgCtrlID(dialog.focusWidget()), CChannelPropertyDlg::IDC_NAME);
    }
    dialog.m_nameEdit->setText(" gate ");
    dialog.OnOK();
    ASSERT_EQ(dialog.result(), IDOK);
    // The blanks around the name are trimmed.
    EXPECT_EQ(dialog.m_record.name, "gate");
    EXPECT_EQ(dialog.m_record.streamType, channel->GetInfo().streamType);
    // The dialog leaves its result in m_record; handing that to UpdateInfo is what changes the
    // channel.
    ASSERT_TRUE(channel->UpdateInfo(dialog.m_record));
    // The tree shows the new name without a rebuild.
    EXPECT_EQ(m_page.m_deviceTree.GetItemText(m_page.m_deviceTree.FindItem(channel)), "gate");
}

} // namespace

namespace {

// Compares nothing: it saves pictures of the page and its dialogs for a person to look at, and is
// skipped unless the variable names a folder.
TEST_F(DeviceManagementDlgTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    // mkpath also creates missing parents and succeeds when the folder exists already.
    ASSERT_TRUE(QDir().mkpath(folder));
    CDevice* dvr = AddTestDevice("Recorder 1");
    CRegion* site = AddRegion("Site", nullptr);
    ASSERT_TRUE(dvr->GetChannel(0)->MoveToRegion(site));
    m_page.m_deviceTree.Rebuild();
    m_page.m_regionTree.Rebuild();
    ForEachPictureLanguage([&](const QString& suffix) {
        EXPECT_TRUE(m_page.grab().save(folder + "/device_management_" + suffix + ".png"));
        // Without a device the dialog is pictured as \"ipc\", with the recorder as \"dvr\". The
        // cast gives both elements one type, as a bare nullptr would not.
        for (CDevice* device : {static_cast<CDevice*>(nullptr), dvr}) {
            // A value shared by all these dialogs, so it is set anew before each one and every
            // picture starts from the same model.
            CDevicePropertyDlg::RememberedModel() = QStringLiteral("IPC");
            CDevicePropertyDlg dialog;
            dialog.m_device = device;
            dialog.Create();
            dialog.show();
            EXPECT_TRUE(dialog.grab().save(
                folder + (device ? "/device_property_dvr_" : "/device_property_ipc_") + suffix + ".png"));
        }
        // The dialogs are made inside the callback, so each language gets new ones.
        CChannelPropertyDlg channel;
        channel.m_channel = dvr->GetChannel(0);
        channel.Create();
        channel.show();
        EXPECT_TRUE(channel.grab().save(folder + "/channel_property_" + suffix + ".png"));
        CSearchDeviceDlg search;
        search.Create();
        search.show();
        EXPECT_TRUE(search.grab().save(folder + "/search_device_" + suffix + ".png"));
        CDeviceListPaneDlg pane;
        pane.Create();
        pane.resize(260, 300);
        pane.show();
        EXPECT_TRUE(pane.grab().save(folder + "/device_list_pane_" + suffix + ".png"));
    });
}

} // namespace

namespace {

// The setup worktable as the main window holds it, with the page reached from its tool bar.
class SetupRegionsTest : public setuptest::SetupDevicesFixture {
protected:
    // Called again after a restart, with the same owner window and a new worktable. An ASSERT that
    // fails in here leaves only this helper, and the test goes on.
    void OpenWorktable() {
        m_owner.resize(1100, 640);
        m_main = std::make_unique<CSetupMainDlg>();
        m_main->Create(&m_owner);
        m_main->setGeometry(0, 0, 1100, 640);
        m_main->GetPageSwitcher().Activate();
        m_owner.show();
        // A real click on the tool bar, so the way from the button to the page is tested too.
        QTest::mouseClick(&m_main->GetToolBar().m_btnDeviceManage, Qt::LeftButton);
        ASSERT_EQ(m_main->GetPageSwitcher().m_currentId, CSetupAuxToolBarDlg::IDC_BTN_DEVICE_MANAGE);
        ASSERT_TRUE(Page().isVisibleTo(&m_owner));
    }
    // The reference is good only while m_main lives; after a reset the worktable must be opened
    // again first.
    CDeviceManagementDlg& Page() { return m_main->GetDeviceManagementDlg(); }
    LRESULT Command(UINT id) {
        return SendMessage(GetWidgetHwnd(&Page()), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    // The region's item in the page's region tree and the items of the channels under it, by text.
    struct Shown {
        QString region;
        std::vector<QString> channels;
        bool operator==(const Shown&) const = default;
    };
    // Looks at the root region only. With no root, another name or no item in the tree it returns
    // an empty Shown, which then differs from any expected value that has a name.
    Shown RegionTree(const QString& name) {
        CGroupListTreeCtrl& tree = Page().m_regionTree;
        CRegion* region = CDeviceManager::GetInstance().GetRootRegion();
        if (region == nullptr || region->GetRecord().name != name)
            return {};
        const HTREEITEM item = tree.FindItem(region);
        if (item == 0)
            return {};
        Shown shown{tree.GetItemText(item), {}};
        // Walks the direct children in display order, so the comparison covers the order of the
        // channels too.
        for (HTREEITEM child = tree.GetChildItem(item); child != 0; child = tree.GetNextSiblingItem(child))
            shown.channels.push_back(tree.GetItemText(child));
        return shown;
    }

    QWidget m_owner;
    // Declared after m_owner and so destroyed before it. The other way round the parent widget
    // would delete the worktable first and leave this pointer dangling.
    std::unique_ptr<CSetupMainDlg> m_main;
};

TEST_F(SetupRegionsTest, ARegionAndItsChannelAreKeptOverARestart) {
    CDevice* dvr = AddTestDevice("recorder");
    ASSERT_NE(dvr, nullptr);
    // Copies the current record and changes the name alone, so the other fields are written back
    // as they were.
    ASSERT_TRUE(dvr->GetChannel(1)->UpdateInfo([&] {
        ChannelInfoRecord info = dvr->GetChannel(1)->GetInfo();
        info.name = QStringLiteral("gate");
        return info;
    }()));
    OpenWorktable();

    // A new region: the first one becomes the root.
    setuptest::AnswerModal<CRegionPropertyDlg>([](CRegionPropertyDlg& d) {
        d.m_nameEdit->setText("Yard");
        d.OnOK();
    });
    // Lives to the end of the test, so the later check for no boxes covers the adding of the
    // region as well.
    ScriptedMessageBoxes boxes;
    Command(ID_DEVLIST_ADD_REGION);
    ASSERT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text.toStdString();
    ASSERT_EQ(RegionTree("Yard"), (Shown{"Yard", {}}));

    // The second channel of the recorder goes into it.
    Page().m_deviceTree.SelectItem(Page().m_deviceTree.FindItem(dvr->GetChannel(1)));
    Page().m_regionTree.SelectItem(Page().m_regionTree.FindItem(CDeviceManager::GetInstance().GetRootRegion()));
    QTest::mouseClick(&Page().m_btnAddToRegion, Qt::LeftButton);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(RegionTree("Yard"), (Shown{"Yard", {"gate"}}));

    // A restart reads both back from the database.
    m_main.reset();
    // The worktable is gone by now, so no tree still refers to the objects cleared here. The
    // pointer dvr must not be used from here on; the device is looked up again by name below.
    CDeviceManager::GetInstance().LogoutAllAndClear();
    // Memory is empty, so what the next tree shows can only come from LoadAll.
    ASSERT_EQ(CDeviceManager::GetInstance().GetRootRegion(), nullptr);
    ASSERT_TRUE(CDeviceManager::GetInstance().LoadAll()) << GetLastErrorText().toStdString();
    OpenWorktable();
    EXPECT_EQ(RegionTree("Yard"), (Shown{"Yard", {"gate"}}));
    CDevice* loaded = CDeviceManager::GetInstance().FindDeviceByName("recorder");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetChannel(1)->GetRegion(), CDeviceManager::GetInstance().GetRootRegion());
    // Only the channel that was moved comes back with a region.
    EXPECT_EQ(loaded->GetChannel(0)->GetRegion(), nullptr);
}

TEST_F(SetupRegionsTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    CDevice* dvr = AddTestDevice("Warehouse NVR");
    CDevice* camera = AddTestDevice("Front door", kDeviceIPCamera, 1, QStringLiteral("127.0.0.2"));
    RegionRecord site{0, QStringLiteral("Demo site"), 0, 0};
    CRegion* root = CDeviceManager::GetInstance().AddRegion(site, nullptr);
    ASSERT_NE(root, nullptr);
    RegionRecord yard{0, QStringLiteral("Yard"), 0, 0};
    CRegion* sub = CDeviceManager::GetInstance().AddRegion(yard, root);
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(camera->GetChannel(0)->MoveToRegion(root));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(dvr->GetChannel(i)->MoveToRegion(sub));
    OpenWorktable();
    // The channels of the sub-region would stay hidden under a closed item.
    Page().m_regionTree.expandAll();
    // The same window is pictured in every language, unlike the dialogs above, which are made anew
    // each time.
    ForEachPictureLanguage([&](const QString& suffix) {
        EXPECT_TRUE(m_owner.grab().save(folder + "/setup_regions_" + suffix + ".png"));
    });
}

} // namespace
