#pragma once

#include "params/device_param_cache.h"

#include <array>
#include <vector>

class CCorvia20Device;

// Reads or writes one parameter group of a Corvia device for a request: 0 on success, else the SDK's
// return code (or -1 for a value the function refused), with the group's failure text set.
using ParamGroupFunction = int (*)(CCorvia20Device* device, ParamRequest* request);

constexpr int kCorviaGetGroupCount = 44;
constexpr int kCorviaSetGroupCount = 42;
using CorviaGetTable = std::array<ParamGroupFunction, kCorviaGetGroupCount>;
using CorviaSetTable = std::array<ParamGroupFunction, kCorviaSetGroupCount>;

// The parameter cache of Corvia devices: maps an item's group index to a group function through a get
// and a set table and turns the SDK's return codes into the model's. This class serves the devices
// that are neither IP cameras nor NVRs, with an empty tree; the two subclasses bring their trees.
class CCorvia20ParamCache : public CDeviceParamCache {
public:
    CCorvia20ParamCache();
    ~CCorvia20ParamCache() override;

    int GetParamFromDevice(ParamRequest* request) override;
    int SetParamToDevice(ParamRequest* request) override;

    // True when the firmware's build date (the version text's last word) is later than date (yymmdd),
    // and when the device does not answer the version query.
    static bool IsFirmwareNewerThan(const char* date, CCorvia20Device* device);
    static unsigned WifiSecurityFromSdk(unsigned code);
    static unsigned WifiSecurityToSdk(unsigned value);
    static unsigned NvrMainResolutionFromSdk(unsigned code);
    static unsigned NvrSubResolutionFromSdk(unsigned code);

    // The functions the tables name; empty entries are null.
    static const CorviaGetTable& PlainGetTable();
    static const CorviaSetTable& PlainSetTable();

protected:
    CCorvia20ParamCache(const CorviaGetTable* getTable, const CorviaSetTable* setTable);

    // Enum tables the NVR builder makes from the device's channels.
    std::vector<ParamEnumEntry> m_channelOrOffTable;
    std::vector<ParamEnumEntry> m_channelTable;

private:
    int Dispatch(ParamRequest* request, bool write);

    const CorviaGetTable* m_getTable;
    const CorviaSetTable* m_setTable;
};
