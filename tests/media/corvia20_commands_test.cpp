// The one-shot device commands against simulated devices on loopback: PTZ, presets, storage, record
// locks, snapshots on the device, the clock and the camera's readings.

#include "corvia_device_fixture.h"

#include "app/database_test_support.h"
#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/streams/stream_time.h"
#include "platform/corvia/messages.h"
#include "platform/corvia/wire.h"

#include <QSqlQuery>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using corvia::LoadU16;
using corvia::LoadU32;
using corvia::StoreU32;
using dbtest::Exec;
using dbtest::QueryInt;

namespace {

struct LogLine {
    QString text;
    int channel;
};

// Rows come back in the order they were written, so tests can match them by position with the
// calls they made.
std::vector<LogLine> OperateLog() {
    std::vector<LogLine> lines;
    QSqlQuery q;
    EXPECT_TRUE(dbtest::Db().Execute("SELECT Description, Channel_No FROM operate_log ORDER BY rowid", q));
    while (q.next())
        lines.push_back({q.value(0).toString(), q.value(1).toInt()});
    return lines;
}

QString LastError() {
    return GetLastErrorText();
}

// A record of 32-bit words as the device would send it.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    // Each word takes four bytes, so three words make a 12-byte reply. The length matters to the
    // callers, since some cases send a reply shorter than its count claims.
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t i = 0;
    for (uint32_t w : words)
        StoreU32(&bytes[4 * i++], w);
    return bytes;
}

// Keeps the index handed to the callback beside the record, so tests can check that it runs on
// from 0 without gaps.
struct Storage {
    int index;
    StorageInfo info;
};

// Matches the callback type of GetStorageInfo; user must point to a vector of Storage. The record
// is copied, so the list does not depend on how long the pointer stays valid.
void CollectStorage(int index, const StorageInfo* info, void* user) {
    static_cast<std::vector<Storage>*>(user)->push_back({index, *info});
}

class Corvia20CommandsTest : public CorviaDeviceFixture {
protected:
    // Replaces the configured accounts with a single one holding the given rights mask. Callers
    // clear one bit of kAllRights, so the device still comes online and just the commands under
    // that right are refused.
    devsim::CSimDevice* StartWithRights(int type, int channels, uint32_t rights) {
        devsim::DevSimDeviceConfig config = SimConfig(type, channels);
        config.accounts = {{"admin", "s3cret", 0, rights}};
        return StartSimDevice(config);
    }

    // Passes 0xFFFF for both filters so that no storage kind is left out. What was collected is
    // returned even when the call fails, so callers have to look at ok to tell a failure from a
    // device without storage.
    std::vector<Storage> Storages(CCorvia20Device* device, bool* ok) {
        std::vector<Storage> found;
        *ok = device->GetStorageInfo(0xFFFF, 0xFFFF, &CollectStorage, &found);
        return found;
    }
};

// The SDK command of each program code, as the devices number them.
constexpr int kSdkCommandOfCode[38] = {22, 23, 14, 15, 24, 25, 20, 21, 28, 29, 16, 17, 26,
                                       27, 18, 19, 11, 12, 9,  10, 6,  7,  4,  5,  0,  1,
                                       2,  3,  37, 38, 39, 40, 32, 30, 31, 34, 35, 41};

