// The region tree over the device manager loaded from the test's own database, following the
// region and device messages of the real model, and showing the state of simulated devices.
#include "app/appearance_test_support.h"
#include "app/database_test_support.h"
#include "media/device_fixture.h"

#include "device_tree/group_list_tree_ctrl.h"
#include "media/devices/channel.h"
#include "media/devices/region.h"
#include "platform/corvia/corvia.h"
#include "support/wait_until.h"
#include "tools/devsim/devsim_server.h"

#include <memory>

namespace {

using dbtest::Db;

// Checks a region tree against the real device manager. StoreSite turns short descriptions like
// this one into database records, LoadAll makes objects of them, and Rebuild fills the tree, in
// that order. Later changes reach the tree as bus messages, sent by the model's own operations or
// by hand through SendBusMessage. The second fixture adds simulated devices and a login, and polls
// the item images until the state arrives. The manager is shared by all tests and is emptied after
// each one.
struct StoredDevice {
    QString name;
    QString model;
    int type;
    int channels;
    uint16_t messagePort = 0;
    uint16_t streamPort = 0;
    QString password = QStringLiteral("s3cret");
};

class GroupTreeTest : public ThreadContextFixture {
protected:
    void SetUp() override {
        LoadShippedAppearance();
        // The tree has no parent widget, so the unique_ptr is its sole owner and TearDown can
        // decide when it goes.
        m_tree = std::make_unique<CGroupListTreeCtrl>(nullptr, 1009);
    }
    void TearDown() override {
        // Ends the logins and empties the shared manager, which would otherwise carry its devices
        // into the next test. The tree still exists at this point and is destroyed afterwards.
        Manager().LogoutAllAndClear();
        m_tree.reset();
    }

    CDeviceManager& Manager() { return CDeviceManager::GetInstance(); }

    // One region holding the devices' channels in the given order; returns the region id.
    int StoreSite(const std::vector<StoredDevice>& devices) {
        RegionRecord site;
        site.name = QStringLiteral("Demo site");
        // The region goes in before the devices, because the channels below take their regionId
        // from this record.
        EXPECT_TRUE(Db().InsertRegion(site)) << GetLastErrorText().toStdString();
        // Counts on across the devices and does not restart for each. In the demo site the two
        // cameras get 0 and 1 and the four NVR channels get 2 to 5, which is the order the tree
        // must show.
        int order = 0;
        for (const StoredDevice& d : devices) {
            DeviceInfoRecord info;
            // Runs first, so that the fields assigned below replace the defaults and not the other
            // way round. A device described without ports is therefore stored with port 0,
            // whatever its model suggests.
            EXPECT_TRUE(Manager().GetModelDefaults(d.model, info));
            info.model = d.model;
            info.deviceType = d.type;
            info.name = d.name;
            info.address = QStringLiteral("127.0.0.1");
            info.messagePort = d.messagePort;
            info.streamPort = d.streamPort;
            info.account = QStringLiteral("admin");
            info.password = d.password;
            info.channelCount = d.channels;
            DeviceRecord record = DeviceRecord::DeviceRecordWithDefaultChannels(info);
            // Applied before the loop, so the name, region and order set there are the final
            // values.
            Manager().ApplyChannelDefaults(record, nullptr);
            for (ChannelInfoRecord& channel : record.channels) {
                // A device with a single channel lends it its own name. Otherwise the name counts
                // from 1 while channelNo counts from 0, so channel 2 becomes "Camera 3".
                channel.name =
                    d.channels == 1 ? d.name : QStringLiteral("Camera %1").arg(channel.channelNo + 1);
                channel.regionId = site.regionId;
                channel.orderInRegion = order++;
            }
            // Writes to the database alone; the manager learns of the device at the next LoadAll.
            EXPECT_TRUE(Db().InsertDevice(record)) << GetLastErrorText().toStdString();
        }
        return site.regionId;
    }

