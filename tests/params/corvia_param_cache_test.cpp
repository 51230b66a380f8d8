// The Corvia parameter caches against the device simulator over loopback: the camera and recorder
// trees, group reads and writes with their records, firmware gates, code mapping and the rules.
#include "params/corvia20_param_cache.h"
#include "params/ipc_param_cache.h"
#include "params/nvr_param_cache.h"

#include "app/last_error.h"
#include "media/corvia_device_fixture.h"
#include "media/devices/channel.h"
#include "platform/corvia/corvia.h"
#include "platform/win/codepage.h"
#include "platform/win/ole_datetime.h"
#include "platform/win/rect.h"
#include "platform/corvia/messages.h"
#include "ui/appearance_manager.h"

#include <QDate>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>

namespace {

using Path = std::vector<std::pair<int, int>>;
using corvia::MsgType;
using corvia::RecordFunction;

// Record functions and plain commands are separate number ranges that would collide in one int.
// Adding this base keeps them apart: a value at or above 0x10000 is a record function, and
// subtracting the base gives it back, as the firmware-gate test does when it injects a result.
constexpr int kRecordBase = 0x10000;
int Rec(RecordFunction f) {
    return kRecordBase + int(f);
}

// An edit as a page makes it, by the item's kind: a text, a number typed into a range edit, an enum
// choice or a check box.
int Edit(CDeviceParamCache* cache, CParamItem* item, int value, const char* text) {
    // Only a text item looks at text, and the other kinds take value, so a case fills in the one
    // its item needs and leaves the other at 0 or "". The number for a range goes in as typed
    // text, so it passes through the cache's text parsing and not straight into the item.
    switch (item->GetKind()) {
    case kParamText:
        return cache->SetParamString(QString::fromUtf8(text), item);
    case kParamRange:
        return cache->SetParamFromText(item, QString::number(value));
    case kParamEnum:
        return cache->SetParamEnum(item, unsigned(value));
    default:
        return cache->SetParamInt(value, item);
    }
}

// Fixture for the tests below. It keeps the simulated device last started by Online and puts back
// the process-wide settings that single tests change, so the order in which the tests run does not
// matter for them.
class CorviaParamTest : public CorviaDeviceFixture {
protected:
    // The base set-up runs first; the code page is then saved before a test body can change it.
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        m_savedCodePage = g_codePage;
    }
    // Runs after a failed ASSERT as well, so a test may set g_codePage or the send mode and return
    // early without passing it on to the next test. The base class is torn down last, in the
    // reverse order of SetUp.
    void TearDown() override {
        g_codePage = m_savedCodePage;
        SetSendMode(1);
        CorviaDeviceFixture::TearDown();
    }

    // Two alarm outputs are needed because the recorder round trips edit output directory 1, the
    // second one. The default of four channels gives them the channel directories 0 to 2 that they
    // use.
    static devsim::DevSimDeviceConfig Recorder(int channels = 4) {
        devsim::DevSimDeviceConfig config = SimConfig(kDeviceNVR, channels);
        config.alarmOutputs = 2;
        return config;
    }

    // The device logged in to a simulated one; its cache holds the tree of its kind.
    CDeviceParamCache* Online(const devsim::DevSimDeviceConfig& config) {
        // Sets m_sim before the login, so it belongs to the newest simulated device. The result is
        // null when the login fails, which is why callers assert it before use. A test that calls
        // this in a loop resets m_device and stops m_server at the end of each turn.
        m_sim = StartSimDevice(config);
        CCorvia20Device* device = OnlineWithDefaultChannels(m_sim);
        return device != nullptr ? device->GetParamCache() : nullptr;
    }

    // Walks down from the root one (kind, index) step at a time, so kMain goes to channel 0 and
    // then to its stream 1. An empty path gives the root itself, and the first step that finds
    // nothing ends the walk with null.
    static CParamDir* Dir(CDeviceParamCache* cache, const Path& path) {
        CParamDir* dir = cache->GetRoot();
        for (auto [kind, index] : path) {
            dir = cache->FindSubDir(kind, dir, index);
            if (!dir)
                return nullptr;
        }
        return dir;
    }
    // Null means either that the directory is missing or that it has no such item. Tests use this
    // to check absence, so a check for presence must come before the pointer is used.
    static CParamItem* Item(CDeviceParamCache* cache, const Path& path, int id) {
        CParamDir* dir = Dir(cache, path);
        return dir ? cache->FindParam(dir, id) : nullptr;
    }

    // Needs m_sim, so it may be called only after Online. The bytes come back as a copy, so a
    // vector taken before a save still holds the old record afterwards and can be compared with
    // the new one.
    std::vector<uint8_t> Stored(int command, int key = 0) { return m_sim->Store().Stored(command, key); }

    // One edit of a group through a view cache and a save of the root: the record the device keeps
    // holds the expected bytes, and a fresh read into the device cache gives the edited value back.
    static constexpr int kToggle = -1; // a check box clicked
    // One row of a round-trip table: which item to edit, what to put in it, and which bytes must
    // then stand in which kept record. The bytes cover only the part of the record that the edit
    // should change.
    struct RoundTrip {
        Path path;
        int id;
        // The number given to Edit and expected again on the read back, or kToggle to invert
        // whatever the device holds. It is ignored for text items.
        int value;
        const char* text;
        // The store's address of the record: a plain command or Rec(...) for a record function,
        // and the key that picks one of several such records. The key can differ from the
        // directory index: the dual stream is directory 2 but its encode type is kept under key 1.
        int command, key;
        size_t offset;
        // Raw bytes in record order, numbers with the low byte first: port 6000 is 0x1770 and so
        // {0x70, 0x17}. A 0 after a text checks that the field is terminated.
        std::vector<uint8_t> bytes;
    };
    // The edit goes in through one cache and is read back through another, so a value that only
    // stayed in the view cannot pass. A failed ASSERT leaves this helper and not the calling test,
    // so the loop goes on with its next case.
    void ExpectRoundTrip(CDeviceParamCache* cache, const RoundTrip& c) {
        SCOPED_TRACE(c.id);
        // The view has its own tree but takes its values from the device cache, the way an open
        // page would work on top of it. It lives for one case only.
        CDeviceParamCache view;
        view.AttachUpstream(cache);
        CParamItem* item = Item(&view, c.path, c.id);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(view.LoadParam(item), 0) << GetLastErrorText().toStdString();
        // A toggle needs the value just loaded, so this cannot move above the load. The inverted
        // value is kept in a local because it is compared again after the read back.
        const int value = c.value == kToggle ? !item->GetIntValue() : c.value;
        // Must report a change, so a case has to use a value other than the one the device already
        // holds; an equal value would fail here and not at the bytes.
        ASSERT_EQ(Edit(&view, item, value, c.text), kParamChanged);
        ASSERT_EQ(view.SaveParamDir(view.GetRoot()), kParamChanged) << GetLastErrorText().toStdString();
        const std::vector<uint8_t> record = Stored(c.command, c.key);
        // Guards the iterator arithmetic below: with a record shorter than offset plus the
        // expected bytes, the ranges would run past its end.
        ASSERT_GE(record.size(), c.offset + c.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + long(c.offset),
                                       record.begin() + long(c.offset + c.bytes.size())),
                  c.bytes);
        // The device cache may still hold the value from the save. Invalidating the item first
        // makes the load ask the device, so the comparison tests the decoding of the record too.
        CParamItem* deviceItem = Item(cache, c.path, c.id);
        deviceItem->Invalidate();
        ASSERT_EQ(cache->LoadParam(deviceItem), 0) << GetLastErrorText().toStdString();
        if (deviceItem->GetKind() == kParamText)
            EXPECT_EQ(deviceItem->GetText(), QString::fromUtf8(c.text));
        else
            EXPECT_EQ(deviceItem->GetIntValue(), value);
    }

    // A bare pointer to the simulated device, null until Online has run. Nothing here deletes it.
    devsim::CSimDevice* m_sim = nullptr;
    UINT m_savedCodePage = 0;
};

// The empty path: Dir takes no step and returns the root.
const Path kRoot = {};
const Path kChannel = {{kParamDirChannel, 0}};
// Stream directories count from 1 while the records count from 0: the main stream is directory 1
// with key 0, the dual stream directory 2 with key 1, and the MJPEG stream directory 4 with key 2.
const Path kMain = {{kParamDirChannel, 0}, {kParamDirStream, 1}};
const Path kDual = {{kParamDirChannel, 0}, {kParamDirStream, 2}};
// The network directories are told apart by index alone: 0 Ethernet, 1 Wi-Fi, 3 FTP, 4 e-mail.
// Index 2, the 3G settings, is used only by the recorder round trips.
const Path kEthernet = {{kParamDirNetwork, 0}};
const Path kWifi = {{kParamDirNetwork, 1}};
const Path kFtp = {{kParamDirNetwork, 3}};
const Path kEmail = {{kParamDirNetwork, 4}};
const Path kInput0 = {{kParamDirAlarmInput, 0}};
const Path kMotion = {{kParamDirAlarmInput, 1}}; // after the camera's one alarm input
const Path kOutput0 = {{kParamDirAlarmOutput, 0}};