TEST_F(Corvia20CommandsTest, PtzCodesSpeedsAndLogLinesReachTheDevice) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceNVR, 2);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);

    for (int code = 0; code < 38; ++code) {
        // Speed codes 0..4 become 1..5; anything else leaves the speed byte 0.
        const int speed = code % 8 == 5 ? 7 : code % 8 == 6 ? -1 : code % 5;
        // The third field is code + 100, from 100 to 137, which keeps it apart from the channel,
        // the speed byte and the command number, so bytes put in the wrong place show up.
        const PtzCommand command{code, speed, uint8_t(code + 100)};
        ASSERT_TRUE(device->PtzControl(1, &command, 1)) << code << " " << LastError().toStdString();
    }
    const auto log = sim->PtzLog();
    ASSERT_EQ(log.size(), 38u);
    for (int code = 0; code < 38; ++code) {
        SCOPED_TRACE(code);
        const std::vector<uint8_t>& r = log[size_t(code)];
        // The record is the channel, the preset byte, the speed byte and a flag byte, followed by
        // the command as a 32-bit word.
        ASSERT_EQ(r.size(), 8u);
        // Must stay the same formula as in the sending loop. Code 5 gives 7 and code 6 gives -1,
        // both outside the range, while code 8 gives 3.
        const int speed = code % 8 == 5 ? 7 : code % 8 == 6 ? -1 : code % 5;
        EXPECT_EQ(r[0], 1);
        EXPECT_EQ(r[1], code + 100);
        // Code 8 with speed 3 is sent as 4; codes 5 and 6, with 7 and -1, are sent as 0.
        EXPECT_EQ(r[2], speed >= 0 && speed <= 4 ? speed + 1 : 0);
        EXPECT_EQ(r[3], code == 37 ? code + 100 : 1); // click to position carries its cell as the flag
        EXPECT_EQ(int32_t(LoadU32(&r[4])), kSdkCommandOfCode[code]);
    }

    // One line per call but the stops (odd codes up to 27); presets have their own text.
    const auto lines = OperateLog();
    std::vector<QString> expected;
    // Codes 0 to 27 alternate start and stop, which leaves 14 lines, and codes 28 to 37 add one
    // each, so 38 calls give 24 lines.
    for (int code = 0; code < 38; ++code) {
        if (code <= 27 && code % 2 == 1)
            continue;
        expected.push_back(code >= 32 && code <= 34 ? "ID_string_log_preset_operate"
                                                    : "ID_string_log_ptz_operate");
    }
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i]) << i;
        EXPECT_EQ(lines[i].channel, 1);
    }
}

TEST_F(Corvia20CommandsTest, PtzFailuresSendNothingOrCarryTheDeviceCode) {
    // The account lacks just the PTZ right, so the refusal comes from the device as -214 and not
    // from a failed login.
    devsim::CSimDevice* sim = StartWithRights(kDeviceIPCamera, 1, devsim::kAllRights & ~devsim::kRightPtz);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);

    // One past 37, the last entry of the command table. The error has its own wording without a
    // return code, unlike the refusal below.
    const PtzCommand unknown{38, 2, 0};
    EXPECT_FALSE(device->PtzControl(0, &unknown, 0));
    EXPECT_EQ(LastError(), "Unknown ptz command");

    // Code 2 is even and so a start, which means its failure is logged; code 3 below is its stop.
    const PtzCommand up{2, 2, 0};
    EXPECT_FALSE(device->PtzControl(0, &up, 0));
    EXPECT_EQ(LastError(), "CORVIA_PtzControl() return code: -214");
    // A refused stop fails just the same, without a line.
    const PtzCommand stop{3, 2, 0};
    EXPECT_FALSE(device->PtzControl(0, &stop, 0));
    EXPECT_TRUE(sim->PtzLog().empty());

    // Three calls failed but two left a line. The unknown code is logged because it is not one of
    // the stops.
    const auto lines = OperateLog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "ID_string_log_ptz_operate ID_string_log_operate_failed:Unknown ptz command");
    EXPECT_EQ(lines[1].text,
              "ID_string_log_ptz_operate ID_string_log_operate_failed:CORVIA_PtzControl() return code: -214");
}

