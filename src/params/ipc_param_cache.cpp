/*
 * Builds the parameter tree of an IP camera out of fixed choice tables and keeps a few dependent
 * parameters consistent. BuildParamDir registers the rule function, then creates directories and
 * items from the root down, gives most items a read and a write group through Grouped, and links
 * dependent items to the item that governs them. Links need the source item to exist already, so
 * creation order matters. ApplyRules later finds those links by source id and narrows a choice
 * list or enables an item. The video-output rule also uses the mode memory that RememberVideoOut
 * fills from the device.
 */
#include "params/ipc_param_cache.h"

#include "media/devices/device.h"
#include "params/corvia_group_support.h"
#include "platform/win/ole_datetime.h"

#include <algorithm>
#include <iterator>

using namespace corvia_params;

namespace corvia_params {

// "Simplified Chinese" in its own script.
const ParamEnumEntry kLanguage[2] = {{1, 0, "English", 0},
                                     {0, 0, "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87", 0}};
// Rows run from west to east for display, while the values follow another order: GMT-09:30 has
// value 35 and sits between 31 and 30. A row's position is therefore not its value. The values 0
// to 39 each occur once, so a new row needs a value above 39.
const ParamEnumEntry kTimeZones[40] = {
    {33, 2, "ID_STRING_TZ_GMT-12", 0},    {32, 2, "ID_STRING_TZ_GMT-11", 0},
    {31, 2, "ID_STRING_TZ_GMT-10", 0},    {35, 2, "ID_STRING_TZ_GMT-09-30", 0},
    {30, 2, "ID_STRING_TZ_GMT-09", 0},    {29, 2, "ID_STRING_TZ_GMT-08", 0},
    {28, 2, "ID_STRING_TZ_GMT-07", 0},    {27, 2, "ID_STRING_TZ_GMT-06", 0},
    {26, 2, "ID_STRING_TZ_GMT-05", 0},    {25, 2, "ID_STRING_TZ_GMT-04-30", 0},
    {24, 2, "ID_STRING_TZ_GMT-04", 0},    {23, 2, "ID_STRING_TZ_GMT-03-30", 0},
    {22, 2, "ID_STRING_TZ_GMT-03", 0},    {34, 2, "ID_STRING_TZ_GMT-02-30", 0},
    {21, 2, "ID_STRING_TZ_GMT-02", 0},    {20, 2, "ID_STRING_TZ_GMT-01", 0},
    {0, 2, "ID_STRING_TZ_GMT-00", 0},     {1, 2, "ID_STRING_TZ_GMT+01", 0},
    {2, 2, "ID_STRING_TZ_GMT+02", 0},     {3, 2, "ID_STRING_TZ_GMT+03", 0},
    {14, 2, "ID_STRING_TZ_GMT+03-30", 0}, {4, 2, "ID_STRING_TZ_GMT+04", 0},
    {15, 2, "ID_STRING_TZ_GMT+04-30", 0}, {5, 2, "ID_STRING_TZ_GMT+05", 0},
    {16, 2, "ID_STRING_TZ_GMT+05-30", 0}, {17, 2, "ID_STRING_TZ_GMT+05-45", 0},
    {6, 2, "ID_STRING_TZ_GMT+06", 0},     {18, 2, "ID_STRING_TZ_GMT+06-30", 0},
    {7, 2, "ID_STRING_TZ_GMT+07", 0},     {36, 2, "ID_STRING_TZ_GMT+07-30", 0},
    {8, 2, "ID_STRING_TZ_GMT+08", 0},     {9, 2, "ID_STRING_TZ_GMT+09", 0},
    {19, 2, "ID_STRING_TZ_GMT+09-30", 0}, {10, 2, "ID_STRING_TZ_GMT+10", 0},
    {37, 2, "ID_STRING_TZ_GMT+10-30", 0}, {11, 2, "ID_STRING_TZ_GMT+11", 0},
    {38, 2, "ID_STRING_TZ_GMT+11-30", 0}, {12, 2, "ID_STRING_TZ_GMT+12", 0},
    {39, 2, "ID_STRING_TZ_GMT+12-45", 0}, {13, 2, "ID_STRING_TZ_GMT+13", 0}};
// The four rows share one text key and differ only in value, so the text alone does not tell them
// apart.
const ParamEnumEntry kHoldTime[4] = {{0, 3, "ID_string_hold_time_day", 0},
                                     {10, 3, "ID_string_hold_time_day", 0},
                                     {20, 3, "ID_string_hold_time_day", 0},
                                     {30, 3, "ID_string_hold_time_day", 0}};
// The doubled percent sign is the printf escape for a literal one, so value 10 reads "10%".
const ParamEnumEntry kHoldSpace[9] = {{0, 1, "%d%%", 0},  {10, 1, "%d%%", 0}, {20, 1, "%d%%", 0},
                                      {30, 1, "%d%%", 0}, {40, 1, "%d%%", 0}, {50, 1, "%d%%", 0},
                                      {60, 1, "%d%%", 0}, {70, 1, "%d%%", 0}, {80, 1, "%d%%", 0}};
const ParamEnumEntry kRecordingStream[2] = {{0, 2, "ID_string_normalstream", 0},
                                            {1, 2, "ID_string_dualstream", 0}};
const ParamEnumEntry kTimeFormat[3] = {
    {0, 2, "ID_string_tm_fmt_YMD", 0}, {1, 2, "ID_string_tm_fmt_MDY", 0}, {2, 2, "ID_string_tm_fmt_DMY", 0}};
const ParamEnumEntry kAlarmInputType[2] = {{0, 2, "ID_string_set_alarm_low", 0},
                                           {1, 2, "ID_string_set_alarm_high", 0}};
const ParamEnumEntry kAlarmOutputType[2] = {{0, 2, "ID_string_set_alarm_normal_close", 0},
                                            {1, 2, "ID_string_set_alarm_normal_open", 0}};
const ParamEnumEntry kAlarmOutputTime[6] = {{5, 1, "%d", 0},  {10, 1, "%d", 0}, {15, 1, "%d", 0},
                                            {20, 1, "%d", 0}, {25, 1, "%d", 0}, {30, 1, "%d", 0}};
// These are literal texts rather than text keys. BuildNetworkDir uses this table for each Wi-Fi
// directory, whereas the mode and security tables come from its caller.
const ParamEnumEntry kWifiAuthentication[3] = {{0, 0, "Open", 0}, {1, 0, "Shared", 0}, {2, 0, "Auto", 0}};

} // namespace corvia_params

