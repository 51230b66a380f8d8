// The region tree, and the region membership of channels.

#include "media/devices/region.h"

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/message.h"
#include "app/message_receiver.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "ui/appearance_manager.h"

#include <algorithm>

namespace {

CRegion* CreateRegion(const RegionRecord& record) {
    return new CRegion(record);
}
void DestroyRegion(CRegion* region) {
    delete region;
}
void RemoveChild(CRegion* parent, CRegion* child) {
    parent->RemoveSubRegion(child);
}

// Compares pointers only and never dereferences the item. Gives -1 when it is not in the list.
template <class T> int IndexOf(const std::vector<T*>& list, const T* item) {
    const auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

} // namespace

// Create and destroy are a new/delete pair. Removing a child through this table goes through
// RemoveSubRegion and so writes to the database as well.
const RegionFactory CRegion::kFactory = {&CreateRegion, &DestroyRegion, &RemoveChild};

void SendRegionMessage(int kind, CRegion* region, CRegion* second, CChannel* channel, unsigned changeMask) {
    SendBusMessage(CRegionMessage(kind, region, second, channel, changeMask));
}

CRegion::CRegion(const RegionRecord& record) : m_regionId(record.regionId), m_record(record) {}

// Links in memory only. The child's record must already name this region as its parent, and the
// child goes to the end whatever its order, so SortLists is needed afterwards if orders matter.
bool CRegion::AddSubRegion(CRegion* child) {
    if (child == nullptr || child->m_record.parentRegionId != m_regionId)
        return false;
    m_subRegions.push_back(child);
    child->m_parent = this;
    return true;
}

void CRegion::RemoveSubRegion(CRegion* child) {
    if (IndexOf(m_subRegions, child) < 0)
        return;
    // The database goes first; when it fails, the child stays linked and the orders in memory
    // remain as they were. For a child at order 2 the value passed is 3, the first order behind
    // it.
    if (!CConfigDatabase::GetInstance().CloseRegionOrderGap(m_regionId, child->m_record.orderInRegion + 1))
        return;
    DetachSubRegion(child);
}

// The memory half of a removal: no database write, no message, and the child is not deleted. With
// siblings at 0, 1, 2, 3, detaching 1 turns 2 and 3 into 1 and 2. The child's own record keeps its
// old order and parent id.
void CRegion::DetachSubRegion(CRegion* child) {
    const int index = IndexOf(m_subRegions, child);
    if (index < 0)
        return;
    m_subRegions.erase(m_subRegions.begin() + index);
    const int order = child->m_record.orderInRegion;
    for (CRegion* sibling : m_subRegions) {
        if (sibling->m_record.orderInRegion > order)
            sibling->SetOrder(sibling->m_record.orderInRegion - 1);
    }
    child->m_parent = nullptr;
}

bool CRegion::AddChannel(CChannel* channel) {
    // The channel must already point at this region, so SetRegionFields has to run before this
    // call.
    if (channel == nullptr || channel->GetRegion() != this)
        return false;
    m_channels.push_back(channel);
    return true;
}

void CRegion::RemoveChannelFromList(CChannel* channel) {
    const int index = IndexOf(m_channels, channel);
    if (index >= 0)
        m_channels.erase(m_channels.begin() + index);
}

// Works depth first, and every region commits its own transaction. A failure stops the walk, and
// sub-regions emptied before it stay empty.
bool CRegion::RemoveAllChannels(bool withSubRegions) {
    if (withSubRegions) {
        // Walks a copy, because emptying a child sends messages and a receiver may change
        // m_subRegions meanwhile.
        for (CRegion* child : std::vector<CRegion*>(m_subRegions)) {
            if (!child->RemoveAllChannels(true))
                return false;
        }
    }
    // All of this region's channel rows change together; memory follows the committed rows.
    const std::vector<CChannel*> channels = m_channels;
    {
        CConfigDatabase::CTransaction transaction(CConfigDatabase::GetInstance());
        if (!transaction.IsOpen())
            return false;
        for (CChannel* channel : channels) {
            // Region 0 with order 0 means no region. Orders need no closing up here, since every
            // channel of the region leaves.
            if (!CConfigDatabase::GetInstance().MoveChannelToRegion(channel->GetDevice()->GetDeviceId(), channel->GetChannelNo(), 0, 0))
                return false;
        }
        if (!transaction.Commit())
            return false;
    }
    // Needs the copied list, as each pass erases from m_channels. The fields are cleared before
    // the message goes out, so receivers see the channel already outside the region.
    for (CChannel* channel : channels) {
        channel->SetRegionFields(0, nullptr);
        RemoveChannelFromList(channel);
        SendRegionMessage(CRegionMessage::kChannelRemoved, this, nullptr, channel, 0);
    }
    return true;
}

bool CRegion::MoveSubRegionDown(CRegion* child) {
    return MoveSubRegion(child, 1);
}
bool CRegion::MoveSubRegionUp(CRegion* child) {
    return MoveSubRegion(child, -1);
}

// The shared body of both directions: step 1 moves down, -1 moves up. The neighbour is found by
// list position, so m_subRegions must be sorted by order beforehand.
bool CRegion::MoveSubRegion(CRegion* child, int step) {
    const int index = IndexOf(m_subRegions, child);
    if (index < 0) {
        GetLastErrorText() = QStringLiteral("invalid region object!!!");
        return false;
    }
    const int otherIndex = index + step;
    // With three children, moving the one at index 2 down gives 3, which is past the end, so the
    // call fails with the bottom-order text.
    if (otherIndex < 0 || otherIndex >= static_cast<int>(m_subRegions.size())) {
        GetLastErrorText() = AppText(step > 0 ? "ID_string_is_bottom_order" : "ID_string_is_top_order");
        return false;
    }
    CRegion* other = m_subRegions[otherIndex];
    const int order = child->m_record.orderInRegion;
    {
        CConfigDatabase::CTransaction transaction(CConfigDatabase::GetInstance());
        if (!transaction.IsOpen() || !CConfigDatabase::GetInstance().SetRegionOrder(child->m_regionId, order + step) ||
            !CConfigDatabase::GetInstance().SetRegionOrder(other->m_regionId, order) || !transaction.Commit())
            return false;
    }
    child->SetOrder(order + step);
    other->SetOrder(order);
    // Puts the list back in step with the orders, which the next move relies on to find its
    // neighbour.
    SortLists();
    SendRegionMessage(step > 0 ? CRegionMessage::kRegionMovedDown : CRegionMessage::kRegionMovedUp, child,
                      nullptr, nullptr, 0);
    return true;
}

bool CRegion::MoveChannelDown(CChannel* channel) {
    return MoveChannel(channel, 1);
}
bool CRegion::MoveChannelUp(CChannel* channel) {
    return MoveChannel(channel, -1);
}

bool CRegion::MoveChannel(CChannel* channel, int step) {
    const int index = IndexOf(m_channels, channel);
    if (index < 0) {
        GetLastErrorText() = QStringLiteral("invalid channel object!!!");
        return false;
    }
    const int otherIndex = index + step;
    if (otherIndex < 0 || otherIndex >= static_cast<int>(m_channels.size())) {
        GetLastErrorText() = AppText(step > 0 ? "ID_string_is_bottom_order" : "ID_string_is_top_order");
        return false;
    }
    CChannel* other = m_channels[otherIndex];
    // Both orders are saved because IncrementOrder and DecrementOrder change memory before the
    // commit; a failure has to put them back.
    const int order = channel->GetInfo().orderInRegion;
    const int otherOrder = other->GetInfo().orderInRegion;
    {
        // Both orders change or neither does.
        CConfigDatabase::CTransaction transaction(CConfigDatabase::GetInstance());
        if (!transaction.IsOpen())
            return false;
        // Moving down from order 1 makes the channel 2 and its neighbour at 2 becomes 1. If the
        // first write fails, && skips the second.
        const bool ok = step > 0 ? channel->IncrementOrder() && other->DecrementOrder()
                                 : channel->DecrementOrder() && other->IncrementOrder();
        if (!ok || !transaction.Commit()) {
            // The rows were rolled back; so are the orders in memory.
            channel->SetRegionFields(order, this);
            other->SetRegionFields(otherOrder, this);
            SortLists();
            return false;
        }
    }
    SortLists();
    // Unlike the sub-region moves, the region slot is null here and the channel slot carries the
    // moved object.
    SendRegionMessage(step > 0 ? CRegionMessage::kChannelMovedDown : CRegionMessage::kChannelMovedUp, nullptr,
                      nullptr, channel, 0);
    return true;
}

bool CRegion::UpdateInfo(const RegionRecord& record) {
    // An unchanged name succeeds without a database write or a message.
    if (record.name == m_record.name)
        return true;
    if (!CConfigDatabase::GetInstance().RenameRegion(m_regionId, record.name))
        return false;
    m_regionId = record.regionId;
    m_record = record;
    SendRegionMessage(CRegionMessage::kRegionChanged, this, nullptr, nullptr, 1);
    return true;
}

// Stable sorting keeps entries with equal orders in their present sequence.
void CRegion::SortLists() {
    std::stable_sort(m_subRegions.begin(), m_subRegions.end(), [](const CRegion* a, const CRegion* b) {
        return a->m_record.orderInRegion < b->m_record.orderInRegion;
    });
    std::stable_sort(m_channels.begin(), m_channels.end(), [](const CChannel* a, const CChannel* b) {
        return a->GetInfo().orderInRegion < b->GetInfo().orderInRegion;
    });
}

// Moves the channel to the end of another region, or into its first one. Both lists and the
// channel's fields change only after the commit, so a database failure leaves memory untouched.
bool CChannel::MoveToRegion(CRegion* region) {
    if (region == nullptr)
        return false;
    if (region == m_region)
        return true;
    CRegion* old = m_region;
    const int deviceId = m_device->GetDeviceId();
    // Orders count from 0, so a region holding three channels (0, 1, 2) gives the newcomer 3.
    const int newOrder = static_cast<int>(region->m_channels.size());
    {
        // Leaving the old region and joining the new one is one change in the file.
        CConfigDatabase::CTransaction transaction(CConfigDatabase::GetInstance());
        if (!transaction.IsOpen())
            return false;
        if (old != nullptr && !CConfigDatabase::GetInstance().CloseChannelOrderGap(old->GetRegionId(), m_info.orderInRegion + 1))
            return false;
        if (!CConfigDatabase::GetInstance().MoveChannelToRegion(deviceId, m_channelNo, region->GetRegionId(), newOrder) ||
            !transaction.Commit())
            return false;
    }
    if (old != nullptr) {
        const int order = m_info.orderInRegion;
        for (CChannel* channel : old->m_channels) {
            if (channel->m_info.orderInRegion >= order)
                --channel->m_info.orderInRegion;
        }
        // Receivers first hear of the removal, when the channel has no region, and then of the
        // addition, when its new fields and list entry are in place.
        SetRegionFields(0, nullptr);
        old->RemoveChannelFromList(this);
        SendRegionMessage(CRegionMessage::kChannelRemoved, old, nullptr, this, 0);
    }
    SetRegionFields(newOrder, region);
    region->m_channels.push_back(this);
    SendRegionMessage(CRegionMessage::kChannelAdded, region, nullptr, this, 0);
    return true;
}

// The reason decides what happens in the database. Clear closes the gap and resets the row,
// DeviceDeleted and KeepRow only close the gap, NoGap only resets the row, and any other value
// does neither. In each case the channel leaves the region in memory and the message is sent.
bool CChannel::LeaveRegion(int reason) {
    CRegion* region = m_region;
    if (region == nullptr)
        return true;
    const bool closeGap =
        reason == kLeaveRegionClear || reason == kLeaveRegionDeviceDeleted || reason == kLeaveRegionKeepRow;
    const bool clearRow = reason == kLeaveRegionClear || reason == kLeaveRegionNoGap;
    {
        CConfigDatabase::CTransaction transaction(CConfigDatabase::GetInstance());
        if (!transaction.IsOpen())
            return false;
        if (closeGap && !CConfigDatabase::GetInstance().CloseChannelOrderGap(region->GetRegionId(), m_info.orderInRegion + 1))
            return false;
        if (clearRow && !CConfigDatabase::GetInstance().MoveChannelToRegion(m_device->GetDeviceId(), m_channelNo, 0, 0))
            return false;
        if (!transaction.Commit())
            return false;
    }
    // Mirrors the closed gap in memory: when order 1 leaves 0, 1, 2, 3, the last two become 1 and
    // 2. It has to run before SetRegionFields, which sets this channel's order to 0.
    if (closeGap) {
        const int order = m_info.orderInRegion;
        for (CChannel* channel : region->m_channels) {
            if (channel != this && channel->m_info.orderInRegion > order)
                --channel->m_info.orderInRegion;
        }
    }
    SetRegionFields(0, nullptr);
    region->RemoveChannelFromList(this);
    SendRegionMessage(CRegionMessage::kChannelRemoved, region, nullptr, this, 0);
    return true;
}

// Changes the channel's own fields only, neither the region's list nor the database. A null region
// ignores the order and clears everything.
void CChannel::SetRegionFields(int order, CRegion* region) {
    m_region = region;
    if (region == nullptr) {
        m_info.regionId = 0;
        m_info.orderInRegion = 0;
        return;
    }
    m_info.regionId = region->GetRegionId();
    // A negative order means the end: with three channels listed it becomes 3. That holds only
    // while this channel is not in the list yet.
    m_info.orderInRegion = order >= 0 ? order : static_cast<int>(region->GetChannels().size());
}

// Writes the row first and changes memory only on success. The neighbour is not touched, so the
// caller must shift it the other way within the same transaction, as MoveChannel does.
bool CChannel::IncrementOrder() {
    if (m_region == nullptr)
        return false;
    if (!CConfigDatabase::GetInstance().MoveChannelToRegion(m_device->GetDeviceId(), m_channelNo, m_region->GetRegionId(),
                                  m_info.orderInRegion + 1))
        return false;
    ++m_info.orderInRegion;
    return true;
}

// The counterpart of IncrementOrder, with the same sequence of row first, then memory.
bool CChannel::DecrementOrder() {
    if (m_region == nullptr)
        return false;
    if (!CConfigDatabase::GetInstance().MoveChannelToRegion(m_device->GetDeviceId(), m_channelNo, m_region->GetRegionId(),
                                  m_info.orderInRegion - 1))
        return false;
    --m_info.orderInRegion;
    return true;
}
