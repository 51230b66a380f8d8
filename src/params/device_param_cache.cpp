#include "params/device_param_cache.h"

CDeviceParamCache::CDeviceParamCache() : m_root(this, kParamDirRoot, 0, QString()) {}

CDeviceParamCache::~CDeviceParamCache() = default;

CParamDir* CDeviceParamCache::FindSubDir(int kind, CParamDir* parent, int index) {
    return (parent ? parent : &m_root)->FindChild(kind, index);
}
