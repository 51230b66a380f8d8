// libcorvia: the device network library. Sessions, live and recorded streams, two-way audio, PTZ,
// state commands, record search and LAN search against Corvia devices over our own encrypted protocol.
//
// Results: 0 or a positive handle is success, a negative value is an error code (CORVIA_ERR_*).
// Callbacks run on library threads. Records are little-endian byte records with fixed offsets; the
// structs below describe them and are checked against those offsets.
#ifndef CORVIA_CORVIA_H
#define CORVIA_CORVIA_H

#include <stddef.h>
#include <stdint.h>

#if defined(CORVIA_BUILDING_LIBRARY)
#define CORVIA_API __attribute__((visibility("default")))
#else
#define CORVIA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- Error codes --------------------------------------------------------------------------------
enum {
    CORVIA_OK = 0,
    CORVIA_ERR_NOT_OFFERED = -3,        // the device does not offer the command
    CORVIA_ERR_NOT_INITIALIZED = -201,  // CORVIA_Initialize has not run
    CORVIA_ERR_INVALID_HANDLE = -202,   // no session or stream with that handle
    CORVIA_ERR_INVALID_ARGUMENT = -203, // null record, bad length, unknown command code
    CORVIA_ERR_NOT_CONNECTED = -204,    // the session is not logged in (yet)
    CORVIA_ERR_BUFFER_TOO_SMALL = -205, // the reply does not fit the caller's buffer
    CORVIA_ERR_PROTOCOL = -206,         // the peer sent a malformed message; the connection was closed
    CORVIA_ERR_NETWORK = -207,          // the connection failed or was lost during the call
    CORVIA_ERR_RESOURCE = -208,         // out of handles, threads or memory
    CORVIA_ERR_TIMEOUT = -209,          // no answer within the network time-out
    CORVIA_ERR_NO_RECORDING = -210,     // nothing recorded in the requested range
    CORVIA_ERR_UNSUPPORTED = -213,      // the device or this library does not support the call
    CORVIA_ERR_NO_PERMISSION = -214,    // the logged-in device user lacks the right
};

// ---- Session events (session callback's event code) ---------------------------------------------
enum {
    CORVIA_EVENT_NEED_ADDRESS = 0,    // answer with CORVIA_UpdateDvsAddr; data null
    CORVIA_EVENT_LOGIN = 1,           // data: CORVIA_LOGIN_RECORD
    CORVIA_EVENT_DISCONNECTED = 2,    // data null; the session reconnects by itself
    CORVIA_EVENT_ALARM = 3,           // data: CORVIA_ALARM_RECORD
    CORVIA_EVENT_STREAM_END = 4,      // data: the stream handle as a value
    CORVIA_EVENT_FILE_SENT = 5,       // data: bytes sent, as a value
    CORVIA_EVENT_UPGRADE_RESULT = 6,  // data: 0 ok, as a value
    CORVIA_EVENT_STREAM_LOST = 7,     // data: the stream handle as a value; a recorded file's own link
                                      // failed before its end while the session stays
    CORVIA_EVENT_FORMAT_RESULT = 8,   // data: 0 ok, as a value
    CORVIA_EVENT_CONFIG_DOWNLOAD = 9, // data: 0 ok, as a value
    CORVIA_EVENT_UPLOAD_PROGRESS = 14,
    CORVIA_EVENT_PROGRESS_PERCENT = 15,
    CORVIA_EVENT_PROGRESS = 17,      // data: pointer to a float
    CORVIA_EVENT_CHANNEL_STATE = 18, // data: CORVIA_CHANNEL_STATE_RECORD
    CORVIA_EVENT_CONFIG_UPDATE = 20, // data: 0 ok, as a value
};

// Login states (CORVIA_LOGIN_RECORD::state). A failed login becomes the device's status code, which
// the program names by these numbers: 1 protocol mismatch, 2 authentication failed, 3 no connection.
enum {
    CORVIA_LOGIN_OK = 0,
    CORVIA_LOGIN_REFUSED = 1,         // the device refused the session (protocol or handshake failure)
    CORVIA_LOGIN_BAD_CREDENTIALS = 2, // unknown account or wrong password; no further attempts
    CORVIA_LOGIN_UNREACHABLE = 3,     // no connection to the device; the session keeps trying
};

