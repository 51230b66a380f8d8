#pragma once

#include "app/device_record.h"
#include "platform/win/ole_datetime.h"

#include <QString>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CAlarmEventTable;
class CChannel;
class CDevice;
class CDeviceParamCache;
class CLocalRecordSearcher;
class CMediaStreamSource;
class CRecordSearcher;
class ITapeloFilePath;
struct DeviceModelOps;

// Device state word bits.
enum : uint32_t {
    kDeviceHasChannel = 0x1, // at least one channel the user may use; only such devices log in
    kDeviceOnline = 0x2,
    kDeviceStatusReported = 0x4,
};

// Device message kinds this model sends, and their masks.
enum : int {
    kDeviceMsgSettings = 1,
    kDeviceMsgChannel = 2,
    kDeviceMsgOnline = 3,
    kDeviceMsgChannelState = 4,
};
enum : uint32_t {
    kChangeName = 0x1,
    kChangeStreamType = 0x2,
    kChangeConnection = 0x4,
    kChangeCaps = 0x8,
};

// Receives every session event of one device; linked both ways with the device.
struct DeviceEventListener {
    using Callback = void (*)(CDevice* device, int event, void* data, void* user);
    CDevice* device = nullptr;
    void* user = nullptr;
    Callback callback = nullptr;
};

// Receives the stream types a model offers: (stream type, stream value, name key).
class IDeclareSupportStreamType {
public:
    virtual void Declare(int streamType, int streamValue, const char* nameKey) = 0;

protected:
    ~IDeclareSupportStreamType() = default;
};

// One PTZ command: the program's command code, its speed code (0 to 4) and its parameter (a preset
// number, a position cell).
struct PtzCommand {
    int code = 0;
    int speed = 0;
    uint8_t parameter = 0;
};

// Storage kinds a device reports, also the bits of GetStorageInfo's kind masks.
enum : int {
    kStorageSdCard = 1,
    kStorageUsbDisk = 2,
    kStorageHardDisk = 4,
};

// One storage device of a device.
struct StorageInfo {
    int kind = 0;
    int id = -1; // -1 for a single unnumbered entry
    QString name;
    int abnormal = 0; // 0 normal
    uint32_t capacityMB = 0;
    uint32_t freeMB = 0;
};
// Receives each storage device with a running index from 0.
using StorageInfoCallback = void (*)(int index, const StorageInfo* info, void* user);

// Progress of a record download: (code, value, user). Codes: 0 percent, 1 bytes written for one frame
// (and before code 2 the difference to what the files hold, which may be negative), 2 finished,
// 3 cancelled, 4 failed, 5 failed in audio-only mode before any audio was written.
using RecordDownloadCallback = void (*)(int code, int value, void* user);
enum : int {
    kDownloadPercent = 0,
    kDownloadBytes = 1,
    kDownloadFinished = 2,
    kDownloadCancelled = 3,
    kDownloadFailed = 4,
    kDownloadNoAudio = 5,
};

// Localised name of a device type; "???" for any other type.
QString GetDeviceTypeName(int type);

// A device: its settings, its channels, its stream sources and the state it reports on the bus. The
// subclasses carry the session with the real device. UI thread only, except where a subclass says.
class CDevice {
public:
    CDevice(uint32_t capabilityFlags, const DeviceRecord& record, int* sessionSlot);
    virtual ~CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    virtual const DeviceModelOps* GetModelDescriptor() = 0;
    virtual void OnOffline1() {}
    virtual void OnOffline2() {}
    virtual void InitSourceFormat(CMediaStreamSource* source) = 0;
    virtual CMediaStreamSource* GetTalkSource() = 0;
    virtual CMediaStreamSource* GetListenSource(int channel) = 0;
    virtual bool PtzControl(int channel, const PtzCommand* command, int flag) = 0;
    virtual bool RestoreImageDefaults(int channel) = 0;
    // The device's own picture operations, for devices without a parameter cache.
    virtual bool SetImageParam(int channel, int imageCode, int value) = 0;
    virtual bool GetImageParam(int channel, int index, int* value) = 0;
    virtual void GetImageParamRange(int index, int* minimum, int* maximum) = 0;
    virtual bool ManualSnapshot(int) { return true; }
    // Called when a source is found in the stream map or resumed after the device came back.
    virtual void ResumeSource(CMediaStreamSource*) {}
    virtual bool IsNetworkDevice() { return false; }
    virtual bool LockRecord(int channel, const COleDateTime& from, const COleDateTime& to, bool lock);
    // The device's answer to the key-frame request.
    virtual int ForceIFrame(int) { return 0; }
    // Reports the storage devices of the wanted and present kinds through the callback, before it
    // returns; false with the last-error text set when the device cannot tell.
    virtual bool GetStorageInfo(unsigned /*wanted*/, unsigned /*present*/, StorageInfoCallback, void*) {
        return false;
    }
    virtual void EnumStreamTypes(IDeclareSupportStreamType* declare) = 0;
    virtual bool Login() = 0;
    virtual void Logout() = 0;
    virtual CMediaStreamSource* CreateChannelSource(CChannel* channel) = 0;
    virtual bool OpenStream(CMediaStreamSource* source, int playMode, float speed,
                            const COleDateTime* start) = 0;
    virtual void CloseStream(CMediaStreamSource* source) = 0;
    virtual bool SeekStream(CMediaStreamSource* source, const COleDateTime& time) = 0;
    virtual bool SetStreamPlayMode(CMediaStreamSource* source, int mode) = 0;
    virtual bool SetStreamSpeed(CMediaStreamSource* source, float speed) = 0;
    // The program's record and event types and the device's codes; 0 where the device has none.
    virtual int ToDeviceRecordType(int) { return 0; }
    virtual int FromDeviceRecordType(int) { return 0; }
    virtual int ToDeviceEventType(int) { return 0; }
    // Saves the recording of a device-playback source between from and to (local times) through the
    // target; progress goes to the callback on the UI thread. False with the last-error text set.
    virtual bool StartRecordDownload(CMediaStreamSource*, const COleDateTime&, const COleDateTime&,
                                     ITapeloFilePath*, bool, RecordDownloadCallback, void*) {
        return false;
    }
    virtual void StopRecordDownload() {}
    // The device-side record searcher of a channel; null for a device that cannot search.
    virtual CRecordSearcher* CreateRecordSearcher(CChannel*) { return nullptr; }