namespace {

constexpr ParamEnumEntry kOsdPosition[] = {{0, 2, "ID_string_osd_left_top", 0},
                                           {1, 2, "ID_string_osd_right_top", 0},
                                           {2, 2, "ID_string_osd_left_bottom", 0},
                                           {3, 2, "ID_string_osd_right_bottom", 0}};
// The row order carries meaning: it runs roughly from the largest picture to the smallest, and
// ApplyRules compares streams by row, not by value. Value 1 (1080p) is row 0 and value 4 (QVGA) is
// row 10. A new size must go in at its place by size, and kDualResolutionFirst must be adjusted if
// the row lands before it.
constexpr ParamEnumEntry kResolution[] = {{1, 0, "1080p", 0}, {10, 0, "UXGA", 0}, {8, 0, "1440x1080", 0},
                                          {7, 0, "960p", 0},  {2, 0, "720p", 0},  {12, 0, "576p", 0},
                                          {5, 0, "D1", 0},    {11, 0, "480p", 0}, {3, 0, "VGA", 0},
                                          {6, 0, "CIF", 0},   {4, 0, "QVGA", 0},  {9, 0, "320x176", 0}};
// The row of 576p in kResolution, not a resolution value. The second stream is offered rows 5 to
// 11, so never 720p or larger.
constexpr int kDualResolutionFirst = 5;
constexpr ParamEnumEntry kBitRateType[] = {{0, 2, "ID_string_CBR", 0}, {1, 2, "ID_string_VBR", 0}};
constexpr ParamEnumEntry kQuality[] = {{0, 2, "ID_string_quality_best", 0},
                                       {1, 2, "ID_string_quality_better", 0},
                                       {2, 2, "ID_string_quality_good", 0},
                                       {3, 2, "ID_string_quality_normal", 0},
                                       {4, 2, "ID_string_quality_common", 0}};
constexpr ParamEnumEntry kDayNightMode[] = {{0, 2, "ID_string_adc_mode", 0},
                                            {1, 2, "ID_string_night", 0},
                                            {2, 2, "ID_string_day", 0},
                                            {3, 2, "ID_string_auto", 0}};
// Value 2 is not used. Values 3, 4 and 5 share one text key and are told apart by the last field,
// which holds 2, 3 and 4, one less than the value.
constexpr ParamEnumEntry kWdr[] = {{0, 2, "ID_string_close", 0},
                                   {1, 2, "ID_string_Open", 0},
                                   {3, 5, "ID_string_WDR_custom", 2},
                                   {4, 5, "ID_string_WDR_custom", 3},
                                   {5, 5, "ID_string_WDR_custom", 4}};
constexpr ParamEnumEntry kMetering[] = {{0, 2, "ID_string_METERING_SPOT", 0},
                                        {1, 2, "ID_string_METERING_CENTER", 0},
                                        {2, 2, "ID_string_METERING_AVERAGE", 0}};
// The values skip 10, so the last row has index 10 but value 11. Rows must be found by value.
constexpr ParamEnumEntry kWhiteBalance[] = {
    {0, 2, "ID_string_awb_auto", 0},          {1, 2, "ID_string_awb_INCANDESCENT", 0},
    {2, 2, "ID_string_awb_D4000", 0},         {3, 2, "ID_string_awb_D5000", 0},
    {4, 2, "ID_string_awb_SUNNY", 0},         {5, 2, "ID_string_awb_CLOUDY", 0},
    {6, 2, "ID_string_awb_FLASH", 0},         {7, 2, "ID_string_awb_FLUORESCENT", 0},
    {8, 2, "ID_string_awb_FLUORESCENT_H", 0}, {9, 2, "ID_string_awb_UNDERWATER", 0},
    {11, 2, "ID_string_awb_OUTDOOR", 0}};
// Both rows use the same key. The last field supplies the differing number, 50 or 60, while the
// stored values are 0 and 1.
constexpr ParamEnumEntry kAntiFlicker[] = {{0, 5, "ID_string_anti_flicker", 50},
                                           {1, 5, "ID_string_anti_flicker", 60}};
constexpr ParamEnumEntry kShutterMax[] = {{15, 1, "%d", 0},  {25, 1, "%d", 0},   {30, 1, "%d", 0},
                                          {50, 1, "%d", 0},  {60, 1, "%d", 0},   {100, 1, "%d", 0},
                                          {120, 1, "%d", 0}, {240, 1, "%d", 0},  {480, 1, "%d", 0},
                                          {960, 1, "%d", 0}, {1024, 1, "%d", 0}, {8000, 1, "%d", 0}};
// The same steps as kShutterMax without its first one, 15.
constexpr ParamEnumEntry kShutterMin[] = {{25, 1, "%d", 0},   {30, 1, "%d", 0},  {50, 1, "%d", 0},
                                          {60, 1, "%d", 0},   {100, 1, "%d", 0}, {120, 1, "%d", 0},
                                          {240, 1, "%d", 0},  {480, 1, "%d", 0}, {960, 1, "%d", 0},
                                          {1024, 1, "%d", 0}, {8000, 1, "%d", 0}};
constexpr ParamEnumEntry kVideoOutType[] = {{0, 0, "CVBS", 0}, {1, 0, "HDMI", 0}};
// Here each value equals its row index, and ApplyRules hands out runs of neighbouring rows by
// pointer and count. Inserting or moving a row would change the modes offered for each output
// type.
constexpr ParamEnumEntry kVideoOutMode[] = {
    {0, 0, "480i", 0},  {1, 0, "576i", 0},     {2, 0, "480p", 0},     {3, 0, "576p", 0},    {4, 0, "720p", 0},
    {5, 0, "1080i", 0}, {6, 0, "1080p 24", 0}, {7, 0, "1080p 25", 0}, {8, 0, "1080p 30", 0}};
// Placeholder host names: the deployment's dynamic-DNS services are not known here.
constexpr ParamEnumEntry kDdnsProvider[] = {{0, 0, "ddns1.example.net", 0}, {1, 0, "ddns2.example.net", 0}};
constexpr ParamEnumEntry kOnvifAuth[] = {{0, 2, "ID_string_auth_disable", 0},
                                         {1, 2, "ID_string_auth_basic", 0}};
constexpr ParamEnumEntry kPtzProtocol[] = {
    {0, 0, "pelcod", 0}, {1, 0, "pelcop1", 0}, {2, 0, "pelcop2", 0}, {3, 0, "yaan", 0}, {4, 0, "SamSung", 0}};
// The values are codes, not speeds: they double from 1 to 64 up to 38400 bps, then continue with
// 65 and 66.
constexpr ParamEnumEntry kBaudRate[] = {
    {1, 0, "300 bps", 0},    {2, 0, "1200 bps", 0},   {4, 0, "2400 bps", 0},
    {8, 0, "4800 bps", 0},   {16, 0, "9600 bps", 0},  {32, 0, "19200 bps", 0},
    {64, 0, "38400 bps", 0}, {65, 0, "57600 bps", 0}, {66, 0, "115200 bps", 0}};
// The values are single bits, so the code for 8 data bits happens to be 8 while the code for 7 is
// 4. Stop bits and parity are coded the same way.
constexpr ParamEnumEntry kDataBits[] = {{1, 0, "5", 0}, {2, 0, "6", 0}, {4, 0, "7", 0}, {8, 0, "8", 0}};
constexpr ParamEnumEntry kStopBits[] = {{1, 0, "1", 0}, {2, 0, "1.5", 0}, {4, 0, "2", 0}};
constexpr ParamEnumEntry kParity[] = {
    {1, 2, "ID_string_no_parity", 0}, {2, 2, "ID_string_odd_parity", 0}, {4, 2, "ID_string_even_parity", 0}};
constexpr ParamEnumEntry kAlarmSchedule[] = {{0, 2, "ID_string_alarm_close", 0},
                                             {1, 2, "ID_string_alarm_full_time", 0},
                                             {2, 2, "ID_string_alarm_custom", 0}};
constexpr ParamEnumEntry kWifiModeIpc[] = {{2, 2, "ID_string_wifi_managed", 0},
                                           {3, 2, "ID_string_wifi_master", 0}};
// The values 3 and 4 have no row here, so value and row index drift apart after WEP: WPA2-AES is
// row 5 but value 8.
constexpr ParamEnumEntry kWifiSecurityIpc[] = {{1, 0, "None", 0},
                                               {2, 0, "WEP", 0},
                                               {5, 0, "WPA1-TKIP", 0},
                                               {6, 0, "WPA1-AES", 0},
                                               {7, 0, "WPA2-TKIP", 0},
                                               {8, 0, "WPA2-AES", 0},
                                               {9, 0, "WPA1-WPA2-TKIP", 0},
                                               {10, 0, "WPA1-WPA2-AES", 0},
                                               {11, 0, "WPA1-TKIP-WPA2-AES", 0},
                                               {12, 0, "WPA1-AES-WPA2-TKIP", 0}};
constexpr ParamEnumEntry kFtpDir[] = {{0, 2, "ID_String_ftp_root_dir", 0},
                                      {1, 2, "ID_String_ftp_first_dir", 0},
                                      {2, 2, "ID_String_ftp_second_dir", 0}};
constexpr ParamEnumEntry kFtpFirstLevel[] = {{0, 2, "ID_String_ftp_use_devname", 0},
                                             {1, 2, "ID_String_ftp_use_devid", 0},
                                             {2, 2, "ID_String_ftp_use_devip", 0}};
constexpr ParamEnumEntry kFtpSecondLevel[] = {{0, 2, "ID_String_ftp_use_channelname", 0},
                                              {1, 2, "ID_String_ftp_use_channelid", 0}};

} // namespace

