#pragma once

#include "params/param_dir.h"

class CDevice;

// A device's parameter cache: the tree of parameter directories and items of one device. The group
// reads and writes over the device, view caches and the typed access come with the parameter model.
class CDeviceParamCache {
public:
    CDeviceParamCache();
    virtual ~CDeviceParamCache();
    CDeviceParamCache(const CDeviceParamCache&) = delete;
    CDeviceParamCache& operator=(const CDeviceParamCache&) = delete;

    // Builds the device's directory tree; the base builds nothing.
    virtual void BuildParamDir() {}

    CDevice* GetDevice() const { return m_device; }
    void SetDevice(CDevice* device) { m_device = device; }
    CParamDir* GetRoot() { return &m_root; }

    // The child (kind, index) of parent, or of the root when parent is null.
    CParamDir* FindSubDir(int kind, CParamDir* parent, int index);

private:
    CDevice* m_device = nullptr;
    CParamDir m_root;
};
