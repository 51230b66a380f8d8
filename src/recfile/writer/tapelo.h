/* Tapelo: writes record files and clips through a registry of recorder kinds. Paths are UTF-8. */
#ifndef TESSARON_TAPELO_H
#define TESSARON_TAPELO_H

#include <stdint.h>

#define TAPELO_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Results of every kind: 0 or one of these. */
enum {
    TAPELO_OK = 0,
    TAPELO_ERR_LENGTH = -1,     /* null handle, or a frame whose header does not add up to its length */
    TAPELO_ERR_CONTEXT = -2001, /* bad recorder context */
    TAPELO_ERR_NO_MEMORY = -2003,
    TAPELO_ERR_NOT_STARTED = -2004,
    TAPELO_ERR_OPEN = -2005, /* the output could not be opened */
    TAPELO_ERR_IO = -2009,   /* a write, seek or close of the output failed; the file keeps no index */
    TAPELO_ERR_FILE_TOO_LARGE = -2015, /* the frame would carry the file past what 32-bit offsets reach */
    TAPELO_ERR_MUXER = -2016           /* a clip kind cannot take these streams, or its muxer failed */
};

/* Codes callers pass to the format calls. */
enum { TAPELO_VIDEO_MPEG4 = 1, TAPELO_VIDEO_H264 = 2 };
/* Audio codes run from 0x8001 to 0x8008; these three have names. */
enum { TAPELO_AUDIO_IMA_ADPCM = 0x8002, TAPELO_AUDIO_G711_ALAW = 0x8006, TAPELO_AUDIO_AMR = 0x8008 };

/* Stream mask bits of Tapelo_start. */
enum { TAPELO_STREAM_AUDIO = 1, TAPELO_STREAM_VIDEO = 2 };

/* Operations of the record I/O callback. */
enum { TAPELO_IO_OPEN = 0, TAPELO_IO_WRITE = 1, TAPELO_IO_SEEK = 2, TAPELO_IO_CLOSE = 3 };

/* Data of a TAPELO_IO_SEEK; origin 0 start, 1 current, 2 end. The callback may store the new position in
   result. */
typedef struct TapeloSeekRec {
    int64_t offset;
    int32_t origin;
    int32_t reserved;
    int64_t result;
} TapeloSeekRec;

/* Where a recorder's output goes. Returns 0, or a negative value when the operation failed. */
typedef int (*TapeloIoCallback)(void* owner, uint16_t user, void* data, int length, int op);

/* A recorder kind: its name and its operations, each taking the kind's context first. appendRecordFile
   and getCurFileSize may be null. next links the registry. */
typedef struct TapeloRecorderDesc {
    const char* name;
    void* (*create)(void);
    int (*destroy)(void* context);
    int (*setRecordFileName)(void* context, const char* path);
    int (*setRecordDateTime)(void* context, int year, int month, int day, int hour, int minute, int second,
                             int millisecond);
    int (*setRecordStartTimeTick)(void* context, uint32_t tick);
    int (*setVideoFormat)(void* context, int codec, int width, int height, int frameRate);
    int (*setAudioFormat)(void* context, int codec, int channels, int sampleRate, int bitsPerSample,
                          int bitRate);
    int (*setCallBackFun)(void* context, TapeloIoCallback callback, void* owner, int user);
    int (*start)(void* context, int streamMask);
    int (*stop)(void* context);
    int (*sendOneFrame)(void* context, const void* frame, int length);
    int (*SetMd5toHead)(void* context);
    int (*appendRecordFile)(void* context, const char* path, uint32_t timestamp);
    int64_t (*getCurFileSize)(void* context);
    struct TapeloRecorderDesc* next;
} TapeloRecorderDesc;

/* Registers the built-in kinds once; later calls do nothing. */
TAPELO_API int Tapelo_init(void);
/* Appends a caller's kind (static, never freed) and clears its next field; null or a kind already
   registered is ignored. */
TAPELO_API int Tapelo_registerRecord(TapeloRecorderDesc* desc);
/* A recorder of the named kind (case ignored; the first registered of a name wins), or null. */
TAPELO_API void* Tapelo_create(const char* kind);
TAPELO_API int Tapelo_destroy(void* recorder);

/* -1 for a null handle or a path of 1024 characters or more. */
TAPELO_API int Tapelo_setRecordFileName(void* recorder, const char* path);
/* month 1..12. */
TAPELO_API int Tapelo_setRecordDateTime(void* recorder, int year, int month, int day, int hour, int minute,
                                        int second, int millisecond);
TAPELO_API int Tapelo_setRecordStartTimeTick(void* recorder, uint32_t tick);
TAPELO_API int Tapelo_setVideoFormat(void* recorder, int codec, int width, int height, int frameRate);
TAPELO_API int Tapelo_setAudioFormat(void* recorder, int codec, int channels, int sampleRate,
                                     int bitsPerSample, int bitRate);
TAPELO_API int Tapelo_setCallBackFun(void* recorder, TapeloIoCallback callback, void* owner, int user);

/* 0 or a negative TAPELO_ERR_* code; -1 for a null handle. */
TAPELO_API int Tapelo_start(void* recorder, int streamMask);
TAPELO_API int Tapelo_stop(void* recorder);
/* The frame is read during the call only. 0 also for a frame dropped while waiting for a key frame. */
TAPELO_API int Tapelo_sendOneFrame(void* recorder, const void* frame, int length);
TAPELO_API int Tapelo_SetMd5toHead(void* recorder);
/* 1 when the named own-format file was opened to be written on from the key frame with that timestamp. */
TAPELO_API int Tapelo_appendRecordFile(void* recorder, const char* path, uint32_t timestamp);
/* The size the file will have when stopped; 0 for a null handle or a kind that cannot tell. */
TAPELO_API int64_t Tapelo_getCurFileSize(void* recorder);

#ifdef __cplusplus
}
#endif

#endif
