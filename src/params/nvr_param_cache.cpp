/*
 * Builds the recorder's parameter tree and carries groups of its values to and from the device in
 * fixed-size byte records. BuildParamDir gives items a get group and a set group; these numbers
 * index the tables from NvrGetTable and NvrSetTable, whose functions unpack or pack one record.
 * Both tables start as copies of the plain ones and replace the entries that differ for this
 * recorder. ApplyRules enables or disables dependent items by the value of the item they are
 * linked to. Items are known by plain numeric ids, so an id has to agree between the tree, the
 * rules and the record functions.
 */
#include "params/nvr_param_cache.h"

#include "media/devices/corvia20_device.h"
#include "media/devices/device.h"
#include "params/corvia_group_support.h"
#include "params/ipc_param_cache.h"
#include "platform/corvia/corvia.h"
#include "platform/win/codepage.h"
#include "ui/appearance_manager.h"

#include <algorithm>
#include <cstring>

using namespace corvia_params;

namespace {

// In these tables the second field goes with the kind of text: 0 with literal text, 1 with a "%d"
// format, 2 with a string id, and 3 with one string id shared by several values. A new entry has
// to pair the two in the same way.
constexpr ParamEnumEntry kWifiModeNvr[] = {{2, 0, "Managed", 0}, {3, 0, "Ad-hoc", 0}};
constexpr ParamEnumEntry kWifiSecurityNvr[] = {
    {1, 0, "None", 0}, {2, 0, "WEP", 0}, {3, 0, "WPA", 0}, {4, 0, "WPA2", 0}};
constexpr ParamEnumEntry kTimeAdjust[] = {{0, 2, "ID_string_adjust_time_manual", 0}};
constexpr ParamEnumEntry kVideoStandard[] = {{1, 0, "NTSC", 0}, {0, 0, "PAL", 0}};
constexpr ParamEnumEntry kConnectionMode[] = {{0, 2, "ID_string_3G_priority", 0},
                                              {1, 2, "ID_string_wifi_priority", 0}};
constexpr ParamEnumEntry kPreviewLayout[] = {{0, 2, "ID_string_preview_four_image", 0},
                                             {1, 2, "ID_string_preview_full_scr", 0},
                                             {2, 2, "ID_string_preview_tour", 0}};
constexpr ParamEnumEntry kLogHoldDays[] = {{6, 3, "ID_string_hold_time_day", 0},
                                           {12, 3, "ID_string_hold_time_day", 0},
                                           {18, 3, "ID_string_hold_time_day", 0}};
constexpr ParamEnumEntry kLogRepeat[] = {{5, 3, "ID_string_interval_second", 0},
                                         {10, 3, "ID_string_interval_second", 0},
                                         {20, 3, "ID_string_interval_second", 0},
                                         {40, 3, "ID_string_interval_second", 0},
                                         {60, 3, "ID_string_interval_second", 0}};
constexpr ParamEnumEntry kBackupSize[] = {{64, 0, "64 MB", 0},
                                          {128, 0, "128 MB", 0},
                                          {256, 0, "256 MB", 0},
                                          {512, 0, "512 MB", 0},
                                          {1024, 0, "1 GB", 0}};
constexpr ParamEnumEntry kTravelPeriod[] = {{1, 3, "ID_string_interval_second", 0},
                                            {2, 3, "ID_string_interval_second", 0},
                                            {3, 3, "ID_string_interval_second", 0},
                                            {4, 3, "ID_string_interval_second", 0},
                                            {5, 3, "ID_string_interval_second", 0}};
constexpr ParamEnumEntry kGpsAccess[] = {{0, 2, "ID_string_g_a_build_in_RS232", 0}};
constexpr ParamEnumEntry kPlaySequence[] = {{0, 2, "ID_string_seriate", 0},
                                            {1, 2, "ID_string_random", 0},
                                            {2, 2, "ID_string_cycle_seriate", 0},
                                            {3, 2, "ID_string_cycle_random", 0}};
constexpr ParamEnumEntry kDwell[] = {
    {5, 3, "ID_string_interval_second", 0},  {10, 3, "ID_string_interval_second", 0},
    {15, 3, "ID_string_interval_second", 0}, {20, 3, "ID_string_interval_second", 0},
    {25, 3, "ID_string_interval_second", 0}, {30, 3, "ID_string_interval_second", 0}};
constexpr ParamEnumEntry kConnectEstablish[] = {{0, 2, "ID_string_manual", 0}, {1, 2, "ID_string_auto", 0}};
// The first three entries show their number through "%d"; 255 shows a text for unlimited retries
// instead, so it must not be treated as a count.
constexpr ParamEnumEntry kRetryCount[] = {
    {0, 1, "%d", 0}, {5, 1, "%d", 0}, {10, 1, "%d", 0}, {255, 2, "ID_string_infinite_times", 0}};
constexpr ParamEnumEntry kDetectionSchedule[] = {{0, 2, "ID_string_alarm_close", 0},
                                                 {1, 2, "ID_string_alarm_full_time", 0}};
constexpr ParamEnumEntry kInputSchedule[] = {{0, 2, "ID_string_alarm_close", 0},
                                             {1, 2, "ID_string_alarm_full_time", 0},
                                             {2, 2, "ID_string_alarm_custom", 0}};

// The recorder's alarm record names a record channel as its number + 1 in one byte.
constexpr int kNvrRecordChannelLimit = 255;

// Sixty one-second steps and thirteen five-second steps, built once.
const ParamEnumEntry* GpsPeriods() {
    // The table is static, so the returned pointer stays good after the call. Its length is not
    // returned: BuildParamDir passes 60 for this table and 13 for StartDelays, and those counts
    // must follow a change of size here.
    static const auto table = [] {
        std::array<ParamEnumEntry, 60> t{};
        for (int i = 0; i < 60; ++i)
            t[size_t(i)] = {uint32_t(i + 1), 3, "ID_string_interval_second", 0};
        return t;
    }();
    return table.data();
}

const ParamEnumEntry* StartDelays() {
    static const auto table = [] {
        std::array<ParamEnumEntry, 13> t{};
        // The entries run 0, 5, 10 and so on up to 5 * 12 = 60.
        for (int i = 0; i < 13; ++i)
            t[size_t(i)] = {uint32_t(5 * i), 1, "%d", 0};
        return t;
    }();
    return table.data();
}

const char* const kInputNames[] = {"ID_string_io_alarm",        "ID_string_open_door_alarm",
                                   "ID_string_back_car_alarm",  "ID_string_arrive_station_alarm",
                                   "ID_string_brake_alarm",     "ID_string_preview_scr_layout",
                                   "ID_string_dual_talk_alarm", "ID_string_driver_clear_alarm"};
const char* const kKeyInputNames[] = {"ID_string_IPort_driver_alarm", "ID_string_IPort_passenger_alarm"};

// The detection items of a channel's motion (with the threshold) and lost-image directories.
void AddDetectionItems(CDeviceParamCache* cache, CParamDir* dir, int group, bool motion) {
    // Get and set use the same group number here, so one parameter serves both. BuildParamDir
    // passes 5 for motion and 6 for lost image, which are the indices of the matching alarm
    // functions in both tables.
    auto add = [&](CParamItem* item) { return Grouped(item, group, group); };
    CParamItem* on = add(dir->AddPlainItem(177));
    // A limit of 255 allows channels 0 to 254. The record stores channel + 1 in a byte, so 254
    // becomes 255, the largest value that fits. WriteNvrAlarm checks against the same constant.
    add(dir->AddListItem(178, kParamList))->SetListValueCount(kNvrRecordChannelLimit);
    add(dir->AddRangeItem(179, 0, 15));
    add(dir->AddRangeItem(180, 0, 15));
    if (motion)
        cache->LinkParams(on, add(dir->AddRangeItem(182, 0, 99)), 0);
    add(dir->AddListItem(183, kParamList))->SetListValueCount(kAlarmRecordOutputs);
    for (int id : {187, 191, 192})
        cache->LinkParams(on, add(dir->AddPlainItem(id)), 0);
    // The count 2 must match kDetectionSchedule. Unlike the alarm inputs, which pass
    // kInputSchedule with 3 entries, a detection directory offers no custom schedule.
    cache->LinkParams(on, add(dir->AddEnumItem(193, kDetectionSchedule, 2)), 0);
    add(dir->AddTableItem(195, 1, 8));
    add(dir->AddTableItem(196, 7, 8));
}

// Fills one alarm input directory in group 19. It shares many ids with AddDetectionItems, but has
// an input type and a name, and allows 0 to 60 for items 179 and 180 where detection stops at 15.
void AddInputItems(CDeviceParamCache* cache, CParamDir* dir, bool key) {
    auto add = [&](CParamItem* item) { return Grouped(item, 19, 19); };
    CParamItem* on = add(dir->AddPlainItem(177));
    CParamItem* type = add(dir->AddEnumItem(199, kAlarmInputType, 2));
    cache->LinkParams(on, type, 0);
    // For key inputs the switch and the type are marked read-only, while the remaining items stay
    // as they are for other inputs.
    if (key) {
        on->SetFlags(CParamItem::kReadOnly, 0);
        type->SetFlags(CParamItem::kReadOnly, 0);
    }
    // The name is a text item with a list of string ids: two for key inputs, eight for the others.
    // The counts 2 and 8 must match the arrays.
    cache->LinkParams(
        on,
        add(key ? dir->AddTextItem(202, 31, kKeyInputNames, 2) : dir->AddTextItem(202, 31, kInputNames, 8)),
        0);
    add(dir->AddListItem(178, kParamList))->SetListValueCount(kNvrRecordChannelLimit);
    add(dir->AddRangeItem(179, 0, 60));
    add(dir->AddRangeItem(180, 0, 60));
    add(dir->AddListItem(183, kParamList))->SetListValueCount(kAlarmRecordOutputs);
    for (int id : {187, 185})
        cache->LinkParams(on, add(dir->AddPlainItem(id)), 0);
    cache->LinkParams(on, add(dir->AddEnumItem(193, kInputSchedule, 3)), 0);
    add(dir->AddTableItem(195, 1, 8));
    add(dir->AddTableItem(196, 7, 8));
}

} // namespace

