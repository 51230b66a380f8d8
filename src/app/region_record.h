#pragma once

#include <QString>

#include <cstdint>

// One row of table region.
struct RegionRecord {
    int32_t regionId = 0;
    QString name;
    int32_t parentRegionId = 0; // 0 for the root
    int32_t orderInRegion = 0;  // place among the parent's sub-regions
};