TEST_F(Corvia20CommandsTest, ClearPresetForgetsAStoredNameAndClearsOnTheDevice) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceIPCamera, 1);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    // Two rows are traps: index 16 is stored although it lies outside the valid range, and index 3
    // belongs to another device. Neither may come back as a name for this channel.
    Exec("INSERT INTO Preset (Device_ID, Channel_No, Preset_Index, Preset_Name) VALUES "
         "(1, 0, 2, 'Gate'), (1, 0, 5, 'Door'), (1, 0, 16, 'Beyond'), (2, 0, 3, 'Other device')");
    CChannel* channel = device->GetChannel(0);

    EXPECT_EQ(channel->GetPresetName(2), "Gate");
    EXPECT_EQ(channel->GetPresetName(3), "");
    EXPECT_EQ(channel->GetPresetName(-1), "");
    EXPECT_EQ(channel->GetPresetName(16), "");

    // The check for an empty log avoids calling back() on an empty vector, so a command that was
    // never sent shows as a plain mismatch.
    auto lastPtz = [&] { return sim->PtzLog().empty() ? std::vector<uint8_t>{} : sim->PtzLog().back(); };
    // Code 34 with speed code 2 and the preset's number from 1.
    const std::vector<uint8_t> clearThird = {0, 3, 3, 0, 31, 0, 0, 0};
    // Index 3 is sent as preset number 4, speed code 2 as 3, and code 34 becomes command 31 by the
    // table above, with its low byte first.
    const std::vector<uint8_t> clearFourth = {0, 4, 3, 0, 31, 0, 0, 0};

    ASSERT_TRUE(channel->ClearPreset(2)) << LastError().toStdString();
    EXPECT_EQ(lastPtz(), clearThird);
    EXPECT_EQ(channel->GetPresetName(2), "");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Preset WHERE Device_ID = 1 AND Preset_Index = 2"), 0);

    // This device has no name stored for index 3, yet the command still goes out: clearing does
    // not depend on a stored name.
    ASSERT_TRUE(channel->ClearPreset(3));
    EXPECT_EQ(lastPtz(), clearFourth);
    // Four rows were inserted and one was deleted. The other device's row at index 3 must survive,
    // so the delete has to match the device as well as the index.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Preset"), 3);

    // 16 is the first index out of range, and the stored row of that number does not make it
    // valid.
    EXPECT_FALSE(channel->ClearPreset(16));
    EXPECT_EQ(LastError(), "Preset index out of range");

    // A name the database will not forget stays, and the device is not asked.
    Exec("CREATE TRIGGER keep_presets BEFORE DELETE ON Preset BEGIN SELECT RAISE(ABORT, 'locked'); END");
    // The trigger aborts the delete. The database has to be changed before the device is asked, or
    // the preset would be gone on the camera while its name stayed in the list.
    EXPECT_FALSE(channel->ClearPreset(5));
    EXPECT_EQ(channel->GetPresetName(5), "Door");
    EXPECT_EQ(sim->PtzLog().size(), 2u);
    // The two lines belong to the two successful clears; neither the index out of range nor the
    // failed delete writes one.
    EXPECT_EQ(OperateLog().size(), 2u);
}

