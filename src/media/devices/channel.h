#pragma once

#include "app/device_record.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class CDevice;
class CDeviceParamCache;
class CLocalRecordSearcher;
class CParamDir;
class CRecordSearcher;
class CRegion;
struct EMapNode;

// Channel state word bits.
enum : uint32_t {
    kChannelUsable = 0x80000000u,
    kChannelVideoPresent = 0x40000000u,
    kChannelDeviceStatus = 0x20000000u,
    kChannelRecording = 0x1u, // the record manager records the channel
};

// What the PTZ pane remembers of a channel between selections; all 0 for a new channel.
struct ChannelPtzState {
    int lightOn = 0;
    int wiperOn = 0;
    int centreOn = 0;
    int cruiseRunning = 0;
    int osdState = 0;
    int speed = 0; // the speed slider's position
    int presetSelection = 0;
    int cruiseSelection = 0;
};

// One channel of a device, with its settings and its state word.
class CChannel {
public:
    CChannel(const ChannelInfoRecord& info, CDevice* device);
    ~CChannel();
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    int GetChannelNo() const { return m_channelNo; }
    CDevice* GetDevice() const { return m_device; }
    CRegion* GetRegion() const { return m_region; }
    void SetRegion(CRegion* region) { m_region = region; }
    const ChannelInfoRecord& GetInfo() const { return m_info; }
    uint32_t GetStateWord() const { return m_state; }
    CParamDir* GetParamDir() const { return m_paramDir; }

    // The device name for an IP camera (its only channel shows the device), else the channel name.
    QString GetDisplayName() const;
    // What trees and panes show: 0 without permit, else the word with bit 31, and bit 29 while the
    // device reports a status.
    uint32_t GetEffectiveState() const;
    void SetStateBits(uint32_t clearMask, uint32_t setMask);
    bool UpdateInfo(const ChannelInfoRecord& info);
    // The device's searchers at this channel number; null outside their range.
    CRecordSearcher* GetRemoteRecordSearcher() const;
    CLocalRecordSearcher* GetLocalRecordSearcher() const;

    // Name of a preset (0-based); empty outside the preset count. The names are read on first use.
    QString GetPresetName(int index);
    // Forgets the preset's stored name and clears the preset on the device.
    bool ClearPreset(int index);

    ChannelPtzState& GetPtzState() { return m_ptzState; }

    // Region membership; built with the region tree.
    bool MoveToRegion(CRegion* region);
    bool LeaveRegion(int reason);
    void SetRegionFields(int order, CRegion* region);
    bool IncrementOrder();
    bool DecrementOrder();

    // The e-map node that shows the channel (or null); joined when the channel is built.
    EMapNode* GetEMapNode() const { return m_pEMapNode; }
    void SetEMapNode(EMapNode* node) { m_pEMapNode = node; }
    // Leaves the e-map node's channel list; harmless when on none.
    void DetachFromEMap();

private:
    int m_channelNo;
    CDevice* m_device;
    CRegion* m_region = nullptr;
    ChannelInfoRecord m_info;
    uint32_t m_state = kChannelUsable;
    EMapNode* m_pEMapNode = nullptr;
    CDeviceParamCache* m_paramCache = nullptr;
    CParamDir* m_paramDir = nullptr;
    std::optional<std::vector<QString>> m_presetNames; // read on first use
    ChannelPtzState m_ptzState;
};
