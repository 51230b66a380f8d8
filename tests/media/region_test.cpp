/*
 * Checks the region tree and the channels placed in it from three sides: the objects in memory,
 * the rows in the database and the messages recorded by m_bus. A typical case builds its tree
 * through Manager(), clears the recorded messages so that the setup does not count, runs one
 * operation and compares the sides. Refused or failed operations must leave them as they were. The
 * loading case goes the other way, writing rows first and checking the objects that LoadAll()
 * builds from them.
 */
#include "device_fixture.h"

#include "app/database_test_support.h"

#include "app/config_database.h"
#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/devices/region.h"

#include <QSqlQuery>

namespace {

using dbtest::Db;
using dbtest::Exec;
using dbtest::QueryInt;

class RegionTest : public ThreadContextFixture {
protected:
    // A case ends its devices as a program does: the manager's static object leaves them alone.
    ~RegionTest() override { Manager().LogoutAllAndClear(); }

    CDeviceManager& Manager() { return CDeviceManager::GetInstance(); }

    // The record goes in with id 0 and order 0. The region that comes back has its own id and its
    // place among its siblings, so a second child reports order 1. The result is null when the
    // manager refuses, as it does for a second root.
    CRegion* AddRegion(const QString& name, CRegion* parent) {
        RegionRecord record{0, name, 0, 0};
        return Manager().AddRegion(record, parent);
    }

    // A DVR whose channels all start in region.
    CDevice* AddDvr(const QString& name, int channels, CRegion* region) {
        DeviceRecord record = MakeDeviceRecord(kDeviceDVR, name, channels);
        // New channels go behind those already in the region. The region's size stays fixed during
        // the loop because the device is added only afterwards: with two channels present,
        // channels 0 and 1 of a new device get orders 2 and 3. Without a region, both the region
        // id and the order are 0.
        for (ChannelInfoRecord& channel : record.channels) {
            channel.regionId = region != nullptr ? region->GetRegionId() : 0;
            channel.orderInRegion =
                region != nullptr ? int(region->GetChannels().size()) + channel.channelNo : 0;
        }
        return Manager().AddDevice(record, CTestDevice::Ops());
    }

    // Reads the order from the channel's row, found by device id and channel number, so that a
    // case can compare it with the value GetInfo() holds in memory.
    int StoredOrder(CChannel* channel) {
        return QueryInt("SELECT order_in_region FROM channel WHERE device_id = ? AND channel_no = ?",
                        {channel->GetDevice()->GetDeviceId(), channel->GetChannelNo()});
    }
    int StoredRegion(CChannel* channel) {
        return QueryInt("SELECT region_id FROM channel WHERE device_id = ? AND channel_no = ?",
                        {channel->GetDevice()->GetDeviceId(), channel->GetChannelNo()});
    }

    // As a member it is destroyed after the destructor's body has run, so it still exists while
    // LogoutAllAndClear() is at work.
    CBusRecorder m_bus;
};

TEST_F(RegionTest, OneRootAndOrderedChildren) {
    CRegion* root = AddRegion("root", nullptr);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(root, Manager().GetRootRegion());
    // The text is filled beforehand to prove that the refused call resets it: a second root gives
    // null together with an empty error text.
    GetLastErrorText() = "before";
    EXPECT_EQ(nullptr, AddRegion("second root", nullptr));
    EXPECT_EQ("", GetLastErrorText());
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM region"));

    CRegion* a = AddRegion("a", root);
    CRegion* b = AddRegion("b", root);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1, b->GetRecord().orderInRegion);
    EXPECT_EQ(root, b->GetParent());
    EXPECT_EQ((std::vector<CRegion*>{a, b}), root->GetSubRegions());
    // Three regions were added, so three messages of kind 0 are expected; the refused root sent
    // none. In the last one, region2 is the parent of the added region.
    EXPECT_EQ((std::vector<int>{0, 0, 0}), m_bus.Kinds(kRegionMessageClass));
    EXPECT_EQ(root, m_bus.m_messages.back().region2);
    EXPECT_EQ(Manager().GetRegion(b->GetRegionId()), b);
    // The proposed number is one above the id of b, the region added last.
    EXPECT_EQ(QString("ID_string_region_default_name%1").arg(b->GetRegionId() + 1),
              Manager().MakeDefaultRegionName());
}

