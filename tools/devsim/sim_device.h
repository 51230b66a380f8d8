// One simulated device: its message and stream ports on its own loopback address, a LAN search
// responder, accounts and rights, a clock and time zone, state records, recordings, live media and
// injectable results for failure tests.
#pragma once

#include "platform/corvia/corvia.h"
#include "platform/corvia/messages.h"
#include "platform/corvia/secure_channel.h"
#include "tools/devsim/devsim_config.h"
#include "tools/devsim/sim_state_store.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

// Injected result that closes the connection instead of answering.
constexpr int kInjectDrop = INT_MIN;

struct DevSimPlayback {
    int channel = 0;
    bool play = true; // false: download
    int mode = 0;     // 0 playing, 1 stepping forward, 2 stepping backward, 3 paused
    float speed = 1.0f;
    int64_t positionMs = 0; // device wall clock
    int framesSent = 0;
};

// A live or audio stream request as the client sent it.
struct DevSimStreamRequest {
    int kind = 0;
    int stream = 0;
    int channel = 0;
};

// A parameter request as the client sent it: a state command or a parameter record call.
struct DevSimParamRequest {
    corvia::MsgType type{};      // GetState, SetState or Record
    int command = 0;             // the state command, or the record function
    bool set = false;            // a record call that writes
    int selector = 0;            // a record read's selector
    std::vector<uint8_t> input;  // a state read's input
    std::vector<uint8_t> record; // the record written, or a state read's preset reply
};

class CSimDevice {
public:
    explicit CSimDevice(DevSimDeviceConfig config);
    ~CSimDevice();
    CSimDevice(const CSimDevice&) = delete;
    CSimDevice& operator=(const CSimDevice&) = delete;

    bool Start(std::string* error);
    void Stop();

    const DevSimDeviceConfig& Config() const { return m_config; }
    uint16_t MessagePort() const { return m_messagePort; }
    uint16_t StreamPort() const { return m_streamPort; }
    uint16_t SearchPort() const { return m_searchPort; }
    uint32_t Ipv4() const { return m_ipv4; } // network order

    // command -1 matches every command of that message type. -209 leaves the request unanswered.
    void InjectResult(corvia::MsgType type, int command, int result);
    void ClearInjections();
    void DropConnections();
    void RaiseAlarm(int code, int index, const std::string& text);
    // The channel's video goes (lost) or comes back: raises the video-lost alarm or its end, and
    // changes the channel's state (SetChannelVideo).
    void SetVideoLost(int channel, bool lost);
    // Sends this channel-state report as it stands (a test's own report, of any length).
    void SendChannelStates(const std::vector<int>& states);
    // A channel's video comes or goes. An NVR reports its channels' states to every client when one
    // changes, as it does after each login; other devices keep the state to themselves.
    void SetChannelVideo(int channel, bool present);
    void SendEvent(int event, int value);
    void SendProgress(float value);
    // The value the device sends with the next results of this event (format 8, upgrade 6,
    // configuration update 20) instead of its own; cleared with ClearInjections.
    void InjectEventResult(int event, int value);
    // Restart: every session drops, and logins are refused for the configured time.
    void Restart();
    bool IsRestarting() const;