// Every item of a directory and its children, depth first.
void CollectItems(CParamDir* dir, std::vector<CParamItem*>& out) {
    // The directory keeps ownership and out gets bare pointers, so the list is usable only while
    // the tree stands. Aliases are left out, so they are not loaded or counted in addition to the
    // other items.
    for (auto& [id, item] : dir->GetItems())
        if (!item->IsAlias())
            out.push_back(item.get());
    for (auto& [key, child] : dir->GetChildren())
        CollectItems(child.get(), out);
}

// The tree is built with the device, before its channels, from the device's counts.
TEST_F(CorviaParamTest, CameraTreeFollowsTheDeviceCounts) {
    // motionIndex is the place of the motion directory, which comes straight after the alarm
    // inputs and so shows how many inputs were built. outputDirs is the number of output
    // directories expected.
    struct Case {
        int inputs, outputs, motionIndex, outputDirs;
    };
    // Two inputs take 0 and 1 and leave 2 for motion; with none, motion is at 0. Counts that are
    // too large are cut to 99: 500 inputs put motion at 99, and 300 outputs give directories 0 to
    // 98.
    const Case cases[] = {{2, 1, 2, 1}, {0, 0, 0, 0}, {500, 300, 99, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs);
        // No simulator is needed here: the tree is built from the counts in this record alone,
        // without a login.
        DeviceRecord record;
        record.info.deviceType = kDeviceIPCamera;
        record.info.capabilityFlags = 2;
        record.info.alarmInputCount = c.inputs;
        record.info.alarmOutputCount = c.outputs;
        record.info.channelCount = 1;
        record.channels.push_back(ChannelInfoRecord::Default(0));
        CCorvia20Device device(record);
        CDeviceParamCache* cache = device.GetParamCache();
        // The device type in the record decides which cache class is made; the recorder test
        // checks the other choice.
        ASSERT_NE(dynamic_cast<CIPCParamCache*>(cache), nullptr);
        // The channel points into the cache's own tree and has no directory of its own, so an edit
        // through either one is seen by both.
        EXPECT_EQ(device.GetChannel(0)->GetParamDir(), Dir(cache, kChannel));
        CParamDir* motion = Dir(cache, {{kParamDirAlarmInput, c.motionIndex}});
        ASSERT_NE(motion, nullptr);
        // Finding the area item shows that this is the motion directory and not one more plain
        // input. The next check shows that nothing follows it.
        EXPECT_NE(cache->FindParam(motion, kParamRectId), nullptr);
        EXPECT_EQ(Dir(cache, {{kParamDirAlarmInput, c.motionIndex + 1}}), nullptr);
        EXPECT_EQ(Dir(cache, {{kParamDirAlarmOutput, c.outputDirs}}), nullptr);
        // With no outputs the index would be -1, so the last directory is looked up only when
        // there is one.
        if (c.outputDirs)
            EXPECT_NE(Dir(cache, {{kParamDirAlarmOutput, c.outputDirs - 1}}), nullptr);
    }
}

