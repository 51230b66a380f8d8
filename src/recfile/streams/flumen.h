/* Flumen: read-only byte streams behind one operation table. Paths are UTF-8; offsets are 64-bit. */
#ifndef TESSARON_FLUMEN_H
#define TESSARON_FLUMEN_H

#include <stdint.h>
#include <stdio.h>

#define FLUMEN_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Longest path a stream accepts, in characters; longer paths are refused, never cut. */
#define FLUMEN_MAX_PATH_CHARS 511

enum { FLUMEN_SEEK_SET = 0, FLUMEN_SEEK_CUR = 1, FLUMEN_SEEK_END = 2 };

/* Filled by the info operation. Times are microseconds since 1970-01-01 UTC; the creation time is the
   last-write time where the file system keeps no birth time. */
typedef struct FlumenInfo {
    char* name;   /* receives the path, cut to capacity - 1 bytes and terminated */
    int capacity; /* bytes in name */
    int64_t ctime;
    int64_t mtime;
    int64_t size;
} FlumenInfo;

/* The eight operations of a stream kind, in this order. open and seek give 1 on success, 0 on failure;
   read gives the number of whole items read; tell gives the position or -1. */
typedef struct FlumenOps {
    void* (*create)(void);
    int (*open)(void* impl);
    int (*info)(void* impl, FlumenInfo* info);
    int (*read)(void* impl, void* buffer, int itemSize, int itemCount);
    int (*seek)(void* impl, int64_t offset, int origin);
    int64_t (*tell)(void* impl);
    void (*close)(void* impl);
    void (*destroy)(void* impl);
} FlumenOps;

typedef struct FlumenHandle {
    const FlumenOps* ops;
    void* impl;
} FlumenHandle;

/* The caller's block for a stream over a file it opened itself: CreateFPFlumen fills handle, the caller
   puts its open file in file and keeps block and file. */
typedef struct FlumenFPBlock {
    FlumenHandle handle;
    FILE* file;
} FlumenFPBlock;

/* The create functions return a closed stream, or null for a bad argument, a path that is too long, a
   reuse handle of another kind, or no memory. A reused handle has its file closed and takes the new
   parameters. */
FLUMEN_API FlumenHandle* CreateNormalFlumen(const char* path, FlumenHandle* reuse);
FLUMEN_API FlumenHandle* CreateMFSFlumen(const char* path, int64_t base, int64_t length, FlumenHandle* reuse);
/* head and tail stay the caller's and must outlive the stream. */
FLUMEN_API FlumenHandle* CreateWrapStream(const char* path, const void* head, int headLength,
                                          const void* tail, int tailLength, FlumenHandle* reuse);
FLUMEN_API FlumenHandle* CreateFPFlumen(FlumenFPBlock* block);
/* With impl null the table's create makes one. Empty slots make their operation fail. */
FLUMEN_API FlumenHandle* CreateProxyFlumen(const FlumenOps* ops, void* impl);

/* Closes, then opens; open's result. */
FLUMEN_API int OpenFlumen(FlumenHandle* stream);
FLUMEN_API int GetFlumenFileInfo(FlumenHandle* stream, FlumenInfo* info);
FLUMEN_API int ReadFlumen(FlumenHandle* stream, void* buffer, int itemSize, int itemCount);
FLUMEN_API int SeekFlumen(FlumenHandle* stream, int64_t offset, int origin);
FLUMEN_API int64_t TellFlumen(FlumenHandle* stream);
FLUMEN_API int CloseFlumen(FlumenHandle* stream);
/* Destroys the implementation and frees the handle; an FP block stays the caller's. */
FLUMEN_API int DestroyFlumen(FlumenHandle* stream);

#ifdef __cplusplus
}
#endif

#endif