    std::vector<uint8_t> TalkAudio();
    std::vector<std::vector<uint8_t>> PtzLog();
    std::vector<DevSimPlayback> Playbacks();
    int KeyFrameRequests(int channel);
    // Live video frames sent on the channel's streams so far.
    int LiveFramesSent(int channel);
    // The main live stream of the channel goes on at this picture size from its next frame, which is a
    // key frame; 0 x 0 returns to the configured size.
    void SetLivePictureSize(int channel, int width, int height);
    std::vector<DevSimStreamRequest> StreamRequests();
    // The record-search requests received, in order.
    std::vector<CORVIA_RECORD_SEARCH> RecordSearches();
    // The parameter requests received while logging is on (it starts off), in order.
    void LogParamRequests(bool on);
    std::vector<DevSimParamRequest> ParamRequests();
    int ControlSessions();
    std::vector<DevSimAccount> Accounts();
    // The last firmware image and configuration file received whole.
    std::vector<uint8_t> Firmware();
    std::vector<uint8_t> ConfigFile();
    int ZoneIndex() const;
    // The last clock record a client set, empty before.
    std::vector<uint8_t> LastTimeRecord();
    CSimStateStore& Store() { return m_store; }

private:
    struct CConnection;
    struct CPlayState;
    void AcceptLoop();
    // Raises the configured scheduled events (motion, alarm inputs, video loss) until the device stops.
    void RunEventSchedule();
    // Joins the threads of ended connections and ends handshakes past their time; returns how long
    // the accept loop may wait before the next handshake runs out.
    int ReapConnections();
    void AnswerSearch();
    void Serve(const std::shared_ptr<CConnection>& c);
    void ServeControl(CConnection& c);
    void ServeStream(CConnection& c);
    void ServeLive(CConnection& c, int kind, int stream, int channel);
    void ServePlayFile(CConnection& c, std::span<const uint8_t> request, bool play);
    int HandlePlayControl(CPlayState& p, int command, uint32_t seekTime);
    int ChangeUser(const CConnection& c, int op, std::span<const uint8_t> record);
    // Format with progress and result events to the session that asked; false when it failed.
    bool RunFormat(CConnection& c, bool percentEvents);
    // The device's own result of an event, or the injected one.
    int EventResult(int event, int own);
    // Sleeps up to ms, in slices, unless the device stops.
    void Pause(int ms);
    // Sends the records of one answer in batches; false when the connection failed.
    bool SendBatches(CConnection& c, uint32_t id, uint32_t recordSize, const std::vector<uint8_t>& records);
    // Sends the NVR's channel-state report to one client, or to every client; false when the client's
    // connection failed. Called with m_channelStateMutex held, so that reports go out in order.
    bool ReportChannelStates(CConnection* c);
    bool Injected(corvia::MsgType type, int command, int* result);
    void LogParamRequest(const corvia::CDecodedMessage& m);
    int Reply(CConnection& c, uint32_t id, int result, std::span<const uint8_t> data = {});
    void Broadcast(const std::vector<uint8_t>& message);
    bool SendFrame(CConnection& c, const std::vector<uint8_t>& frame);
    // Waits for the next tick or an incoming message; false when the connection ended.
    bool Pump(CConnection& c, int waitMs,
              const std::function<bool(const corvia::CDecodedMessage&)>& onMessage);

    int64_t UtcNowMs() const;
    int64_t LocalNowMs() const { return UtcNowMs() - int64_t{m_biasMinutes} * 60000; }
    uint64_t FrameTime(int64_t localMs) const;
    // The size of the stream a whole download of the recording sends (frames with their headers),
    // listed for recordings whose size the configuration does not give.
    uint32_t StreamSizeKiB(const DevSimRecording& r) const;

    const DevSimDeviceConfig m_config;
    CSimStateStore m_store;
    uint32_t m_ipv4 = 0;
    uint16_t m_messagePort = 0;
    uint16_t m_streamPort = 0;
    uint16_t m_searchPort = 0;
    int m_listenMessage = -1;
    int m_listenStream = -1;
    int m_udp = -1;
    int m_wake = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::thread m_scheduleThread;
    std::mutex m_scheduleMutex;
    std::condition_variable m_scheduleWake; // Stop wakes the schedule

    std::atomic<int> m_biasMinutes{0};
    std::vector<std::atomic<int>> m_keyRequests;   // per channel, sized at construction
    std::vector<std::atomic<uint32_t>> m_liveSize; // per channel: width << 16 | height, 0 configured
    std::vector<std::atomic<int>> m_liveFrames;    // per channel
    std::atomic<int64_t> m_clockOffsetMs{0};
    std::atomic<int64_t> m_restartUntilMs{0};

    // Guards the channels' states (1 video, 0 none) and keeps their reports in order; taken before a
    // client's event mutex, which is taken before m_mutex.
    std::mutex m_channelStateMutex;
    std::vector<int> m_channelStates;

    std::mutex m_mutex;
    std::vector<std::shared_ptr<CConnection>> m_connections;
    std::map<std::pair<int, int>, int> m_injections;
    std::map<int, int> m_eventResults;
    std::vector<uint8_t> m_talk;
    std::vector<std::vector<uint8_t>> m_ptz;
    std::vector<DevSimStreamRequest> m_streamRequests;
    std::vector<CORVIA_RECORD_SEARCH> m_recordSearches;
    bool m_logParams = false;
    std::vector<DevSimParamRequest> m_paramRequests;
    std::vector<DevSimAccount> m_accounts;               // the configured ones, changed by the user calls
    std::vector<std::pair<uint32_t, std::string>> m_log; // device wall-clock time, text
    std::vector<uint8_t> m_firmware;
    std::vector<uint8_t> m_configFile;
    std::vector<uint8_t> m_lastTime;
};

} // namespace devsim
