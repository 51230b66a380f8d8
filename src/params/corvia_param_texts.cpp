/*
 * Turns the result code of a Corvia call into the program's last-error text. A constant table
 * holds one printf-style format per CorviaText id, and the id's numeric value is the index of its
 * row, so a lookup is a single array access. Both SetCorviaError overloads take the format from
 * CorviaTextFormat, fill it in and overwrite the shared string behind GetLastErrorText(). Nothing
 * here judges the code: a success value is formatted just as a failure is, so the caller decides
 * when a text is due.
 */
#include "params/corvia_param_texts.h"

#include "app/last_error.h"
#include "ui/text_format.h"

namespace {

// Pairs a text with its id so that the check below can compare each row against its own position
// while compiling.
struct TextRow {
    // Read only by InOrder(); a lookup goes by position and does not look at this member. A row in
    // the wrong place is therefore caught by the build, while a wrong format beside a right id is
    // not.
    CorviaText id;
    // A string literal with one %d for the code, except in the GetOsdPosition and SetOsdPosition
    // rows, which have a %s for the command before it. The compiler cannot match the format
    // against the arguments, so a new row has to fit the overload its callers use. Several Nvr
    // rows lack the closing newline the others have, so code that joins texts cannot count on a
    // line break. GetRecPolicy and GetRecordDeployment share one wording, so a text does not
    // always identify its id.
    const char* format;
};

// In the order of the enumeration; the check below keeps the two in step.
constexpr TextRow kTexts[] = {
    {CorviaText::GetImageQuality, "CORVIA_GetImageQuality return code: %d\n"},
    {CorviaText::SetImageQuality, "CORVIA_SetImageQuality return code: %d\n"},
    {CorviaText::GetEncodeType, "SDK_GetEncodeType() return code: %d\n"},
    {CorviaText::GetStreamControl, "SDK_GetStreamControl() return code: %d\n"},
    {CorviaText::SetEncodeType, "SDK_SetEncodeType() return code: %d\n"},
    {CorviaText::SetStreamControl, "SDK_SetStreamControl() return code: %d\n"},
    {CorviaText::GetDevRecConfig, "CORVIA_GetDevRecConfig return code: %d\n"},
    {CorviaText::SetDevRecConfig, "CORVIA_SetDevRecConfig return code: %d\n"},
    {CorviaText::GetRecPolicy, "SDK_GetStateInfo(CMD_GET_RECORD_DEPLOYMENT) return code: %d\n"},
    {CorviaText::SetRecPolicy, "CORVIA_SetRecPolicy return code: %d\n"},
    {CorviaText::GetOsd, "CORVIA_GetOSD return code: %d\n"},
    {CorviaText::SetOsd, "CORVIA_SetOSD return code: %d\n"},
    {CorviaText::GetNetworkParam, "CORVIA_GetNetworkParam return code: %d\n"},
    {CorviaText::SetNetworkParam, "CORVIA_SetNetworkParam return code: %d\n"},
    {CorviaText::GetMulticast, "NET_MSG_GET_MULTICAST_CONFIG_REQ return code: %d\n"},
    {CorviaText::SetMulticast, " NET_MSG_SET_MULTICAST_CONFIG_REQ return code: %d\n"},
    {CorviaText::GetDeviceName, "SDK_GetStateInfo(CMD_GET_IPC_NAME) return code: %d\n"},
    {CorviaText::SetDeviceName, "SDK_SetStateInfo(CMD_SET_IPC_NAME) return code: %d\n"},
    {CorviaText::GetDayNightMode, "CORVIA_GetDayNightMode return code: %d\n"},
    {CorviaText::SetDayNightMode, "CORVIA_SetDayNightMode return code: %d\n"},
    {CorviaText::GetAdcValue, "SDK_GetStateInfo(NET_MSG_GET_ADC_VALUE_REQ) return code: %d\n"},
    {CorviaText::GetLuminance, "SDK_GetStateInfo(NET_MSG_GET_LUMINANCE_REQ) return code: %d\n"},
    {CorviaText::GetMotionDetect, "CORVIA_GetMotionDetect return code: %d\n"},
    {CorviaText::SetMotionDetect, "CORVIA_SetMotionDetect return code: %d\n"},
    {CorviaText::GetVmdAlarm, "CORVIA_GetVMDAlarm return code: %d\n"},
    {CorviaText::SetVmdAlarm, "CORVIA_SetVMDAlarm return code: %d\n"},
    {CorviaText::GetTimeSource, "SDK_GetStateInfo(CMD_GET_TIME_SOURCE) return code: %d\n"},
    {CorviaText::SetTimeSource, "SDK_SetStateInfo(CMD_SET_TIME_SOURCE) return code: %d\n"},
    {CorviaText::GetNtp, "SDK_GetStateInfo(CMD_GET_IPC_NTP_CONFIG) return code: %d\n"},
    {CorviaText::SetNtp, "SDK_GetStateInfo(CMD_SET_IPC_NTP_CONFIG) return code: %d\n"},
    {CorviaText::GetDdns, "SDK_GetStateInfo(CMD_GET_IPC_DDNS_CONFIG) return code: %d\n"},
    {CorviaText::SetDdns, "CORVIA_SetDDNS return code: %d\n"},
    {CorviaText::GetPppoe, "SDK_GetStateInfo(CMD_GET_IPC_PPPOE_CONFIG) return code: %d\n"},
    {CorviaText::SetPppoe, "SDK_SetStateInfo(CMD_SET_IPC_PPPOE_CONFIG) return code: %d\n"},
    {CorviaText::GetIris, "SDK_GetStateInfo(NET_MSG_ZR500_GET_IRIS_MODE_REQ) return code: %d\n"},
    {CorviaText::SetIris, "SDK_SetStateInfo(NET_MSG_ZR500_SET_IRIS_MODE_REQ) return code: %d\n"},
    {CorviaText::GetWdr, "CORVIA_GetWDR return code: %d\n"},
    {CorviaText::SetWdr, "SDK_SetStateInfo(CMD_SET_IPC_WDR_MODE) return code: %d\n"},
    {CorviaText::GetVideoOut, "CORVIA_GetVideoOut return code: %d\n"},
    {CorviaText::SetVideoOut, "CORVIA_SetVideoOut return code: %d\n"},
    {CorviaText::GetWifi, "SDK_GetStateInfo(CMD_GET_WIFI_PARAM_CONFIG) return code: %d\n"},
    {CorviaText::SetWifi, "SDK_SetStateInfo(CMD_SET_WIFI_PARAM_CONFIG) return code: %d\n"},
    {CorviaText::GetEmail, "SDK_GetStateInfo(NET_MSG_GET_EMAIL_CONFIG_REQ) return code: %d\n"},
    {CorviaText::SetEmail, "SDK_SetStateInfo(NET_MSG_SET_EMAIL_CONFIG_REQ) return code: %d\n"},
    {CorviaText::GetFtp, "SDK_GetStateInfo(NET_MSG_GET_FTP_CONFIG_REQ) return code: %d\n"},
    {CorviaText::SetFtp, "SDK_SetStateInfo(NET_MSG_SET_FTP_CONFIG_REQ) return code: %d\n"},
    {CorviaText::GetTalkSwitch, "SDK_GetStateInfo(CMD_ZR500_GET_TALK_SWITCH) return code: %d\n"},
    {CorviaText::SetTalkSwitch, "SDK_SetStateInfo(CMD_ZR500_SET_TALK_SWITCH) return code: %d\n"},
    {CorviaText::GetDeNoise, "CORVIA_GetDeNoise return code: %d\n"},
    {CorviaText::SetDeNoise, "CORVIA_SetDeNoise return code: %d\n"},
    {CorviaText::GetFlip, "CORVIA_GetFlip return code: %d\n"},
    {CorviaText::SetFlip, "CORVIA_SetFlip return code: %d\n"},
    {CorviaText::GetExposureControl, "CORVIA_GetExposureControl return code: %d\n"},
    {CorviaText::SetExposureControl, "CORVIA_SetExposureControl return code: %d\n"},
    {CorviaText::GetPtzConfig, "SDK_GetStateInfo(CMD_GET_PTZ_CONFIG) return code: %d\n"},
    {CorviaText::SetPtzConfig, "SDK_SetStateInfo(CMD_SET_PTZ_CONFIG) return code: %d\n"},
    {CorviaText::GetAwb, "CORVIA_GetAWB return code: %d\n"},
    {CorviaText::SetAwb, "CORVIA_SetAWB return code: %d\n"},
    {CorviaText::GetMeterMode, "NET_MSG_GET_METER_MODE_REQ  return code: %d\n"},
    {CorviaText::SetMeterMode, "NET_MSG_SET_METER_MODE_REQ return code: %d\n"},
    {CorviaText::GetExposureLevel, "SDK_GetStateInfo(ET_MSG_GET_EXPOSURE_LEVEL_REQ) return code: %d\n"},
    {CorviaText::SetExposureLevel, "NET_MSG_SET_EXPOSURE_LEVEL_REQ return code: %d\n"},
    {CorviaText::GetBacklight, "NET_MSG_GET_BACKLIGHT_COMP_REQ  return code: %d\n"},
    {CorviaText::SetBacklight, "NET_MSG_SET_BACKLIGHT_COMP_REQ return code: %d\n"},
    {CorviaText::GetIFrameInterval, "CORVIA_GetIFrameInterval() return code: %d\n"},
    {CorviaText::SetIFrameInterval, "CORVIA_SetIFrameInterval() return code: %d\n"},
    {CorviaText::GetOnvifAuth, "SDK_GetStateInfo(NET_MSG_GET_ONVIF_AUTH_MODE_REQ) return code: %d\n"},
    {CorviaText::SetOnvifAuth, "SDK_SetStateInfo(NET_MSG_SET_ONVIF_AUTH_MODE_REQ) return code: %d\n"},
    {CorviaText::GetAudioEncode, "NET_MSG_GET_ENCODE_AUDIO_CONFIG_REQ return code: %d\n"},
    {CorviaText::SetAudioEncode, "NET_MSG_SET_ENCODE_AUDIO_CONFIG_REQ return code: %d\n"},
    {CorviaText::GetSnapshot, "NET_MSG_GET_SNAP_CONFIG_REQ return code: %d\n"},
    {CorviaText::SetSnapshot, "NET_MSG_SET_SNAP_CONFIG_REQ return code: %d\n"},
    {CorviaText::GetOverlayText, "NET_MSG_GET_OVERLAYOSD_CONFIG_REQ return code: %d\n"},
    {CorviaText::SetOverlayText, "NET_MSG_SET_OVERLAYOSD_CONFIG_REQ return code: %d\n"},
    {CorviaText::GetOsdPosition, "SDK_GetStateInfo(%s) return code: %d\n"},
    {CorviaText::SetOsdPosition, "SDK_SetStateInfo(%s) return code: %d\n"},
    {CorviaText::GetVideoLostAlarm, "SDK_GetStateInfo(CMD_GET_DEV_VIDEO_LOST_ALARM) return code: %d\n"},
    {CorviaText::SetVideoLostAlarm, "SDK_SetStateInfo(CMD_SET_DEV_VIDEO_LOST_ALARM) return code: %d\n"},
    {CorviaText::GetVideoMask, "SDK_GetStateInfo(CMD_GET_VIDEO_MASK) return code: %d\n"},
    {CorviaText::GetVideoMaskAlarm, "SDK_GetStateInfo(CMD_GET_DEV_VIDEO_MASK_ALARM) return code: %d\n"},
    {CorviaText::SetVideoMask, "SDK_SetStateInfo(CMD_SET_VIDEO_MASK) return code: %d\n"},
    {CorviaText::SetVideoMaskAlarm, "SDK_SetStateInfo(CMD_SET_DEV_VIDEO_MASK_ALARM) return code: %d\n"},
    {CorviaText::GetTamperAlarm, "SDK_GetStateInfo(CMD_GET_ANTI_DISMANTLE_ALARM) return code: %d\n"},
    {CorviaText::SetTamperAlarm, "SDK_SetStateInfo(CMD_SET_ANTI_DISMANTLE_ALARM) return code: %d\n"},
    {CorviaText::GetNetConfig, "SDK_GetStateInfo(CMD_GET_NET_CONFIG) return code: %d\n"},
    {CorviaText::SetNetConfig, "SDK_SetStateInfo(CMD_SET_NET_CONFIG) return code: %d\n"},
    {CorviaText::GetHttpPort, "CORVIA_GetHttpPort return code: %d\n"},
    {CorviaText::SetHttpPort, "CORVIA_SetHttpPort return code: %d\n"},
    {CorviaText::GetSystemTime, "SDK_GetStateInfo(CMD_GET_SYSTEM_TIME) return code: %d\n"},
    {CorviaText::SetSystemTime, "SDK_SetStateInfo(CMD_SET_SYSTEM_TIME) return code: %d\n"},
    {CorviaText::GetRecordConfig, "SDK_GetStateInfo(CMD_GET_RECORD_CONFIG) return code: %d\n"},
    {CorviaText::SetRecordConfig, "SDK_SetStateInfo(CMD_SET_RECORD_CONFIG) return code: %d\n"},
    {CorviaText::GetDiskLogConfig, "SDK_GetStateInfo(CMD_GET_DISK_LOG_CONFIG) return code: %d\n"},
    {CorviaText::SetDiskLogConfig, "SDK_SetStateInfo(CMD_SET_DISK_LOG_CONFIG) return code: %d\n"},
    {CorviaText::GetTimeFormat, "SDK_GetStateInfo(CMD_GET_TIME_FORMAT) return code: %d\n"},
    {CorviaText::SetTimeFormat, "SDK_SetStateInfo(CMD_SET_TIME_FORMAT) return code: %d\n"},
    {CorviaText::GetRecordDeployment, "SDK_GetStateInfo(CMD_GET_RECORD_DEPLOYMENT) return code: %d\n"},
    {CorviaText::SetRecordDeployment, "SDK_SetStateInfo(CMD_SET_RECORD_DEPLOYMENT) return code: %d\n"},
    {CorviaText::GetInputAlarm, "CORVIA_GetInputAlarm return code: %d\n"},
    {CorviaText::SetInputAlarm, "CORVIA_SetInputAlarm return code: %d\n"},
    {CorviaText::GetAlarmOutput, "SDK_GetAlarmOutput() return code: %d\n"},
    {CorviaText::SetAlarmOutput, "SDK_SetAlarmOutput() return code: %d\n"},
    {CorviaText::GetDeviceAlarm, "SDK_GetStateInfo(CMD_GET_DEVICE_ALARM_CONFIG) return code: %d\n"},
    {CorviaText::SetDeviceAlarm, "SDK_SetStateInfo(CMD_SET_DEVICE_ALARM_CONFIG) return code: %d\n"},
    {CorviaText::GetLanguage, "SDK_GetStateInfo(CMD_GET_LANGUAGE_TYPE) return code: %d\n"},
    {CorviaText::SetLanguage, "SDK_SetStateInfo(CMD_SET_LANGUAGE_TYPE) return code: %d\n"},
    {CorviaText::GetBackupFile, "SDK_GetStateInfo(CMD_GET_BACKUP_FILE_CONFIG) return code: %d\n"},
    {CorviaText::SetBackupFile, "SDK_SetStateInfo(CMD_SET_BACKUP_FILE_CONFIG) return code: %d\n"},
    {CorviaText::GetSyncBackup, "SDK_GetStateInfo(CMD_GET_RCD_SYN_BACKUP_INFO) return code: %d\n"},
    {CorviaText::SetSyncBackup, "SDK_SetStateInfo(CMD_SET_RCD_SYN_BACKUP_INFO) return code: %d\n"},
    {CorviaText::GetServicePort, "CORVIA_GetServicePort return code: %d\n"},
    {CorviaText::SetServicePort, "CORVIA_SetServicePort return code: %d\n"},
    {CorviaText::Get3G, "SDK_GetStateInfo(CMD_GET_3G_NETWORK_CONFIG) return code: %d\n"},
    {CorviaText::Set3G, "SDK_SetStateInfo(CMD_SET_3G_NETWORK_CONFIG) return code: %d\n"},
    {CorviaText::GetSerialNo, "SDK_GetStateInfo(CMD_GET_DEV_SERIALNO) return code: %d\n"},
    {CorviaText::GetCurrentNetType, "SDK_GetStateInfo(CMD_GET_CURRENT_NET_TYPE) return code: %d\n"},
    {CorviaText::GetNetLinkMode, "SDK_GetStateInfo(CMD_GET_NET_LINK_MODE) return code: %d\n"},
    {CorviaText::SetNetLinkMode, "SDK_SetStateInfo(CMD_SET_NET_LINK_MODE) return code: %d\n"},
    {CorviaText::NvrGetChannelImage, "CORVIA_GetStateInfo(CMD_NVR_GET_CHANNEL_IMAGE) return code: %d\n"},
    {CorviaText::NvrSetChannelImage, "CORVIA_SetEncodeImageInfo() return code: %d\n"},
    {CorviaText::NvrGetChannelName, "CORVIA_GetStateInfo(CMD_NVR_GET_CHANNEL_NAME) return code: %d"},
    {CorviaText::NvrSetChannelName, "CORVIA_SetStateInfo(CMD_NVR_SET_CHANNEL_NAME_INFO) return code: %d"},
    {CorviaText::NvrGetChannelOsd, "CORVIA_GetStateInfo(CMD_NVR_GET_CHANNEL_OSD_INFO) return code: %d"},
    {CorviaText::NvrSetChannelOsd, "CORVIA_SetStateInfo(CMD_NVR_SET_CHANNEL_OSD_INFO) return code:%d"},
    {CorviaText::NvrGetEncodeType, "CORVIA_GetStateInfo(CMD_NVR_GET_ENCODE_TYPE) return code: %d"},
    {CorviaText::NvrGetStreamControl,
     "CORVIA_GetStateInfo(CMD_NVR_GET_CHANNEL_STREAM_CONTROL_INFO) return code: %d"},
    {CorviaText::NvrGetAudioSwitch, "CORVIA_GetAudioSwitch() return code: %d\n"},
    {CorviaText::NvrSetEncode, "CORVIA_SetStateInfo(CMD_NVR_SET_CHANNEL_ENCODE_INFO) return code: %d\n"},
    {CorviaText::NvrSetStreamControl,
     "CORVIA_SetStateInfo(CMD_NVR_SET_CHANNEL_STREAM_CONTROL_INFO) return code: %d\n"},
    {CorviaText::NvrSetAudioSwitch, "CORVIA_SetAudioSwitch() return code: %d\n"},
    {CorviaText::NvrGetMotionAlarm, "CORVIA_GetStateInfo(CMD_GET_DEV_MOTION_ALARM) return code: %d\n"},
    {CorviaText::NvrSetMotionAlarm, "CORVIA_SetStateInfo(CMD_SET_DEV_MOTION_ALARM) return code: %d\n"},
    {CorviaText::NvrGetVideoLostAlarm, "CORVIA_GetStateInfo(CMD_GET_DEV_VIDEO_LOST_ALARM) return code: %d\n"},
    {CorviaText::NvrSetVideoLostAlarm, "CORVIA_SetStateInfo(CMD_SET_DEV_VIDEO_LOST_ALARM) return code: %d\n"},
};

// Requires that the id in row i has the numeric value i. A row left out shifts the later ones up:
// without the SetImageQuality row, GetEncodeType, whose value is 2, would stand at index 1 and the
// loop would return false there. A swapped or repeated row fails in the same way, because some
// position then holds an id that is not its own.
constexpr bool InOrder() {
    for (size_t i = 0; i < std::size(kTexts); ++i)
        if (static_cast<size_t>(kTexts[i].id) != i)
            return false;
    // The loop sees just the rows that exist, so a row missing at the very end would pass it.
    // Comparing the size with Count catches that case: an id added before Count without a row
    // makes Count one larger than the table. This relies on Count staying the last enumerator.
    return std::size(kTexts) == static_cast<size_t>(CorviaText::Count);
}
// CorviaTextFormat() does no search and depends on this. Without the assertion a misplaced row
// would still compile, and errors would be reported under the name of another call. To add a text,
// put the enumerator and its row at the same position in both lists.
static_assert(InOrder(), "one text per id, in the order of the enumeration");

} // namespace

