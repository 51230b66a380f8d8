/*
 * Hands out packet memory from one block whose unused slots form a linked list through their own
 * headers, so taking or returning a slot only swaps the list head under the mutex. Acquire stores
 * the matching release function in the packet, and that is how Packet::Release finds the way back.
 * The pool must outlive the slot packets it gave out.
 */
#include "audio/packet_pool.h"

#include <cstring>

namespace {

constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

uint32_t GetU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutU32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

} // namespace

CPacketPool::CPacketPool() : m_block(new uint8_t[kBlockBytes]) {
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        uint8_t* header = m_block.get() + slot * kSlotBytes;
        PutU32(header, slot + 1); // owner tag: slot number + 1
        // Slot 0 links to 1 and so on; slot 24 ends the list with kNoSlot.
        PutU32(header + 4, slot + 1 < kSlotCount ? slot + 1 : kNoSlot);
    }
    m_firstFree = 0;
    m_freeCount = kSlotCount;
}

Packet CPacketPool::Acquire(const void* data, int length) {
    Packet packet;
    packet.length = length;
    if (length <= kPayloadBytes) {
        std::lock_guard lock(m_mutex);
        if (m_firstFree != kNoSlot) {
            uint8_t* header = m_block.get() + m_firstFree * kSlotBytes;
            m_firstFree = GetU32(header + 4);
            --m_freeCount;
            packet.data = header + kHeaderBytes;
            packet.pool = this;
            packet.release = &CPacketPool::ReleaseSlot;
        }
    }
    // Reached above 8192 bytes or with no slot free; the heap is used outside the lock.
    if (packet.data == nullptr) {
        uint8_t* block = new uint8_t[static_cast<size_t>(length) + kHeaderBytes];
        PutU32(block, 0);
        PutU32(block + 4, kNoSlot);
        packet.data = block + kHeaderBytes;
        packet.release = &CPacketPool::ReleaseHeap;
    }
    std::memcpy(packet.data, data, static_cast<size_t>(length));
    return packet;
}

int CPacketPool::FreeSlots() const {
    std::lock_guard lock(m_mutex);
    return m_freeCount;
}

void CPacketPool::ReleaseSlot(Packet& packet) {
    CPacketPool& pool = *packet.pool;
    uint8_t* header = packet.data - kHeaderBytes;
    const uint32_t slot = GetU32(header) - 1;
    {
        std::lock_guard lock(pool.m_mutex);
        PutU32(header + 4, pool.m_firstFree);
        pool.m_firstFree = slot;
        ++pool.m_freeCount;
    }
    // A second Release on this object then does nothing, but a copy of the packet would still
    // point at the returned slot.
    packet = Packet{};
}

void CPacketPool::ReleaseHeap(Packet& packet) {
    delete[](packet.data - kHeaderBytes);
    packet = Packet{};
}
