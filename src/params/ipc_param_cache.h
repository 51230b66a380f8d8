#pragma once

#include "params/corvia20_param_cache.h"

#include <map>

// The parameter cache of IP cameras: the camera's tree and its groups, and the video-output mode last
// chosen for each output type, which the video-output rule restores.
class CIPCParamCache : public CCorvia20ParamCache {
public:
    CIPCParamCache();
    ~CIPCParamCache() override;

    void BuildParamDir() override;
    static int ApplyRules(CDeviceParamCache* cache, CParamItem* item);

    // The video-output group's read: the mode shown for the type.
    void RememberVideoOut(unsigned type, unsigned mode);

private:
    std::map<unsigned, unsigned> m_videoOutMemory{{0, 0}, {1, 2}};
    unsigned m_videoOutType = 0;
};

namespace corvia_params {

// Builder helpers of both trees.
template <size_t N> constexpr int CountOf(const ParamEnumEntry (&)[N]) {
    return int(N);
}
CParamItem* Grouped(CParamItem* item, int get, int set);
// The range of every date-time item: the 32-bit time of the devices.
double TreeMinDate();
double TreeMaxDate();

// Bounds of the counts that size the trees (they may come from a LAN-search reply): the device
// library's channel maximum and the two digits of the device property dialog.
constexpr int kMaxTreeChannels = 256;
constexpr int kMaxTreeAlarmPorts = 99;

// The network directories of both trees: 0 Ethernet, 1 Wi-Fi, 2 3G, 3 FTP, 4 e-mail.
void BuildNetworkDir(CParamDir* dir, CDeviceParamCache* cache, int getGroup, int setGroup, int secondGet,
                     int secondSet, const ParamEnumEntry* modes, int modeCount,
                     const ParamEnumEntry* securities, int securityCount);
// The 3G directory's items (recorders only); its enum tables live with the recorder's tree.
void Build3GItems(CParamDir* dir, CDeviceParamCache* cache, int get, int set);

// Enum tables the recorder's tree shares with the camera's.
extern const ParamEnumEntry kLanguage[2];
extern const ParamEnumEntry kTimeZones[40];
extern const ParamEnumEntry kHoldTime[4];
extern const ParamEnumEntry kHoldSpace[9];
extern const ParamEnumEntry kRecordingStream[2];
extern const ParamEnumEntry kTimeFormat[3];
extern const ParamEnumEntry kAlarmInputType[2];
extern const ParamEnumEntry kAlarmOutputType[2];
extern const ParamEnumEntry kAlarmOutputTime[6];
extern const ParamEnumEntry kWifiAuthentication[3];

} // namespace corvia_params
