// Sequence tours read from the database for the logged-in user, and channels leaving them.

#include "app/database_test_support.h"
#include "media/device_fixture.h"

#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/players/sequence_tour_manager.h"

namespace {

using dbtest::Exec;
using dbtest::QueryInt;

// Runs each case with a logged-in user and one three-channel device. Tours are written as database
// rows first and exist in the manager only after LoadTours.
class SequenceTourTest : public ThreadContextFixture {
protected:
    // Checks here are EXPECT because gtest's fatal assertions cannot be used in a constructor.
    SequenceTourTest() {
        EXPECT_TRUE(CUserManager::GetInstance().LoadUsers());
        EXPECT_TRUE(CUserManager::GetInstance().RegisterSuperAdmin("root", "pw"));
        // The current user is dereferenced without a check, so the registration above has to come
        // first. Its id marks which tours belong to this user.
        m_userId = CUserManager::GetInstance().GetCurrentUser()->m_userId;
        // Channel 1 may be played back but not watched live.
        DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "dvr", 3);
        // -1 sets every permit bit. Channels 0 and 2 can therefore appear in a tour, while channel
        // 1 cannot.
        record.channels[0].operatePermit = -1;
        record.channels[1].operatePermit = CHANNEL_PERMIT_PLAYBACK;
        record.channels[2].operatePermit = CHANNEL_PERMIT_LIVE_VIEW;
        m_device = CDeviceManager::GetInstance().AddDevice(record, CTestDevice::Ops());
        EXPECT_NE(nullptr, m_device);
    }
    // A case ends its devices as a program does: the manager's static object leaves them alone.
    ~SequenceTourTest() override {
        // Tours hold plain pointers to channels of the devices, so they are cleared while those
        // channels still exist.
        Tours().Clear();
        CDeviceManager::GetInstance().LogoutAllAndClear();
    }

    static CSequenceTourManager& Tours() { return CSequenceTourManager::GetInstance(); }
    // Goes through m_device, so neither this nor DeviceId may be called once a case has deleted
    // the device.
    CChannel* Channel(int n) const { return m_device->GetChannel(n); }
    int DeviceId() const { return m_device->GetDeviceId(); }

    void AddTour(int id, const QString& name, int dwell, int userId) {
        Exec("INSERT INTO sequence (seq_id, seq_name, dwell_time, user_id) VALUES (?, ?, ?, ?)",
             {id, name, dwell, userId});
    }
    // The place in the tour comes from order_no, not from the order of insertion. The device id
    // may name a device that does not exist, which one case relies on.
    void AddElement(int tourId, int deviceId, int channelNo, int order) {
        Exec("INSERT INTO seq_element (seq_id, device_id, channel_no, order_no) VALUES (?, ?, ?, ?)",
             {tourId, deviceId, channelNo, order});
    }
    static std::vector<CChannel*> Channels(const CSequenceTour& tour) {
        std::vector<CChannel*> out;
        for (const CSequenceTour::Element& element : tour.GetElements())
            out.push_back(element.channel);
        return out;
    }

    int m_userId = 0;
    CDevice* m_device = nullptr;
};

// Of tour 1's four rows, order 1 drops out for its permit and order 2 for its unknown device.
// Orders 3 and 5 remain, giving channel 2 and then channel 0. Tour 2 belongs to another user and
// is not loaded at all.
TEST_F(SequenceTourTest, LoadsTheUsersToursWithTheChannelsTheUserMayWatchLive) {
    AddTour(1, "lobby", 5, m_userId);
    AddTour(2, "someone else's", 9, m_userId + 1);
    AddElement(1, DeviceId(), 0, 5);
    AddElement(1, DeviceId(), 1, 1); // not permitted live
    AddElement(1, DeviceId(), 2, 3);
    AddElement(1, DeviceId() + 100, 0, 2); // no such device
    AddElement(2, DeviceId(), 0, 1);

    ASSERT_EQ(1, Tours().LoadTours()) << GetLastErrorText().toStdString();
    ASSERT_EQ(1u, Tours().GetTours().size());
    const CSequenceTour& tour = *Tours().GetTours().front();
    EXPECT_EQ(1, tour.GetTourId());
    EXPECT_EQ("lobby", tour.GetName());
    EXPECT_EQ(5, tour.GetDwellTime());
    // Sorted by order: 3 before 5.
    EXPECT_EQ((std::vector<CChannel*>{Channel(2), Channel(0)}), Channels(tour));
    EXPECT_EQ(&tour, Tours().FindTour(Channel(0)));
    // A channel left out while loading is not found in a tour either, although its row names one.
    EXPECT_EQ(nullptr, Tours().FindTour(Channel(1)));
    // A tour that does not run shows nothing.
    EXPECT_EQ(nullptr, Tours().GetTours().front()->NextChannel());
    // The left-out rows stay in the database.
    EXPECT_EQ(5, QueryInt("SELECT COUNT(*) FROM seq_element"));
}