// Uses the id as an index, which the assertion above makes valid: GetOsd has the value 10 and
// picks the eleventh row. The argument has to be a real id below Count, since the range is not
// checked here. The result points to a string literal, so it lasts for the whole run and must not
// be freed or changed.
const char* CorviaTextFormat(CorviaText text) {
    return kTexts[static_cast<size_t>(text)].format;
}

// For the formats with a single %d. The previous last-error text is replaced, not extended, so
// after two calls in a row just the second text can be read. With GetOsd and a code of -1 the
// result is "CORVIA_GetOSD return code: -1" and a newline. The two OSD position ids need the other
// overload, since their first placeholder is a %s.
void SetCorviaError(CorviaText text, int code) {
    // fromLatin1 maps each byte to one character, which suits the table because its texts are
    // plain ASCII; a format with UTF-8 characters in it would come out garbled.
    GetLastErrorText() = FormatTextV(QString::fromLatin1(CorviaTextFormat(text)), code);
}

// For GetOsdPosition and SetOsdPosition, whose formats name the command, so that one id can serve
// several commands. The arguments follow the order of the placeholders: command fills the %s and
// code the %d. The ids with just a %d belong to the overload above, as the pointer would take the
// place of the number here.
void SetCorviaError(CorviaText text, const char* command, int code) {
    GetLastErrorText() = FormatTextV(QString::fromLatin1(CorviaTextFormat(text)), command, code);
}
