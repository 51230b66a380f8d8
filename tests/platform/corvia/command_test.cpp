// State commands, PTZ, device time, record search and LAN search against the simulator.
#include "corvia_fixture.h"

#include "platform/corvia/messages.h"
#include "tools/devsim/sim_files.h"

#include <cstring>
#include <netinet/in.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

using namespace corvia_test;
using corvia::LoadU32;
using corvia::MsgType;

namespace {

// Writes through data() with no size check, so the record must already hold at least four bytes.
void StoreU32Into(std::vector<uint8_t>& record, uint32_t value) {
    corvia::StoreU32(record.data(), value);
}

TEST_F(CorviaTest, StateRecordsAreStoredPerCommandAndKey) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    // The version text of the firmware.
    char version[36] = {};
    // The length goes in as the capacity of the buffer and comes back as the size of the record.
    // It therefore has to be set again whenever a call gets a different buffer, as the later steps
    // do.
    int length = sizeof version;
    // The request value picks the text: 0 gives the firmware version here, while
    // FreshParameterRecordsHoldPlausibleSettings sends 1 and gets the hardware version.
    int32_t software = 0;
    ASSERT_EQ(CORVIA_GetStateInfo(m_session, CMD_GET_VERSION_INFO, &software, 4, version, &length),
              CORVIA_OK);
    EXPECT_EQ(length, 36);
    EXPECT_STREQ(version, "V1.0.0 Build 140301");

    // A channel name is keyed by the channel the caller presets in the reply record.
    uint8_t name[20] = {};
    // The record is a u32 channel, lowest byte first, followed by the text from offset 4. Setting
    // one byte is enough for channel 3 because the rest of the array is zero.
    name[0] = 3;
    memcpy(name + 4, "Gate", 4);
    ASSERT_EQ(CORVIA_SetStateInfo(m_session, CMD_NVR_SET_CHANNEL_NAME_INFO, name, sizeof name), CORVIA_OK);
    uint8_t reply[20] = {};
    reply[0] = 3;
    length = sizeof reply;
    ASSERT_EQ(CORVIA_GetStateInfo(m_session, CMD_NVR_GET_CHANNEL_NAME, nullptr, 0, reply, &length),
              CORVIA_OK);
    EXPECT_EQ(memcmp(reply, name, sizeof name), 0);
    uint8_t other[20] = {};
    // Channel 4 was never written, so its reply must carry its own number and some text other than
    // "Gate". A store that kept one name for all channels would fail here.
    other[0] = 4;
    length = sizeof other;
    ASSERT_EQ(CORVIA_GetStateInfo(m_session, CMD_NVR_GET_CHANNEL_NAME, nullptr, 0, other, &length),
              CORVIA_OK);
    EXPECT_EQ(LoadU32(other), 4u);
    EXPECT_NE(memcmp(other + 4, "Gate", 4), 0);

    // Every failure path of a call.
    uint8_t small[8];
    // Eight bytes cannot hold the 36-byte version record. The call has to report that instead of
    // cutting the text.
    length = sizeof small;
    EXPECT_EQ(CORVIA_GetStateInfo(m_session, CMD_GET_VERSION_INFO, &software, 4, small, &length),
              CORVIA_ERR_BUFFER_TOO_SMALL);
    length = sizeof version;
    EXPECT_EQ(CORVIA_GetStateInfo(m_session, 4242, nullptr, 0, version, &length), CORVIA_ERR_UNSUPPORTED);
    // Seven bytes are less than the 20 of a channel name record, so the write is refused as a bad
    // argument.
    EXPECT_EQ(CORVIA_SetStateInfo(m_session, CMD_NVR_SET_CHANNEL_NAME_INFO, name, 7),
              CORVIA_ERR_INVALID_ARGUMENT);
    // A null request is fine with length 0, as in the channel name calls, but not with a length of
    // 5.
    EXPECT_EQ(CORVIA_GetStateInfo(m_session, CMD_GET_VERSION_INFO, nullptr, 5, version, &length),
              CORVIA_ERR_INVALID_ARGUMENT);

    // Actions are recorded, with their data.
    uint8_t lock[16] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(CORVIA_SetStateInfo(m_session, CMD_SET_RECORD_LOCK, lock, sizeof lock), CORVIA_OK);
    ASSERT_EQ(CORVIA_SetStateInfo(m_session, CMD_ZR500_SET_IMAGE_RESTORE, nullptr, 0), CORVIA_OK);
    auto actions = d->Store().Actions();
    // The channel name write above also succeeded, yet it is not in this list: a stored setting
    // leaves no action behind. The two entries are the record lock and the image restore, in the
    // order of the calls.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].first, CMD_SET_RECORD_LOCK);
    EXPECT_EQ(actions[0].second, std::vector<uint8_t>(lock, lock + 16));
    EXPECT_EQ(actions[1].first, CMD_ZR500_SET_IMAGE_RESTORE);
}

TEST_F(CorviaTest, StorageAndReadingsHaveTheirRecordSizes) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    // One row is a command, the request bytes sent with it and the record size the reply must
    // report.
    struct Case {
        int command;
        std::vector<uint8_t> request;
        int size;
    };
    // The size can depend on the request and not just on the command: CMD_GET_STORAGE_INFO answers
    // with 20 bytes when the first request byte is 1 and with 60 bytes when it is 2.
    const Case cases[] = {
        {CMD_GET_SD_STATE, {}, 28},
        {CMD_GET_STORAGE_INFO, {1, 0, 0, 0}, 20},
        {CMD_GET_STORAGE_INFO, {2, 0, 0, 0}, 60},
        {CMD_GET_HARDDISK_INFO, {0, 0, 0, 0}, 12},
        {NET_MSG_GET_ADC_VALUE_REQ, {0, 0, 0, 0}, 4},
        {NET_MSG_GET_LUMINANCE_REQ, {0, 0, 0, 0}, 4},
        {NET_MSG_GET_DAYNIGHT_SWITCH_CONFIG_REQ, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // 64 bytes leave room for the largest record of the table, 60, so a wrong size shows up in
        // the length check and not as a buffer that is too small.
        uint8_t reply[64] = {};
        int length = sizeof reply;
        ASSERT_EQ(CORVIA_GetStateInfo(m_session, c.command, c.request.data(),
                                      static_cast<int>(c.request.size()), reply, &length),
                  CORVIA_OK);
        EXPECT_EQ(length, c.size);
        if (c.command == NET_MSG_GET_DAYNIGHT_SWITCH_CONFIG_REQ)
            EXPECT_EQ(reply[8], 2); // the filter mode asked for
    }
}