TEST_F(SequenceTourTest, AFailedReadLeavesNoTourAndSaysWhy) {
    AddTour(1, "a", 5, m_userId);
    AddTour(2, "b", 5, m_userId);
    AddElement(1, DeviceId(), 0, 1);
    // The result 1 means success and is not a count: two tours are loaded here.
    ASSERT_EQ(1, Tours().LoadTours());
    ASSERT_EQ(2u, Tours().GetTours().size());

    // The elements cannot be read: the tours read so far go as well.
    Exec("DROP TABLE seq_element");
    // The text is emptied before each failing load, so the message checked afterwards can only
    // come from that load.
    GetLastErrorText().clear();
    EXPECT_EQ(0, Tours().LoadTours());
    EXPECT_TRUE(Tours().GetTours().empty());
    EXPECT_EQ(nullptr, Tours().FindTour(Channel(0)));
    EXPECT_TRUE(GetLastErrorText().contains("seq_element")) << GetLastErrorText().toStdString();

    // Now the first table is missing as well. The text "seq_element" does not contain "sequence",
    // so the check below tells this failure from the previous one.
    Exec("DROP TABLE sequence");
    GetLastErrorText().clear();
    EXPECT_EQ(0, Tours().LoadTours());
    EXPECT_TRUE(GetLastErrorText().contains("sequence")) << GetLastErrorText().toStdString();
}

TEST_F(SequenceTourTest, ARemovedChannelLeavesItsRowUnlessTheDeleteFails) {
    AddTour(1, "a", 5, m_userId);
    AddElement(1, DeviceId(), 0, 1);
    AddElement(1, DeviceId(), 2, 2);
    ASSERT_EQ(1, Tours().LoadTours());
    CSequenceTour& tour = *Tours().GetTours().front();

    // The trigger makes SQLite abort each delete on this table, which lets the test reach the
    // failure path with the table and its rows intact.
    Exec("CREATE TRIGGER inject_failure BEFORE DELETE ON seq_element BEGIN SELECT RAISE(ABORT, 'injected "
         "failure'); END");
    EXPECT_EQ(0, tour.RemoveChannel(Channel(0), false));
    // After a failed delete the channel keeps its place, so the tour in memory still agrees with
    // the database.
    EXPECT_EQ((std::vector<CChannel*>{Channel(0), Channel(2)}), Channels(tour));
    Exec("DROP TRIGGER inject_failure");

    EXPECT_EQ(1, tour.RemoveChannel(Channel(0), false));
    EXPECT_EQ((std::vector<CChannel*>{Channel(2)}), Channels(tour));
    EXPECT_EQ(nullptr, Tours().FindTour(Channel(0)));
    // Two rows were inserted and one is left, so the successful removal deleted the row too.
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM seq_element"));
    // A channel the tour does not hold: nothing to do.
    EXPECT_EQ(1, tour.RemoveChannel(Channel(1), true));
}

TEST_F(SequenceTourTest, DeletingADeviceTakesItsChannelsOutOfEveryTour) {
    DeviceRecord other = MakeDeviceRecord(kDeviceIPCamera, "cam", 1);
    // A second device shows that only the deleted device's channels leave, and that a tour can
    // keep the rest.
    CDevice* camera = CDeviceManager::GetInstance().AddDevice(other, CTestDevice::Ops());
    ASSERT_NE(nullptr, camera);
    AddTour(1, "a", 5, m_userId);
    AddTour(2, "b", 5, m_userId);
    AddElement(1, DeviceId(), 0, 1);
    AddElement(1, camera->GetDeviceId(), 0, 2);
    // The same channel in a second tour.
    AddElement(2, DeviceId(), 0, 1);
    AddElement(2, DeviceId(), 2, 2);
    ASSERT_EQ(1, Tours().LoadTours());

    ASSERT_TRUE(CDeviceManager::GetInstance().DeleteDevice(m_device));
    // The device is gone after DeleteDevice, so the pointer is cleared. The destructor works
    // through the manager and does not need it.
    m_device = nullptr;
    const auto& tours = Tours().GetTours();
    // Tour 1 held a channel of each device and keeps the camera's. Tour 2 held only channels of
    // the deleted device, so it ends up empty but stays in the list.
    EXPECT_EQ((std::vector<CChannel*>{camera->GetChannel(0)}), Channels(*tours.front()));
    EXPECT_TRUE(Channels(*tours.back()).empty());
    // The device's rows are not the tours' business.
    EXPECT_EQ(4, QueryInt("SELECT COUNT(*) FROM seq_element"));
}

} // namespace
