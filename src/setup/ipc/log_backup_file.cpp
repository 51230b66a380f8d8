#include "setup/ipc/log_backup_file.h"

#include "media/streams/device_frame_header.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

using DeviceFrameHeader::ReadU32;

// Records per block of the full read: about 64 KiB, whole records only.
constexpr int64_t kScanBlockRecords = 1024;
// How often the full read reports its progress.
constexpr int64_t kProgressRecords = 16 * 1024;

class BackupFile {
public:
    explicit BackupFile(const char* path) : m_fd(path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1) {}
    ~BackupFile() {
        if (m_fd >= 0)
            close(m_fd);
    }
    BackupFile(const BackupFile&) = delete;
    BackupFile& operator=(const BackupFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    // Reads up to size bytes at offset; returns the bytes read (short only at the end of the file),
    // -1 on an error.
    int64_t ReadAt(int64_t offset, uint8_t* buffer, int64_t size) {
        int64_t done = 0;
        while (done < size) {
            const ssize_t n = pread(m_fd, buffer + done, size_t(size - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

private:
    int m_fd;
};

} // namespace

LogBackupRecord ParseLogBackupRecord(const uint8_t* bytes) {
    LogBackupRecord record;
    record.time = ReadU32(bytes);
    record.type = bytes[6];
    const char* text = reinterpret_cast<const char*>(bytes + 8);
    record.description.assign(text, strnlen(text, kLogBackupDescriptionSize));
    return record;
}

bool LogBackupQuery::Matches(uint32_t time, uint8_t recordType) const {
    if (allRecords)
        return true;
    return (type == kLogBackupTypeAll || type == int(recordType)) && start <= time && time <= end;
}

LogBackupStatus ScanLogBackupFile(const char* path, const LogBackupQuery& query,
                                  std::vector<int64_t>* offsets, const LogBackupProgress& progress) {
    BackupFile file(path);
    if (!file.IsOpen())
        return LogBackupStatus::kOpenFailed;
    uint8_t header[kLogBackupHeaderSize];
    if (file.ReadAt(0, header, kLogBackupHeaderSize) != kLogBackupHeaderSize)
        return LogBackupStatus::kReadFailed;
    const int32_t signedCount = int32_t(ReadU32(header + 4));
    const int64_t count = signedCount < 0 ? 0 : signedCount;

    std::vector<uint8_t> block(size_t(kScanBlockRecords * kLogBackupRecordSize));
    int64_t offset = kLogBackupHeaderSize;
    int64_t nextReport = kProgressRecords;
    for (int64_t i = 0; i < count;) {
        const int64_t wanted = std::min(kScanBlockRecords, count - i);
        const int64_t got = file.ReadAt(offset, block.data(), wanted * kLogBackupRecordSize);
        if (got < 0)
            return LogBackupStatus::kReadFailed;
        const int64_t whole = got / kLogBackupRecordSize;
        const uint8_t* record = block.data();
        for (int64_t r = 0; r < whole; ++r, record += kLogBackupRecordSize) {
            if (query.Matches(ReadU32(record), record[6]))
                offsets->push_back(offset + r * kLogBackupRecordSize);
        }
        if (whole < wanted)
            return LogBackupStatus::kReadFailed;
        i += whole;
        offset += whole * kLogBackupRecordSize;
        if (progress && i >= nextReport) {
            nextReport = i + kProgressRecords;
            if (!progress(i, count))
                return LogBackupStatus::kCancelled;
        }
    }
    return LogBackupStatus::kOk;
}

LogBackupStatus ReadLogBackupRecords(const char* path, std::span<const int64_t> offsets,
                                     std::vector<LogBackupRecord>* records) {
    BackupFile file(path);
    if (!file.IsOpen())
        return LogBackupStatus::kOpenFailed;
    uint8_t bytes[kLogBackupRecordSize];
    for (const int64_t offset : offsets) {
        if (offset < 0 || file.ReadAt(offset, bytes, kLogBackupRecordSize) != kLogBackupRecordSize)
            return LogBackupStatus::kReadFailed;
        records->push_back(ParseLogBackupRecord(bytes));
    }
    return LogBackupStatus::kOk;
}
