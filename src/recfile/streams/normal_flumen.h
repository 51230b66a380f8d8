#pragma once

#include "recfile/streams/flumen.h"

#include <cstdint>
#include <string>

// A whole file by path. The window (MFS) and wrapped kinds build on it.
struct NormalFlumen {
    FILE* file = nullptr;
    std::string path;

    ~NormalFlumen() { Close(); }

    void Close();
};

// A window [base, base + length) of a file; positions count from the window's base.
struct MFSFlumen : NormalFlumen {
    int64_t base = 0;
    int64_t length = 0;
};

extern const FlumenOps kNormalFlumenOps;
extern const FlumenOps kMFSFlumenOps;
extern const FlumenOps kFPFlumenOps;

// True for a UTF-8 path of 1 to FLUMEN_MAX_PATH_CHARS characters.
bool IsAcceptedFlumenPath(const char* path);

// Fills an info record from the file system's facts about path; 1 or 0.
int FillFlumenInfo(const std::string& path, FlumenInfo* info);

// a + b, held at the ends of the range instead of overflowing.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// The buffered-file operations every file-backed kind shares.
int ReadFlumenFile(FILE* file, void* buffer, int itemSize, int itemCount);
int SeekFlumenFile(FILE* file, int64_t offset, int origin);