TEST_F(CorviaTest, InjectedResultsReachTheCaller) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    // The 5 stands for a positive code from the device, which must arrive unchanged, next to the
    // library's negative codes. The time-out comes last and is provoked by a reply that never
    // comes.
    const int results[] = {CORVIA_ERR_UNSUPPORTED, CORVIA_ERR_NO_PERMISSION, CORVIA_ERR_NOT_OFFERED, 5,
                           CORVIA_ERR_TIMEOUT};
    for (int rc : results) {
        SCOPED_TRACE(rc);
        // Only the withheld reply waits out the time-out; a loaded machine may answer the others late.
        CORVIA_SetNetworkTimeout(rc == CORVIA_ERR_TIMEOUT ? 300 : 3000);
        // The result is tied to one message type and one command. Nothing is cleared between the
        // turns, so the test also relies on a new injection for the same command taking effect
        // after the previous one.
        d->InjectResult(MsgType::GetState, CMD_GET_VERSION_INFO, rc);
        // The preset text makes an unwanted copy visible: if a call with a positive code touched
        // the buffer, it would no longer read "preset".
        char version[36] = "preset";
        int length = sizeof version;
        EXPECT_EQ(CORVIA_GetStateInfo(m_session, CMD_GET_VERSION_INFO, nullptr, 0, version, &length), rc);
        // A positive code comes without a record: nothing is copied and the reply is empty.
        if (rc > 0) {
            EXPECT_EQ(length, 0);
            EXPECT_STREQ(version, "preset");
        }
    }
    // Other commands are untouched.
    CORVIA_SetNetworkTimeout(3000);
    // The time-out injected last for the version command is still set at this point, which is why
    // another command of the same message type is the one tried.
    uint8_t sd[28];
    int length = sizeof sd;
    EXPECT_EQ(CORVIA_GetStateInfo(m_session, CMD_GET_SD_STATE, nullptr, 0, sd, &length), CORVIA_OK);

    // A command of -1 applies the result without naming a command. The short time-out that follows
    // keeps the wait for the withheld reply at 300 ms.
    d->InjectResult(MsgType::Ptz, -1, CORVIA_ERR_TIMEOUT);
    CORVIA_SetNetworkTimeout(300);
    CORVIA_PTZ_RECORD ptz{0, 0, 1, 0, 22};
    EXPECT_EQ(CORVIA_PtzControl(m_session, &ptz), CORVIA_ERR_TIMEOUT);

    // A dropped connection: the call fails, the session reconnects.
    d->ClearInjections();
    d->InjectResult(MsgType::SetState, -1, devsim::kInjectDrop);
    // The time-out goes back up so that the failure below can come from the lost connection. With
    // 300 ms a slow machine might report CORVIA_ERR_TIMEOUT instead of CORVIA_ERR_NETWORK.
    CORVIA_SetNetworkTimeout(3000);
    EXPECT_EQ(CORVIA_SetStateInfo(m_session, CMD_ZR500_SET_IMAGE_RESTORE, nullptr, 0), CORVIA_ERR_NETWORK);
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_DISCONNECTED));
    // The last argument of WaitFor is a zero-based position among the events of one kind. Login 0
    // belongs to LoggedIn at the start of the test, so position 1 is the reconnect.
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_LOGIN, nullptr, 1));
    // The drop is removed before the call is repeated; the repeated call is meant to show a
    // working session, so it must not meet the injection again.
    d->ClearInjections();
    EXPECT_EQ(CORVIA_SetStateInfo(m_session, CMD_ZR500_SET_IMAGE_RESTORE, nullptr, 0), CORVIA_OK);
}

TEST_F(CorviaTest, OlderFirmwareDoesNotOfferNewerReadings) {
    auto config = DefaultConfig();
    // This build is earlier than 140301, the one the default configuration reports.
    // StorageAndReadingsHaveTheirRecordSizes gets a luminance value from the default build, so the
    // refusal below comes from the firmware text alone.
    config.firmware = "V1.0.0 Build 131225";
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    uint8_t reply[4];
    int length = sizeof reply;
    uint8_t zero[4] = {};
    EXPECT_EQ(CORVIA_GetStateInfo(m_session, NET_MSG_GET_LUMINANCE_REQ, zero, 4, reply, &length),
              CORVIA_ERR_NOT_OFFERED);
    // The length is restored after the refused call, so the second reading starts with the full
    // capacity whatever the failure left in it.
    length = sizeof reply;
    EXPECT_EQ(CORVIA_GetStateInfo(m_session, NET_MSG_GET_ADC_VALUE_REQ, zero, 4, reply, &length), CORVIA_OK);
}

TEST_F(CorviaTest, RightsAreEnforcedByTheDevice) {
    // This logs in with the "viewer" account of the default configuration. The session itself is
    // valid, so the refusals below come from missing rights and not from a failed login.
    auto d = LoggedIn(DefaultConfig(), "viewer", "look");
    ASSERT_NE(d, nullptr);
    uint8_t sd[28];
    int length = sizeof sd;
    EXPECT_EQ(CORVIA_GetStateInfo(m_session, CMD_GET_SD_STATE, nullptr, 0, sd, &length),
              CORVIA_ERR_NO_PERMISSION);
    EXPECT_EQ(CORVIA_SetStateInfo(m_session, CMD_ZR500_SET_IMAGE_RESTORE, nullptr, 0),
              CORVIA_ERR_NO_PERMISSION);
    CORVIA_PTZ_RECORD ptz{0, 0, 1, 0, 22};
    EXPECT_EQ(CORVIA_PtzControl(m_session, &ptz), CORVIA_ERR_NO_PERMISSION);
    CORVIA_TIME_RECORD t{2026, 1, 1, 4, 0, 0, 0, 8};
    EXPECT_EQ(CORVIA_SetDeviceTime(m_session, &t), CORVIA_ERR_NO_PERMISSION);
    CFrameLog frames;
    CORVIA_PLAYFILE_REQUEST play{0, 0, 0, 1, 2};
    EXPECT_EQ(CORVIA_StartPlayFile(m_session, &play, &CFrameLog::Callback, &frames, 1),
              CORVIA_ERR_NO_PERMISSION);
    EXPECT_EQ(CORVIA_OpenDuplexAudio(m_session, &CFrameLog::Callback, &frames), CORVIA_ERR_NO_PERMISSION);
    CORVIA_RECORD_SEARCH q{0, 1, 2, 2, 0, 1};
    // A lambda without captures converts to the plain function pointer the search takes. It
    // ignores its arguments because a refused search has nothing to deliver.
    EXPECT_EQ(CORVIA_SearchRecordFile(
                  m_session, &q, [](int, const void*, int, int, void*) {}, nullptr),
              CORVIA_ERR_NO_PERMISSION);
    // Live video is the viewer's right.
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &frames);
    EXPECT_GT(stream, 0);
    // A positive handle shows only that the request was accepted. Waiting for one frame proves
    // that video really flows for this account.
    EXPECT_TRUE(frames.WaitForCount(1));
    // The stream callback was given a pointer to frames, a local object, so the stream is stopped
    // before the test returns and that object is destroyed.
    CORVIA_StopStream(stream);
    // The refused PTZ call must not have reached the log either; the returned code alone would not
    // show that.
    EXPECT_TRUE(d->PtzLog().empty());
}

TEST_F(CorviaTest, PtzCommandsReachTheDevice) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    CORVIA_PTZ_RECORD up{0, 0, 3, 0, 14};
    CORVIA_PTZ_RECORD click{0, 17, 0, 17, 41};
    EXPECT_EQ(CORVIA_PtzControl(m_session, &up), CORVIA_OK);
    EXPECT_EQ(CORVIA_PtzControl(m_session, &click), CORVIA_OK);
    // Command 8 is not one the call accepts. The count of two below then shows that the refused
    // record did not get into the device's log.
    CORVIA_PTZ_RECORD unknown{0, 0, 0, 0, 8};
    EXPECT_EQ(CORVIA_PtzControl(m_session, &unknown), CORVIA_ERR_INVALID_ARGUMENT);
    auto log = d->PtzLog();
    ASSERT_EQ(log.size(), 2u);
    // The log holds raw record bytes in the order of arrival, so entry 1 is the click. Comparing 8
    // bytes covers its position fields as well as the command.
    EXPECT_EQ(memcmp(log[1].data(), &click, 8), 0);
}

TEST_F(CorviaTest, DeviceTimeTakesTheZoneAndKeepsRunning) {
    auto config = DefaultConfig();
    // The device starts in zone 0, so the 8 read back later can only come from the time record
    // that is set.
    config.zoneIndex = 0;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    // Local time of the computer at UTC+8: zone index 8 (bias -480).
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // The variable timezone counts seconds west of UTC, so UTC+8 is -28800 and dividing by 60
    // gives -480. The test therefore needs a process that runs in that zone; the record below
    // names zone 8 as a constant.
    EXPECT_EQ(timezone / 60, -480);
    // tm counts years from 1900 and months from 0, while the record holds the full year and months
    // from 1. The weekday sits between the day and the hour.
    CORVIA_TIME_RECORD t{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
                         static_cast<uint8_t>(local.tm_mday),         static_cast<uint8_t>(local.tm_wday),
                         static_cast<uint8_t>(local.tm_hour),         static_cast<uint8_t>(local.tm_min),
                         static_cast<uint8_t>(local.tm_sec),          8};
    // Zero and positive results are both accepted here, unlike the read below, which must return
    // CORVIA_OK exactly.
    ASSERT_GE(CORVIA_SetDeviceTime(m_session, &t), 0);
    EXPECT_EQ(d->ZoneIndex(), 8);
    CORVIA_TIME_RECORD back{};
    ASSERT_EQ(CORVIA_GetDeviceTime(m_session, &back), CORVIA_OK);
    EXPECT_EQ(back.zone, 8);
    EXPECT_EQ(back.year, t.year);
    EXPECT_EQ(back.day, t.day);
    // Both times are turned into seconds of the day, because the device clock runs on between the
    // set and the get. Comparing the fields one by one would fail when a minute rolls over:
    // 10:00:59 and 10:01:00 are one second apart.
    EXPECT_NEAR(back.hour * 3600 + back.minute * 60 + back.second, t.hour * 3600 + t.minute * 60 + t.second,
                5);
    CORVIA_TIME_RECORD bad = t;
    // A copy of the accepted record with one wrong field, so the month must be the reason for the
    // refusal.
    bad.month = 13;
    EXPECT_EQ(CORVIA_SetDeviceTime(m_session, &bad), CORVIA_ERR_INVALID_ARGUMENT);
}