// Privilege word of a login (device user groups).
enum { CORVIA_GROUP_SUPER = 0, CORVIA_GROUP_ADMIN = 1, CORVIA_GROUP_GENERAL = 2 };

// Device types of CORVIA_DEVICE_INFO::type.
enum { CORVIA_DEVICE_IPC = 2, CORVIA_DEVICE_DVS = 3, CORVIA_DEVICE_DVR = 4, CORVIA_DEVICE_NVR = 5 };

// ---- Stream requests --------------------------------------------------------------------------
enum { CORVIA_STREAM_VIDEO = 1, CORVIA_STREAM_AUDIO = 2 };
enum { CORVIA_STREAM_MAIN = 1, CORVIA_STREAM_SUB = 2 };

// Play-file control commands (CORVIA_PLAY_CONTROL::command).
enum {
    CORVIA_PLAY_TOGGLE = 0,
    CORVIA_PLAY_STOP = 1,
    CORVIA_PLAY_NEXT_FRAME = 2,
    CORVIA_PLAY_PREV_FRAME = 3,
    CORVIA_PLAY_FASTER = 4,
    CORVIA_PLAY_BACKWARD = 5,
    CORVIA_PLAY_SEEK = 6,
};

// Kinds passed to the data callback (its second argument).
enum {
    CORVIA_DATA_LIVE = 0,
    CORVIA_DATA_DUPLEX = 1,
    CORVIA_DATA_PLAYBACK = 2,
    CORVIA_DATA_DOWNLOAD = 3,
};

