#pragma once

// Sonvex: audio capture and playback sessions behind integer handles, with PCM, IMA ADPCM, G.711 A-law
// and AMR-NB/WB coding. Every export may be called from any thread. Results below 0 are errors:
//   -1 the handle names no session (or its graph is not built)   -2 bad argument
//   -3 the session is of the other kind                           -5 the session could not be started
//   -6 the device list or the output volume is not available      -8 the name buffer is too small
//   -9 the device index is outside the list
// G.711 A-law runs at the session's sample rate: one code per 16-bit sample in both directions.

#include "audio/codecs/g711.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SONVEX_API __attribute__((visibility("default")))

enum {
    SONVEX_CODEC_PCM = 0,
    SONVEX_CODEC_IMA_ADPCM = 1,
    SONVEX_CODEC_AMR_NB = 2,
    SONVEX_CODEC_AMR_WB = 3,
    SONVEX_CODEC_G711_ALAW = 4,
};

enum {
    SONVEX_ERR_NO_SESSION = -1,
    SONVEX_ERR_ARGUMENT = -2,
    SONVEX_ERR_KIND = -3,
    SONVEX_ERR_START = -5,
    SONVEX_ERR_DEVICE = -6,
    SONVEX_ERR_BUFFER = -8,
    SONVEX_ERR_INDEX = -9,
};

// Receives encoded audio on the session's capture thread; data is valid only during the call. The
// result is not used. A callback must not stop its own session (that call fails with -2).
typedef int (*SonvexCaptureCallback)(int handle, const void* data, int length);

SONVEX_API int InitializeSonvex(void);
SONVEX_API int UninitializeSonvex(void);
SONVEX_API int GetCaptureDeviceNum(void);
SONVEX_API int GetCaptureDeviceName(int index, char* buffer, int size);

SONVEX_API int StartCaptureAudio(int device, int channels, int sampleRate, int adpcm,
                                 SonvexCaptureCallback callback);
SONVEX_API int StartCaptureAudioEx(int device, int channels, int sampleRate, int bitsPerSample, int bitRate,
                                   int codec, SonvexCaptureCallback callback);
SONVEX_API int StartCaptureAmrAudio(int device, int wideBand, int bitRate, SonvexCaptureCallback callback);
SONVEX_API int StopCaptureAudio(int handle);

SONVEX_API int StartPlaybackAudio(int channels, int sampleRate, int adpcm);
SONVEX_API int StartPlaybackAudioEx(int channels, int sampleRate, int bitsPerSample, int codec);
SONVEX_API int StartPlaybackAmrAudio(int wideBand);
SONVEX_API int StopPlaybackAudio(int handle);
SONVEX_API int PlaybackAudioData(int handle, const void* data, int length);
SONVEX_API int PlaybackAmrAudioData(int handle, const void* data, int length);
SONVEX_API int PausePlaybackAudio(int handle);
SONVEX_API int ResumePlaybackAudio(int handle);

SONVEX_API int GetAudioPlaybackVolume(int handle);
SONVEX_API int SetAudioPlaybackVolume(int handle, int volume);
SONVEX_API int GetAudioCaptureVolume(int handle);
SONVEX_API int SetAudioCaptureVolume(int handle, int volume);

#ifdef __cplusplus
}
#endif