TEST_F(CorviaTest, RecordSearchDeliversEveryBatchBeforeReturning) {
    auto config = DefaultConfig();
    // 40 recordings of ten minutes each from 2026-05-04 08:00 on the device's clock.
    tm f{};
    f.tm_year = 126;
    f.tm_mon = 4;
    f.tm_mday = 4;
    f.tm_hour = 8;
    // timegm reads the fields as if they were UTC. The recording times are thus wall-clock seconds
    // of the device and not true Unix times, and gmtime_r gives the same wall clock back further
    // down.
    const uint32_t base = static_cast<uint32_t>(timegm(&f));
    for (uint32_t i = 0; i < 40; ++i)
        config.recordings.push_back({0, base + i * 600, base + i * 600 + 600, 1000 + i, i % 2 ? 1 : 0, 0});
    // A recording of another channel in the same hours. The search below is for channel 0, so a
    // count of 41 would mean that the channel was ignored.
    config.recordings.push_back({1, base, base + 600, 5, 0, 0});
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    // Collects what the callback receives. The lambda cannot capture anything and still be passed
    // as a function pointer, so it gets this object through the user argument.
    struct Found {
        int batches = 0;
        std::vector<CORVIA_RECORD_ENTRY> entries;
    } found;
    auto collect = [](int, const void* records, int count, int size, void* user) {
        auto self = static_cast<Found*>(user);
        ++self->batches;
        EXPECT_EQ(size, static_cast<int>(sizeof(CORVIA_RECORD_ENTRY)));
        auto e = static_cast<const CORVIA_RECORD_ENTRY*>(records);
        // The entries are copied out during the callback, and one call adds to what earlier calls
        // left. The test needs them after the search has returned.
        self->entries.insert(self->entries.end(), e, e + count);
    };
    // The whole day, as local calendar fields at UTC+8 with daylight saving ignored.
    CORVIA_RECORD_SEARCH all{0, DeviceTime(2026, 5, 4, 0, 0, 0), DeviceTime(2026, 5, 4, 23, 59, 59), 2, 0, 1};
    ASSERT_EQ(CORVIA_SearchRecordFile(m_session, &all, collect, &found), CORVIA_OK);
    // The 40 entries come in three callbacks. They are counted right after the call with no
    // waiting, which holds only because the search returns after the last batch.
    EXPECT_EQ(found.batches, 3);
    ASSERT_EQ(found.entries.size(), 40u);
    // Read back with gmtime, the start is 08:00 local.
    time_t start = found.entries[0].start;
    tm back{};
    gmtime_r(&start, &back);
    EXPECT_EQ(back.tm_hour, 8);
    EXPECT_EQ(back.tm_mday, 4);
    // Recording i was given a size of 1000 + i, so 1003 at position 3 shows that the order was
    // kept across the delivery.
    EXPECT_EQ(found.entries[3].sizeKiB, 1003u);

    Found alarms;
    // The 1 after the two times limits the search to the alarm kind, which the odd recordings
    // have; the 2 in the search above takes both kinds. The recording of 08:50 ends at 09:00,
    // beyond the window, and still counts.
    CORVIA_RECORD_SEARCH onlyAlarm{
        0, DeviceTime(2026, 5, 4, 8, 0, 0), DeviceTime(2026, 5, 4, 8, 59, 59), 1, 0, 1};
    ASSERT_EQ(CORVIA_SearchRecordFile(m_session, &onlyAlarm, collect, &alarms), CORVIA_OK);
    EXPECT_EQ(alarms.entries.size(), 3u); // 08:10, 08:30, 08:50
    Found none;
    CORVIA_RECORD_SEARCH later{0, DeviceTime(2026, 5, 5, 0, 0, 0), DeviceTime(2026, 5, 5, 23, 0, 0), 2, 0, 1};
    ASSERT_EQ(CORVIA_SearchRecordFile(m_session, &later, collect, &none), CORVIA_OK);
    // An empty result is a success, and the callback is not called at all, not even with a count
    // of zero.
    EXPECT_EQ(none.batches, 0);
}

TEST_F(CorviaTest, LanSearchFindsDevicesOnThreeLoopbackAddresses) {
    // A free UDP port on the first address serves all three.
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // 0x7F000002 is 127.0.0.2. The port stays 0, which makes bind choose a free one, and
    // getsockname then tells which it was.
    sa.sin_addr.s_addr = htonl(0x7F000002);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len);
    const uint16_t port = ntohs(sa.sin_port);
    close(probe);

    std::string targets;
    for (int i = 2; i <= 4; ++i) {
        auto c = DefaultConfig();
        c.address = "127.0.0." + std::to_string(i);
        c.searchPort = port;
        // The last device is a recorder with 8 channels and the other two are cameras with one, so
        // the checks below can tell whether a reply was matched to the right device.
        c.type = i == 4 ? CORVIA_DEVICE_NVR : CORVIA_DEVICE_IPC;
        c.channels = i == 4 ? 8 : 1;
        c.name = "dev" + std::to_string(i);
        ASSERT_NE(StartDevice(c), nullptr);
        targets += c.address + ":" + std::to_string(port) + ",";
    }
    targets += "127.0.0.9:" + std::to_string(port); // nobody there
    ASSERT_EQ(CORVIA_SetSearchAddresses(targets.c_str()), CORVIA_OK);
    // An address without a device keeps the search waiting for the whole time-out.
    const auto started = std::chrono::steady_clock::now();
    int n = CORVIA_SearchDevice(500);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    ASSERT_EQ(n, 3);
    std::set<uint32_t> addresses;
    for (int i = 0; i < n; ++i) {
        uint8_t buffer[1024];
        // The index counts the results of the latest search, from 0 to n - 1. Asking for 3 after
        // three finds is refused further down.
        ASSERT_EQ(CORVIA_GetDeviceInfo(i, buffer), CORVIA_OK);
        CORVIA_DEVICE_INFO info;
        // Copying the bytes into a real record avoids reading a plain byte buffer through a
        // pointer to a struct with stricter alignment.
        memcpy(&info, buffer, sizeof info);
        uint32_t host = ntohl(info.ipv4);
        addresses.insert(host);
        const auto& d = *m_server.Devices()[(host & 0xFF) - 2];
        EXPECT_EQ(info.messagePort, d.MessagePort());
        EXPECT_EQ(info.streamPort, d.StreamPort());
        EXPECT_EQ(std::string(info.name), "dev" + std::to_string(host & 0xFF));
        EXPECT_EQ(info.type, (host & 0xFF) == 4 ? 5 : 2);
        EXPECT_EQ(info.channels, (host & 0xFF) == 4 ? 8 : 1);
        EXPECT_STREQ(info.description, "V1.0.0 Build 140301");
    }
    // Three results could still include the same device twice. The set drops duplicates, so
    // equality proves three different addresses.
    EXPECT_EQ(addresses, (std::set<uint32_t>{0x7F000002, 0x7F000003, 0x7F000004}));
    uint8_t buffer[sizeof(CORVIA_DEVICE_INFO)];
    EXPECT_EQ(CORVIA_GetDeviceInfo(3, buffer), CORVIA_ERR_INVALID_ARGUMENT);

    // When every probed address has answered the search ends at once, with the same devices.
    targets.erase(targets.rfind(','));
    ASSERT_EQ(CORVIA_SetSearchAddresses(targets.c_str()), CORVIA_OK);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(CORVIA_SearchDevice(30000), 3);
    // The limit lies well below the 30 seconds allowed, with room for a slow machine. A search
    // that waited out its time would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(20000));
}

} // namespace

