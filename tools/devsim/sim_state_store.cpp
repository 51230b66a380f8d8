/*
 * Answers a simulated device's configuration reads and writes from one map of raw records,
 * m_records, keyed by get command and key. Get and Set serve the state commands described by
 * kCommands; GetRecord and SetRecord serve the parameter calls, whose numbers are moved up by
 * kRecordBase so both kinds fit in the map. A read returns the stored record if there is one and
 * otherwise builds a default on the spot, without storing it. Set commands listed in kActions are
 * logged in m_actions rather than stored. m_mutex guards both members; the default builders take
 * no lock and touch neither.
 */
#include "tools/devsim/sim_state_store.h"

#include "platform/corvia/corvia.h"
#include "platform/corvia/messages.h"
#include "platform/corvia/wire.h"
#include "tools/devsim/devsim_config.h"

#include <algorithm>
#include <cstring>

using corvia::LoadU32;
using corvia::StoreU16;
using corvia::StoreU32;

namespace devsim {

namespace {

// Where a record's key comes from. InU32 gets are keyed by the request's u32 and their sets by the
// record's index byte at +0 (the bytes after it are flags). ChannelStream: the NVR encoding records,
// keyed by (channel, stream) although their gets name the second stream as channel count + channel.
enum class Key { None, InByte0, InU32, PresetU32, InByte8, ChannelStream };

// Parameter-call records share the store, above every command number.
constexpr int kRecordBase = 0x10000;

// One row ties a get to the set that writes the same record. size is the exact length a set must
// bring and the length of the zeroed buffer a default starts from, so the offsets written by the
// default code must stay within it.
struct CommandSpec {
    int get;
    int set; // 0: get only
    int size;
    Key key;
};

// Records of the state commands: get, set, record size, where the key comes from.
constexpr CommandSpec kCommands[] = {
    {9, 10, 12, Key::InByte0},
    {29, 30, 8, Key::InByte0},
    {31, 32, 8, Key::InByte0},
    {33, 34, 8, Key::InByte0},
    {35, 36, 8, Key::InByte0},
    {37, 38, 8, Key::InByte0},
    {39, 40, 8, Key::InByte0},
    {41, 42, 8, Key::InByte0},
    {43, 44, 8, Key::InByte0},
    {45, 46, 8, Key::InByte0},
    {47, 48, 8, Key::InByte0},
    {51, 52, 4, Key::InU32},
    {55, 56, 184, Key::InByte0},
    {57, 58, 184, Key::InByte0},
    {59, 60, 184, Key::InByte0},
    {65, 66, 220, Key::None},
    {67, 68, 4, Key::None},
    {76, 77, 132, Key::InByte0},
    {80, 81, 4, Key::None},
    {82, 83, 184, Key::InByte0},
    {86, 87, 16, Key::None},
    {88, 89, 8, Key::InByte0},
    {91, 92, 4, Key::None},
    {98, 99, 4, Key::None},
    {124, 125, 152, Key::None},
    {126, 127, 148, Key::None},
    {131, 132, 4, Key::InU32},
    {141, 142, 4, Key::None},
    {143, 0, 4, Key::None},
    {152, 153, 32, Key::InByte0},
    {224, 225, 40, Key::None},
    {226, 227, 72, Key::None},
    {252, 253, 4, Key::None},
    {268, 269, 20, Key::PresetU32},
    {270, 271, 12, Key::None},
    {272, 273, 16, Key::ChannelStream},
    {274, 275, 12, Key::ChannelStream},
    {276, 277, 28, Key::InByte0},
    {5485, 0, 12, Key::InByte8},
    {5513, 5515, 16, Key::None},
    {5531, 5533, 140, Key::None},
    {5571, 0, 4, Key::None},
    {5625, 0, 24, Key::None},
    {5629, 0, 32, Key::None},
    {5637, 5639, 4, Key::None},
    {5645, 5647, 4, Key::None},
    {5649, 5651, 4, Key::None},
    {5653, 5655, 72, Key::None},
    {5657, 5659, 4, Key::None},
    {5665, 5667, 428, Key::None},
    {5669, 5671, 18, Key::None},
    {5673, 5675, 4, Key::None},
    {5679, 0, 4, Key::None},
    {5681, 5683, 520, Key::None},
    {CMD_GET_VERSION_INFO, 0, 36, Key::InU32},
    {CMD_GET_DEV_SERIALNO, 0, 24, Key::None},
    {CMD_GET_MAC_ADDRESS, 0, 24, Key::None},
    {CMD_GET_SD_STATE, 0, 28, Key::None},
    {CMD_GET_STORAGE_INFO, 0, 60, Key::InU32},
    {CMD_GET_HARDDISK_INFO, 0, 12, Key::None},
};

// Set commands that act instead of storing a record.
constexpr int kActions[] = {CMD_SET_RECORD_LOCK,
                            CMD_FORMAT_STORAGE,
                            CMD_CLEAR_ALARM,
                            CMD_RESTART,
                            CMD_SET_DEFAULT,
                            240,
                            CMD_ZR500_SET_IMAGE_RESTORE,
                            NET_MSG_MANUAL_SCREENSHOT_REQ};

const CommandSpec* FindGet(int command) {
    for (const auto& c : kCommands)
        if (c.get == command)
            return &c;
    return nullptr;
}

// Get-only rows carry 0 as their set, so without the second test command 0 would find the first of
// them.
const CommandSpec* FindSet(int command) {
    for (const auto& c : kCommands)
        if (c.set == command && c.set != 0)
            return &c;
    return nullptr;
}

bool IsAction(int command) {
    return std::find(std::begin(kActions), std::end(kActions), command) != std::end(kActions);
}

// The stream goes to bit 8, above a channel byte: channel 3 gives 3 on the main stream and 259 on
// the second. Any stream but 0 counts as the second.
int ChannelStreamKey(int channel, int stream) {
    return channel | (stream ? 1 : 0) << 8;
}

// Too short an input gives key 0 rather than an error. A u32 above 2^31 - 1 turns negative in the
// cast, which Get's range check then refuses.
int KeyOf(Key rule, std::span<const uint8_t> in, std::span<const uint8_t> preset, int channels) {
    switch (rule) {
    case Key::None:
        return 0;
    case Key::InByte0:
        return in.empty() ? 0 : in[0];
    case Key::InU32:
        return in.size() >= 4 ? static_cast<int>(LoadU32(in.data())) : 0;
    case Key::PresetU32:
        return preset.size() >= 4 ? static_cast<int>(LoadU32(preset.data())) : 0;
    case Key::InByte8:
        return in.size() > 8 ? in[8] : 0;
    case Key::ChannelStream: {
        const int v = in.empty() ? 0 : in[0];
        // With 8 channels, byte 10 is the second stream of channel 2 and gives key 258; byte 2 is
        // its main stream and gives 2.
        return v >= channels ? ChannelStreamKey(v - channels, 1) : ChannelStreamKey(v, 0);
    }
    }
    return 0;
}

// Copies at most width - 1 bytes, so in a zeroed record a terminating zero remains: a field of 16
// holds 15 bytes of text. width must be at least 1 and the field must lie inside r.
void PutText(std::vector<uint8_t>& r, size_t offset, size_t width, const std::string& text) {
    size_t n = std::min(text.size(), width - 1);
    memcpy(r.data() + offset, text.data(), n);
}

void StoreF32(uint8_t* p, float v) {
    // Copies the float's bits into an integer, so StoreU32 sets their byte order in the record as
    // it does for other numbers.
    uint32_t bits;
    memcpy(&bits, &v, 4);
    StoreU32(p, bits);
}

void PutAddress(std::vector<uint8_t>& r, size_t offset, const std::string& address) {
    PutText(r, offset, 16, address);
}

// One all-day period on every day row: starts at start, ends at end, hour x 100 + minute.
void PutAllDaySchedule(std::vector<uint8_t>& r, size_t start, size_t end) {
    // Each row takes 8 bytes in both tables, and only its first u16 is written. The last write
    // ends at end + 58, so r must be at least that long: 162 bytes for the alarm record, 126 where
    // end is 68.
    for (size_t day = 0; day < 8; ++day) {
        StoreU16(&r[start + 8 * day], 0);
        StoreU16(&r[end + 8 * day], 2359);
    }
}

// The 184-byte alarm record: on, an interval of 5 s, full-time schedule, linkage times 5 s and 10 s,
// recording channel 0 and alarm output 0 triggered, the alarm reported. Recorders name the record
// channel as channel + 1, cameras set a flag per channel.
void PutAlarmRecord(std::vector<uint8_t>& r, int key, bool recorder) {
    r[0] = static_cast<uint8_t>(key);
    r[1] = 1;
    r[2] = 5;
    r[3] = 1;
    StoreU16(&r[4], 5);
    StoreU16(&r[6], 10);
    PutAllDaySchedule(r, 40, 104);
    r[168] = recorder ? static_cast<uint8_t>(key + 1) : 1;
    r[172] = 1;
    r[174] = 1;
}

// Sample texts with characters outside ASCII: names of the device's own code page and UTF-8 ones
// (a device set up in English sends the plain names given where they are used).
constexpr char kGateUtf8[] = "\xe5\x8d\x97\xe9\x97\xa8"; // "South gate"
constexpr char kGateGbk[] = "\xc4\xcf\xc3\xc5";          // the same in code page 936
constexpr char kAlarmInUtf8[] = "\xe6\x8a\xa5\xe8\xad\xa6\xe8\xbe\x93\xe5\x85\xa5"; // "Alarm input"
constexpr char kAlarmInGbk[] = "\xb1\xa8\xbe\xaf\xca\xe4\xc8\xeb";
constexpr char kWifiUtf8[] = "\xe6\x97\xa0\xe7\xba\xbf\xe7\xbd\x91\xe7\xbb\x9c"; // "Wireless network"
constexpr char kWifiGbk[] = "\xce\xde\xcf\xdf\xcd\xf8\xc2\xe7";

} // namespace

CSimStateStore::CSimStateStore(const DevSimDeviceConfig& config) : m_config(config) {}

bool CSimStateStore::IsStorageQuery(int command) {
    return command == CMD_GET_SD_STATE || command == CMD_GET_STORAGE_INFO || command == CMD_GET_HARDDISK_INFO;
}

// Covers what Get and Set recognise, though Get can still turn a known command down for old
// firmware. Parameter functions are not looked up here.
bool CSimStateStore::IsKnownCommand(int command) {
    return FindGet(command) || FindSet(command) || IsAction(command);
}

// Takes the text after the last blank and compares it as text, which orders six-digit build
// numbers correctly: "V1.2.3 Build 150101" gives 150101, above 131225, so it is not old. 131225
// itself counts as old. A text with no blank is compared whole. The text comes from m_config, not
// from a record stored by SetSoftwareVersion.
bool CSimStateStore::OldFirmware() const {
    auto blank = m_config.firmware.rfind(' ');
    std::string token = blank == std::string::npos ? m_config.firmware : m_config.firmware.substr(blank + 1);
    return token <= "131225";
}

// Builds the answer for a command with no stored record. The buffer is zeroed at the table's size,
// and the cases fill in what differs from zero. They index without checks, so a case needs a row
// in kCommands that is large enough. Get calls this with m_mutex held.
std::vector<uint8_t> CSimStateStore::Default(int command, int key) const {
    const CommandSpec* entry = FindGet(command);
    std::vector<uint8_t> r(entry ? entry->size : 0, 0);
    switch (command) {
    case CMD_GET_VERSION_INFO:
        // Key 1 asks for the hardware text; other keys get the firmware text.
        PutText(r, 0, 36, key == 1 ? m_config.hardware : m_config.firmware);
        break;
    case CMD_GET_DEV_SERIALNO:
        PutText(r, 4, 20, m_config.serial);
        break;
    case NET_MSG_GET_DEVICE_ID_REQ:
        PutText(r, 0, 32, "ID" + m_config.serial);
        break;
    case CMD_GET_MAC_ADDRESS:
    case NET_MSG_GET_WIFI_MAC_REQ:
        PutText(r, 0, 24, "02:00:7f:00:00:01");
        break;
    case CMD_GET_SD_STATE: // one card: count, present[2], free[2], capacity[2] in MB
        StoreU32(&r[0], 1);
        StoreU32(&r[4], 1);
        StoreU32(&r[12], 3072);
        StoreU32(&r[20], 7680);
        break;
    case CMD_GET_STORAGE_INFO:
        if (key == 1) { // main storage: type 1 SD on cameras, else a hard disk
            // The table's 60 bytes are the USB layout; the main-storage answer is five u32 values,
            // so the buffer is cut to 20.
            r.resize(20);
            StoreU32(&r[4], m_config.type == CORVIA_DEVICE_IPC ? 1 : 2);
            StoreU32(&r[8], 1);
            StoreU32(&r[12], 3072);
            StoreU32(&r[16], 7680);
        } else { // USB disks: present, count, status[4], free[4], capacity[4]
            StoreU32(&r[4], 1);
            StoreU32(&r[8], 1);
            StoreU32(&r[12], 1); // a status of 0 marks a disk that does not work
            StoreU32(&r[28], 1000);
            StoreU32(&r[44], 2000);
        }
        break;
    case CMD_GET_HARDDISK_INFO: // count, then {free, capacity} per disk
        StoreU32(&r[0], 1);
        StoreU32(&r[4], 200000);
        StoreU32(&r[8], 500000);
        break;
    case CMD_GET_CURRENT_NET_TYPE:
        r[0] = 1;
        r[1] = 1;
        break;
    case NET_MSG_GET_ADC_VALUE_REQ:
        StoreU16(&r[0], 300);
        break;
    case NET_MSG_GET_LUMINANCE_REQ:
        StoreU16(&r[2], 500);
        break;
    case NET_MSG_GET_DAYNIGHT_SWITCH_CONFIG_REQ:
        PutDayNightZones(r);
        // Has to follow PutDayNightZones, which leaves 3 in this byte.
        r[8] = static_cast<uint8_t>(key);
        break;
    default:
        PutParameterDefaults(command, key, r);
        break;
    }
    return r;
}

std::string CSimStateStore::LocalText(const char* utf8, const char* gbk, const char* ascii,
                                      int number) const {
    // 936 picks the GBK text, 1252 the plain one, any other code page UTF-8. A negative number
    // appends nothing. For a channel name with key 0 the number is 1, which gives "South gate 1"
    // under 1252.
    std::string text = m_config.textCodePage == 936 ? gbk : m_config.textCodePage == 1252 ? ascii : utf8;
    return number >= 0 ? text + std::to_string(number) : text;
}

// Day zone 600..1800 and night zone 1800..2359: neither reversed nor overlapping, switching after 5 s.
void CSimStateStore::PutDayNightZones(std::vector<uint8_t>& r) {
    StoreU16(&r[0], 600);
    StoreU16(&r[2], 1800);
    StoreU16(&r[4], 1800);
    StoreU16(&r[6], 2359);
    r[8] = 3;
    StoreU16(&r[10], 5);
}

// Plausible settings inside every range and table the configuration pages offer, so a fresh device
// shows no cleared choice and no out-of-range number.
void CSimStateStore::PutParameterDefaults(int command, int key, std::vector<uint8_t>& r) const {
    const std::string& ip = m_config.address;
    // r comes zeroed from Default, so a command with no case here answers all zeros, apart from
    // the key Get may add.
    switch (command) {
    case CMD_GET_VIDEO_MASK:
        r[2] = 1;
        StoreU16(&r[8], 100);
        StoreU16(&r[10], 100);
        break;
    case 29:
    case 31:
    case 33:
    case 35:
    case 37:
    case 39:
    case 41:
    case 43:
    case 45:
    case 47: // OSD positions
        // Byte 0 stays 0 here; Get writes the key there afterwards.
        r[1] = 1;
        StoreU16(&r[4], 16);
        StoreU16(&r[6], 16);
        break;
    case CMD_GET_DISK_LOG_CONFIG:
        r[0] = static_cast<uint8_t>(key);
        r[2] = 6;
        r[3] = 10;
        break;
    case CMD_GET_DEV_VIDEO_LOST_ALARM:
    case CMD_GET_DEV_MOTION_ALARM:
        PutAlarmRecord(r, key, true);
        break;
    case CMD_GET_DEV_VIDEO_MASK_ALARM:
    case 82: // tamper
        PutAlarmRecord(r, key, false);
        break;
    case CMD_GET_WIFI_PARAM_CONFIG:
        PutWifi(r, 0, 0);
        break;
    case 67: // record configuration
        r[0] = 10;
        r[1] = 20;
        break;
    case 76: // record deployment
        r[0] = static_cast<uint8_t>(key);
        r[1] = 1;
        r[2] = 1;
        PutAllDaySchedule(r, 4, 68);
        break;
    case 91: // language: English
        StoreU32(&r[0], 1);
        break;
    case CMD_GET_BACKUP_FILE_CONFIG:
        StoreU32(&r[0], 256);
        break;
    case 86: // time source: manual, daylight saving from 1 March 02:00 to 1 November 02:00, off
        // Dates are month x 100 + day and times hour x 100 + minute: 1101 is 1 November, 200 is
        // 02:00.
        StoreU16(&r[4], 301);
        StoreU16(&r[6], 200);
        StoreU16(&r[8], 1101);
        StoreU16(&r[10], 200);
        break;
    case CMD_GET_3G_NETWORK_CONFIG:
        r[0] = 1;
        r[1] = 5;
        PutText(r, 4, 36, "internet");
        PutText(r, 40, 16, "*99#");
        break;
    case CMD_GET_NET_CONFIG:
        // The four address fields lie back to back, 16 bytes each, from +4 to +68.
        PutAddress(r, 4, ip);
        PutAddress(r, 20, "127.0.0.254");
        PutAddress(r, 36, "255.0.0.0");
        PutAddress(r, 52, "127.0.0.53");
        break;
    case CMD_GET_DEVICE_ALARM_CONFIG:
        r[0] = static_cast<uint8_t>(key);
        r[1] = 1;
        r[2] = 1;
        break;
    case CMD_GET_PTZ_CONFIG: // Pelco-D, 9600 bps, 8 data bits, 1 stop bit, no parity, address 1
        StoreU32(&r[12], 16);
        StoreU32(&r[16], 1);
        StoreU32(&r[20], 1);
        StoreU32(&r[24], 8);
        r[28] = 1;
        break;
    case CMD_GET_IPC_NTP_CONFIG:
        r[0] = 1;
        StoreU32(&r[4], 24);
        PutText(r, 8, 32, "127.0.0.1");
        break;
    case CMD_NVR_GET_CHANNEL_NAME:
        PutText(r, 4, 16, LocalText(kGateUtf8, kGateGbk, "South gate ", key + 1));
        break;
    case CMD_NVR_GET_CHANNEL_IMAGE:
        for (int i = 5; i <= 9; ++i)
            r[i] = 50;
        break;
    case CMD_NVR_GET_ENCODE_TYPE: // H.264, main stream 720p, second stream CIF
        // Undoes ChannelStreamKey: key 259 gives channel 3 here and stream 1 in the next byte
        // written.
        StoreU32(&r[0], static_cast<uint32_t>(key & 0xFF));
        r[4] = static_cast<uint8_t>(key >> 8);
        r[5] = 0;
        // The codes agree with CSimMedia::ResolutionCode: 2 is 1280x720 and 6 is 352x288.
        r[6] = key >> 8 ? 6 : 2;
        break;
    case CMD_NVR_GET_CHANNEL_STREAM_CONTROL_INFO:
        StoreU32(&r[0], static_cast<uint32_t>(key & 0xFF));
        r[6] = 2;
        r[7] = 25;
        StoreU32(&r[8], key >> 8 ? 512 : 2048);
        break;
    case CMD_NVR_GET_CHANNEL_OSD_INFO:
        r[4] = 1;
        r[5] = 1;
        // Sent in UTF-8 whatever textCodePage is, unlike the channel name above.
        PutText(r, 12, 16, std::string(kGateUtf8) + std::to_string(key + 1));
        break;
    case NET_MSG_ZR500_GET_IRIS_MODE_REQ:
        r[0] = 1;
        break;
    case NET_MSG_GET_FTP_CONFIG_REQ:
        PutText(r, 4, 64, "127.0.0.1");
        StoreU16(&r[68], 21);
        r[70] = 1;
        break;
    case NET_MSG_GET_METER_MODE_REQ:
        r[0] = 1;
        break;
    case NET_MSG_GET_EXPOSURE_LEVEL_REQ:
        StoreU16(&r[0], 100);
        break;
    case NET_MSG_GET_SNAP_CONFIG_REQ:
        for (size_t k = 0; k < 5; ++k) {
            r[8 * k + 1] = 1;
            StoreU32(&r[8 * k + 4], 5);
        }
        break;
    case NET_MSG_GET_EMAIL_CONFIG_REQ:
        PutText(r, 4, 32, "127.0.0.1");
        StoreU16(&r[36], 25);
        break;
    case NET_MSG_GET_MULTICAST_CONFIG_REQ:
        PutText(r, 0, 16, "239.0.0.1");
        StoreU16(&r[16], 5000);
        break;
    case NET_MSG_GET_OVERLAYOSD_CONFIG_REQ:
        StoreU16(&r[16], 10);
        StoreU16(&r[18], 10);
        break;
    default:
        break;
    }
}

// The Wi-Fi record (cameras and recorders): off, managed, no security, DHCP; the network name in the
// device's code page.
void CSimStateStore::PutWifi(std::vector<uint8_t>& r, int mode, int security) const {
    // mode and security differ by caller: the state command passes 0 and 0, the parameter call 2
    // and 1. The last address field ends at +140, so r must reach that far.
    r[1] = static_cast<uint8_t>(mode);
    r[3] = static_cast<uint8_t>(security);
    PutText(r, 8, 32, LocalText(kWifiUtf8, kWifiGbk, "Wireless network", -1));
    r[72] = 1;
    PutAddress(r, 76, "127.0.0.100");
    PutAddress(r, 92, "127.0.0.254");
    PutAddress(r, 108, "255.0.0.0");
    PutAddress(r, 124, "127.0.0.53");
}

// Records of the parameter calls, as a fresh camera answers them.
void CSimStateStore::PutRecordDefaults(int function, int key, std::vector<uint8_t>& r) const {
    using F = corvia::RecordFunction;
    // function is the bare number, without kRecordBase. GetRecord has zeroed r and, for a keyed
    // record, put the key in byte 0; a case that writes r[0] replaces it. A function with no case
    // leaves r in that state.
    switch (static_cast<F>(function)) {
    case F::ImageQuality:
        for (int i = 1; i <= 5; ++i)
            r[i] = 50;
        break;
    case F::EncodeType: // main 720p, dual CIF, MJPEG CIF
        r[1] = key == 2 ? 2 : 0;
        r[2] = key == 0 ? 2 : 6;
        break;
    case F::StreamControl: // CBR, good quality, 25 fps, 2048 / 512 / 1024 kbit/s
        r[2] = 2;
        r[3] = 25;
        StoreU32(&r[4], key == 0 ? 2048 : key == 1 ? 512 : 1024);
        break;
    case F::DevRecConfig:
        r[0] = 10;
        r[1] = 20;
        break;
    case F::RecPolicy:
        r[1] = 1;
        r[2] = 1;
        PutAllDaySchedule(r, 4, 68);
        break;
    case F::OSD: // channel name and time shown, name top left, time bottom right
        r[0] = 1;
        r[1] = 1;
        r[4] = 3;
        PutText(r, 8, 16, std::string(kGateUtf8) + "1");
        break;
    case F::NetworkParam:
        PutAddress(r, 4, m_config.address);
        PutAddress(r, 20, "127.0.0.254");
        PutAddress(r, 36, "255.0.0.0");
        PutAddress(r, 52, "127.0.0.53");
        break;
    case F::DayNightMode:
        PutDayNightZones(r);
        break;
    case F::MotionDetect: // threshold and sensitivity 50, the whole picture
        r[0] = 1;
        r[1] = 50;
        r[2] = 50;
        StoreF32(&r[12], 100.0f);
        StoreF32(&r[16], 100.0f);
        break;
    case F::VMDAlarm:
        PutAlarmRecord(r, key, false);
        break;
    case F::InputAlarm:
        PutAlarmRecord(r, key, false);
        // The text field runs from +8 to +40, the gap PutAlarmRecord leaves between its linkage
        // times and the schedule.
        PutText(r, 8, 32, LocalText(kAlarmInUtf8, kAlarmInGbk, "Alarm input ", key + 1));
        break;
    case F::DDNS:
        StoreU16(&r[2], 60);
        break;
    case F::VideoOut: // CVBS, 576i
        StoreU32(&r[4], 1);
        break;
    case F::WIFIParam:
        PutWifi(r, 2, 1);
        break;
    case F::DeNoise:
        r[0] = 1;
        StoreU16(&r[2], 50);
        break;
    case F::ExposureControl: // 50 Hz, shutter from 1/8000 to 1/25
        StoreU32(&r[4], 8000);
        StoreU32(&r[8], 25);
        break;
    case F::IFrameInterval:
        r[1] = 50;
        break;
    case F::AlarmOutput: // on, 10 s, normally closed
        r[1] = 1;
        r[2] = 10;
        break;
    case F::ServicePort: // registration server 127.0.0.1:7660, message port 8088, stream port 8090
        StoreU32(&r[0], 0x7F000001u);
        StoreU16(&r[4], 7660);
        StoreU16(&r[6], 8088);
        StoreU16(&r[8], 8090);
        break;
    case F::DeviceID:
        PutText(r, 0, r.size(), m_config.name);
        break;
    case F::HttpPort:
        StoreU16(r.data(), 80);
        break;
    default:
        break;
    }
}

// Checks run from the table to the firmware to the key, and reply is left alone unless the result
// is CORVIA_OK. preset matters only to rows keyed by PresetU32.
int CSimStateStore::Get(int command, std::span<const uint8_t> request, std::span<const uint8_t> preset,
                        std::vector<uint8_t>& reply) {
    const CommandSpec* entry = FindGet(command);
    if (!entry)
        return CORVIA_ERR_UNSUPPORTED;
    // Older cameras do not offer these readings.
    if ((command == CMD_GET_IPC_NTP_CONFIG || command == NET_MSG_GET_OVERLAYOSD_CONFIG_REQ ||
         command == NET_MSG_GET_LUMINANCE_REQ) &&
        OldFirmware())
        return CORVIA_ERR_NOT_OFFERED;
    int key = KeyOf(entry->key, request, preset, m_config.channels);
    // The range leaves room for second-stream keys, which start at 256, and stops the negative
    // keys that large u32 values turn into.
    if (key < 0 || key > 1000)
        return CORVIA_ERR_INVALID_ARGUMENT;
    std::lock_guard lock(m_mutex);
    auto it = m_records.find({command, key});
    // Only a default gets the key stamped in below; a stored record goes out as it was written.
    reply = it != m_records.end() ? it->second : Default(command, key);
    // Records keyed by channel carry it in their first bytes.
    if (it == m_records.end() && !reply.empty() && entry->key == Key::InByte0)
        reply[0] = static_cast<uint8_t>(key);
    if (it == m_records.end() && reply.size() >= 4 && entry->key == Key::PresetU32)
        StoreU32(reply.data(), static_cast<uint32_t>(key));
    return CORVIA_OK;
}

// Actions are tried before the table, and no size is asked of them. For records the exact size is
// checked before the key is read, so the reads of data[0], data[4] and the first u32 stay inside
// data.
int CSimStateStore::Set(int command, std::span<const uint8_t> data) {
    std::lock_guard lock(m_mutex);
    if (IsAction(command)) {
        m_actions.emplace_back(command, std::vector<uint8_t>(data.begin(), data.end()));
        // Keeps the latest 1000 actions: the next one pushes out the oldest.
        if (m_actions.size() > 1000)
            m_actions.erase(m_actions.begin());
        if (command == CMD_ZR500_SET_IMAGE_RESTORE) // back to the default picture settings, nothing else
            std::erase_if(m_records, [](const auto& record) {
                return record.first.first ==
                       kRecordBase + static_cast<int>(corvia::RecordFunction::ImageQuality);
            });
        return CORVIA_OK;
    }
    const CommandSpec* entry = FindSet(command);
    if (!entry)
        return CORVIA_ERR_UNSUPPORTED;
    if (data.size() != static_cast<size_t>(entry->size))
        return CORVIA_ERR_INVALID_ARGUMENT;
    int key = 0;
    // A write takes the key from the record itself, where Get takes it from the request or preset.
    // Rows keyed by None keep 0.
    if (entry->key == Key::InByte0 || entry->key == Key::InU32)
        key = data[0];
    else if (entry->key == Key::PresetU32)
        key = static_cast<int>(LoadU32(data.data()));
    else if (entry->key == Key::ChannelStream) // the stream-control write names no stream: the main one
        key = ChannelStreamKey(static_cast<int>(LoadU32(data.data())), command == 273 ? data[4] : 0);
    if (key < 0 || key > 1000)
        return CORVIA_ERR_INVALID_ARGUMENT;
    // Filed under the get number, so the next Get finds it: a write with 273 is read back with
    // 272.
    m_records[{entry->get, key}] = std::vector<uint8_t>(data.begin(), data.end());
    return CORVIA_OK;
}

int CSimStateStore::GetRecord(uint16_t function, int selector, std::vector<uint8_t>& reply) {
    const corvia::RecordFunctionSpec* entry = corvia::FindRecordFunction(function);
    if (!entry)
        return CORVIA_ERR_UNSUPPORTED;
    // For a function without keys the selector is ignored, so all selectors share one record.
    const int key = entry->keyed ? selector : 0;
    if (key < 0 || key > 1000)
        return CORVIA_ERR_INVALID_ARGUMENT;
    std::lock_guard lock(m_mutex);
    auto it = m_records.find({kRecordBase + function, key});
    if (it != m_records.end()) {
        reply = it->second;
        return CORVIA_OK;
    }
    reply.assign(entry->size, 0);
    if (entry->keyed)
        reply[0] = static_cast<uint8_t>(key);
    // Runs after the key has been written, because some defaults set byte 0 themselves.
    PutRecordDefaults(function, key, reply);
    return CORVIA_OK;
}

// For a keyed function the first byte of the data is the key, so this call writes keys 0 to 255.
// The length must match the function's size exactly.
int CSimStateStore::SetRecord(uint16_t function, std::span<const uint8_t> data) {
    const corvia::RecordFunctionSpec* entry = corvia::FindRecordFunction(function);
    if (!entry)
        return CORVIA_ERR_UNSUPPORTED;
    if (data.size() != entry->size)
        return CORVIA_ERR_INVALID_ARGUMENT;
    std::lock_guard lock(m_mutex);
    m_records[{kRecordBase + function, entry->keyed ? data[0] : 0}] =
        std::vector<uint8_t>(data.begin(), data.end());
    return CORVIA_OK;
}

// Gives only what has been written; an empty result means there is no record and a read would
// answer with a default. getCommand is the get number, as Set files records under it.
std::vector<uint8_t> CSimStateStore::Stored(int getCommand, int key) {
    std::lock_guard lock(m_mutex);
    auto it = m_records.find({getCommand, key});
    return it == m_records.end() ? std::vector<uint8_t>{} : it->second;
}

// Bypasses the table, size and key checks of Set, so the caller must bring a record of the length
// its readers expect.
void CSimStateStore::Put(int getCommand, int key, std::vector<uint8_t> record) {
    std::lock_guard lock(m_mutex);
    m_records[{getCommand, key}] = std::move(record);
}

// Returns a copy, oldest action first, so the caller can walk it while new actions arrive.
std::vector<std::pair<int, std::vector<uint8_t>>> CSimStateStore::Actions() {
    std::lock_guard lock(m_mutex);
    return m_actions;
}

// A snapshot in the form MakeConfigFile takes. Defaults never read into the map and logged actions
// are not in it.
SimRecords CSimStateStore::Records() {
    std::lock_guard lock(m_mutex);
    return m_records;
}

// Replaces the whole map rather than merging: records absent from the argument fall back to their
// defaults. The action log stays.
void CSimStateStore::Restore(SimRecords records) {
    std::lock_guard lock(m_mutex);
    m_records = std::move(records);
}

// Spares the version records, so a version from SetSoftwareVersion outlives a reset, while the
// other records fall back to their defaults. The action log stays.
void CSimStateStore::Reset() {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_records, [](const auto& record) { return record.first.first != CMD_GET_VERSION_INFO; });
}

// Key 0 is the firmware text, so the hardware text under key 1 is untouched. The 36 bytes match
// the table's row and hold 35 bytes of text; a longer version is cut.
void CSimStateStore::SetSoftwareVersion(const std::string& version) {
    std::vector<uint8_t> r(36, 0);
    PutText(r, 0, 36, version);
    std::lock_guard lock(m_mutex);
    m_records[{CMD_GET_VERSION_INFO, 0}] = std::move(r);
}

} // namespace devsim