TEST_F(RegionTest, SubRegionsMoveWithinBoundsAndPersist) {
    CRegion* root = AddRegion("root", nullptr);
    CRegion* a = AddRegion("a", root);
    CRegion* b = AddRegion("b", root);
    m_bus.m_messages.clear();

    // With the children in the order a, b, a cannot go up and b cannot go down. The root is not
    // its own child, so it is rejected as an invalid object. None of the three refusals sends a
    // message.
    EXPECT_FALSE(root->MoveSubRegionUp(a));
    EXPECT_EQ("ID_string_is_top_order", GetLastErrorText());
    EXPECT_FALSE(root->MoveSubRegionDown(b));
    EXPECT_EQ("ID_string_is_bottom_order", GetLastErrorText());
    EXPECT_FALSE(root->MoveSubRegionDown(root));
    EXPECT_EQ("invalid region object!!!", GetLastErrorText());
    EXPECT_TRUE(m_bus.m_messages.empty());

    // A move swaps two neighbours and stores both rows: a goes from 0 to 1 and b from 1 to 0.
    // Moving a up again restores the first order, and the two moves are reported as kinds 5 and 6.
    ASSERT_TRUE(root->MoveSubRegionDown(a));
    EXPECT_EQ((std::vector<CRegion*>{b, a}), root->GetSubRegions());
    EXPECT_EQ(1, QueryInt("SELECT order_in_region FROM region WHERE region_id = ?", {a->GetRegionId()}));
    EXPECT_EQ(0, QueryInt("SELECT order_in_region FROM region WHERE region_id = ?", {b->GetRegionId()}));
    ASSERT_TRUE(root->MoveSubRegionUp(a));
    EXPECT_EQ((std::vector<CRegion*>{a, b}), root->GetSubRegions());
    EXPECT_EQ((std::vector<int>{5, 6}), m_bus.Kinds(kRegionMessageClass));
}

TEST_F(RegionTest, RenamingSendsAMessageOnlyForANewName) {
    CRegion* root = AddRegion("root", nullptr);
    m_bus.m_messages.clear();
    RegionRecord same = root->GetRecord();
    // The order differs but the name does not, so the update succeeds without a message.
    same.orderInRegion = 7;
    EXPECT_TRUE(root->UpdateInfo(same));
    EXPECT_TRUE(m_bus.m_messages.empty());
    RegionRecord renamed = root->GetRecord();
    // The single quotes would end an SQL text literal if the name were pasted into a statement, so
    // the stored name is read back and must match exactly.
    renamed.name = "Hall 'A' [1]";
    ASSERT_TRUE(root->UpdateInfo(renamed));
    EXPECT_EQ("Hall 'A' [1]", root->GetName());
    ASSERT_EQ(1u, m_bus.m_messages.size());
    EXPECT_EQ(1, m_bus.m_messages[0].kind);
    EXPECT_EQ(1u, m_bus.m_messages[0].changeMask);
    QSqlQuery q;
    ASSERT_TRUE(Db().Execute("SELECT region_name FROM region WHERE region_id = ?", q, {root->GetRegionId()}));
    ASSERT_TRUE(q.next());
    EXPECT_EQ("Hall 'A' [1]", q.value(0).toString());
}

TEST_F(RegionTest, ChannelsMoveBetweenRegionsAndCloseTheGap) {
    CRegion* root = AddRegion("root", nullptr);
    CRegion* yard = AddRegion("yard", root);
    CDevice* dvr = AddDvr("dvr", 4, root);
    ASSERT_NE(nullptr, dvr);
    std::vector<CChannel*> ch;
    for (int i = 0; i < 4; ++i)
        ch.push_back(dvr->GetChannel(i));
    ASSERT_EQ(ch, root->GetChannels());
    m_bus.m_messages.clear();

    // Taking channel 1 out of 0, 1, 2, 3 closes the gap: channel 2 drops to order 1 and channel 3
    // to order 2, while channel 0 keeps its place. The moved channel starts at order 0 in the
    // empty yard.
    ASSERT_TRUE(ch[1]->MoveToRegion(yard));
    EXPECT_EQ((std::vector<CChannel*>{ch[0], ch[2], ch[3]}), root->GetChannels());
    EXPECT_EQ((std::vector<CChannel*>{ch[1]}), yard->GetChannels());
    EXPECT_EQ(yard, ch[1]->GetRegion());
    EXPECT_EQ(yard->GetRegionId(), ch[1]->GetInfo().regionId);
    for (int i : {0, 2, 3}) {
        EXPECT_EQ(i == 0 ? 0 : i - 1, ch[i]->GetInfo().orderInRegion);
        EXPECT_EQ(ch[i]->GetInfo().orderInRegion, StoredOrder(ch[i]));
    }
    EXPECT_EQ(yard->GetRegionId(), StoredRegion(ch[1]));
    EXPECT_EQ(0, StoredOrder(ch[1]));
    // The old region reports the loss with kind 3 before the new one reports the gain with kind 2.
    EXPECT_EQ((std::vector<int>{3, 2}), m_bus.Kinds(kRegionMessageClass));
    EXPECT_EQ(root, m_bus.m_messages[0].region);
    EXPECT_EQ(yard, m_bus.m_messages[1].region);
    // Moving a channel to the region it is already in succeeds, whereas a null target is refused.
    EXPECT_TRUE(ch[1]->MoveToRegion(yard));
    EXPECT_FALSE(ch[1]->MoveToRegion(nullptr));

    m_bus.m_messages.clear();
    // Channel 3 is now the last of three and channel 0 the first, so neither can go further.
    // Channel 1 belongs to the yard, and the root rejects it as an invalid object.
    EXPECT_FALSE(root->MoveChannelDown(ch[3]));
    EXPECT_EQ("ID_string_is_bottom_order", GetLastErrorText());
    EXPECT_FALSE(root->MoveChannelUp(ch[0]));
    EXPECT_EQ("ID_string_is_top_order", GetLastErrorText());
    EXPECT_FALSE(root->MoveChannelUp(ch[1]));
    EXPECT_EQ("invalid channel object!!!", GetLastErrorText());
    // The root's list 0, 2, 3 becomes 2, 0, 3. The single kind 7 message also shows that the three
    // refusals before it sent nothing.
    ASSERT_TRUE(root->MoveChannelDown(ch[0]));
    EXPECT_EQ((std::vector<CChannel*>{ch[2], ch[0], ch[3]}), root->GetChannels());
    EXPECT_EQ(1, StoredOrder(ch[0]));
    EXPECT_EQ(0, StoredOrder(ch[2]));
    EXPECT_EQ((std::vector<int>{7}), m_bus.Kinds(kRegionMessageClass));
}

