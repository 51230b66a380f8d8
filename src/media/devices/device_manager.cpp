/*
 * Holds the device and region objects of the process, keeps them in step with the configuration
 * database, and turns model names into default records and creation functions. The built-in models
 * register before main; later lookups go from a model name to its entry, whose functions create,
 * complete and destroy devices. LoadAll reads regions, then devices, then sorts the regions;
 * LoginEnabledDevices is a separate call after it, and LogoutAllAndClear ends what was loaded.
 * Adding and deleting change the database before the maps, and announce themselves with bus
 * messages.
 */
#include "media/devices/device_manager.h"

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/message.h"
#include "app/message_receiver.h"
#include "app/user_manager.h"
#include "app/system_settings.h"
#include "media/devices/channel.h"
#include "media/devices/corvia20_device.h"
#include "media/devices/device.h"
#include "media/devices/region.h"
#include "media/players/sequence_tour_manager.h"
#include "ui/appearance_manager.h"

#include <algorithm>

const char kProgramVersionText[] = "V1.7.5";

namespace {

CConfigDatabase& Db() {
    return CConfigDatabase::GetInstance();
}

// Puts a line of context in front of the last-error text.
void PrependError(const QString& line) {
    // The newest context ends up on top: when LoadDevices fails, its own error text stays and
    // LoadAll's line goes above it, separated by CR LF.
    GetLastErrorText() = line + QStringLiteral("\r\n") + GetLastErrorText();
}

void SendDeviceMessage(int kind, CDevice* device, void* sender) {
    SendBusMessage(CDeviceMessage(sender, kind, nullptr, device));
}

// Regions of the tree below region, children before their parents.
void CollectDepthFirst(CRegion* region, std::vector<CRegion*>& out) {
    for (CRegion* child : region->GetSubRegions())
        CollectDepthFirst(child, out);
    // Appending after the recursion gives the order: a region A with children B and C yields B, C,
    // A. DeleteRegion relies on it to remove children before their parent.
    out.push_back(region);
}

// The deployment's default device passwords; nothing is built in. Recorders of the KVX7731 model
// ship with a password of their own.
QString DefaultPassword(const char* key) {
    return CSystemSettings::GetInstance().GetSystemValue(QLatin1String(key), VARIANT(QString())).bstrVal;
}

// One row per built-in model, filled by position, so the field order here must match the rows of
// kModels. The KVX7731 row, for example, reads as message port 5088, no alarm inputs or outputs,
// 12 channels, modelWord 5, featureMask 11, sdkModelCode 10 and capabilityFlags 8.
struct ModelRow {
    const char* model;
    int deviceType;
    uint16_t messagePort;
    int alarmInputs, alarmOutputs;
    int channels;
    int modelWord;
    int featureMask;
    int sdkModelCode;
    int capabilityFlags;
    const char* passwordKey;
};

// The built-in models: "IPC" first, the model every unknown name falls back to.
constexpr ModelRow kModels[] = {
    {"IPC", kDeviceIPCamera, 8088, 1, 1, 1, 2, 11, 11, 2, "DefaultDevicePassword"},
    {"ZR500", kDeviceIPCamera, 5088, 1, 1, 1, 2, 11, 3, 2, "DefaultDevicePassword"},
    {"ZR600", kDeviceIPCamera, 5088, 1, 1, 1, 2, 11, 4, 2, "DefaultDevicePassword"},
    {"QT500", kDeviceIPCamera, 5088, 1, 1, 1, 2, 11, 5, 6, "DefaultDevicePassword"},
    {"QT600", kDeviceIPCamera, 5088, 1, 1, 1, 2, 11, 6, 6, "DefaultDevicePassword"},
    {"KVX7731", kDeviceNVR, 5088, 0, 0, 12, 5, 11, 10, 8, "DefaultRecorderPassword"},
    {"42*42", kDeviceIPCamera, 5088, 1, 1, 1, 2, 27, 11, 2, "DefaultDevicePassword"},
};

// Expands a row into a full record; what is not in the row is the same for every built-in model.
// The name stays unset here, because GetModelDefaults makes a new one for each request.
DeviceInfoRecord ModelDefaults(const ModelRow& row) {
    DeviceInfoRecord record;
    record.model = QLatin1String(row.model);
    record.deviceType = row.deviceType;
    record.addressKind = kAddressIPv4;
    record.messagePort = row.messagePort;
    record.streamPort = 8090;
    record.auxPort = 0;
    record.alarmInputCount = row.alarmInputs;
    record.alarmOutputCount = row.alarmOutputs;
    record.account = QStringLiteral("super");
    // Read once, while the models register: a later change of the setting does not reach these
    // records.
    record.password = DefaultPassword(row.passwordKey);
    record.channelCount = row.channels;
    record.modelWord = row.modelWord;
    record.featureMask = row.featureMask;
    record.recordTypes = kDeviceRecordTypes;
    record.eventTypes = kDeviceEventTypes;
    record.codePage = 65001;
    record.sdkModelCode = row.sdkModelCode;
    record.capabilityFlags = row.capabilityFlags;
    return record;
}

// The built-in models, registered before main.
[[maybe_unused]] const bool g_modelsRegistered = [] {
    // The registry keeps pointers to these records, so they are static and outlive the lambda.
    static std::vector<DeviceInfoRecord> records;
    // Reserving the full count up front keeps push_back from reallocating, which would leave the
    // addresses already registered dangling.
    records.reserve(std::size(kModels));
    for (const ModelRow& row : kModels) {
        records.push_back(ModelDefaults(row));
        CDeviceManager::GetInstance().RegisterDeviceModel(&records.back(), CCorvia20Device::GetModelOps());
    }
    return true;
}();

} // namespace