// ---- Numbered state commands (CORVIA_GetStateInfo / CORVIA_SetStateInfo) ----------------------
enum {
    CMD_GET_VIDEO_MASK = 9,
    CMD_SET_VIDEO_MASK = 10,
    CMD_GET_DISK_LOG_CONFIG = 51,
    CMD_SET_DISK_LOG_CONFIG = 52,
    CMD_GET_DEV_VIDEO_LOST_ALARM = 55,
    CMD_SET_DEV_VIDEO_LOST_ALARM = 56,
    CMD_GET_DEV_VIDEO_MASK_ALARM = 57,
    CMD_SET_DEV_VIDEO_MASK_ALARM = 58,
    CMD_GET_DEV_MOTION_ALARM = 59,
    CMD_SET_DEV_MOTION_ALARM = 60,
    CMD_GET_WIFI_PARAM_CONFIG = 65,
    CMD_SET_WIFI_PARAM_CONFIG = 66,
    CMD_SET_RECORD_LOCK = 73,
    CMD_GET_HARDDISK_INFO = 74,
    CMD_GET_STORAGE_INFO = 84,
    CMD_FORMAT_STORAGE = 85,
    CMD_CLEAR_ALARM = 90,
    CMD_RESTART = 94,
    CMD_GET_VERSION_INFO = 96,
    CMD_GET_BACKUP_FILE_CONFIG = 98,
    CMD_SET_BACKUP_FILE_CONFIG = 99,
    CMD_GET_DEV_SERIALNO = 102,
    CMD_GET_MAC_ADDRESS = 122,
    CMD_GET_3G_NETWORK_CONFIG = 124,
    CMD_SET_3G_NETWORK_CONFIG = 125,
    CMD_GET_NET_CONFIG = 126,
    CMD_SET_NET_CONFIG = 127,
    CMD_SET_DEFAULT = 130,
    CMD_GET_DEVICE_ALARM_CONFIG = 131,
    CMD_SET_DEVICE_ALARM_CONFIG = 132,
    CMD_GET_NET_LINK_MODE = 141,
    CMD_SET_NET_LINK_MODE = 142,
    CMD_GET_CURRENT_NET_TYPE = 143,
    CMD_GET_PTZ_CONFIG = 152,
    CMD_SET_PTZ_CONFIG = 153,
    CMD_GET_IPC_NTP_CONFIG = 224,
    CMD_SET_IPC_NTP_CONFIG = 225,
    CMD_GET_IPC_PPPOE_CONFIG = 226,
    CMD_SET_IPC_PPPOE_CONFIG = 227,
    CMD_SET_IPC_MANUL_BEGAIN_NTP = 240,
    CMD_ZR500_GET_TALK_SWITCH = 252,
    CMD_ZR500_SET_TALK_SWITCH = 253,
    CMD_ZR500_SET_IMAGE_RESTORE = 254,
    CMD_GET_SD_STATE = 261,
    CMD_NVR_GET_CHANNEL_NAME = 268,
    CMD_NVR_SET_CHANNEL_NAME_INFO = 269,
    CMD_NVR_GET_CHANNEL_IMAGE = 270,
    CMD_NVR_SET_CHANNEL_IMAGE = 271,
    CMD_NVR_GET_ENCODE_TYPE = 272,
    CMD_NVR_SET_CHANNEL_ENCODE_INFO = 273,
    CMD_NVR_GET_CHANNEL_STREAM_CONTROL_INFO = 274,
    CMD_NVR_SET_CHANNEL_STREAM_CONTROL_INFO = 275,
    CMD_NVR_GET_CHANNEL_OSD_INFO = 276,
    CMD_NVR_SET_CHANNEL_OSD_INFO = 277,
    NET_MSG_GET_DAYNIGHT_SWITCH_CONFIG_REQ = 5485,
    NET_MSG_ZR500_GET_IRIS_MODE_REQ = 5513,
    NET_MSG_ZR500_SET_IRIS_MODE_REQ = 5515,
    NET_MSG_GET_FTP_CONFIG_REQ = 5531,
    NET_MSG_SET_FTP_CONFIG_REQ = 5533,
    NET_MSG_GET_ADC_VALUE_REQ = 5571,
    NET_MSG_GET_WIFI_MAC_REQ = 5625,
    NET_MSG_GET_DEVICE_ID_REQ = 5629,
    NET_MSG_GET_BACKLIGHT_COMP_REQ = 5637,
    NET_MSG_SET_BACKLIGHT_COMP_REQ = 5639,
    NET_MSG_GET_METER_MODE_REQ = 5645,
    NET_MSG_SET_METER_MODE_REQ = 5647,
    NET_MSG_GET_EXPOSURE_LEVEL_REQ = 5649,
    NET_MSG_SET_EXPOSURE_LEVEL_REQ = 5651,
    NET_MSG_GET_SNAP_CONFIG_REQ = 5653,
    NET_MSG_SET_SNAP_CONFIG_REQ = 5655,
    NET_MSG_GET_ENCODE_AUDIO_CONFIG_REQ = 5657,
    NET_MSG_SET_ENCODE_AUDIO_CONFIG_REQ = 5659,
    NET_MSG_GET_EMAIL_CONFIG_REQ = 5665,
    NET_MSG_SET_EMAIL_CONFIG_REQ = 5667,
    NET_MSG_GET_MULTICAST_CONFIG_REQ = 5669,
    NET_MSG_SET_MULTICAST_CONFIG_REQ = 5671,
    NET_MSG_GET_ONVIF_AUTH_MODE_REQ = 5673,
    NET_MSG_SET_ONVIF_AUTH_MODE_REQ = 5675,
    NET_MSG_MANUAL_SCREENSHOT_REQ = 5677,
    NET_MSG_GET_LUMINANCE_REQ = 5679,
    NET_MSG_GET_OVERLAYOSD_CONFIG_REQ = 5681,
    NET_MSG_SET_OVERLAYOSD_CONFIG_REQ = 5683,
};

// ---- Records ----------------------------------------------------------------------------------
// IPv4 socket address for CORVIA_UpdateDvsAddr; port in host order, address in network order.
typedef struct CORVIA_ADDRESS {
    uint16_t family; // 2
    uint16_t port;
    uint32_t ipv4;
    uint8_t zero[8];
} CORVIA_ADDRESS;

// Event 1.
typedef struct CORVIA_LOGIN_RECORD {
    uint8_t reserved[40];
    int32_t state; // CORVIA_LOGIN_*
    int32_t reserved2;
    int32_t privilege; // CORVIA_GROUP_*
} CORVIA_LOGIN_RECORD;

// Event 3.
typedef struct CORVIA_ALARM_RECORD {
    uint8_t reserved[10];
    uint16_t code;
    uint16_t index;
    uint8_t reserved2[2];
    char text[32]; // NUL-terminated
} CORVIA_ALARM_RECORD;

