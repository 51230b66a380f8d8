// Messages of the device protocol (inside the encrypted channel): u16 type, u32 request id, body.
// Both ends decode through DecodeMessage, which checks every length and count against fixed bounds.
#pragma once

#include "platform/corvia/wire.h"

#include <cstdint>
#include <span>
#include <vector>

namespace corvia {

enum class MsgType : uint16_t {
    // client -> device, control connection
    GetState = 0x0101, // i32 cmd, blob request, blob preset reply
    SetState = 0x0102, // i32 cmd, blob data
    Ptz = 0x0103,      // 8-byte PTZ record
    ForceIFrame = 0x0104,
    SetTime = 0x0105,        // 12-byte time record
    GetTime = 0x0106,        // -> reply with the 12-byte time record
    SearchRecord = 0x0107,   // 24-byte request -> batches, then a reply
    Record = 0x0108,         // u16 function, u8 set, i32 selector, blob record -> reply with the record
    UserList = 0x0109,       // nothing -> batches of 32-byte user records, then a reply
    UserChange = 0x010A,     // u8 0 add / 1 modify / 2 delete, 32-byte user record
    RecStatus = 0x010B,      // nothing -> reply with 4 bytes
    FormatDisk = 0x010C,     // i32 storage id -> reply; progress and result follow as events
    List = 0x010D,           // i32 kind -> batches, then a reply
    FlashLog = 0x010E,       // 16-byte query, u8 count only -> reply with the count, or batches and a reply
    TransferStart = 0x010F,  // u8 kind (0 firmware, 1 configuration), u32 total bytes -> reply
    TransferChunk = 0x0110,  // u8 kind, u8 last, blob; no reply
    TransferCancel = 0x0111, // u8 kind; no reply
    ConfigDownload = 0x0112, // nothing -> reply with the configuration file
    // device -> client
    Reply = 0x0201,   // i32 result, blob data
    Batch = 0x0202,   // u32 record size, u32 count, records
    Event = 0x0203,   // i32 event, i32 value, blob payload
    Welcome = 0x0204, // i32 privilege, i32 device type, i32 channels
    // client -> device, stream connection
    OpenLive = 0x0301,     // 16-byte stream request
    OpenDuplex = 0x0302,   // nothing
    OpenPlayFile = 0x0303, // 20-byte request, u8 play
    PlayControl = 0x0304,  // 12-byte control, u8 has parameter, 12-byte parameter
    Audio = 0x0305,        // blob
    // device -> client, stream connection
    Frame = 0x0401,     // the device frame
    StreamEnd = 0x0402, // nothing
};

constexpr uint32_t kMaxRequestBytes = 4096;
constexpr uint32_t kMaxRecordBytes = 65536;
constexpr uint32_t kMaxEventPayload = 4096;
constexpr uint32_t kMaxAudioBytes = 65536;
constexpr uint32_t kMaxBatchRecordSize = 1024;
constexpr uint32_t kTransferChunk = 65536;

// The parameter records read and written by their own calls.
enum class RecordFunction : uint16_t {
    ImageQuality = 1,
    EncodeType,
    StreamControl,
    DevRecConfig,
    RecPolicy,
    OSD,
    NetworkParam,
    DayNightMode,
    MotionDetect,
    VMDAlarm,
    DDNS,
    VideoOut,
    WIFIParam,
    DeNoise,
    Flip,
    ExposureControl,
    AWB,
    IFrameInterval,
    InputAlarm,
    AlarmOutput,
    ServicePort,
    AudioSwitch,
    WDR,
    HttpPort,
    DeviceID,
};

struct RecordFunctionSpec {
    RecordFunction id;
    uint16_t size;
    bool keyed; // get by selector, set by the record's first byte
};

// Null for an unknown function.
const RecordFunctionSpec* FindRecordFunction(uint16_t id);

struct CDecodedMessage {
    MsgType type{};
    uint32_t id = 0;
    int32_t a = 0; // cmd, result, event, privilege, channel
    int32_t b = 0; // event value, device type
    int32_t c = 0; // channels
    uint8_t flag = 0;
    uint32_t recordSize = 0;
    uint32_t count = 0;
    std::span<const uint8_t> data;  // request, record, payload, frame, records
    std::span<const uint8_t> data2; // preset reply, play-control parameter
};

// False for an unknown type or a body that does not match its type exactly.
bool DecodeMessage(std::span<const uint8_t> bytes, CDecodedMessage& out);
bool IsDeviceToClient(MsgType type);

CWireWriter BeginMessage(MsgType type, uint32_t id);
std::vector<uint8_t> EncodeReply(uint32_t id, int32_t result, std::span<const uint8_t> data = {});
std::vector<uint8_t> EncodeEvent(int32_t event, int32_t value, std::span<const uint8_t> payload = {});

} // namespace corvia