// The caller chooses the get and set groups, so nothing in here fixes which table entries serve
// these items. Text item 56 is linked to switch 58; the other items depend on nothing.
void corvia_params::Build3GItems(CParamDir* dir, CDeviceParamCache* cache, int get, int set) {
    auto add = [&](CParamItem* item) { return Grouped(item, get, set); };
    add(dir->AddEnumItem(32, kConnectEstablish, 2));
    add(dir->AddEnumItem(33, kRetryCount, 4));
    CParamItem* sms = add(dir->AddPlainItem(58));
    cache->LinkParams(sms, add(dir->AddTextItem(56, 15)), 0);
    add(dir->AddTextItem(54, 32));
    add(dir->AddTextItem(55, 15));
    add(dir->AddTextItem(43, 31));
    add(dir->AddTextItem(44, 31));
}

// The base class is built before this object's own members, so the tables come from free functions
// with static storage. Their addresses are valid at this point and stay so after the constructor
// returns.
CNvrParamCache::CNvrParamCache() : CCorvia20ParamCache(&NvrGetTable(), &NvrSetTable()) {}

CNvrParamCache::~CNvrParamCache() = default;

// Creates the fixed items in the root, then directories whose number depends on the device. The
// two numbers after an item are its get and set groups; they often differ (33 and 32 for item 91),
// and a set group of -1 goes with items that are read-only.
void CNvrParamCache::BuildParamDir() {
    SetRuleFunction(&CNvrParamCache::ApplyRules);
    CParamDir* root = GetRoot();
    CDevice* device = GetDevice();
    // Counts reported by the device are forced into range: a negative one gives 0 and one above
    // the limit is cut to it. Without a device both counts are 0, so the tree keeps its fixed
    // items but gets no channel or alarm output directories.
    const int channels = device ? std::clamp(device->GetInfo().channelCount, 0, kMaxTreeChannels) : 0;
    const int outputs = device ? std::clamp(device->GetInfo().alarmOutputCount, 0, kMaxTreeAlarmPorts) : 0;
    auto add = [](CParamItem* item, int get, int set) { return Grouped(item, get, set); };

    add(root->AddEnumItem(1, kLanguage, 2), 24, 24);
    add(root->AddEnumItem(3, kTimeFormat, 3), 17, 17);
    CParamItem* adjust = add(root->AddEnumItem(5, kTimeAdjust, 1), 23, 23);
    CParamItem* dst = add(root->AddPlainItem(6), 23, 23);
    LinkParams(dst, add(root->AddDateTimeItem(7, TreeMinDate(), TreeMaxDate()), 23, 23), 0);
    LinkParams(dst, add(root->AddDateTimeItem(8, TreeMinDate(), TreeMaxDate()), 23, 23), 0);
    CParamItem* time = add(root->AddDateTimeItem(9, TreeMinDate(), TreeMaxDate()), 13, 13);
    time->SetFlags(CParamItem::kVolatile, 0);
    // The links made here with a last argument of 2 lead to items 9, 76, 77, 78 and 84, the same
    // ids that ApplyRules has cases for. Links made with 0 have no case there.
    LinkParams(adjust, time, 2);
    add(root->AddEnumItem(4, kTimeZones, 25), 13, 13);
    add(root->AddEnumItem(2, kVideoStandard, 2), 3, 3)->SetFlags(CParamItem::kReadOnly, 0);
    add(root->AddTextItem(10, 19), 32, -1)->SetFlags(CParamItem::kReadOnly, 0);
    // Items 27 and 28 are read from group 38 and have no set group. Their pointers are kept
    // because they decide further down whether the wifi and 3G directories are available, so they
    // must be created before those directories are tied to them.
    CParamItem* wired = add(root->AddPlainItem(27), 38, -1);
    wired->SetFlags(CParamItem::kReadOnly, 0);
    CParamItem* mobile = add(root->AddPlainItem(28), 38, -1);
    mobile->SetFlags(CParamItem::kReadOnly, 0);
    add(root->AddEnumItem(29, kConnectionMode, 2), 39, 37);

    // The three network directories share one builder and differ in index and groups: 9 for
    // ethernet, 30 for wifi, 31 for 3G. Only wifi passes mode and security tables; the others pass
    // null with a count of 0.
    BuildNetworkDir(root->AddChild(kParamDirNetwork, 0, QStringLiteral("ID_string_ethernet")), this, 9, 9, 9,
                    9, nullptr, 0, nullptr, 0);
    CParamDir* wifi = root->AddChild(kParamDirNetwork, 1, QStringLiteral("ID_string_wifi"));
    BuildNetworkDir(wifi, this, 30, 30, 30, 30, kWifiModeNvr, CountOf(kWifiModeNvr), kWifiSecurityNvr,
                    CountOf(kWifiSecurityNvr));
    wifi->SetAvailabilityItem(wired);
    CParamDir* mobileDir = root->AddChild(kParamDirNetwork, 2, QStringLiteral("ID_string_3g_network"));
    BuildNetworkDir(mobileDir, this, 31, 31, 31, 31, nullptr, 0, nullptr, 0);
    mobileDir->SetAvailabilityItem(mobile);

    add(root->AddUShortRangeItem(60), 29, 29);
    add(root->AddUShortRangeItem(61), 29, 29);
    add(root->AddUShortRangeItem(63), 10, 10);
    // Emptied first, so that building the tree again does not append the channels a second time.
    // The table is filled before its data pointer is handed to item 76, since a later push_back
    // could move the storage.
    m_channelTable.clear();
    for (int i = 0; i < channels; ++i)
        m_channelTable.push_back({uint32_t(i), 6, nullptr, 0});
    add(root->AddEnumItem(71, kHoldTime, 4), 14, 14);
    add(root->AddEnumItem(70, kHoldSpace, 9), 14, 14);
    add(root->AddEnumItem(72, kRecordingStream, 2), 14, 14);
    CParamItem* layout = add(root->AddEnumItem(75, kPreviewLayout, 3), 15, 15);
    // Items 76, 77 and 78 belong to one layout each: 76 to full screen (1), 77 to the tour (2) and
    // 78 to the four-image view (0). ApplyRules enables the one that matches item 75.
    LinkParams(layout, add(root->AddEnumItem(76, m_channelTable.data(), channels), 15, 15), 2);
    LinkParams(layout, add(root->AddRangeItem(77, 3, 100), 15, 15), 2);
    LinkParams(layout, add(root->AddTableItem(78, 1, 4), 15, 15), 2);
    add(root->AddRangeItem(81, 600, 704), 15, 15);
    add(root->AddRangeItem(82, 480, 576), 15, 15);
    add(root->AddRangeItem(79, 0, 104), 15, 15);
    add(root->AddRangeItem(80, 0, 96), 15, 15);

    struct Osd {
        int index;
        const char* name;
        int alias;
    };
    // The order of this list is the order of creation, while the index identifies the directory,
    // so the entries can be moved but not renumbered freely.
    for (const Osd& osd : {Osd{4, "ID_string_osd_vehicle", 135}, Osd{3, "ID_string_osd_travel", 134},
                           Osd{2, "ID_string_osd_gps", 133}}) {
        CParamDir* dir = root->AddChild(kParamDirOsd3, osd.index, QLatin1String(osd.name));
        CParamItem* shown = add(dir->AddPlainItem(136), 2, 2);
        add(dir->AddRangeItem(137, 0, 704), 2, 2);
        add(dir->AddRangeItem(138, 0, 576), 2, 2);
        // The three directories hold their switch under the same id, 136. The alias gives each one
        // its own id in the root, for example 135 for the vehicle directory with index 4.
        root->AddAliasItem(osd.alias, shown);
    }

    struct Log {
        int index;
        const char* name;
    };
    // Again the index, not the position, identifies the log type: media playback has index 4 but
    // comes third.
    for (const Log& log :
         {Log{0, "ID_string_log_alarm"}, Log{1, "ID_string_log_system"}, Log{4, "ID_string_log_media_play"},
          Log{2, "ID_string_log_travel"}, Log{3, "ID_string_log_violation"}, Log{5, "ID_string_log_gps"}}) {
        CParamDir* dir = root->AddChild(kParamDirLogType, log.index, QLatin1String(log.name));
        add(dir->AddPlainItem(88), 16, 16);
        add(dir->AddEnumItem(89, kLogHoldDays, 3), 16, 16);
        add(dir->AddEnumItem(90, kLogRepeat, 5), 16, 16);
    }

    add(root->AddEnumItem(85, kBackupSize, CountOf(kBackupSize)), 25, 25);
    add(root->AddTextItem(91, 20), 33, 32);
    add(root->AddTextItem(92, 10), 33, 32);
    add(root->AddTextItem(93, 10), 33, 32);
    add(root->AddEnumItem(94, kTravelPeriod, 5), 27, 27);
    add(root->AddRangeItem(95, 40, 160), 27, 27);
    add(root->AddEnumItem(96, kGpsAccess, 1), 28, 28);
    add(root->AddEnumItem(97, GpsPeriods(), 60), 28, 28);
    CParamItem* talkback = add(root->AddPlainItem(100), 11, 11);
    add(root->AddPlainItem(99), 29, 29);
    add(root->AddTextItem(101, 15), 29, 29);
    add(root->AddTextItem(102, 15), 29, 29);
    add(root->AddUShortRangeItem(103), 29, 29);
    add(root->AddUShortRangeItem(106), 29, 29);
    add(root->AddPlainItem(107), 42, 40);
    // Copies the channel entries and adds 255 for off, so a device with 4 channels gives 5
    // choices. The copy needs m_channelTable to be complete, and the size is taken after the extra
    // entry. ApplyRules sets item 84 to this 255, so the two values must stay equal.
    m_channelOrOffTable = m_channelTable;
    m_channelOrOffTable.push_back({255, 2, "ID_string_off", 0});
    const int choices = int(m_channelOrOffTable.size());
    // Items 84 and 83 offer the same choices, but 84 travels with the talkback switch in group 11
    // and depends on it, while 83 has groups of its own and no link.
    LinkParams(talkback, add(root->AddEnumItem(84, m_channelOrOffTable.data(), choices), 11, 11), 2);
    add(root->AddEnumItem(83, m_channelOrOffTable.data(), choices), 43, 41);
    add(root->AddPlainItem(86), 34, 33);
    add(root->AddEnumItem(87, kPlaySequence, 4), 34, 33);
    add(root->AddPlainItem(211), 35, 34);
    add(root->AddEnumItem(212, StartDelays(), 13), 35, 34);
    add(root->AddPlainItem(213), 35, 34);
    add(root->AddRangeItem(214, 0, 3600), 35, 34);
    CParamItem* timing = add(root->AddPlainItem(215), 35, 34);
    LinkParams(timing, add(root->AddListItem(216, kParamTimeOfDay), 35, 34), 0);
    // Read-only although a set group is given: the two values share group 35 for reading and 34
    // for writing with the items around them.
    add(root->AddRangeItem(217, -100, 120), 35, 34)->SetFlags(CParamItem::kReadOnly, 0);
    add(root->AddRangeItem(218, -100, 120), 35, 34)->SetFlags(CParamItem::kReadOnly, 0);
    CParamItem* pictures = add(root->AddPlainItem(219), 36, 35);
    LinkParams(pictures, add(root->AddEnumItem(220, kDwell, 6), 36, 35), 0);
    LinkParams(pictures, add(root->AddEnumItem(221, kDwell, 6), 36, 35), 0);
    LinkParams(pictures, add(root->AddRangeItem(222, 0, 12), 36, 35), 0);

    // Channel directories repeat the same ids. Tables 195 and 196 even occur three times per
    // channel: in the motion directory (group 5), in the lost-image directory (group 6) and in the
    // channel itself (group 18). The directory and the group tell them apart, not the id.
    for (int j = 0; j < channels; ++j) {
        CParamDir* channel = root->AddChild(kParamDirChannel, j, QString());
        AddDetectionItems(this, channel->AddChild(kParamDirDetection, 0, QStringLiteral("ID_string_motion")),
                          5, true);
        AddDetectionItems(
            this, channel->AddChild(kParamDirDetection, 1, QStringLiteral("ID_string_lost_image")), 6, false);
        add(channel->AddTableItem(195, 1, 8), 18, 18);
        add(channel->AddTableItem(196, 7, 8), 18, 18);
        for (int id : {203, 204, 206})
            add(channel->AddPlainItem(id), 18, 18);
    }
    // The number of inputs is fixed at 11 and does not depend on the device. Indices 0 to 8 are
    // ordinary inputs; 9 and 10 are the key inputs with the read-only switch and type.
    for (int i = 0; i < 11; ++i)
        AddInputItems(this, root->AddChild(kParamDirAlarmInput, i, QString()), i >= 9);
    for (int j = 0; j < outputs; ++j) {
        CParamDir* output = root->AddChild(kParamDirAlarmOutput, j, QString());
        CParamItem* on = add(output->AddPlainItem(177), 20, 20);
        LinkParams(on, add(output->AddEnumItem(200, kAlarmOutputType, 2), 20, 20), 0);
        LinkParams(on, add(output->AddEnumItem(201, kAlarmOutputTime, 6), 20, 20), 0);
    }
    const char* const systemAlarms[] = {"ID_string_illegal_access", "ID_string_gps_error",
                                        "ID_string_illegal_shutdown", "ID_string_overtemperature",
                                        "ID_string_overspeed"};
    for (int i = 0; i < 5; ++i)
        add(root->AddChild(kParamDirSystemAlarm, i, QLatin1String(systemAlarms[i]))->AddPlainItem(187), 21,
            21);
    struct Disk {
        int index;
        const char* name;
    };
    // These indices start at 5 and the list opens with 12, so a directory must be looked up by
    // index and not by its position.
    for (const Disk& disk : {Disk{12, "ID_string_harddisk_unformatted"}, Disk{5, "ID_string_no_harddisk"},
                             Disk{6, "ID_string_harddisk_IO_failure"}, Disk{7, "ID_string_usb_IO_failure"},
                             Disk{8, "ID_string_sd_IO_failure"}, Disk{9, "ID_stirng_harddisk_full"},
                             Disk{10, "ID_string_usb_full"}, Disk{11, "ID_string_sd_full"}}) {
        CParamDir* dir = root->AddChild(kParamDirDiskAlarm, disk.index, QLatin1String(disk.name));
        add(dir->AddPlainItem(184), 22, 22);
        add(dir->AddPlainItem(187), 22, 22);
    }
    add(root->AddTextItem(277, 15), 37, 36);
    add(root->AddUShortRangeItem(278), 37, 36);
}