// Event 18: count states follow the header; at most CORVIA_MAX_CHANNELS of them.
typedef struct CORVIA_CHANNEL_STATE_RECORD {
    int32_t count;
    int32_t reserved;
    int32_t state[1]; // state[count]; 1 = video present
} CORVIA_CHANNEL_STATE_RECORD;

enum { CORVIA_MAX_CHANNELS = 256 };

typedef struct CORVIA_STREAM_REQUEST {
    int32_t kind;   // CORVIA_STREAM_VIDEO or CORVIA_STREAM_AUDIO
    int32_t stream; // CORVIA_STREAM_MAIN / SUB, 0 for audio
    int32_t channel;
    int32_t reserved;
} CORVIA_STREAM_REQUEST;

// Times are device times: seconds of the client's local calendar fields taken as standard time.
typedef struct CORVIA_PLAYFILE_REQUEST {
    int32_t reserved;
    int32_t channel;
    int32_t reserved2;
    uint32_t start;
    uint32_t end;
} CORVIA_PLAYFILE_REQUEST;

typedef struct CORVIA_PLAY_CONTROL {
    int32_t channel;
    int32_t reserved;
    int32_t command; // CORVIA_PLAY_*
} CORVIA_PLAY_CONTROL;

typedef struct CORVIA_SEEK_PARAM {
    int32_t reserved;
    uint32_t time; // device time
    int32_t reserved2;
} CORVIA_SEEK_PARAM;

typedef struct CORVIA_PTZ_RECORD {
    uint8_t channel;
    uint8_t param;
    uint8_t speed;
    uint8_t flag;
    int32_t command;
} CORVIA_PTZ_RECORD;

typedef struct CORVIA_TIME_RECORD {
    uint16_t year;
    uint8_t month; // 1..12
    uint8_t day;
    uint8_t weekday; // 0 = Sunday
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    int32_t zone; // index into the time-zone table, -1 unknown
} CORVIA_TIME_RECORD;

typedef struct CORVIA_RECORD_SEARCH {
    int32_t channel;
    uint32_t start; // device times
    uint32_t end;
    int32_t recordType;
    int32_t eventType;
    int32_t flag;
} CORVIA_RECORD_SEARCH;

// One found recording; start and end are the device's wall clock counted as UTC.
typedef struct CORVIA_RECORD_ENTRY {
    uint32_t start;
    uint32_t end;
    uint32_t sizeKiB;
    int32_t recordType;
    int32_t eventCode;
    int32_t reserved;
} CORVIA_RECORD_ENTRY;

// LAN search reply; texts NUL-terminated.
typedef struct CORVIA_DEVICE_INFO {
    uint8_t reserved[6];
    uint16_t type;
    uint8_t reserved2[36];
    uint32_t ipv4; // network order
    uint8_t reserved3[8];
    uint16_t messagePort;
    uint16_t streamPort;
    uint8_t reserved4[2];
    char name[64];
    char model[32];
    char description[34]; // the firmware version text
    int32_t channels;
    int32_t alarmInputs;
    int32_t alarmOutputs;
    int32_t capabilityA;
    int32_t capabilityB;
} CORVIA_DEVICE_INFO;

// ---- Callbacks --------------------------------------------------------------------------------
// Session events. data is valid only during the call.
typedef void (*CORVIA_SessionCallback)(int session, void* user, int event, void* data);

// One device frame (header, video bytes, audio bytes). The frame is writable and valid only during
// the call. The result is ignored.
typedef int (*CORVIA_DataCallback)(int handle, int kind, uint8_t* frame, int length, int channel, int flags,
                                   int reserved, void* user);

// A batch of fixed-size records (record search entries, users, log records). Runs on the calling
// thread before the listing call returns, possibly several times.
typedef void (*CORVIA_ResultCallback)(int handle, const void* records, int count, int recordSize, void* user);

// ---- Library ------------------------------------------------------------------------------------
CORVIA_API int CORVIA_Initialize(void);
CORVIA_API int CORVIA_Uninitialize(void);

// Time-out of every blocking call, in milliseconds (the program's NetworkTimeout); default 30000.
CORVIA_API int CORVIA_SetNetworkTimeout(int milliseconds);

