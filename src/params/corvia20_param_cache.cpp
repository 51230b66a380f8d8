/*
 * Routes parameter reads and writes for Corvia devices to one function per parameter group. Both
 * public entry points go through Dispatch, which takes the group index from the request's item,
 * looks it up in the get or set table, checks the device type, calls the function and turns its
 * return code into a result of the model. The tables are built once and shared, while a cache
 * holds only pointers to the pair it was constructed with. Small static converters translate Wi-Fi
 * security and NVR resolution codes.
 */
#include "params/corvia20_param_cache.h"

#include "app/last_error.h"
#include "media/devices/corvia20_device.h"
#include "params/corvia_group_support.h"
#include "ui/appearance_manager.h"

using namespace corvia_params;

namespace {

// SDK return codes the dispatch knows.
constexpr int kSdkTimeout = -209;
constexpr int kSdkUnsupported = -213;
constexpr int kSdkNoRight = -214;

} // namespace

const CorviaGetTable& CCorvia20ParamCache::PlainGetTable() {
    static const CorviaGetTable table = [] {
        CorviaGetTable t;
        // A local std::array starts with indeterminate pointers, so the fill has to come before
        // the named entries; an index not assigned below then reaches ZeroStub instead of a wild
        // pointer.
        t.fill(&ZeroStub);
        t[2] = &GetOsdPosition;
        t[6] = &GetVideoLost;
        t[7] = &GetVideoMask;
        t[8] = &GetTamper;
        t[9] = &GetNetConfig;
        t[10] = &GetHttpPort;
        // Null differs from ZeroStub: Dispatch answers kParamUnsupported for it without calling
        // anything.
        t[12] = nullptr;
        t[13] = &GetDeviceTime;
        t[14] = &GetRecordConfig;
        t[16] = &GetLogConfig;
        t[17] = &GetTimeFormat;
        t[18] = &GetRecordDeployment;
        t[19] = &GetAlarmInput;
        t[20] = &GetAlarmOutput;
        t[21] = &GetDeviceAlarm;
        t[22] = &GetDiskAlarm;
        t[23] = &GetTimeSourceDst;
        t[24] = &GetLanguage;
        t[25] = &GetBackupSize;
        t[26] = &GetSyncBackup;
        t[29] = &GetServicePorts;
        t[30] = &GetWifi;
        t[31] = &Get3G;
        t[32] = &GetSerialNumber;
        t[38] = &GetCurrentNetType;
        t[39] = &GetNetLinkMode;
        t[41] = &GetPtzConfig;
        return t;
    }();
    return table;
}

// Set indexes are a numbering of their own, so an index cannot be carried over from the get table:
// the net link mode is read through 39 but written through 37, and 39 here writes the PTZ
// configuration.
const CorviaSetTable& CCorvia20ParamCache::PlainSetTable() {
    static const CorviaSetTable table = [] {
        CorviaSetTable t;
        t.fill(&ZeroStub);
        t[2] = &SetOsdPosition;
        t[6] = &SetVideoLost;
        t[7] = &SetVideoMask;
        t[8] = &SetTamper;
        t[9] = &SetNetConfig;
        t[10] = &SetHttpPort;
        t[12] = nullptr;
        t[13] = &SetDeviceTime;
        t[14] = &SetRecordConfig;
        t[16] = &SetLogConfig;
        t[17] = &SetTimeFormat;
        t[18] = &SetRecordDeployment;
        t[19] = &SetAlarmInput;
        t[20] = &SetAlarmOutput;
        t[21] = &SetDeviceAlarm;
        t[22] = &SetDiskAlarm;
        t[23] = &SetTimeSourceDst;
        t[24] = &SetLanguage;
        t[25] = &SetBackupSize;
        t[26] = &SetSyncBackup;
        t[29] = &SetServicePorts;
        t[30] = &SetWifi;
        t[31] = &Set3G;
        t[37] = &SetNetLinkMode;
        t[39] = &SetPtzConfig;
        return t;
    }();
    return table;
}

CCorvia20ParamCache::CCorvia20ParamCache() : CCorvia20ParamCache(&PlainGetTable(), &PlainSetTable()) {}

