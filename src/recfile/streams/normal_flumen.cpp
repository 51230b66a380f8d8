/*
 * Implements the plain file, MFS and FP stream kinds as operation tables over stdio. An MFS stream
 * shows positions relative to a base offset in its file and borrows the plain kind's open, info,
 * read and close. An FP stream works on a FILE the caller opened and does not close it. Reading,
 * seeking and file information go through shared helpers that turn stdio and system results into
 * the tables' return values.
 */
#include "recfile/streams/normal_flumen.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <new>

// Clearing the pointer makes a second close harmless and lets NormalOpen accept the stream again.
void NormalFlumen::Close() {
    if (file) {
        fclose(file);
        file = nullptr;
    }
}

bool IsAcceptedFlumenPath(const char* path) {
    if (!path || !*path)
        return false;
    size_t chars = 0;
    for (const char* p = path; *p; ++p) {
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). An é
        // stored as C3 A9 counts once, for C3.
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++chars;
    }
    return chars <= FLUMEN_MAX_PATH_CHARS;
}

namespace {

int64_t Microseconds(const struct statx_timestamp& t) {
    // Nanoseconds are cut to whole microseconds: 1 s and 500000999 ns give 1500000.
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void CopyName(const std::string& path, FlumenInfo* info) {
    if (!info->name || info->capacity <= 0)
        return;
    // One byte is kept for the terminator. With capacity 3, "aé" (61 C3 A9) starts at n = 2, where
    // the next byte A9 is a continuation, so the loop steps back to 1 and only "a" is copied.
    size_t n = std::min(path.size(), static_cast<size_t>(info->capacity - 1));
    // Never leave half a UTF-8 sequence at the cut.
    while (n > 0 && n < path.size() && (static_cast<unsigned char>(path[n]) & 0xC0) == 0x80)
        --n;
    memcpy(info->name, path.data(), n);
    info->name[n] = '\0';
}

template <class T> T* As(void* impl) {
    return static_cast<T*>(impl);
}

void* NormalCreate() {
    return new (std::nothrow) NormalFlumen;
}

void* MFSCreate() {
    return new (std::nothrow) MFSFlumen;
}

int NormalOpen(void* impl) {
    auto* s = As<NormalFlumen>(impl);
    // Opening over a live FILE would lose it, so the stream has to be closed first, as OpenFlumen
    // does.
    if (s->file)
        return 0;
    s->file = fopen(s->path.c_str(), "rb");
    return s->file ? 1 : 0;
}

int NormalInfo(void* impl, FlumenInfo* info) {
    return FillFlumenInfo(As<NormalFlumen>(impl)->path, info);
}

int NormalRead(void* impl, void* buffer, int itemSize, int itemCount) {
    return ReadFlumenFile(As<NormalFlumen>(impl)->file, buffer, itemSize, itemCount);
}

int NormalSeek(void* impl, int64_t offset, int origin) {
    return SeekFlumenFile(As<NormalFlumen>(impl)->file, offset, origin);
}

int64_t NormalTell(void* impl) {
    FILE* f = As<NormalFlumen>(impl)->file;
    return f ? ftello(f) : -1;
}

void NormalClose(void* impl) {
    As<NormalFlumen>(impl)->Close();
}

void NormalDestroy(void* impl) {
    delete As<NormalFlumen>(impl);
}

int MFSOpen(void* impl) {
    auto* s = As<MFSFlumen>(impl);
    if (!NormalOpen(impl))
        return 0;
    // Position 0 of the stream is base in the file. If the seek fails the file is closed again, so
    // a failed open leaves nothing open.
    if (fseeko(s->file, s->base, SEEK_SET) != 0) {
        s->Close();
        return 0;
    }
    return 1;
}

// Start and end origins become absolute file offsets, with the end at base + length rather than
// the file's own end. With base 1000 and length 500, -100 from the end seeks to 1400. A relative
// move needs no base and passes through.
int MFSSeek(void* impl, int64_t offset, int origin) {
    auto* s = As<MFSFlumen>(impl);
    switch (origin) {
    case FLUMEN_SEEK_SET:
        return SeekFlumenFile(s->file, SaturatingAdd(s->base, offset), FLUMEN_SEEK_SET);
    case FLUMEN_SEEK_END:
        return SeekFlumenFile(s->file, SaturatingAdd(s->base + s->length, offset), FLUMEN_SEEK_SET);
    default:
        return SeekFlumenFile(s->file, offset, origin);
    }
}

int64_t MFSTell(void* impl) {
    auto* s = As<MFSFlumen>(impl);
    // Undoes the base shift: file position 1400 with base 1000 is reported as 400.
    return s->file ? ftello(s->file) - s->base : -1;
}

// The MFS implementation is closed by its destroy too, so a forgotten close leaks no file.
void MFSDestroy(void* impl) {
    delete As<MFSFlumen>(impl);
}

// An FP stream's implementation is the caller block's file slot; the file stays the caller's.
FILE* FPFile(void* impl) {
    // The slot is read afresh on each call, so a file the caller puts there later is picked up.
    return impl ? *static_cast<FILE**>(impl) : nullptr;
}

// Opens nothing; it only reports whether the caller has supplied a file.
int FPOpen(void* impl) {
    return FPFile(impl) ? 1 : 0;
}

int FPInfo(void*, FlumenInfo*) {
    return 0; // no path to ask the file system about
}

int FPRead(void* impl, void* buffer, int itemSize, int itemCount) {
    return ReadFlumenFile(FPFile(impl), buffer, itemSize, itemCount);
}

int FPSeek(void* impl, int64_t offset, int origin) {
    return SeekFlumenFile(FPFile(impl), offset, origin);
}

int64_t FPTell(void* impl) {
    FILE* f = FPFile(impl);
    return f ? ftello(f) : -1;
}

void FPNothing(void*) {}

} // namespace

int FillFlumenInfo(const std::string& path, FlumenInfo* info) {
    if (!info)
        return 0;
    // The name is copied before the file system is asked, so it is filled in even when statx fails
    // and the result is 0.
    CopyName(path, info);
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_SIZE, &st) != 0)
        return 0;
    info->mtime = Microseconds(st.stx_mtime);
    // The returned mask tells whether the file system supplied a birth time; without that bit the
    // field must not be used.
    info->ctime = (st.stx_mask & STATX_BTIME) ? Microseconds(st.stx_btime) : info->mtime;
    info->size = static_cast<int64_t>(st.stx_size);
    return 1;
}

