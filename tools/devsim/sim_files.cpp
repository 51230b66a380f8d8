#include "tools/devsim/sim_files.h"

#include <cstring>

namespace devsim {

namespace {

constexpr char kFirmwareMagic[4] = {'T', 'F', 'W', '1'};
constexpr char kConfigMagic[4] = {'T', 'C', 'F', '1'};
constexpr size_t kMaxVersionText = 63;
constexpr uint32_t kMaxConfigRecords = 4096;
constexpr uint32_t kMaxConfigRecordBytes = 65536;

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Reads fixed-size fields front to back; any read past the end fails the whole file.
class CFieldReader {
public:
    explicit CFieldReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool Bytes(size_t n, std::span<const uint8_t>* out) {
        if (m_bytes.size() - m_pos < n)
            return false;
        *out = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return true;
    }
    bool U16(uint16_t* v) {
        std::span<const uint8_t> b;
        if (!Bytes(2, &b))
            return false;
        *v = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    bool U32(uint32_t* v) {
        std::span<const uint8_t> b;
        if (!Bytes(4, &b))
            return false;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool AtEnd() const { return m_pos == m_bytes.size(); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

bool HasMagic(std::span<const uint8_t> bytes, const char (&magic)[4]) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

} // namespace

uint32_t Fnv1a32(std::span<const uint8_t> bytes) {
    uint32_t hash = 2166136261u;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 16777619u;
    }
    return hash;
}

std::vector<uint8_t> MakeFirmwareImage(const std::string& version, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out(kFirmwareMagic, kFirmwareMagic + 4);
    PutU16(out, uint16_t(version.size()));
    out.insert(out.end(), version.begin(), version.end());
    PutU32(out, uint32_t(payload.size()));
    PutU32(out, Fnv1a32(payload));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool ReadFirmwareImage(std::span<const uint8_t> image, std::string* version) {
    if (!HasMagic(image, kFirmwareMagic))
        return false;
    CFieldReader r(image.subspan(4));
    uint16_t textLength = 0;
    uint32_t payloadLength = 0, checksum = 0;
    std::span<const uint8_t> text, payload;
    if (!r.U16(&textLength) || textLength == 0 || textLength > kMaxVersionText ||
        !r.Bytes(textLength, &text) || !r.U32(&payloadLength) || !r.U32(&checksum) ||
        !r.Bytes(payloadLength, &payload) || !r.AtEnd())
        return false;
    if (std::memchr(text.data(), 0, text.size()) != nullptr || Fnv1a32(payload) != checksum)
        return false;
    if (version != nullptr)
        version->assign(text.begin(), text.end());
    return true;
}

std::vector<uint8_t> MakeConfigFile(const SimRecords& records) {
    std::vector<uint8_t> out(kConfigMagic, kConfigMagic + 4);
    PutU32(out, uint32_t(records.size()));
    for (const auto& [key, record] : records) {
        PutU32(out, uint32_t(key.first));
        PutU32(out, uint32_t(key.second));
        PutU32(out, uint32_t(record.size()));
        out.insert(out.end(), record.begin(), record.end());
    }
    PutU32(out, Fnv1a32(out));
    return out;
}

bool ReadConfigFile(std::span<const uint8_t> file, SimRecords* records) {
    if (!HasMagic(file, kConfigMagic) || file.size() < 12)
        return false;
    const std::span<const uint8_t> body = file.first(file.size() - 4);
    CFieldReader tail(file.last(4));
    uint32_t checksum = 0;
    if (!tail.U32(&checksum) || Fnv1a32(body) != checksum)
        return false;
    CFieldReader r(body.subspan(4));
    uint32_t count = 0;
    if (!r.U32(&count) || count > kMaxConfigRecords)
        return false;
    SimRecords read;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t command = 0, key = 0, length = 0;
        std::span<const uint8_t> bytes;
        if (!r.U32(&command) || !r.U32(&key) || !r.U32(&length) || length > kMaxConfigRecordBytes ||
            !r.Bytes(length, &bytes))
            return false;
        read[{int32_t(command), int32_t(key)}].assign(bytes.begin(), bytes.end());
    }
    if (!r.AtEnd())
        return false;
    if (records != nullptr)
        *records = std::move(read);
    return true;
}

} // namespace devsim
