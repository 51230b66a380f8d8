#pragma once

#include "app/async_event.h"
#include "app/sync_objects.h"
#include "media/devices/device.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class CCorvia20ParamCache;
class CCorvia20RecordDownload;
class CIPCParamCache;
class CNvrParamCache;

// Login states of the session's login record.
enum : int {
    kLoginOk = 0,
};

// A network device over one Corvia SDK session. Session events arrive on SDK threads, are copied
// and posted to the UI thread, where every state change happens; stream frames are handed to their
// sources on the SDK threads.
class CCorvia20Device : public CDevice, public CAsyncEventCallerProxy<CCorvia20Device> {
public:
    // Audio frames kept for live video that arrives without audio of its own; older ones are dropped.
    static constexpr size_t kMaxPendingAudio = 32;

    explicit CCorvia20Device(const DeviceRecord& record);
    ~CCorvia20Device() override;

    static CDevice* Create(const DeviceRecord& record);
    static void Destroy(CDevice* device);
    static const DeviceModelOps* GetModelOps();

    const DeviceModelOps* GetModelDescriptor() override { return GetModelOps(); }
    void InitSourceFormat(CMediaStreamSource* source) override;
    CMediaStreamSource* GetTalkSource() override { return m_talkSource; }
    CMediaStreamSource* GetListenSource(int channel) override;
    void ResumeSource(CMediaStreamSource* source) override;
    bool IsNetworkDevice() override { return true; }
    int ForceIFrame(int channel) override;
    bool PtzControl(int channel, const PtzCommand* command, int flag) override;
    bool RestoreImageDefaults(int channel) override;
    bool SetImageParam(int, int, int) override { return false; }
    bool GetImageParam(int, int, int*) override { return false; }
    void GetImageParamRange(int, int*, int*) override {}
    bool ManualSnapshot(int channel) override;
    bool LockRecord(int channel, const COleDateTime& from, const COleDateTime& to, bool lock) override;
    bool GetStorageInfo(unsigned wanted, unsigned present, StorageInfoCallback callback, void* user) override;
    void EnumStreamTypes(IDeclareSupportStreamType* declare) override;
    bool Login() override;
    void Logout() override;
    CMediaStreamSource* CreateChannelSource(CChannel* channel) override;
    bool OpenStream(CMediaStreamSource* source, int playMode, float speed,
                    const COleDateTime* start) override;
    void CloseStream(CMediaStreamSource* source) override;
    bool SeekStream(CMediaStreamSource* source, const COleDateTime& time) override;
    bool SetStreamPlayMode(CMediaStreamSource* source, int mode) override;
    bool SetStreamSpeed(CMediaStreamSource* source, float speed) override;
    int ToDeviceRecordType(int type) override;
    int FromDeviceRecordType(int type) override;
    int ToDeviceEventType(int type) override;
    // One download per device: a second start while one runs is refused.
    bool StartRecordDownload(CMediaStreamSource* source, const COleDateTime& from, const COleDateTime& to,
                             ITapeloFilePath* target, bool audioOnly, RecordDownloadCallback callback,
                             void* user) override;
    void StopRecordDownload() override;
    CRecordSearcher* CreateRecordSearcher(CChannel* channel) override;

    // True when the version text's last word is greater than minimum, and when the device does not
    // answer the version request.
    bool IsFirmwareLaterThan(const QString& minimum);
    // Sets the device clock to the local time and time zone; the SDK result.
    int SyncTimeWithLocal();
    // The day/night switching record (12 bytes) of one filter mode; the SDK result.
    int GetDayNightSwitchConfig(void* reply12, int filterMode);
    // Light-sensor and luminance readings (0..65535), or the negative SDK result.
    int GetAdcValue();
    int GetLuminance();

    int GetSession() const { return m_session; }
    int GetPrivilege() const { return m_privilege; }
    size_t GetPendingAudioCount();

    // SDK callbacks.
    static void OnSessionCallback(int session, void* user, int event, void* data);
    static int OnStreamData(int handle, int kind, uint8_t* frame, int length, int channel, int flags,
                            int reserved, void* user);
    static void SendTalkAudio(CDevice* device, CMediaStreamSource* source, const void* data, int length);

    // UI thread: a posted session event.
    void OnSessionEvent(int event, int value, const void* payload, unsigned length);
    void OnLoginState(const uint8_t* record);
    void HandleAlarm(const uint8_t* record);

    // Index of a standard-time bias (minutes west of UTC) in the devices' time-zone table; -1 when
    // the table lacks it.
    static int TimeZoneIndex(int biasMinutes);

private:
    bool GetStorageOfIPCamera(StorageInfoCallback callback, void* user);
    bool GetStorageOfRecorder(unsigned wanted, unsigned present, StorageInfoCallback callback, void* user);
    int GetSensorReading(int command, const char* failure, int shift);
    void HandleStreamData(CMediaStreamSource* source, uint8_t* frame, int length);
    bool WalkPlaySpeed(CMediaStreamSource* source, int targetMode, float targetSpeed);
    void ReopenAudioSource(CMediaStreamSource* source);

    int m_session = 0;
    int m_privilege = 2;
    kvt::CCriticalSection m_pendingLock;
    std::deque<std::vector<uint8_t>> m_pendingAudio;
    std::unique_ptr<CCorvia20ParamCache> m_corviaCache;
    std::unique_ptr<CIPCParamCache> m_ipcCache;
    std::unique_ptr<CNvrParamCache> m_nvrCache;
    CMediaStreamSource* m_talkSource = nullptr;
    std::vector<CMediaStreamSource*> m_listenSources;
    std::map<int, CMediaStreamSource*> m_playbackMap;
    std::unique_ptr<CCorvia20RecordDownload> m_download;
};