// Returns 1 when a rule was applied and 0 when the id has no rule or the item lacks the expected
// link. In the second case the item's state is left untouched.
int CNvrParamCache::ApplyRules(CDeviceParamCache*, CParamItem* item) {
    // Looks for the controlling item among the links of this item, not in the whole tree. A rule
    // therefore works only for a pair that BuildParamDir joined with LinkParams.
    auto source = [&](int id) {
        const ParamDependency* link = item->FindDependency(id);
        return link ? link->source : nullptr;
    };
    switch (item->GetId()) {
    case 9:
        if (CParamItem* adjust = source(5)) {
            item->SetEnabled(adjust->GetUIntValue() == 0);
            return 1;
        }
        return 0;
    case 76:
    case 77:
    case 78:
        if (CParamItem* layout = source(75)) {
            // With layout 2, item 77 wants 2 and is enabled, while 76 wants 1 and 78 wants 0, so
            // both are disabled.
            const unsigned wanted = item->GetId() == 76 ? 1 : item->GetId() == 77 ? 2 : 0;
            item->SetEnabled(layout->GetUIntValue() == wanted);
            return 1;
        }
        return 0;
    case 84:
        if (CParamItem* talkback = source(100)) {
            // Talkback forces the choice to off before the item is locked. Switching talkback off
            // again unlocks the item but does not bring back the former channel, so the value
            // stays 255 until something else sets it.
            if (talkback->GetIntValue() == 1) {
                item->SetEnumValue(255);
                item->SetEnabled(false);
            } else {
                item->SetEnabled(true);
            }
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

namespace corvia_params {

namespace {

// The stream selector of the request: 0 in the main stream directory (index 1), else 1.
int StreamSelectorOf(const ParamRequest* request) {
    // A request without a directory also gives 1.
    return request->dir && request->dir->GetIndex() == 1 ? 0 : 1;
}

// Group 2 serves the preview OSD directories through the OSD position commands and channel
// directories through the channel OSD commands.
bool IsOsdDir(const ParamRequest* request) {
    const int kind = request->dir ? request->dir->GetKind() : 0;
    return kind == kParamDirOsd1 || kind == kParamDirOsd2 || kind == kParamDirOsd3;
}

int NvrGetChannelImage(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[12] = {};
    const int code = GetState(device, CMD_NVR_GET_CHANNEL_IMAGE, nullptr, 0, r, 12);
    if (code != 0) {
        SetCorviaError(CorviaText::NvrGetChannelImage, code);
        return code;
    }
    // Bytes 6 and 7 hold items 110 and 109, in reverse order of their ids. NvrSetChannelImage
    // writes the same layout, so a change here has to be made there too.
    StoreByte(request, 108, r[5]);
    StoreByte(request, 110, r[6]);
    StoreByte(request, 109, r[7]);
    StoreByte(request, 111, r[8]);
    StoreByte(request, 112, r[9]);
    return 0;
}

int NvrSetChannelImage(CCorvia20Device* device, ParamRequest* request) {
    // Record of 12 bytes: channel in 0 to 3, stream selector in 4, the five values in 5 to 9. The
    // last two bytes stay zero.
    uint8_t r[12] = {};
    StoreU32(r, uint32_t(ChannelOf(request)));
    r[4] = uint8_t(StreamSelectorOf(request));
    r[5] = ByteOf(request, 108);
    r[6] = ByteOf(request, 110);
    r[7] = ByteOf(request, 109);
    r[8] = ByteOf(request, 111);
    r[9] = ByteOf(request, 112);
    const int code = SetState(device, CMD_NVR_SET_CHANNEL_IMAGE, r, 12);
    // Set functions treat only negative codes as failures, whereas most of the get functions here
    // reject every nonzero code. The code itself is passed on to the caller in both cases.
    if (code < 0)
        SetCorviaError(CorviaText::NvrSetChannelImage, code);
    return code;
}

int NvrGetChannelName(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[20] = {};
    StoreU32(r, uint32_t(ChannelOf(request)));
    const int code = GetState(device, CMD_NVR_GET_CHANNEL_NAME, nullptr, 0, r, 20);
    if (code != 0) {
        SetCorviaError(CorviaText::NvrGetChannelName, code);
        return code;
    }
    // The name takes the 16 bytes after the channel number and uses g_codePage. The OSD record
    // carries the same item 113 as UTF-8, so the two conversions cannot be exchanged.
    StoreText(request, 113, r + 4, 16, g_codePage);
    return 0;
}

int NvrSetChannelName(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[20] = {};
    StoreU32(r, uint32_t(ChannelOf(request)));
    // A text that PutText turns down ends the call before SetState, so nothing is sent to the
    // device.
    if (!PutText(request, 113, r + 4, 16, g_codePage))
        return kRefused;
    const int code = SetState(device, CMD_NVR_SET_CHANNEL_NAME_INFO, r, 20);
    if (code < 0)
        SetCorviaError(CorviaText::NvrSetChannelName, code);
    return code;
}

int NvrGetChannelOsd(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[28] = {}, in[4] = {uint8_t(ChannelOf(request))};
    StoreU32(r, uint32_t(ChannelOf(request)));
    const int code = GetState(device, CMD_NVR_GET_CHANNEL_OSD_INFO, in, 4, r, 28);
    if (code != 0) {
        SetCorviaError(CorviaText::NvrGetChannelOsd, code);
        return code;
    }
    // Flags and single bytes fill 4 to 7 and the text starts at 12. Bytes 8 to 11 are neither read
    // here nor filled in NvrSetChannelOsd, where they go out as zero.
    StoreFlag(request, 121, r[4]);
    StoreFlag(request, 122, r[5]);
    StoreByte(request, 3, r[6]);
    StoreByte(request, 139, r[7]);
    StoreText(request, 113, r + 12, 16, CP_UTF8);
    return 0;
}

int NvrSetChannelOsd(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[28] = {};
    StoreU32(r, uint32_t(ChannelOf(request)));
    r[4] = FlagOf(request, 121);
    r[5] = FlagOf(request, 122);
    r[6] = ByteOf(request, 3);
    r[7] = ByteOf(request, 139);
    if (!PutText(request, 113, r + 12, 16, CP_UTF8))
        return kRefused;
    const int code = SetState(device, CMD_NVR_SET_CHANNEL_OSD_INFO, r, 28);
    if (code < 0)
        SetCorviaError(CorviaText::NvrSetChannelOsd, code);
    return code;
}

// Reads one stream in up to three calls: codec and resolution, then stream control, then the audio
// switch. Values are stored after each successful call, so a later failure leaves the earlier ones
// already updated in the request.
int NvrGetEncoding(CCorvia20Device* device, ParamRequest* request) {
    const int channel = ChannelOf(request);
    const int s = StreamSelectorOf(request);
    // Main streams are numbered first and sub streams follow after all channels. With 4 channels,
    // channel 1 is index 1 for the main stream and 1 + 4 = 5 for the other. The index is sent as a
    // single byte.
    const int v = s == 0 ? channel : channel + device->GetInfo().channelCount;
    const uint8_t in[4] = {uint8_t(v)};
    uint8_t e[16] = {};
    StoreU32(e, uint32_t(channel));
    e[4] = uint8_t(v);
    int code = GetState(device, CMD_NVR_GET_ENCODE_TYPE, in, 4, e, 16);
    if (code != 0) {
        SetCorviaError(CorviaText::NvrGetEncodeType, code);
        return code;
    }
    // The device codes 1 and 2 become item values 1 and 3, and anything else becomes 2.
    // NvrSetEncoding reverses this: 1 stays 1, 3 becomes 2, and other values are sent as 0.
    StoreByte(request, 143, e[5] == 1 ? 1 : e[5] == 2 ? 3 : 2);
    StoreByte(request, 142,
              uint8_t(s == 0 ? CCorvia20ParamCache::NvrMainResolutionFromSdk(e[6])
                             : CCorvia20ParamCache::NvrSubResolutionFromSdk(e[6])));
    uint8_t c[12] = {};
    memcpy(c, e, 4);
    code = GetState(device, CMD_NVR_GET_CHANNEL_STREAM_CONTROL_INFO, in, 4, c, 12);
    if (code != 0) {
        SetCorviaError(CorviaText::NvrGetStreamControl, code);
        return code;
    }
    StoreByte(request, 144, c[5] ? 1 : 0);
    StoreDword(request, 145, LoadU32(c + 8));
    StoreByte(request, 147, c[7]);
    StoreByte(request, 146, c[6]);
    // The audio switch needs a separate call, so it is asked for only when the request contains
    // item 149. The result is in the second byte of the answer.
    if (FindGroupItem(149, request)) {
        uint8_t a[4] = {};
        code = CORVIA_GetAudioSwitch(SessionOf(device), s, a);
        if (code != 0) {
            SetCorviaError(CorviaText::NvrGetAudioSwitch, code);
            return code;
        }
        StoreFlag(request, 149, a[1]);
    }
    return 0;
}

// Sends the encoding, the stream control and, if present, the audio switch, in that order. The
// first failure stops the sequence, and what was already sent is not taken back.
int NvrSetEncoding(CCorvia20Device* device, ParamRequest* request) {
    const int channel = ChannelOf(request);
    const int s = StreamSelectorOf(request);
    uint8_t e[16] = {};
    StoreU32(e, uint32_t(channel));
    e[4] = uint8_t(s);
    const uint8_t codec = ByteOf(request, 143);
    e[5] = codec == 1 ? 1 : codec == 3 ? 2 : 0;
    const uint8_t resolution = ByteOf(request, 142);
    // The accepted values depend on the stream: 1 to 6 for the main one, 2 to 7 for the other.
    // Anything outside is sent as 0, so 7 passes for a sub stream but turns into 0 for the main
    // stream.
    const bool sent = s == 0 ? resolution >= 1 && resolution <= 6 : resolution >= 2 && resolution <= 7;
    e[6] = sent ? resolution : 0;
    int code = SetState(device, CMD_NVR_SET_CHANNEL_ENCODE_INFO, e, 16);
    if (code < 0) {
        SetCorviaError(CorviaText::NvrSetEncode, code);
        return code;
    }
    uint8_t c[12] = {};
    StoreU32(c, uint32_t(channel));
    c[5] = FlagOf(request, 144);
    c[6] = ByteOf(request, 146);
    c[7] = ByteOf(request, 147);
    StoreU32(c + 8, DwordOf(request, 145));
    code = SetState(device, CMD_NVR_SET_CHANNEL_STREAM_CONTROL_INFO, c, 12);
    if (code < 0) {
        SetCorviaError(CorviaText::NvrSetStreamControl, code);
        return code;
    }
    if (FindValidGroupItem(149, request)) {
        uint8_t a[4] = {uint8_t(channel), FlagOf(request, 149)};
        code = CORVIA_SetAudioSwitch(SessionOf(device), a);
        if (code < 0)
            SetCorviaError(CorviaText::NvrSetAudioSwitch, code);
    }
    // The result is that of the last call made. Without a valid item 149 this is the stream
    // control call, which cannot be negative at this point.
    return code;
}

// The recorder's alarm record: record channels as channel + 1 in four slots, no interval.
void ReadNvrAlarm(ParamRequest* request, int code, const uint8_t* r) {
    // Callers pass the code in before checking it themselves. On failure the record holds no
    // answer, so the request must stay unchanged.
    if (code < 0)
        return;
    StoreFlag(request, 177, r[1]);
    if (CParamItem* channels = FindGroupItem(178, request)) {
        // The list is restarted even when no slot is used, so an alarm without channels gives an
        // empty list and not the old one. Zero marks a free slot; a slot with 3 means channel 2.
        channels->BeginList();
        for (int i = 0; i < kAlarmRecordChannels; ++i)
            if (r[168 + i])
                channels->AppendListValue(VARIANT(int64_t(r[168 + i] - 1), VT_INT));
        // The two words are read only together with the channel list, matching WriteNvrAlarm,
        // which writes them under the same condition.
        StoreWord(request, 179, LoadU16(r + 4));
        StoreWord(request, 180, LoadU16(r + 6));
    }
    if (CParamItem* outputs = FindGroupItem(183, request)) {
        outputs->BeginList();
        // Outputs are stored by position, unlike the channels: a nonzero byte at 172 + 2 means
        // output 2, and the byte's value does not matter.
        for (int i = 0; i < kAlarmRecordOutputs; ++i)
            if (r[172 + i])
                outputs->AppendListValue(VARIANT(int64_t(i), VT_INT));
    }
    ReadAlarmTail(request, r);
}

// False (a text set, nothing to send) for a channel list the record's four slots cannot hold.
bool WriteNvrAlarm(ParamRequest* request, uint8_t* r) {
    r[1] = FlagOf(request, 177);
    if (CParamItem* channels = FindValidGroupItem(178, request)) {
        const size_t count = channels->GetList().size();
        for (size_t i = 0; i < count; ++i) {
            // Starts at -1, so an entry that GetListInt leaves unset is refused by the range
            // check. A fifth entry is refused as well: its index 4 would land on byte 172, where
            // the output flags begin.
            int v = -1;
            channels->GetListInt(int(i), &v);
            if (i >= size_t(kAlarmRecordChannels) || v < 0 || v >= kNvrRecordChannelLimit) {
                RefuseListEntry(178, v, kAlarmRecordChannels, kNvrRecordChannelLimit);
                return false;
            }
            // Adding 1 keeps channel 0 apart from a free slot: channels 0 and 7 are written as 1
            // and 8.
            r[168 + i] = uint8_t(v + 1);
        }
        StoreU16(r + 4, WordOf(request, 179));
        StoreU16(r + 6, WordOf(request, 180));
    }
    if (CParamItem* outputs = FindValidGroupItem(183, request))
        for (size_t i = 0; i < outputs->GetList().size(); ++i) {
            int h = -1;
            outputs->GetListInt(int(i), &h);
            if (h < 0 || h >= kAlarmRecordOutputs) {
                RefuseListEntry(183, h, kAlarmRecordOutputs, kAlarmRecordOutputs);
                return false;
            }
            // The value picks the byte, so the order of the list is irrelevant and a repeated
            // output merely sets the same flag twice. The range check keeps the write inside the
            // output flags.
            r[172 + h] = 1;
        }
    WriteAlarmTail(request, r);
    return true;
}

// Shared by the motion and lost-image groups, which use the same record and differ in the command
// and the error text. The channel goes out as one byte in a separate input buffer.
int NvrGetAlarm(CCorvia20Device* device, ParamRequest* request, int command, CorviaText failure) {
    uint8_t r[kAlarmRecordSize] = {};
    const uint8_t in[4] = {uint8_t(ChannelOf(request))};
    const int code = GetState(device, command, in, 4, r, int(sizeof r));
    ReadNvrAlarm(request, code, r);
    if (code < 0)
        SetCorviaError(failure, code);
    return code;
}

int NvrSetAlarm(CCorvia20Device* device, ParamRequest* request, int command, CorviaText failure) {
    // Puts the channel in byte 0 and clears the rest, so outputs that are not listed and channel
    // slots that are not used are sent as zero.
    uint8_t r[kAlarmRecordSize] = {uint8_t(ChannelOf(request))};
    // On a refused list the record may be partly filled, so it is dropped here without being sent.
    if (!WriteNvrAlarm(request, r))
        return kRefused;
    const int code = SetState(device, command, r, int(sizeof r));
    if (code < 0)
        SetCorviaError(failure, code);
    return code;
}

} // namespace

// Built on the first call and shared from then on. Groups 0, 1, 2, 4, 5 and 6 get the recorder's
// functions; the other entries keep what the plain table holds. The index is the get group given
// in BuildParamDir.
const CorviaGetTable& NvrGetTable() {
    static const CorviaGetTable table = [] {
        CorviaGetTable t = CCorvia20ParamCache::PlainGetTable();
        t[0] = &NvrGetChannelImage;
        t[1] = &NvrGetChannelName;
        // One group number serves two kinds of directory, so the choice is made per request. The
        // lambdas capture nothing, which lets them convert to the plain function pointers the
        // table stores.
        t[2] = [](CCorvia20Device* d, ParamRequest* r) {
            return IsOsdDir(r) ? GetOsdPosition(d, r) : NvrGetChannelOsd(d, r);
        };
        t[4] = &NvrGetEncoding;
        t[5] = [](CCorvia20Device* d, ParamRequest* r) {
            return NvrGetAlarm(d, r, CMD_GET_DEV_MOTION_ALARM, CorviaText::NvrGetMotionAlarm);
        };
        t[6] = [](CCorvia20Device* d, ParamRequest* r) {
            return NvrGetAlarm(d, r, CMD_GET_DEV_VIDEO_LOST_ALARM, CorviaText::NvrGetVideoLostAlarm);
        };
        return t;
    }();
    return table;
}

// Replaces the same six indices as the get table, because for these groups the get and set numbers
// agree. For later groups they can differ, so a new entry needs the set group from BuildParamDir
// and not the get group.
const CorviaSetTable& NvrSetTable() {
    static const CorviaSetTable table = [] {
        CorviaSetTable t = CCorvia20ParamCache::PlainSetTable();
        t[0] = &NvrSetChannelImage;
        t[1] = &NvrSetChannelName;
        t[2] = [](CCorvia20Device* d, ParamRequest* r) {
            return IsOsdDir(r) ? SetOsdPosition(d, r) : NvrSetChannelOsd(d, r);
        };
        t[4] = &NvrSetEncoding;
        t[5] = [](CCorvia20Device* d, ParamRequest* r) {
            return NvrSetAlarm(d, r, CMD_SET_DEV_MOTION_ALARM, CorviaText::NvrSetMotionAlarm);
        };
        t[6] = [](CCorvia20Device* d, ParamRequest* r) {
            return NvrSetAlarm(d, r, CMD_SET_DEV_VIDEO_LOST_ALARM, CorviaText::NvrSetVideoLostAlarm);
        };
        return t;
    }();
    return table;
}

} // namespace corvia_params