// An OLE date counts days from 30 December 1899, so this limit is 25569.0, the start of Unix time.
double corvia_params::TreeMinDate() {
    return COleDateTime(1970, 1, 1, 0, 0, 0).m_dt;
}

// This is 2147483647 seconds after the start of 1970, the largest signed 32-bit time. One second
// more would not fit.
double corvia_params::TreeMaxDate() {
    return COleDateTime(2038, 1, 19, 3, 14, 7).m_dt;
}

// Returns the item it was given, so a creation call can be wrapped and its result still linked or
// flagged in the same expression. The item must not be null. Read and write groups are numbered
// separately and often differ for one item, as with 27 and 26 for the language.
CParamItem* corvia_params::Grouped(CParamItem* item, int get, int set) {
    item->SetGroups(get, set);
    return item;
}

namespace corvia_params {

// The directory's own index selects which items are made, so the caller must create dir with the
// right index first; an index outside 0 to 4 adds nothing. The second group pair is used only by
// index 0, and the mode and security tables only by index 1, so other callers may pass null tables
// with zero counts.
void BuildNetworkDir(CParamDir* dir, CDeviceParamCache* cache, int get, int set, int secondGet, int secondSet,
                     const ParamEnumEntry* modes, int modeCount, const ParamEnumEntry* securities,
                     int securityCount) {
    auto add = [&](CParamItem* item) { return Grouped(item, get, set); };
    switch (dir->GetIndex()) {
    // Items 35, 36, 37 and 40 hang on item 34. Items 38 and 39 are added in between without a
    // link, so they do not follow it.
    case 0: {
        CParamItem* dhcp = add(dir->AddPlainItem(34));
        for (int id : {35, 36, 37})
            cache->LinkParams(dhcp, add(dir->AddTextItem(id, 15)), 1);
        add(dir->AddTextItem(38, 15));
        add(dir->AddRangeItem(39, 0, 65535));
        cache->LinkParams(dhcp, add(dir->AddTextItem(40, 15)), 1);
        // These three items travel in the second group pair, apart from the addresses above. The
        // camera's tree passes 18 for them and 9 for the rest.
        CParamItem* pppoe = Grouped(dir->AddPlainItem(51), secondGet, secondSet);
        cache->LinkParams(pppoe, Grouped(dir->AddTextItem(52, 31), secondGet, secondSet), 0);
        cache->LinkParams(pppoe, Grouped(dir->AddTextItem(53, 31), secondGet, secondSet), 0);
        break;
    }
    // Nearly everything here has more than one source. Item 31 governs all the others, mode 48
    // governs security, authentication, SSID and pass phrase, and security 49 governs
    // authentication and pass phrase as well. A new item usually needs a link to each source that
    // can rule it out.
    case 1: {
        CParamItem* on = add(dir->AddPlainItem(31));
        CParamItem* dhcp = add(dir->AddPlainItem(34));
        cache->LinkParams(on, dhcp, 0);
        for (int id : {35, 36, 37, 40}) {
            // Each address has two sources, and the links are of different kinds: 1 for item 34
            // and 0 for item 31. Swapping the kinds would change how the address reacts to each.
            CParamItem* address = add(dir->AddTextItem(id, 15));
            cache->LinkParams(dhcp, address, 1);
            cache->LinkParams(on, address, 0);
        }
        CParamItem* mode = add(dir->AddEnumItem(48, modes, modeCount));
        cache->LinkParams(on, mode, 0);
        // Security is created after the mode because it depends on it, and before authentication
        // and pass phrase because they depend on it.
        CParamItem* security = add(dir->AddEnumItem(49, securities, securityCount));
        cache->LinkParams(on, security, 0);
        cache->LinkParams(mode, security, 2);
        CParamItem* authentication = add(dir->AddEnumItem(50, kWifiAuthentication, 3));
        cache->LinkParams(security, authentication, 2);
        cache->LinkParams(on, authentication, 0);
        cache->LinkParams(mode, authentication, 2);
        CParamItem* ssid = add(dir->AddTextItem(46, 31));
        cache->LinkParams(on, ssid, 0);
        cache->LinkParams(mode, ssid, 2);
        CParamItem* passPhrase = add(dir->AddTextItem(44, 31));
        cache->LinkParams(on, passPhrase, 0);
        cache->LinkParams(security, passPhrase, 2);
        cache->LinkParams(mode, passPhrase, 2);
        break;
    }
    // The camera's tree never creates a directory with index 2, so this branch serves only other
    // callers.
    case 2:
        Build3GItems(dir, cache, get, set);
        break;
    case 3: {
        CParamItem* on = add(dir->AddPlainItem(242));
        cache->LinkParams(on, add(dir->AddTextItem(243, 64)), 0);
        cache->LinkParams(on, add(dir->AddRangeItem(244, 0, 65535)), 0);
        CParamItem* anonymous = add(dir->AddPlainItem(249));
        cache->LinkParams(on, anonymous, 0);
        // The second number is the text length passed for each id. All three texts depend on the
        // main switch and on item 249.
        for (auto [id, length] : {std::pair{245, 32}, {246, 16}, {247, 16}}) {
            CParamItem* item = add(dir->AddTextItem(id, length));
            cache->LinkParams(on, item, 0);
            cache->LinkParams(anonymous, item, 2);
        }
        CParamItem* structure = add(dir->AddEnumItem(250, kFtpDir, CountOf(kFtpDir)));
        cache->LinkParams(on, structure, 0);
        // Storing an array in a tuple turns it into a pointer, after which CountOf could no longer
        // measure it, so the row count is taken here and carried along. The decay also gives both
        // tuples the same type, which the braced list requires.
        for (auto [id, table, count] : {std::tuple{251, kFtpFirstLevel, CountOf(kFtpFirstLevel)},
                                        std::tuple{252, kFtpSecondLevel, CountOf(kFtpSecondLevel)}}) {
            CParamItem* level = add(dir->AddEnumItem(id, table, count));
            cache->LinkParams(on, level, 0);
            cache->LinkParams(structure, level, 2);
        }
        break;
    }
    case 4: {
        CParamItem* on = add(dir->AddPlainItem(223));
        for (int id : {225, 224})
            cache->LinkParams(on, add(dir->AddPlainItem(id)), 0);
        // Kept in a variable because items 230 and 231 below need it as a second source.
        CParamItem* certificate = add(dir->AddPlainItem(226));
        cache->LinkParams(on, certificate, 0);
        cache->LinkParams(on, add(dir->AddTextItem(228, 32)), 0);
        cache->LinkParams(on, add(dir->AddRangeItem(229, 0, 65535)), 0);
        for (auto [id, length] : {std::pair{230, 32}, {231, 16}}) {
            CParamItem* item = add(dir->AddTextItem(id, length));
            cache->LinkParams(on, item, 0);
            cache->LinkParams(certificate, item, 2);
        }
        // Lengths alternate between 32 and 48, giving four pairs of texts. They depend on the main
        // switch alone, unlike 230 and 231.
        for (auto [id, length] : {std::pair{232, 32},
                                  {233, 48},
                                  {234, 32},
                                  {235, 48},
                                  {236, 32},
                                  {237, 48},
                                  {238, 32},
                                  {239, 48}})
            cache->LinkParams(on, add(dir->AddTextItem(id, length)), 0);
        break;
    }
    default:
        break;
    }
}

} // namespace corvia_params