    // Uses ASSERT_TRUE, which returns from this helper but not from the test. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that they stop as well.
    void StoreDemo() {
        StoreSite({{"Front door", "IPC", kDeviceIPCamera, 1},
                   {"Car park", "IPC", kDeviceIPCamera, 1},
                   {"Warehouse NVR", "NVR", kDeviceNVR, 4}});
        ASSERT_TRUE(Manager().LoadAll()) << GetLastErrorText().toStdString();
    }

    CDevice* Device(const QString& name) { return Manager().FindDeviceByName(name); }

    // The texts of an item's children, in order.
    std::vector<QString> Children(HTREEITEM parent) {
        std::vector<QString> texts;
        // Handle 0 means that there is no such item, so an item without children gives an empty
        // list.
        for (HTREEITEM item = m_tree->GetChildItem(parent); item != 0;
             item = m_tree->GetNextSiblingItem(item))
            texts.push_back(m_tree->GetItemText(item));
        return texts;
    }

    int Image(HTREEITEM item) {
        // Starts at -1, which is none of the expected images, so an item whose image could not be
        // read does not match by accident.
        int image = -1, selected = -1;
        m_tree->GetItemImage(item, image, selected);
        // An item must keep the same icon when it is selected; every use of this helper checks
        // that too.
        EXPECT_EQ(image, selected);
        return image;
    }

