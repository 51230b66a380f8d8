#pragma once

#include "params/device_param_cache.h"

// The parameter cache of Corvia devices other than IP cameras and NVRs. Its directory tree and parameter
// groups come with the parameter model; until then the tree is empty.
class CCorvia20ParamCache : public CDeviceParamCache {
public:
    CCorvia20ParamCache() = default;
};