// Only the camera's two group tables are handed to the base. The tree does not exist yet after
// construction; BuildParamDir creates it in a separate step.
CIPCParamCache::CIPCParamCache()
    : CCorvia20ParamCache(&corvia_params::IpcGetTable(), &corvia_params::IpcSetTable()) {}

CIPCParamCache::~CIPCParamCache() = default;

// Also makes type the current one, so that the next run of the rule for item 176 files the item's
// present mode under the type the device reported. Without that, a mode could be stored under the
// wrong type.
void CIPCParamCache::RememberVideoOut(unsigned type, unsigned mode) {
    // Only the low byte of the mode is kept: 0x104 is stored as 4. An earlier entry for the same
    // type is replaced.
    m_videoOutMemory[type] = mode & 0xFF;
    m_videoOutType = type;
}

namespace {

// The alarm linkage items of the motion and alarm input directories.
void AddAlarmItems(CDeviceParamCache* cache, CParamDir* dir, int group, bool motion) {
    // Reads and writes use the same group number here: 5 for alarm inputs and 14 for motion.
    auto add = [&](CParamItem* item) { return Grouped(item, group, group); };
    CParamItem* on = add(dir->AddPlainItem(177));
    // Ties an item to the switch 177 and returns it. Items added without this wrapper, such as 178
    // to 180, 183, 195 and 196, stay independent of the switch.
    auto linked = [&](CParamItem* item) {
        cache->LinkParams(on, item, 0);
        return item;
    };
    if (!motion) {
        linked(add(dir->AddEnumItem(199, kAlarmInputType, 2)));
        linked(add(dir->AddTextItem(202, 31)));
    }
    // The list needs its value count set right after creation, since AddListItem is not told how
    // many values it holds. The same applies to item 183.
    add(dir->AddListItem(178, kParamList))->SetListValueCount(kAlarmRecordChannels);
    add(dir->AddRangeItem(179, 0, 60));
    add(dir->AddRangeItem(180, 0, 60));
    if (motion) {
        linked(add(dir->AddRangeItem(181, 0, 99)));
        linked(add(dir->AddRangeItem(182, 0, 99)));
    }
    add(dir->AddListItem(183, kParamList))->SetListValueCount(kAlarmRecordOutputs);
    for (int id : {187, 191, 192})
        linked(add(dir->AddPlainItem(id)));
    linked(add(dir->AddRangeItem(194, 0, 60)));
    linked(add(dir->AddEnumItem(193, kAlarmSchedule, CountOf(kAlarmSchedule))));
    add(dir->AddTableItem(195, 1, 8));
    add(dir->AddTableItem(196, 7, 8));
    // Only the motion directory gets item 197 and the rectangle item, which is created from its
    // bounds alone, without an id.
    if (motion) {
        linked(add(dir->AddPlainItem(197)));
        add(dir->AddRectItem(RECT{0, 0, 19200, 10800}));
    }
}

// Fills the main or second stream directory. Bit rate 145 and quality 146 both depend on the rate
// type 144, which must therefore be created before them.
void AddStreamItems(CDeviceParamCache* cache, CParamDir* dir, bool dual) {
    const int first = dual ? kDualResolutionFirst : 0;
    // The start pointer and the count have to shift together: the second stream gets 12 - 5 = 7
    // rows beginning at 576p. Shifting only one would read past the table or lose its end.
    Grouped(dir->AddEnumItem(142, kResolution + first, CountOf(kResolution) - first), 1, 1);
    CParamItem* type = Grouped(dir->AddEnumItem(144, kBitRateType, 2), 1, 1);
    cache->LinkParams(type, Grouped(dir->AddRangeItem(145, 32, 12288), 1, 1), 2);
    // Item 148 belongs to groups of its own, 39 to read and 37 to write, so it is not carried with
    // the rest of the stream's settings.
    Grouped(dir->AddRangeItem(148, 1, 255), 39, 37);
    Grouped(dir->AddRangeItem(147, 1, 60), 1, 1);
    cache->LinkParams(type, Grouped(dir->AddEnumItem(146, kQuality, CountOf(kQuality)), 1, 1), 2);
}

} // namespace

