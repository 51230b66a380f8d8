// One stream of a session: live video or audio, the duplex talk channel, or a recorded file played or
// downloaded. Each has its own connection and its own thread that delivers frames to the data callback.
#pragma once

#include "platform/corvia/client_session.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvia {

class CClientStream : public std::enable_shared_from_this<CClientStream> {
public:
    enum class Kind { Live, Duplex, PlayFile };

    CClientStream(int handle, std::shared_ptr<CClientSession> session, Kind kind,
                  std::vector<uint8_t> request, bool play, CORVIA_DataCallback callback, void* user);
    ~CClientStream();

    int Handle() const { return m_handle; }
    const std::shared_ptr<CClientSession>& Session() const { return m_session; }
    Kind GetKind() const { return m_kind; }

    // Opens the device side now when the session is logged in (returning the device's refusal), else
    // leaves that to the stream's thread; then starts the thread.
    int Start(bool openNow);
    // Returns once no data callback runs and none will follow.
    void Stop();
    int SendAudio(const void* data, int length);
    int PlayControl(const uint8_t* control12, const uint8_t* param12);

private:
    int Open();
    void Run();
    // False when the stream has ended for good.
    bool ReadLoop(const std::shared_ptr<CSecureChannel>& channel);
    int CallbackKind() const;

    const int m_handle;
    const std::shared_ptr<CClientSession> m_session;
    const Kind m_kind;
    const std::vector<uint8_t> m_request;
    const bool m_play;
    const CORVIA_DataCallback m_callback;
    void* const m_user;
    const int m_channel;

    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::shared_ptr<CSecureChannel> m_connection;
    uint32_t m_replyId = 0;
    bool m_replyDone = false;
    int m_replyResult = 0;
    std::thread m_thread;
};

} // namespace corvia