// Where CORVIA_SearchDevice sends its probes: a comma-separated list of "127.0.0.x" or
// "127.0.0.x:port" entries. Only loopback addresses are accepted.
CORVIA_API int CORVIA_SetSearchAddresses(const char* list);

// Process-wide send mode of the parameter calls.
CORVIA_API int GetSendMode(void);
CORVIA_API int SetSendMode(int mode);

// ---- Sessions -----------------------------------------------------------------------------------
CORVIA_API int CORVIA_CreateSession(int version, void* outBuffer16, const char* account, const char* password,
                                    uint16_t messagePort, uint16_t streamPort, uint16_t auxPort,
                                    CORVIA_SessionCallback callback, void* user, int modelCode);
CORVIA_API int CORVIA_UpdateDvsAddr(int session, const void* address16);
CORVIA_API int CORVIA_DestroySession(int session);

// ---- Streams ------------------------------------------------------------------------------------
CORVIA_API int CORVIA_CreateRealTimeStream(int session, const void* request16, CORVIA_DataCallback callback,
                                           void* user);
CORVIA_API int CORVIA_StopStream(int handle);
CORVIA_API int CORVIA_OpenDuplexAudio(int session, CORVIA_DataCallback callback, void* user);
CORVIA_API int CORVIA_SendAudioData(int handle, const void* data, int length);
CORVIA_API int CORVIA_CloseDuplexAudio(int handle);
CORVIA_API int CORVIA_StartPlayFile(int session, const void* request20, CORVIA_DataCallback callback,
                                    void* user, int play);
CORVIA_API int CORVIA_PlayFileControl(int handle, const void* control12, const void* param12);

// ---- Commands -----------------------------------------------------------------------------------
CORVIA_API int CORVIA_PtzControl(int session, const void* record8);
CORVIA_API int CORVIA_ForceIFrame(int session, int channel);
// *replyLength: in the size of reply, out the length written. reply carries preset fields in.
CORVIA_API int CORVIA_GetStateInfo(int session, int command, const void* request, int requestLength,
                                   void* reply, int* replyLength);
CORVIA_API int CORVIA_SetStateInfo(int session, int command, const void* data, int length);
CORVIA_API int CORVIA_SetDeviceTime(int session, const void* record12);
CORVIA_API int CORVIA_GetDeviceTime(int session, void* record12);

