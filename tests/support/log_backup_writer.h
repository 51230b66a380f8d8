#pragma once
// Writes log backup files for tests and benchmarks: nothing in the program writes them, a device
// does. Header {4 bytes 0, i32 count}, then 72-byte records {u32 time, 2 bytes, u8 type, 1 byte,
// char[64] description}, little-endian.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct LogBackupTestRecord {
    uint32_t time = 0;
    uint8_t type = 1;
    std::string description; // bytes as stored; 64 bytes fill the field without a NUL
};

inline void AppendLogBackupU32(std::string* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back(char((value >> (8 * i)) & 0xFF));
}

inline std::string LogBackupRecordBytes(const LogBackupTestRecord& record) {
    std::string bytes;
    AppendLogBackupU32(&bytes, record.time);
    bytes.append(2, '\x5A'); // not read: anything
    bytes.push_back(char(record.type));
    bytes.push_back('\x5A');
    std::string description = record.description.substr(0, 64);
    description.resize(64, '\0');
    bytes += description;
    return bytes;
}

inline std::string LogBackupHeaderBytes(int32_t count) {
    std::string bytes;
    AppendLogBackupU32(&bytes, 0);
    AppendLogBackupU32(&bytes, uint32_t(count));
    return bytes;
}

// The whole file; count is the header's number (the records' number when left negative-free).
inline std::string LogBackupFileBytes(const std::vector<LogBackupTestRecord>& records) {
    std::string bytes = LogBackupHeaderBytes(int32_t(records.size()));
    for (const LogBackupTestRecord& record : records)
        bytes += LogBackupRecordBytes(record);
    return bytes;
}

inline bool WriteLogBackupTestFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