// Built on the first call and shared afterwards. This record is not among the registered built-in
// models, so callers get it here and not through FindDeviceModel, which would answer with the
// "IPC" entry.
const DeviceInfoRecord& LocalRecordDeviceInfo() {
    static const DeviceInfoRecord info = [] {
        DeviceInfoRecord record;
        record.model = QStringLiteral("Local_rec_file_device");
        record.deviceType = kDeviceLocalRecord;
        return record;
    }();
    return info;
}

// Created on first use, which is the model registration before main, so the constructor must not
// depend on anything set up in main.
CDeviceManager& CDeviceManager::GetInstance() {
    static CDeviceManager instance;
    return instance;
}

// CRegion's own factory is the default. Regions are destroyed through whichever factory is set at
// that time, so SetRegionFactory belongs before the first region is created.
CDeviceManager::CDeviceManager() : m_regionFactory(&CRegion::kFactory) {}

CDeviceManager::~CDeviceManager() {
    // Destroyed after main, when the libraries a device's end calls into may have gone already:
    // devices and prototypes a program left loaded (it ends them itself, through LogoutAllAndClear)
    // stay with the process. The regions are plain memory.
    for (auto& [id, region] : m_regions)
        m_regionFactory->destroy(region);
}

// Devices go first, then regions, then prototypes. The model registry stays filled, because
// DestroyDevice looks up each model's destroy function in it and because models register only once
// per run.
void CDeviceManager::DestroyAll() {
    for (auto& [id, device] : m_devices)
        DestroyDevice(device);
    m_devices.clear();
    for (auto& [id, region] : m_regions)
        m_regionFactory->destroy(region);
    m_regions.clear();
    m_rootRegion = nullptr;
    for (auto& [name, prototype] : m_prototypes)
        DestroyDevice(prototype);
    m_prototypes.clear();
}

// Stores both pointers without copying, so the record and the operations must live as long as the
// manager. Registering a name again, even in other case, replaces the entry in the hash but adds a
// second list item, and the name then leads to the newer index.
void CDeviceManager::RegisterDeviceModel(const DeviceInfoRecord* defaults, const DeviceModelOps* ops) {
    const int index = static_cast<int>(m_modelList.size());
    m_modelList.push_back(defaults);
    m_models.insert(defaults->model.toLower(), DeviceModelEntry{index, defaults, ops});
}

const QString* CDeviceManager::GetModelName(int index) const {
    if (index < 0 || index >= static_cast<int>(m_modelList.size()))
        return nullptr;
    return &m_modelList[index]->model;
}

