// Feeds arbitrary bytes to the log backup reader as a file: the first byte picks the query, the rest
// is the file. Every offset the full read keeps must lie inside the file, and reading the pages back
// must never read past it (the address sanitizer watches the record buffers).
#include "setup/ipc/log_backup_file.h"

#include <sys/mman.h>
#include <unistd.h>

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

    std::vector<int64_t> offsets;
    ScanLogBackupFile(path, query, &offsets);
    // Memory follows what was read: one offset per whole record inside the file.
    const int64_t maxRecords =
        fileSize < kLogBackupHeaderSize ? 0 : (fileSize - kLogBackupHeaderSize) / kLogBackupRecordSize;
    if (int64_t(offsets.size()) > maxRecords)
        __builtin_trap();
    for (const int64_t offset : offsets)
        if (offset < kLogBackupHeaderSize || offset + kLogBackupRecordSize > fileSize)
            __builtin_trap();

    std::vector<LogBackupRecord> records;
    if (ReadLogBackupRecords(path, offsets, &records) != LogBackupStatus::kOk ||
        records.size() != offsets.size())
        __builtin_trap();
    for (const LogBackupRecord& record : records)
        if (record.description.size() > kLogBackupDescriptionSize)
            __builtin_trap();
    // Offsets nobody kept: before the data, across its end, negative.
    const int64_t strayOffsets[] = {-1, 0, fileSize - 1, fileSize, fileSize - kLogBackupRecordSize};
    records.clear();
    for (const int64_t offset : strayOffsets)
        ReadLogBackupRecords(path, std::span<const int64_t>(&offset, 1), &records);
    close(fd);
    return 0;
}
