// One device session of the library: connects and logs in on its own thread, raises session events,
// reconnects after a loss, and carries the synchronous control calls.
#pragma once

#include "platform/corvia/corvia.h"
#include "platform/corvia/messages.h"
#include "platform/corvia/secure_channel.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvia {

// Library-wide time-out of every blocking call (milliseconds).
int NetworkTimeoutMs();
void SetNetworkTimeoutMs(int ms);

struct CCallResult {
    int32_t result = 0;
    std::vector<uint8_t> data;
    uint32_t recordSize = 0;
    std::vector<std::vector<uint8_t>> batches; // records of search calls, in arrival order
};

class CClientSession : public std::enable_shared_from_this<CClientSession> {
public:
    CClientSession(int handle, std::string account, std::string password, uint16_t messagePort,
                   uint16_t streamPort, CORVIA_SessionCallback callback, void* user);
    ~CClientSession();

    int Handle() const { return m_handle; }
    void Start();
    // Returns once no session callback runs and none will follow.
    void Stop();
    void SetAddress(uint32_t ipv4, uint16_t port);

    // Sends one control request and waits for its reply (time-out -209).
    int Call(CWireWriter& message, uint32_t id, CCallResult& result);
    uint32_t NextId() { return m_nextId.fetch_add(1) + 1; }

    void RaiseEvent(int event, void* data);

    // Streams a file to the device on a worker thread (kind 0 firmware, 1 configuration) after the
    // device accepted the transfer; one transfer at a time.
    int StartUpload(uint8_t kind, std::vector<uint8_t> file);
    int CancelUpload();
    // Fetches the configuration file on a worker thread and writes it to path (event 9).
    int StartConfigDownload(std::string path);

    // For streams: wait until logged in (true) or until stop is set (false).
    bool WaitLoggedIn(const std::atomic<bool>& stop);
    void WakeWaiters() { m_cv.notify_all(); }
    bool IsLoggedIn();
    void StreamEndpoint(uint32_t* ipv4, uint16_t* port);
    const std::string& Account() const { return m_account; }
    const std::string& Password() const { return m_password; }

private:
    struct CPending {
        bool done = false;
        size_t bytes = 0;
        CCallResult result;
    };
    void Run();
    void ReadLoop(const std::shared_ptr<CSecureChannel>& channel);
    bool HandleMessage(const CDecodedMessage& m);
    void RaiseLogin(int state, int privilege);
    void WaitRetry(int ms);
    int SendOnly(CWireWriter& message);
    bool TransferRunning();
    void JoinTransfer();

    const int m_handle;
    const std::string m_account;
    std::string m_password;
    const uint16_t m_streamPort;
    const CORVIA_SessionCallback m_callback;
    void* const m_user;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopping = false;
    bool m_haveAddress = false;
    uint32_t m_ipv4 = 0;
    uint16_t m_messagePort;
    bool m_loggedIn = false;
    std::shared_ptr<CSecureChannel> m_channel;
    std::map<uint32_t, CPending> m_pending;
    std::atomic<uint32_t> m_nextId{0};

    std::mutex m_transferLock; // guards the worker thread object
    std::thread m_transfer;
    std::atomic<bool> m_transferActive{false};
    std::atomic<bool> m_cancelTransfer{false};

    std::recursive_mutex m_callbackLock;
    bool m_dead = false;
    std::thread m_thread;
};

} // namespace corvia