// Unlike FindDeviceModel this does not fall back to "IPC": an unknown name gives the list size,
// one past the last index. With only the seven built-in models that is 7, for which GetModelName
// returns null.
int CDeviceManager::GetModelIndex(const QString& name) const {
    const auto it = m_models.constFind(name.toLower());
    return it == m_models.constEnd() ? static_cast<int>(m_modelList.size()) : it->index;
}

// Null comes back only when "ipc" itself is not registered, and only then is the error text set.
// The pointer leads into the hash, so do not keep it across a RegisterDeviceModel call.
const DeviceModelEntry* CDeviceManager::FindDeviceModel(const QString& name) const {
    auto it = m_models.constFind(name.toLower());
    if (it == m_models.constEnd())
        it = m_models.constFind(QStringLiteral("ipc"));
    if (it == m_models.constEnd()) {
        GetLastErrorText() = QStringLiteral("Unknown device model %1!").arg(name);
        return nullptr;
    }
    return &it.value();
}

bool CDeviceManager::GetModelDefaults(const QString& name, DeviceInfoRecord& out) {
    const DeviceModelEntry* entry = FindDeviceModel(name);
    if (entry == nullptr)
        return false;
    // A copy, so the name set next does not end up in the registered defaults that all devices of
    // the model share.
    out = *entry->defaults;
    out.name = MakeDefaultDeviceName(out.deviceType);
    return true;
}

// Null ops means that the model named in the record decides. A model without a channelDefaults
// function leaves the channels as they are, which is not an error.
void CDeviceManager::ApplyChannelDefaults(DeviceRecord& record, const DeviceModelOps* ops) {
    if (ops == nullptr) {
        const DeviceModelEntry* entry = FindDeviceModel(record.info.model);
        ops = entry != nullptr ? entry->ops : nullptr;
    }
    if (ops == nullptr || ops->channelDefaults == nullptr)
        return;
    for (size_t i = 0; i < record.channels.size(); ++i)
        ops->channelDefaults(record.info, static_cast<int>(i), record.channels[i]);
}

// Made on first request and cached until DestroyAll. The cache key is the name exactly as given,
// so "IPC" and "ipc" get separate prototypes, and an unknown name caches an "IPC" device under its
// own spelling. Failures are not cached.
CDevice* CDeviceManager::GetModelPrototype(const QString& name) {
    const auto it = m_prototypes.find(name);
    if (it != m_prototypes.end())
        return it->second;
    DeviceInfoRecord defaults;
    if (!GetModelDefaults(name, defaults))
        return nullptr;
    CDevice* prototype = CreateDeviceFromRecord(defaults);
    if (prototype != nullptr)
        m_prototypes[name] = prototype;
    return prototype;
}

// The result is not entered in m_devices, so the caller must keep track of it, as
// GetModelPrototype does in its cache.
CDevice* CDeviceManager::CreateDeviceFromRecord(const DeviceInfoRecord& info) {
    const DeviceModelEntry* entry = FindDeviceModel(info.model);
    if (entry == nullptr)
        return nullptr;
    DeviceRecord record = DeviceRecord::DeviceRecordWithDefaultChannels(info);
    // Must run before the permits are cleared below, or a model's channel defaults could set them
    // again.
    ApplyChannelDefaults(record, entry->ops);
    // No permit on any channel keeps the device's state word at 0: it never logs in.
    for (ChannelInfoRecord& channel : record.channels)
        channel.operatePermit = 0;
    return entry->ops->create(record);
}

QString CDeviceManager::MakeDefaultDeviceName(int deviceType) {
    static const char* const kTypeWords[] = {"IP Camera", "DVS", "DVR", "NVR"};
    // The type serves as an index into the four words, so this check keeps the subtraction below
    // within 0 to 3. It also relies on the device type constants from IP camera to NVR being
    // consecutive.
    if (deviceType < kDeviceIPCamera || deviceType > kDeviceNVR)
        return QString(QLatin1String(""));
    // With 3 as the next serial number, an IP camera is named "IP Camera3". The result is cut to
    // 99 characters.
    const QString name = QLatin1String(kTypeWords[deviceType - kDeviceIPCamera]) +
                         QString::number(Db().GetNextDeviceSerialNo(deviceType));
    return name.left(99);
}

