// Little-endian field-by-field writer and bounds-checked reader for protocol messages.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvia {

// Appends fields to one byte vector without padding or type marks, so the order of the calls is
// the message layout and a reader must take the same fields in the same order.
class CWireWriter {
public:
    void U8(uint8_t v) { m_data.push_back(v); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    // Sent as two's complement: -2 becomes FE FF FF FF.
    void I32(int32_t v) { Le(static_cast<uint32_t>(v), 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void Raw(std::span<const uint8_t> bytes) { m_data.insert(m_data.end(), bytes.begin(), bytes.end()); }
    void Raw(const void* p, size_t n) { Raw({static_cast<const uint8_t*>(p), n}); }
    // u32 length then the bytes.
    void Blob(std::span<const uint8_t> bytes) {
        U32(static_cast<uint32_t>(bytes.size()));
        Raw(bytes);
    }
    // Same layout as Blob, with no terminating zero.
    void Text(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        Raw(s.data(), s.size());
    }
    std::vector<uint8_t>& Data() { return m_data; }

private:
    // Emits the low n bytes of v, lowest first: 0x1234 with n = 2 gives 34 12.
    void Le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            m_data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> m_data;
};

// Every read checks the remaining length; after the first failure every later read fails too, so a
// decoder checks Ok() once at the end.
class CWireReader {
public:
    // Keeps a view and copies nothing, so the bytes must outlive the reader and the spans that Raw
    // and Blob return.
    explicit CWireReader(std::span<const uint8_t> data) : m_data(data) {}
    uint8_t U8() { return static_cast<uint8_t>(Le(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
    int32_t I32() { return static_cast<int32_t>(Le(4)); }
    uint64_t U64() { return Le(8); }
    std::span<const uint8_t> Raw(size_t n) {
        // m_pos never passes the end, so the subtraction cannot wrap, whereas m_pos + n could for
        // a huge n.
        if (!m_ok || n > m_data.size() - m_pos) {
            m_ok = false;
            return {};
        }
        auto s = m_data.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    // A u32 length, at most maxLength, then the bytes.
    std::span<const uint8_t> Blob(size_t maxLength) {
        // A failed length read gives 0 and leaves m_ok false, so Raw then returns an empty span as
        // well.
        uint32_t n = U32();
        if (n > maxLength) {
            m_ok = false;
            return {};
        }
        return Raw(n);
    }
    std::string Text(size_t maxLength) {
        auto s = Blob(maxLength);
        return std::string(s.begin(), s.end());
    }
    bool Ok() const { return m_ok; }
    // Stricter than Ok(): it also fails when bytes are left over after the last field.
    bool AtEnd() const { return m_ok && m_pos == m_data.size(); }
    size_t Remaining() const { return m_ok ? m_data.size() - m_pos : 0; }

private:
    uint64_t Le(int n) {
        // After a failure the span is empty and the value is 0, which looks like a real zero until
        // Ok() is checked.
        auto s = Raw(n);
        uint64_t v = 0;
        for (size_t i = 0; i < s.size(); ++i)
            v |= static_cast<uint64_t>(s[i]) << (8 * i);
        return v;
    }
    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Little-endian access to fixed records held in byte buffers.
inline uint32_t LoadU32(const uint8_t* p) {
    // The top byte is widened to unsigned first, since a value of 0x80 or more shifted by 24 does
    // not fit an int. The caller must provide four readable bytes; nothing is checked here.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t LoadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t LoadU64(const uint8_t* p) {
    uint64_t v = 0;
    // Each byte is widened to 64 bits before the shift, because shifting an int by 32 or more is
    // undefined.
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

} // namespace corvia
