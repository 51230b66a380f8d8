#pragma once

#include "params/corvia20_param_cache.h"

// The parameter cache of NVRs: the recorder's tree, its groups and its rules.
class CNvrParamCache : public CCorvia20ParamCache {
public:
    CNvrParamCache();
    ~CNvrParamCache() override;

    void BuildParamDir() override;
    static int ApplyRules(CDeviceParamCache* cache, CParamItem* item);
};
