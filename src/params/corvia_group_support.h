#pragma once
// What the Corvia group functions share: little-endian record fields, value stores into the request's
// items by their kind, values read back for a write, texts in a record's code page, schedules, and
// the 184-byte alarm record.

#include "params/corvia20_param_cache.h"
#include "params/corvia_param_texts.h"
#include "params/param_dir.h"
#include "params/param_item.h"
#include "platform/win/types.h"

#include <cstddef>
#include <cstdint>

class CCorvia20Device;

namespace corvia_params {

// A write the function refused before sending anything (validation, a text that does not fit).
constexpr int kRefused = -1;

uint16_t LoadU16(const uint8_t* p);
uint32_t LoadU32(const uint8_t* p);
void StoreU16(uint8_t* p, uint16_t v);
void StoreU32(uint8_t* p, uint32_t v);

int SessionOf(CCorvia20Device* device);
// The index of the nearest channel directory around the request's directory, 0 without one.
int ChannelOf(const ParamRequest* request);
// 0 for the main stream directory, 1 for the dual stream, 2 for the MJPEG stream.
int StreamNumberOf(const ParamRequest* request);

// Stores into the item of the request's group by its kind: a range item through the range-checked
// setter of the field's width, an enum item by value, a plain item as an int. Missing items are skipped.
void StoreByte(ParamRequest* request, int id, uint8_t value);
void StoreWord(ParamRequest* request, int id, uint16_t value);
void StoreDword(ParamRequest* request, int id, uint32_t value);
void StoreFlag(ParamRequest* request, int id, uint8_t value);
// A NUL-terminated text of at most width bytes in the code page, into a text item.
void StoreText(ParamRequest* request, int id, const uint8_t* field, size_t width, UINT codePage);

// Values for a write, from the valid items of the group; 0 for a missing item.
uint8_t ByteOf(ParamRequest* request, int id);
uint16_t WordOf(ParamRequest* request, int id);
uint32_t DwordOf(ParamRequest* request, int id);
uint8_t FlagOf(ParamRequest* request, int id);
// Puts the item's text into a char[width] field. A text that does not fit in width - 1 bytes of the
// code page is never cut: false, with a text naming the parameter, and the caller sends nothing.
bool PutText(ParamRequest* request, int id, uint8_t* field, size_t width, UINT codePage);

// Schedules: eight day rows of four periods, starts at start and ends at end, hour x 100 + minute.
void ReadSchedule(ParamRequest* request, const uint8_t* record, size_t start, size_t end);
void WriteSchedule(ParamRequest* request, uint8_t* record, size_t start, size_t end);

// After a firmware test found a command not offered: the group's items from a zeroed record, disabled.
void StoreDisabled(ParamRequest* request, std::initializer_list<int> ids);
void SetEnabled(ParamRequest* request, std::initializer_list<int> ids, bool enabled);

constexpr size_t kAlarmRecordSize = 184;
// Record channels and alarm outputs the alarm record has slots for.
constexpr int kAlarmRecordChannels = 4;
constexpr int kAlarmRecordOutputs = 2;
// The fields both alarm records share: the action flags, the schedule mode and the schedule.
void ReadAlarmTail(ParamRequest* request, const uint8_t* record);
void WriteAlarmTail(ParamRequest* request, uint8_t* record);
// The shared alarm record. The reader stores nothing from a failed read (code < 0).
void ReadAlarmRecord(ParamRequest* request, int code, const uint8_t* record);
// False (a text set, nothing to send) when list 178 or 183 holds an entry the record has no slot for.
bool WriteAlarmRecord(ParamRequest* request, uint8_t* record);
// The last-error text for a list entry (value) that a record of at most entries entries of the values
// 0 to values - 1 cannot take.
void RefuseListEntry(int id, int value, int entries, int values);

// The camera's Wi-Fi record (its own mode and security codes) around the fields both kinds share.
void ReadIpcWifi(ParamRequest* request, const uint8_t* r);
bool WriteIpcWifi(ParamRequest* request, uint8_t* r);
// The directory's kept 32-byte PTZ record; fresh when it was just made (zeroed).
uint8_t* PtzScratch(ParamRequest* request, bool* fresh);

// A get or set state command; size is the record's length, in/inLength the optional input.
int GetState(CCorvia20Device* device, int command, const void* in, int inLength, void* record, int size);
int SetState(CCorvia20Device* device, int command, const void* record, int size);

// The dispatch tables of the three caches, filled by the files of the group functions.
const CorviaGetTable& IpcGetTable();
const CorviaSetTable& IpcSetTable();
const CorviaGetTable& NvrGetTable();
const CorviaSetTable& NvrSetTable();

// Group functions shared between the tables (see corvia20_groups.cpp).
int ZeroStub(CCorvia20Device*, ParamRequest*);
int GetOsdPosition(CCorvia20Device*, ParamRequest*);
int SetOsdPosition(CCorvia20Device*, ParamRequest*);
int GetVideoLost(CCorvia20Device*, ParamRequest*);
int SetVideoLost(CCorvia20Device*, ParamRequest*);
int GetVideoMask(CCorvia20Device*, ParamRequest*);
int SetVideoMask(CCorvia20Device*, ParamRequest*);
int GetTamper(CCorvia20Device*, ParamRequest*);
int SetTamper(CCorvia20Device*, ParamRequest*);
int GetNetConfig(CCorvia20Device*, ParamRequest*);
int SetNetConfig(CCorvia20Device*, ParamRequest*);
int GetHttpPort(CCorvia20Device*, ParamRequest*);
int SetHttpPort(CCorvia20Device*, ParamRequest*);
int GetDeviceTime(CCorvia20Device*, ParamRequest*);
int SetDeviceTime(CCorvia20Device*, ParamRequest*);
int GetRecordConfig(CCorvia20Device*, ParamRequest*);
int SetRecordConfig(CCorvia20Device*, ParamRequest*);
int GetLogConfig(CCorvia20Device*, ParamRequest*);
int SetLogConfig(CCorvia20Device*, ParamRequest*);
int GetTimeFormat(CCorvia20Device*, ParamRequest*);
int SetTimeFormat(CCorvia20Device*, ParamRequest*);
int GetRecordDeployment(CCorvia20Device*, ParamRequest*);
int SetRecordDeployment(CCorvia20Device*, ParamRequest*);
int GetAlarmInput(CCorvia20Device*, ParamRequest*);
int SetAlarmInput(CCorvia20Device*, ParamRequest*);
int GetAlarmOutput(CCorvia20Device*, ParamRequest*);
int SetAlarmOutput(CCorvia20Device*, ParamRequest*);
int GetDeviceAlarm(CCorvia20Device*, ParamRequest*);
int SetDeviceAlarm(CCorvia20Device*, ParamRequest*);
int GetDiskAlarm(CCorvia20Device*, ParamRequest*);
int SetDiskAlarm(CCorvia20Device*, ParamRequest*);
int GetTimeSourceDst(CCorvia20Device*, ParamRequest*);
int SetTimeSourceDst(CCorvia20Device*, ParamRequest*);
int GetLanguage(CCorvia20Device*, ParamRequest*);
int SetLanguage(CCorvia20Device*, ParamRequest*);
int GetBackupSize(CCorvia20Device*, ParamRequest*);
int SetBackupSize(CCorvia20Device*, ParamRequest*);
int GetSyncBackup(CCorvia20Device*, ParamRequest*);
int SetSyncBackup(CCorvia20Device*, ParamRequest*);
int GetServicePorts(CCorvia20Device*, ParamRequest*);
int SetServicePorts(CCorvia20Device*, ParamRequest*);
int GetWifi(CCorvia20Device*, ParamRequest*);
int SetWifi(CCorvia20Device*, ParamRequest*);
int Get3G(CCorvia20Device*, ParamRequest*);
int Set3G(CCorvia20Device*, ParamRequest*);
int GetSerialNumber(CCorvia20Device*, ParamRequest*);
int GetCurrentNetType(CCorvia20Device*, ParamRequest*);
int GetNetLinkMode(CCorvia20Device*, ParamRequest*);
int SetNetLinkMode(CCorvia20Device*, ParamRequest*);
int GetPtzConfig(CCorvia20Device*, ParamRequest*);
int SetPtzConfig(CCorvia20Device*, ParamRequest*);

} // namespace corvia_params