TEST_F(RegionTest, AFailedMoveChangesNeitherTheFileNorTheTree) {
    CRegion* root = AddRegion("root", nullptr);
    CRegion* yard = AddRegion("yard", root);
    CDevice* dvr = AddDvr("dvr", 3, root);
    CChannel* moving = dvr->GetChannel(0);
    m_bus.m_messages.clear();
    // The second statement of the move (joining the new region) fails.
    Exec(QString("CREATE TRIGGER inject_failure BEFORE UPDATE ON channel WHEN NEW.region_id = %1 "
                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
             .arg(yard->GetRegionId()));

    // In SQLite, ABORT undoes only the failing statement and keeps the transaction open, so the
    // earlier update needs a rollback of its own. The orders 0, 1, 2 must therefore survive in the
    // rows as well as in memory.
    EXPECT_FALSE(moving->MoveToRegion(yard));
    EXPECT_EQ(root, moving->GetRegion());
    EXPECT_EQ(3u, root->GetChannels().size());
    EXPECT_TRUE(yard->GetChannels().empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i, dvr->GetChannel(i)->GetInfo().orderInRegion);
        EXPECT_EQ(i, StoredOrder(dvr->GetChannel(i)));
        EXPECT_EQ(root->GetRegionId(), StoredRegion(dvr->GetChannel(i)));
    }
    EXPECT_TRUE(m_bus.m_messages.empty());

    // A failing swap keeps both orders.
    Exec("DROP TRIGGER inject_failure");
    // This trigger stops one half of the swap, the step that takes channel 1 from order 1 to 0.
    // Channel 0 must then still be at order 0 and first in the root's list.
    Exec("CREATE TRIGGER inject_failure BEFORE UPDATE ON channel WHEN NEW.order_in_region = 0 AND "
         "OLD.order_in_region = 1 BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    EXPECT_FALSE(root->MoveChannelDown(dvr->GetChannel(0)));
    EXPECT_EQ(0, dvr->GetChannel(0)->GetInfo().orderInRegion);
    EXPECT_EQ(1, dvr->GetChannel(1)->GetInfo().orderInRegion);
    EXPECT_EQ(0, StoredOrder(dvr->GetChannel(0)));
    EXPECT_EQ(dvr->GetChannel(0), root->GetChannels()[0]);
}

TEST_F(RegionTest, DeletingATreeGoesDepthFirstAndReleasesItsChannels) {
    CRegion* root = AddRegion("root", nullptr);
    CRegion* a = AddRegion("a", root);
    CRegion* b = AddRegion("b", root);
    CRegion* a1 = AddRegion("a1", a);
    CDevice* dvr = AddDvr("dvr", 2, a1);
    CDevice* other = AddDvr("other", 1, b);
    // Kept as a number so that the lookup after the deletion does not have to touch the a1 object.
    const int a1Id = a1->GetRegionId();
    m_bus.m_messages.clear();

    ASSERT_TRUE(Manager().DeleteRegion(a));
    std::vector<CRegion*> deleted;
    // Deleting a also deletes a1, giving two messages of kind 4. The two channels released from a1
    // are not announced with kind 3.
    for (const RecordedMessage& m : m_bus.m_messages) {
        EXPECT_EQ(4, m.kind);
        deleted.push_back(m.region);
    }
    ASSERT_EQ(2u, deleted.size());
    EXPECT_EQ(nullptr, Manager().GetRegion(a1Id));
    // The remaining sibling b moves up from order 1 to 0, in memory and in its row. Two region
    // rows are left, the root and b.
    EXPECT_EQ((std::vector<CRegion*>{b}), root->GetSubRegions());
    EXPECT_EQ(0, b->GetRecord().orderInRegion);
    EXPECT_EQ(0, QueryInt("SELECT order_in_region FROM region WHERE region_id = ?", {b->GetRegionId()}));
    EXPECT_EQ(2, QueryInt("SELECT COUNT(*) FROM region"));
    for (int i = 0; i < 2; ++i) {
        // Released channels stay with their device; they have no region object, and region id 0 is
        // stored for them.
        EXPECT_EQ(nullptr, dvr->GetChannel(i)->GetRegion());
        EXPECT_EQ(0, dvr->GetChannel(i)->GetInfo().regionId);
        EXPECT_EQ(0, StoredRegion(dvr->GetChannel(i)));
    }
    EXPECT_EQ(b, other->GetChannel(0)->GetRegion());

    // Once the root is gone the region table is empty and a new root is accepted.
    ASSERT_TRUE(Manager().DeleteRegion(root));
    EXPECT_EQ(nullptr, Manager().GetRootRegion());
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM region"));
    EXPECT_NE(nullptr, AddRegion("new root", nullptr));
}

TEST_F(RegionTest, EmptyingARegionClearsItsChannels) {
    CRegion* root = AddRegion("root", nullptr);
    CRegion* a = AddRegion("a", root);
    CDevice* top = AddDvr("top", 1, root);
    CDevice* below = AddDvr("below", 2, a);
    m_bus.m_messages.clear();
    // With true, the call also empties the regions below: one channel from the root and two from a
    // make three messages of kind 3. The regions themselves remain.
    ASSERT_TRUE(root->RemoveAllChannels(true));
    EXPECT_TRUE(root->GetChannels().empty());
    EXPECT_TRUE(a->GetChannels().empty());
    EXPECT_EQ(nullptr, top->GetChannel(0)->GetRegion());
    EXPECT_EQ(nullptr, below->GetChannel(1)->GetRegion());
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM channel WHERE region_id <> 0"));
    EXPECT_EQ((std::vector<int>{3, 3, 3}), m_bus.Kinds(kRegionMessageClass));
}

TEST_F(RegionTest, LoadingBuildsTheTreeAndLeavesOrphansOutside) {
    // The ids and the orders run in opposite directions, so a list sorted by id would fail: region
    // 3 has order 0 and must come before region 2. Region 4 names a parent, 99, that does not
    // exist.
    Exec("INSERT INTO region (region_id, region_name, parent_region_id, order_in_region) VALUES "
         "(1, 'root', 0, 0), (2, 'second', 1, 1), (3, 'first', 1, 0), (4, 'orphan', 99, 0)");
    Exec(
        "INSERT INTO device (device_id, device_type, device_name, device_model) VALUES (1, 4, 'dvr', 'IPC')");
    // Channels 0 and 1 are in region 3 with their orders reversed, so its list must start with
    // channel 1. Channel 2 has region id 0 and ends up without a region.
    Exec("INSERT INTO channel (device_id, channel_no, region_id, order_in_region) VALUES "
         "(1, 0, 3, 1), (1, 1, 3, 0), (1, 2, 0, 0)");
    ASSERT_TRUE(Manager().LoadAll()) << GetLastErrorText().toStdString();
    CRegion* root = Manager().GetRootRegion();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(1, root->GetRegionId());
    ASSERT_EQ(2u, root->GetSubRegions().size());
    EXPECT_EQ("first", root->GetSubRegions()[0]->GetName());
    EXPECT_EQ("second", root->GetSubRegions()[1]->GetName());
    // The orphan can still be found by its id, but it has no parent and does not take the place of
    // the root.
    CRegion* orphan = Manager().GetRegion(4);
    ASSERT_NE(nullptr, orphan);
    EXPECT_EQ(nullptr, orphan->GetParent());
    CRegion* first = Manager().GetRegion(3);
    CDevice* dvr = Manager().GetDevice(1);
    ASSERT_NE(nullptr, dvr);
    EXPECT_EQ((std::vector<CChannel*>{dvr->GetChannel(1), dvr->GetChannel(0)}), first->GetChannels());
    EXPECT_EQ(nullptr, dvr->GetChannel(2)->GetRegion());
}

} // namespace