// Stores the record, creates the device from it, lists it and logs it in. The channels must
// already be complete, since no defaults are applied here. On success record.deviceId holds the id
// the device is listed under.
CDevice* CDeviceManager::AddDevice(DeviceRecord& record, const DeviceModelOps* ops) {
    if (ops == nullptr) {
        const DeviceModelEntry* entry = FindDeviceModel(record.info.model);
        if (entry == nullptr)
            return nullptr;
        ops = entry->ops;
    }
    CDevice* device = nullptr;
    {
        // The rows stay only with a device made from them: one that cannot be created must not
        // appear at the next start.
        CConfigDatabase::CTransaction transaction(Db());
        if (!transaction.IsOpen() || !Db().InsertDevice(record))
            return nullptr;
        // Created inside the transaction, after the insert, so that a failure here can still leave
        // the rows uncommitted.
        device = ops->create(record);
        if (device == nullptr) {
            GetLastErrorText() = QStringLiteral("Cannot create a device of model %1!").arg(record.info.model);
            record.deviceId = 0;
            return nullptr;
        }
        // The device already exists but is not listed yet, so a failed commit has to destroy it
        // here. The id is reset so that the caller's record does not name a row that was never
        // committed.
        if (!transaction.Commit()) {
            if (ops->destroy != nullptr)
                ops->destroy(device);
            else
                delete device;
            record.deviceId = 0;
            return nullptr;
        }
    }
    // Listed before the message goes out, so a receiver can already find the device by its id.
    // Login comes last, after receivers have heard of the device.
    m_devices[record.deviceId] = device;
    SendDeviceMessage(CDeviceMessage::kDeviceAdded, device, this);
    device->Login();
    return device;
}

// Differs from CreateDeviceFromRecord in that the channels keep the permits they got from the
// defaults, and the device is stored, listed and logged in.
CDevice* CDeviceManager::AddDeviceWithModelDefaults(const DeviceInfoRecord& info) {
    const DeviceModelEntry* entry = FindDeviceModel(info.model);
    if (entry == nullptr)
        return nullptr;
    DeviceRecord record = DeviceRecord::DeviceRecordWithDefaultChannels(info);
    ApplyChannelDefaults(record, entry->ops);
    return AddDevice(record, entry->ops);
}

bool CDeviceManager::DeleteDevice(CDevice* device) {
    // The device must be listed under its id; a prototype or a null pointer is not something to
    // delete here.
    if (device == nullptr || m_devices.find(device->GetDeviceId()) == m_devices.end())
        return false;
    // The rows go first: if the database refuses, the device stays listed and nothing in memory
    // has changed.
    if (!Db().DeleteDevice(device->GetDeviceId()))
        return false;
    CSequenceTourManager::GetInstance().RemoveDeviceChannels(device);
    // The device's rows are gone with their region fields; leaving the regions only closes the
    // other channels' order gaps.
    for (int i = 0; i < device->GetChannelCount(); ++i) {
        device->GetChannel(i)->LeaveRegion(kLeaveRegionDeviceDeleted);
        device->GetChannel(i)->DetachFromEMap();
    }
    // Sent while the device is still listed and alive, so that receivers can query it and let go
    // of it. The erase below reads the id from the device and therefore has to precede
    // DestroyDevice.
    SendDeviceMessage(CDeviceMessage::kDeviceDeleting, device, nullptr);
    device->Logout();
    m_devices.erase(device->GetDeviceId());
    DestroyDevice(device);
    return true;
}

// Uses the model's own destroy function where there is one, since the device came from the same
// model's create function; plain delete is the fallback.
void CDeviceManager::DestroyDevice(CDevice* device) {
    const DeviceModelEntry* entry = FindDeviceModel(device->GetModelName());
    if (entry != nullptr && entry->ops->destroy != nullptr)
        entry->ops->destroy(device);
    else
        delete device;
}

CDevice* CDeviceManager::GetDevice(int id) const {
    const auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : it->second;
}