TEST_F(Corvia20CommandsTest, CameraStorageIsItsSdCardSlots) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceIPCamera, 1);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);

    // Reply {count, present[2], free[2], capacity[2]}; cards are named by the running index.
    struct Card {
        int id;
        QString name;
        uint32_t capacity, free;
        bool operator==(const Card&) const = default;
    };
    // An empty reply leaves the simulator's own data in place. That works just for cases placed
    // before the first one with a reply, because a stored reply stays in force for the rest of the
    // test.
    struct Case {
        const char* what;
        std::vector<uint8_t> reply; // empty: the device's own
        std::vector<Card> expected;
    };
    // The id is the slot, while the number in the name counts the cards found: a card in the
    // second slot alone has id 1 but is named #0. With both present, the words 10, 20, 30, 40 give
    // slot 0 a free size of 10 and a capacity of 30, and slot 1 get 20 and 40.
    const Case cases[] = {
        {"the first slot", {}, {{0, "ID_string_SD_card#0", 7680, 3072}}},
        {"the second slot", Words({1, 0, 1, 0, 100, 0, 900}), {{1, "ID_string_SD_card#0", 900, 100}}},
        {"both slots",
         Words({2, 1, 1, 10, 20, 30, 40}),
         {{0, "ID_string_SD_card#0", 30, 10}, {1, "ID_string_SD_card#1", 40, 20}}},
        {"a count of 0", Words({0, 1, 1, 5, 5, 9, 9}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.reply.empty())
            sim->Store().Put(CMD_GET_SD_STATE, 0, c.reply);
        bool ok = false;
        std::vector<Card> cards;
        for (const Storage& s : Storages(device, &ok)) {
            EXPECT_EQ(s.info.kind, kStorageSdCard);
            // The callback index counts reported cards, not slots, so it equals the number
            // collected so far.
            EXPECT_EQ(s.index, int(cards.size()));
            cards.push_back({s.info.id, s.info.name, s.info.capacityMB, s.info.freeMB});
        }
        ASSERT_TRUE(ok) << LastError().toStdString();
        EXPECT_TRUE(cards == c.expected);
    }

    // Starts as true so that the false checked below must have come from the call.
    bool ok = true;
    sim->InjectResult(corvia::MsgType::GetState, CMD_GET_SD_STATE, -213);
    Storages(device, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(LastError(), "SDK_GetStateInfo(CMD_GET_SD_STATE) return code -213!");
}

TEST_F(Corvia20CommandsTest, RecorderStorageListsHardDisksAndUsbDisks) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceNVR, 4);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);

    // The simulated recorder's own USB disk works, and shows so.
    {
        bool ok = false;
        const auto found = Storages(device, &ok);
        ASSERT_TRUE(ok) << LastError().toStdString();
        const auto usb = std::find_if(found.begin(), found.end(),
                                      [](const Storage& s) { return s.info.kind == kStorageUsbDisk; });
        ASSERT_NE(usb, found.end());
        EXPECT_EQ(usb->info.abnormal, 0);
        EXPECT_EQ(usb->info.capacityMB, 2000u);
    }

    // With every kind wanted and present, a recorder whose main storage is a hard disk also reports
    // that storage's figures as an unnumbered SD card.
    using Entry = std::pair<int, int>; // kind, id
    // The id -1 marks a record without a number. The figures are those of the main storage, which
    // these cases leave as the simulator has them.
    const Entry sd{kStorageSdCard, -1};
    struct Case {
        const char* what;
        std::vector<uint8_t> disks; // reply to request 74
        std::vector<uint8_t> usb;   // reply to request 84 {2}
        std::vector<Entry> expected;
    };
    // Fifteen words: the second says whether USB storage is present and the third is the count.
    // Then come four words each of status, free space and capacity, one per slot. Here slot 0 has
    // status 1, 1000 free and a capacity of 2000.
    const std::vector<uint8_t> oneUsb = Words({0, 1, 1, 1, 0, 0, 0, 1000, 0, 0, 0, 2000, 0, 0, 0});
    // The same 60-byte layout, all zero but for the fields set: byte 4 is the presence word and
    // byte 8 the count. Nine disks are claimed where the record has room for four, so the list
    // must stop at id 3.
    std::vector<uint8_t> usbNine(60, 0);
    StoreU32(&usbNine[4], 1);
    StoreU32(&usbNine[8], 9);
    // Claims two disks but leaves the presence word 0, which must win over the count.
    std::vector<uint8_t> usbAbsent(60, 0);
    StoreU32(&usbAbsent[8], 2);
    // Hard disk replies are a count followed by pairs of free space and capacity. A count of 1
    // with one pair gives id -1, while three disks are numbered from 0. A count of 9 with two
    // pairs yields two disks, so the reply's length limits the list.
    const Case cases[] = {
        {"one disk in a short reply", Words({1, 200000, 500000}), oneUsb, {{4, -1}, sd, {2, 0}}},
        {"three disks", Words({3, 10, 100, 20, 200, 30, 300}), oneUsb, {{4, 0}, {4, 1}, {4, 2}, sd, {2, 0}}},
        {"a count beyond the reply", Words({9, 1, 2, 3, 4}), oneUsb, {{4, 0}, {4, 1}, sd, {2, 0}}},
        {"no disk", Words({0, 0, 0}), oneUsb, {sd, {2, 0}}},
        {"more USB disks than slots",
         Words({1, 1, 2}),
         usbNine,
         {{4, -1}, sd, {2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {"USB not present", Words({1, 1, 2}), usbAbsent, {{4, -1}, sd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both replies are replaced in each round, so no case sees the disks of the one before.
        sim->Store().Put(CMD_GET_HARDDISK_INFO, 0, c.disks);
        sim->Store().Put(CMD_GET_STORAGE_INFO, 2, c.usb);
        bool ok = false;
        const auto found = Storages(device, &ok);
        ASSERT_TRUE(ok) << LastError().toStdString();
        std::vector<Entry> entries;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].index, int(i));
            entries.emplace_back(found[i].info.kind, found[i].info.id);
            const StorageInfo& info = found[i].info;
            // Hard disks and the SD card carry no number in their names even when several are
            // listed. USB disks count from 1, so id 0 is named usb_disk1.
            const QString name = info.kind == kStorageHardDisk ? QString("ID_string_harddisk")
                                 : info.kind == kStorageSdCard
                                     ? QString("ID_string_SD_card")
                                     : QString("ID_string_usb_disk%1").arg(info.id + 1);
            EXPECT_EQ(info.name, name);
        }
        // The order is checked too: hard disks first, then the main storage's record, then USB
        // disks.
        EXPECT_EQ(entries, c.expected);
    }

    // Field by field: a hard disk from the short reply, the main storage's figures, and a USB disk
    // whose status is 0 is abnormal.
    sim->Store().Put(CMD_GET_HARDDISK_INFO, 0, Words({1, 200000, 500000}));
    sim->Store().Put(CMD_GET_STORAGE_INFO, 2,
                     Words({0, 1, 2, 1, 0, 0, 0, 1000, 1500, 0, 0, 2000, 2500, 0, 0}));
    bool ok = false;
    auto found = Storages(device, &ok);
    // One hard disk, the main storage's record and two USB disks. The count must hold before the
    // fixed positions below are read.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].info.capacityMB, 500000u);
    EXPECT_EQ(found[0].info.freeMB, 200000u);
    EXPECT_EQ(found[1].info.capacityMB, 7680u);
    EXPECT_EQ(found[1].info.freeMB, 3072u);
    // Status 1 turns into abnormal 0 and status 0 into abnormal 1, so the flag is the reverse of
    // the status word.
    EXPECT_EQ(found[2].info.abnormal, 0);
    EXPECT_EQ(found[2].info.capacityMB, 2000u);
    EXPECT_EQ(found[2].info.freeMB, 1000u);
    EXPECT_EQ(found[3].info.abnormal, 1);
    EXPECT_EQ(found[3].info.capacityMB, 2500u);
    EXPECT_EQ(found[3].info.freeMB, 1500u);

    // Hard disks only: no SD record, no USB request.
    std::vector<Storage> disksOnly;
    // The failure is tied to this request, which the recorder needs even when hard disks alone are
    // wanted, so the first call below fails.
    sim->InjectResult(corvia::MsgType::GetState, CMD_GET_STORAGE_INFO, -213);
    EXPECT_FALSE(device->GetStorageInfo(kStorageHardDisk, kStorageSdCard, &CollectStorage, &disksOnly));
    sim->ClearInjections();
    ASSERT_TRUE(device->GetStorageInfo(kStorageHardDisk, kStorageSdCard, &CollectStorage, &disksOnly));
    // Both calls share this vector, so a size of 1 also shows that the failed call reported
    // nothing.
    ASSERT_EQ(disksOnly.size(), 1u);
    EXPECT_EQ(disksOnly[0].info.kind, kStorageHardDisk);

    // A recorder whose main storage is an SD card reports it and asks for no hard disk.
    sim->Store().Put(CMD_GET_STORAGE_INFO, 1, Words({0, 1, 1, 64, 128}));
    // A presence word of 0 takes the USB disks out, leaving the main storage as the one record.
    sim->Store().Put(CMD_GET_STORAGE_INFO, 2, Words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    found = Storages(device, &ok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].info.kind, kStorageSdCard);
    EXPECT_EQ(found[0].info.id, -1);
    EXPECT_EQ(found[0].info.capacityMB, 128u);
    // The main storage reply ends in free space and then capacity, here 64 and 128.
    EXPECT_EQ(found[0].info.freeMB, 64u);

    sim->InjectResult(corvia::MsgType::GetState, CMD_GET_HARDDISK_INFO, -213);
    // The second word is now 2 where the SD card recorder had 1. That makes the main storage a
    // hard disk, so the hard disk request goes out and meets the injected failure.
    sim->Store().Put(CMD_GET_STORAGE_INFO, 1, Words({0, 2, 1, 64, 128}));
    Storages(device, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(LastError(), "CORVIA_GetStateInfo(CMD_GET_STORAGE_INFO) return code -213!");
}

TEST_F(Corvia20CommandsTest, StorageRefusedToTheAccountSaysSoInWords) {
    // The camera and the recorder ask for storage with different requests, so the refusal is
    // checked on both.
    for (int type : {int(kDeviceIPCamera), int(kDeviceNVR)}) {
        SCOPED_TRACE(type);
        devsim::CSimDevice* sim = StartWithRights(type, 1, devsim::kAllRights & ~devsim::kRightStorage);
        CCorvia20Device* device = OnlineDevice(sim);
        ASSERT_NE(device, nullptr);
        // Without this the second round could pass on the text left by the first.
        GetLastErrorText().clear();
        bool ok = true;
        EXPECT_TRUE(Storages(device, &ok).empty());
        EXPECT_FALSE(ok);
        EXPECT_EQ(LastError(), "ID_string_dev_user_no_permit");
        // Lets go of this round's device before the next round starts another simulator.
        m_device.reset();
    }
}

TEST_F(Corvia20CommandsTest, ClockCarriesTheLocalTimeAndTheZoneIndex) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceIPCamera, 1);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    const char* saved = getenv("TZ");
    // Copied because a later setenv may invalidate the pointer from getenv. From here on that
    // pointer just tells whether TZ was set at all, since an unset variable must be unset again
    // and not made empty.
    const std::string savedTz = saved ? saved : "";

    // POSIX zone strings count westward, so CST-8 lies eight hours east of UTC. The expected
    // number is an index and not an offset: 5:30 east is 16 and three hours west is 22. An offset
    // of 8:20 has no entry and gives -1.
    struct Case {
        const char* tz;
        int zone;
    } cases[] = {{"UTC0", 0},     {"CST-8", 8},     {"IST-5:30", 16}, {"NPT-5:45", 17},
                 {"EST5EDT", 26}, {"XXX-8:20", -1}, {"XXX+3", 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        // Makes the C library read the changed variable; localtime_r is not required to do so by
        // itself.
        tzset();
        // The record holds whole seconds, so the time sent must lie between the two readings, both
        // ends included.
        const time_t before = time(nullptr);
        ASSERT_EQ(device->SyncTimeWithLocal(), 0) << LastError().toStdString();
        const time_t after = time(nullptr);
        const std::vector<uint8_t> r = sim->LastTimeRecord();
        ASSERT_EQ(r.size(), 12u);
        // Read as signed so that the -1 of an unlisted zone compares as -1.
        EXPECT_EQ(int32_t(LoadU32(&r[8])), c.zone);
        // The record's fields are the local time of the call.
        tm fields{};
        // The record has the full year in two bytes and months from 1, whereas tm counts years
        // from 1900 and months from 0.
        fields.tm_year = LoadU16(&r[0]) - 1900;
        fields.tm_mon = r[2] - 1;
        fields.tm_mday = r[3];
        fields.tm_hour = r[5];
        fields.tm_min = r[6];
        fields.tm_sec = r[7];
        // Lets mktime decide whether daylight saving time applies, which EST5EDT needs for part of
        // the year. A fixed 0 would put the result an hour off then.
        fields.tm_isdst = -1;
        const time_t sent = mktime(&fields);
        EXPECT_GE(sent, before);
        EXPECT_LE(sent, after);
        tm local{};
        localtime_r(&sent, &local);
        // Byte 4 is the weekday. It is checked against the rebuilt time because mktime ignores the
        // weekday it is given.
        EXPECT_EQ(r[4], local.tm_wday);
    }
    if (saved)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(Corvia20CommandsTest, ClockRefusedKeepsTheCodeInTheText) {
    devsim::CSimDevice* sim = StartWithRights(kDeviceIPCamera, 1, devsim::kAllRights & ~devsim::kRightConfig);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    // The device's own code is returned, not a plain true or false, with 0 meaning success.
    EXPECT_EQ(device->SyncTimeWithLocal(), -214);
    EXPECT_EQ(LastError(), "CORVIA_SetDeviceTime return code: -214\n");
    EXPECT_TRUE(sim->LastTimeRecord().empty());
}

TEST_F(Corvia20CommandsTest, ManualSnapshotOnlyOnFirmwareLaterThan131225) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceNVR, 4);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);

    // The device's 36-byte version text; a full record has no terminating zero.
    auto text = [](const std::string& s) {
        // Zero-filled, so shorter texts end in a zero. Longer ones are cut at 36 bytes: the text
        // ending in 140101xyz has 38 characters and loses its last two.
        std::vector<uint8_t> r(36, 0);
        std::copy_n(s.begin(), std::min<size_t>(s.size(), 36), r.begin());
        return r;
    };
    struct Case {
        std::vector<uint8_t> version; // empty: the request fails
        bool snapshot;
    };
    // The build must be strictly later than 131225: the same build is refused, 1312250 passes and
    // 13122 does not. A blank after the number also leads to a refusal. When the version cannot be
    // read at all, the snapshot is tried anyway.
    const Case cases[] = {
        {text("V1.0.0 Build 131225"), false},
        {text("V1.0.0 Build 131224"), false},
        {text("V1.0.0 Build 131226"), true},
        {text("V1.0.0 Build 1312250"), true},
        {text("V1.0.0 Build 13122"), false},
        {text("131226"), false}, // no blank: no build to compare
        {text("V1.0.0 Build 131225 "), false},
        {text("V1.0.0.0.0.0.0.0.0.0.0.0.0.0 131226"), true},
        {text("V1.0.0.0.0.0.0.0.0.0.0.0.0.0 140101xyz"), true}, // 36 bytes, no zero
        {text("V10.0.0.0.0.0.0.0.0.0.0.0.0.0 131225"), false},  // 36 bytes: nothing read past them
        {{}, true},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version.begin(), c.version.end()).c_str());
        sim->ClearInjections();
        if (c.version.empty())
            sim->InjectResult(corvia::MsgType::GetState, CMD_GET_VERSION_INFO, -213);
        else
            sim->Store().Put(CMD_GET_VERSION_INFO, 0, c.version);
        // Makes the check for a non-empty error speak for this call and not for an earlier
        // refusal.
        GetLastErrorText().clear();
        EXPECT_EQ(device->ManualSnapshot(2), c.snapshot);
        if (!c.snapshot)
            EXPECT_FALSE(LastError().isEmpty());
        // The simulator keeps the actions of all the cases, so the count is compared with the
        // running total and not with 0 or 1.
        size_t snapshots = 0;
        for (const auto& [command, data] : sim->Store().Actions()) {
            if (command != NET_MSG_MANUAL_SCREENSHOT_REQ)
                continue;
            ++snapshots;
            // The request body is 64 bytes, with the channel in the first and zeros in the rest.
            std::vector<uint8_t> expected(64, 0);
            expected[0] = 2;
            EXPECT_EQ(data, expected);
        }
        sent += c.snapshot;
        EXPECT_EQ(snapshots, sent);
    }

    // The last case left the version request failing. Since a failed request lets the snapshot
    // through, the version text stored next would otherwise go unread.
    sim->ClearInjections();
    sim->Store().Put(CMD_GET_VERSION_INFO, 0, text("V2 140101"));
    // The stored build is late enough, so the failure below can come just from the snapshot
    // command itself.
    sim->InjectResult(corvia::MsgType::SetState, NET_MSG_MANUAL_SCREENSHOT_REQ, -207);
    EXPECT_FALSE(device->ManualSnapshot(0));
    EXPECT_EQ(LastError(), "CORVIA_SetStateInfo(NET_MSG_MANUAL_SCREENSHOT_REQ) return code: -207");
}

