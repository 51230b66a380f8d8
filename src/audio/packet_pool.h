#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class CPacketPool;

// One block of pushed audio. Its memory is a pool slot or, for large blocks or an empty pool, a heap
// block; release gives it back to where it came from.
struct Packet {
    uint8_t* data = nullptr;
    void (*release)(Packet& packet) = nullptr;
    CPacketPool* pool = nullptr; // null for a heap block
    int length = 0;

    bool IsValid() const { return data != nullptr; }
    void Release() {
        if (release != nullptr) {
            release(*this);
        }
    }
};

// 25 slots of 8200 bytes in one preallocated block, so steady playback of typical audio blocks does
// not touch the heap. Each slot starts with an 8-byte header {owner tag, next free slot}; heap blocks
// carry the same header with an owner tag of 0.
class CPacketPool {
public:
    static constexpr int kSlotCount = 25;
    static constexpr int kHeaderBytes = 8;
    static constexpr int kPayloadBytes = 8192;
    static constexpr int kSlotBytes = kHeaderBytes + kPayloadBytes;
    static constexpr int kBlockBytes = kSlotCount * kSlotBytes;

    CPacketPool();
    CPacketPool(const CPacketPool&) = delete;
    CPacketPool& operator=(const CPacketPool&) = delete;

    // Copies length bytes into a free slot when they fit, else into a heap block of length + 8 bytes.
    Packet Acquire(const void* data, int length);
    int FreeSlots() const;

private:
    static void ReleaseSlot(Packet& packet);
    static void ReleaseHeap(Packet& packet);

    mutable std::mutex m_mutex;
    std::unique_ptr<uint8_t[]> m_block;
    uint32_t m_firstFree = 0;
    int m_freeCount = 0;
};