namespace {

TEST_F(CorviaTest, ParameterRecordsRoundTripPerSelector) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    // One row describes a record by name and size, with its getter and setter. Getters are stored
    // with a selector argument so that one loop can serve records with and without a selector.
    struct Pair {
        const char* name;
        int size;
        std::function<int(int, int, void*)> get; // session, selector, record
        std::function<int(int, const void*)> set;
    };
    // Wraps a getter that has no selector into the three-argument form and drops the selector. The
    // function pointer is captured by value, so the wrapper does not depend on the argument g
    // still existing.
    auto plain = [](int (*g)(int, void*)) { return [g](int s, int, void* r) { return g(s, r); }; };
    const Pair pairs[] = {
        {"ImageQuality", 8, CORVIA_GetImageQuality, CORVIA_SetImageQuality},
        {"EncodeType", 12, CORVIA_GetEncodeType, CORVIA_SetEncodeType},
        {"StreamControl", 8, CORVIA_GetStreamControl, CORVIA_SetStreamControl},
        {"RecPolicy", 132, CORVIA_GetRecPolicy, CORVIA_SetRecPolicy},
        {"VMDAlarm", 184, CORVIA_GetVMDAlarm, CORVIA_SetVMDAlarm},
        {"IFrameInterval", 4, CORVIA_GetIFrameInterval, CORVIA_SetIFrameInterval},
        {"InputAlarm", 184, CORVIA_GetInputAlarm, CORVIA_SetInputAlarm},
        {"AlarmOutput", 4, CORVIA_GetAlarmOutput, CORVIA_SetAlarmOutput},
        {"AudioSwitch", 4, CORVIA_GetAudioSwitch, CORVIA_SetAudioSwitch},
        {"MotionDetect", 20, CORVIA_GetMotionDetect, CORVIA_SetMotionDetect},
        {"DevRecConfig", 4, plain(CORVIA_GetDevRecConfig), CORVIA_SetDevRecConfig},
        {"OSD", 24, plain(CORVIA_GetOSD), CORVIA_SetOSD},
        {"NetworkParam", 148, plain(CORVIA_GetNetworkParam), CORVIA_SetNetworkParam},
        {"DayNightMode", 12, plain(CORVIA_GetDayNightMode), CORVIA_SetDayNightMode},
        {"DDNS", 100, plain(CORVIA_GetDDNS), CORVIA_SetDDNS},
        {"VideoOut", 8, plain(CORVIA_GetVideoOut), CORVIA_SetVideoOut},
        {"WIFIParam", 220, plain(CORVIA_GetWIFIParam), CORVIA_SetWIFIParam},
        {"DeNoise", 4, plain(CORVIA_GetDeNoise), CORVIA_SetDeNoise},
        {"Flip", 4, plain(CORVIA_GetFlip), CORVIA_SetFlip},
        {"ExposureControl", 12, plain(CORVIA_GetExposureControl), CORVIA_SetExposureControl},
        {"AWB", 4, plain(CORVIA_GetAWB), CORVIA_SetAWB},
        {"ServicePort", 12, plain(CORVIA_GetServicePort), CORVIA_SetServicePort},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.name);
        std::vector<uint8_t> record(p.size);
        for (int i = 0; i < p.size; ++i)
            record[i] = static_cast<uint8_t>(i * 7 + 1);
        // The pattern i * 7 + 1 already gives 1 at position 0, and this line states that the byte
        // matters: the getter below asks for selector 1. The other bytes differ from each other in
        // records of up to 256 bytes, so swapped or shifted bytes are noticed.
        record[0] = 1; // the selector of the keyed records
        ASSERT_EQ(p.set(m_session, record.data()), CORVIA_OK);
        // Eight spare bytes follow the record, filled with 0xEE. If the getter writes one byte too
        // many, the first of them changes.
        std::vector<uint8_t> back(p.size + 8, 0xEE);
        ASSERT_EQ(p.get(m_session, 1, back.data()), CORVIA_OK);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), back.begin()));
        EXPECT_EQ(back[p.size], 0xEE); // nothing written past the record
    }
    // Keyed records keep one per selector.
    uint8_t other[8] = {};
    // The loop wrote selector 1, so selector 0 must still hold its fresh record. If the selector
    // were ignored, byte 1 would be 8 from the pattern and not 50.
    ASSERT_EQ(CORVIA_GetImageQuality(m_session, 0, other), CORVIA_OK);
    EXPECT_EQ(other[1], 50); // still the default

    ASSERT_EQ(CORVIA_SetWDR(m_session, 4), CORVIA_OK);
    uint32_t wdr = 0;
    ASSERT_EQ(CORVIA_GetWDR(m_session, &wdr), CORVIA_OK);
    EXPECT_EQ(wdr, 4u);
    uint16_t port = 0;
    ASSERT_EQ(CORVIA_GetHttpPort(m_session, &port), CORVIA_OK);
    EXPECT_EQ(port, 80);
    ASSERT_EQ(CORVIA_SetHttpPort(m_session, 8080), CORVIA_OK);
    ASSERT_EQ(CORVIA_GetHttpPort(m_session, &port), CORVIA_OK);
    EXPECT_EQ(port, 8080);
    char id[CORVIA_DEVICE_ID_SIZE];
    ASSERT_EQ(CORVIA_SetDeviceID(m_session, "Front door camera, west side"), CORVIA_OK);
    ASSERT_EQ(CORVIA_GetDeviceID(m_session, id), CORVIA_OK);
    EXPECT_STREQ(id, "Front door came"); // 15 bytes kept

    // Results for parameter records are injected by record function in place of a command number.
    // The positive code 3 must come back from the getter unchanged.
    d->InjectResult(MsgType::Record, static_cast<int>(corvia::RecordFunction::ExposureControl), 3);
    uint8_t exposure[12];
    EXPECT_EQ(CORVIA_GetExposureControl(m_session, exposure), 3);
    // A null destination is refused as a bad argument.
    EXPECT_EQ(CORVIA_GetFlip(m_session, nullptr), CORVIA_ERR_INVALID_ARGUMENT);
}