int ReadFlumenFile(FILE* file, void* buffer, int itemSize, int itemCount) {
    // Negative values must be stopped before the casts below, where -1 would become a huge size_t.
    if (!file || !buffer || itemSize <= 0 || itemCount <= 0)
        return 0;
    return static_cast<int>(
        fread(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(itemCount), file));
}

int SeekFlumenFile(FILE* file, int64_t offset, int origin) {
    // Indexed by origin, so the order must match FLUMEN_SEEK_SET, CUR and END as 0, 1 and 2.
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!file || origin < 0 || origin > 2)
        return 0;
    return fseeko(file, offset, kWhence[origin]) == 0 ? 1 : 0;
}

const FlumenOps kNormalFlumenOps = {NormalCreate, NormalOpen, NormalInfo,  NormalRead,
                                    NormalSeek,   NormalTell, NormalClose, NormalDestroy};

// The Normal functions cast impl to NormalFlumen, so an MFSFlumen must keep that part at the
// address impl holds.
const FlumenOps kMFSFlumenOps = {MFSCreate, MFSOpen, NormalInfo,  NormalRead,
                                 MFSSeek,   MFSTell, NormalClose, MFSDestroy};

// There is no create because the implementation is the caller's slot, and close and destroy do
// nothing so that the file stays open for its owner.
const FlumenOps kFPFlumenOps = {nullptr, FPOpen, FPInfo, FPRead, FPSeek, FPTell, FPNothing, FPNothing};
