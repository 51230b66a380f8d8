// File information and repair of record files by path, without an analyser handle.
#include "recfile/analyser/scrutel.h"

#include "recfile/format/content_digest.h"
#include "recfile/format/key_frame_index.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/format/qor_frame_header.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool ReadAt(int fd, void* buffer, size_t n, uint64_t at) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const ssize_t r = pread(fd, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
        at += static_cast<uint64_t>(r);
    }
    return true;
}

bool WriteAt(int fd, const void* buffer, size_t n, uint64_t at) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (n > 0) {
        const ssize_t r = pwrite(fd, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
        at += static_cast<uint64_t>(r);
    }
    return true;
}

// The header at 0, or behind a 16-byte preamble; where it was found goes to headerAt. False when
// neither place holds a record file header of a known version.
bool ReadFileHeader(int fd, QorFileHeader& header, uint64_t& headerAt) {
    uint8_t raw[QorFileHeader::kSize];
    if (!ReadAt(fd, raw, 4, 0))
        return false;
    headerAt = recfile::GetU32(raw) == QorFileHeader::kMagic ? 0 : QorFileHeader::kPreambleSize;
    if (!ReadAt(fd, raw, sizeof raw, headerAt))
        return false;
    header.Read(raw);
    return header.IsValid();
}

// Where the walk must stop: at a complete index the header points to (a finished file), else at the
// end of the file. Offsets in the file are 32-bit, so nothing past 4 GiB can be indexed.
uint64_t WalkLimit(int fd, const QorFileHeader& header, uint64_t dataStart, uint64_t fileSize) {
    uint64_t limit = fileSize < UINT32_MAX ? fileSize : UINT32_MAX;
    if (header.indexOffset < dataStart || header.indexOffset + uint64_t{QorKeyFrameIndexHead::kSize} > limit)
        return limit;
    uint8_t raw[QorKeyFrameIndexHead::kSize];
    if (!ReadAt(fd, raw, sizeof raw, header.indexOffset))
        return limit;
    QorKeyFrameIndexHead head;
    head.Read(raw);
    const uint64_t indexEnd =
        header.indexOffset + QorKeyFrameIndexHead::kSize + uint64_t{head.count} * QorKeyFrameEntry::kSize;
    return head.HasKnownVersion() && indexEnd <= fileSize ? header.indexOffset : limit;
}

struct WalkResult {
    std::vector<QorKeyFrameEntry> keys;
    uint64_t end = 0; // behind the last complete frame
    uint32_t first = 0;
    uint32_t last = 0;
    bool anyFrame = false;
};

// Steps from frame header to frame header, reading no payload, so frames of any size cost the same.
// A frame that runs past the limit, or whose lengths add up to nothing, ends the walk.
bool WalkFrames(int fd, uint32_t version, uint64_t dataStart, uint64_t limit, WalkResult& out) {
    try {
        out.keys.reserve(QorKeyFrameIndexHead::kRebuildMaxEntries < limit / 16
                             ? QorKeyFrameIndexHead::kRebuildMaxEntries
                             : limit / 16);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint64_t pos = dataStart;
    uint8_t raw[QorFrameHeader::kSize];
    while (pos + QorFrameHeader::kSize <= limit && ReadAt(fd, raw, sizeof raw, pos)) {
        const QorFrameView view = QorFrameView::Read(raw, version);
        const uint64_t frameEnd = pos + view.TotalLength();
        const uint64_t keyCount = out.keys.size() + (view.header.IsKey() ? 1 : 0);
        const uint64_t indexSize = QorKeyFrameIndexHead::kSize + keyCount * QorKeyFrameEntry::kSize;
        if (view.payloadLength == 0 || frameEnd > limit || frameEnd + indexSize > UINT32_MAX)
            break;
        if (!out.anyFrame)
            out.first = view.header.timestamp;
        out.anyFrame = true;
        out.last = view.header.timestamp;
        if (view.header.IsKey()) {
            try {
                out.keys.push_back({static_cast<uint32_t>(pos), view.header.timestamp});
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        pos = frameEnd;
    }
    out.end = pos;
    return true;
}

int RepairOpenFile(int fd, int* durationMs) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // The writer holds this lock while it records: a file in use is never touched.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return -1;
    QorFileHeader header;
    uint64_t headerAt = 0;
    if (!ReadFileHeader(fd, header, headerAt))
        return -1;
    const uint64_t dataStart = headerAt + QorFileHeader::kSize;
    const auto fileSize = static_cast<uint64_t>(st.st_size);

    WalkResult walk;
    if (!WalkFrames(fd, header.version, dataStart, WalkLimit(fd, header, dataStart, fileSize), walk) ||
        !walk.anyFrame)
        return -1;

    QorKeyFrameIndexHead head;
    head.version = header.version == QorFileHeader::kVersion32 ? 32 : 16;
    head.count = static_cast<uint32_t>(walk.keys.size());
    std::vector<uint8_t> index;
    try {
        index.resize(QorKeyFrameIndexHead::kSize + walk.keys.size() * QorKeyFrameEntry::kSize);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    head.Write(index.data());
    for (size_t i = 0; i < walk.keys.size(); ++i)
        walk.keys[i].Write(index.data() + QorKeyFrameIndexHead::kSize + i * QorKeyFrameEntry::kSize);

    // The bytes behind the last complete frame are the rest of the frame the recording cut, or an
    // old index: the new index replaces them and the file ends with it, so the digest can match.
    const uint64_t newLength = walk.end + index.size();
    if (!WriteAt(fd, index.data(), index.size(), walk.end))
        return -1;
    if (newLength != fileSize && ftruncate(fd, static_cast<off_t>(newLength)) != 0)
        return -1;

    header.firstTimestamp = walk.first;
    header.lastTimestamp = walk.last;
    header.indexOffset = static_cast<uint32_t>(walk.end);
    header.fileLength = static_cast<uint32_t>(newLength);
    header.duration = walk.last - walk.first;
    if (!recfile::DigestFileContent(fd, dataStart, header.digest.data()))
        return -1;
    uint8_t raw[QorFileHeader::kSize];
    header.Write(raw);
    if (!WriteAt(fd, raw, sizeof raw, headerAt))
        return -1;
    if (durationMs)
        *durationMs = static_cast<int>(header.duration);
    return 0;
}

} // namespace

extern "C" {

SCRUTEL_API int QorFile_getFileInfo(const char* path, void* date16, int* durationMs, int* hasIndex) {
    if (!path)
        return SCRUTEL_ERR_NULL_ARGUMENT;
    Fd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return SCRUTEL_ERR_OPEN;
    QorFileHeader header;
    uint64_t headerAt = 0;
    if (!ReadFileHeader(fd.get(), header, headerAt))
        return SCRUTEL_ERR_NOT_RECORD_FILE;
    if (date16)
        header.date.Write(static_cast<uint8_t*>(date16));
    if (durationMs)
        *durationMs = static_cast<int>(header.duration);
    if (hasIndex)
        *hasIndex = header.indexOffset != 0 ? 1 : 0;
    return 0;
}

SCRUTEL_API int QorFile_repairFile(const char* path, int* durationMs) {
    if (!path)
        return -1;
    Fd fd(open(path, O_RDWR | O_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    return RepairOpenFile(fd.get(), durationMs);
}

} // extern "C"