// Fresh records lie inside every range and table the configuration pages offer.
TEST_F(CorviaTest, FreshParameterRecordsHoldPlausibleSettings) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    uint8_t encode[12], control[8];
    ASSERT_EQ(CORVIA_GetEncodeType(m_session, 0, encode), CORVIA_OK);
    ASSERT_EQ(CORVIA_GetStreamControl(m_session, 0, control), CORVIA_OK);
    EXPECT_EQ(encode[2], 2); // 720p
    EXPECT_EQ(control[3], 25);
    EXPECT_EQ(LoadU32(control + 4), 2048u);
    // Selector 1 is the second stream, which has its own resolution code. Selector 0 above gave 2
    // in the same byte.
    ASSERT_EQ(CORVIA_GetEncodeType(m_session, 1, encode), CORVIA_OK);
    EXPECT_EQ(encode[2], 6); // CIF

    // One all-day period on every day row of the record schedule and the alarm records.
    uint8_t policy[132], alarm[184];
    ASSERT_EQ(CORVIA_GetRecPolicy(m_session, 0, policy), CORVIA_OK);
    ASSERT_EQ(CORVIA_GetVMDAlarm(m_session, 0, alarm), CORVIA_OK);
    // The schedule has eight rows of 8 bytes, with start times from offset 4 and end times from 4
    // + 64 = 68, which fills the 132 bytes. A row has room for four u16 values, and the first is
    // checked. Times are written as hours and minutes, so 2359 is 23:59.
    for (int day = 0; day < 8; ++day) {
        EXPECT_EQ(corvia::LoadU16(policy + 4 + 8 * day), 0);
        EXPECT_EQ(corvia::LoadU16(policy + 68 + 8 * day), 2359);
        EXPECT_EQ(corvia::LoadU16(alarm + 104 + 8 * day), 2359);
    }
    // The mask keeps the low six bits of the byte, because the interval shares it with other bits.
    EXPECT_EQ(alarm[2] & 0x3F, 5); // alarm interval

    // Numbers that zero would leave outside their ranges or tables.
    uint8_t ptz[32] = {}, out[4], exposure[12], video[8];
    uint8_t zero[4] = {};
    int length = sizeof ptz;
    ASSERT_EQ(CORVIA_GetStateInfo(m_session, CMD_GET_PTZ_CONFIG, zero, 4, ptz, &length), CORVIA_OK);
    EXPECT_EQ(LoadU32(ptz + 12), 16u); // 9600 bps
    ASSERT_EQ(CORVIA_GetAlarmOutput(m_session, 0, out), CORVIA_OK);
    EXPECT_EQ(out[2], 10); // seconds
    ASSERT_EQ(CORVIA_GetExposureControl(m_session, exposure), CORVIA_OK);
    EXPECT_EQ(LoadU32(exposure + 4), 8000u);
    EXPECT_EQ(LoadU32(exposure + 8), 25u);
    ASSERT_EQ(CORVIA_GetVideoOut(m_session, video), CORVIA_OK);
    EXPECT_EQ(LoadU32(video + 4), 1u); // 576i on CVBS

    // The hardware version beside the firmware version.
    char version[36] = {};
    int32_t hardware = 1;
    length = sizeof version;
    ASSERT_EQ(CORVIA_GetStateInfo(m_session, CMD_GET_VERSION_INFO, &hardware, 4, version, &length),
              CORVIA_OK);
    EXPECT_STREQ(version, "HW 2.1");

    // The day/night zones neither run backwards nor overlap, in both records that carry them.
    uint8_t zones[12] = {};
    ASSERT_EQ(CORVIA_GetDayNightMode(m_session, zones), CORVIA_OK);
    uint8_t readout[12] = {};
    // The filter mode goes into byte 8 of the request, the same place where
    // StorageAndReadingsHaveTheirRecordSizes finds it in the reply.
    uint8_t mode[12] = {0, 0, 0, 0, 0, 0, 0, 0, 3};
    length = sizeof readout;
    ASSERT_EQ(
        CORVIA_GetStateInfo(m_session, NET_MSG_GET_DAYNIGHT_SWITCH_CONFIG_REQ, mode, 12, readout, &length),
        CORVIA_OK);
    for (const uint8_t* z : {static_cast<const uint8_t*>(zones), static_cast<const uint8_t*>(readout)}) {
        // Both records begin with the same four u16 values: one zone from a to b and one from dn
        // to c.
        const int a = corvia::LoadU16(z), b = corvia::LoadU16(z + 2), dn = corvia::LoadU16(z + 4),
                  c = corvia::LoadU16(z + 6);
        EXPECT_LE(a, b);
        EXPECT_LE(dn, c);
        // An overlap exists when an end of one zone lies strictly inside the other. With 600 to
        // 700 and 650 to 800, dn = 650 lies between a and b and the check fails. Zones that just
        // touch, such as 600 to 700 and 700 to 800, pass.
        EXPECT_FALSE((dn < a && a < c) || (dn < b && b < c) || (a < dn && dn < b) || (a < c && c < b));
    }
}

// Sets whose first byte is an index and whose next bytes are flags are kept under the index the get
// asks for with a u32.
TEST_F(CorviaTest, IndexedConfigurationSetsAreKeyedByTheirIndexByte) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    struct Case {
        int get, set;
        uint8_t record[4];
    };
    const Case cases[] = {
        {CMD_GET_DISK_LOG_CONFIG, CMD_SET_DISK_LOG_CONFIG, {3, 1, 12, 20}},
        {CMD_GET_DEVICE_ALARM_CONFIG, CMD_SET_DEVICE_ALARM_CONFIG, {9, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.get);
        ASSERT_EQ(CORVIA_SetStateInfo(m_session, c.set, c.record, 4), CORVIA_OK);
        // The index is taken from the first byte alone. Read as a u32, the bytes 3, 1, 12, 20
        // would give 0x140C0103, and a record stored under that key would not be found when the
        // getter asks for 3.
        uint32_t index = c.record[0];
        uint8_t back[4] = {};
        int length = sizeof back;
        ASSERT_EQ(CORVIA_GetStateInfo(m_session, c.get, &index, 4, back, &length), CORVIA_OK);
        EXPECT_EQ(memcmp(back, c.record, 4), 0);
    }
}

// The recorder's encoding records are kept per (channel, stream); the second stream of channel c is
// read as channel count + c and written as (c, stream 1).
TEST_F(CorviaTest, RecorderEncodingIsKeptPerChannelAndStream) {
    auto config = DefaultConfig();
    config.type = 5;
    config.channels = 8;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    // Bytes 0 to 3 hold channel 2, byte 4 holds stream 1 and byte 6 the resolution code. With 8
    // channels this record is read back as 8 + 2 = 10.
    uint8_t encode[16] = {2, 0, 0, 0, 1, 2, 4};
    ASSERT_EQ(CORVIA_SetStateInfo(m_session, CMD_NVR_SET_CHANNEL_ENCODE_INFO, encode, 16), CORVIA_OK);
    uint8_t control[12] = {2, 0, 0, 0, 0, 1, 1, 15, 0, 2, 0, 0};
    ASSERT_EQ(CORVIA_SetStateInfo(m_session, CMD_NVR_SET_CHANNEL_STREAM_CONTROL_INFO, control, 12),
              CORVIA_OK);

    // Reads one record by the number v, which is the channel for the main stream and the channel
    // count plus the channel for the second. The size is that of the record expected, and the
    // reply is returned whole for comparison.
    auto read = [&](int command, uint8_t v, int size) {
        std::vector<uint8_t> in = {v, 0, 0, 0}, reply(static_cast<size_t>(size));
        // The reply is preset with channel 2, in the same way as for channel names. It stays 2
        // when v is 10, since both numbers belong to that channel.
        StoreU32Into(reply, 2);
        int length = size;
        EXPECT_EQ(CORVIA_GetStateInfo(m_session, command, in.data(), 4, reply.data(), &length), CORVIA_OK);
        return reply;
    };
    EXPECT_EQ(read(CMD_NVR_GET_ENCODE_TYPE, 10, 16), std::vector<uint8_t>(encode, encode + 16));
    // The write to stream 1 put a 4 into this byte. Finding 2 here shows that the main stream was
    // not overwritten.
    EXPECT_EQ(read(CMD_NVR_GET_ENCODE_TYPE, 2, 16)[6], 2); // the main stream keeps its 720p
    // The stream-control write names no stream: it is the main stream's.
    EXPECT_EQ(read(CMD_NVR_GET_CHANNEL_STREAM_CONTROL_INFO, 2, 12),
              std::vector<uint8_t>(control, control + 12));
    // The pointer into the returned vector may be used because that temporary lives until the
    // whole statement has ended.
    EXPECT_EQ(LoadU32(read(CMD_NVR_GET_CHANNEL_STREAM_CONTROL_INFO, 10, 12).data() + 8), 512u);
}

TEST_F(CorviaTest, ImageRestoreResetsOnlyThePictureSettings) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    // Byte 0 is the selector, and the five values of 90 differ from the default of 50, so the
    // reset can be seen.
    uint8_t image[8] = {0, 90, 90, 90, 90, 90};
    uint8_t flip[4] = {2};
    ASSERT_EQ(CORVIA_SetImageQuality(m_session, image), CORVIA_OK);
    ASSERT_EQ(CORVIA_SetFlip(m_session, flip), CORVIA_OK);
    ASSERT_EQ(CORVIA_SetStateInfo(m_session, CMD_ZR500_SET_IMAGE_RESTORE, nullptr, 0), CORVIA_OK);
    uint8_t back[8] = {};
    ASSERT_EQ(CORVIA_GetImageQuality(m_session, 0, back), CORVIA_OK);
    EXPECT_EQ(back[1], 50);
    uint8_t flipBack[4] = {};
    ASSERT_EQ(CORVIA_GetFlip(m_session, flipBack), CORVIA_OK);
    // The flip setting was changed as well but is not part of the restore, so it keeps its 2.
    EXPECT_EQ(flipBack[0], 2);
}

