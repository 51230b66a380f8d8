// Channel permits of users and the checks features run before they act on a channel.

#include "database_test_support.h"

#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/device_fixture.h"
#include "media/streams/stream_source.h"
#include "platform/win/message_box.h"

using dbtest::QueryInt;

namespace {

class ChannelPermitTest : public ThreadContextFixture {
protected:
    // The checks are EXPECT because googletest's ASSERT macros cannot be used in a constructor.
    ChannelPermitTest() {
        EXPECT_TRUE(Users().LoadUsers());
        EXPECT_TRUE(Users().RegisterSuperAdmin("root", "pw"));
    }
    CUserManager& Users() { return CUserManager::GetInstance(); }

    CUserInfo* Add(const QString& account, int role) {
        UserRecord record;
        record.account = account;
        record.role = role;
        return Users().AddUser(record, "pw");
    }

    // A DVR whose channels carry the given operate permits, as the device load leaves them.
    std::unique_ptr<CTestDevice> MakeDvr(std::initializer_list<int> permits, int id = 7) {
        DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "dvr", int(permits.size()));
        // The default id 7 is the Device_ID that the permit query below names literally.
        record.deviceId = id;
        int i = 0;
        for (int permit : permits)
            record.channels[i++].operatePermit = permit;
        return std::make_unique<CTestDevice>(record);
    }
};

// An administrator gets -1, every bit set, without a look at the stored permits; an operator gets
// 0 for a channel that has no row. Only an operator's permits can be set.
TEST_F(ChannelPermitTest, OperatorsHavePermitsPerChannelOthersHaveAll) {
    CUserInfo* admin = Add("admin", USER_ROLE_ADMIN);
    CUserInfo* op = Add("op", USER_ROLE_OPERATOR);
    auto dvr = MakeDvr({-1, -1});
    int permit = 0;
    ASSERT_TRUE(CUserInfo::GetChannelPermit(admin, dvr->GetChannel(0), permit));
    EXPECT_EQ(-1, permit);
    EXPECT_FALSE(admin->m_channelPermitsLoaded);
    EXPECT_FALSE(CUserInfo::SetChannelPermit(admin, dvr->GetChannel(0), 1));
    EXPECT_EQ("user isn't a operator", GetLastErrorText());

    ASSERT_TRUE(CUserInfo::GetChannelPermit(op, dvr->GetChannel(1), permit));
    EXPECT_EQ(0, permit);
    // The first question about an operator's channel loads the permits and marks them as loaded.
    EXPECT_TRUE(op->m_channelPermitsLoaded);
    ASSERT_TRUE(CUserInfo::SetChannelPermit(op, dvr->GetChannel(1), 0x41));
    ASSERT_TRUE(CUserInfo::GetChannelPermit(op, dvr->GetChannel(1), permit));
    EXPECT_EQ(0x41, permit);
    EXPECT_EQ(0x41,
              QueryInt("SELECT Operate_Permit FROM Channel_Permit WHERE User_Id = ? AND Device_ID = 7 AND "
                       "Channel_No = 1",
                       {op->m_userId}));

    // Loaded afresh, the stored permit is what the operator gets.
    op->m_channelPermitsLoaded = false;
    // The flag and the map are both reset, so the 0x41 can only come from the database.
    op->m_channelPermits.clear();
    ASSERT_TRUE(CUserInfo::GetChannelPermit(op, dvr->GetChannel(1), permit));
    EXPECT_EQ(0x41, permit);
}

TEST_F(ChannelPermitTest, FeaturesCheckTheChannelsPermitBits) {
    auto dvr = MakeDvr({0x04, 0});
    ScriptedMessageBoxes boxes;
    // Without a channel the answer is no, but no message box appears.
    EXPECT_FALSE(CUserManager::CheckChannelPermit(nullptr, CHANNEL_PERMIT_PTZ));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(CUserManager::CheckChannelPermit(dvr->GetChannel(0), CHANNEL_PERMIT_PTZ));
    EXPECT_TRUE(boxes.Boxes().empty());
    // Permit 0x04 passes the PTZ check and fails this one, and the refusal is shown to the user in
    // one box.
    EXPECT_FALSE(CUserManager::CheckChannelPermit(dvr->GetChannel(0), CHANNEL_PERMIT_TALKBACK));
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("ID_string_no_permit", boxes.Boxes()[0].text);
    // Asking for -1 cannot succeed on a channel whose permit is 0.
    EXPECT_FALSE(CUserManager::CheckChannelPermit(dvr->GetChannel(1), -1));
}

// Types 0, 4 and 5 need the live view, local record and playback bits. The inverted mask grants
// every bit but the needed one, and types 1 and 2 are refused even with all bits set.
TEST_F(ChannelPermitTest, OpeningAStreamNeedsTheBitOfItsType) {
    struct Case {
        int streamType;
        int permit;
        bool allowed;
    } cases[] = {
        {0, CHANNEL_PERMIT_LIVE_VIEW, true},
        {0, ~CHANNEL_PERMIT_LIVE_VIEW, false},
        {4, CHANNEL_PERMIT_LOCAL_RECORD, true},
        {4, CHANNEL_PERMIT_LIVE_VIEW, false},
        {5, CHANNEL_PERMIT_PLAYBACK, true},
        {5, CHANNEL_PERMIT_LOCAL_RECORD, false},
        {1, -1, false},
        {2, -1, false},
    };
    // The stream code reaches the check through this hook, so the loop calls the hook and not the
    // function.
    ASSERT_EQ(&CUserManager::CheckOpenStreamPermit, OpenStreamPermitHook);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.streamType << " " << c.permit);
        auto dvr = MakeDvr({c.permit});
        CMediaStreamSource* source = new CMediaStreamSource(c.streamType, 0, dvr->GetChannel(0), nullptr);
        source->AddRef();
        // The text outlasts a case; without clearing it, an allowed stream after a refused one
        // would seem to have failed.
        GetLastErrorText().clear();
        EXPECT_EQ(c.allowed, OpenStreamPermitHook(source));
        EXPECT_EQ(c.allowed ? "" : "ID_string_no_permit", GetLastErrorText());
        // Gives back the reference taken above; the source is counted and not deleted directly.
        source->Release();
    }
    EXPECT_FALSE(CUserManager::CheckOpenStreamPermit(nullptr));
}

} // namespace