    std::unique_ptr<CGroupListTreeCtrl> m_tree;
};

TEST_F(GroupTreeTest, TheDemoSiteShowsItsCamerasAndTheNvrChannels) {
    ASSERT_NO_FATAL_FAILURE(StoreDemo());
    m_tree->Rebuild();

    const HTREEITEM site = m_tree->GetRootItem();
    ASSERT_NE(site, 0u);
    // The region is the one top-level item, so no device or channel has slipped out beside it.
    EXPECT_EQ(m_tree->GetNextSiblingItem(site), 0u);
    EXPECT_EQ(m_tree->GetItemText(site), "Demo site");
    EXPECT_EQ(m_tree->GetItemInfo(site)->kind, TreeItemInfo::kRegion);
    EXPECT_EQ(Image(site), 1);
    EXPECT_TRUE(m_tree->IsExpanded(site));
    EXPECT_EQ(Children(site), (std::vector<QString>{"Front door", "Car park", "Camera 1", "Camera 2",
                                                    "Camera 3", "Camera 4"}));

    const HTREEITEM door = m_tree->FindItem(Device("Front door"));
    EXPECT_EQ(m_tree->GetParentItem(door), site);
    EXPECT_EQ(m_tree->GetItemInfo(door)->kind, TreeItemInfo::kIpCamera);
    EXPECT_EQ(m_tree->GetChildItem(door), 0u);
    // An IP camera is represented by its device item, and its channel has no item of its own. For
    // the NVR it is the reverse, so code that looks up an item must know which of the two objects
    // to ask for.
    EXPECT_EQ(m_tree->FindItem(Device("Front door")->GetChannel(0)), 0u);
    CDevice* nvr = Device("Warehouse NVR");
    EXPECT_EQ(m_tree->FindItem(nvr), 0u); // the NVR shows by its channels only
    const HTREEITEM camera3 = m_tree->FindItem(nvr->GetChannel(2));
    EXPECT_EQ(m_tree->GetItemInfo(camera3)->kind, TreeItemInfo::kChannel);
    // Nothing has logged in yet. The tests with simulated devices show 14 giving way to 15 once a
    // device is online and to 17 when it fails.
    EXPECT_EQ(Image(door), 14);
    EXPECT_EQ(Image(camera3), 14);

    // Rebuilding starts again from an empty tree.
    m_tree->Rebuild();
    // Still 6 children and not 12, so the second Rebuild did not add to the first.
    EXPECT_EQ(Children(m_tree->GetRootItem()).size(), 6u);
    EXPECT_EQ(m_tree->GetNextSiblingItem(m_tree->GetRootItem()), 0u);
}

TEST_F(GroupTreeTest, WithoutARootRegionTheTreeStaysEmpty) {
    ASSERT_TRUE(Manager().LoadAll());
    // Put in by hand to show that Rebuild clears the tree even when it then finds no root region
    // to fill it from.
    m_tree->InsertItem("left over", 1, 1);
    m_tree->Rebuild();
    EXPECT_EQ(m_tree->topLevelItemCount(), 0);
}

TEST_F(GroupTreeTest, RegionChangesOnTheBusReshapeTheTree) {
    ASSERT_NO_FATAL_FAILURE(StoreDemo());
    m_tree->Rebuild();
    CRegion* root = Manager().GetRootRegion();
    const HTREEITEM site = m_tree->FindItem(root);

    // Renames: only a message with the name bit changes the text.
    m_tree->SetItemText(site, "stale");
    // The last argument holds the change bits. 2 lacks the name bit, which is 1, so the false text
    // must survive this message.
    SendBusMessage(CRegionMessage(CRegionMessage::kRegionChanged, root, nullptr, nullptr, 2));
    EXPECT_EQ(m_tree->GetItemText(site), "stale");
    RegionRecord renamed = root->GetRecord();
    renamed.name = "Head office";
    // UpdateInfo sends the message itself; the test does not touch the tree here.
    ASSERT_TRUE(root->UpdateInfo(renamed));
    EXPECT_EQ(m_tree->GetItemText(site), "Head office");

    // A new sub-region comes before the channels.
    RegionRecord record{0, "Annex", 0, 0};
    CRegion* annex = Manager().AddRegion(record, root);
    ASSERT_NE(annex, nullptr) << GetLastErrorText().toStdString();
    ASSERT_EQ(Children(site).front(), "Annex");
    EXPECT_EQ(m_tree->GetItemInfo(m_tree->GetChildItem(site))->object, annex);

    // A camera moved into the annex: its device item leaves the site and appears in the annex.
    CDevice* door = Device("Front door");
    ASSERT_TRUE(door->GetChannel(0)->MoveToRegion(annex));
    // Looked up after the move, because the camera now has another item and a handle taken earlier
    // would refer to the old one.
    const HTREEITEM doorItem = m_tree->FindItem(door);
    EXPECT_EQ(m_tree->GetParentItem(doorItem), m_tree->FindItem(annex));
    EXPECT_EQ(Children(m_tree->FindItem(annex)), (std::vector<QString>{"Front door"}));
    EXPECT_TRUE(m_tree->IsExpanded(m_tree->FindItem(annex)));
    // The count is unchanged at 6, since the annex came in and the front door went out.
    EXPECT_EQ(Children(site).size(), 6u);

    // Reordering a channel re-sorts its siblings.
    CDevice* nvr = Device("Warehouse NVR");
    ASSERT_TRUE(root->MoveChannelUp(nvr->GetChannel(2))) << GetLastErrorText().toStdString();
    EXPECT_EQ(Children(site),
              (std::vector<QString>{"Annex", "Car park", "Camera 1", "Camera 3", "Camera 2", "Camera 4"}));

    // A channel leaving its region goes from the tree.
    ASSERT_TRUE(nvr->GetChannel(3)->LeaveRegion(kLeaveRegionClear));
    EXPECT_EQ(m_tree->FindItem(nvr->GetChannel(3)), 0u);
    // Six children less Camera 4 leaves the annex, the car park and three NVR channels.
    EXPECT_EQ(Children(site).size(), 5u);

    // Deleting the annex takes the camera's item with it.
    ASSERT_TRUE(Manager().DeleteRegion(annex)) << GetLastErrorText().toStdString();
    EXPECT_EQ(m_tree->FindItem(annex), 0u);
    EXPECT_EQ(m_tree->FindItem(door), 0u);

    // A region added without a parent goes to the top level, which is sorted.
    CRegion loose({99, "Loose", 0, -1});
    // Sent by hand because this region is a local object that the manager does not know.
    SendBusMessage(CRegionMessage(CRegionMessage::kRegionAdded, &loose, nullptr));
    EXPECT_EQ(m_tree->GetItemText(m_tree->GetRootItem()), "Loose");
    // The order here is not alphabetical, as "Loose" would then follow "Head office". The region
    // comes first with the -1 in its record.
    EXPECT_EQ(m_tree->GetNextSiblingItem(m_tree->GetRootItem()), site);
    // The item refers to a local object, and the tree outlives it. Removing the item here keeps
    // TearDown from meeting a region that no longer exists.
    m_tree->DeleteItem(m_tree->FindItem(&loose));
}

TEST_F(GroupTreeTest, MessagesAboutObjectsWithoutItemsChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(StoreDemo());
    CDevice* nvr = Device("Warehouse NVR");
    // Done before Rebuild, so this channel does not get an item in the first place.
    ASSERT_TRUE(nvr->GetChannel(1)->LeaveRegion(kLeaveRegionClear));
    m_tree->Rebuild();
    // The count covers the lookup from objects to items. It would reveal an entry left behind for
    // an object even if no item were visible.
    const size_t mapped = m_tree->GetMappedObjectCount();
    CRegion stranger({77, "stranger", 0, 0});
    CChannel* outside = nvr->GetChannel(1);

    SendBusMessage(CRegionMessage(CRegionMessage::kChannelAdded, &stranger, nullptr, outside));
    SendBusMessage(CRegionMessage(CRegionMessage::kChannelRemoved, &stranger, nullptr, outside));
    SendBusMessage(CRegionMessage(CRegionMessage::kRegionChanged, &stranger, nullptr, nullptr, 1));
    SendBusMessage(CRegionMessage(CRegionMessage::kRegionMovedUp, &stranger));
    SendBusMessage(CRegionMessage(CRegionMessage::kChannelMovedUp, nullptr, nullptr, outside));
    SendBusMessage(CRegionMessage(CRegionMessage::kRegionDeleted, &stranger));
    // The region is named as its own parent, so the parent is an object without an item. Nothing
    // may be added then, not even at the top level, unlike a region sent with no parent.
    SendBusMessage(CRegionMessage(CRegionMessage::kRegionAdded, &stranger, &stranger));
    // Goes through the model's own state change, whereas the other messages here are built by
    // hand.
    outside->SetStateBits(0, kChannelVideoPresent);
    SendBusMessage(CDeviceMessage(nullptr, CDeviceMessage::kChannelChanged, outside, nvr, kChangeName));

    EXPECT_EQ(m_tree->GetMappedObjectCount(), mapped);
    EXPECT_EQ(Children(m_tree->GetRootItem()).size(), 5u);
    EXPECT_EQ(m_tree->FindItem(outside), 0u);
}

TEST_F(GroupTreeTest, ChannelNamesFollowTheirSettings) {
    ASSERT_NO_FATAL_FAILURE(StoreDemo());
    m_tree->Rebuild();
    CChannel* camera2 = Device("Warehouse NVR")->GetChannel(1);
    ChannelInfoRecord info = camera2->GetInfo();
    info.name = "Loading bay";
    ASSERT_TRUE(camera2->UpdateInfo(info)) << GetLastErrorText().toStdString();
    EXPECT_EQ(m_tree->GetItemText(m_tree->FindItem(camera2)), "Loading bay");

    // An IP camera's channel shows the device's name.
    CDevice* door = Device("Front door");
    // A false text is planted first; without it the check would pass even if the message were
    // ignored.
    m_tree->SetItemText(m_tree->FindItem(door), "stale");
    SendBusMessage(
        CDeviceMessage(door, CDeviceMessage::kChannelChanged, door->GetChannel(0), door, kChangeName));
    EXPECT_EQ(m_tree->GetItemText(m_tree->FindItem(door)), "Front door");
}

// Runs simulated devices inside the test process, so logins, refusals and lost connections go
// through the real client library. States arrive later than the call that causes them, which is
// why these tests wait for an image before they check a text.
class GroupTreeDevSimTest : public GroupTreeTest {
protected:
    void SetUp() override {
        // The library is started before the base fixture. If it fails, the assertion leaves SetUp
        // at once and the test body does not run.
        ASSERT_EQ(CORVIA_Initialize(), CORVIA_OK);
        CORVIA_SetNetworkTimeout(3000);
        GroupTreeTest::SetUp();
    }
    void TearDown() override {
        // The order is the reverse of the start: the devices log out while the library is still
        // up, then the library closes, and the simulators stop last.
        GroupTreeTest::TearDown();
        CORVIA_Uninitialize();
        m_server.Stop();
    }