// Names in records of the device's code page come in that code page (plain English names for a
// device set up in English); UTF-8 records stay UTF-8.
TEST(SimStateStore, SampleTextsFollowTheDeviceCodePage) {
    const std::string gateUtf8 = "\xe5\x8d\x97\xe9\x97\xa8";
    // One row is a code page and the channel name expected in it. The literal for 936 is split
    // before the digit because a hex escape takes in all hex digits that follow: without the
    // split, the 1 would become part of the last escape.
    const std::pair<int, std::string> cases[] = {{65001, gateUtf8 + "1"},
                                                 {936, "\xc4\xcf\xc3\xc5"
                                                       "1"},
                                                 {1252, "South gate 1"}};
    for (const auto& [codePage, expected] : cases) {
        SCOPED_TRACE(codePage);
        devsim::DevSimDeviceConfig config;
        config.type = 5;
        config.textCodePage = codePage;
        // The store is used directly, without a server or a session, so the bytes compared are
        // exactly those it produces for the configuration.
        devsim::CSimStateStore store(config);
        std::vector<uint8_t> preset(20, 0), name, osd;
        const std::vector<uint8_t> channel0(4, 0);
        // The name command takes its channel from the preset reply record and gets an empty
        // request. The OSD command below works the other way round, with the channel in the
        // request and no preset.
        ASSERT_EQ(store.Get(CMD_NVR_GET_CHANNEL_NAME, {}, preset, name), CORVIA_OK);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.data() + 4)), expected);
        ASSERT_EQ(store.Get(CMD_NVR_GET_CHANNEL_OSD_INFO, channel0, {}, osd), CORVIA_OK);
        // The text of this record starts at offset 12 and is the same for all three code pages,
        // unlike the name above.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(osd.data() + 12)), gateUtf8 + "1");
    }
}

TEST_F(CorviaTest, ParameterWritesNeedTheConfigurationRight) {
    auto d = LoggedIn(DefaultConfig(), "viewer", "look");
    ASSERT_NE(d, nullptr);
    uint8_t flip[4] = {2};
    EXPECT_EQ(CORVIA_SetFlip(m_session, flip), CORVIA_ERR_NO_PERMISSION);
    // Reading is allowed for this account. The call overwrites the 2 left in the buffer, so the 0
    // checked next is the device's value and proves that the refused write changed nothing.
    EXPECT_EQ(CORVIA_GetFlip(m_session, flip), CORVIA_OK);
    EXPECT_EQ(flip[0], 0);
}

} // namespace

namespace {

struct UserList {
    std::vector<CORVIA_USER_RECORD> users;
    // A static member has the plain function type the user list call expects; the list object
    // comes in through the user argument. Records are appended, so a list delivered in several
    // calls is kept whole.
    static void Collect(int, const void* records, int count, int, void* user) {
        auto self = static_cast<UserList*>(user);
        auto r = static_cast<const CORVIA_USER_RECORD*>(records);
        self->users.insert(self->users.end(), r, r + count);
    }
};

CORVIA_USER_RECORD User(const char* name, const char* password, int group) {
    // The record starts zeroed, and snprintf ends each text with a zero byte and cuts one that is
    // too long, so a record never carries leftover bytes or an open string.
    CORVIA_USER_RECORD r{};
    snprintf(r.name, sizeof r.name, "%s", name);
    snprintf(r.password, sizeof r.password, "%s", password);
    r.group = group;
    return r;
}

TEST_F(CorviaTest, DeviceUsersFollowTheGroupRights) {
    auto config = DefaultConfig();
    // The account is added behind "admin" and "viewer" and becomes number three. Its group lies
    // between theirs, which lets the cases below try a superior, an equal and a subordinate.
    config.accounts.push_back({"boss", "b", CORVIA_GROUP_ADMIN, devsim::kAllRights});
    auto d = LoggedIn(config, "boss", "b");
    ASSERT_NE(d, nullptr);
    UserList list;
    ASSERT_EQ(CORVIA_GetUserList(m_session, &UserList::Collect, &list), CORVIA_OK);
    ASSERT_EQ(list.users.size(), 3u);
    EXPECT_STREQ(list.users[0].name, "admin");
    EXPECT_EQ(list.users[1].group, CORVIA_GROUP_GENERAL);
    // The list never carries a password: every byte of the field is zero.
    for (const CORVIA_USER_RECORD& r : list.users)
        EXPECT_EQ(std::string(r.password, sizeof r.password), std::string(sizeof r.password, '\0')) << r.name;

    struct Case {
        const char* what;
        int (*call)(int, const void*);
        CORVIA_USER_RECORD record;
        int result;
    };
    // The rows run in order against one device and build on each other: "guard" must exist before
    // it can be a duplicate or be changed. A smaller group number means more rights, so boss in
    // group 1 may manage group 2 but not group 1 or 0, apart from the own password.
    const Case cases[] = {
        {"add a general user", CORVIA_AddUser, User("guard", "g1", 2), CORVIA_OK},
        {"add an equal", CORVIA_AddUser, User("peer", "p", 1), CORVIA_ERR_NO_PERMISSION},
        {"add a duplicate", CORVIA_AddUser, User("guard", "x", 2), CORVIA_ERR_INVALID_ARGUMENT},
        {"add without a name", CORVIA_AddUser, User("", "x", 2), CORVIA_ERR_INVALID_ARGUMENT},
        {"change a general user", CORVIA_ModifyUser, User("guard", "g2", 2), CORVIA_OK},
        {"keep the password with an empty one", CORVIA_ModifyUser, User("guard", "", 2), CORVIA_OK},
        {"change a superior", CORVIA_ModifyUser, User("admin", "x", 0), CORVIA_ERR_NO_PERMISSION},
        {"change the own password", CORVIA_ModifyUser, User("boss", "b2", 1), CORVIA_OK},
        {"raise the own group", CORVIA_ModifyUser, User("boss", "b2", 0), CORVIA_ERR_NO_PERMISSION},
        {"delete a superior", CORVIA_DelUser, User("admin", "", 0), CORVIA_ERR_NO_PERMISSION},
        {"delete a general user", CORVIA_DelUser, User("viewer", "", 2), CORVIA_OK},
        {"delete an unknown user", CORVIA_DelUser, User("ghost", "", 2), CORVIA_ERR_INVALID_ARGUMENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(m_session, &c.record), c.result);
    }
    auto accounts = d->Accounts();
    // Three accounts at the start, plus guard, minus viewer, gives three. Removing viewer moves
    // boss to position 1 and leaves guard at position 2.
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[2].name, "guard");
    // The row after the change to "g2" sent an empty password, which has to leave the old one in
    // place.
    EXPECT_EQ(accounts[2].password, "g2");
    EXPECT_EQ(accounts[1].password, "b2");
}

TEST_F(CorviaTest, GeneralUsersCannotListAccountsOrFormat) {
    auto d = LoggedIn(DefaultConfig(), "viewer", "look");
    ASSERT_NE(d, nullptr);
    UserList list;
    EXPECT_EQ(CORVIA_GetUserList(m_session, &UserList::Collect, &list), CORVIA_ERR_NO_PERMISSION);
    int32_t disk = 0;
    EXPECT_EQ(CORVIA_FormatDisk(m_session, &disk), CORVIA_ERR_NO_PERMISSION);
    int8_t states[4] = {};
    // Reading the record states needs no special right, so the same account that was refused twice
    // above succeeds here.
    ASSERT_EQ(CORVIA_GetRecStatus(m_session, states), CORVIA_OK);
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 4);
}

TEST_F(CorviaTest, RecordStatesComeFromTheConfiguration) {
    auto config = DefaultConfig();
    config.recordStates = {2, 0xFF, 8};
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    int8_t states[4] = {};
    ASSERT_EQ(CORVIA_GetRecStatus(m_session, states), CORVIA_OK);
    EXPECT_EQ(states[0], 2);
    // The code 0xFF is delivered in a signed byte and therefore reads as -1.
    EXPECT_EQ(states[1], -1);
    EXPECT_EQ(states[2], 8);
    EXPECT_EQ(states[3], 4); // beyond the configured codes and the channels
}