TEST_F(CorviaParamTest, CameraItemsCarryTheirKindsGroupsAndFlags) {
    DeviceRecord record;
    record.info.capabilityFlags = 2;
    record.info.alarmInputCount = 1;
    record.info.alarmOutputCount = 1;
    CCorvia20Device device(record);
    CDeviceParamCache* cache = device.GetParamCache();
    struct Case {
        Path path;
        // get and set are the groups that read and write the item, and the two numbers often
        // differ. A value of -1 means there is no group on that side: item 27 can be read but not
        // written, and 166 has neither.
        int id, kind, get, set;
        uint32_t flags; // expected among the item's flags
    };
    const Case cases[] = {
        {kRoot, 1, kParamEnum, 27, 26, 0},
        {kRoot, 9, kParamDateTime, 2, 2, CParamItem::kVolatile},
        {kRoot, 27, kParamPlain, 22, -1, CParamItem::kReadOnly},
        {kRoot, 63, kParamRange, 32, 31, 0},
        {kRoot, 260, kParamRange, 42, 40, CParamItem::kReadOnly},
        {kRoot, 263, kParamRange, 42, 40, 0},
        {kEthernet, 53, kParamText, 18, 18, 0},
        {kWifi, 44, kParamText, 23, 22, 0},
        {kFtp, 247, kParamText, 25, 24, 0},
        {kEmail, 239, kParamText, 24, 23, 0},
        {kChannel, 166, kParamRange, -1, -1, CParamItem::kReadOnly},
        {kChannel, 196, kParamTable, 4, 4, 0},
        {kDual, 148, kParamRange, 39, 37, 0},
        {{{kParamDirChannel, 0}, {kParamDirStream, 4}}, 146, kParamEnum, 1, 1, 0},
        {kMotion, kParamRectId, kParamRect, 14, 14, 0},
        {kInput0, 202, kParamText, 5, 5, 0},
        {kOutput0, 201, kParamEnum, 6, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CParamItem* item = Item(cache, c.path, c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetKind(), c.kind);
        EXPECT_EQ(item->GetGetGroup(), c.get);
        EXPECT_EQ(item->GetSetGroup(), c.set);
        // Only the flags named in the case are compared. A case with 0 therefore says nothing
        // about the item's flags.
        EXPECT_EQ(item->GetFlags() & c.flags, c.flags);
    }
    // The same item id has a different choice list in each stream: seven resolutions for the dual
    // stream and twelve for the main one.
    EXPECT_EQ(Item(cache, kDual, 142)->GetKindData().entryCount, 7);
    EXPECT_EQ(Item(cache, kMain, 142)->GetKindData().entryCount, 12);
    // These ids belong to no item in these directories. The lookup gives null, which keeps
    // settings the camera lacks from showing up in its tree.
    EXPECT_EQ(Item(cache, kEmail, 227), nullptr);
    EXPECT_EQ(Item(cache, kMotion, 199), nullptr);
}

// A whole load of a fresh camera: every group answers; only the items no group fills read as
// unsupported.
TEST_F(CorviaParamTest, WholeCameraTreeLoads) {
    CDeviceParamCache* cache = Online(Camera());
    ASSERT_NE(cache, nullptr);
    std::vector<CParamItem*> items;
    CollectItems(cache->GetRoot(), items);
    // Holds ids and not items, so an id that is unsupported in several directories is counted
    // once.
    std::set<int> unsupported;
    for (CParamItem* item : items) {
        const int r = cache->LoadParam(item);
        if (r == kParamUnsupported)
            unsupported.insert(item->GetId());
        else
            EXPECT_EQ(r, 0) << item->GetId() << ": " << GetLastErrorText().toStdString();
    }
    // 166 has no group of its own; the day-and-night read (mode 0 here) fills it.
    EXPECT_EQ(unsupported, (std::set<int>{99, 102, 104, 105, 106, 107, 117, 169}));
    // Holds because the walk has loaded the day-and-night group by now; loading 166 itself would
    // not have made it valid.
    EXPECT_TRUE(Item(cache, kChannel, 166)->IsValid());
    // The values from here on are what the simulated camera starts with, so a change to its
    // defaults has to be followed here.
    EXPECT_EQ(Item(cache, kMain, 142)->GetUIntValue(), 2u);
    EXPECT_EQ(Item(cache, kMain, 147)->GetIntValue(), 25);
    EXPECT_EQ(Item(cache, kMain, 145)->GetIntValue(), 2048);
    EXPECT_EQ(Item(cache, kDual, 142)->GetUIntValue(), 6u);
    // The digit stands in a literal of its own because a hex escape takes as many hex digits as
    // follow it: written together, \xa8 and 1 would be read as one escape.
    EXPECT_EQ(Item(cache, kChannel, 113)->GetText(), QString::fromUtf8("\xe5\x8d\x97\xe9\x97\xa8"
                                                                       "1"));
    EXPECT_EQ(Item(cache, kInput0, 202)->GetText(),
              QString::fromUtf8("\xe6\x8a\xa5\xe8\xad\xa6\xe8\xbe\x93\xe5\x85\xa5"
                                "1"));
    EXPECT_EQ(Item(cache, kRoot, 101)->GetText(), "127.0.0.1");
    CParamItem* channels = Item(cache, kMotion, 178);
    ASSERT_EQ(channels->GetList().size(), 1u);
    EXPECT_TRUE(Item(cache, kEmail, 223)->IsEnabled());
}

// One edit per group through a view cache: the record the device keeps, then the value read back.
TEST_F(CorviaParamTest, CameraGroupsRoundTripTheirRecords) {
    CDeviceParamCache* cache = Online(Camera());
    ASSERT_NE(cache, nullptr);
    // The number typed and the byte kept need not agree: item 12 set to 1 is kept as 2, and so is
    // item 116. Wider numbers are stored low byte first: 8081 is 0x1f91, kept as {0x91, 0x1f}, and
    // 587 is 0x024b, kept as {0x4b, 0x02}.
    const RoundTrip cases[] = {
        {kChannel, 108, 70, "", Rec(RecordFunction::ImageQuality), 0, 1, {70}},
        {kMain, 147, 15, "", Rec(RecordFunction::StreamControl), 0, 3, {15}},
        {kDual, 142, 4, "", Rec(RecordFunction::EncodeType), 1, 2, {4}},
        {kRoot, 70, 40, "", Rec(RecordFunction::DevRecConfig), 0, 1, {40}},
        {kChannel,
         113,
         0,
         "\xe5\xa4\xa7\xe9\x97\xa8",
         Rec(RecordFunction::OSD),
         0,
         8,
         {0xe5, 0xa4, 0xa7, 0xe9, 0x97, 0xa8, 0}},
        {kEthernet, 35, 0, "127.0.0.9", Rec(RecordFunction::NetworkParam), 0, 4, {'1', '2', '7', '.'}},
        {kEthernet, 39, 6000, "", NET_MSG_GET_MULTICAST_CONFIG_REQ, 0, 16, {0x70, 0x17}},
        {kRoot, 11, 0, "Gate cam", Rec(RecordFunction::DeviceID), 0, 0, {'G', 'a', 't', 'e', ' '}},
        {kChannel, 167, 10, "", Rec(RecordFunction::DayNightMode), 0, 10, {10, 0}},
        {kMotion, 181, 60, "", Rec(RecordFunction::MotionDetect), 0, 2, {60}},
        {kMotion, 194, 9, "", Rec(RecordFunction::VMDAlarm), 0, 2, {9}},
        {kRoot, 12, 1, "", 86, 0, 0, {2, 0, 0, 0}},
        {kRoot, 14, 30, "", CMD_GET_IPC_NTP_CONFIG, 0, 4, {30, 0, 0, 0}},
        {kRoot, 66, 120, "", Rec(RecordFunction::DDNS), 0, 2, {120, 0}},
        {kEthernet, 52, 0, "user", CMD_GET_IPC_PPPOE_CONFIG, 0, 8, {'u', 's', 'e', 'r', 0}},
        {kChannel, 168, 0, "", NET_MSG_ZR500_GET_IRIS_MODE_REQ, 0, 0, {0}},
        {kChannel, 170, 1, "", Rec(RecordFunction::WDR), 0, 0, {1, 0, 0, 0}},
        {kRoot, 175, 1, "", Rec(RecordFunction::VideoOut), 0, 0, {1, 0, 0, 0}},
        {kWifi, 46, 0, "yard", Rec(RecordFunction::WIFIParam), 0, 8, {'y', 'a', 'r', 'd', 0}},
        {kEmail, 229, 587, "", NET_MSG_GET_EMAIL_CONFIG_REQ, 0, 36, {0x4b, 0x02}},
        {kFtp, 244, 2121, "", NET_MSG_GET_FTP_CONFIG_REQ, 0, 68, {0x49, 0x08}},
        {kRoot, 100, 1, "", CMD_ZR500_GET_TALK_SWITCH, 0, 0, {1}},
        {kChannel, 115, 30, "", Rec(RecordFunction::DeNoise), 0, 2, {30, 0}},
        {kChannel, 116, 1, "", Rec(RecordFunction::Flip), 0, 0, {2}},
        {kChannel, 119, 60, "", Rec(RecordFunction::ExposureControl), 0, 8, {60, 0, 0, 0}},
        {kRoot, 157, 32, "", CMD_GET_PTZ_CONFIG, 0, 12, {32, 0, 0, 0}},
        {kChannel, 173, 4, "", Rec(RecordFunction::AWB), 0, 0, {4}},
        {kChannel, 172, 2, "", NET_MSG_GET_METER_MODE_REQ, 0, 0, {2}},
        {kChannel, 174, 200, "", NET_MSG_GET_EXPOSURE_LEVEL_REQ, 0, 0, {200, 0}},
        {kChannel, 171, 1, "", NET_MSG_GET_BACKLIGHT_COMP_REQ, 0, 0, {1}},
        {kMain, 148, 30, "", Rec(RecordFunction::IFrameInterval), 0, 1, {30}},
        {kRoot, 74, 1, "", NET_MSG_GET_ONVIF_AUTH_MODE_REQ, 0, 0, {1}},
        {kRoot, 259, 10, "", NET_MSG_GET_SNAP_CONFIG_REQ, 0, 4, {10, 0, 0, 0}},
        {kChannel, 275, 20, "", NET_MSG_GET_OVERLAYOSD_CONFIG_REQ, 0, 16, {20, 0}},
        {kInput0, 179, 7, "", Rec(RecordFunction::InputAlarm), 0, 4, {7, 0}},
        {kOutput0, 201, 20, "", Rec(RecordFunction::AlarmOutput), 0, 2, {20}},
        {kRoot, 103, 7000, "", Rec(RecordFunction::ServicePort), 0, 4, {0x58, 0x1b}},
        {kRoot, 63, 8081, "", Rec(RecordFunction::HttpPort), 0, 0, {0x91, 0x1f}},
        {kRoot, 1, 0, "", 91, 0, 0, {0, 0, 0, 0}},
    };
    // The cases share one camera and one device cache, so each starts from the records the earlier
    // ones left behind. A new case must pick a value that still differs at its place in the list.
    for (const RoundTrip& c : cases)
        ExpectRoundTrip(cache, c);
}

// Older firmware: the newer commands are never sent (an injected failure would show) and their
// items are disabled; the NTP commands need a later build than the others.
TEST_F(CorviaParamTest, FirmwareGatesSendNothingAndDisable) {
    struct Gated {
        Path path;
        int id;
        int command; // get command, or record function + base
        // True for commands that only the "new" profile offers. The others are offered by "mid"
        // and "new" alike.
        bool needsNtpDate;
    };
    const Gated gated[] = {
        {kEmail, 223, NET_MSG_GET_EMAIL_CONFIG_REQ, false},
        {kFtp, 242, NET_MSG_GET_FTP_CONFIG_REQ, false},
        {kChannel, 173, Rec(RecordFunction::AWB), false},
        {kChannel, 172, NET_MSG_GET_METER_MODE_REQ, false},
        {kChannel, 174, NET_MSG_GET_EXPOSURE_LEVEL_REQ, false},
        {kChannel, 171, NET_MSG_GET_BACKLIGHT_COMP_REQ, false},
        {kMain, 148, Rec(RecordFunction::IFrameInterval), false},
        {kRoot, 74, NET_MSG_GET_ONVIF_AUTH_MODE_REQ, false},
        {kEthernet, 38, NET_MSG_GET_MULTICAST_CONFIG_REQ, false},
        {kRoot, 13, CMD_GET_IPC_NTP_CONFIG, true},
    };
    // The three profiles split the table: "old" offers none of these commands, "mid" offers those
    // without needsNtpDate, and "new" offers them all.
    for (const char* profile : {"old", "mid", "new"}) {
        SCOPED_TRACE(profile);
        CDeviceParamCache* cache = Online(Camera(profile));
        ASSERT_NE(cache, nullptr);
        const bool old = std::string(profile) == "old";
        for (const Gated& g : gated) {
            SCOPED_TRACE(g.id);
            // For "mid", item 13 is not offered since it needs the later build, while item 223 is,
            // because that profile is not "old".
            const bool offered = g.needsNtpDate ? std::string(profile) == "new" : !old;
            // The trap is set only where the command must stay unsent. If it went out after all,
            // code 7 would come back and the load below would not return 0. Values from
            // kRecordBase up are taken back to their record function first, since the simulator
            // keeps the two message types apart.
            if (!offered)
                m_sim->InjectResult(g.command >= kRecordBase ? MsgType::Record : MsgType::GetState,
                                    g.command >= kRecordBase ? g.command - kRecordBase : g.command, 7);
            CParamItem* item = Item(cache, g.path, g.id);
            ASSERT_NE(item, nullptr);
            // The load has to succeed in both cases: an item that is not offered counts as read,
            // and only its enabled state shows the difference.
            EXPECT_EQ(cache->LoadParam(item), 0) << GetLastErrorText().toStdString();
            // Offered NTP items follow the NTP switch (12); not offered, they are disabled whatever it says.
            if (!offered || !g.needsNtpDate)
                EXPECT_EQ(item->IsEnabled(), offered);
            // Cleared for each item, so a trap left from one command cannot hit a load that
            // belongs to the next.
            m_sim->ClearInjections();
        }
        // The multicast write follows the same test as its read: not sent on old firmware.
        CParamItem* address = Item(cache, kEthernet, 35);
        // Item 35 is the Ethernet address. Saving it writes its whole group, which also holds the
        // multicast settings, so the multicast record shows whether that second write was sent.
        ASSERT_EQ(cache->SetParamString(QStringLiteral("127.0.0.7"), address), kParamChanged);
        EXPECT_EQ(cache->SaveParam(address), kParamChanged) << GetLastErrorText().toStdString();
        EXPECT_EQ(Stored(NET_MSG_GET_MULTICAST_CONFIG_REQ).empty(), old);
        // Ends this profile's session before the next Online starts another simulated device:
        // first the logged-in device goes, then the server it was talking to.
        m_device.reset();
        m_server.Stop();
    }
}

// Commands older devices answer with -3 leave their items disabled and the load successful.
TEST_F(CorviaParamTest, CommandsNotOfferedDisableTheirItems) {
    CDeviceParamCache* cache = Online(Camera("old"));
    ASSERT_NE(cache, nullptr);
    for (int id : {273, 274, 275, 276}) {
        CParamItem* item = Item(cache, kChannel, id);
        // Unlike a code that makes the item unsupported, this ends as a normal load with result 0,
        // and only the enabled flag tells a page that the setting is not there.
        EXPECT_EQ(cache->LoadParam(item), 0);
        EXPECT_FALSE(item->IsEnabled()) << id;
    }
    // Day and night in automatic mode reads the luminance, which old firmware does not offer.
    CParamItem* mode = Item(cache, kChannel, 161);
    ASSERT_EQ(cache->LoadParam(mode), 0) << GetLastErrorText().toStdString();
    // Mode 3 is the automatic mode, the one in which the load goes on to ask for the luminance.
    EXPECT_EQ(mode->GetUIntValue(), 3u);
    CParamItem* sensor = Item(cache, kChannel, 166);
    // The missing luminance does not fail the mode's load: 166 becomes valid with the value 0 and
    // is disabled, so a page has something to show but nothing to edit.
    EXPECT_TRUE(sensor->IsValid());
    EXPECT_EQ(sensor->GetIntValue(), 0);
    EXPECT_FALSE(sensor->IsEnabled());
}

// Reads take a command the device or account does not offer as unsupported; writes report it as a
// failure. A silent device comes back after the network time-out with the time-out line on top.
TEST_F(CorviaParamTest, SdkCodesMapToTheModelsResults) {
    CDeviceParamCache* cache = Online(Camera());
    ASSERT_NE(cache, nullptr);
    // Shortens the wait for an answer, so that the time-out case ends well within the five seconds
    // allowed below.
    CORVIA_SetNetworkTimeout(400);
    struct Case {
        int injected;
        int read, write;
        const char* text; // the last-error text after the read
    };
    // The first two codes are the ones where reading and writing part: unsupported on a read,
    // failed on a write. Other codes, positive or negative, are plain failures, and the time-out
    // keeps a result of its own in both directions.
    const Case cases[] = {
        {CORVIA_ERR_UNSUPPORTED, kParamUnsupported, kParamFailed,
         "CORVIA_GetImageQuality return code: -213\n"},
        {CORVIA_ERR_NO_PERMISSION, kParamUnsupported, kParamFailed,
         "CORVIA_GetImageQuality return code: -214\n"},
        {5, kParamFailed, kParamFailed, "CORVIA_GetImageQuality return code: 5\n"},
        {-7, kParamFailed, kParamFailed, "CORVIA_GetImageQuality return code: -7\n"},
        {CORVIA_ERR_TIMEOUT, kParamTimeout, kParamTimeout,
         "ID_string_access_param_timeout\r\nCORVIA_GetImageQuality return code: -209\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.injected);
        m_sim->ClearInjections();
        // The injection is tied to the record function and not to a direction, so the same call
        // serves for the failing read here and the failing write further down.
        m_sim->InjectResult(MsgType::Record, int(RecordFunction::ImageQuality), c.injected);
        CParamItem* item = Item(cache, kChannel, 109);
        item->Invalidate();
        // An unsupported read takes the supported flag off the item. It is put back here, and
        // again before the second load, so that one case does not decide the result of the next.
        item->SetFlags(CParamItem::kSupported, 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(cache->LoadParam(item), c.read);
        // Bounds the wait from above: the time-out case must end by the shortened network time-out
        // and not hang.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(GetLastErrorText().toStdString(), c.text);
        // A write of the same group.
        m_sim->ClearInjections();
        item->SetFlags(CParamItem::kSupported, 0);
        // A clean read has to come first: it gives the item a value to edit and puts the failure
        // at the write alone.
        ASSERT_EQ(cache->LoadParam(item), 0);
        m_sim->InjectResult(MsgType::Record, int(RecordFunction::ImageQuality), c.injected);
        // One more than the loaded value is certain to differ from it, so the edit marks the item
        // as changed and the save has something to send.
        ASSERT_EQ(Edit(cache, item, item->GetIntValue() + 1, ""), kParamChanged);
        EXPECT_EQ(cache->SaveParam(item), c.write);
    }
    m_sim->ClearInjections();
    // A positive code from the exposure read comes with its own text, not a stale one.
    GetLastErrorText() = QStringLiteral("stale");
    // The stale text is planted just before this call. If the failure set no text of its own, the
    // comparison below would still find the old line.
    m_sim->InjectResult(MsgType::Record, int(RecordFunction::ExposureControl), 3);
    EXPECT_EQ(cache->LoadParam(Item(cache, kChannel, 118)), kParamFailed);
    EXPECT_EQ(GetLastErrorText().toStdString(), "CORVIA_GetExposureControl return code: 3\n");

    // No group, and a group index whose table entry is empty.
    EXPECT_EQ(cache->LoadParam(Item(cache, kChannel, 166)), kParamUnsupported);
    EXPECT_EQ(GetLastErrorText(), "the device not support this parameter!");
    CParamItem* orphan = cache->GetRoot()->AddPlainItem(9999);
    // Gives the item a group number like any other, but one with no functions behind it. The load
    // has to see the empty table entry and refuse, not call through it.
    orphan->SetGroups(8, 8);
    EXPECT_EQ(cache->LoadParam(orphan), kParamUnsupported);
}

// The first failing call of a group ends it with its own code and text.
TEST_F(CorviaParamTest, FirstFailingCallEndsTheGroup) {
    CDeviceParamCache* cache = Online(Camera());
    ASSERT_NE(cache, nullptr);
    // This mode lasts to the end of the test; TearDown sets it back to 1.
    SetSendMode(0);
    struct Case {
        Path path;
        int id;
        RecordFunction failing;
        int later; // an item the group's later call would fill
        const char* text;
    };
    // In each row the named call fails and an item that the group fills afterwards must stay
    // untouched. For the main stream a failed EncodeType read leaves the resolution, 142, invalid.
    const Case cases[] = {
        {kMain, 147, RecordFunction::EncodeType, 142, "SDK_GetEncodeType() return code: -7\n"},
        {kEthernet, 35, RecordFunction::NetworkParam, 38, "CORVIA_GetNetworkParam return code: -7\n"},
        {kMotion, 181, RecordFunction::MotionDetect, 179, "CORVIA_GetMotionDetect return code: -7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        m_sim->ClearInjections();
        m_sim->InjectResult(MsgType::Record, int(c.failing), -7);
        EXPECT_EQ(cache->LoadParam(Item(cache, c.path, c.id)), kParamFailed);
        EXPECT_EQ(GetLastErrorText().toStdString(), c.text);
        // Means something only because the item has not been loaded since Online. A successful
        // load of the same group earlier in this test would leave it valid.
        EXPECT_FALSE(Item(cache, c.path, c.later)->IsValid());
    }
    // A failed alarm read stores nothing, the interval included.
    m_sim->ClearInjections();
    m_sim->InjectResult(MsgType::Record, int(RecordFunction::VMDAlarm), -7);
    EXPECT_EQ(cache->LoadParam(Item(cache, kMotion, 181)), kParamFailed);
    // The motion record is read before the alarm record, and what it gave stays in the items
    // although the group as a whole failed. Only the values from the failed second call are
    // missing.
    EXPECT_TRUE(Item(cache, kMotion, 181)->IsValid());
    EXPECT_FALSE(Item(cache, kMotion, 194)->IsValid());
}

// Texts go whole into their fields in the record's code page or not at all.
TEST_F(CorviaParamTest, TextsThatDoNotFitAreRefusedUncut) {
    CDeviceParamCache* cache = Online(Camera());
    ASSERT_NE(cache, nullptr);
    // Eleven characters of three UTF-8 bytes each, 33 bytes in all; the first six make 18.
    const QString eleven =
        QString::fromUtf8("\xe5\x8d\x97\xe9\x97\xa8\xe5\x8d\x97\xe9\x97\xa8\xe5\x8d\x97\xe9\x97\xa8"
                          "\xe5\x8d\x97\xe9\x97\xa8\xe5\x8d\x97\xe9\x97\xa8\xe5\x8d\x97");
    struct Case {
        UINT codePage;
        Path path;
        int id;
        QString text;
        int command;
        size_t offset;
        bool fits;
    };
    const Case cases[] = {
        // The OSD name is UTF-8 in a char[16]: 15 bytes fit, six CJK characters (18 bytes) do not.
        {65001, kChannel, 113, QStringLiteral("ABCDEFGHIJKLMNO"), Rec(RecordFunction::OSD), 8, true},
        {65001, kChannel, 113, eleven.left(6), Rec(RecordFunction::OSD), 8, false},
        // The Wi-Fi name is in the program's code page in a char[32]: eleven CJK characters take 33
        // bytes in UTF-8 and 22 in code page 936.
        {65001, kWifi, 46, eleven, Rec(RecordFunction::WIFIParam), 8, false},
        {936, kWifi, 46, eleven, Rec(RecordFunction::WIFIParam), 8, true},
        // The NTP server: the item allows 64 characters, the field 31 bytes.
        {65001, kRoot, 13, QString(40, QLatin1Char('n')), CMD_GET_IPC_NTP_CONFIG, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Changes the program's code page for this case. The Wi-Fi name is encoded with it, while
        // the OSD name stays UTF-8. TearDown restores it.
        g_codePage = c.codePage;
        CParamItem* item = Item(cache, c.path, c.id);
        ASSERT_EQ(cache->LoadParam(item), 0);
        const std::vector<uint8_t> before = Stored(c.command);
        // Setting the text succeeds even when it will not fit. The cache only knows the item's own
        // limit, such as 64 characters for the NTP server; the field's size in bytes counts first
        // at the save.
        ASSERT_EQ(cache->SetParamString(c.text, item), kParamChanged);
        const int r = cache->SaveParam(item);
        if (c.fits) {
            EXPECT_EQ(r, kParamChanged) << GetLastErrorText().toStdString();
            const std::string expected = UnicodeToCodePage(c.codePage, c.text);
            const std::vector<uint8_t> record = Stored(c.command);
            // Reads the field as a C string from its offset, so the comparison covers the
            // terminator as well as the text.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + c.offset)), expected);
        } else {
            EXPECT_EQ(r, kParamFailed);
            EXPECT_TRUE(GetLastErrorText().contains(QStringLiteral("too long")))
                << GetLastErrorText().toStdString();
            EXPECT_EQ(Stored(c.command), before) << "nothing sent";
            EXPECT_TRUE(item->IsDirty()) << "kept for the user to shorten";
        }
        // A refused text is still in the item and marked as changed. Dropping it makes the next
        // case load the device's record and start from that.
        item->Invalidate();
    }
}

// The alarm record has four record-channel slots and two alarm-output slots; an entry beyond them is
// refused, never written over the neighbouring bytes.
TEST_F(CorviaParamTest, AlarmLinkageListsStayInsideTheRecord) {
    CDeviceParamCache* cache = Online(Camera());
    ASSERT_NE(cache, nullptr);
    struct Case {
        std::vector<int> channels, outputs;
        bool sent;
        std::vector<uint8_t> slots; // +168 .. +173
    };
    // The camera's record has one flag byte per channel and per output, set at the position of the
    // number: channels 1 and 3 give 0 1 0 1, and output 1 gives 0 1. Channel 4 and output 2 are
    // the first numbers past their slots.
    const Case cases[] = {
        {{1, 3}, {1}, true, {0, 1, 0, 1, 0, 1}},
        {{0, 3}, {0, 1}, true, {1, 0, 0, 1, 1, 1}},
        {{4}, {}, false, {}},
        {{}, {2}, false, {}},
        {{16}, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.channels) + testing::PrintToString(c.outputs));
        CParamItem* channels = Item(cache, kMotion, 178);
        CParamItem* outputs = Item(cache, kMotion, 183);
        // Drops the lists of the case before, which after a refusal were never sent, so the load
        // below fetches the record the device really holds.
        channels->Invalidate();
        ASSERT_EQ(cache->LoadParam(channels), 0);
        const std::vector<uint8_t> before = Stored(Rec(RecordFunction::VMDAlarm));
        channels->BeginList();
        for (int v : c.channels)
            channels->AppendListValue(VARIANT(int64_t(v), VT_INT));
        outputs->BeginList();
        for (int v : c.outputs)
            outputs->AppendListValue(VARIANT(int64_t(v), VT_INT));
        channels->SetFlags(CParamItem::kDirty, 0);
        // Both lists sit in the same alarm record, so one save through the channel item writes the
        // outputs too. That is why a wrong output number alone makes this save fail.
        const int r = cache->SaveParam(channels);
        const std::vector<uint8_t> record = Stored(Rec(RecordFunction::VMDAlarm));
        if (c.sent) {
            EXPECT_EQ(r, kParamChanged) << GetLastErrorText().toStdString();
            // Asserted before the slices, since they reach up to byte 174.
            ASSERT_EQ(record.size(), 184u);
            EXPECT_EQ(std::vector<uint8_t>(record.begin() + 168, record.begin() + 174), c.slots);
            EXPECT_EQ(record[174], 1) << "the report flag is untouched";
        } else {
            EXPECT_EQ(r, kParamFailed);
            EXPECT_EQ(record, before);
        }
    }
}

// The rules need no connection: the governing item is set, then ApplyParamRules is called on the
// item that depends on it. Setting the first item alone does not adjust the other, so the order of
// the two steps matters.
TEST_F(CorviaParamTest, CameraRules) {
    DeviceRecord record;
    record.info.capabilityFlags = 2;
    record.info.model = QStringLiteral("ZR500");
    CCorvia20Device zr500(record);
    record.info.model = QStringLiteral("IPC");
    CCorvia20Device ipc(record);
    CDeviceParamCache* cache = ipc.GetParamCache();

    // The dual stream offers the resolutions from the main stream's position, at most from "576p".
    CParamItem* main = Item(cache, kMain, 142);
    CParamItem* dual = Item(cache, kDual, 142);
    // The two values set before the rule runs, then the number of choices left for the dual stream
    // and its value afterwards.
    struct Resolution {
        unsigned main, dual;
        int choices;
        unsigned dualAfter;
    };
    // With the main stream at 1 the dual stream has seven choices and keeps 11. At 6 only three
    // are left, 12 is not among them, and the value becomes 6. At 4 there are two, and 4 is one of
    // them, so it stays.
    for (const Resolution& r : {Resolution{1, 11, 7, 11}, Resolution{6, 12, 3, 6}, Resolution{4, 4, 2, 4}}) {
        SCOPED_TRACE(r.main);
        dual->SetEnumValue(r.dual);
        main->SetEnumValue(r.main);
        cache->ApplyParamRules(dual);
        EXPECT_EQ(dual->GetKindData().entryCount, r.choices);
        EXPECT_EQ(dual->GetUIntValue(), r.dualAfter);
    }

    // Zones and switch time only in the light-sensor and automatic modes.
    CParamItem* mode = Item(cache, kChannel, 161);
    // Nothing has been loaded from a device here, so the items are first given a value for the
    // rule to work on.
    for (int id : {162, 163, 164, 165, 167})
        Item(cache, kChannel, id)->SetIntValue(600);
    for (unsigned m : {0u, 1u, 2u, 3u}) {
        mode->SetEnumValue(m);
        for (int id : {162, 163, 164, 165, 167}) {
            CParamItem* item = Item(cache, kChannel, id);
            cache->ApplyParamRules(item);
            EXPECT_EQ(item->IsEnabled(), m == 0 || m == 3) << id << " in mode " << m;
        }
    }

    // Video output: CVBS offers two modes, HDMI four (three from 480p on a ZR500); each type
    // brings back the mode last shown for it.
    for (CCorvia20Device* device : {&ipc, &zr500}) {
        CDeviceParamCache* c = device->GetParamCache();
        CParamItem* type = Item(c, kRoot, 175);
        CParamItem* vmode = Item(c, kRoot, 176);
        // Traced through: type 0 gets mode 1; type 1 then shows mode 2 and is set to 3; going back
        // to type 0 brings back 1, and type 1 again brings back 3. The rule has to run after each
        // change of type, since that is when the list and the mode are switched.
        type->SetEnumValue(0);
        vmode->SetEnumValue(1);
        type->SetEnumValue(1);
        c->ApplyParamRules(vmode);
        const bool zr = device == &zr500;
        // The count differs by model alone, as the two devices are built from the same record
        // apart from the model name. The three entries of the ZR500 still include mode 3, which is
        // set next.
        EXPECT_EQ(vmode->GetKindData().entryCount, zr ? 3 : 4);
        EXPECT_EQ(vmode->GetUIntValue(), 2u);
        vmode->SetEnumValue(3);
        type->SetEnumValue(0);
        c->ApplyParamRules(vmode);
        EXPECT_EQ(vmode->GetKindData().entryCount, 2);
        EXPECT_EQ(vmode->GetUIntValue(), 1u);
        type->SetEnumValue(1);
        c->ApplyParamRules(vmode);
        EXPECT_EQ(vmode->GetUIntValue(), 3u);
    }
}

TEST_F(CorviaParamTest, RecorderTreeShape) {
    // Zero channels checks that the parts that do not depend on the channels are still built, and
    // that counts taken from the channels hold at the bottom end.
    for (int channels : {0, 8}) {
        SCOPED_TRACE(channels);
        DeviceRecord record;
        record.info.deviceType = kDeviceNVR;
        record.info.capabilityFlags = 8;
        record.info.channelCount = channels;
        record.info.alarmOutputCount = 2;
        for (int i = 0; i < channels; ++i)
            record.channels.push_back(ChannelInfoRecord::Default(i));
        CCorvia20Device device(record);
        CDeviceParamCache* cache = device.GetParamCache();
        ASSERT_NE(dynamic_cast<CNvrParamCache*>(cache), nullptr);
        // The record sets no number of alarm inputs, yet directories 0 to 10 are there: the
        // recorder's tree has a fixed eleven.
        for (int i = 0; i < 11; ++i)
            EXPECT_NE(Dir(cache, {{kParamDirAlarmInput, i}}), nullptr) << i;
        EXPECT_EQ(Dir(cache, {{kParamDirAlarmInput, 11}}), nullptr);
        // Inputs 8 and 9 lie on the two sides of a border: the same two items can be edited in the
        // one and only read in the other.
        for (int id : {177, 199}) {
            EXPECT_TRUE(Item(cache, {{kParamDirAlarmInput, 9}}, id)->IsReadOnly());
            EXPECT_FALSE(Item(cache, {{kParamDirAlarmInput, 8}}, id)->IsReadOnly());
        }
        // Item 76 has an entry per channel, and item 84 has one more than that, so it still offers
        // one choice when there are no channels. Item 212 has 13 entries in both cases.
        EXPECT_EQ(Item(cache, kRoot, 76)->GetKindData().entryCount, channels);
        EXPECT_EQ(Item(cache, kRoot, 84)->GetKindData().entryCount, channels + 1);
        EXPECT_EQ(Item(cache, kRoot, 212)->GetKindData().entryCount, 13);
        // Directory 7 is the last of eight channels and does not exist when there are none, so
        // these checks run only in the second turn.
        if (channels) {
            EXPECT_NE(Dir(cache, {{kParamDirChannel, 7}, {kParamDirDetection, 1}}), nullptr);
            // The video-loss directory shares its kind with the motion one but lacks item 182.
            EXPECT_EQ(Item(cache, {{kParamDirChannel, 7}, {kParamDirDetection, 1}}, 182), nullptr);
            EXPECT_EQ(device.GetChannel(7)->GetParamDir(), Dir(cache, {{kParamDirChannel, 7}}));
        }
        // The disk-alarm and OSD directories do not depend on the channels, so both must be there
        // in both turns.
        EXPECT_NE(Dir(cache, {{kParamDirDiskAlarm, 12}}), nullptr);
        EXPECT_NE(Dir(cache, {{kParamDirOsd3, 2}}), nullptr);
    }
}

TEST_F(CorviaParamTest, RecorderRules) {
    DeviceRecord record;
    record.info.deviceType = kDeviceNVR;
    record.info.capabilityFlags = 8;
    record.info.channelCount = 2;
    record.channels = {ChannelInfoRecord::Default(0), ChannelInfoRecord::Default(1)};
    CCorvia20Device device(record);
    CDeviceParamCache* cache = device.GetParamCache();
    CParamItem* adjust = Item(cache, kRoot, 5);
    CParamItem* time = Item(cache, kRoot, 9);
    adjust->SetEnumValue(0);
    time->SetDateTimeValue(COleDateTime(2026, 12, 15, 8, 0, 0).m_dt);
    // Disabled by hand first, so that the check below passes only if the rule itself turns the
    // item on.
    time->SetEnabled(false);
    cache->ApplyParamRules(time);
    EXPECT_TRUE(time->IsEnabled());

    CParamItem* layout = Item(cache, kRoot, 75);
    // Gives the three layout items a value before the loop, each through the setter of its kind: a
    // choice, a number and a table cell.
    Item(cache, kRoot, 76)->SetEnumValue(1);
    Item(cache, kRoot, 77)->SetIntValue(10);
    Item(cache, kRoot, 78)->StoreCellUInt(0, 1);
    // The layout value picks which one of the three items can be edited: 0 the table 78, 1 the
    // choice 76, 2 the number 77. The other two must be disabled each time.
    for (unsigned value : {0u, 1u, 2u}) {
        layout->SetEnumValue(value);
        for (int id : {76, 77, 78}) {
            CParamItem* item = Item(cache, kRoot, id);
            cache->ApplyParamRules(item);
            const bool expected =
                (id == 76 && value == 1) || (id == 77 && value == 2) || (id == 78 && value == 0);
            EXPECT_EQ(item->IsEnabled(), expected) << id << " at layout " << value;
        }
    }

    CParamItem* talkback = Item(cache, kRoot, 100);
    CParamItem* sub = Item(cache, kRoot, 84);
    // The starting value of 1 is there to be lost: turning talkback on changes it to 255 and
    // disables the item. Turning talkback off enables the item again but does not bring the 1
    // back, so 255 is expected in both checks.
    sub->SetEnumValue(1);
    talkback->SetPlainValue(1);
    cache->ApplyParamRules(sub);
    EXPECT_EQ(sub->GetUIntValue(), 255u);
    EXPECT_FALSE(sub->IsEnabled());
    talkback->SetPlainValue(0);
    cache->ApplyParamRules(sub);
    EXPECT_TRUE(sub->IsEnabled());
    EXPECT_EQ(sub->GetUIntValue(), 255u);
}

// A recorder's groups against the simulator: one edit per group, the kept record, the value read back.
TEST_F(CorviaParamTest, RecorderGroupsRoundTripTheirRecords) {
    CDeviceParamCache* cache = Online(Recorder());
    ASSERT_NE(cache, nullptr);
    // A channel's detection directories: index 0 is motion, index 1 is video loss.
    const Path motion1 = {{kParamDirChannel, 1}, {kParamDirDetection, 0}};
    const Path lost0 = {{kParamDirChannel, 0}, {kParamDirDetection, 1}};
    // The key is mostly the directory's own index, and several records repeat it in their first
    // bytes: log type 3 set to 18 is kept as {3, 0, 18}. Item 49 set to 4 is kept as 3, and port
    // 9000, 0x2328, as {0x28, 0x23}. For a toggle the bytes show the state after the click, so
    // they rest on the simulator's starting value.
    const RoundTrip cases[] = {
        {motion1, 179, 12, "", CMD_GET_DEV_MOTION_ALARM, 1, 4, {12, 0}},
        {lost0, 187, kToggle, "", CMD_GET_DEV_VIDEO_LOST_ALARM, 0, 174, {0}},
        {{{kParamDirSystemAlarm, 1}}, 187, kToggle, "", CMD_GET_DEVICE_ALARM_CONFIG, 1, 0, {1, 0, 0}},
        {{{kParamDirDiskAlarm, 12}}, 184, kToggle, "", CMD_GET_DEVICE_ALARM_CONFIG, 12, 0, {12, 0, 1}},
        {{{kParamDirLogType, 3}}, 89, 18, "", CMD_GET_DISK_LOG_CONFIG, 3, 0, {3, 0, 18}},
        {kEthernet, 35, 0, "127.0.0.30", CMD_GET_NET_CONFIG, 0, 4, {'1', '2', '7'}},
        {kEthernet, 53, 0, "pw", CMD_GET_NET_CONFIG, 0, 116, {'p', 'w', 0}},
        {kWifi, 49, 4, "", CMD_GET_WIFI_PARAM_CONFIG, 0, 3, {3}},
        {{{kParamDirNetwork, 2}}, 54, 0, "apn", CMD_GET_3G_NETWORK_CONFIG, 0, 4, {'a', 'p', 'n', 0}},
        {{{kParamDirChannel, 2}}, 204, kToggle, "", 76, 2, 0, {2, 1, 0}},
        {{{kParamDirOsd3, 2}}, 137, 44, "", 43, 0, 4, {44, 0}},
        {kRoot, 3, 2, "", 80, 0, 0, {2, 0, 0, 0}},
        {kRoot, 85, 512, "", CMD_GET_BACKUP_FILE_CONFIG, 0, 0, {0, 2, 0, 0}},
        {kRoot, 71, 20, "", 67, 0, 0, {20}},
        {kRoot, 29, 1, "", CMD_GET_NET_LINK_MODE, 0, 0, {1}},
        {kRoot, 61, 9000, "", Rec(RecordFunction::ServicePort), 0, 8, {0x28, 0x23}},
        {{{kParamDirAlarmInput, 3}}, 180, 30, "", Rec(RecordFunction::InputAlarm), 3, 6, {30, 0}},
        {{{kParamDirAlarmOutput, 1}}, 200, 1, "", Rec(RecordFunction::AlarmOutput), 1, 3, {1}},
    };
    for (const RoundTrip& c : cases)
        ExpectRoundTrip(cache, c);
}

TEST_F(CorviaParamTest, RecorderAlarmRecordNamesChannelsPlusOne) {
    CDeviceParamCache* cache = Online(Recorder());
    ASSERT_NE(cache, nullptr);
    const Path motion = {{kParamDirChannel, 0}, {kParamDirDetection, 0}};
    CParamItem* channels = Item(cache, motion, 178);
    ASSERT_EQ(cache->LoadParam(channels), 0);
    // The recorder lists channels by number and does not set flags by position as the camera does:
    // 1 and 3 are kept as 2 and 4, and the unused slots as 0. The added one is what lets channel 0
    // be told from an empty slot.
    channels->BeginList();
    for (int v : {1, 3})
        channels->AppendListValue(VARIANT(int64_t(v), VT_INT));
    channels->SetFlags(CParamItem::kDirty, 0);
    ASSERT_EQ(cache->SaveParam(channels), kParamChanged) << GetLastErrorText().toStdString();
    const std::vector<uint8_t> record = Stored(CMD_GET_DEV_MOTION_ALARM, 0);
    ASSERT_EQ(record.size(), 184u);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 168, record.begin() + 172),
              (std::vector<uint8_t>{2, 4, 0, 0}));
    // The list must come back from the device, so that the subtraction of one on reading is tested
    // as well as the addition on writing.
    channels->Invalidate();
    ASSERT_EQ(cache->LoadParam(channels), 0);
    ASSERT_EQ(channels->GetList().size(), 2u);
    // -1 is no channel number, so a call that fills nothing in shows up in the comparisons.
    int first = -1, second = -1;
    channels->GetListInt(0, &first);
    channels->GetListInt(1, &second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3);

    // The record's four slots: a fifth channel is refused, never dropped.
    const std::vector<uint8_t> before = Stored(CMD_GET_DEV_MOTION_ALARM, 0);
    // Here the number of entries is the limit and not their values: the recorder of this test has
    // four channels and the record four slots, and the fifth entry makes the save fail with
    // nothing sent.
    channels->BeginList();
    for (int v : {0, 1, 2, 3, 4})
        channels->AppendListValue(VARIANT(int64_t(v), VT_INT));
    EXPECT_EQ(cache->SaveParam(channels), kParamFailed);
    EXPECT_TRUE(GetLastErrorText().contains(QStringLiteral("at most 4 entries")))
        << GetLastErrorText().toStdString();
    EXPECT_EQ(Stored(CMD_GET_DEV_MOTION_ALARM, 0), before);

    // Items no group fills read as unsupported, so nothing unsent is reported as saved.
    for (int id : {72, 99, 102, 106}) {
        CParamItem* item = Item(cache, kRoot, id);
        EXPECT_EQ(cache->LoadParam(item), kParamUnsupported) << id;
        EXPECT_FALSE(item->IsSupported());
    }
}

TEST_F(CorviaParamTest, RecorderSerialNumberMustBeSeventeenDigits) {
    struct Case {
        const char* serial;
        int result;
    };
    // One good serial, one with 16 digits, and one of the right length that ends in a letter, so
    // length and content are tested apart.
    const Case cases[] = {
        {"20261214000000001", 0}, {"2026121400000001", kParamFailed}, {"2026121400000000A", kParamFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        // The serial is fixed when the simulated device starts, so each case needs a device and a
        // login of its own.
        devsim::DevSimDeviceConfig config = Recorder(1);
        config.serial = c.serial;
        CDeviceParamCache* cache = Online(config);
        ASSERT_NE(cache, nullptr);
        CParamItem* serial = Item(cache, kRoot, 10);
        EXPECT_EQ(cache->LoadParam(serial), c.result);
        if (c.result == 0)
            EXPECT_EQ(serial->GetText(), c.serial);
        else
            EXPECT_EQ(GetLastErrorText().toStdString(),
                      "SDK_GetStateInfo(CMD_GET_DEV_SERIALNO) return code: -215\n");
        // Closes the session and the server, as the next case starts both again.
        m_device.reset();
        m_server.Stop();
    }
}

// Writes the camera's groups refuse before anything is sent: overlapping or inverted day and night
// zones, and an FTP password whose confirmation differs.
TEST_F(CorviaParamTest, ValidationsRefuseWritesBeforeSending) {
    CDeviceParamCache* cache = Online(Camera());
    ASSERT_NE(cache, nullptr);
    struct Case {
        Path path;
        std::vector<std::pair<int, int>> values; // id, value (texts: a value n becomes "pwn")
        int command;
        const char* key; // the refusal's text, or null when the write goes through
    };
    // Day 600 to 1800 and night 1700 to 2300 overlap, since 1700 comes before 1800. A day from
    // 1800 to 600 ends before it begins. Moving the night's start to 1900 clears the overlap. The
    // FTP rows compare "pw1" with "pw2", then "pw3" with itself.
    const Case cases[] = {
        {kChannel,
         {{162, 600}, {163, 1800}, {164, 1700}, {165, 2300}},
         Rec(RecordFunction::DayNightMode),
         "ID_string_day_night_zone_overlap"},
        {kChannel,
         {{162, 1800}, {163, 600}, {164, 0}, {165, 100}},
         Rec(RecordFunction::DayNightMode),
         "ID_string_max_less_than_min"},
        {kChannel,
         {{162, 600}, {163, 1800}, {164, 1900}, {165, 2300}},
         Rec(RecordFunction::DayNightMode),
         nullptr},
        {kFtp, {{246, 1}, {247, 2}}, NET_MSG_GET_FTP_CONFIG_REQ, "ID_string_confirm_pwd_not_match"},
        {kFtp, {{246, 3}, {247, 3}}, NET_MSG_GET_FTP_CONFIG_REQ, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.front().second);
        // A new view for each case, so the edits of a refused case are not waiting in it when the
        // next one saves.
        CDeviceParamCache view;
        view.AttachUpstream(cache);
        for (auto [id, value] : c.values) {
            CParamItem* item = Item(&view, c.path, id);
            ASSERT_NE(item, nullptr);
            const std::string text = "pw" + std::to_string(value);
            // Asks only that the edit did not fail. A value that happens to equal the present one
            // gives no change, and that is fine here because the case is about the save.
            ASSERT_FALSE(ParamFailed(Edit(&view, item, value, text.c_str())));
        }
        const std::vector<uint8_t> before = Stored(c.command);
        const int r = view.SaveParamDir(view.GetRoot());
        if (c.key) {
            EXPECT_EQ(r, kParamFailed);
            EXPECT_EQ(GetLastErrorText(), AppText(c.key));
            EXPECT_EQ(Stored(c.command), before) << "nothing sent";
        } else {
            EXPECT_EQ(r, kParamChanged) << GetLastErrorText().toStdString();
        }
    }
    // The zones went out as sent: day 600..1800, night 1900..2300.
    const std::vector<uint8_t> zones = Stored(Rec(RecordFunction::DayNightMode));
    ASSERT_GE(zones.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(zones.begin(), zones.begin() + 8),
              (std::vector<uint8_t>{0x58, 0x02, 0x08, 0x07, 0x6c, 0x07, 0xfc, 0x08}));
}

// The motion area travels as percentages of the picture; the MJPEG stream's write carries only its
// resolution, frame rate and quality.
TEST_F(CorviaParamTest, MotionAreaAndMjpegStreamRecords) {
    CDeviceParamCache* cache = Online(Camera());
    ASSERT_NE(cache, nullptr);
    CParamItem* area = Item(cache, kMotion, kParamRectId);
    ASSERT_EQ(cache->LoadParam(area), 0) << GetLastErrorText().toStdString();
    // The area is measured on a picture of 19200 by 10800 units. Left 1920 and top 1080 are 10
    // percent; the width is 9600 - 1920 = 7680 and the height 5400 - 1080 = 4320, each 40 percent.
    ASSERT_EQ(area->StoreRectValue(RECT{1920, 1080, 9600, 5400}), kParamChanged);
    ASSERT_EQ(cache->SaveParam(area), kParamChanged) << GetLastErrorText().toStdString();
    const std::vector<uint8_t> detect = Stored(Rec(RecordFunction::MotionDetect));
    ASSERT_EQ(detect.size(), 20u);
    // Four floats follow a 4-byte head: left, top, width and height, so the last two are sizes and
    // not the right and bottom edges. memcpy reads them from a byte buffer without assuming
    // alignment.
    for (int i = 0; i < 4; ++i) {
        float percent = 0;
        memcpy(&percent, detect.data() + 4 + 4 * i, 4);
        EXPECT_FLOAT_EQ(percent, i < 2 ? 10.0f : 40.0f) << i;
    }
    area->Invalidate();
    ASSERT_EQ(cache->LoadParam(area), 0);
    // The percentages are turned back into units without loss here, so the rectangle must match
    // exactly.
    EXPECT_TRUE(CRect(area->GetRect()) == CRect(1920, 1080, 9600, 5400));

    const Path mjpeg = {{kParamDirChannel, 0}, {kParamDirStream, 4}};
    CParamItem* rate = Item(cache, mjpeg, 147);
    ASSERT_EQ(cache->LoadParam(rate), 0) << GetLastErrorText().toStdString();
    ASSERT_EQ(Edit(cache, rate, 12, ""), kParamChanged);
    ASSERT_EQ(cache->SaveParam(rate), kParamChanged) << GetLastErrorText().toStdString();
    // Stream directory 4 is kept under key 2, and the first byte of the record repeats that
    // number. The unused fields must be 0, not values left from another stream.
    const std::vector<uint8_t> control = Stored(Rec(RecordFunction::StreamControl), 2);
    ASSERT_EQ(control.size(), 8u);
    EXPECT_EQ(control[0], 2);
    EXPECT_EQ(control[1], 0) << "no bit-rate type";
    EXPECT_EQ(control[3], 12);
    EXPECT_EQ(std::vector<uint8_t>(control.begin() + 4, control.end()), (std::vector<uint8_t>{0, 0, 0, 0}))
        << "no bit rate";
    const std::vector<uint8_t> encode = Stored(Rec(RecordFunction::EncodeType), 2);
    ASSERT_GE(encode.size(), 2u);
    EXPECT_EQ(encode[1], 2);
}

// Recorder groups beyond the plain round trips: a preview OSD directory asks without an input record,
// and the daylight-saving dates travel as month, day, hour and minute of this local year.
TEST_F(CorviaParamTest, RecorderPreviewOsdAndDaylightSavingDates) {
    // Saved before it is changed. A variable that was not set comes back as a null array, which
    // the end of the test uses to tell it from an empty one.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // The C library takes up a changed TZ only when told to, so this must follow the change and
    // come before dates are converted.
    tzset();
    CDeviceParamCache* cache = Online(Recorder());
    ASSERT_NE(cache, nullptr);
    // Logging starts before the load, so the request of interest is the last one in the list.
    m_sim->LogParamRequests(true);
    CParamItem* shown = Item(cache, {{kParamDirOsd3, 3}}, 136);
    ASSERT_EQ(cache->LoadParam(shown), 0) << GetLastErrorText().toStdString();
    const auto requests = m_sim->ParamRequests();
    ASSERT_FALSE(requests.empty());
    // Directory 3 is read with command 45 and no input bytes, whereas directory 2 in the round
    // trips has its record under command 43.
    EXPECT_EQ(requests.back().command, 45);
    EXPECT_TRUE(requests.back().input.empty());

    CParamItem* start = Item(cache, kRoot, 7);
    ASSERT_EQ(cache->LoadParam(start), 0) << GetLastErrorText().toStdString();
    // The record has no field for the year, so a date read back is given the current one. The test
    // must write that same year to be able to compare.
    const int year = QDate::currentDate().year();
    // In New York the clocks go forward at two o'clock on the second Sunday of March, which can be
    // the 8th, as in 2026. Then 2:30 does not exist as a local time, and the fields must still
    // come back unshifted.
    ASSERT_EQ(start->SetDateTimeValue(COleDateTime(year, 3, 8, 2, 30, 0).m_dt), kParamChanged);
    ASSERT_EQ(cache->SaveParam(start), kParamChanged) << GetLastErrorText().toStdString();
    const std::vector<uint8_t> record = Stored(86);
    ASSERT_EQ(record.size(), 16u);
    // Month and day share one number, 3 * 100 + 8 = 308, and hour and minute another, 2 * 100 + 30
    // = 230. Both are two bytes with the low byte first.
    EXPECT_EQ(record[4] | record[5] << 8, 308);
    EXPECT_EQ(record[6] | record[7] << 8, 230);
    start->Invalidate();
    ASSERT_EQ(cache->LoadParam(start), 0);
    const COleDateTime read(start->GetValue().date);
    EXPECT_EQ(read.GetYear(), year);
    EXPECT_EQ(read.GetMonth(), 3);
    EXPECT_EQ(read.GetDay(), 8);
    EXPECT_EQ(read.GetHour(), 2);
    EXPECT_EQ(read.GetMinute(), 30);
    // A variable that was not set before is removed again; setting it to an empty text would leave
    // a different environment behind.
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}

// The video-mask group, which no tree of ours reaches, through a directory made for it: the
// sensitivity is kept one above the device's byte.
TEST_F(CorviaParamTest, VideoMaskSensitivityIsOneAboveTheDevicesByte) {
    ASSERT_NE(Online(Recorder()), nullptr);
    // The base cache has no tree of its own, so the directory and its items are built by hand
    // below. It still needs the logged-in device to send its requests through.
    CCorvia20ParamCache plain;
    plain.SetDevice(m_device.get());
    // The channel's index goes into the request and the record: the result is kept under key 1,
    // and its first byte is 1.
    CParamDir* channel = plain.GetRoot()->AddChild(kParamDirChannel, 1, QString());
    CParamItem* sensitivity = channel->AddRangeItem(181, 0, 100);
    // Both items are put in group 7 for reading and writing, so loading or saving one of them runs
    // the group for both.
    channel->AddPlainItem(197)->SetGroups(7, 7);
    sensitivity->SetGroups(7, 7);
    ASSERT_EQ(plain.LoadParam(sensitivity), 0) << GetLastErrorText().toStdString();
    ASSERT_EQ(sensitivity->SetIntValue(50), kParamChanged);
    ASSERT_EQ(plain.SaveParam(sensitivity), kParamChanged) << GetLastErrorText().toStdString();
    const std::vector<uint8_t> record = Stored(CMD_GET_VIDEO_MASK, 1);
    ASSERT_EQ(record.size(), 12u);
    EXPECT_EQ(record[0], 1);
    // 50 in the item is 49 in the record, and the load below adds the one again.
    EXPECT_EQ(record[2], 49);
    sensitivity->Invalidate();
    ASSERT_EQ(plain.LoadParam(sensitivity), 0);
    EXPECT_EQ(sensitivity->GetIntValue(), 50);
}

TEST(CorviaParamConversions, WifiSecurityAndRecorderResolutions) {
    // Only the low byte of the device's code counts: 0x103 is treated as 3 and gives 5. Codes
    // without a counterpart, such as 11, give 0.
    const std::pair<unsigned, unsigned> security[] = {{1, 1},     {2, 2},  {3, 5}, {10, 12},
                                                      {0x103, 5}, {11, 0}, {0, 0}};
    for (auto [sdk, value] : security) {
        EXPECT_EQ(CCorvia20ParamCache::WifiSecurityFromSdk(sdk), value) << sdk;
        // 0 stands for several unknown codes and has no single way back, so the reverse is checked
        // only for real values. The expected code is the low byte, so 5 returns 3 for 0x103 as
        // well.
        if (value)
            EXPECT_EQ(CCorvia20ParamCache::WifiSecurityToSdk(value), sdk & 0xFF) << value;
    }
    // The value 3 is not produced by any code in the table above, and the reverse direction
    // answers 0 for it.
    EXPECT_EQ(CCorvia20ParamCache::WifiSecurityToSdk(3), 0u);
    // Again only the low byte counts, so 0x106 is 6 in both streams. The two streams fall back
    // differently: 8 becomes 1 for the main stream and 2 for the sub stream, and 7 is kept for the
    // main stream but becomes 2 for the sub stream.
    const std::tuple<unsigned, unsigned, unsigned> resolutions[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2},
                                                                    {7, 7, 2}, {8, 1, 2}, {0x106, 6, 6}};
    for (auto [sdk, main, sub] : resolutions) {
        EXPECT_EQ(CCorvia20ParamCache::NvrMainResolutionFromSdk(sdk), main) << sdk;
        EXPECT_EQ(CCorvia20ParamCache::NvrSubResolutionFromSdk(sdk), sub) << sdk;
    }
}

} // namespace
