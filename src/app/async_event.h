#pragma once
// Events from worker threads to objects on the UI thread. A receiver registers under an id that is
// never reused; a worker posts an event for that id, which is copied into a packet and posted to
// the main window; the UI thread then calls the receiver, or drops the event when the id has gone.

#include "app/sync_objects.h"
#include "platform/win/message.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

class CAsyncEventRegistry;

class CAsyncEventCaller {
public:
    // A member function of the owner, held as one of this base.
    using Handler = void (CAsyncEventCaller::*)(int a, int b, const void* payload, unsigned length);

    CAsyncEventCaller() = default;
    CAsyncEventCaller(const CAsyncEventCaller&) = delete;
    CAsyncEventCaller& operator=(const CAsyncEventCaller&) = delete;
    virtual ~CAsyncEventCaller();

    // UI thread. Takes an id from the calling thread's context; a second call keeps the first id.
    void Register();
    // UI thread. Events still queued for this id are dropped when they arrive.
    void Unregister();
    // Any thread. Nothing happens while not registered. The owner stops every thread that posts
    // before it unregisters.
    void PostEvent(Handler handler, int a, int b, const void* payload, unsigned length);

    unsigned GetAsyncEventId() const { return m_id; }
    bool IsRegistered() const { return m_registered != 0; }

    virtual void OnAsyncEvent(Handler handler, int a, int b, const void* payload, unsigned length) = 0;

private:
    friend class CAsyncEventRegistry;
    unsigned m_id = 0;
    int m_registered = 0;
    CAsyncEventRegistry* m_registry = nullptr;
};

// Binds the events to an owner of type T, which derives from this proxy (first base or not).
template <typename T> class CAsyncEventCallerProxy : public CAsyncEventCaller {
public:
    using OwnerHandler = void (T::*)(int a, int b, const void* payload, unsigned length);

    explicit CAsyncEventCallerProxy(T* owner) : m_owner(owner) {}

    void PostEvent(OwnerHandler handler, int a, int b, const void* payload, unsigned length) {
        CAsyncEventCaller::PostEvent(static_cast<Handler>(handler), a, b, payload, length);
    }

    void OnAsyncEvent(Handler handler, int a, int b, const void* payload, unsigned length) override {
        (m_owner->*static_cast<OwnerHandler>(handler))(a, b, payload, length);
    }

private:
    T* m_owner;
};

class CAsyncEventRegistry {
public:
    CAsyncEventRegistry() = default;
    CAsyncEventRegistry(const CAsyncEventRegistry&) = delete;
    CAsyncEventRegistry& operator=(const CAsyncEventRegistry&) = delete;
    // Unregisters every caller and frees every packet never dispatched.
    ~CAsyncEventRegistry();

    // Set by the main window when it is up (message WM_APP + 1); until then events are dropped.
    void SetPostingWindow(HWND window, UINT message);
    HWND GetPostingWindow() const { return m_postingWindow.load(); }
    UINT GetMessageNumber() const { return m_message.load(); }

    // Any thread.
    void Post(unsigned id, CAsyncEventCaller::Handler handler, int a, int b, const void* payload,
              unsigned length);
    // UI thread: the posting window's handler for the message passes the lParam here.
    void Dispatch(void* packet);
    CAsyncEventCaller* FindCaller(unsigned id) const;

    // Packets allocated and not yet freed.
    size_t GetOutstandingPacketCount() const;

private:
    friend class CAsyncEventCaller;
    struct Packet;
    Packet* AllocPacket(size_t payloadLength);
    void FreePacket(Packet* packet);

    unsigned m_nextId = 1;
    Packet* m_outstanding = nullptr; // doubly linked through the packets
    size_t m_outstandingCount = 0;
    mutable kvt::CCriticalSection m_lock; // guards the outstanding packets only
    std::unordered_map<unsigned, CAsyncEventCaller*> m_callers;
    std::atomic<HWND> m_postingWindow{0};
    std::atomic<UINT> m_message{0};
};