TEST_F(CorviaTest, FormattingReportsProgressThenItsResult) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    int32_t disk = 0;
    ASSERT_EQ(CORVIA_FormatDisk(m_session, &disk), CORVIA_OK);
    CEventLog::Event result;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_FORMAT_RESULT, &result));
    EXPECT_EQ(result.value, 0);
    // The progress events are counted after the result has arrived. Formatting sends its result
    // last, so all four must be in the log by then.
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_PROGRESS), 4);
    CEventLog::Event last;
    // Position 3 is the fourth and last progress event. Its payload holds a float as raw bytes,
    // which is why the value is copied out with memcpy.
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_PROGRESS, &last, 3));
    float value;
    memcpy(&value, last.payload.data(), 4);
    EXPECT_EQ(value, 100.0f);
}

} // namespace

namespace {

TEST_F(CorviaTest, WifiListArrivesAsOneBufferBeforeReturning) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> list;
    auto collect = [](int, const void* buffer, int count, int size, void* user) {
        auto out = static_cast<std::vector<uint8_t>*>(user);
        auto b = static_cast<const uint8_t*>(buffer);
        // The buffer is a 12-byte head followed by count entries of size bytes. It is copied here
        // as a whole; three networks of 64 bytes make 12 + 192 = 204 bytes.
        out->assign(b, b + 12 + count * size);
    };
    ASSERT_EQ(CORVIA_GetList(m_session, CORVIA_LIST_WIFI, 0, collect, &list), CORVIA_OK);
    ASSERT_EQ(list.size(), 12u + 3 * 64);
    EXPECT_EQ(LoadU32(list.data() + 8), 3u);
    // Entry 1 starts after the head and one entry of 64 bytes, at offset 76.
    EXPECT_STREQ(reinterpret_cast<const char*>(list.data() + 12 + 64), "Yard-5G");
    EXPECT_EQ(list[12 + 35], 80); // signal quality
    EXPECT_EQ(CORVIA_GetList(m_session, 5, 0, collect, &list), CORVIA_ERR_UNSUPPORTED);
}

TEST_F(CorviaTest, DeviceLogIsCountedThenFetchedByPage) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    // The whole log: one day of entries on the device's wall clock.
    uint8_t query[CORVIA_LOG_QUERY_SIZE] = {};
    // Byte 4 is the page size and the u32 at offset 0 the first entry wanted. The u32 values at 8
    // and 12 are the time range, opened here as wide as it goes so that no entry is left out.
    query[4] = 50;
    query[6] = 0xFF;
    query[7] = 0xFF;
    corvia::StoreU32(query + 8, 0);
    corvia::StoreU32(query + 12, 0xFFFFFFFFu);
    // With 1 as the last argument the call returns the number of matching entries and needs no
    // callback. With 0 it delivers records, and a null callback is then an error, as the end of
    // the test checks.
    EXPECT_EQ(CORVIA_SearchFlashLogInfoEx(m_session, query, nullptr, nullptr, 1), 144);
    struct Page {
        int batches = 0;
        std::vector<uint8_t> records;
    } page;
    auto collect = [](int, const void* records, int count, int size, void* user) {
        auto p = static_cast<Page*>(user);
        ++p->batches;
        auto r = static_cast<const uint8_t*>(records);
        p->records.insert(p->records.end(), r, r + count * size);
    };
    corvia::StoreU32(query, 140); // the last page holds four
    ASSERT_EQ(CORVIA_SearchFlashLogInfoEx(m_session, query, collect, &page, 0), CORVIA_OK);
    ASSERT_EQ(page.records.size(), 4u * CORVIA_LOG_RECORD_SIZE);
    // The log counts from 0 in the query but from 1 in its texts, so the page that starts at 140
    // begins with "System check 141" and holds the 144 - 140 = 4 entries left.
    EXPECT_STREQ(reinterpret_cast<const char*>(page.records.data() + 16), "System check 141");
    corvia::StoreU32(query, 0);
    Page full;
    ASSERT_EQ(CORVIA_SearchFlashLogInfoEx(m_session, query, collect, &full, 0), CORVIA_OK);
    EXPECT_EQ(full.records.size(), 50u * CORVIA_LOG_RECORD_SIZE);
    EXPECT_EQ(full.batches, 4); // delivered in several calls
    // The first u32 of a record is compared between two neighbours: it must rise, so older entries
    // come first.
    EXPECT_LT(LoadU32(full.records.data()), LoadU32(full.records.data() + CORVIA_LOG_RECORD_SIZE));
    EXPECT_EQ(CORVIA_SearchFlashLogInfoEx(m_session, query, nullptr, nullptr, 0),
              CORVIA_ERR_INVALID_ARGUMENT);
}

} // namespace

namespace {

// Writes the bytes to a file in the test's home folder, or in /tmp without one, and returns the
// path. An existing file of that name is replaced, which lets the tests use the same names again.
std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = std::string(getenv("TESSARON_HOME") ? getenv("TESSARON_HOME") : "/tmp") + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

// Returns the whole file, or nothing when it cannot be opened, so a missing file and an empty one
// look alike to the caller.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    // The variable is an int so that the byte 0xFF can be told apart from EOF.
    int ch;
    while ((ch = fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(ch));
    fclose(f);
    return bytes;
}

// The SD state record the device keeps, empty when it keeps none.
std::vector<uint8_t> SdStateRecord(devsim::CSimDevice& d) {
    const devsim::SimRecords records = d.Store().Records();
    // Records are kept under a pair of command and key; the tests that call this store theirs
    // under key 0. The lookup uses find because the map is const and a missing record must not be
    // created.
    const auto it = records.find(std::make_pair(int(CMD_GET_SD_STATE), 0));
    return it != records.end() ? it->second : std::vector<uint8_t>();
}

// The device's software version text, "" when the call fails.
std::string SoftwareVersion(int session) {
    int32_t which = 0;
    char reply[36] = {};
    int length = sizeof reply;
    if (CORVIA_GetStateInfo(session, CMD_GET_VERSION_INFO, &which, sizeof which, reply, &length) != CORVIA_OK)
        return {};
    // strnlen stops at the end of the buffer, so a reply that fills all 36 bytes without a zero
    // byte is still read correctly.
    return std::string(reply, strnlen(reply, sizeof reply));
}

// Waits, bounded, until the session is logged in again (a call goes through); its version text.
std::string VersionOnceBack(int session) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // The call is tried before the clock is checked, so there is at least one attempt. After
        // 20 seconds the empty text is returned, and callers take that as the failure.
        std::string version = SoftwareVersion(session);
        if (!version.empty() || std::chrono::steady_clock::now() > end)
            return version;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST_F(CorviaTest, FirmwareUploadReportsProgressAndTheDeviceResult) {
    auto config = DefaultConfig();
    config.restartMs = 200;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> payload(200000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 31);
    const std::vector<uint8_t> image = devsim::MakeFirmwareImage("V2.1.0 Build 261201", payload);
    std::string path = WriteFile("firmware.bin", image);
    // CORVIA_OK means only that the upload has started. Whether the device took the image is told
    // later by the upgrade result event.
    ASSERT_EQ(CORVIA_UpgradeDev(m_session, 0, path.c_str(), static_cast<int>(path.size())), CORVIA_OK);
    CEventLog::Event result, sent;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_UPGRADE_RESULT, &result));
    EXPECT_EQ(result.value, 0);
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_FILE_SENT, &sent));
    EXPECT_EQ(sent.value, static_cast<intptr_t>(image.size()));
    // The payload alone fills three pieces of 65536 bytes, 196608 in all, and leaves 3392 bytes
    // for a fourth.
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_UPLOAD_PROGRESS), 4); // 64 KiB pieces
    EXPECT_EQ(d->Firmware(), image);
    // The device restarts into the new version: the session drops and logs in again.
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_DISCONNECTED));
    EXPECT_EQ(VersionOnceBack(m_session), "V2.1.0 Build 261201");
    EXPECT_EQ(CORVIA_CancelUpgradeDev(m_session), CORVIA_ERR_INVALID_ARGUMENT); // nothing running
    // A file that does not exist is refused by the call itself, so there is no event to wait for.
    std::string missing = path + ".none";
    EXPECT_EQ(CORVIA_UpgradeDev(m_session, 0, missing.c_str(), static_cast<int>(missing.size())),
              CORVIA_ERR_INVALID_ARGUMENT);
}

