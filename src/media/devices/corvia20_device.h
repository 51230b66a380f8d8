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
    void ForceIFrame(int channel) override;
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

private:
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
};