// ---- Parameter records ----------------------------------------------------------------------------
// Each pair reads and writes one fixed record (size in bytes after the name). Gets with a selector
// (channel, stream, input or output number) read that one; sets take the selector from the record.
CORVIA_API int CORVIA_GetImageQuality(int session, int channel, void* record8);
CORVIA_API int CORVIA_SetImageQuality(int session, const void* record8);
CORVIA_API int CORVIA_GetEncodeType(int session, int stream, void* record12);
CORVIA_API int CORVIA_SetEncodeType(int session, const void* record12);
CORVIA_API int CORVIA_GetStreamControl(int session, int stream, void* record8);
CORVIA_API int CORVIA_SetStreamControl(int session, const void* record8);
CORVIA_API int CORVIA_GetDevRecConfig(int session, void* record4);
CORVIA_API int CORVIA_SetDevRecConfig(int session, const void* record4);
CORVIA_API int CORVIA_GetRecPolicy(int session, int channel, void* record132);
CORVIA_API int CORVIA_SetRecPolicy(int session, const void* record132);
CORVIA_API int CORVIA_GetOSD(int session, void* record24);
CORVIA_API int CORVIA_SetOSD(int session, const void* record24);
CORVIA_API int CORVIA_GetNetworkParam(int session, void* record148);
CORVIA_API int CORVIA_SetNetworkParam(int session, const void* record148);
CORVIA_API int CORVIA_GetDayNightMode(int session, void* record12);
CORVIA_API int CORVIA_SetDayNightMode(int session, const void* record12);
CORVIA_API int CORVIA_GetMotionDetect(int session, int selector, void* record20);
CORVIA_API int CORVIA_SetMotionDetect(int session, const void* record20);
CORVIA_API int CORVIA_GetVMDAlarm(int session, int selector, void* record184);
CORVIA_API int CORVIA_SetVMDAlarm(int session, const void* record184);
CORVIA_API int CORVIA_GetDDNS(int session, void* record100);
CORVIA_API int CORVIA_SetDDNS(int session, const void* record100);
CORVIA_API int CORVIA_GetVideoOut(int session, void* record8);
CORVIA_API int CORVIA_SetVideoOut(int session, const void* record8);
CORVIA_API int CORVIA_GetWIFIParam(int session, void* record220);
CORVIA_API int CORVIA_SetWIFIParam(int session, const void* record220);
CORVIA_API int CORVIA_GetDeNoise(int session, void* record4);
CORVIA_API int CORVIA_SetDeNoise(int session, const void* record4);
CORVIA_API int CORVIA_GetFlip(int session, void* record4);
CORVIA_API int CORVIA_SetFlip(int session, const void* record4);
CORVIA_API int CORVIA_GetExposureControl(int session, void* record12);
CORVIA_API int CORVIA_SetExposureControl(int session, const void* record12);
CORVIA_API int CORVIA_GetAWB(int session, void* record4);
CORVIA_API int CORVIA_SetAWB(int session, const void* record4);
CORVIA_API int CORVIA_GetIFrameInterval(int session, int stream, void* record4);
CORVIA_API int CORVIA_SetIFrameInterval(int session, const void* record4);
CORVIA_API int CORVIA_GetInputAlarm(int session, int input, void* record184);
CORVIA_API int CORVIA_SetInputAlarm(int session, const void* record184);
CORVIA_API int CORVIA_GetAlarmOutput(int session, int output, void* record4);
CORVIA_API int CORVIA_SetAlarmOutput(int session, const void* record4);
CORVIA_API int CORVIA_GetServicePort(int session, void* record12);
CORVIA_API int CORVIA_SetServicePort(int session, const void* record12);
CORVIA_API int CORVIA_GetAudioSwitch(int session, int stream, void* record4);
CORVIA_API int CORVIA_SetAudioSwitch(int session, const void* record4);
CORVIA_API int CORVIA_GetWDR(int session, uint32_t* value);
CORVIA_API int CORVIA_SetWDR(int session, uint32_t value);
CORVIA_API int CORVIA_GetHttpPort(int session, uint16_t* port);
CORVIA_API int CORVIA_SetHttpPort(int session, uint16_t port);
// The device name: at most 15 bytes and a NUL; text must hold CORVIA_DEVICE_ID_SIZE bytes.
enum { CORVIA_DEVICE_ID_SIZE = 16 };
CORVIA_API int CORVIA_GetDeviceID(int session, char* text);
CORVIA_API int CORVIA_SetDeviceID(int session, const char* text);

// ---- Device users and storage ---------------------------------------------------------------------
// One device account as listed, added, changed or removed; texts NUL-terminated.
typedef struct CORVIA_USER_RECORD {
    char name[16];
    char password[8];
    int32_t group; // CORVIA_GROUP_*
    int32_t reserved;
} CORVIA_USER_RECORD;

// Lists the accounts through callback (records of CORVIA_USER_RECORD) before returning.
CORVIA_API int CORVIA_GetUserList(int session, CORVIA_ResultCallback callback, void* user);
CORVIA_API int CORVIA_AddUser(int session, const void* record32);
CORVIA_API int CORVIA_ModifyUser(int session, const void* record32);
CORVIA_API int CORVIA_DelUser(int session, const void* record32);
// One signed byte per channel 0..3: the recording state of that channel.
CORVIA_API int CORVIA_GetRecStatus(int session, void* buffer4);
// Starts formatting; progress arrives as event 17 and the result as event 8.
CORVIA_API int CORVIA_FormatDisk(int session, const int32_t* storageId);

// ---- Lists ----------------------------------------------------------------------------------------
// Wi-Fi networks the camera sees (kind 0). The callback gets one buffer: u32 count at +8, then the
// 64-byte network records from +12.
enum { CORVIA_LIST_WIFI = 0, CORVIA_WIFI_RECORD_SIZE = 64 };
CORVIA_API int CORVIA_GetList(int session, int kind, int reserved, CORVIA_ResultCallback callback,
                              void* user);