TEST_F(Corvia20CommandsTest, LockRecordSendsDeviceTimesChannelAndFlag) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceNVR, 4);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    // On this date clocks in central Europe jump from 2:00 to 3:00, so the end time does not exist
    // there. A conversion that applied daylight saving time could shift one end by an hour.
    const COleDateTime from(2026, 3, 29, 1, 30, 0), to(2026, 3, 29, 2, 45, 10);

    ASSERT_TRUE(device->LockRecord(3, from, to, true)) << LastError().toStdString();
    ASSERT_TRUE(device->LockRecord(1, from, to, false));
    std::vector<std::vector<uint8_t>> locks;
    // The store holds other commands as well, so the locks are picked out by their number.
    for (const auto& [command, data] : sim->Store().Actions())
        if (command == CMD_SET_RECORD_LOCK)
            locks.push_back(data);
    ASSERT_EQ(locks.size(), 2u);
    const uint32_t fromDevice = uint32_t(OleDateTimeToTime64NoDst(from));
    const uint32_t toDevice = uint32_t(OleDateTimeToTime64NoDst(to));
    // From 1:30:00 to 2:45:10 is 75 minutes and 10 seconds, or 4510 seconds, whatever zone the
    // test runs in.
    EXPECT_EQ(toDevice - fromDevice, 75u * 60 + 10);
    // Four words: start, end, channel and the lock flag. Unlocking sends the same record with the
    // flag 0, as the second one shows.
    EXPECT_EQ(locks[0], Words({fromDevice, toDevice, 3, 1}));
    EXPECT_EQ(locks[1], Words({fromDevice, toDevice, 1, 0}));

    sim->InjectResult(corvia::MsgType::SetState, CMD_SET_RECORD_LOCK, -213);
    EXPECT_FALSE(device->LockRecord(0, from, to, true));
    EXPECT_EQ(LastError(), "CORVIA_SetStateInfo(CMD_SET_RECORD_LOCK) return code -213.");
}

