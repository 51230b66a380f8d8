// The parameter groups of IP cameras, over the device library's record calls and state commands.
#include "params/corvia_group_support.h"

#include "app/last_error.h"
#include "media/devices/corvia20_device.h"
#include "params/ipc_param_cache.h"
#include "platform/corvia/corvia.h"
#include "platform/win/codepage.h"
#include "ui/appearance_manager.h"

#include <cstring>

namespace corvia_params {

namespace {

// Result code that GetDayNight, GetNtp and GetOverlay take as "this camera lacks the command":
// they disable the items concerned and report success instead of an error.
constexpr int kNotOffered = -3;
// Thresholds handed to Newer. This one gates most of the optional groups; the next one gates the
// NTP group alone.
constexpr char kOldFirmware[] = "131225";
constexpr char kNtpFirmware[] = "140219";

bool Newer(CCorvia20Device* device, const char* date) {
    return CCorvia20ParamCache::IsFirmwareNewerThan(date, device);
}

// A get of a state command without input; failure text on any non-zero code.
int GetRecord(CCorvia20Device* device, int command, uint8_t* r, int size, CorviaText failure) {
    // Groups that pass a four-byte zero input, or that treat kNotOffered apart from other errors,
    // call GetState themselves instead of coming through here.
    const int code = GetState(device, command, nullptr, 0, r, size);
    if (code != 0)
        SetCorviaError(failure, code);
    return code;
}

// A set: failure text on a negative code, the code returned as it is.
int Sent(int code, CorviaText failure) {
    // A positive code counts as sent and leaves the last-error text alone. Reads go through Got,
    // where a positive code is a failure too.
    if (code < 0)
        SetCorviaError(failure, code);
    return code;
}

// A get result: failure text on any non-zero code.
int Got(int code, CorviaText failure) {
    // The returned code doubles as a condition: callers write "if (Got(...)) return code", so zero
    // goes on to the store calls and anything else ends the group before an item is touched by
    // that record.
    if (code != 0)
        SetCorviaError(failure, code);
    return code;
}

// Gated groups: on firmware that does not offer the command nothing is sent and the items show
// disabled; a successful read enables them again.
bool Gate(CCorvia20Device* device, ParamRequest* request, const char* date, std::initializer_list<int> ids) {
    // Callers return 0 when this is false, so a group the firmware lacks loads as a success with
    // its items disabled. After a good read they must call SetEnabled with the same ids, or items
    // disabled earlier would stay so.
    if (Newer(device, date))
        return true;
    StoreDisabled(request, ids);
    return false;
}

// The record order is not the id order: byte 2 belongs to item 110 and byte 3 to item 109.
// SetImageQuality must keep the same places.
int GetImageQuality(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[8] = {};
    const int code = CORVIA_GetImageQuality(SessionOf(device), ChannelOf(request), r);
    if (Got(code, CorviaText::GetImageQuality))
        return code;
    StoreByte(request, 108, r[1]);
    StoreByte(request, 110, r[2]);
    StoreByte(request, 109, r[3]);
    StoreByte(request, 111, r[4]);
    StoreByte(request, 112, r[5]);
    return 0;
}

int SetImageQuality(CCorvia20Device* device, ParamRequest* request) {
    // The read passes the channel as an argument, while here it travels in byte 0 of the record.
    // Bytes 6 and 7 stay zero.
    uint8_t r[8] = {uint8_t(ChannelOf(request)), ByteOf(request, 108), ByteOf(request, 110),
                    ByteOf(request, 109),        ByteOf(request, 111), ByteOf(request, 112)};
    return Sent(CORVIA_SetImageQuality(SessionOf(device), r), CorviaText::SetImageQuality);
}

// Fills the group from two library calls, first the encode type and then the stream control. Item
// 142 is therefore already stored when the second call fails.
int GetStream(CCorvia20Device* device, ParamRequest* request) {
    const int stream = StreamNumberOf(request);
    uint8_t e[12] = {}, c[8] = {};
    // A failing encode-type read ends the group: going on would report success for a resolution
    // that was never read.
    int code = CORVIA_GetEncodeType(SessionOf(device), stream, e);
    if (Got(code, CorviaText::GetEncodeType))
        return code;
    StoreByte(request, 142, e[2]);
    code = CORVIA_GetStreamControl(SessionOf(device), stream, c);
    // The failure code is still returned after the two items are disabled, so the group is not
    // taken as read. A later successful read enables them again below.
    if (code != 0) {
        StoreDisabled(request, {147, 146});
        SetCorviaError(CorviaText::GetStreamControl, code);
        return code;
    }
    // Items 144 and 145 are left untouched for stream 2; SetStream leaves their bytes zero for it
    // in the same way.
    if (stream != 2) {
        StoreFlag(request, 144, c[1]);
        StoreDword(request, 145, LoadU32(c + 4));
    }
    StoreByte(request, 146, c[2]);
    StoreByte(request, 147, c[3]);
    SetEnabled(request, {147, 146}, true);
    return 0;
}

// Sends the encode type first and the stream control second. A negative code from the first call
// stops the save before the second, but a failure of the second does not undo the first.
int SetStream(CCorvia20Device* device, ParamRequest* request) {
    const int stream = StreamNumberOf(request);
    // Byte 1 is 2 for stream 2 and 0 for the other streams; the remaining bytes after item 142
    // stay zero.
    uint8_t e[12] = {uint8_t(stream), uint8_t(stream == 2 ? 2 : 0), ByteOf(request, 142)};
    const int code = CORVIA_SetEncodeType(SessionOf(device), e);
    if (code < 0) {
        SetCorviaError(CorviaText::SetEncodeType, code);
        return code;
    }
    uint8_t c[8] = {uint8_t(stream)};
    if (stream != 2) {
        c[1] = FlagOf(request, 144);
        StoreU32(c + 4, DwordOf(request, 145));
    }
    c[2] = ByteOf(request, 146);
    c[3] = ByteOf(request, 147);
    return Sent(CORVIA_SetStreamControl(SessionOf(device), c), CorviaText::SetStreamControl);
}

int GetRecordConfiguration(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {};
    const int code = CORVIA_GetDevRecConfig(SessionOf(device), r);
    if (Got(code, CorviaText::GetDevRecConfig))
        return code;
    // Item 71 comes before item 70 in the record; SetRecordConfiguration builds its four bytes in
    // this same order.
    StoreByte(request, 71, r[0]);
    StoreByte(request, 70, r[1]);
    StoreByte(request, 72, r[2]);
    StoreFlag(request, 73, r[3]);
    return 0;
}

int SetRecordConfiguration(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {ByteOf(request, 71), ByteOf(request, 70), ByteOf(request, 72), FlagOf(request, 73)};
    return Sent(CORVIA_SetDevRecConfig(SessionOf(device), r), CorviaText::SetDevRecConfig);
}

int GetRecordSchedule(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[132] = {};
    const int code = CORVIA_GetRecPolicy(SessionOf(device), ChannelOf(request), r);
    if (Got(code, CorviaText::GetRecPolicy))
        return code;
    // The flags sit in bytes 1 to 3, again out of id order, with 205 before 204. The two tables
    // start at 4 and 68, which leaves 64 bytes for each in the 132-byte record.
    StoreFlag(request, 205, r[1]);
    StoreFlag(request, 204, r[2]);
    StoreFlag(request, 206, r[3]);
    ReadSchedule(request, r, 4, 68);
    return 0;
}

int SetRecordSchedule(CCorvia20Device* device, ParamRequest* request) {
    // Byte 0 carries the channel, so the three flags start at byte 1 as in the read. WriteSchedule
    // then fills the tables at the offsets ReadSchedule uses.
    uint8_t r[132] = {uint8_t(ChannelOf(request)), FlagOf(request, 205), FlagOf(request, 204),
                      FlagOf(request, 206)};
    WriteSchedule(request, r, 4, 68);
    return Sent(CORVIA_SetRecPolicy(SessionOf(device), r), CorviaText::SetRecPolicy);
}

int GetOsd(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[24] = {};
    const int code = CORVIA_GetOSD(SessionOf(device), r);
    if (Got(code, CorviaText::GetOsd))
        return code;
    StoreFlag(request, 121, r[0]);
    StoreFlag(request, 122, r[1]);
    StoreByte(request, 3, r[2]);
    StoreByte(request, 139, r[3]);
    StoreByte(request, 140, r[4]);
    // The text field begins at byte 8 and its 16 bytes end the 24-byte record; bytes 5 to 7 are
    // used by no item.
    StoreText(request, 113, r + 8, 16, CP_UTF8);
    return 0;
}

int SetOsd(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[24] = {FlagOf(request, 121), FlagOf(request, 122), ByteOf(request, 3), ByteOf(request, 139),
                     ByteOf(request, 140)};
    // A text that PutText turns down ends the save with kRefused before the camera is sent
    // anything. The other set groups with texts follow the same pattern.
    if (!PutText(request, 113, r + 8, 16, CP_UTF8))
        return kRefused;
    return Sent(CORVIA_SetOSD(SessionOf(device), r), CorviaText::SetOsd);
}

// Reads the network record and then, on firmware that offers it, the multicast record. The first
// record's items are stored before the second call, so they keep the new values if that call
// fails.
int GetEthernet(CCorvia20Device* device, ParamRequest* request) {
    uint8_t n[148] = {};
    // A failing network read ends the group: a later save would send addresses never read.
    int code = CORVIA_GetNetworkParam(SessionOf(device), n);
    if (Got(code, CorviaText::GetNetworkParam))
        return code;
    StoreFlag(request, 34, n[0]);
    StoreText(request, 35, n + 4, 16, CP_UTF8);
    // Item 37 comes before item 36 in the record: the texts of 35, 37, 36 and 40 lie at 4, 20, 36
    // and 52, each 16 bytes wide.
    StoreText(request, 37, n + 20, 16, CP_UTF8);
    StoreText(request, 36, n + 36, 16, CP_UTF8);
    StoreText(request, 40, n + 52, 16, CP_UTF8);
    // The network items are already stored at this point, so older firmware still gives a
    // complete, successful read with just items 38 and 39 disabled.
    if (!Gate(device, request, kOldFirmware, {38, 39}))
        return 0;
    // Sixteen bytes of address text followed by a 16-bit value at offset 16, 18 bytes in all.
    uint8_t t[18] = {};
    code = GetRecord(device, NET_MSG_GET_MULTICAST_CONFIG_REQ, t, int(sizeof t), CorviaText::GetMulticast);
    if (code != 0)
        return code;
    StoreText(request, 38, t, 16, CP_UTF8);
    StoreWord(request, 39, LoadU16(t + 16));
    SetEnabled(request, {38, 39}, true);
    return 0;
}

// Both records are filled before either is sent. A refused multicast text thus leaves the camera's
// network settings as they were, instead of half the group being applied.
int SetEthernet(CCorvia20Device* device, ParamRequest* request) {
    uint8_t n[148] = {FlagOf(request, 34)};
    if (!PutText(request, 35, n + 4, 16, CP_UTF8) || !PutText(request, 37, n + 20, 16, CP_UTF8) ||
        !PutText(request, 36, n + 36, 16, CP_UTF8) || !PutText(request, 40, n + 52, 16, CP_UTF8))
        return kRefused;
    uint8_t t[18] = {};
    if (!PutText(request, 38, t, 16, CP_UTF8))
        return kRefused;
    StoreU16(t + 16, WordOf(request, 39));
    // The network record goes first and a negative code holds the multicast record back. If the
    // multicast set fails, the network settings have already been sent.
    int code = CORVIA_SetNetworkParam(SessionOf(device), n);
    if (code < 0) {
        SetCorviaError(CorviaText::SetNetworkParam, code);
        return code;
    }
    // The multicast command goes only to firmware whose read offered it.
    if (!Newer(device, kOldFirmware))
        return code;
    return Sent(SetState(device, NET_MSG_SET_MULTICAST_CONFIG_REQ, t, int(sizeof t)),
                CorviaText::SetMulticast);
}

int GetDeviceName(CCorvia20Device* device, ParamRequest* request) {
    // One byte longer than the name and zeroed, so a name that fills the whole size is still
    // followed by a zero.
    uint8_t text[CORVIA_DEVICE_ID_SIZE + 1] = {};
    const int code = CORVIA_GetDeviceID(SessionOf(device), reinterpret_cast<char*>(text));
    if (Got(code, CorviaText::GetDeviceName))
        return code;
    StoreText(request, 11, text, CORVIA_DEVICE_ID_SIZE, CP_UTF8);
    return 0;
}

int SetDeviceName(CCorvia20Device* device, ParamRequest* request) {
    uint8_t text[CORVIA_DEVICE_ID_SIZE] = {};
    if (!PutText(request, 11, text, CORVIA_DEVICE_ID_SIZE, CP_UTF8))
        return kRefused;
    return Sent(CORVIA_SetDeviceID(SessionOf(device), reinterpret_cast<const char*>(text)),
                CorviaText::SetDeviceName);
}

// Reads four limits, the mode in byte 8 and item 167, then makes a second call for the live sensor
// value of item 166. That call depends on the mode, and a failure in it returns an error although
// the first record's items are already stored.
int GetDayNight(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[12] = {};
    int code = CORVIA_GetDayNightMode(SessionOf(device), r);
    if (Got(code, CorviaText::GetDayNightMode))
        return code;
    StoreWord(request, 162, LoadU16(r));
    StoreWord(request, 163, LoadU16(r + 2));
    StoreWord(request, 164, LoadU16(r + 4));
    StoreWord(request, 165, LoadU16(r + 6));
    StoreByte(request, 161, r[8]);
    StoreWord(request, 167, LoadU16(r + 10));
    const uint8_t zero[4] = {};
    uint8_t sensor[4] = {};
    // Mode 0 takes the sensor value from the first word of the ADC answer, mode 3 from the second
    // word of the luminance answer. Any other mode makes no second call and leaves item 166 as it
    // was.
    if (r[8] == 0) {
        code = GetState(device, NET_MSG_GET_ADC_VALUE_REQ, zero, 4, sensor, 4);
        if (Got(code, CorviaText::GetAdcValue))
            return code;
        StoreWord(request, 166, LoadU16(sensor));
    } else if (r[8] == 3) {
        code = GetState(device, NET_MSG_GET_LUMINANCE_REQ, zero, 4, sensor, 4);
        // A camera without the luminance command still reads as a success; just the sensor item is
        // disabled. The mode and limits stored above remain usable.
        if (code == kNotOffered) {
            StoreDisabled(request, {166});
            return 0;
        }
        if (Got(code, CorviaText::GetLuminance))
            return code;
        StoreWord(request, 166, LoadU16(sensor + 2));
    }
    return 0;
}

// Checks two ranges before sending them: a to b (items 162 and 163) and d to c (items 164 and
// 165). The record keeps the order a, b, d, c, so the letters do not follow the byte order.
int SetDayNight(CCorvia20Device* device, ParamRequest* request) {
    const uint16_t a = WordOf(request, 162), b = WordOf(request, 163), d = WordOf(request, 164),
                   c = WordOf(request, 165);
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    // Each range must not end below its start; a range of a single value passes.
    if (b < a || c < d) {
        GetLastErrorText() = appearance.GetString(QStringLiteral("ID_string_max_less_than_min"));
        return kRefused;
    }
    // Refuses when an end of one range lies strictly inside the other. With 10 to 20 and 15 to 30,
    // a < d < b holds and the save is refused; 10 to 20 and 20 to 30 merely touch and pass.
    if ((d < a && a < c) || (d < b && b < c) || (a < d && d < b) || (a < c && c < b)) {
        GetLastErrorText() = appearance.GetString(QStringLiteral("ID_string_day_night_zone_overlap"));
        return kRefused;
    }
    uint8_t r[12] = {};
    StoreU16(r, a);
    StoreU16(r + 2, b);
    StoreU16(r + 4, d);
    StoreU16(r + 6, c);
    r[8] = ByteOf(request, 161);
    StoreU16(r + 10, WordOf(request, 167));
    return Sent(CORVIA_SetDayNightMode(SessionOf(device), r), CorviaText::SetDayNightMode);
}

// Joins two library records in one group: the detection settings with their area, then the alarm
// record. The return value is the code of the alarm read once the first has succeeded.
int GetMotion(CCorvia20Device* device, ParamRequest* request) {
    uint8_t d[20] = {};
    int code = CORVIA_GetMotionDetect(SessionOf(device), 0, d);
    if (code != 0) {
        // The first failing call ends the group, whatever the library's send mode: going on would
        // report the detection area as read.
        SetCorviaError(CorviaText::GetMotionDetect, code);
        return code;
    }
    // Set after the detection read has succeeded, so a failing first call leaves this item alone.
    if (CParamItem* area = FindGroupItem(197, request))
        area->SetPlainValue(1);
    // Bytes 1 and 2 hold items 182 and 181, in that order; SetMotion writes them the same way
    // round.
    StoreByte(request, 181, d[2]);
    StoreByte(request, 182, d[1]);
    if (CParamItem* rect = FindGroupItem(kParamRectId, request)) {
        float f[4];
        for (int i = 0; i < 4; ++i) {
            // The four floats are left, top, width and height. Copying the bits with memcpy gives
            // the float without reading an integer through a float pointer, which the language
            // does not allow.
            const uint32_t bits = LoadU32(d + 4 + 4 * i);
            memcpy(&f[i], &bits, 4);
        }
        // The camera gives percentages, the item uses a grid of 19200 by 10800. Values of 25, 50,
        // 50 and 25 give left 4800, top 5400, right 4800 + 9600 = 14400 and bottom 5400 + 2700 =
        // 8100. The conversion to LONG drops any fraction.
        const LONG left = LONG(f[0] * 19200 / 100), top = LONG(f[1] * 10800 / 100);
        rect->StoreRectValue(
            RECT{left, top, left + LONG(f[2] * 19200 / 100), top + LONG(f[3] * 10800 / 100)});
    }
    uint8_t alarm[kAlarmRecordSize] = {};
    code = CORVIA_GetVMDAlarm(SessionOf(device), 0, alarm);
    // ReadAlarmRecord receives the code with the record, so it runs after a failed read as well.
    // The error text is set just for a negative code, yet a positive one is returned too.
    ReadAlarmRecord(request, code, alarm);
    if (code < 0)
        SetCorviaError(CorviaText::GetVmdAlarm, code);
    return code;
}

// Builds the detection and alarm records, then sends them in that order. A negative code from the
// first keeps the alarm record from being sent.
int SetMotion(CCorvia20Device* device, ParamRequest* request) {
    uint8_t d[20] = {FlagOf(request, 177), ByteOf(request, 182), ByteOf(request, 181)};
    // Without a valid area item the four floats stay zero bytes in the record.
    if (CParamItem* rect = FindValidGroupItem(kParamRectId, request)) {
        const RECT& a = rect->GetRect();
        // The reverse of GetMotion: the right and bottom edges become width and height, then
        // percentages. Edges 4800 and 14400 give 9600 * 100 / 19200 = 50.
        const float f[4] = {float(a.left) * 100 / 19200, float(a.top) * 100 / 10800,
                            float(a.right - a.left) * 100 / 19200, float(a.bottom - a.top) * 100 / 10800};
        for (int i = 0; i < 4; ++i) {
            uint32_t bits;
            memcpy(&bits, &f[i], 4);
            StoreU32(d + 4 + 4 * i, bits);
        }
    }
    uint8_t alarm[kAlarmRecordSize] = {};
    // Must come before the first send: a refusal here leaves the detection settings on the camera
    // unchanged.
    if (!WriteAlarmRecord(request, alarm))
        return kRefused;
    const int code = CORVIA_SetMotionDetect(SessionOf(device), d);
    if (code < 0) {
        SetCorviaError(CorviaText::SetMotionDetect, code);
        return code;
    }
    return Sent(CORVIA_SetVMDAlarm(SessionOf(device), alarm), CorviaText::SetVmdAlarm);
}

int GetTimeSource(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[16] = {};
    const int code = GetRecord(device, 86, r, 16, CorviaText::GetTimeSource);
    if (code != 0)
        return code;
    // One number feeds two flags: 0 sets item 15, 2 sets item 12, and any other source clears
    // both.
    const uint32_t source = LoadU32(r);
    StoreFlag(request, 15, source == 0);
    StoreFlag(request, 12, source == 2);
    return 0;
}

int SetTimeSource(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[16] = {};
    // Item 12 alone decides what is sent. Item 15 is not read, so clearing item 12 selects source
    // 0 whatever item 15 holds.
    StoreU32(r, FlagOf(request, 12) ? 2 : 0);
    return Sent(SetState(device, 87, r, 16), CorviaText::SetTimeSource);
}

int GetNtp(CCorvia20Device* device, ParamRequest* request) {
    // Shared ending for firmware that is too old and for a camera that answers kNotOffered: the
    // server is blanked, item 14 is set to 1, both are disabled and the group counts as read. Gate
    // is not used because it would not give the items these values.
    auto notOffered = [&] {
        if (CParamItem* server = FindGroupItem(13, request))
            server->StoreText(QString());
        StoreDword(request, 14, 1);
        SetEnabled(request, {13, 14}, false);
        return 0;
    };
    if (!Newer(device, kNtpFirmware))
        return notOffered();
    uint8_t r[40] = {};
    const int code = GetState(device, CMD_GET_IPC_NTP_CONFIG, nullptr, 0, r, 40);
    if (code == kNotOffered)
        return notOffered();
    if (Got(code, CorviaText::GetNtp))
        return code;
    // The 32-bit value lies at 4 and the server text at 8, filling the 40-byte record. Byte 0 is
    // not looked at.
    StoreDword(request, 14, LoadU32(r + 4));
    StoreText(request, 13, r + 8, 32, CP_UTF8);
    SetEnabled(request, {13, 14}, true);
    return 0;
}

int SetNtp(CCorvia20Device* device, ParamRequest* request) {
    // Byte 0 is sent as 1 whatever the items hold; the rest mirrors the places GetNtp reads.
    uint8_t r[40] = {1};
    StoreU32(r + 4, DwordOf(request, 14));
    if (!PutText(request, 13, r + 8, 32, CP_UTF8))
        return kRefused;
    return Sent(SetState(device, CMD_SET_IPC_NTP_CONFIG, r, 40), CorviaText::SetNtp);
}

int GetDdns(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[100] = {};
    const int code = CORVIA_GetDDNS(SessionOf(device), r);
    if (Got(code, CorviaText::GetDdns))
        return code;
    // Two single bytes and a 16-bit value form a 4-byte head. Three texts of 32 bytes follow at 4,
    // 36 and 68, ending at 100.
    StoreFlag(request, 64, r[0]);
    StoreByte(request, 65, r[1]);
    StoreWord(request, 66, LoadU16(r + 2));
    StoreText(request, 67, r + 4, 32, CP_UTF8);
    StoreText(request, 68, r + 36, 32, CP_UTF8);
    StoreText(request, 69, r + 68, 32, CP_UTF8);
    return 0;
}

int SetDdns(CCorvia20Device* device, ParamRequest* request) {
    // The two bytes and the word at 2 must match the head that GetDdns reads. All three texts have
    // to fit before the record is sent.
    uint8_t r[100] = {FlagOf(request, 64), ByteOf(request, 65)};
    StoreU16(r + 2, WordOf(request, 66));
    if (!PutText(request, 67, r + 4, 32, CP_UTF8) || !PutText(request, 68, r + 36, 32, CP_UTF8) ||
        !PutText(request, 69, r + 68, 32, CP_UTF8))
        return kRefused;
    return Sent(CORVIA_SetDDNS(SessionOf(device), r), CorviaText::SetDdns);
}

int GetPppoe(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[72] = {};
    const int code = GetRecord(device, CMD_GET_IPC_PPPOE_CONFIG, r, 72, CorviaText::GetPppoe);
    if (code != 0)
        return code;
    // The flag is byte 0 and the texts start at 8 and 40, which fills the 72 bytes. Bytes 1 to 7
    // have no item and go out as zeros in SetPppoe.
    StoreFlag(request, 51, r[0]);
    StoreText(request, 52, r + 8, 32, CP_UTF8);
    StoreText(request, 53, r + 40, 32, CP_UTF8);
    return 0;
}

int SetPppoe(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[72] = {FlagOf(request, 51)};
    if (!PutText(request, 52, r + 8, 32, CP_UTF8) || !PutText(request, 53, r + 40, 32, CP_UTF8))
        return kRefused;
    return Sent(SetState(device, CMD_SET_IPC_PPPOE_CONFIG, r, 72), CorviaText::SetPppoe);
}

int GetIris(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[16] = {};
    const int code = GetRecord(device, NET_MSG_ZR500_GET_IRIS_MODE_REQ, r, 16, CorviaText::GetIris);
    if (code != 0)
        return code;
    StoreFlag(request, 168, r[0]);
    return 0;
}

int SetIris(CCorvia20Device* device, ParamRequest* request) {
    // The record holds more than the switch: change only its first byte.
    uint8_t r[16] = {};
    // A failed read ends the save, because sending the zeroed buffer would overwrite the fields
    // that have no item here.
    const int code = GetRecord(device, NET_MSG_ZR500_GET_IRIS_MODE_REQ, r, 16, CorviaText::GetIris);
    if (code != 0)
        return code;
    r[0] = FlagOf(request, 168);
    return Sent(SetState(device, NET_MSG_ZR500_SET_IRIS_MODE_REQ, r, 16), CorviaText::SetIris);
}

int GetWdr(CCorvia20Device* device, ParamRequest* request) {
    // The setting is a single 32-bit value rather than a byte record, and SetWdr passes it by
    // value.
    uint32_t value = 0;
    const int code = CORVIA_GetWDR(SessionOf(device), &value);
    if (Got(code, CorviaText::GetWdr))
        return code;
    StoreDword(request, 170, value);
    return 0;
}

int SetWdr(CCorvia20Device* device, ParamRequest* request) {
    return Sent(CORVIA_SetWDR(SessionOf(device), DwordOf(request, 170)), CorviaText::SetWdr);
}

int GetVideoOut(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[8] = {};
    const int code = CORVIA_GetVideoOut(SessionOf(device), r);
    if (Got(code, CorviaText::GetVideoOut))
        return code;
    StoreDword(request, 175, LoadU32(r));
    StoreDword(request, 176, LoadU32(r + 4));
    // The cast gives null for a cache of another type, and the step is then skipped. The first
    // argument is the full 32-bit value, the second just the lowest-addressed byte of the other
    // one.
    if (auto* cache = dynamic_cast<CIPCParamCache*>(request->dir->GetOwnerCache()))
        cache->RememberVideoOut(LoadU32(r), r[4]);
    return 0;
}

int SetVideoOut(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[8] = {};
    StoreU32(r, DwordOf(request, 175));
    StoreU32(r + 4, DwordOf(request, 176));
    return Sent(CORVIA_SetVideoOut(SessionOf(device), r), CorviaText::SetVideoOut);
}

int GetIpcWifi(CCorvia20Device* device, ParamRequest* request) {
    // ReadIpcWifi and WriteIpcWifi take no size, so this buffer and the one in SetIpcWifi must
    // both hold the full 220-byte record.
    uint8_t r[220] = {};
    const int code = CORVIA_GetWIFIParam(SessionOf(device), r);
    if (Got(code, CorviaText::GetWifi))
        return code;
    ReadIpcWifi(request, r);
    return 0;
}

int SetIpcWifi(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[220] = {};
    if (!WriteIpcWifi(request, r))
        return kRefused;
    return Sent(CORVIA_SetWIFIParam(SessionOf(device), r), CorviaText::SetWifi);
}

// The e-mail record: flags, server, port, account, then names and addresses of sender and copies.
struct EmailText {
    int id;
    size_t offset, width;
};
// Both GetEmail and SetEmail walk this table, so a changed offset applies to reading and saving
// alike. The first text ends at 36 and the second starts at 40; the four bytes between hold the
// port and two single-byte items. The last text ends at 408 of 428.
constexpr EmailText kEmailTexts[] = {{228, 4, 32},   {230, 40, 32},  {231, 72, 16},  {232, 88, 32},
                                     {233, 120, 48}, {234, 168, 32}, {235, 200, 48}, {236, 248, 32},
                                     {237, 280, 48}, {238, 328, 32}, {239, 360, 48}};
// The eleven text items of the table plus the five stored one by one. An item added to the group
// belongs here too, or it would not be disabled on old firmware and enabled after a read.
constexpr std::initializer_list<int> kEmailIds = {223, 224, 225, 226, 228, 229, 230, 231,
                                                  232, 233, 234, 235, 236, 237, 238, 239};

int GetEmail(CCorvia20Device* device, ParamRequest* request) {
    if (!Gate(device, request, kOldFirmware, kEmailIds))
        return 0;
    uint8_t r[428] = {};
    const int code = GetRecord(device, NET_MSG_GET_EMAIL_CONFIG_REQ, r, int(sizeof r), CorviaText::GetEmail);
    if (code != 0)
        return code;
    StoreFlag(request, 223, r[0]);
    StoreByte(request, 224, r[1]);
    // These fields sit in the gap between the first and second text: the port in bytes 36 and 37,
    // then one byte each for items 226 and 225.
    StoreWord(request, 229, LoadU16(r + 36));
    StoreByte(request, 226, r[38]);
    StoreFlag(request, 225, r[39]);
    for (const EmailText& t : kEmailTexts)
        StoreText(request, t.id, r + t.offset, t.width, CP_UTF8);
    SetEnabled(request, kEmailIds, true);
    return 0;
}

int SetEmail(CCorvia20Device* device, ParamRequest* request) {
    // Fills the fixed fields first and then the texts from the shared table. The first text that
    // does not go in refuses the whole save.
    uint8_t r[428] = {FlagOf(request, 223), ByteOf(request, 224)};
    StoreU16(r + 36, WordOf(request, 229));
    r[38] = ByteOf(request, 226);
    r[39] = FlagOf(request, 225);
    for (const EmailText& t : kEmailTexts)
        if (!PutText(request, t.id, r + t.offset, t.width, CP_UTF8))
            return kRefused;
    return Sent(SetState(device, NET_MSG_SET_EMAIL_CONFIG_REQ, r, int(sizeof r)), CorviaText::SetEmail);
}

constexpr std::initializer_list<int> kFtpIds = {242, 250, 251, 252, 243, 244, 249, 245, 246, 247};

int GetFtp(CCorvia20Device* device, ParamRequest* request) {
    // The check is written out instead of calling Gate because item 249 also needs a value. It is
    // stored after StoreDisabled, so the disabled control shows the flag set.
    if (!Newer(device, kOldFirmware)) {
        StoreDisabled(request, kFtpIds);
        StoreFlag(request, 249, 1);
        return 0;
    }
    uint8_t r[140] = {};
    const int code = GetRecord(device, NET_MSG_GET_FTP_CONFIG_REQ, r, int(sizeof r), CorviaText::GetFtp);
    if (code != 0)
        return code;
    StoreFlag(request, 242, r[0]);
    StoreByte(request, 250, r[1]);
    StoreByte(request, 251, r[2]);
    StoreByte(request, 252, r[3]);
    StoreText(request, 243, r + 4, 64, CP_UTF8);
    StoreWord(request, 244, LoadU16(r + 68));
    StoreFlag(request, 249, r[70]);
    StoreText(request, 245, r + 76, 32, CP_UTF8);
    // Both the password and its confirmation come from the same 16 bytes. A save without edits
    // therefore passes the comparison in SetFtp.
    StoreText(request, 246, r + 108, 16, CP_UTF8);
    StoreText(request, 247, r + 108, 16, CP_UTF8);
    SetEnabled(request, kFtpIds, true);
    return 0;
}

int SetFtp(CCorvia20Device* device, ParamRequest* request) {
    CParamItem* password = FindValidGroupItem(246, request);
    CParamItem* confirmation = FindValidGroupItem(247, request);
    // A missing or invalid item counts as an empty text: two absent items match, while one absent
    // and one filled in are refused. The comparison comes before the record is built, so a
    // mismatch sends nothing.
    if ((password ? password->GetText() : QString()) !=
        (confirmation ? confirmation->GetText() : QString())) {
        GetLastErrorText() =
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_confirm_pwd_not_match"));
        return kRefused;
    }
    uint8_t r[140] = {FlagOf(request, 242), ByteOf(request, 250), ByteOf(request, 251), ByteOf(request, 252)};
    StoreU16(r + 68, WordOf(request, 244));
    r[70] = FlagOf(request, 249);
    // Item 247 is not sent; it served the comparison above. The password field takes 16 bytes at
    // 108, and the bytes from 124 on stay zero.
    if (!PutText(request, 243, r + 4, 64, CP_UTF8) || !PutText(request, 245, r + 76, 32, CP_UTF8) ||
        !PutText(request, 246, r + 108, 16, CP_UTF8))
        return kRefused;
    return Sent(SetState(device, NET_MSG_SET_FTP_CONFIG_REQ, r, int(sizeof r)), CorviaText::SetFtp);
}

// A 4-byte state record holding one value at +0 (u8 or u16), optionally behind a firmware gate.
struct SmallRecord {
    // One description serves both directions: GetSmall uses the get command and text, SetSmall the
    // set command and text. A further setting of this shape needs a constant and an entry in each
    // table, but no new function.
    int get, set;
    int id;
    int width; // 1 or 2 bytes; a flag when 0
    // Read by GetSmall alone, which then disables the item on old firmware and enables it after a
    // good read.
    bool gated;
    CorviaText getText, setText;
};

// Reads four bytes and stores the first one or two of them by the width: 0 as a flag, 1 as a byte,
// any other width as a 16-bit value.
int GetSmall(CCorvia20Device* device, ParamRequest* request, const SmallRecord& s) {
    if (s.gated && !Gate(device, request, kOldFirmware, {s.id}))
        return 0;
    uint8_t r[4] = {};
    const int code = GetRecord(device, s.get, r, 4, s.getText);
    if (code != 0)
        return code;
    if (s.width == 0)
        StoreFlag(request, s.id, r[0]);
    else if (s.width == 1)
        StoreByte(request, s.id, r[0]);
    else
        StoreWord(request, s.id, LoadU16(r));
    // An item without a gate is not disabled by this function, so its enabled state is left alone.
    if (s.gated)
        SetEnabled(request, {s.id}, true);
    return 0;
}

int SetSmall(CCorvia20Device* device, ParamRequest* request, const SmallRecord& s) {
    uint8_t r[4] = {};
    // The same choice by width as in GetSmall; both must change together, or a value would be
    // written in a different form from the one read. Unused bytes of the record stay zero.
    if (s.width == 0)
        r[0] = FlagOf(request, s.id);
    else if (s.width == 1)
        r[0] = ByteOf(request, s.id);
    else
        StoreU16(r, WordOf(request, s.id));
    return Sent(SetState(device, s.set, r, 4), s.setText);
}

// The one setting here without a firmware gate. Its width of 0 makes it a flag.
constexpr SmallRecord kTalkback{CMD_ZR500_GET_TALK_SWITCH, CMD_ZR500_SET_TALK_SWITCH, 100, 0, false,
                                CorviaText::GetTalkSwitch, CorviaText::SetTalkSwitch};
constexpr SmallRecord kMeterModeRecord{NET_MSG_GET_METER_MODE_REQ, NET_MSG_SET_METER_MODE_REQ, 172, 1, true,
                                CorviaText::GetMeterMode,   CorviaText::SetMeterMode};
// The one two-byte setting of the five: a value of 300 needs both bytes and would be cut to 44
// with width 1.
constexpr SmallRecord kExposureLevel{
    NET_MSG_GET_EXPOSURE_LEVEL_REQ, NET_MSG_SET_EXPOSURE_LEVEL_REQ, 174, 2, true,
    CorviaText::GetExposureLevel,   CorviaText::SetExposureLevel};
constexpr SmallRecord kBacklight{NET_MSG_GET_BACKLIGHT_COMP_REQ, NET_MSG_SET_BACKLIGHT_COMP_REQ, 171, 0, true,
                                 CorviaText::GetBacklight,       CorviaText::SetBacklight};
constexpr SmallRecord kOnvif{NET_MSG_GET_ONVIF_AUTH_MODE_REQ, NET_MSG_SET_ONVIF_AUTH_MODE_REQ, 74, 1, true,
                             CorviaText::GetOnvifAuth,        CorviaText::SetOnvifAuth};

int GetDeNoise(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {};
    const int code = CORVIA_GetDeNoise(SessionOf(device), r);
    if (Got(code, CorviaText::GetDeNoise))
        return code;
    // The flag is byte 0 and the 16-bit value starts at 2; byte 1 belongs to no item and goes out
    // as zero in SetDeNoise.
    StoreFlag(request, 114, r[0]);
    StoreWord(request, 115, LoadU16(r + 2));
    return 0;
}

int SetDeNoise(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {FlagOf(request, 114)};
    StoreU16(r + 2, WordOf(request, 115));
    return Sent(CORVIA_SetDeNoise(SessionOf(device), r), CorviaText::SetDeNoise);
}

int GetFlip(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {};
    const int code = CORVIA_GetFlip(SessionOf(device), r);
    if (Got(code, CorviaText::GetFlip))
        return code;
    StoreFlag(request, 116, r[0]);
    return 0;
}

int SetFlip(CCorvia20Device* device, ParamRequest* request) {
    // On is sent as 2, not as the flag's own value, and off as 0. GetFlip stores the same byte as
    // a plain flag, so the item does not keep the number the camera gave.
    uint8_t r[4] = {uint8_t(FlagOf(request, 116) ? 2 : 0)};
    return Sent(CORVIA_SetFlip(SessionOf(device), r), CorviaText::SetFlip);
}

int GetExposure(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[12] = {};
    const int code = CORVIA_GetExposureControl(SessionOf(device), r);
    // Any failure leaves its own text; a positive code would otherwise be shown with a stale one.
    if (Got(code, CorviaText::GetExposureControl))
        return code;
    // The three 32-bit values are in the order 118, 120, 119. SetExposure uses the same order, and
    // swapping two of them would save one setting as another.
    StoreDword(request, 118, LoadU32(r));
    StoreDword(request, 120, LoadU32(r + 4));
    StoreDword(request, 119, LoadU32(r + 8));
    return 0;
}

int SetExposure(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[12] = {};
    StoreU32(r, DwordOf(request, 118));
    StoreU32(r + 4, DwordOf(request, 120));
    StoreU32(r + 8, DwordOf(request, 119));
    return Sent(CORVIA_SetExposureControl(SessionOf(device), r), CorviaText::SetExposureControl);
}

// Keeps a copy of the whole record besides filling the items. SetPtzSerial starts from that copy,
// so bytes without an item, such as 8 to 11, return to the camera as they were read.
int GetPtzSerial(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[32] = {};
    const uint8_t zero[4] = {};
    const int code = GetState(device, CMD_GET_PTZ_CONFIG, zero, 4, r, 32);
    if (Got(code, CorviaText::GetPtzConfig))
        return code;
    bool fresh = false;
    // PtzScratch must give room for 32 bytes, the size copied here and sent by SetPtzSerial. The
    // fresh result does not matter, since the whole record is overwritten.
    memcpy(PtzScratch(request, &fresh), r, sizeof r);
    StoreDword(request, 155, LoadU32(r + 4));
    StoreDword(request, 157, LoadU32(r + 12));
    StoreDword(request, 159, LoadU32(r + 16));
    StoreDword(request, 160, LoadU32(r + 20));
    StoreDword(request, 158, LoadU32(r + 24));
    if (CParamItem* address = FindGroupItem(156, request))
        address->SetInt8Value(int8_t(r[28]));
    return 0;
}

int SetPtzSerial(CCorvia20Device* device, ParamRequest* request) {
    bool fresh = false;
    // This points to the kept record, not to a local copy, so the changes below stay there for the
    // next save even if the send fails.
    uint8_t* r = PtzScratch(request, &fresh);
    if (fresh) { // one stop bit, no parity, eight data bits
        StoreU32(r + 16, 1);
        StoreU32(r + 20, 1);
        StoreU32(r + 24, 8);
    }
    // The first four bytes are cleared for each save, whatever the last read put there.
    StoreU32(r, 0);
    StoreU32(r + 4, DwordOf(request, 155));
    StoreU32(r + 12, DwordOf(request, 157));
    StoreU32(r + 16, DwordOf(request, 159));
    StoreU32(r + 20, DwordOf(request, 160));
    StoreU32(r + 24, DwordOf(request, 158));
    // Without a valid address item, byte 28 keeps what the kept record holds.
    if (CParamItem* address = FindValidGroupItem(156, request)) {
        int8_t v = 0;
        address->GetInt8Value(&v);
        r[28] = uint8_t(v);
    }
    return Sent(SetState(device, CMD_SET_PTZ_CONFIG, r, 32), CorviaText::SetPtzConfig);
}

int GetLightSensor(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {};
    const uint8_t zero[4] = {};
    const int code = GetState(device, NET_MSG_GET_ADC_VALUE_REQ, zero, 4, r, 4);
    if (Got(code, CorviaText::GetAdcValue))
        return code;
    // Refreshes the same item as mode 0 of GetDayNight, with the same command, but without reading
    // the limits again. The group has no set function.
    StoreWord(request, 166, LoadU16(r));
    return 0;
}

int GetAwb(CCorvia20Device* device, ParamRequest* request) {
    // Old firmware ends here with item 173 disabled and success reported; the library call is made
    // just for newer firmware.
    if (!Gate(device, request, kOldFirmware, {173}))
        return 0;
    uint8_t r[4] = {};
    const int code = CORVIA_GetAWB(SessionOf(device), r);
    if (Got(code, CorviaText::GetAwb))
        return code;
    StoreByte(request, 173, r[0]);
    SetEnabled(request, {173}, true);
    return 0;
}

int SetAwb(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {ByteOf(request, 173)};
    return Sent(CORVIA_SetAWB(SessionOf(device), r), CorviaText::SetAwb);
}

int GetIFrame(CCorvia20Device* device, ParamRequest* request) {
    if (!Gate(device, request, kOldFirmware, {148}))
        return 0;
    uint8_t r[4] = {};
    // The library is asked for 0 or 1: stream 0 stays 0 and every other number, 2 for instance,
    // becomes 1. SetIFrame maps the stream the same way, so a save reaches the interval that was
    // read.
    const int code = CORVIA_GetIFrameInterval(SessionOf(device), StreamNumberOf(request) == 0 ? 0 : 1, r);
    if (Got(code, CorviaText::GetIFrameInterval))
        return code;
    StoreByte(request, 148, r[1]);
    SetEnabled(request, {148}, true);
    return 0;
}

int SetIFrame(CCorvia20Device* device, ParamRequest* request) {
    // Byte 0 names the stream and byte 1 holds the interval, which is why the read takes its value
    // from byte 1.
    uint8_t r[4] = {uint8_t(StreamNumberOf(request) == 0 ? 0 : 1), ByteOf(request, 148)};
    return Sent(CORVIA_SetIFrameInterval(SessionOf(device), r), CorviaText::SetIFrameInterval);
}

int GetAudioEncoding(CCorvia20Device* device, ParamRequest* request) {
    if (!Gate(device, request, kOldFirmware, {152, 153, 154, 151}))
        return 0;
    uint8_t r[4] = {};
    const int code = GetRecord(device, NET_MSG_GET_ENCODE_AUDIO_CONFIG_REQ, r, 4, CorviaText::GetAudioEncode);
    if (code != 0)
        return code;
    // Item 151 comes last in the record, after 152 to 154. The id lists given to Gate and
    // SetEnabled hold the same four items, so none is left disabled after a good read.
    StoreByte(request, 152, r[0]);
    StoreByte(request, 153, r[1]);
    StoreByte(request, 154, r[2]);
    StoreByte(request, 151, r[3]);
    SetEnabled(request, {152, 153, 154, 151}, true);
    return 0;
}

int SetAudioEncoding(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[4] = {ByteOf(request, 152), ByteOf(request, 153), ByteOf(request, 154), ByteOf(request, 151)};
    return Sent(SetState(device, NET_MSG_SET_ENCODE_AUDIO_CONFIG_REQ, r, 4), CorviaText::SetAudioEncode);
}

int GetSnapshot(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[72] = {};
    const int code = GetRecord(device, NET_MSG_GET_SNAP_CONFIG_REQ, r, 72, CorviaText::GetSnapshot);
    if (code != 0)
        return code;
    // Five blocks of 8 bytes, each with three items. For k = 2 the flag at 16 goes to item 264,
    // the byte at 17 to item 266 and the 32-bit value at 20 to item 265. The 32 bytes after the
    // blocks are not used.
    for (int k = 0; k < 5; ++k) {
        StoreFlag(request, 258 + 3 * k, r[8 * k]);
        StoreByte(request, 260 + 3 * k, r[8 * k + 1]);
        StoreDword(request, 259 + 3 * k, LoadU32(r + 8 * k + 4));
    }
    return 0;
}

int SetSnapshot(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[72] = {};
    // The same block and id arithmetic as in GetSnapshot. Bytes 2 and 3 of each block and
    // everything from byte 40 on go out as zeros.
    for (int k = 0; k < 5; ++k) {
        r[8 * k] = FlagOf(request, 258 + 3 * k);
        r[8 * k + 1] = ByteOf(request, 260 + 3 * k);
        StoreU32(r + 8 * k + 4, DwordOf(request, 259 + 3 * k));
    }
    return Sent(SetState(device, NET_MSG_SET_SNAP_CONFIG_REQ, r, 72), CorviaText::SetSnapshot);
}

int GetOverlay(CCorvia20Device* device, ParamRequest* request) {
    uint8_t r[520] = {};
    const uint8_t zero[4] = {};
    const int code = GetState(device, NET_MSG_GET_OVERLAYOSD_CONFIG_REQ, zero, 4, r, int(sizeof r));
    // Support is found by asking the camera, not by its firmware date. Without the command the
    // four items are disabled and the group still counts as read.
    if (code == kNotOffered) {
        StoreDisabled(request, {273, 275, 276, 274});
        return 0;
    }
    if (Got(code, CorviaText::GetOverlayText))
        return code;
    // The flag is at 8, the two 16-bit values at 16 and 18, and the text takes 116 bytes from 20
    // to 135. The rest of the 520 bytes is ignored.
    StoreFlag(request, 273, r[8]);
    StoreWord(request, 275, LoadU16(r + 16));
    StoreWord(request, 276, LoadU16(r + 18));
    StoreText(request, 274, r + 20, 116, CP_UTF8);
    SetEnabled(request, {273, 275, 276, 274}, true);
    return 0;
}

int SetOverlay(CCorvia20Device* device, ParamRequest* request) {
    // The record starts from zeros instead of the camera's current one, so all bytes outside the
    // four items are sent as zero.
    uint8_t r[520] = {};
    r[8] = FlagOf(request, 273);
    StoreU16(r + 16, WordOf(request, 275));
    StoreU16(r + 18, WordOf(request, 276));
    if (!PutText(request, 274, r + 20, 116, CP_UTF8))
        return kRefused;
    return Sent(SetState(device, NET_MSG_SET_OVERLAYOSD_CONFIG_REQ, r, int(sizeof r)),
                CorviaText::SetOverlayText);
}

} // namespace

const CorviaGetTable& IpcGetTable() {
    // Built once, on the first call, and shared by all later callers; the language makes that
    // first construction thread-safe. The position in the table is the group number for reading.
    static const CorviaGetTable table = [] {
        CorviaGetTable t;
        // The table has no defined content before the fill. Afterwards each slot without its own
        // function, such as 11 and 29, leads to ZeroStub and can still be called.
        t.fill(&ZeroStub);
        t[0] = &GetImageQuality;
        t[1] = &GetStream;
        t[2] = &GetDeviceTime;
        t[3] = &GetRecordConfiguration;
        t[4] = &GetRecordSchedule;
        t[5] = &GetAlarmInput;
        t[6] = &GetAlarmOutput;
        t[7] = &GetOsd;
        // A null entry, not the stub: this slot cannot be called, so a null test has to come
        // before any call through it.
        t[8] = nullptr;
        t[9] = &GetEthernet;
        t[10] = &GetServicePorts;
        t[12] = &GetDeviceName;
        t[13] = &GetDayNight;
        t[14] = &GetMotion;
        t[15] = &GetTimeSource;
        t[16] = &GetNtp;
        t[17] = &GetDdns;
        t[18] = &GetPppoe;
        t[19] = &GetIris;
        t[20] = &GetWdr;
        t[21] = &GetVideoOut;
        t[22] = &GetCurrentNetType;
        t[23] = &GetIpcWifi;
        t[24] = &GetEmail;
        t[25] = &GetFtp;
        // GetSmall takes a third argument that the table's function type lacks. The lambda
        // supplies the record and, having no capture, converts to a plain function pointer.
        t[26] = [](CCorvia20Device* d, ParamRequest* r) { return GetSmall(d, r, kTalkback); };
        t[27] = &GetLanguage;
        t[28] = &GetDeNoise;
        t[30] = &GetFlip;
        t[31] = &GetExposure;
        t[32] = &GetHttpPort;
        t[33] = &GetPtzSerial;
        t[34] = &GetLightSensor;
        t[35] = &GetAwb;
        t[36] = [](CCorvia20Device* d, ParamRequest* r) { return GetSmall(d, r, kMeterModeRecord); };
        t[37] = [](CCorvia20Device* d, ParamRequest* r) { return GetSmall(d, r, kExposureLevel); };
        t[38] = [](CCorvia20Device* d, ParamRequest* r) { return GetSmall(d, r, kBacklight); };
        t[39] = &GetIFrame;
        t[40] = [](CCorvia20Device* d, ParamRequest* r) { return GetSmall(d, r, kOnvif); };
        t[41] = &GetAudioEncoding;
        t[42] = &GetSnapshot;
        t[43] = &GetOverlay;
        return t;
    }();
    return table;
}

const CorviaSetTable& IpcSetTable() {
    // Saving has its own numbering. It agrees with the read table up to 21 and then falls behind,
    // so a group's read number must not be used here.
    static const CorviaSetTable table = [] {
        CorviaSetTable t;
        t.fill(&ZeroStub);
        t[0] = &SetImageQuality;
        t[1] = &SetStream;
        t[2] = &SetDeviceTime;
        t[3] = &SetRecordConfiguration;
        t[4] = &SetRecordSchedule;
        t[5] = &SetAlarmInput;
        t[6] = &SetAlarmOutput;
        t[7] = &SetOsd;
        t[8] = nullptr;
        t[9] = &SetEthernet;
        t[10] = &SetServicePorts;
        t[12] = &SetDeviceName;
        t[13] = &SetDayNight;
        t[14] = &SetMotion;
        t[15] = &SetTimeSource;
        t[16] = &SetNtp;
        t[17] = &SetDdns;
        t[18] = &SetPppoe;
        t[19] = &SetIris;
        t[20] = &SetWdr;
        t[21] = &SetVideoOut;
        // Slot 22 of the read table, GetCurrentNetType, has no counterpart for saving. From here
        // on each set function stands one place before its read function: Wi-Fi is 22 here and 23
        // there.
        t[22] = &SetIpcWifi;
        t[23] = &SetEmail;
        t[24] = &SetFtp;
        t[25] = [](CCorvia20Device* d, ParamRequest* r) { return SetSmall(d, r, kTalkback); };
        t[26] = &SetLanguage;
        t[27] = &SetDeNoise;
        t[29] = &SetFlip;
        t[30] = &SetExposure;
        t[31] = &SetHttpPort;
        t[32] = &SetPtzSerial;
        // The light sensor has no set function either, so the distance grows to two from here to
        // the end: 33 against 35 for this group, 41 against 43 for the overlay.
        t[33] = &SetAwb;
        t[34] = [](CCorvia20Device* d, ParamRequest* r) { return SetSmall(d, r, kMeterModeRecord); };
        t[35] = [](CCorvia20Device* d, ParamRequest* r) { return SetSmall(d, r, kExposureLevel); };
        t[36] = [](CCorvia20Device* d, ParamRequest* r) { return SetSmall(d, r, kBacklight); };
        t[37] = &SetIFrame;
        t[38] = [](CCorvia20Device* d, ParamRequest* r) { return SetSmall(d, r, kOnvif); };
        t[39] = &SetAudioEncoding;
        t[40] = &SetSnapshot;
        t[41] = &SetOverlay;
        return t;
    }();
    return table;
}

} // namespace corvia_params
