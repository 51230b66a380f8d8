#pragma once
// The log backup file a device writes when its log is backed up: an 8-byte header whose second
// word is the number of records, then 72-byte records, little-endian, without an index. The file
// is chosen by the user, so it is read field by field with fixed sizes, never past its end. Records
// have a fixed size, so a query keeps only where each page of matches starts, and a count that the
// file's size cannot hold is refused before anything is read. Offsets are 64-bit: files of 4 GiB and
// more work.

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

// What a query keeps of a file: how many records matched and, for each page of pageSize matches,
// the file offset of the page's first match. A page is read again from there, so what is kept grows
// with the pages, not with the records.
struct LogBackupPages {
    int64_t matches = 0;
    std::vector<int64_t> starts;
};

// Reads the header and every record the header counts (a negative count is 0) and notes the matches
// of the query in pages. A short header, or a count of records that the file's size cannot hold, is
// kReadFailed before any record is read; pages stay empty on every failure.
LogBackupStatus ScanLogBackupFile(const char* path, const LogBackupQuery& query, int64_t pageSize,
                                  LogBackupPages* pages, const LogBackupProgress& progress = {});

// Reads up to rows records that match the query, in file order, from the record at offset on (a page's
// start). The file ending before rows matches is kReadFailed; records read before a failure stay.
LogBackupStatus ReadLogBackupPage(const char* path, const LogBackupQuery& query, int64_t offset, int64_t rows,
                                  std::vector<LogBackupRecord>* records);
