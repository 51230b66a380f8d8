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

enum class Key { None, InByte0, InU32, PresetU32, InByte8 };

// Parameter-call records share the store, above every command number.
constexpr int kRecordBase = 0x10000;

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
    {272, 273, 16, Key::InByte0},
    {274, 275, 12, Key::InByte0},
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

const CommandSpec* FindSet(int command) {
    for (const auto& c : kCommands)
        if (c.set == command && c.set != 0)
            return &c;
    return nullptr;
}

bool IsAction(int command) {
    return std::find(std::begin(kActions), std::end(kActions), command) != std::end(kActions);
}

int KeyOf(Key rule, std::span<const uint8_t> in, std::span<const uint8_t> preset) {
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
    }
    return 0;
}

void PutText(std::vector<uint8_t>& r, size_t offset, size_t width, const std::string& text) {
    size_t n = std::min(text.size(), width - 1);
    memcpy(r.data() + offset, text.data(), n);
}

} // namespace

CSimStateStore::CSimStateStore(const DevSimDeviceConfig& config) : m_config(config) {}

bool CSimStateStore::IsStorageQuery(int command) {
    return command == CMD_GET_SD_STATE || command == CMD_GET_STORAGE_INFO || command == CMD_GET_HARDDISK_INFO;
}

bool CSimStateStore::IsKnownCommand(int command) {
    return FindGet(command) || FindSet(command) || IsAction(command);
}

bool CSimStateStore::OldFirmware() const {
    auto blank = m_config.firmware.rfind(' ');
    std::string token = blank == std::string::npos ? m_config.firmware : m_config.firmware.substr(blank + 1);
    return token <= "131225";
}

std::vector<uint8_t> CSimStateStore::Default(int command, int key) const {
    const CommandSpec* entry = FindGet(command);
    std::vector<uint8_t> r(entry ? entry->size : 0, 0);
    switch (command) {
    case CMD_GET_VERSION_INFO:
        PutText(r, 0, 36, m_config.firmware);
        break;
    case CMD_GET_DEV_SERIALNO:
        PutText(r, 4, 20, m_config.serial);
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
            r.resize(20);
            StoreU32(&r[4], m_config.type == CORVIA_DEVICE_IPC ? 1 : 2);
            StoreU32(&r[8], 1);
            StoreU32(&r[12], 3072);
            StoreU32(&r[16], 7680);
        } else { // USB disks: present, count, status[4], free[4], capacity[4]
            StoreU32(&r[4], 1);
            StoreU32(&r[8], 1);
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
        StoreU16(&r[0], 600);
        StoreU16(&r[2], 1800);
        StoreU16(&r[4], 1800);
        StoreU16(&r[6], 600);
        r[8] = static_cast<uint8_t>(key);
        StoreU16(&r[10], 5);
        break;
    default:
        break;
    }
    return r;
}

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
    int key = KeyOf(entry->key, request, preset);
    if (key < 0 || key > 1000)
        return CORVIA_ERR_INVALID_ARGUMENT;
    std::lock_guard lock(m_mutex);
    auto it = m_records.find({command, key});
    reply = it != m_records.end() ? it->second : Default(command, key);
    // Records keyed by channel carry it in their first bytes.
    if (it == m_records.end() && !reply.empty() && entry->key == Key::InByte0)
        reply[0] = static_cast<uint8_t>(key);
    if (it == m_records.end() && reply.size() >= 4 && entry->key == Key::PresetU32)
        StoreU32(reply.data(), static_cast<uint32_t>(key));
    return CORVIA_OK;
}

int CSimStateStore::Set(int command, std::span<const uint8_t> data) {
    std::lock_guard lock(m_mutex);
    if (IsAction(command)) {
        m_actions.emplace_back(command, std::vector<uint8_t>(data.begin(), data.end()));
        if (m_actions.size() > 1000)
            m_actions.erase(m_actions.begin());
        if (command == CMD_ZR500_SET_IMAGE_RESTORE)
            m_records.clear();
        return CORVIA_OK;
    }
    const CommandSpec* entry = FindSet(command);
    if (!entry)
        return CORVIA_ERR_UNSUPPORTED;
    if (data.size() != static_cast<size_t>(entry->size))
        return CORVIA_ERR_INVALID_ARGUMENT;
    int key = 0;
    if (entry->key == Key::InByte0)
        key = data[0];
    else if (entry->key == Key::InU32 || entry->key == Key::PresetU32)
        key = static_cast<int>(LoadU32(data.data()));
    if (key < 0 || key > 1000)
        return CORVIA_ERR_INVALID_ARGUMENT;
    m_records[{entry->get, key}] = std::vector<uint8_t>(data.begin(), data.end());
    return CORVIA_OK;
}

int CSimStateStore::GetRecord(uint16_t function, int selector, std::vector<uint8_t>& reply) {
    const corvia::RecordFunctionSpec* entry = corvia::FindRecordFunction(function);
    if (!entry)
        return CORVIA_ERR_UNSUPPORTED;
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
    if (entry->id == corvia::RecordFunction::DeviceID)
        PutText(reply, 0, entry->size, m_config.name);
    if (entry->id == corvia::RecordFunction::HttpPort)
        StoreU16(reply.data(), 80);
    return CORVIA_OK;
}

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

std::vector<uint8_t> CSimStateStore::Stored(int getCommand, int key) {
    std::lock_guard lock(m_mutex);
    auto it = m_records.find({getCommand, key});
    return it == m_records.end() ? std::vector<uint8_t>{} : it->second;
}

void CSimStateStore::Put(int getCommand, int key, std::vector<uint8_t> record) {
    std::lock_guard lock(m_mutex);
    m_records[{getCommand, key}] = std::move(record);
}

std::vector<std::pair<int, std::vector<uint8_t>>> CSimStateStore::Actions() {
    std::lock_guard lock(m_mutex);
    return m_actions;
}

} // namespace devsim