    int GetDeviceId() const { return m_deviceId; }
    void SetDeviceId(int id) { m_deviceId = id; }
    uint32_t GetCapabilityFlags() const { return m_capabilityFlags; }
    uint32_t GetStateWord() const { return m_stateWord; }
    bool IsOnline() const { return m_stateWord & kDeviceOnline; }
    int GetStatusCode() const { return m_statusCode; }
    const DeviceInfoRecord& GetInfo() const { return m_info; }
    int GetDeviceType() const { return m_info.deviceType; }
    int GetChannelCount() const { return int(m_channels.size()); }
    CChannel* GetChannel(int index) const;
    QString GetName() const { return m_info.name; }
    QString GetModelName() const { return m_info.model; }
    QString GetAddress(int* kind) const;
    QString GetDisplayAddress() const { return m_displayAddress; }
    void SetDisplayAddress(const QString& address) { m_displayAddress = address; }
    CDeviceParamCache* GetParamCache() const { return m_paramCache; }
    CAlarmEventTable* GetAlarmTable() const { return m_alarmTable.get(); }
    int* GetSessionSlot() const { return m_sessionSlot; }
    DeviceEventListener* GetEventListener() const { return m_listener; }

    // IPv4 address in network order: address text, first address of a domain, 0 for a serial number
    // and for text that is not an address.
    uint32_t ResolveIPv4() const;

    CMediaStreamSource* FindStreamSource(int channelNo, int streamValue);
    CMediaStreamSource* GetFirstChannelStream();
    // The only way sources reach the device stream.
    bool OpenSourceStream(CMediaStreamSource* source, int playMode, float speed, const COleDateTime* start);
    void CloseSourceStream(CMediaStreamSource* source);

    void SuspendAllSources();
    void ResumeAllSources();
    void SetOnline(bool online);
    void SetStatusCode(int code);
    bool UpdateInfo(const DeviceInfoRecord& info);
    void SetEventListener(DeviceEventListener* listener);

protected:
    // Completes construction; the subclass constructor calls it.
    void CreateChannels(CDeviceParamCache* cache, const DeviceRecord& record);
    // Sends a device message of this device.
    void SendDeviceMessage(int kind, CChannel* channel, uint32_t changeMask, uint32_t stateMask);
    void SetStateWord(uint32_t word) { m_stateWord = word; }
    // Passes a session event on to the linked listener.
    void NotifyListener(int event, void* data);

private:
    friend class CChannel;

    int m_deviceId;
    uint32_t m_capabilityFlags;
    uint32_t m_stateWord = 0;
    int m_statusCode = 0;
    DeviceInfoRecord m_info;
    std::vector<std::unique_ptr<CChannel>> m_channels;
    std::vector<std::unique_ptr<CRecordSearcher>> m_remoteSearchers; // one per channel, maybe null
    std::vector<std::unique_ptr<CLocalRecordSearcher>> m_localSearchers;
    std::map<std::pair<int, int>, CMediaStreamSource*> m_streamMap; // one counted reference each
    std::list<CMediaStreamSource*> m_playbackSources;               // one counted reference each
    std::unique_ptr<CAlarmEventTable> m_alarmTable;
    CDeviceParamCache* m_paramCache = nullptr;
    int* m_sessionSlot;
    DeviceEventListener* m_listener = nullptr;
    QString m_displayAddress;
};