// Creates the whole tree in one pass. Ids need to be unique only within a directory: 142 occurs in
// three stream directories and 177 in every alarm directory, so a lookup must start from the right
// one.
void CIPCParamCache::BuildParamDir() {
    // Registered before any item or link is made, so the rules are in place for the whole build.
    SetRuleFunction(&CIPCParamCache::ApplyRules);
    CParamDir* root = GetRoot();
    CDevice* device = GetDevice();
    auto add = [](CParamItem* item, int get, int set) { return Grouped(item, get, set); };

    add(root->AddEnumItem(1, kLanguage, 2), 27, 26);
    // Items 12 and 15 are separate switches: 12 governs the server items 13 and 14, and 15 governs
    // the time item 9. The switches use group 15, the server items 16 and the time 2.
    CParamItem* ntp = add(root->AddPlainItem(12), 15, 15);
    CParamItem* manual = add(root->AddPlainItem(15), 15, 15);
    LinkParams(ntp, add(root->AddTextItem(13, 64), 16, 16), 0);
    LinkParams(ntp, add(root->AddRangeItem(14, 1, 100), 16, 16), 0);
    CParamItem* time = add(root->AddDateTimeItem(9, TreeMinDate(), TreeMaxDate()), 2, 2);
    // Marks the time as volatile, unlike the other items of this tree.
    time->SetFlags(CParamItem::kVolatile, 0);
    LinkParams(manual, time, 0);
    add(root->AddEnumItem(4, kTimeZones, 40), 2, 2);
    add(root->AddEnumItem(71, kHoldTime, 4), 3, 3);
    add(root->AddEnumItem(70, kHoldSpace, 9), 3, 3);
    add(root->AddEnumItem(72, kRecordingStream, 2), 3, 3);
    add(root->AddPlainItem(73), 3, 3);

    // Index 0 ignores the Wi-Fi tables, hence the nulls and zero counts.
    BuildNetworkDir(root->AddChild(kParamDirNetwork, 0, QStringLiteral("ID_string_ethernet")), this, 9, 9, 18,
                    18, nullptr, 0, nullptr, 0);
    // A write group of -1 goes with the read-only flag: these two items are read with group 22 and
    // have no group to be written in. The first is kept because it decides the Wi-Fi directory's
    // availability below.
    CParamItem* wired = add(root->AddPlainItem(27), 22, -1);
    wired->SetFlags(CParamItem::kReadOnly, 0);
    add(root->AddPlainItem(28), 22, -1)->SetFlags(CParamItem::kReadOnly, 0);
    CParamDir* wifi = root->AddChild(kParamDirNetwork, 1, QStringLiteral("ID_string_wifi"));
    // The second group pair just repeats the first, as index 1 does not use it.
    BuildNetworkDir(wifi, this, 23, 22, 23, 22, kWifiModeIpc, CountOf(kWifiModeIpc), kWifiSecurityIpc,
                    CountOf(kWifiSecurityIpc));
    wifi->SetAvailabilityItem(wired);
    // The index is 3, not 2, because it selects the item set in BuildNetworkDir; numbering the
    // camera's directories without a gap would build the wrong items.
    BuildNetworkDir(root->AddChild(kParamDirNetwork, 3, QStringLiteral("FTP")), this, 25, 24, 25, 24, nullptr,
                    0, nullptr, 0);
    BuildNetworkDir(root->AddChild(kParamDirNetwork, 4, QStringLiteral("Email")), this, 24, 23, 24, 23,
                    nullptr, 0, nullptr, 0);

    CParamItem* ddns = add(root->AddPlainItem(64), 17, 17);
    LinkParams(ddns, add(root->AddEnumItem(65, kDdnsProvider, 2), 17, 17), 0);
    LinkParams(ddns, add(root->AddRangeItem(66, 10, 1440), 17, 17), 0);
    for (int id : {67, 68, 69})
        LinkParams(ddns, add(root->AddTextItem(id, 31), 17, 17), 0);
    add(root->AddPlainItem(100), 26, 25);

    // The camera's one channel.
    CParamDir* channel = root->AddChild(kParamDirChannel, 0, QString());
    CParamItem* filter = add(channel->AddEnumItem(161, kDayNightMode, 4), 13, 13);
    // Ids 162 to 165 and 167 are the ones ApplyRules enables or disables by mode. Item 166 is not
    // among them and is added further down without a link.
    for (int id : {162, 163, 164, 165})
        LinkParams(filter, add(channel->AddRangeItem(id, 0, 65535), 13, 13), 2);
    LinkParams(filter, add(channel->AddRangeItem(167, 0, 1800), 13, 13), 2);
    add(channel->AddEnumItem(170, kWdr, CountOf(kWdr)), 20, 20);
    add(channel->AddEnumItem(172, kMetering, CountOf(kMetering)), 36, 34);
    add(channel->AddEnumItem(173, kWhiteBalance, CountOf(kWhiteBalance)), 35, 33);
    add(channel->AddPlainItem(171), 38, 36);
    add(channel->AddRangeItem(174, 25, 400), 37, 35);
    CParamItem* iris = add(channel->AddPlainItem(168), 19, 19);
    LinkParams(iris, add(channel->AddRangeItem(169, 400, 800), 19, 19), 0);
    add(channel->AddPlainItem(114), 28, 27);
    add(channel->AddRangeItem(115, 0, 100), 28, 27);
    add(channel->AddPlainItem(116), 30, 29);
    add(channel->AddPlainItem(117), 29, 28);
    // This item gets no groups at all and is read-only.
    channel->AddRangeItem(166, 0, 65535)->SetFlags(CParamItem::kReadOnly, 0);
    for (int id = 108; id <= 112; ++id)
        add(channel->AddRangeItem(id, 0, 100), 0, 0);
    CParamDir* mainStream = channel->AddChild(kParamDirStream, 1, QStringLiteral("ID_string_normalstream"));
    AddStreamItems(this, mainStream, false);
    CParamDir* dualStream = channel->AddChild(kParamDirStream, 2, QStringLiteral("ID_string_dualstream"));
    AddStreamItems(this, dualStream, true);
    // Built by hand rather than by AddStreamItems: it has no rate type, bit rate or item 148, and
    // it offers the full resolution list.
    CParamDir* mjpeg = channel->AddChild(kParamDirStream, 4, QStringLiteral("ID_string_mjpegstream"));
    add(mjpeg->AddEnumItem(142, kResolution, CountOf(kResolution)), 1, 1);
    add(mjpeg->AddRangeItem(147, 1, 60), 1, 1);
    add(mjpeg->AddEnumItem(146, kQuality, CountOf(kQuality)), 1, 1);
    // Must wait until both stream directories exist. The main stream's resolution is the source
    // and the second stream's the dependent, both with id 142, which is why the rule for 142
    // searches for a source with its own id.
    LinkParams(mainStream->FindItem(142, nullptr, nullptr), dualStream->FindItem(142, nullptr, nullptr), 2);
    add(channel->AddEnumItem(118, kAntiFlicker, 2), 31, 30);
    add(channel->AddEnumItem(119, kShutterMax, CountOf(kShutterMax)), 31, 30);
    add(channel->AddEnumItem(120, kShutterMin, CountOf(kShutterMin)), 31, 30);
    for (int id : {205, 204, 206})
        add(channel->AddPlainItem(id), 4, 4);
    add(channel->AddTableItem(195, 1, 8), 4, 4);
    add(channel->AddTableItem(196, 7, 8), 4, 4);
    add(channel->AddTextItem(113, 15), 7, 7);
    CParamItem* timeFormat = add(channel->AddEnumItem(3, kTimeFormat, 3), 7, 7);
    add(channel->AddEnumItem(139, kOsdPosition, 4), 7, 7);
    add(channel->AddEnumItem(140, kOsdPosition, 4), 7, 7);
    add(channel->AddPlainItem(121), 7, 7);
    add(channel->AddPlainItem(122), 7, 7);
    CParamItem* overlay = add(channel->AddPlainItem(273), 43, 41);
    LinkParams(overlay, add(channel->AddTextItem(274, 115), 43, 41), 0);
    LinkParams(overlay, add(channel->AddRangeItem(275, 0, 100), 43, 41), 0);
    LinkParams(overlay, add(channel->AddRangeItem(276, 0, 100), 43, 41), 0);
    // Makes the channel's time format reachable from the root under the same id 3, by reference to
    // the existing item, so there is no second item to keep in step.
    root->AddAliasItem(3, timeFormat);
    add(root->AddEnumItem(74, kOnvifAuth, 2), 40, 38);

    // Without a device both counts are 0. Otherwise the reported count is held within 0 to 99, so
    // a negative or huge value cannot drive the loops below.
    const int inputs = device ? std::clamp(device->GetInfo().alarmInputCount, 0, kMaxTreeAlarmPorts) : 0;
    const int outputs = device ? std::clamp(device->GetInfo().alarmOutputCount, 0, kMaxTreeAlarmPorts) : 0;
    for (int i = 0; i < inputs; ++i)
        AddAlarmItems(this, root->AddChild(kParamDirAlarmInput, i, QString()), 5, false);
    // The motion directory takes the index after the last input: with two inputs they have 0 and 1
    // and motion has 2, and with none motion has 0. Code that looks for it needs the same clamped
    // count.
    AddAlarmItems(this, root->AddChild(kParamDirAlarmInput, inputs, QStringLiteral("ID_string_motion")), 14,
                  true);
    for (int j = 0; j < outputs; ++j) {
        CParamDir* output = root->AddChild(kParamDirAlarmOutput, j, QString());
        CParamItem* on = add(output->AddPlainItem(177), 6, 6);
        LinkParams(on, add(output->AddEnumItem(200, kAlarmOutputType, 2), 6, 6), 0);
        LinkParams(on, add(output->AddEnumItem(201, kAlarmOutputTime, 6), 6, 6), 0);
    }

    add(root->AddEnumItem(155, kPtzProtocol, CountOf(kPtzProtocol)), 33, 32);
    add(root->AddRangeItem(156, 0, 100), 33, 32);
    add(root->AddEnumItem(157, kBaudRate, CountOf(kBaudRate)), 33, 32);
    add(root->AddEnumItem(158, kDataBits, CountOf(kDataBits)), 33, 32);
    add(root->AddEnumItem(159, kStopBits, CountOf(kStopBits)), 33, 32);
    add(root->AddEnumItem(160, kParity, CountOf(kParity)), 33, 32);
    add(root->AddPlainItem(99), 10, 10);
    add(root->AddTextItem(101, 15), 10, 10);
    add(root->AddTextItem(102, 15), 10, 10);
    add(root->AddUShortRangeItem(103), 10, 10);
    add(root->AddTextItem(104, 15), 10, 10);
    add(root->AddTextItem(105, 15), 10, 10);
    add(root->AddUShortRangeItem(106), 10, 10);
    add(root->AddPlainItem(107), 11, 11);
    add(root->AddUShortRangeItem(60), 10, 10);
    add(root->AddUShortRangeItem(61), 10, 10);
    add(root->AddUShortRangeItem(63), 32, 31);
    add(root->AddTextItem(11, 15), 12, 12);
    // The mode must be linked to the type, because the rule for 176 looks up the type through this
    // link and does nothing without it.
    CParamItem* videoOutType = add(root->AddEnumItem(175, kVideoOutType, 2), 21, 21);
    LinkParams(videoOutType, add(root->AddEnumItem(176, kVideoOutMode, CountOf(kVideoOutMode)), 21, 21), 2);
    // Each pass takes three consecutive ids: 258 to 260 for k = 0, up to 270 to 272 for k = 4. A
    // sixth pass would start at 273, which the channel already uses for its text overlay.
    for (int k = 0; k < 5; ++k) {
        CParamItem* on = add(root->AddPlainItem(258 + 3 * k), 42, 40);
        LinkParams(on, add(root->AddRangeItem(259 + 3 * k, 1, 65535), 42, 40), 0);
        CParamItem* count = add(root->AddRangeItem(260 + 3 * k, 0, 255), 42, 40);
        // Only the first count, id 260, is read-only; the other four can be changed.
        if (k == 0)
            count->SetFlags(CParamItem::kReadOnly, 0);
        LinkParams(on, count, 0);
    }
}

