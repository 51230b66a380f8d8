// A simulated device in the test process and a libcorvia session to it, with recorders for session
// events and stream frames that tests wait on.
#pragma once

#include "platform/corvia/corvia.h"
#include "platform/corvia/wire.h"
#include "tools/devsim/devsim_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvia_test {

constexpr auto kWait = std::chrono::seconds(20);

// Session events as the library raised them, payloads copied.
class CEventLog {
public:
    struct Event {
        int event;
        std::vector<uint8_t> payload;
        intptr_t value;
    };
    static void Callback(int, void* user, int event, void* data) {
        auto self = static_cast<CEventLog*>(user);
        Event e{event, {}, reinterpret_cast<intptr_t>(data)};
        size_t size = 0;
        if (event == CORVIA_EVENT_LOGIN)
            size = sizeof(CORVIA_LOGIN_RECORD);
        else if (event == CORVIA_EVENT_ALARM)
            size = sizeof(CORVIA_ALARM_RECORD);
        else if (event == CORVIA_EVENT_PROGRESS)
            size = sizeof(float);
        else if (event == CORVIA_EVENT_CHANNEL_STATE)
            size = 8 + 4 * static_cast<size_t>(*static_cast<int32_t*>(data));
        if (size)
            e.payload.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        std::lock_guard lock(self->m_mutex);
        self->m_events.push_back(std::move(e));
        self->m_cv.notify_all();
    }
    // Waits for the n-th (0-based) event of that code; false on time-out.
    bool WaitFor(int event, Event* out = nullptr, int nth = 0) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kWait, [&] {
            int seen = 0;
            for (const auto& e : m_events) {
                if (e.event == event && seen++ == nth) {
                    if (out)
                        *out = e;
                    return true;
                }
            }
            return false;
        });
    }
    int Count(int event) {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const auto& e : m_events)
            n += e.event == event;
        return n;
    }
    static int LoginState(const Event& e) {
        CORVIA_LOGIN_RECORD r;
        memcpy(&r, e.payload.data(), sizeof r);
        return r.state;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

// Frames of one stream.
class CFrameLog {
public:
    CFrameLog() = default;
    // A test that ends early (a failed assertion) must not leave its stream writing into a log that is
    // gone: stop whatever stream delivered here.
    ~CFrameLog() {
        int handle, kind;
        {
            std::lock_guard lock(m_mutex);
            handle = m_handle;
            kind = m_kind;
        }
        if (handle == 0)
            return;
        if (kind == CORVIA_DATA_LIVE) {
            CORVIA_StopStream(handle);
        } else if (kind == CORVIA_DATA_DUPLEX) {
            CORVIA_CloseDuplexAudio(handle);
        } else {
            CORVIA_PLAY_CONTROL stop{0, 0, CORVIA_PLAY_STOP};
            CORVIA_PlayFileControl(handle, &stop, nullptr);
        }
    }
    static int Callback(int handle, int kind, uint8_t* frame, int length, int, int, int, void* user) {
        auto self = static_cast<CFrameLog*>(user);
        std::lock_guard lock(self->m_mutex);
        self->m_handle = handle;
        self->m_kind = kind;
        self->m_frames.emplace_back(frame, frame + length);
        self->m_cv.notify_all();
        return 0;
    }
    bool WaitForCount(size_t n) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kWait, [&] { return m_frames.size() >= n; });
    }
    std::vector<std::vector<uint8_t>> Frames() {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }
    int Kind() {
        std::lock_guard lock(m_mutex);
        return m_kind;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::vector<uint8_t>> m_frames;
    int m_handle = 0;
    int m_kind = -1;
};

// Waits for a condition polled from another component, with a generous bound.
inline bool WaitUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class CorviaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A zone east of UTC without daylight saving: UTC+8, bias -480, zone index 8.
        setenv("TZ", "CST-8", 1);
        tzset();
        ASSERT_EQ(CORVIA_Initialize(), CORVIA_OK);
        CORVIA_SetNetworkTimeout(3000);
    }
    void TearDown() override {
        if (m_session > 0)
            CORVIA_DestroySession(m_session);
        CORVIA_Uninitialize();
        m_server.Stop();
    }

    static devsim::DevSimDeviceConfig DefaultConfig() {
        devsim::DevSimDeviceConfig c;
        c.searchPort = 0;
        c.zoneIndex = 8;
        c.accounts = {{"admin", "s3cret", 0, devsim::kAllRights}, {"viewer", "look", 2, devsim::kRightLive}};
        return c;
    }

    devsim::CSimDevice* StartDevice(const devsim::DevSimDeviceConfig& config) {
        std::string error;
        auto d = m_server.AddDevice(config, &error);
        EXPECT_NE(d, nullptr) << error;
        return d;
    }

    static CORVIA_ADDRESS AddressOf(const devsim::CSimDevice& d, uint16_t port = 0) {
        CORVIA_ADDRESS a{};
        a.family = 2;
        a.port = port ? port : d.MessagePort();
        a.ipv4 = d.Ipv4();
        return a;
    }

    // Creates a session and answers its address request; does not wait for the login.
    int Open(devsim::CSimDevice& d, const char* account, const char* password, uint16_t port = 0) {
        m_session = CORVIA_CreateSession(1, m_out, account, password, d.MessagePort(), d.StreamPort(), 0,
                                         &CEventLog::Callback, &m_events, 0);
        EXPECT_GT(m_session, 0);
        EXPECT_TRUE(m_events.WaitFor(CORVIA_EVENT_NEED_ADDRESS));
        CORVIA_ADDRESS a = AddressOf(d, port);
        EXPECT_EQ(CORVIA_UpdateDvsAddr(m_session, &a), CORVIA_OK);
        return m_session;
    }

    // Logs in as the administrator and waits for the login state 0.
    devsim::CSimDevice* LoggedIn(const devsim::DevSimDeviceConfig& config = DefaultConfig(),
                                 const char* account = "admin", const char* password = "s3cret") {
        auto d = StartDevice(config);
        if (!d)
            return nullptr;
        Open(*d, account, password);
        CEventLog::Event login;
        EXPECT_TRUE(m_events.WaitFor(CORVIA_EVENT_LOGIN, &login));
        EXPECT_EQ(CEventLog::LoginState(login), CORVIA_LOGIN_OK);
        return d;
    }

    // Device time of local calendar fields, as the program computes it.
    static uint32_t DeviceTime(int year, int month, int day, int hour, int minute, int second) {
        tm f{};
        f.tm_year = year - 1900;
        f.tm_mon = month - 1;
        f.tm_mday = day;
        f.tm_hour = hour;
        f.tm_min = minute;
        f.tm_sec = second;
        f.tm_isdst = 0;
        return static_cast<uint32_t>(mktime(&f));
    }

    devsim::CDevSimServer m_server;
    CEventLog m_events;
    uint8_t m_out[16] = {};
    int m_session = 0;
};

} // namespace corvia_test