    static devsim::DevSimDeviceConfig SimConfig(int type, int channels) {
        devsim::DevSimDeviceConfig config;
        config.type = type;
        config.channels = channels;
        config.searchPort = 0;
        // Matches the account StoreSite writes and the default password of StoredDevice, so a
        // device described without a password can log in.
        config.accounts = {{"admin", "s3cret", 0, devsim::kAllRights}};
        return config;
    }

    devsim::CSimDevice* StartSim(const devsim::DevSimDeviceConfig& config) {
        std::string error;
        devsim::CSimDevice* sim = m_server.AddDevice(config, &error);
        // Reports the reason but still returns the null pointer, so callers check the result
        // before they use it.
        EXPECT_NE(sim, nullptr) << error;
        return sim;
    }
    devsim::CSimDevice* StartSim(int type, int channels) { return StartSim(SimConfig(type, channels)); }

    // The images of the device's channel items, in channel order.
    std::vector<int> ChannelImages(CDevice* device) {
        std::vector<int> images;
        for (int i = 0; i < device->GetChannelCount(); ++i)
            images.push_back(Image(m_tree->FindItem(device->GetChannel(i))));
        return images;
    }

    // The last line of an item's tip: its state.
    QString StateTip(HTREEITEM item) { return m_tree->GetTipText(item).split("\r\n").last(); }