// Returns the current device and moves the iterator on. As the iterator is already past the
// returned device, that device may be deleted without breaking the loop; deleting the one after it
// would invalidate the iterator.
CDevice* CDeviceManager::GetNextDevice(DeviceIterator& it) const {
    if (it == m_devices.end())
        return nullptr;
    return (it++)->second;
}

// Only the device lookup is checked here; the channel index goes to the device as it is.
CChannel* CDeviceManager::GetChannel(int deviceId, int channelIndex) const {
    const CDevice* device = GetDevice(deviceId);
    return device != nullptr ? device->GetChannel(channelIndex) : nullptr;
}

// The comparison is exact, including case. The map is ordered by id, so among devices of the same
// name the one with the lowest id is returned.
CDevice* CDeviceManager::FindDeviceByName(const QString& name) const {
    for (const auto& [id, device] : m_devices) {
        if (device->GetName() == name)
            return device;
    }
    return nullptr;
}

// Kind and text must both match. The address is compared as text, so two spellings of one address
// count as different.
CDevice* CDeviceManager::FindDeviceByAddress(int addressKind, const QString& address) const {
    for (const auto& [id, device] : m_devices) {
        if (device->GetInfo().addressKind == addressKind && device->GetInfo().address == address)
            return device;
    }
    return nullptr;
}

bool CDeviceManager::LoadAll() {
    if (!LoadRegions()) {
        PrependError(AppText("ID_string_load_group_list_failed"));
        return false;
    }
    if (!LoadDevices()) {
        PrependError(AppText("ID_string_load_dev_list_failed"));
        return false;
    }
    // Sorting waits until both loads are done, because LoadRegions attaches subregions in order of
    // id, not in their stored order.
    SortRegions();
    return true;
}

bool CDeviceManager::LoadRegions() {
    std::vector<RegionRecord> records;
    if (!Db().ReadAllRegions(records))
        return false;
    for (const RegionRecord& record : records) {
        if (CRegion* region = m_regionFactory->create(record))
            m_regions[record.regionId] = region;
    }
    // Linking needs a second pass: a record may come before that of its parent, so all regions
    // have to be in the map first. Parent id 0 marks the root.
    for (auto& [id, region] : m_regions) {
        const int parentId = region->GetRecord().parentRegionId;
        if (parentId == 0) {
            m_rootRegion = region;
            continue;
        }
        // A region whose parent is missing stays outside the tree.
        const auto parent = m_regions.find(parentId);
        if (parent != m_regions.end() && parent->second->GetRegionId() == parentId)
            parent->second->AddSubRegion(region);
    }
    return true;
}

bool CDeviceManager::LoadDevices() {
    std::vector<DeviceRecord> records;
    const CUserInfo* user = CUserManager::GetInstance().GetCurrentUser();
    // An operator gets only the devices read for that user id; the other branch reads the full
    // list.
    const bool ok = user != nullptr && user->m_role == USER_ROLE_OPERATOR
                        ? Db().ReadDevicesForUser(records, user->m_userId)
                        : Db().ReadAllDevices(records);
    if (!ok)
        return false;
    const DeviceModelEntry* entry = nullptr;
    QString previousModel;
    for (size_t i = 0; i < records.size(); ++i) {
        DeviceRecord& record = records[i];
        // Looks the model up only when it changes from one record to the next. The test for i == 0
        // covers a first record with an empty model name, which would equal the initial
        // previousModel and leave entry null.
        if (i == 0 || record.info.model != previousModel) {
            previousModel = record.info.model;
            entry = FindDeviceModel(record.info.model);
            if (entry == nullptr)
                return false;
        }
        // Only the fields below come from the model. Name, address, ports, account and channels
        // keep the values read from the database.
        const DeviceInfoRecord& defaults = *entry->defaults;
        // The configuration class follows the model, as for a device added in this run: a fixed 2
        // would show a recorder the IP camera sheet after every restart.
        record.info.modelWord = defaults.modelWord;
        record.info.featureMask = defaults.featureMask;
        record.info.recordTypes = defaults.recordTypes;
        record.info.eventTypes = defaults.eventTypes;
        record.info.codePage = defaults.codePage;
        record.info.sdkModelCode = defaults.sdkModelCode;
        record.info.capabilityFlags = defaults.capabilityFlags;
        if (CDevice* device = entry->ops->create(record))
            m_devices[record.deviceId] = device;
    }
    return true;
}

