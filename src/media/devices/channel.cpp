/*
 * Keeps one channel's settings, state word and preset names in step with its device and the
 * configuration database. Construction joins the region and e-map node named in the record, and
 * destruction leaves the e-map node. For a permitted channel, a settings change goes to the
 * database first, then into memory, then out as a device message, so a listener reads the new
 * values. Preset names are loaded on first use and dropped when the preset count changes.
 */
#include "media/devices/channel.h"

#include "app/config_database.h"
#include "app/last_error.h"
#include "media/devices/device.h"
#include "media/playback/local_record_searcher.h"
#include "media/devices/device_manager.h"
#include "media/devices/emap_manager.h"
#include "media/devices/region.h"
#include "media/streams/stream_source.h"
#include "params/device_param_cache.h"

CChannel::CChannel(const ChannelInfoRecord& info, CDevice* device)
    : m_channelNo(info.channelNo), m_device(device), m_info(info), m_paramCache(device->GetParamCache()) {
    if (m_paramCache)
        m_paramDir = m_paramCache->FindSubDir(kParamDirChannel, nullptr, m_channelNo);
    if (info.regionId != 0) {
        if (CRegion* region = CDeviceManager::GetInstance().GetRegion(info.regionId)) {
            m_region = region;
            region->AddChannel(this);
        }
    }
    // An id that finds no node leaves the channel on no map, with m_pEMapNode null.
    if (EMapNode* node = CEMapManager::GetInstance().FindMap(info.mapId)) {
        m_pEMapNode = node;
        node->AddChannel(this);
    }
}

CChannel::~CChannel() {
    DetachFromEMap();
}

void CChannel::DetachFromEMap() {
    if (m_pEMapNode == nullptr)
        return;
    m_pEMapNode->RemoveChannel(this);
    m_pEMapNode = nullptr;
}

QString CChannel::GetDisplayName() const {
    return m_device->GetDeviceType() == kDeviceIPCamera ? m_device->GetName() : m_info.name;
}

uint32_t CChannel::GetEffectiveState() const {
    if (m_info.operatePermit == 0)
        return 0;
    // 0xA0000000 is kChannelUsable and kChannelDeviceStatus together, so the usable bit is set on
    // either path.
    return m_state | ((m_device->GetStateWord() & kDeviceStatusReported) ? 0xA0000000u : kChannelUsable);
}

void CChannel::SetStateBits(uint32_t clearMask, uint32_t setMask) {
    // Bits are cleared before they are set, so a bit in both masks ends up set.
    const uint32_t state = (m_state & ~clearMask) | setMask;
    // An unchanged word sends no message, so callers may repeat the same state freely.
    if (state == m_state)
        return;
    m_state = state;
    m_device->SendDeviceMessage(kDeviceMsgChannelState, this, 0, clearMask | setMask);
}

bool CChannel::UpdateInfo(const ChannelInfoRecord& info) {
    // Without permit the new record is only kept in memory: no database write, no stream handover
    // and no message.
    if (m_info.operatePermit == 0) {
        if (info.presetCount != m_info.presetCount)
            m_presetNames.reset();
        m_info = info;
        return true;
    }
    uint32_t mask = 0;
    if (info.name != m_info.name)
        mask |= kChangeName;
    if (info.streamType != m_info.streamType)
        mask |= kChangeStreamType;
    if (info.caps != m_info.caps || info.presetCount != m_info.presetCount ||
        info.cruisePathCount != m_info.cruisePathCount)
        mask |= kChangeCaps;
    // The camera type has no change bit: a change in it alone is still stored and announced, with
    // mask 0.
    if (mask == 0 && info.cameraType == m_info.cameraType)
        return true;
    if (!CConfigDatabase::GetInstance().UpdateChannel(info, m_device->GetDeviceId(), m_channelNo))
        return false;
    // Must be looked up before m_info is overwritten, while the old stream type is still known.
    CMediaStreamSource* old = m_device->FindStreamSource(m_channelNo, m_info.streamType);
    // The names were read for the old count: read them again when asked next.
    if (info.presetCount != m_info.presetCount)
        m_presetNames.reset();
    m_info = info;
    if ((mask & kChangeStreamType) && old) {
        if (CMediaStreamSource* replacement = m_device->FindStreamSource(m_channelNo, info.streamType))
            old->HandOverReceivers(replacement);
    }
    m_device->SendDeviceMessage(kDeviceMsgChannel, this, mask, 0);
    return true;
}

QString CChannel::GetPresetName(int index) {
    if (index < 0 || index >= m_info.presetCount)
        return {};
    if (!m_presetNames) {
        // Sized to the preset count, so an index that passed the range check above is valid here;
        // names not filled in stay empty.
        m_presetNames.emplace(size_t(m_info.presetCount));
        CConfigDatabase::GetInstance().ReadPresets(m_device->GetDeviceId(), m_channelNo,
                                                   m_presetNames->data(), m_info.presetCount);
    }
    return (*m_presetNames)[size_t(index)];
}

bool CChannel::ClearPreset(int index) {
    if (index < 0 || index >= m_info.presetCount) {
        GetLastErrorText() = QStringLiteral("Preset index out of range");
        return false;
    }
    // This call also loads m_presetNames, which the clear below relies on. A preset without a name
    // skips the database and goes straight to the device.
    if (!GetPresetName(index).isEmpty()) {
        // A failed delete returns before the cached name or the device is touched, so the three
        // still agree.
        if (!CConfigDatabase::GetInstance().DeletePreset(m_device->GetDeviceId(), m_channelNo, index))
            return false;
        (*m_presetNames)[size_t(index)].clear();
    }
    // Code 34 clears the preset; the device numbers presets from 1.
    const PtzCommand clear{34, 2, uint8_t(index + 1)};
    return m_device->PtzControl(m_channelNo, &clear, 0);
}

CRecordSearcher* CChannel::GetRemoteRecordSearcher() const {
    if (!m_device || m_channelNo < 0 || m_channelNo >= int(m_device->m_remoteSearchers.size()))
        return nullptr;
    return m_device->m_remoteSearchers[size_t(m_channelNo)].get();
}

CLocalRecordSearcher* CChannel::GetLocalRecordSearcher() const {
    if (!m_device || m_channelNo < 0 || m_channelNo >= int(m_device->m_localSearchers.size()))
        return nullptr;
    return m_device->m_localSearchers[size_t(m_channelNo)].get();
}