// Static, so that it can be registered as a plain function; the cache comes in as an argument. It
// returns 1 when a rule here dealt with the item, and 0 when there is none or its source link is
// missing.
int CIPCParamCache::ApplyRules(CDeviceParamCache* cache, CParamItem* item) {
    switch (item->GetId()) {
    case 142: {
        // Only the second stream's resolution has this link. The main and MJPEG resolutions share
        // the id but leave here with 0.
        const ParamDependency* link = item->FindDependency(142);
        if (!link || !link->source)
            return 0;
        // Turns a resolution value into its row, or -1 when the table has no such value. A lower
        // row means a larger picture.
        auto position = [](unsigned value) {
            const auto* end = std::end(kResolution);
            const auto* found = std::find_if(std::begin(kResolution), end,
                                             [&](const ParamEnumEntry& e) { return e.value == value; });
            return found == end ? -1 : int(found - std::begin(kResolution));
        };
        // A present value that the table does not know leaves the choice list as it is, yet counts
        // as handled.
        if (position(item->GetUIntValue()) < 0)
            return 1;
        // The second stream may not be larger than the main one, nor than 576p. With the main
        // stream at 720p (row 4) c is 5 and seven sizes remain; at VGA (row 8) c is 8, leaving
        // VGA, CIF, QVGA and 320x176. An unknown main value gives -1 and so also 5. As c is at
        // most 11, the list is never empty.
        const int c = std::max(position(link->source->GetUIntValue()), kDualResolutionFirst);
        item->SetEnumTable(CountOf(kResolution) - c, kResolution + c);
        return 1;
    }
    case 162:
    case 163:
    case 164:
    case 165:
    case 167: {
        const ParamDependency* link = item->FindDependency(161);
        if (!link || !link->source)
            return 0;
        const unsigned mode = link->source->GetUIntValue();
        // These settings are open in modes 0 and 3 and closed in 1 and 2, the fixed night and day
        // modes.
        item->SetEnabled(mode == 0 || mode == 3);
        return 1;
    }
    case 176: {
        const ParamDependency* link = item->FindDependency(175);
        if (!link || !link->source)
            return 0;
        // The mode memory belongs to the device's cache, so a rule running in a view cache goes to
        // the upstream one. Views of the same device thus share one memory, and a change of type
        // in one is seen by the next.
        CDeviceParamCache* deviceCache = cache->IsViewCache() ? cache->GetUpstreamCache() : cache;
        // A null or differently typed upstream cache yields null here, and the rule then leaves
        // the item alone.
        auto* self = dynamic_cast<CIPCParamCache*>(deviceCache);
        if (!self)
            return 0;
        // Must come before the type is switched: the item still holds the mode of the previous
        // type. If type 0 shows 576i (1) and the user picks type 1, 1 is filed under type 0 and
        // the initial entry 2 (480p) is restored; going back to type 0 brings 1 back. When the
        // type has not changed, the item simply gets its own value again.
        self->m_videoOutMemory[self->m_videoOutType] = item->GetUIntValue();
        const unsigned type = link->source->GetUIntValue();
        self->m_videoOutType = type;
        const auto remembered = self->m_videoOutMemory.find(type);
        // A type without an entry in the memory keeps the mode shown now.
        const unsigned restore =
            remembered != self->m_videoOutMemory.end() ? remembered->second : item->GetUIntValue();
        CDevice* device = deviceCache->GetDevice();
        // Type 0 gets 480i and 576i. For type 1 the ZR500 gets 480p, 576p and 720p, rows 2 to 4,
        // and other models get the first four rows, as does a cache without a device.
        if (type == 0)
            item->SetEnumTable(2, kVideoOutMode);
        else if (device && device->GetModelName() == QLatin1String("ZR500"))
            item->SetEnumTable(3, kVideoOutMode + 2);
        else
            item->SetEnumTable(4, kVideoOutMode);
        // Comes after the table change because the restored mode belongs to the new list: 480p,
        // for instance, is not among the two rows of type 0.
        item->SetEnumValue(restore);
        return 1;
    }
    // Linked items without a case, such as bit rate 145 and quality 146, also end here, so the
    // caller learns that no camera rule dealt with them.
    default:
        return 0;
    }
}