void CDeviceManager::SortRegions() {
    for (auto& [id, region] : m_regions)
        region->SortLists();
}

void CDeviceManager::LoginEnabledDevices() {
    for (auto& [id, device] : m_devices) {
        // Devices without this state bit are skipped.
        if (device->GetStateWord() & kDeviceHasChannel)
            device->Login();
    }
}

// Logs out every device before the first one is destroyed.
void CDeviceManager::LogoutAllAndClear() {
    for (auto& [id, device] : m_devices)
        device->Logout();
    DestroyAll();
}

// Fills in the record's parent and, below a parent, its position, then stores it. A null parent
// asks for the root, of which there can be only one, so the call is refused when a root exists.
CRegion* CDeviceManager::AddRegion(RegionRecord& record, CRegion* parent) {
    if (parent != nullptr) {
        record.parentRegionId = parent->GetRegionId();
        // Positions count from 0, so the current number of subregions is the next free one: with
        // three present, the new region gets 3.
        record.orderInRegion = static_cast<int>(parent->GetSubRegions().size());
    } else if (m_rootRegion != nullptr) {
        GetLastErrorText() = QString(QLatin1String(""));
        return nullptr;
    } else {
        record.parentRegionId = 0;
    }
    if (!Db().InsertRegion(record))
        return nullptr;
    CRegion* region = m_regionFactory->create(record);
    if (region == nullptr)
        return nullptr;
    if (parent != nullptr)
        parent->AddSubRegion(region);
    else
        m_rootRegion = region;
    m_regions[record.regionId] = region;
    SendRegionMessage(CRegionMessage::kRegionAdded, region, parent, nullptr, 0);
    return region;
}

bool CDeviceManager::DeleteRegion(CRegion* region) {
    if (region == nullptr)
        return false;
    std::vector<CRegion*> tree;
    CollectDepthFirst(region, tree);
    CRegion* parent = region->GetParent();
    {
        // The whole tree goes, or none of it: rows first, memory after the commit.
        CConfigDatabase::CTransaction transaction(Db());
        if (!transaction.IsOpen())
            return false;
        // Positions after the deleted region start one higher than its own: for a region at 2, the
        // gap is closed from 3 on. The root has no siblings, so it skips this.
        if (parent != nullptr &&
            !Db().CloseRegionOrderGap(parent->GetRegionId(), region->GetRecord().orderInRegion + 1))
            return false;
        for (CRegion* r : tree) {
            if (!Db().DeleteRegion(r->GetRegionId()))
                return false;
        }
        if (!transaction.Commit())
            return false;
    }
    // Only the top of the deleted tree is detached, since the parent that remains refers to no
    // other region in it.
    if (parent != nullptr)
        parent->DetachSubRegion(region);
    if (region == m_rootRegion)
        m_rootRegion = nullptr;
    for (CRegion* r : tree) {
        // Walks a copy of the list, so the loop stays valid if clearing a channel's region fields
        // alters the region's own list. The channels themselves live on, without a region.
        for (CChannel* channel : std::vector<CChannel*>(r->GetChannels()))
            channel->SetRegionFields(0, nullptr);
        r->m_channels.clear();
        // Sent while the region is still in the map and alive. The erase after it needs the
        // region's id, so destroy comes last.
        SendRegionMessage(CRegionMessage::kRegionDeleted, r, nullptr, nullptr, 0);
        m_regions.erase(r->GetRegionId());
        m_regionFactory->destroy(r);
    }
    return true;
}

CRegion* CDeviceManager::GetRegion(int id) const {
    const auto it = m_regions.find(id);
    return it == m_regions.end() ? nullptr : it->second;
}

// Appends the next region id to a translated word and cuts the whole to 99 characters.
QString CDeviceManager::MakeDefaultRegionName() {
    return (AppText("ID_string_region_default_name") + QString::number(Db().GetNextRegionId())).left(99);
}
