#pragma once

#include "params/device_param_cache.h"

// The parameter cache of NVRs. Its directory tree and parameter groups come with the
// parameter model; until then the tree is empty.
class CNvrParamCache : public CDeviceParamCache {
public:
    CNvrParamCache() = default;
};
