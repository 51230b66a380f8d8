/* Scrutel: reads record files frame by frame, by key frame and by time, through Flumen streams. */
#ifndef TESSARON_SCRUTEL_H
#define TESSARON_SCRUTEL_H

#include "recfile/streams/flumen.h"

#include <stdint.h>

#define SCRUTEL_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SCRUTEL_ERR_HANDLE = -2001,
    SCRUTEL_ERR_NULL_ARGUMENT = -2002,
    SCRUTEL_ERR_NO_MEMORY = -2003,
    SCRUTEL_ERR_NOT_STARTED = -2004,
    SCRUTEL_ERR_OPEN = -2005,
    SCRUTEL_ERR_NOT_RECORD_FILE = -2006, /* magic or version wrong */
    SCRUTEL_ERR_BUFFER_TOO_SMALL = -2007,
    SCRUTEL_ERR_END_OF_DATA = -2008,
    SCRUTEL_ERR_READ = -2009,         /* a read failed or came up short */
    SCRUTEL_ERR_NO_INDEX = -2010,     /* no key-frame index, or one without entries */
    SCRUTEL_ERR_NO_SUCH_TIME = -2011, /* outside the file, or no such key frame */
    SCRUTEL_ERR_SEEK = -2014
};

/* type 1 or 2 asks for AVI reading into version-16 or version-32 frames; null when memory runs out. */
SCRUTEL_API void* QorFileAnalyse_create(int type);
SCRUTEL_API int QorFileAnalyse_destory(void* analyser);
/* Opens the file at a UTF-8 path with the analyser's own stream. */
SCRUTEL_API int QorFileAnalyse_start(void* analyser, const char* path);
/* Reads a caller's stream; the caller keeps it and destroys it after stop. */
SCRUTEL_API int QorFileAnalyse_start_stream(void* analyser, FlumenHandle* stream);
SCRUTEL_API int QorFileAnalyse_stop(void* analyser);

/* Copies of the header as read: all 128 bytes; the 16-byte date (month from 0) and the duration in ms;
   the 16 video bytes (64..79) and 32 audio bytes (32..63). Null buffers are skipped. */
SCRUTEL_API int QorFileAnalyse_getFileHeaderInfo(void* analyser, void* header128);
SCRUTEL_API int QorFileAnalyse_getCreateTime(void* analyser, void* date16, int* durationMs);
SCRUTEL_API int QorFileAnalyse_getVideoAudioInfo(void* analyser, void* video16, void* audio32);

/* Each copies one whole record frame (header and payload, as stored) into buffer and returns its
   length, or an error. getNextFrame gives 0 at the end of an indexed file. getLastIFrame is the key
   frame before the one last returned; getIFrameByTime takes milliseconds from the file's first
   timestamp. */
SCRUTEL_API int QorFileAnalyse_getFirstIFrame(void* analyser, void* buffer, int size);
SCRUTEL_API int QorFileAnalyse_getNextFrame(void* analyser, void* buffer, int size);
SCRUTEL_API int QorFileAnalyse_getNextIFrame(void* analyser, void* buffer, int size);
SCRUTEL_API int QorFileAnalyse_getLastIFrame(void* analyser, void* buffer, int size);
SCRUTEL_API int QorFileAnalyse_getFinalIFrame(void* analyser, void* buffer, int size);
SCRUTEL_API int QorFileAnalyse_getIFrameByTime(void* analyser, void* buffer, int size, uint32_t msFromFirst);

/* 1 with a usable key-frame index, 0 without, or an error. */
SCRUTEL_API int QorFileAnalyse_isSeekable(void* analyser);
/* Bytes of frame data, or an error. */
SCRUTEL_API int64_t QorFileAnalyse_getMediaDataSize(void* analyser);

/* A record file by UTF-8 path, without an analyser: the header's date (month from 0), its duration in
   ms and 1 when it has a key-frame index. 0, -2002 null path, -2005 cannot open, -2006 not a record
   file. Null outputs are skipped. */
SCRUTEL_API int QorFile_getFileInfo(const char* path, void* date16, int* durationMs, int* hasIndex);
/* Rebuilds the key-frame index, header and digest of a record file whose recording was cut off; a
   finished file comes out unchanged. 0, or -1 when the file cannot be opened for writing, is locked by
   its writer, is not a record file (left as it was) or holds no complete frame. durationMs may be null. */
SCRUTEL_API int QorFile_repairFile(const char* path, int* durationMs);

#ifdef __cplusplus
}
#endif

#endif