TEST_F(CorviaTest, TheDeviceRefusesFirmwareThatIsNotAWholeImage) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> good =
        devsim::MakeFirmwareImage("V2.0.0 Build 260101", std::vector<uint8_t>(1000, 7));
    std::vector<uint8_t> damaged = good;
    damaged[damaged.size() - 10] ^= 1; // checksum no longer matches
    // One byte short, so the image is incomplete although the bytes that remain are right.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    const std::vector<uint8_t> images[] = {damaged, cut, std::vector<uint8_t>(5000, 1)};
    int nth = 0;
    for (const auto& image : images) {
        std::string path = WriteFile("bad.bin", image);
        ASSERT_EQ(CORVIA_UpgradeDev(m_session, 0, path.c_str(), static_cast<int>(path.size())), CORVIA_OK);
        CEventLog::Event result;
        // The events of the earlier rounds stay in the log, so each round waits for the next
        // position. After the loop nth is 3, the position of the result for the good image.
        ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_UPGRADE_RESULT, &result, nth++));
        EXPECT_NE(result.value, 0) << nth;
    }
    EXPECT_EQ(SoftwareVersion(m_session), DefaultConfig().firmware);
    // A refused image must not restart the device, so neither the version nor the connection
    // changes.
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_DISCONNECTED), 0);
    // An injected result wins over the device's own.
    d->InjectEventResult(CORVIA_EVENT_UPGRADE_RESULT, 5);
    std::string path = WriteFile("good.bin", good);
    ASSERT_EQ(CORVIA_UpgradeDev(m_session, 0, path.c_str(), static_cast<int>(path.size())), CORVIA_OK);
    CEventLog::Event result;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_UPGRADE_RESULT, &result, nth));
    EXPECT_EQ(result.value, 5);
}

TEST_F(CorviaTest, ConfigurationFileGoesUpAndComesBack) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    // A record the device keeps, downloaded, then changed on the device, then restored by the upload.
    uint8_t original[4] = {1, 2, 3, 4};
    d->Store().Put(CMD_GET_SD_STATE, 0, {original, original + 4});
    // The target already exists with other content and with the permissions a normal fopen gives.
    // The download must therefore replace the content and also narrow the permissions of an
    // existing file.
    std::string down = WriteFile("config.tar.gz", std::vector<uint8_t>{'o', 'l', 'd'});
    ASSERT_EQ(CORVIA_DownloadConfigFile(m_session, down.c_str(), CORVIA_CONFIG_FILE), CORVIA_OK);
    CEventLog::Event written;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_CONFIG_DOWNLOAD, &written));
    EXPECT_EQ(written.value, 0);
    // The file holds the device's secrets: owner-only, whatever the umask.
    struct stat st {};
    ASSERT_EQ(stat(down.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::vector<uint8_t> file = ReadFile(down);
    devsim::SimRecords records;
    ASSERT_TRUE(devsim::ReadConfigFile(file, &records));
    // If the file lacked this record, the index operator would add an empty one, and the
    // comparison below would fail as it should.
    const std::vector<uint8_t> saved = records[{CMD_GET_SD_STATE, 0}];
    EXPECT_EQ(saved, std::vector<uint8_t>(original, original + 4));

    // The device's record is changed before the upload, so finding the original bytes afterwards
    // can only be the work of the uploaded file.
    d->Store().Put(CMD_GET_SD_STATE, 0, {9, 9, 9, 9});
    ASSERT_EQ(CORVIA_UploadConfigFile(m_session, CORVIA_CONFIG_FILE, down.c_str(), ""), CORVIA_OK);
    CEventLog::Event updated;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_CONFIG_UPDATE, &updated));
    EXPECT_EQ(updated.value, 0);
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_FILE_SENT), 1);
    EXPECT_EQ(SdStateRecord(*d), std::vector<uint8_t>(original, original + 4));

    // A damaged file is refused and changes nothing.
    std::vector<uint8_t> damaged = file;
    damaged[8] ^= 0x40;
    // The record is set to 9s once more. If the device applied any of the damaged file before
    // refusing it, the original values would show up again.
    d->Store().Put(CMD_GET_SD_STATE, 0, {9, 9, 9, 9});
    ASSERT_EQ(
        CORVIA_UploadConfigFile(m_session, CORVIA_CONFIG_FILE, WriteFile("bad.tar.gz", damaged).c_str(), ""),
        CORVIA_OK);
    // Position 1, because the event of the successful upload above is still in the log at position
    // 0.
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_CONFIG_UPDATE, &updated, 1));
    EXPECT_NE(updated.value, 0);
    EXPECT_EQ(SdStateRecord(*d), std::vector<uint8_t>(4, 9));

    // A folder that does not exist: the download reports its failure by event and leaves nothing.
    ASSERT_EQ(CORVIA_DownloadConfigFile(m_session, "/nonexistent-dir/x.ini", CORVIA_CONFIG_FILE), CORVIA_OK);
    CEventLog::Event failed;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_CONFIG_DOWNLOAD, &failed, 1));
    EXPECT_LT(failed.value, 0);
}

TEST_F(CorviaTest, RestartAndFactorySettingsDropTheSessionForAWhile) {
    auto config = DefaultConfig();
    config.restartMs = 300;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    // A stored record gives both checks below something to look at: the restart must keep it and
    // the factory settings must remove it.
    d->Store().Put(CMD_GET_SD_STATE, 0, {9, 9, 9, 9});
    EXPECT_EQ(CORVIA_SetStateInfo(m_session, CMD_RESTART, nullptr, 0), CORVIA_OK);
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_DISCONNECTED));
    ASSERT_FALSE(VersionOnceBack(m_session).empty());
    EXPECT_FALSE(d->Store().Records().empty()); // a restart keeps the settings

    const int32_t all = 0;
    EXPECT_EQ(CORVIA_SetStateInfo(m_session, CMD_SET_DEFAULT, &all, 0), CORVIA_OK);
    // The restart above caused disconnect 0, so the factory reset must bring a second one.
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_DISCONNECTED, nullptr, 1));
    ASSERT_FALSE(VersionOnceBack(m_session).empty());
    EXPECT_TRUE(d->Store().Records().empty()); // back to the profile's defaults
    EXPECT_EQ(d->Accounts().size(), DefaultConfig().accounts.size());
}

TEST_F(CorviaTest, FormatByCommandReportsProgressThenTheInjectedResult) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    d->InjectEventResult(CORVIA_EVENT_FORMAT_RESULT, 3);
    const int32_t all = 0;
    // Formatting is started by a state command here and by CORVIA_FormatDisk in the earlier test;
    // in both cases the outcome arrives as an event.
    EXPECT_EQ(CORVIA_SetStateInfo(m_session, CMD_FORMAT_STORAGE, &all, sizeof all), CORVIA_OK);
    CEventLog::Event result;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_FORMAT_RESULT, &result));
    EXPECT_EQ(result.value, 3);
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_PROGRESS), 4);
    // Progress is reported by two kinds of event, four of each for one run.
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_PROGRESS_PERCENT), 4);
}

TEST_F(CorviaTest, TransfersNeedTheConfigurationRight) {
    auto d = LoggedIn(DefaultConfig(), "viewer", "look");
    ASSERT_NE(d, nullptr);
    std::string path = WriteFile("fw.bin", std::vector<uint8_t>(100, 1));
    // The right is checked before anything is sent, and the refusal is the return value and not an
    // event. The file itself exists, so a missing path cannot be the reason.
    EXPECT_EQ(CORVIA_UpgradeDev(m_session, 0, path.c_str(), static_cast<int>(path.size())),
              CORVIA_ERR_NO_PERMISSION);
    EXPECT_EQ(CORVIA_DownloadConfigFile(m_session, (path + ".ini").c_str(), CORVIA_CONFIG_FILE),
              CORVIA_ERR_NO_PERMISSION);
    EXPECT_TRUE(d->Firmware().empty());
}

} // namespace
