// The parameter groups that the Corvia device tables share, over the state commands and the dedicated
// record calls of the device library.
#include "params/corvia_group_support.h"

#include "app/last_error.h"
#include "media/devices/corvia20_device.h"
#include "platform/corvia/corvia.h"
#include "platform/win/codepage.h"
#include "platform/win/ole_datetime.h"
#include "ui/appearance_manager.h"

#include <QHostAddress>

#include <cstring>
#include <ctime>

namespace corvia_params {

// Reports success without touching the device or the request.
int ZeroStub(CCorvia20Device*, ParamRequest*) {
    return 0;
}

namespace {

// An input of 4 bytes whose first byte is the value.
struct ByteInput {
    // The member initializer clears the four bytes before the body runs, so the other three go out
    // as zero.
    explicit ByteInput(int value) { bytes[0] = uint8_t(value); }
    uint8_t bytes[4] = {};
};

// A u32 record of one parameter (time format, language, backup size).
int GetU32(CCorvia20Device* device, ParamRequest* request, int command, int id, CorviaText failure) {
    uint8_t r[4] = {};
    const int code = GetState(device, command, nullptr, 0, r, 4);
    // The getters here mostly take any non-zero code as failure and leave the parameters as they
    // were, while the setters report only negative codes and pass the others on.
    if (code != 0) {
        SetCorviaError(failure, code);
        return code;
    }
    StoreDword(request, id, LoadU32(r));
    return 0;
}

// The value travels in the same four-byte form that GetU32 reads, with no input key.
int SetU32(CCorvia20Device* device, ParamRequest* request, int command, int id, CorviaText failure) {
    uint8_t r[4] = {};
    StoreU32(r, DwordOf(request, id));
    const int code = SetState(device, command, r, 4);
    if (code < 0)
        SetCorviaError(failure, code);
    return code;
}

// Alarm records of a state command keyed by the input's first byte.
int GetAlarm(CCorvia20Device* device, ParamRequest* request, int command, int key, CorviaText failure) {
    uint8_t r[kAlarmRecordSize] = {};
    const ByteInput in(key);
    const int code = GetState(device, command, in.bytes, 4, r, int(sizeof r));
    // The reader gets the code together with the record, also after a failed call, when r may
    // still be zero.
    ReadAlarmRecord(request, code, r);
    if (code < 0)
        SetCorviaError(failure, code);
    return code;
}

// The key that GetAlarm sends as input is byte 0 of the record here. If the record cannot be
// filled, kRefused is returned and nothing is sent.
int SetAlarm(CCorvia20Device* device, ParamRequest* request, int command, int key, CorviaText failure) {
    uint8_t r[kAlarmRecordSize] = {};
    r[0] = uint8_t(key);
    if (!WriteAlarmRecord(request, r))
        return kRefused;
    const int code = SetState(device, command, r, int(sizeof r));
    if (code < 0)
        SetCorviaError(failure, code);
    return code;
}

// The names go into the error text, because the overlay commands share one CorviaText entry per
// direction.
struct OsdCommand {
    int get, set;
    const char* getName;
    const char* setName;
};

// By directory kind (6 encoder, 7 decoder, 8 preview) and index (0 channel, 1 time, 2 GPS, 3 travel,
// 4 vehicle); zero where the kind has no such overlay.
constexpr OsdCommand kOsdCommands[3][5] = {
    {{29, 30, "CMD_GET_ENCODE_CHANNEL_OSD", "CMD_SET_ENCODE_CHANNEL_OSD"},
     {33, 34, "CMD_GET_ENCODE_TIME_OSD", "CMD_SET_ENCODE_TIME_OSD"},
     {31, 32, "CMD_GET_ENCODE_GPS_OSD", "CMD_SET_ENCODE_GPS_OSD"},
     {35, 36, "CMD_GET_ENCODE_TRAVEL_OSD", "CMD_SET_ENCODE_TRAVEL_OSD"},
     {37, 38, "CMD_GET_ENCODE_CAR_OSD", "CMD_SET_ENCODE_CAR_OSD"}},
    {{0, 0, "", ""},
     {0, 0, "", ""},
     {39, 40, "CMD_GET_DECODE_GPS_OSD", "CMD_SET_DECODE_GPS_OSD"},
     {41, 42, "CMD_GET_DECODE_TRAVEL_OSD", "CMD_SET_DECODE_TRAVEL_OSD"},
     {0, 0, "", ""}},
    {{0, 0, "", ""},
     {0, 0, "", ""},
     {43, 44, "CMD_GET_PREVIEW_GPS_OSD", "CMD_SET_PREVIEW_GPS_OSD"},
     {45, 46, "CMD_GET_PREVIEW_TRAVEL_OSD", "CMD_SET_PREVIEW_TRAVEL_OSD"},
     {47, 48, "CMD_GET_PREVIEW_CAR_OSD", "CMD_SET_PREVIEW_CAR_OSD"}},
};

// Kinds other than the second and third overlay directory use row 0, and an index outside 0 to 4
// falls back to column 0. For example, kParamDirOsd2 with index 3 selects commands 41 and 42. The
// request must have a directory.
const OsdCommand& OsdCommandOf(const ParamRequest* request) {
    const int kind = request->dir->GetKind();
    const int row = kind == kParamDirOsd2 ? 1 : kind == kParamDirOsd3 ? 2 : 0;
    const int index = request->dir->GetIndex();
    return kOsdCommands[row][index >= 0 && index <= 4 ? index : 0];
}

// Preview overlays are not tied to a channel, so the callers leave the channel out of the command.
bool IsPreviewOsd(const ParamRequest* request) {
    return request->dir->GetKind() == kParamDirOsd3;
}

// Without a directory the index is 0.
int IndexOf(const ParamRequest* request) {
    return request->dir ? request->dir->GetIndex() : 0;
}

// Month x 100 + day and hour x 100 + minute into a date-time of the current local year.
void StoreDstDate(ParamRequest* request, int id, uint16_t monthDay, uint16_t hourMinute) {
    CParamItem* item = FindGroupItem(id, request);
    if (!item)
        return;
    // The record carries no year, so the present one completes the date.
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // 1026 and 330 become 26 October, 03:30, with seconds 0.
    COleDateTime date(local.tm_year + 1900, monthDay / 100, monthDay % 100, hourMinute / 100,
                      hourMinute % 100, 0);
    // An unset field such as month 0 does not form a valid date, and the item keeps its value.
    if (date.GetStatus() == COleDateTime::valid)
        item->SetDateTimeValue(date.m_dt);
}

// The reverse of StoreDstDate: 26 October, 03:30 is written as 1026 and 330, and the year is
// dropped. Without a valid item the four bytes keep the caller's zeros.
void PutDstDate(ParamRequest* request, int id, uint8_t* field) {
    CParamItem* item = FindValidGroupItem(id, request);
    if (!item)
        return;
    const COleDateTime date(item->GetValue().date);
    StoreU16(field, uint16_t(date.GetMonth() * 100 + date.GetDay()));
    StoreU16(field + 2, uint16_t(date.GetHour() * 100 + date.GetMinute()));
}

// A time of day packed as hour << 16 | minute << 8, from and to hour x 100 + minute.
void StoreTimeOfDay(ParamRequest* request, int id, uint16_t hhmm) {
    // 830 splits into 8 and 30 and is stored as 0x081E00.
    if (CParamItem* item = FindGroupItem(id, request))
        item->StoreIntValue((hhmm / 100) << 16 | (hhmm % 100) << 8);
}

// Turns 0x081E00 back into 830; the lowest byte is ignored. A missing or invalid item gives 0,
// which is also midnight.
uint16_t TimeOfDayOf(ParamRequest* request, int id) {
    CParamItem* item = FindValidGroupItem(id, request);
    if (!item)
        return 0;
    const int packed = item->GetIntValue();
    return uint16_t(((packed >> 16) & 0xFF) * 100 + ((packed >> 8) & 0xFF));
}

} // namespace

// The commands come from the directory's kind and index. A combination without an overlay counts
// as success and leaves the parameters alone.
int GetOsdPosition(CCorvia20Device* device, ParamRequest* request) {
    const OsdCommand& command = OsdCommandOf(request);
    if (command.get == 0)
        return 0;
    uint8_t r[8] = {};
    const ByteInput in(ChannelOf(request));
    const bool preview = IsPreviewOsd(request);
    // A preview command takes no input at all, while the others take the channel as a four-byte
    // input.
    const int code = GetState(device, command.get, preview ? nullptr : in.bytes, preview ? 0 : 4, r, 8);
    if (code != 0) {
        SetCorviaError(CorviaText::GetOsdPosition, command.getName, code);
        return code;
    }
    StoreFlag(request, 136, r[1]);
    StoreWord(request, 137, LoadU16(r + 4));
    StoreWord(request, 138, LoadU16(r + 6));
    return 0;
}

// Builds the record GetOsdPosition reads: the flag in byte 1 and the two position words at offsets
// 4 and 6. Byte 0 carries the channel, or 0 for a preview overlay.
int SetOsdPosition(CCorvia20Device* device, ParamRequest* request) {
    const OsdCommand& command = OsdCommandOf(request);
    if (command.set == 0)
        return 0;
    uint8_t r[8] = {};
    r[0] = IsPreviewOsd(request) ? 0 : uint8_t(ChannelOf(request));
    r[1] = FlagOf(request, 136);
    StoreU16(r + 4, WordOf(request, 137));
    StoreU16(r + 6, WordOf(request, 138));
    const int code = SetState(device, command.set, r, 8);
    if (code < 0)
        SetCorviaError(CorviaText::SetOsdPosition, command.setName, code);
    return code;
}

// The whole exchange is the shared alarm record, keyed by the channel.
int GetVideoLost(CCorvia20Device* device, ParamRequest* request) {
    return GetAlarm(device, request, CMD_GET_DEV_VIDEO_LOST_ALARM, ChannelOf(request),
                    CorviaText::GetVideoLostAlarm);
}

int SetVideoLost(CCorvia20Device* device, ParamRequest* request) {
    return SetAlarm(device, request, CMD_SET_DEV_VIDEO_LOST_ALARM, ChannelOf(request),
                    CorviaText::SetVideoLostAlarm);
}

// Combines two device calls: the mask record, then the alarm record of the same channel. If the
// first fails, the alarm is not asked for; otherwise the alarm call decides the result.
int GetVideoMask(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[12] = {};
    const ByteInput in(ChannelOf(request));
    const int code = GetState(device, CMD_GET_VIDEO_MASK, in.bytes, 4, r, 12);
    if (code != 0) {
        SetCorviaError(CorviaText::GetVideoMask, code);
        return code;
    }
    StoreFlag(request, 197, r[1]);
    // The device counts this value from 0 and the parameter from 1, so 0 is stored as 1.
    StoreByte(request, 181, uint8_t(r[2] + 1));
    if (CParamItem* rect = FindGroupItem(kParamRectId, request)) {
        const int x = LoadU16(r + 4), y = LoadU16(r + 6);
        // The record holds position and size, the item holds edges: x 100 with width 50 gives a
        // right edge of 150.
        rect->StoreRectValue(RECT{x, y, x + LoadU16(r + 8), y + LoadU16(r + 10)});
    }
    return GetAlarm(device, request, CMD_GET_DEV_VIDEO_MASK_ALARM, ChannelOf(request),
                    CorviaText::GetVideoMaskAlarm);
}

// Sends the mask record first and the alarm record only if that did not fail. A refused alarm
// record therefore leaves the new mask already set on the device.
int SetVideoMask(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[12] = {};
    r[0] = uint8_t(ChannelOf(request));
    r[1] = FlagOf(request, 197);
    r[2] = uint8_t(ByteOf(request, 181) - 1);
    // Edges go back to position and size, so left 100 and right 150 are sent as 100 and 50.
    // Without a valid rectangle the area is sent as zeros.
    if (CParamItem* rect = FindValidGroupItem(kParamRectId, request)) {
        const RECT& area = rect->GetRect();
        StoreU16(r + 4, uint16_t(area.left));
        StoreU16(r + 6, uint16_t(area.top));
        StoreU16(r + 8, uint16_t(area.right - area.left));
        StoreU16(r + 10, uint16_t(area.bottom - area.top));
    }
    const int code = SetState(device, CMD_SET_VIDEO_MASK, r, 12);
    if (code < 0) {
        SetCorviaError(CorviaText::SetVideoMask, code);
        return code;
    }
    return SetAlarm(device, request, CMD_SET_DEV_VIDEO_MASK_ALARM, ChannelOf(request),
                    CorviaText::SetVideoMaskAlarm);
}

// These alarm records are keyed by the channel plus 11, so channel 0 asks for key 11. SetTamper
// must use the same offset.
int GetTamper(CCorvia20Device* device, ParamRequest* request) {
    return GetAlarm(device, request, 82, ChannelOf(request) + 11, CorviaText::GetTamperAlarm);
}

int SetTamper(CCorvia20Device* device, ParamRequest* request) {
    return SetAlarm(device, request, 83, ChannelOf(request) + 11, CorviaText::SetTamperAlarm);
}

// Reads one device-wide record without an input key. The text fields have fixed widths of 16 or 32
// bytes, and the offsets here must match those in SetNetConfig.
int GetNetConfig(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[148] = {};
    const int code = GetState(device, CMD_GET_NET_CONFIG, nullptr, 0, r, int(sizeof r));
    if (code != 0) {
        SetCorviaError(CorviaText::GetNetConfig, code);
        return code;
    }
    StoreFlag(request, 34, r[0]);
    StoreFlag(request, 51, r[1]);
    StoreText(request, 35, r + 4, 16, g_codePage);
    StoreText(request, 37, r + 20, 16, g_codePage);
    StoreText(request, 36, r + 36, 16, g_codePage);
    StoreText(request, 40, r + 52, 16, g_codePage);
    StoreText(request, 52, r + 84, 32, g_codePage);
    StoreText(request, 53, r + 116, 32, g_codePage);
    return 0;
}

int SetNetConfig(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[148] = {};
    r[0] = FlagOf(request, 34);
    r[1] = FlagOf(request, 51);
    // The first text that cannot be placed in its field ends the chain, and nothing is sent.
    if (!PutText(request, 35, r + 4, 16, g_codePage) || !PutText(request, 37, r + 20, 16, g_codePage) ||
        !PutText(request, 36, r + 36, 16, g_codePage) || !PutText(request, 40, r + 52, 16, g_codePage) ||
        !PutText(request, 52, r + 84, 32, g_codePage) || !PutText(request, 53, r + 116, 32, g_codePage))
        return kRefused;
    const int code = SetState(device, CMD_SET_NET_CONFIG, r, int(sizeof r));
    if (code < 0)
        SetCorviaError(CorviaText::SetNetConfig, code);
    return code;
}

// The port has a call of its own in the device library and is not part of the record of
// GetNetConfig.
int GetHttpPort(CCorvia20Device* device, ParamRequest* request) {
    uint16_t port = 0;
    const int code = CORVIA_GetHttpPort(SessionOf(device), &port);
    if (code != 0) {
        SetCorviaError(CorviaText::GetHttpPort, code);
        return code;
    }
    StoreWord(request, 63, port);
    return 0;
}

int SetHttpPort(CCorvia20Device* device, ParamRequest* request) {
    const int code = CORVIA_SetHttpPort(SessionOf(device), WordOf(request, 63));
    if (code < 0)
        SetCorviaError(CorviaText::SetHttpPort, code);
    return code;
}

// Reads the clock and, from offset 8, the value of parameter 4. Byte 4 is skipped, as the weekday
// follows from the date.
int GetDeviceTime(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[12] = {};
    const int code = CORVIA_GetDeviceTime(SessionOf(device), r);
    if (code != 0) {
        SetCorviaError(CorviaText::GetSystemTime, code);
        return code;
    }
    if (CParamItem* time = FindGroupItem(9, request)) {
        const COleDateTime date(LoadU16(r), r[2], r[3], r[5], r[6], r[7]);
        // A clock value that does not form a valid date leaves the item unchanged, while parameter
        // 4 is still stored.
        if (date.GetStatus() == COleDateTime::valid)
            time->SetDateTimeValue(date.m_dt);
    }
    StoreDword(request, 4, LoadU32(r + 8));
    return 0;
}

// Fills the same record that GetDeviceTime reads, with the weekday added in byte 4.
int SetDeviceTime(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[12] = {};
    if (CParamItem* time = FindValidGroupItem(9, request)) {
        const COleDateTime date(time->GetValue().date);
        StoreU16(r, uint16_t(date.GetYear()));
        r[2] = uint8_t(date.GetMonth());
        r[3] = uint8_t(date.GetDay());
        // COleDateTime counts weekdays from 1 for Sunday and the record from 0, so a Wednesday, 4,
        // is sent as 3.
        r[4] = uint8_t(date.GetDayOfWeek() - 1);
        r[5] = uint8_t(date.GetHour());
        r[6] = uint8_t(date.GetMinute());
        r[7] = uint8_t(date.GetSecond());
    }
    StoreU32(r + 8, DwordOf(request, 4));
    const int code = CORVIA_SetDeviceTime(SessionOf(device), r);
    if (code < 0)
        SetCorviaError(CorviaText::SetSystemTime, code);
    return code;
}

// Parameter 71 comes before 70 in the record; SetRecordConfig keeps the same order.
int GetRecordConfig(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {};
    const int code = GetState(device, 67, nullptr, 0, r, 4);
    if (code != 0) {
        SetCorviaError(CorviaText::GetRecordConfig, code);
        return code;
    }
    StoreByte(request, 71, r[0]);
    StoreByte(request, 70, r[1]);
    return 0;
}

int SetRecordConfig(CCorvia20Device* device, ParamRequest* request) {
    // The two bytes without an initializer are zero.
    uint8_t r[4] = {ByteOf(request, 71), ByteOf(request, 70)};
    const int code = SetState(device, 68, r, 4);
    if (code < 0)
        SetCorviaError(CorviaText::SetRecordConfig, code);
    return code;
}

// The directory index selects the record and goes out as a full 32-bit input.
int GetLogConfig(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {}, in[4] = {};
    StoreU32(in, uint32_t(IndexOf(request)));
    const int code = GetState(device, CMD_GET_DISK_LOG_CONFIG, in, 4, r, 4);
    if (code != 0) {
        SetCorviaError(CorviaText::GetDiskLogConfig, code);
        return code;
    }
    StoreFlag(request, 88, r[1]);
    StoreByte(request, 89, r[2]);
    StoreByte(request, 90, r[3]);
    return 0;
}

// Here the index sits in byte 0 of the record itself, with the three values after it as
// GetLogConfig reads them.
int SetLogConfig(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {uint8_t(IndexOf(request)), FlagOf(request, 88), ByteOf(request, 89), ByteOf(request, 90)};
    const int code = SetState(device, CMD_SET_DISK_LOG_CONFIG, r, 4);
    if (code < 0)
        SetCorviaError(CorviaText::SetDiskLogConfig, code);
    return code;
}

// Parameter 3 is one 32-bit value, so the shared helper does the whole exchange.
int GetTimeFormat(CCorvia20Device* device, ParamRequest* request) {
    return GetU32(device, request, 80, 3, CorviaText::GetTimeFormat);
}

int SetTimeFormat(CCorvia20Device* device, ParamRequest* request) {
    return SetU32(device, request, 81, 3, CorviaText::SetTimeFormat);
}

// Reads three flags and the schedule of one channel. The flags stand in bytes 1 to 3, since byte 0
// is the channel in SetRecordDeployment.
int GetRecordDeployment(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[132] = {};
    const ByteInput in(ChannelOf(request));
    const int code = GetState(device, 76, in.bytes, 4, r, int(sizeof r));
    if (code != 0) {
        SetCorviaError(CorviaText::GetRecordDeployment, code);
        return code;
    }
    StoreFlag(request, 203, r[1]);
    StoreFlag(request, 204, r[2]);
    StoreFlag(request, 206, r[3]);
    // The schedule's two parts start at 4 and 68, which splits the 128 bytes after the header into
    // halves of 64.
    ReadSchedule(request, r, 4, 68);
    return 0;
}

int SetRecordDeployment(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[132] = {};
    r[0] = uint8_t(ChannelOf(request));
    r[1] = FlagOf(request, 203);
    r[2] = FlagOf(request, 204);
    r[3] = FlagOf(request, 206);
    // The offsets have to equal those passed to ReadSchedule, or the halves would land in the
    // wrong places.
    WriteSchedule(request, r, 4, 68);
    const int code = SetState(device, 77, r, int(sizeof r));
    if (code < 0)
        SetCorviaError(CorviaText::SetRecordDeployment, code);
    return code;
}

// Unlike the other alarm records, this one has its own library call and is keyed by the directory
// index instead of the channel. It also carries two fields beyond the shared ones.
int GetAlarmInput(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[kAlarmRecordSize] = {};
    const int code = CORVIA_GetInputAlarm(SessionOf(device), IndexOf(request), r);
    // The shared reader sees the code before the failure check, as in GetAlarm.
    ReadAlarmRecord(request, code, r);
    if (code != 0) {
        SetCorviaError(CorviaText::GetInputAlarm, code);
        return code;
    }
    // Parameter 199 occupies the top two bits of byte 2: 0x80 gives 2.
    StoreByte(request, 199, uint8_t(r[2] >> 6));
    StoreText(request, 202, r + 8, 32, g_codePage);
    return 0;
}

int SetAlarmInput(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[kAlarmRecordSize] = {};
    r[0] = uint8_t(IndexOf(request));
    // Masking with 3 keeps the value within two bits; 2 becomes 0x80. It is placed before
    // WriteAlarmRecord works on the same record.
    r[2] = uint8_t((ByteOf(request, 199) & 3) << 6);
    if (!WriteAlarmRecord(request, r) || !PutText(request, 202, r + 8, 32, g_codePage))
        return kRefused;
    const int code = CORVIA_SetInputAlarm(SessionOf(device), r);
    if (code < 0)
        SetCorviaError(CorviaText::SetInputAlarm, code);
    return code;
}

// The directory index picks the output. In the record parameter 201 stands before 200.
int GetAlarmOutput(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {};
    const int code = CORVIA_GetAlarmOutput(SessionOf(device), IndexOf(request), r);
    if (code != 0) {
        SetCorviaError(CorviaText::GetAlarmOutput, code);
        return code;
    }
    StoreFlag(request, 177, r[1]);
    StoreByte(request, 201, r[2]);
    StoreByte(request, 200, r[3]);
    return 0;
}

int SetAlarmOutput(CCorvia20Device* device, ParamRequest* request) {
    // Byte 0 names the output, and the rest follows the layout GetAlarmOutput reads.
    uint8_t r[4] = {uint8_t(IndexOf(request)), FlagOf(request, 177), ByteOf(request, 201),
                    ByteOf(request, 200)};
    const int code = CORVIA_SetAlarmOutput(SessionOf(device), r);
    if (code < 0)
        SetCorviaError(CorviaText::SetAlarmOutput, code);
    return code;
}

namespace {

// Serves both the device and the disk alarm, which share one command and differ by the directory
// index and by whether parameter 184 exists.
int GetSystemAlarm(CCorvia20Device* device, ParamRequest* request, bool disk) {
    uint8_t r[4] = {}, in[4] = {};
    StoreU32(in, uint32_t(IndexOf(request)));
    const int code = GetState(device, CMD_GET_DEVICE_ALARM_CONFIG, in, 4, r, 4);
    if (code != 0) {
        SetCorviaError(CorviaText::GetDeviceAlarm, code);
        return code;
    }
    // For a plain device alarm byte 1 is ignored, so parameter 184 is not touched.
    if (disk)
        StoreFlag(request, 184, r[1]);
    StoreFlag(request, 187, r[2]);
    return 0;
}

int SetSystemAlarm(CCorvia20Device* device, ParamRequest* request, bool disk) {
    // The cast keeps the conditional expression a byte; with a plain 0 it would be an int, which
    // the braces refuse to narrow. A device alarm sends 0 in byte 1.
    uint8_t r[4] = {uint8_t(IndexOf(request)), disk ? FlagOf(request, 184) : uint8_t(0),
                    FlagOf(request, 187)};
    const int code = SetState(device, CMD_SET_DEVICE_ALARM_CONFIG, r, 4);
    if (code < 0)
        SetCorviaError(CorviaText::SetDeviceAlarm, code);
    return code;
}

} // namespace

int GetDeviceAlarm(CCorvia20Device* device, ParamRequest* request) {
    return GetSystemAlarm(device, request, false);
}

int SetDeviceAlarm(CCorvia20Device* device, ParamRequest* request) {
    return SetSystemAlarm(device, request, false);
}

int GetDiskAlarm(CCorvia20Device* device, ParamRequest* request) {
    return GetSystemAlarm(device, request, true);
}

int SetDiskAlarm(CCorvia20Device* device, ParamRequest* request) {
    return SetSystemAlarm(device, request, true);
}

// Reads the time source, the two switch dates and the daylight saving setting in one record. A
// date that is not valid leaves only its own item unchanged.
int GetTimeSourceDst(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[16] = {};
    const int code = GetState(device, 86, nullptr, 0, r, 16);
    if (code != 0) {
        SetCorviaError(CorviaText::GetTimeSource, code);
        return code;
    }
    StoreDword(request, 5, LoadU32(r));
    StoreDstDate(request, 7, LoadU16(r + 4), LoadU16(r + 6));
    StoreDstDate(request, 8, LoadU16(r + 8), LoadU16(r + 10));
    StoreDword(request, 6, LoadU32(r + 12));
    return 0;
}

// Writes the layout of GetTimeSourceDst, each date as a pair of 16-bit numbers.
int SetTimeSourceDst(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[16] = {};
    StoreU32(r, DwordOf(request, 5));
    PutDstDate(request, 7, r + 4);
    PutDstDate(request, 8, r + 8);
    CParamItem* dst = FindValidGroupItem(6, request);
    // Only the exact value 1 switches daylight saving on; a missing item or another value sends 0.
    // Bytes 13 to 15 stay zero from the initializer.
    r[12] = dst && dst->GetIntValue() == 1 ? 1 : 0;
    const int code = SetState(device, 87, r, 16);
    if (code < 0)
        SetCorviaError(CorviaText::SetTimeSource, code);
    return code;
}

int GetLanguage(CCorvia20Device* device, ParamRequest* request) {
    return GetU32(device, request, 91, 1, CorviaText::GetLanguage);
}

int SetLanguage(CCorvia20Device* device, ParamRequest* request) {
    return SetU32(device, request, 92, 1, CorviaText::SetLanguage);
}

// The backup size uses the same 32-bit exchange as the time format and the language.
int GetBackupSize(CCorvia20Device* device, ParamRequest* request) {
    return GetU32(device, request, CMD_GET_BACKUP_FILE_CONFIG, 85, CorviaText::GetBackupFile);
}

int SetBackupSize(CCorvia20Device* device, ParamRequest* request) {
    return SetU32(device, request, CMD_SET_BACKUP_FILE_CONFIG, 85, CorviaText::SetBackupFile);
}

// Reads the backup settings of one channel: a flag, a byte and two times of day.
int GetSyncBackup(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[8] = {};
    const ByteInput in(ChannelOf(request));
    const int code = GetState(device, 88, in.bytes, 4, r, 8);
    if (code != 0) {
        SetCorviaError(CorviaText::GetSyncBackup, code);
        return code;
    }
    StoreFlag(request, 207, r[1]);
    StoreByte(request, 208, r[2]);
    // The device's hour x 100 + minute is converted to the packed form the items use, so 2215
    // becomes 22 and 15 in separate bytes.
    StoreTimeOfDay(request, 209, LoadU16(r + 4));
    StoreTimeOfDay(request, 210, LoadU16(r + 6));
    return 0;
}

// The channel takes byte 0, and byte 3 stays zero because the braces name only three values.
int SetSyncBackup(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[8] = {uint8_t(ChannelOf(request)), FlagOf(request, 207), ByteOf(request, 208)};
    StoreU16(r + 4, TimeOfDayOf(request, 209));
    StoreU16(r + 6, TimeOfDayOf(request, 210));
    const int code = SetState(device, 89, r, 8);
    if (code < 0)
        SetCorviaError(CorviaText::SetSyncBackup, code);
    return code;
}

// Reads an IPv4 address as a 32-bit number, followed by three 16-bit ports.
int GetServicePorts(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[12] = {};
    const int code = CORVIA_GetServicePort(SessionOf(device), r);
    if (code != 0) {
        SetCorviaError(CorviaText::GetServicePort, code);
        return code;
    }
    // The address is stored only in an item of text kind. QHostAddress takes the number in host
    // byte order, with the first octet in the highest byte.
    if (CParamItem* address = FindGroupItem(101, request); address && address->GetKind() == kParamText)
        address->StoreText(QHostAddress(LoadU32(r)).toString());
    StoreWord(request, 103, LoadU16(r + 4));
    StoreWord(request, 60, LoadU16(r + 6));
    StoreWord(request, 61, LoadU16(r + 8));
    return 0;
}

int SetServicePorts(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[12] = {};
    if (CParamItem* address = FindValidGroupItem(101, request)) {
        bool ok = false;
        // Text that is not an IPv4 address is sent as 0; the ports are written either way.
        const uint32_t host = QHostAddress(address->GetText()).toIPv4Address(&ok);
        StoreU32(r, ok ? host : 0);
    }
    StoreU16(r + 4, WordOf(request, 103));
    StoreU16(r + 6, WordOf(request, 60));
    StoreU16(r + 8, WordOf(request, 61));
    const int code = CORVIA_SetServicePort(SessionOf(device), r);
    if (code < 0)
        SetCorviaError(CorviaText::SetServicePort, code);
    return code;
}

namespace {

// The Wi-Fi record's addresses, network name and pass phrase (program code page).
void ReadWifiCommon(ParamRequest* request, const uint8_t* r) {
    StoreFlag(request, 31, r[0]);
    // Values other than 1 and 2 are stored as 0.
    StoreByte(request, 50, r[2] == 1 || r[2] == 2 ? r[2] : 0);
    StoreText(request, 46, r + 8, 32, g_codePage);
    StoreText(request, 44, r + 40, 32, g_codePage);
    StoreFlag(request, 34, r[72]);
    StoreText(request, 35, r + 76, 16, g_codePage);
    StoreText(request, 37, r + 92, 16, g_codePage);
    StoreText(request, 36, r + 108, 16, g_codePage);
    StoreText(request, 40, r + 124, 16, g_codePage);
}

// Writes the fields ReadWifiCommon reads and returns false at the first text that is refused.
// Bytes 1 and 3 are left to the callers, whose codings differ.
bool WriteWifiCommon(ParamRequest* request, uint8_t* r) {
    r[0] = FlagOf(request, 31);
    r[2] = ByteOf(request, 50);
    r[72] = FlagOf(request, 34);
    return PutText(request, 46, r + 8, 32, g_codePage) && PutText(request, 44, r + 40, 32, g_codePage) &&
           PutText(request, 35, r + 76, 16, g_codePage) && PutText(request, 37, r + 92, 16, g_codePage) &&
           PutText(request, 36, r + 108, 16, g_codePage) && PutText(request, 40, r + 124, 16, g_codePage);
}

} // namespace

// Handles the IPC form of the record, where byte 1 is taken as it is and the security value is
// mapped by the parameter cache.
void ReadIpcWifi(ParamRequest* request, const uint8_t* r) {
    ReadWifiCommon(request, r);
    StoreByte(request, 48, r[1]);
    StoreByte(request, 49, uint8_t(CCorvia20ParamCache::WifiSecurityFromSdk(r[3])));
}

// Bytes 1 and 3 are already filled in when the result turns out false, so a caller must not send
// the record then.
bool WriteIpcWifi(ParamRequest* request, uint8_t* r) {
    r[1] = ByteOf(request, 48);
    r[3] = uint8_t(CCorvia20ParamCache::WifiSecurityToSdk(ByteOf(request, 49)));
    return WriteWifiCommon(request, r);
}

// Uses the common fields but its own coding for bytes 1 and 3, which SetWifi reverses.
int GetWifi(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[220] = {};
    const int code = GetState(device, CMD_GET_WIFI_PARAM_CONFIG, nullptr, 0, r, int(sizeof r));
    if (code != 0) {
        SetCorviaError(CorviaText::GetWifi, code);
        return code;
    }
    ReadWifiCommon(request, r);
    // The device's 1 becomes 3, and anything else becomes 2.
    StoreByte(request, 48, r[1] == 1 ? 3 : 2);
    // Device values 1 to 3 move up to 2 to 4; 0 and unknown values become 1.
    StoreByte(request, 49, r[3] >= 1 && r[3] <= 3 ? uint8_t(r[3] + 1) : 1);
    return 0;
}

int SetWifi(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[220] = {};
    // Only 3 is sent as 1; other values go out as 0.
    r[1] = ByteOf(request, 48) == 3 ? 1 : 0;
    const uint8_t security = ByteOf(request, 49);
    // The reverse shift: 4 is sent as 3, while 1 and values out of range are sent as 0.
    r[3] = security >= 2 && security <= 4 ? uint8_t(security - 1) : 0;
    if (!WriteWifiCommon(request, r))
        return kRefused;
    const int code = SetState(device, CMD_SET_WIFI_PARAM_CONFIG, r, int(sizeof r));
    if (code < 0)
        SetCorviaError(CorviaText::SetWifi, code);
    return code;
}

// Reads one device-wide record: three leading bytes, then five texts from offset 4. The first text
// is 36 bytes wide, so the next starts at 40.
int Get3G(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[152] = {};
    const int code = GetState(device, CMD_GET_3G_NETWORK_CONFIG, nullptr, 0, r, int(sizeof r));
    if (code != 0) {
        SetCorviaError(CorviaText::Get3G, code);
        return code;
    }
    StoreByte(request, 32, r[0]);
    StoreByte(request, 33, r[1]);
    StoreFlag(request, 58, r[2]);
    StoreText(request, 54, r + 4, 36, g_codePage);
    StoreText(request, 55, r + 40, 16, g_codePage);
    StoreText(request, 43, r + 56, 32, g_codePage);
    StoreText(request, 44, r + 88, 32, g_codePage);
    StoreText(request, 56, r + 120, 16, g_codePage);
    return 0;
}

// The texts must fit the same offsets and widths as in Get3G; one refused text keeps the whole
// record from being sent.
int Set3G(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[152] = {ByteOf(request, 32), ByteOf(request, 33), FlagOf(request, 58)};
    if (!PutText(request, 54, r + 4, 36, g_codePage) || !PutText(request, 55, r + 40, 16, g_codePage) ||
        !PutText(request, 43, r + 56, 32, g_codePage) || !PutText(request, 44, r + 88, 32, g_codePage) ||
        !PutText(request, 56, r + 120, 16, g_codePage))
        return kRefused;
    const int code = SetState(device, CMD_SET_3G_NETWORK_CONFIG, r, int(sizeof r));
    if (code < 0)
        SetCorviaError(CorviaText::Set3G, code);
    return code;
}

// Accepts the answer only if it is exactly 17 decimal digits. Otherwise a successful call is
// turned into the local failure code, parameter 10 keeps its value and the error is set as for a
// failed call.
int GetSerialNumber(CCorvia20Device* device, ParamRequest* request) {
    constexpr int kNotASerialNumber = -215;
    uint8_t r[24] = {};
    int code = GetState(device, CMD_GET_DEV_SERIALNO, nullptr, 0, r, int(sizeof r));
    if (code == 0) {
        const char* text = reinterpret_cast<const char*>(r + 4);
        // The length is bounded by the 20-byte field, because the text need not end with a zero.
        const size_t length = strnlen(text, 20);
        // Starting from the length test means the loop does not run for a text of the wrong
        // length.
        bool digits = length == 17;
        for (size_t i = 0; digits && i < length; ++i)
            digits = text[i] >= '0' && text[i] <= '9';
        if (digits)
            StoreText(request, 10, r + 4, 20, g_codePage);
        else
            code = kNotASerialNumber;
    }
    if (code != 0)
        SetCorviaError(CorviaText::GetSerialNo, code);
    return code;
}

// Unlike the other getters, this one stores its parameters even on failure, so an old state does
// not remain on show.
int GetCurrentNetType(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {};
    const int code = GetState(device, CMD_GET_CURRENT_NET_TYPE, nullptr, 0, r, 4);
    if (code != 0) {
        // A failed call may have written part of the record; clearing it makes both flags read as
        // off.
        memset(r, 0, sizeof r);
        SetCorviaError(CorviaText::GetCurrentNetType, code);
    }
    StoreFlag(request, 27, r[0]);
    StoreFlag(request, 28, r[1]);
    return code;
}

// Only the first byte of the answer is used.
int GetNetLinkMode(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {};
    const int code = GetState(device, CMD_GET_NET_LINK_MODE, nullptr, 0, r, 4);
    if (code != 0) {
        SetCorviaError(CorviaText::GetNetLinkMode, code);
        return code;
    }
    StoreByte(request, 29, r[0]);
    return 0;
}

int SetNetLinkMode(CCorvia20Device* device, ParamRequest* request) {
    // The mode goes out in byte 0 and the other three bytes are zero.
    uint8_t r[4] = {ByteOf(request, 29)};
    const int code = SetState(device, CMD_SET_NET_LINK_MODE, r, 4);
    if (code < 0)
        SetCorviaError(CorviaText::SetNetLinkMode, code);
    return code;
}

namespace {

// The key under which a directory keeps its last PTZ record; reads and writes must use the same
// one.
constexpr int kPtzScratchKey = 1;
constexpr size_t kPtzRecordSize = 32;

} // namespace

// Returns the directory's stored PTZ record, which lets SetPtzConfig send back bytes that no
// parameter shows. The test for an existing buffer has to come before GetScratchBuffer, since
// afterwards there is one. The directory owns the memory, so callers do not free it.
uint8_t* PtzScratch(ParamRequest* request, bool* fresh) {
    *fresh = request->dir->FindScratchBuffer(kPtzScratchKey) == nullptr;
    auto* r = static_cast<uint8_t*>(request->dir->GetScratchBuffer(kPtzScratchKey, kPtzRecordSize));
    // Only a new buffer is cleared; an existing one holds the record of an earlier read.
    if (*fresh)
        memset(r, 0, kPtzRecordSize);
    return r;
}

// Reads into a local record first, so a failed call leaves the stored one as it was.
int GetPtzConfig(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[kPtzRecordSize] = {};
    const ByteInput in(ChannelOf(request));
    const int code = GetState(device, CMD_GET_PTZ_CONFIG, in.bytes, 4, r, int(sizeof r));
    if (code != 0) {
        SetCorviaError(CorviaText::GetPtzConfig, code);
        return code;
    }
    bool fresh = false;
    // The complete record is kept, not just the three values stored below.
    memcpy(PtzScratch(request, &fresh), r, sizeof r);
    StoreDword(request, 155, LoadU32(r + 4));
    StoreDword(request, 157, LoadU32(r + 12));
    if (CParamItem* address = FindGroupItem(156, request))
        address->SetInt8Value(int8_t(r[28]));
    return 0;
}

// Changes the channel and three values in the stored record and sends all 32 bytes, so the rest
// returns as GetPtzConfig read it. Without an earlier read the rest is zero.
int SetPtzConfig(CCorvia20Device* device, ParamRequest* request) {
    bool fresh = false;
    uint8_t* r = PtzScratch(request, &fresh);
    StoreU32(r, uint32_t(ChannelOf(request)));
    StoreU32(r + 4, DwordOf(request, 155));
    StoreU32(r + 12, DwordOf(request, 157));
    // Without a valid item byte 28 keeps what the device last reported.
    if (CParamItem* address = FindValidGroupItem(156, request)) {
        int8_t v = 0;
        address->GetInt8Value(&v);
        r[28] = uint8_t(v);
    }
    const int code = SetState(device, CMD_SET_PTZ_CONFIG, r, int(kPtzRecordSize));
    if (code < 0)
        SetCorviaError(CorviaText::SetPtzConfig, code);
    return code;
}

} // namespace corvia_params