    devsim::CDevSimServer m_server;
};

TEST_F(GroupTreeDevSimTest, IconsFollowTheDevicesOnline) {
    devsim::CSimDevice* camera = StartSim(kDeviceIPCamera, 1);
    devsim::CSimDevice* nvr = StartSim(kDeviceNVR, 2);
    ASSERT_TRUE(camera && nvr);
    // The simulators are started first because their ports are stored here. "Refused" points at
    // the same simulator as "Gate" and differs in its password, so its failure cannot come from
    // the connection.
    StoreSite({{"Gate", "IPC", kDeviceIPCamera, 1, camera->MessagePort(), camera->StreamPort()},
               {"Refused", "IPC", kDeviceIPCamera, 1, camera->MessagePort(), camera->StreamPort(), "wrong"},
               {"Yard NVR", "NVR", kDeviceNVR, 2, nvr->MessagePort(), nvr->StreamPort()}});
    ASSERT_TRUE(Manager().LoadAll()) << GetLastErrorText().toStdString();
    m_tree->Rebuild();
    CDevice* gate = Device("Gate");
    CDevice* refused = Device("Refused");
    CDevice* yard = Device("Yard NVR");
    EXPECT_EQ(Image(m_tree->FindItem(gate)), 14);

    Manager().LoginEnabledDevices();
    EXPECT_TRUE(WaitUntil([&] { return Image(m_tree->FindItem(gate)) == 15; }, 20000));
    EXPECT_TRUE(WaitUntil([&] { return Image(m_tree->FindItem(refused)) == 17; }, 20000));
    EXPECT_EQ(m_tree->GetTipText(m_tree->FindItem(refused)).split("\r\n").last(),
              "State: User name or password is wrong");
    // An NVR's channels show what the NVR reports of each, after the login and when a channel changes.
    ASSERT_TRUE(WaitUntil([&] { return yard->IsOnline(); }, 20000));
    EXPECT_TRUE(WaitUntil([&] { return ChannelImages(yard) == std::vector<int>{15, 15}; }, 20000));
    nvr->SetChannelVideo(0, false);
    // Just the first channel changes back to 14. The second must stay at 15, so the state belongs
    // to the channel and not to the whole NVR.
    EXPECT_TRUE(WaitUntil([&] { return ChannelImages(yard) == std::vector<int>{14, 15}; }, 20000));

    // The camera goes away: its item shows it not linked again.
    camera->Stop();
    // The wait ends at the first 14 it sees and does not claim that the icon stays there; the next
    // test follows a lost device on to 17.
    EXPECT_TRUE(WaitUntil([&] { return Image(m_tree->FindItem(gate)) == 14; }, 20000));
}

TEST_F(GroupTreeDevSimTest, AnNvrThatComesBackShowsItsChannelsAsTheyAre) {
    devsim::DevSimDeviceConfig config = SimConfig(kDeviceNVR, 2);
    devsim::CSimDevice* first = StartSim(config);
    ASSERT_NE(first, nullptr);
    // The ports of the running simulator go back into the configuration, so the second one started
    // from it listens where the stored record points.
    config.messagePort = first->MessagePort();
    config.streamPort = first->StreamPort();
    StoreSite({{"Yard NVR", "NVR", kDeviceNVR, 2, config.messagePort, config.streamPort}});
    ASSERT_TRUE(Manager().LoadAll()) << GetLastErrorText().toStdString();
    m_tree->Rebuild();
    CDevice* yard = Device("Yard NVR");
    // The handles are taken once and used to the end. State changes must update these items in
    // place, as a new item would leave the handles stale.
    const HTREEITEM camera1 = m_tree->FindItem(yard->GetChannel(0));
    const HTREEITEM camera2 = m_tree->FindItem(yard->GetChannel(1));
    Manager().LoginEnabledDevices();
    ASSERT_TRUE(WaitUntil([&] { return ChannelImages(yard) == std::vector<int>{15, 15}; }, 20000));
    EXPECT_EQ(StateTip(camera1), "State: Normal");

    // The NVR stops: the program cannot reach it and says so on every channel.
    first->Stop();
    ASSERT_TRUE(WaitUntil([&] { return ChannelImages(yard) == std::vector<int>{17, 17}; }, 20000));
    EXPECT_EQ(StateTip(camera2), "State: The device cannot be reached");

    // It starts again at the same address, one camera without video: the program logs in again by
    // itself and shows each channel as the NVR reports it, with no failure left over.
    devsim::CSimDevice* second = StartSim(config);
    ASSERT_NE(second, nullptr);
    // The video is switched off after the start, so the login may come before or after it. Both
    // ways end in 15 and 14, and the wait below accepts either path.
    second->SetChannelVideo(1, false);
    const std::vector<int> camera2Dark{15, 14};
    ASSERT_TRUE(WaitUntil([&] { return ChannelImages(yard) == camera2Dark; }, 20000))
        << StateTip(camera2).toStdString();
    EXPECT_EQ(StateTip(camera1), "State: Normal");
    // The NVR itself is online again. A channel without video reads as not connected, and the
    // earlier text about an unreachable device must be gone.
    EXPECT_EQ(StateTip(camera2), "State: Not connected");

    // Its video comes back.
    second->SetChannelVideo(1, true);
    EXPECT_TRUE(WaitUntil([&] { return ChannelImages(yard) == std::vector<int>{15, 15}; }, 20000));
    EXPECT_EQ(StateTip(camera2), "State: Normal");
}

} // namespace