// Device log: the 16-byte query {i32 first, u8 count, u8 0, i16 type, u32 start, u32 end} on the
// device's wall clock. countOnly 1 returns the number of records in the span; 0 delivers the page's
// 48-byte records through callback before returning.
enum { CORVIA_LOG_QUERY_SIZE = 16, CORVIA_LOG_RECORD_SIZE = 48 };
CORVIA_API int CORVIA_SearchFlashLogInfoEx(int session, const void* query16, CORVIA_ResultCallback callback,
                                           void* user, int countOnly);

// ---- Firmware and configuration transfers -------------------------------------------------------------
// Each returns once the transfer has started (-214 without the right); progress and results arrive as
// session events: an upgrade raises 14 (bytes sent so far), 5 (all sent) and 6 (the device's result); a
// configuration upload 5 and 20; a configuration download 9 (0 written, else an error code).
enum { CORVIA_CONFIG_FILE = 13, CORVIA_MAX_TRANSFER_BYTES = 64 << 20 };
CORVIA_API int CORVIA_UpgradeDev(int session, int reserved, const char* path, int pathLength);
// Called from any thread; 0 when a running upload was stopped.
CORVIA_API int CORVIA_CancelUpgradeDev(int session);
CORVIA_API int CORVIA_DownloadConfigFile(int session, const char* path, int fileType);
CORVIA_API int CORVIA_UploadConfigFile(int session, int fileType, const char* path, const char* reserved);

// ---- Searches -----------------------------------------------------------------------------------
CORVIA_API int CORVIA_SearchRecordFile(int session, const void* request24, CORVIA_ResultCallback callback,
                                       void* user);
CORVIA_API int CORVIA_SearchDevice(int timeoutMs);
// buffer must hold at least sizeof(CORVIA_DEVICE_INFO) (212) bytes.
CORVIA_API int CORVIA_GetDeviceInfo(int index, void* buffer);

#ifdef __cplusplus
}

static_assert(sizeof(CORVIA_ADDRESS) == 16);
static_assert(sizeof(CORVIA_LOGIN_RECORD) == 52 && offsetof(CORVIA_LOGIN_RECORD, state) == 40 &&
              offsetof(CORVIA_LOGIN_RECORD, privilege) == 48);
static_assert(sizeof(CORVIA_ALARM_RECORD) == 48 && offsetof(CORVIA_ALARM_RECORD, code) == 10 &&
              offsetof(CORVIA_ALARM_RECORD, index) == 12 && offsetof(CORVIA_ALARM_RECORD, text) == 16);
static_assert(sizeof(CORVIA_STREAM_REQUEST) == 16);
static_assert(sizeof(CORVIA_PLAYFILE_REQUEST) == 20 && offsetof(CORVIA_PLAYFILE_REQUEST, start) == 12);
static_assert(sizeof(CORVIA_PLAY_CONTROL) == 12 && sizeof(CORVIA_SEEK_PARAM) == 12);
static_assert(sizeof(CORVIA_PTZ_RECORD) == 8 && offsetof(CORVIA_PTZ_RECORD, command) == 4);
static_assert(sizeof(CORVIA_TIME_RECORD) == 12 && offsetof(CORVIA_TIME_RECORD, zone) == 8);
static_assert(sizeof(CORVIA_RECORD_SEARCH) == 24 && sizeof(CORVIA_RECORD_ENTRY) == 24);
static_assert(sizeof(CORVIA_USER_RECORD) == 32 && offsetof(CORVIA_USER_RECORD, group) == 24);
static_assert(sizeof(CORVIA_DEVICE_INFO) == 212 && offsetof(CORVIA_DEVICE_INFO, type) == 6 &&
              offsetof(CORVIA_DEVICE_INFO, ipv4) == 44 && offsetof(CORVIA_DEVICE_INFO, messagePort) == 56 &&
              offsetof(CORVIA_DEVICE_INFO, streamPort) == 58 && offsetof(CORVIA_DEVICE_INFO, name) == 62 &&
              offsetof(CORVIA_DEVICE_INFO, model) == 126 &&
              offsetof(CORVIA_DEVICE_INFO, description) == 158 &&
              offsetof(CORVIA_DEVICE_INFO, channels) == 192 &&
              offsetof(CORVIA_DEVICE_INFO, capabilityB) == 208);
#endif

#endif
