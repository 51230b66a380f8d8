/*
 * Packs firmware images and configuration files into bytes and parses them back, with a checksum
 * over the content. Each Make function writes the layout its Read counterpart expects, so the two
 * change together. The readers parse into locals and touch the caller's output only after the last
 * check has passed, so a refused input leaves it as it was.
 */
#include "tools/devsim/sim_files.h"

#include "platform/corvia/wire.h"

#include <cstring>

namespace devsim {

namespace {

constexpr char kFirmwareMagic[4] = {'T', 'F', 'W', '1'};
constexpr char kConfigMagic[4] = {'T', 'C', 'F', '1'};
constexpr size_t kMaxVersionText = 63;
constexpr uint32_t kMaxConfigRecords = 4096;
constexpr uint32_t kMaxConfigRecordBytes = 65536;

bool HasMagic(std::span<const uint8_t> bytes, const char (&magic)[4]) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

} // namespace

// Multiplies in uint32_t so that overflow wraps modulo 2^32, which the hash relies on. An empty
// span yields the start value 2166136261.
uint32_t Fnv1a32(std::span<const uint8_t> bytes) {
    uint32_t hash = 2166136261u;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 16777619u;
    }
    return hash;
}

// The version must be 1 to 63 bytes without a NUL, or ReadFirmwareImage refuses the result.
// Version "V1" with a 3-byte payload gives 4 + 2 + 2 + 4 + 4 + 3 = 19 bytes.
std::vector<uint8_t> MakeFirmwareImage(const std::string& version, std::span<const uint8_t> payload) {
    corvia::CWireWriter out;
    out.Raw(kFirmwareMagic, 4);
    out.U16(uint16_t(version.size()));
    out.Raw(version.data(), version.size());
    out.U32(uint32_t(payload.size()));
    out.U32(Fnv1a32(payload));
    out.Raw(payload);
    return std::move(out.Data());
}

bool ReadFirmwareImage(std::span<const uint8_t> image, std::string* version) {
    if (!HasMagic(image, kFirmwareMagic))
        return false;
    corvia::CWireReader r(image.subspan(4));
    const uint16_t textLength = r.U16();
    const std::span<const uint8_t> text = r.Raw(textLength);
    const uint32_t payloadLength = r.U32();
    const uint32_t checksum = r.U32();
    const std::span<const uint8_t> payload = r.Raw(payloadLength);
    // AtEnd also refuses an image with bytes left over after the payload.
    if (!r.AtEnd() || textLength == 0 || textLength > kMaxVersionText ||
        std::memchr(text.data(), 0, text.size()) != nullptr || Fnv1a32(payload) != checksum)
        return false;
    if (version != nullptr)
        version->assign(text.begin(), text.end());
    return true;
}

std::vector<uint8_t> MakeConfigFile(const SimRecords& records) {
    corvia::CWireWriter out;
    out.Raw(kConfigMagic, 4);
    out.U32(uint32_t(records.size()));
    for (const auto& [key, record] : records) {
        out.I32(key.first);
        out.I32(key.second);
        out.Blob(record);
    }
    out.U32(Fnv1a32(out.Data()));
    return std::move(out.Data());
}

bool ReadConfigFile(std::span<const uint8_t> file, SimRecords* records) {
    // The smallest file has 12 bytes: the magic, a count of 0 and the checksum.
    if (!HasMagic(file, kConfigMagic) || file.size() < 12)
        return false;
    const std::span<const uint8_t> body = file.first(file.size() - 4);
    if (Fnv1a32(body) != corvia::LoadU32(file.data() + body.size()))
        return false;
    corvia::CWireReader r(body.subspan(4));
    const uint32_t count = r.U32();
    if (count > kMaxConfigRecords)
        return false;
    SimRecords read;
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        const int32_t command = r.I32();
        const int32_t key = r.I32();
        const std::span<const uint8_t> bytes = r.Blob(kMaxConfigRecordBytes);
        // A repeated (command, key) pair overwrites the earlier record, so the last one counts.
        read[{command, key}].assign(bytes.begin(), bytes.end());
    }
    if (!r.AtEnd())
        return false;
    if (records != nullptr)
        *records = std::move(read);
    return true;
}

} // namespace devsim
