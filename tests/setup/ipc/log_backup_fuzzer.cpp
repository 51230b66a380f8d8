// Feeds arbitrary bytes to the log backup reader as a file: the first byte picks the query, the rest
// is the file. Every page start the read keeps must lie inside the file, the pages must read back
// whole, and nothing may read past the file (the address sanitizer watches the record buffers).
#include "setup/ipc/log_backup_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const int fd = memfd_create("log_backup", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    const int64_t fileSize = int64_t(size - 1);
    if (fileSize > 0 && write(fd, data + 1, size_t(fileSize)) != fileSize) {
        close(fd);
        return 0;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    LogBackupQuery query;
    query.allRecords = (mode & 1) != 0;
    query.type = (mode >> 1) % 8; // 0, 1, 6 and the codes nobody filters by
    query.start = (mode & 0x10) != 0 ? 0x40000000u : 0;
    query.end = (mode & 0x20) != 0 ? 0x80000000u : UINT32_MAX;
    if ((mode & 0x40) != 0)
        std::swap(query.start, query.end);

    // Small pages, so that arbitrary files have several.
    const int64_t pageSize = 1 + (mode >> 7) * 2;
    LogBackupPages pages;
    const LogBackupStatus status = ScanLogBackupFile(path, query, pageSize, &pages);
    // Memory follows the pages of what the file holds: one start per page of whole records inside it.
    const int64_t maxRecords =
        fileSize < kLogBackupHeaderSize ? 0 : (fileSize - kLogBackupHeaderSize) / kLogBackupRecordSize;
    if (pages.matches > maxRecords ||
        int64_t(pages.starts.size()) != (pages.matches + pageSize - 1) / pageSize)
        __builtin_trap();
    if (status != LogBackupStatus::kOk && (pages.matches != 0 || !pages.starts.empty()))
        __builtin_trap();
    for (const int64_t start : pages.starts)
        if (start < kLogBackupHeaderSize || start + kLogBackupRecordSize > fileSize ||
            (start - kLogBackupHeaderSize) % kLogBackupRecordSize != 0)
            __builtin_trap();

    // Every page reads back whole: the file did not change.
    for (size_t p = 0; p < pages.starts.size(); ++p) {
        const int64_t rows = std::min(pageSize, pages.matches - int64_t(p) * pageSize);
        std::vector<LogBackupRecord> records;
        if (ReadLogBackupPage(path, query, pages.starts[p], rows, &records) != LogBackupStatus::kOk ||
            int64_t(records.size()) != rows)
            __builtin_trap();
        for (const LogBackupRecord& record : records)
            if (record.description.size() > kLogBackupDescriptionSize ||
                !query.Matches(record.time, record.type))
                __builtin_trap();
    }
    // Starts nobody kept: before the data, across its end, negative.
    const int64_t strayOffsets[] = {-1, 0, fileSize - 1, fileSize, fileSize - kLogBackupRecordSize};
    for (const int64_t offset : strayOffsets) {
        std::vector<LogBackupRecord> records;
        ReadLogBackupPage(path, query, offset, pageSize, &records);
        if (int64_t(records.size()) > pageSize)
            __builtin_trap();
    }
    close(fd);
    return 0;
}
