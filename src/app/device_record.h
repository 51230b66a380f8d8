#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Device types.
enum : int {
    kDeviceIPCamera = 2,
    kDeviceDVS = 3,
    kDeviceDVR = 4,
    kDeviceNVR = 5,
    kDeviceLocalRecord = 6,
};

// Address kinds.
enum : int {
    kAddressIPv4 = 0,
    kAddressDomain = 1,
    kAddressSerialNo = 2,
};

// The settings of one device. Fields up to the password are columns of table device; the rest come
// from the model's built-in record or a LAN search reply.
struct DeviceInfoRecord {
    QString model;                // device_model; the key of the model registry
    int32_t deviceType = 0;       // device_type
    QString name;                 // device_name
    QString description;          // from a LAN search reply only
    int32_t addressKind = 0;      // address_type
    QString address;              // device_address: IPv4 text, domain name or serial number
    uint16_t messagePort = 0;     // msg_port
    uint16_t streamPort = 0;      // stream_port
    uint16_t auxPort = 0;         // aux_port
    int32_t alarmInputCount = 0;  // input_port_number
    int32_t alarmOutputCount = 0; // output_port_number
    QString account;              // device_user_account
    QString password;             // device_user_password
    int32_t channelCount = 0;     // the number of channel rows read
    int32_t modelWord = 0;
    uint32_t featureMask = 0;         // bit 2: a LAN search marks every channel with capability bit 0
    const int* recordTypes = nullptr; // searchable record types, ended by 0
    const int* eventTypes = nullptr;  // searchable event types, ended by 1
    int32_t codePage = 0;
    int32_t sdkModelCode = 0;
    uint32_t capabilityFlags = 0; // bit 1 IP camera parameter model, bit 3 NVR parameter model
};

// The settings of one channel; all but the operate permit are columns of table channel.
struct ChannelInfoRecord {
    int32_t channelNo = 0;       // channel_no, 0-based
    QString name;                // channel_name
    int32_t streamType = 0;      // code_stream: 1 main, 2 sub, 0 not completed by a model
    int32_t caps = 0;            // channel_caps
    int32_t presetCount = 0;     // preset_number
    int32_t cruisePathCount = 0; // cruise_path_number
    int32_t cameraType = 0;      // camera_type
    int32_t regionId = 0;        // region_id, 0 none
    int32_t mapId = 0;           // map_id, 0 none
    int32_t mapX = 0;            // pos_x
    int32_t mapY = 0;            // pos_y
    int32_t hotSpotIcon = 0;     // hot_spot_icon
    int32_t orderInRegion = 0;   // order_in_region
    int32_t osdCmdNo = 0;        // OSD_cmd_no
    int32_t operatePermit = 0;   // the logged-in user's permission bits: -1 all, 0 none

    // Channel i with the default name, capabilities 6, 128 presets, OSD command 95, all permits.
    static ChannelInfoRecord Default(int channelNo);
};

struct DeviceRecord {
    int32_t deviceId = 0; // 0 until the database assigns one
    DeviceInfoRecord info;
    std::vector<ChannelInfoRecord> channels;

    // Id 0, a copy of the info and channel-count default channels.
    static DeviceRecord DeviceRecordWithDefaultChannels(const DeviceInfoRecord& info);
};

// The searchable record and event types every built-in model offers.
extern const int kDeviceRecordTypes[];
extern const int kDeviceEventTypes[];
