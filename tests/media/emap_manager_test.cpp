/*
 * Checks that flat rows of the EMap table become a tree of nodes, and that device channels attach
 * to those nodes and detach again. The tests write rows through SQL, call LoadFromDatabase, which
 * returns 1 on success and 0 on failure, and then inspect nodes by id or from the root. The
 * channel tests load the maps before AddDevice, so that the nodes exist when a channel's map id is
 * looked up. The tree-building test uses managers of its own; the others share the singleton.
 */
#include "device_fixture.h"

#include "app/database_test_support.h"

#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/devices/emap_manager.h"

#include <vector>

namespace {

using dbtest::Exec;

// A parent of 0 puts the map at top level. The order counts among maps with the same parent, so
// the same value may appear again under another parent.
struct MapRow {
    int id;
    int parent;
    int order;
};

void InsertMaps(const std::vector<MapRow>& rows) {
    for (const MapRow& row : rows)
        Exec(QStringLiteral(
                 "INSERT INTO EMap (Map_ID, Map_Name, Parent_Map_ID, Order_in_map) VALUES (?, ?, ?, ?)"),
             {row.id, QStringLiteral("map %1").arg(row.id), row.parent, row.order});
}

// Keeps the order of the child list, so comparing the result checks sorting as well as membership.
// The node must not be null.
std::vector<int> ChildIds(const EMapNode* node) {
    std::vector<int> ids;
    for (const EMapNode* child : node->children)
        ids.push_back(child->record.mapId);
    return ids;
}

CEMapManager& EMaps() {
    return CEMapManager::GetInstance();
}

class EMapManagerTest : public ThreadContextFixture {};

TEST_F(EMapManagerTest, BuildsTheTreeFromTheTable) {
    struct Case {
        const char* what;
        std::vector<MapRow> rows;
        int node; // 0: the root
        std::vector<int> children;
    };
    const Case cases[] = {
        {"an empty table leaves the root bare", {}, 0, {}},
        {"children follow their order in map",
         {{1, 0, 0}, {11, 1, 2}, {12, 1, 0}, {13, 1, 1}},
         1,
         {12, 13, 11}},
        {"top-level maps hang under the root in order", {{5, 0, 1}, {6, 0, 0}}, 0, {6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEMapManager registry;
        // The table outlives the case even though the manager does not. Without this, map 1 of the
        // second case would turn up beside 6 and 5 under the root in the third.
        Exec(QStringLiteral("DELETE FROM EMap"));
        InsertMaps(c.rows);
        ASSERT_EQ(1, registry.LoadFromDatabase());
        const EMapNode* node = c.node == 0 ? registry.GetRoot() : registry.FindMap(c.node);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(c.children, ChildIds(node));
        for (const EMapNode* child : node->children)
            EXPECT_EQ(node, child->parent);
        EXPECT_EQ(nullptr, registry.FindMap(0)) << "the root is not a map of the table";
    }
}

TEST_F(EMapManagerTest, AnOrphanIsFoundButHangsNowhere) {
    // Map 3 names parent 99, which has no row. It stays reachable by id, but is not moved to the
    // root as a substitute parent.
    InsertMaps({{1, 0, 0}, {2, 1, 0}, {3, 99, 0}});
    ASSERT_EQ(1, EMaps().LoadFromDatabase());
    EMapNode* orphan = EMaps().FindMap(3);
    ASSERT_NE(nullptr, orphan);
    EXPECT_EQ("map 3", orphan->record.name);
    EXPECT_EQ(nullptr, orphan->parent);
    EXPECT_EQ(std::vector<int>{1}, ChildIds(EMaps().GetRoot()));
    EXPECT_EQ(std::vector<int>{2}, ChildIds(EMaps().FindMap(1)));
    EXPECT_TRUE(orphan->children.empty());
}

TEST_F(EMapManagerTest, AFailedReadAddsNothingAndSaysWhy) {
    InsertMaps({{1, 0, 0}});
    Exec(QStringLiteral("ALTER TABLE EMap RENAME TO EMapGone"));
    // Emptied first, so that any text found afterwards comes from the failed load.
    GetLastErrorText().clear();
    EXPECT_EQ(0, EMaps().LoadFromDatabase());
    EXPECT_FALSE(GetLastErrorText().isEmpty());
    EXPECT_EQ(nullptr, EMaps().FindMap(1));
    EXPECT_TRUE(EMaps().GetRoot()->children.empty());
}

TEST_F(EMapManagerTest, ChannelsJoinTheirMapAndLeaveItWhenDestroyed) {
    InsertMaps({{7, 0, 0}});
    ASSERT_EQ(1, EMaps().LoadFromDatabase());
    EMapNode* map = EMaps().FindMap(7);
    ASSERT_NE(nullptr, map);

    DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "Gate", 4);
    record.channels[0].mapId = 7;
    record.channels[1].mapId = 0;  // on no map
    record.channels[2].mapId = 42; // a map that does not exist
    record.channels[3].mapId = 7;
    CDeviceManager& devices = CDeviceManager::GetInstance();
    CDevice* device = devices.AddDevice(record, CTestDevice::Ops());
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(map, device->GetChannel(0)->GetEMapNode());
    EXPECT_EQ(nullptr, device->GetChannel(1)->GetEMapNode());
    EXPECT_EQ(nullptr, device->GetChannel(2)->GetEMapNode());
    EXPECT_EQ((std::list<CChannel*>{device->GetChannel(0), device->GetChannel(3)}), map->channels);
    EXPECT_TRUE(EMaps().GetRoot()->channels.empty());

    // Only the node a channel recorded takes it.
    EXPECT_EQ(0, map->AddChannel(device->GetChannel(1)));
    EXPECT_EQ(2u, map->channels.size());

    // The node outlives its channels, so it must drop their pointers when the device goes.
    ASSERT_TRUE(devices.DeleteDevice(device));
    EXPECT_TRUE(map->channels.empty());
}

TEST_F(EMapManagerTest, ChannelsOfDevicesDestroyedAtExitLeaveTheirMaps) {
    InsertMaps({{3, 0, 0}});
    ASSERT_EQ(1, EMaps().LoadFromDatabase());
    DeviceRecord record = MakeDeviceRecord(kDeviceIPCamera, "Door", 1);
    record.channels[0].mapId = 3;
    ASSERT_NE(nullptr, CDeviceManager::GetInstance().AddDevice(record, CTestDevice::Ops()));
    // Without this check the final one would also pass if the channel had never joined.
    ASSERT_EQ(1u, EMaps().FindMap(3)->channels.size());
    CDeviceManager::GetInstance().LogoutAllAndClear();
    EXPECT_TRUE(EMaps().FindMap(3)->channels.empty());
}

} // namespace