TEST_F(Corvia20CommandsTest, ImageDefaultsKeyFramesAndReadings) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceIPCamera, 1);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);

    ASSERT_TRUE(device->RestoreImageDefaults(0));
    const auto actions = sim->Store().Actions();
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back().first, CMD_ZR500_SET_IMAGE_RESTORE);
    // The command carries no data, not even a channel number.
    EXPECT_TRUE(actions.back().second.empty());
    sim->InjectResult(corvia::MsgType::SetState, CMD_ZR500_SET_IMAGE_RESTORE, -3);
    EXPECT_FALSE(device->RestoreImageDefaults(0));
    EXPECT_EQ(LastError(), "CORVIA_SetStateInfo(CMD_ZR500_SET_IMAGE_RESTORE) return code: -3");

    // Success is 0 here, unlike the true returned by RestoreImageDefaults.
    EXPECT_EQ(device->ForceIFrame(0), 0);
    EXPECT_EQ(sim->KeyFrameRequests(0), 1);
    // The camera was started with one channel, so channel 5 is refused with an error code.
    EXPECT_EQ(device->ForceIFrame(5), CORVIA_ERR_INVALID_ARGUMENT);

    // Twelve bytes reach just to the end of the last 16-bit field read below, at offset 10.
    uint8_t config[12] = {};
    ASSERT_EQ(device->GetDayNightSwitchConfig(config, 3), 0);
    EXPECT_EQ(LoadU16(config), 600);
    EXPECT_EQ(LoadU16(config + 2), 1800);
    EXPECT_EQ(config[8], 3);
    EXPECT_EQ(LoadU16(config + 10), 5);

    // The light sensor is the low half of its word, the luminance the high half.
    sim->Store().Put(NET_MSG_GET_ADC_VALUE_REQ, 0, Words({0xABCD012Cu}));
    sim->Store().Put(NET_MSG_GET_LUMINANCE_REQ, 0, Words({0xFFF4ABCDu}));
    // The other half of each word is filled with ABCD, so taking the wrong half shows at once.
    // Here 0xABCD012C gives 0x012C, or 300.
    EXPECT_EQ(device->GetAdcValue(), 0x012C);
    // The value must come back unsigned, as 65524. Sign extension would make it -12, which a
    // caller could not tell from an error code.
    EXPECT_EQ(device->GetLuminance(), 0xFFF4);
    sim->InjectResult(corvia::MsgType::GetState, NET_MSG_GET_LUMINANCE_REQ, -3);
    // Errors share the return value with the reading, so a negative result is the device's code
    // and not a measurement.
    EXPECT_EQ(device->GetLuminance(), -3);
    EXPECT_EQ(LastError(), "SDK_GetStateInfo(NET_MSG_GET_LUMINANCE_REQ) return code: -3\n");
    sim->InjectResult(corvia::MsgType::GetState, NET_MSG_GET_ADC_VALUE_REQ, -213);
    EXPECT_EQ(device->GetAdcValue(), -213);
    EXPECT_EQ(LastError(), "SDK_GetStateInfo(NET_MSG_GET_ADC_VALUE_REQ) return code: -213\n");
}

} // namespace
