#pragma once
// The log backup file a device writes when its log is backed up: an 8-byte header whose second
// word is the number of records, then 72-byte records, little-endian, without an index. The file
// is chosen by the user, so it is read field by field with fixed sizes, never past its end, and
// what is kept grows only with what was actually read. Offsets are 64-bit: files of 4 GiB and more
// work.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

constexpr int64_t kLogBackupHeaderSize = 8;
constexpr int64_t kLogBackupRecordSize = 72;
constexpr size_t kLogBackupDescriptionSize = 64;

// Type codes; kLogBackupTypeAll selects every type in a query.
constexpr int kLogBackupTypeAlarm = 0;
constexpr int kLogBackupTypeSystem = 1;
constexpr int kLogBackupTypeAll = 6;

struct LogBackupRecord {
    uint32_t time = 0; // seconds of the device's wall clock
    uint8_t type = 0;
    std::string description; // bytes in the code page, up to the first NUL, at most 64
};

// One record from exactly kLogBackupRecordSize bytes.
LogBackupRecord ParseLogBackupRecord(const uint8_t* bytes);

struct LogBackupQuery {
    bool allRecords = true; // the first read takes every record
    int type = kLogBackupTypeAll;
    uint32_t start = 0; // inclusive span, compared unsigned
    uint32_t end = UINT32_MAX;

    bool Matches(uint32_t time, uint8_t recordType) const;
};

enum class LogBackupStatus { kOk, kOpenFailed, kReadFailed, kCancelled };

// Told the records read so far and the header's count now and then; false cancels the read.
using LogBackupProgress = std::function<bool(int64_t done, int64_t total)>;

// Reads the header and every record the header counts (a negative count is 0) and appends the file
// offsets of the records that match the query. A short header or fewer records than the count is
// kReadFailed; offsets appended before a failure stay.
LogBackupStatus ScanLogBackupFile(const char* path, const LogBackupQuery& query,
                                  std::vector<int64_t>* offsets, const LogBackupProgress& progress = {});

// Reads the records at the offsets, in order. Records read before a failure stay in records.
LogBackupStatus ReadLogBackupRecords(const char* path, std::span<const int64_t> offsets,
                                     std::vector<LogBackupRecord>* records);
