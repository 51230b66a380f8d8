/*
 * Carries calls from posting threads to the thread that handles the posting window's messages.
 * Register enters the caller in the current thread's registry under a fresh id; Post copies the
 * arguments and payload into one heap packet and sends its address as the lParam; Dispatch looks
 * the id up again, calls the receiver and frees the packet. Because a packet holds the id and not
 * the object's pointer, a receiver that has unregistered is simply not found. The lock covers the
 * packet list alone, so the caller map has to stay on one thread.
 */
#include "app/async_event.h"

#include "app/thread_context.h"

#include <cstdlib>
#include <cstring>

// The header of every packet; the payload copy follows it. The links keep the packet on the
// registry's outstanding list without a second allocation.
struct CAsyncEventRegistry::Packet {
    Packet* prev;
    Packet* next;
    std::uint32_t keep; // 0: freed after dispatch
    CAsyncEventCaller::Handler handler;
    std::int32_t a;
    std::uint32_t id;
    std::int32_t b;
    std::uint32_t length;

    unsigned char* Payload() { return reinterpret_cast<unsigned char*>(this) + sizeof(Packet); }
};

CAsyncEventCaller::~CAsyncEventCaller() {
    Unregister();
}

void CAsyncEventCaller::Register() {
    if (m_registered != 0) {
        return;
    }
    CThreadContext* context = CThreadContext::GetCurrent();
    // Without a thread context the caller stays unregistered, and PostEvent then drops its events
    // silently.
    if (context == nullptr) {
        return;
    }
    CAsyncEventRegistry& registry = context->GetAsyncEventRegistry();
    m_id = registry.m_nextId++;
    registry.m_callers[m_id] = this;
    m_registry = &registry;
    m_registered = 1;
}

void CAsyncEventCaller::Unregister() {
    if (m_registered == 0) {
        return;
    }
    if (m_registry != nullptr) {
        m_registry->m_callers.erase(m_id);
    }
    m_registered = 0;
    m_registry = nullptr;
}

void CAsyncEventCaller::PostEvent(Handler handler, int a, int b, const void* payload, unsigned length) {
    if (m_registered != 0 && m_registry != nullptr) {
        m_registry->Post(m_id, handler, a, b, payload, length);
    }
}

CAsyncEventRegistry::~CAsyncEventRegistry() {
    // Callers may outlive the registry: clearing their back pointers keeps a later Unregister or
    // PostEvent from reaching the destroyed object.
    for (auto& [id, caller] : m_callers) {
        caller->m_registered = 0;
        caller->m_registry = nullptr;
    }
    m_callers.clear();
    // FreePacket moves the head on to the next packet, so the loop ends when the list is empty.
    while (m_outstanding != nullptr) {
        FreePacket(m_outstanding);
    }
}

void CAsyncEventRegistry::SetPostingWindow(HWND window, UINT message) {
    m_postingWindow = window;
    m_message = message;
}

void CAsyncEventRegistry::Post(unsigned id, CAsyncEventCaller::Handler handler, int a, int b,
                               const void* payload, unsigned length) {
    const HWND window = m_postingWindow.load();
    const UINT message = m_message.load();
    if (message == 0 || !IsWindow(window)) {
        return;
    }
    // A null payload counts as empty whatever length was passed, so memcpy never reads from null.
    if (payload == nullptr) {
        length = 0;
    }
    Packet* packet = AllocPacket(length);
    if (packet == nullptr) {
        return;
    }
    packet->keep = 0;
    packet->handler = handler;
    packet->a = a;
    packet->id = id;
    packet->b = b;
    packet->length = length;
    if (length != 0) {
        std::memcpy(packet->Payload(), payload, length);
    }
    // Once the post succeeds the packet belongs to Dispatch, which may already have freed it on
    // the other thread, so it must not be touched here again. Only a failed post leaves it to this
    // thread.
    if (!PostMessage(window, message, 0, reinterpret_cast<LPARAM>(packet))) {
        FreePacket(packet);
    }
}

void CAsyncEventRegistry::Dispatch(void* p) {
    auto* packet = static_cast<Packet*>(p);
    if (packet == nullptr) {
        return;
    }
    if (CAsyncEventCaller* caller = FindCaller(packet->id)) {
        caller->OnAsyncEvent(packet->handler, packet->a, packet->b,
                             packet->length != 0 ? packet->Payload() : nullptr, packet->length);
    }
    if (packet->keep == 0) {
        FreePacket(packet);
    }
}

CAsyncEventCaller* CAsyncEventRegistry::FindCaller(unsigned id) const {
    auto it = m_callers.find(id);
    return it == m_callers.end() ? nullptr : it->second;
}

size_t CAsyncEventRegistry::GetOutstandingPacketCount() const {
    kvt::CScopedLock lock(&m_lock);
    return m_outstandingCount;
}

CAsyncEventRegistry::Packet* CAsyncEventRegistry::AllocPacket(size_t payloadLength) {
    auto* packet = static_cast<Packet*>(std::malloc(sizeof(Packet) + payloadLength));
    if (packet == nullptr) {
        return nullptr;
    }
    // Only linking at the head needs the lock; the allocation is done before it is taken.
    kvt::CScopedLock lock(&m_lock);
    packet->prev = nullptr;
    packet->next = m_outstanding;
    if (m_outstanding != nullptr) {
        m_outstanding->prev = packet;
    }
    m_outstanding = packet;
    ++m_outstandingCount;
    return packet;
}

void CAsyncEventRegistry::FreePacket(Packet* packet) {
    {
        kvt::CScopedLock lock(&m_lock);
        // A packet without a predecessor is the head, so the head itself moves on.
        if (packet->prev != nullptr) {
            packet->prev->next = packet->next;
        } else {
            m_outstanding = packet->next;
        }
        if (packet->next != nullptr) {
            packet->next->prev = packet->prev;
        }
        --m_outstandingCount;
    }
    std::free(packet);
}
