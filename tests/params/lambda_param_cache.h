#pragma once
// A device cache whose group functions are lambdas by group index, recording every call, for tests of
// what the model does around the device without one.

#include "params/device_param_cache.h"

#include <functional>
#include <map>
#include <vector>

// A device cache whose group functions are lambdas by group index, recording every call.
class CLambdaParamCache : public CDeviceParamCache {
public:
    using Group = std::function<int(ParamRequest*)>;

    int GetParamFromDevice(ParamRequest* request) override {
        const int group = request->item->GetGetGroup();
        gets.push_back(group);
        auto it = getGroups.find(group);
        return it == getGroups.end() ? CDeviceParamCache::GetParamFromDevice(request) : it->second(request);
    }
    int SetParamToDevice(ParamRequest* request) override {
        const int group = request->item->GetSetGroup();
        sets.push_back(group);
        auto it = setGroups.find(group);
        return it == setGroups.end() ? CDeviceParamCache::SetParamToDevice(request) : it->second(request);
    }

    std::map<int, Group> getGroups;
    std::map<int, Group> setGroups;
    std::vector<int> gets;
    std::vector<int> sets;
};
