#pragma once

#include "app/device_record.h"
#include "app/region_record.h"

#include <QHash>
#include <QString>

#include <map>
#include <vector>

class CChannel;
class CDevice;
class CRegion;
struct RegionFactory;

// The operations of one device class: create a device from a record, destroy it, and complete a
// channel record with the model's defaults (may be null).
struct DeviceModelOps {
    CDevice* (*create)(const DeviceRecord& record);
    void (*destroy)(CDevice* device);
    void (*channelDefaults)(const DeviceInfoRecord& info, int channelIndex, ChannelInfoRecord& channel);
};

struct DeviceModelEntry {
    int index = 0;
    const DeviceInfoRecord* defaults = nullptr;
    const DeviceModelOps* ops = nullptr;
};

// The program's version text.
extern const char kProgramVersionText[];
// The info record of the local record device.
const DeviceInfoRecord& LocalRecordDeviceInfo();

// The process-wide owner of every device, of the region tree and of the device model registry.
// UI thread only.
class CDeviceManager {
public:
    using DeviceIterator = std::map<int, CDevice*>::const_iterator;

    static CDeviceManager& GetInstance();
    // Frees only the manager's own memory: a program ends its devices before main returns.
    ~CDeviceManager();

    // Model registry; names match without regard to case, and every unknown name falls back to
    // "IPC".
    void RegisterDeviceModel(const DeviceInfoRecord* defaults, const DeviceModelOps* ops);
    const QString* GetModelName(int index) const;
    int GetModelIndex(const QString& name) const;
    const DeviceModelEntry* FindDeviceModel(const QString& name) const;
    bool GetModelDefaults(const QString& name, DeviceInfoRecord& out);
    void ApplyChannelDefaults(DeviceRecord& record, const DeviceModelOps* ops);
    // A device of the model made only to ask it about its capabilities: never stored, logged in or
    // listed.
    CDevice* GetModelPrototype(const QString& name);
    CDevice* CreateDeviceFromRecord(const DeviceInfoRecord& info);

    // Devices.
    QString MakeDefaultDeviceName(int deviceType);
    CDevice* AddDevice(DeviceRecord& record, const DeviceModelOps* ops);
    CDevice* AddDeviceWithModelDefaults(const DeviceInfoRecord& info);
    bool DeleteDevice(CDevice* device);
    CDevice* GetDevice(int id) const;
    DeviceIterator BeginDevices() const { return m_devices.begin(); }
    CDevice* GetNextDevice(DeviceIterator& it) const;
    CChannel* GetChannel(int deviceId, int channelIndex) const;
    CDevice* FindDeviceByName(const QString& name) const;
    CDevice* FindDeviceByAddress(int addressKind, const QString& address) const;
    size_t GetDeviceCount() const { return m_devices.size(); }

    bool LoadAll();
    void LoginEnabledDevices();
    void LogoutAllAndClear();

    // Regions.
    void SetRegionFactory(const RegionFactory* factory) { m_regionFactory = factory; }
    CRegion* AddRegion(RegionRecord& record, CRegion* parent);
    bool DeleteRegion(CRegion* region);
    CRegion* GetRegion(int id) const;
    CRegion* GetRootRegion() const { return m_rootRegion; }
    QString MakeDefaultRegionName();

private:
    CDeviceManager();
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    bool LoadRegions();
    bool LoadDevices();
    void SortRegions();
    void DestroyDevice(CDevice* device);
    // Deletes every device, region and prototype.
    void DestroyAll();

    QHash<QString, DeviceModelEntry> m_models; // key: model name in lower case
    std::vector<const DeviceInfoRecord*> m_modelList;
    const RegionFactory* m_regionFactory = nullptr;
    std::map<int, CDevice*> m_devices;
    std::map<int, CRegion*> m_regions;
    CRegion* m_rootRegion = nullptr;
    std::map<QString, CDevice*> m_prototypes;
};