// Stores the addresses, not copies, so both tables must outlive the cache; function-local statics
// like the plain ones do.
CCorvia20ParamCache::CCorvia20ParamCache(const CorviaGetTable* getTable, const CorviaSetTable* setTable)
    : m_getTable(getTable), m_setTable(setTable) {}

CCorvia20ParamCache::~CCorvia20ParamCache() = default;

int CCorvia20ParamCache::GetParamFromDevice(ParamRequest* request) {
    return Dispatch(request, false);
}

int CCorvia20ParamCache::SetParamToDevice(ParamRequest* request) {
    return Dispatch(request, true);
}

int CCorvia20ParamCache::Dispatch(ParamRequest* request, bool write) {
    const int group = write ? request->item->GetSetGroup() : request->item->GetGetGroup();
    // The two tables differ in length, so the bound depends on the direction: index 42 is inside
    // the get table but past the end of the set table.
    const int count = write ? kCorviaSetGroupCount : kCorviaGetGroupCount;
    if (group < 0 || group >= count) {
        GetLastErrorText() = QStringLiteral("the device not support this parameter!");
        return kParamUnsupported;
    }
    const ParamGroupFunction function = write ? (*m_setTable)[size_t(group)] : (*m_getTable)[size_t(group)];
    if (!function)
        return kParamUnsupported;
    // The cast gives null for a missing device as well as for one of another type, so a group
    // function gets a non-null pointer.
    auto* device = dynamic_cast<CCorvia20Device*>(GetDevice());
    if (!device) {
        GetLastErrorText() = QStringLiteral("the device not support this parameter!");
        return kParamUnsupported;
    }
    const int code = function(device, request);
    // Success is reported as kParamUnchanged, and the error text is left alone.
    if (code == 0)
        return kParamUnchanged;
    // The group function has set its own failure text by now, so the timeout message is put in
    // front of it rather than replacing it.
    if (code == kSdkTimeout) {
        PrependErrorLine(GetLastErrorText(), CAppearanceManager::GetInstance().GetString(
                                                 QStringLiteral("ID_string_access_param_timeout")));
        return kParamTimeout;
    }
    // Only reads take a command the device or the account does not offer as an unsupported parameter.
    if (!write && (code == kSdkUnsupported || code == kSdkNoRight))
        return kParamUnsupported;
    // A value refused by the group function (-1) also ends here, with the text that function set.
    return kParamFailed;
}

bool CCorvia20ParamCache::IsFirmwareNewerThan(const char* date, CCorvia20Device* device) {
    return device->IsFirmwareLaterThan(QString::fromLatin1(date));
}

// Only the low byte counts. Codes 3 to 10 move up by two, so 3 and 4 are not produced: 0x103
// becomes 3 and then 5. Anything outside 1 to 10 gives 0.
unsigned CCorvia20ParamCache::WifiSecurityFromSdk(unsigned code) {
    code &= 0xFF;
    if (code == 1 || code == 2)
        return code;
    if (code >= 3 && code <= 10)
        return code + 2;
    return 0;
}

// Inverse of WifiSecurityFromSdk: 5 goes back to 3 and 12 to 10. The unused values 3 and 4 give 0,
// and with no masking here so does 0x105.
unsigned CCorvia20ParamCache::WifiSecurityToSdk(unsigned value) {
    if (value == 1 || value == 2)
        return value;
    if (value >= 5 && value <= 12)
        return value - 2;
    return 0;
}

// Codes 0 and 2 to 7 pass through; any other low byte falls back to 1, so 9 becomes 1.
unsigned CCorvia20ParamCache::NvrMainResolutionFromSdk(unsigned code) {
    code &= 0xFF;
    return code == 0 || (code >= 2 && code <= 7) ? code : 1;
}

// Same scheme as the main stream but with 2 as the fallback: 0, 1 and 3 to 6 pass, while 7 becomes
// 2.
unsigned CCorvia20ParamCache::NvrSubResolutionFromSdk(unsigned code) {
    code &= 0xFF;
    return code <= 1 || (code >= 3 && code <= 6) ? code : 2;
}
