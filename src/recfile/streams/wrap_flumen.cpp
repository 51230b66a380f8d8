/*
 * Presents a file with caller-supplied bytes before and after it as one continuous read-only
 * stream. WrapOpen measures the file, and from then on the virtual position decides whether
 * WrapRead copies from the head, the file or the tail. WrapSeek moves that position and the file's
 * own one together. Head and tail are read in place through their pointers, so those bytes must
 * outlive the reads.
 */
#include "recfile/streams/wrap_flumen.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

WrapFlumen* As(void* impl) {
    return static_cast<WrapFlumen*>(impl);
}

void* WrapCreate() {
    return new (std::nothrow) WrapFlumen;
}

int WrapOpen(void* impl) {
    WrapFlumen* s = As(impl);
    // A second open without a close in between is refused, which keeps the first handle from being
    // lost.
    if (s->file)
        return 0;
    s->file = fopen(s->path.c_str(), "rb");
    if (!s->file)
        return 0;
    // The length is taken once here. Total and the borders between the parts rest on it, so growth
    // of the file after the open is not served.
    if (fseeko(s->file, 0, SEEK_END) != 0 || (s->fileLength = ftello(s->file)) < 0 ||
        fseeko(s->file, 0, SEEK_SET) != 0) {
        s->Close();
        return 0;
    }
    s->position = 0;
    return 1;
}

int WrapInfo(void* impl, FlumenInfo* info) {
    return FillFlumenInfo(As(impl)->path, info);
}

// Serves bytes from whichever part the position is in. Counts whole items, like the other kinds, so a
// caller reading items larger than one byte never believes it got more than it did.
int WrapRead(void* impl, void* buffer, int itemSize, int itemCount) {
    WrapFlumen* s = As(impl);
    if (!s->file || !buffer || itemSize <= 0 || itemCount <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    const int64_t want = int64_t{itemSize} * itemCount;
    int64_t done = 0;
    while (done < want && s->position < s->Total()) {
        int64_t pos = s->position;
        int64_t n = 0;
        if (pos < s->headLength) {
            n = std::min(want - done, s->headLength - pos);
            memcpy(out + done, s->head + pos, static_cast<size_t>(n));
        } else if (pos < s->headLength + s->fileLength) {
            const int64_t filePos = pos - s->headLength;
            // Reads from head or tail leave the file's position alone, so it is compared first and
            // moved only when it differs.
            if (ftello(s->file) != filePos && fseeko(s->file, filePos, SEEK_SET) != 0)
                break;
            const int64_t ask = std::min(want - done, s->fileLength - filePos);
            n = static_cast<int64_t>(fread(out + done, 1, static_cast<size_t>(ask), s->file));
            s->position += n;
            done += n;
            // End of file or a read error ends the loop, which would otherwise spin without
            // progress.
            if (n < ask)
                break;
            continue;
        } else {
            const int64_t tailPos = pos - s->headLength - s->fileLength;
            n = std::min(want - done, s->tailLength - tailPos);
            memcpy(out + done, s->tail + tailPos, static_cast<size_t>(n));
        }
        s->position += n;
        done += n;
    }
    // Ten bytes read as 4-byte items return 2, while the position has moved by all ten.
    return static_cast<int>(done / itemSize);
}

int WrapSeek(void* impl, int64_t offset, int origin) {
    WrapFlumen* s = As(impl);
    if (!s->file)
        return 0;
    int64_t target = 0;
    switch (origin) {
    case FLUMEN_SEEK_SET:
        target = offset;
        break;
    case FLUMEN_SEEK_CUR:
        target = SaturatingAdd(s->position, offset);
        break;
    case FLUMEN_SEEK_END:
        target = SaturatingAdd(s->Total(), offset);
        break;
    default:
        target = 0;
        break;
    }
    target = std::clamp<int64_t>(target, 0, s->Total());
    // With a 100-byte head and a 1000-byte file, target 40 puts the file at 0, 350 at 250, and
    // 1500 at 1000.
    const int64_t filePos = std::clamp<int64_t>(target - s->headLength, 0, s->fileLength);
    if (fseeko(s->file, filePos, SEEK_SET) != 0)
        return 0;
    s->position = target;
    return 1;
}

int64_t WrapTell(void* impl) {
    return As(impl)->position;
}

void WrapClose(void* impl) {
    As(impl)->Close();
}

void WrapDestroy(void* impl) {
    delete As(impl);
}

} // namespace

const FlumenOps kWrapFlumenOps = {WrapCreate, WrapOpen, WrapInfo,  WrapRead,
                                  WrapSeek,   WrapTell, WrapClose, WrapDestroy};
