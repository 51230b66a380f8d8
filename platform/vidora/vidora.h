/* libvidora: decoding and rendering of device streams into the program's windows. The library is
   started once by the program and stopped once at its end; the players come with later work.

   Results: 0 is success, a negative value is an error code (VIDORA_ERR_*). */
#ifndef VIDORA_VIDORA_H
#define VIDORA_VIDORA_H

#if defined(VIDORA_BUILDING_LIBRARY)
#define VIDORA_API __attribute__((visibility("default")))
#else
#define VIDORA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VIDORA_OK = 0,
    VIDORA_ERR_NOT_INITIALIZED = -1, /* UninitializeVidora without a running library */
};

/* Starts the library; a second call while it runs does nothing. */
VIDORA_API int InitializeVidora(void);
/* Stops the library. Safe to call when it never started (returns VIDORA_ERR_NOT_INITIALIZED). */
VIDORA_API int UninitializeVidora(void);

#ifdef __cplusplus
}
#endif

#endif
