#pragma once

#include "app/region_record.h"

#include <vector>

class CChannel;
class CRegion;

// Reasons a channel leaves its region: 0, 1 and 2 close the order gap behind it; 0 and 3 also clear
// the channel's region in the database (1 is a device being deleted).
enum : int {
    kLeaveRegionClear = 0,
    kLeaveRegionDeviceDeleted = 1,
    kLeaveRegionKeepRow = 2,
    kLeaveRegionNoGap = 3
};

// How the device manager creates and deletes regions; registered at start-up.
struct RegionFactory {
    CRegion* (*create)(const RegionRecord& record);
    void (*destroy)(CRegion* region);
    void (*removeChild)(CRegion* parent, CRegion* child);
};

// One region of the region tree: its ordered sub-regions and channels. Every change is written to
// the database first (one transaction per change) and announced on the bus after it succeeded.
class CRegion {
public:
    static const RegionFactory kFactory;

    explicit CRegion(const RegionRecord& record);
    CRegion(const CRegion&) = delete;
    CRegion& operator=(const CRegion&) = delete;

    int GetRegionId() const { return m_regionId; }
    const RegionRecord& GetRecord() const { return m_record; }
    const QString& GetName() const { return m_record.name; }
    CRegion* GetParent() const { return m_parent; }
    const std::vector<CRegion*>& GetSubRegions() const { return m_subRegions; }
    const std::vector<CChannel*>& GetChannels() const { return m_channels; }

    bool AddSubRegion(CRegion* child);
    void RemoveSubRegion(CRegion* child);
    bool AddChannel(CChannel* channel);
    // Empties the region (and, with the flag, every sub-region first).
    bool RemoveAllChannels(bool withSubRegions);
    bool MoveSubRegionDown(CRegion* child);
    bool MoveSubRegionUp(CRegion* child);
    bool MoveChannelDown(CChannel* channel);
    bool MoveChannelUp(CChannel* channel);
    bool UpdateInfo(const RegionRecord& record);

    // Stable sort of both lists by order in region.
    void SortLists();

private:
    friend class CChannel;
    friend class CDeviceManager;

    bool MoveSubRegion(CRegion* child, int step);
    // Takes the child out of the list and closes the order gap in memory only.
    void DetachSubRegion(CRegion* child);
    bool MoveChannel(CChannel* channel, int step);
    void RemoveChannelFromList(CChannel* channel);
    void SetOrder(int order) { m_record.orderInRegion = order; }

    int m_regionId;
    RegionRecord m_record;
    CRegion* m_parent = nullptr;
    std::vector<CRegion*> m_subRegions;
    std::vector<CChannel*> m_channels;
};

// Sends a region message on the bus.
void SendRegionMessage(int kind, CRegion* region, CRegion* second, CChannel* channel, unsigned changeMask);
