#include "setup/ipc/log_backup_file.h"

#include "media/streams/device_frame_header.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
    // The file's size now; -1 when it cannot be told.
    int64_t Size() const {
        struct stat st {};
        return fstat(m_fd, &st) == 0 ? int64_t(st.st_size) : -1;
    }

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

// Reads up to count records from offset on in blocks and hands each whole record to visit with its
// offset, until visit returns false. Returns the records visited; fewer than count means the file
// ended (or failed) first, unless visit stopped the walk.
template <typename Visit>
int64_t WalkRecords(BackupFile& file, int64_t offset, int64_t count, Visit&& visit) {
    std::vector<uint8_t> block(
        size_t(std::min(kScanBlockRecords, std::max<int64_t>(count, 1)) * kLogBackupRecordSize));
    int64_t done = 0;
    while (done < count) {
        const int64_t wanted = std::min(kScanBlockRecords, count - done);
        const int64_t got = file.ReadAt(offset, block.data(), wanted * kLogBackupRecordSize);
        const int64_t whole = got < 0 ? 0 : got / kLogBackupRecordSize;
        const uint8_t* record = block.data();
        for (int64_t r = 0; r < whole; ++r, record += kLogBackupRecordSize, offset += kLogBackupRecordSize) {
            ++done;
            if (!visit(offset, record))
                return done;
        }
        if (whole < wanted)
            break;
    }
    return done;
}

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

LogBackupStatus ScanLogBackupFile(const char* path, const LogBackupQuery& query, int64_t pageSize,
                                  LogBackupPages* pages, const LogBackupProgress& progress) {
    *pages = {};
    BackupFile file(path);
    if (!file.IsOpen())
        return LogBackupStatus::kOpenFailed;
    uint8_t header[kLogBackupHeaderSize];
    if (file.ReadAt(0, header, kLogBackupHeaderSize) != kLogBackupHeaderSize)
        return LogBackupStatus::kReadFailed;
    const int32_t signedCount = int32_t(ReadU32(header + 4));
    const int64_t count = signedCount < 0 ? 0 : signedCount;
    // A count the file cannot hold fails now, not after reading everything that is there.
    if (count > (file.Size() - kLogBackupHeaderSize) / kLogBackupRecordSize)
        return LogBackupStatus::kReadFailed;
    pageSize = std::max<int64_t>(pageSize, 1);

    LogBackupPages found;
    int64_t nextReport = kProgressRecords;
    bool cancelled = false;
    const int64_t read =
        WalkRecords(file, kLogBackupHeaderSize, count, [&](int64_t offset, const uint8_t* record) {
            if (query.Matches(ReadU32(record), record[6])) {
                if (found.matches % pageSize == 0)
                    found.starts.push_back(offset);
                ++found.matches;
            }
            const int64_t done = (offset - kLogBackupHeaderSize) / kLogBackupRecordSize + 1;
            if (progress && done >= nextReport) {
                nextReport = done + kProgressRecords;
                cancelled = !progress(done, count);
            }
            return !cancelled;
        });
    if (cancelled)
        return LogBackupStatus::kCancelled;
    if (read < count) // the file shrank meanwhile
        return LogBackupStatus::kReadFailed;
    *pages = std::move(found);
    return LogBackupStatus::kOk;
}

LogBackupStatus ReadLogBackupPage(const char* path, const LogBackupQuery& query, int64_t offset, int64_t rows,
                                  std::vector<LogBackupRecord>* records) {
    BackupFile file(path);
    if (!file.IsOpen())
        return LogBackupStatus::kOpenFailed;
    if (rows <= 0)
        return LogBackupStatus::kOk;
    if (offset < kLogBackupHeaderSize)
        return LogBackupStatus::kReadFailed;
    const int64_t available = std::max<int64_t>(file.Size() - offset, 0) / kLogBackupRecordSize;
    int64_t kept = 0;
    WalkRecords(file, offset, available, [&](int64_t, const uint8_t* record) {
        if (kept < rows && query.Matches(ReadU32(record), record[6])) {
            records->push_back(ParseLogBackupRecord(record));
            ++kept;
        }
        return kept < rows;
    });
    return kept < rows ? LogBackupStatus::kReadFailed : LogBackupStatus::kOk;
}
