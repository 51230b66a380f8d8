/*
 * Gives C callers an opaque handle on a QorAnalyser. Create makes the object, and each later call
 * turns the void pointer back into a typed one through QorAnalyser::Checked, then forwards its
 * arguments as they came and returns the method's own result. A handle that the check refuses ends
 * the call with SCRUTEL_ERR_HANDLE before a method runs. This layer keeps no state between calls.
 */
#include "recfile/analyser/scrutel.h"
#include "recfile/analyser/qor_analyser.h"

#include <new>

// Each export checks the analyser's magic before anything else.
#define SCRUTEL_ANALYSER(handle)                                                                             \
    QorAnalyser* a = QorAnalyser::Checked(handle);                                                           \
    if (!a)                                                                                                  \
        return SCRUTEL_ERR_HANDLE;

extern "C" {

// The nothrow form turns a failed allocation into null, which a C caller can test for. The type is
// passed on unchecked.
SCRUTEL_API void* QorFileAnalyse_create(int type) {
    return new (std::nothrow) QorAnalyser(type);
}

// Deletes through the typed pointer that Checked returns, because deleting a void pointer would
// not run the destructor. After 0 the object is gone and the caller must drop the handle.
SCRUTEL_API int QorFileAnalyse_destory(void* handle) {
    SCRUTEL_ANALYSER(handle)
    delete a;
    return 0;
}

SCRUTEL_API int QorFileAnalyse_start(void* handle, const char* path) {
    SCRUTEL_ANALYSER(handle)
    return a->Start(path);
}

SCRUTEL_API int QorFileAnalyse_start_stream(void* handle, FlumenHandle* stream) {
    SCRUTEL_ANALYSER(handle)
    return a->StartStream(stream);
}

SCRUTEL_API int QorFileAnalyse_stop(void* handle) {
    SCRUTEL_ANALYSER(handle)
    return a->Stop();
}

// No size travels with the pointer, so the caller must supply the full 128 bytes.
SCRUTEL_API int QorFileAnalyse_getFileHeaderInfo(void* handle, void* header128) {
    SCRUTEL_ANALYSER(handle)
    return a->GetFileHeaderInfo(header128);
}

SCRUTEL_API int QorFileAnalyse_getCreateTime(void* handle, void* date16, int* durationMs) {
    SCRUTEL_ANALYSER(handle)
    return a->GetCreateTime(date16, durationMs);
}

SCRUTEL_API int QorFileAnalyse_getVideoAudioInfo(void* handle, void* video16, void* audio32) {
    SCRUTEL_ANALYSER(handle)
    return a->GetVideoAudioInfo(video16, audio32);
}

SCRUTEL_API int QorFileAnalyse_getFirstIFrame(void* handle, void* buffer, int size) {
    SCRUTEL_ANALYSER(handle)
    return a->GetFirstIFrame(buffer, size);
}

SCRUTEL_API int QorFileAnalyse_getNextFrame(void* handle, void* buffer, int size) {
    SCRUTEL_ANALYSER(handle)
    return a->GetNextFrame(buffer, size);
}

SCRUTEL_API int QorFileAnalyse_getNextIFrame(void* handle, void* buffer, int size) {
    SCRUTEL_ANALYSER(handle)
    return a->GetNextIFrame(buffer, size);
}

SCRUTEL_API int QorFileAnalyse_getLastIFrame(void* handle, void* buffer, int size) {
    SCRUTEL_ANALYSER(handle)
    return a->GetLastIFrame(buffer, size);
}

SCRUTEL_API int QorFileAnalyse_getFinalIFrame(void* handle, void* buffer, int size) {
    SCRUTEL_ANALYSER(handle)
    return a->GetFinalIFrame(buffer, size);
}

SCRUTEL_API int QorFileAnalyse_getIFrameByTime(void* handle, void* buffer, int size, uint32_t msFromFirst) {
    SCRUTEL_ANALYSER(handle)
    return a->GetIFrameByTime(buffer, size, msFromFirst);
}

// Compare the result with 1: an error such as -2001 is also non-zero and would read as true in C.
SCRUTEL_API int QorFileAnalyse_isSeekable(void* handle) {
    SCRUTEL_ANALYSER(handle)
    return a->IsSeekable();
}

// The macro's int error is widened to 64 bits on return, so a refused handle still arrives as
// -2001.
SCRUTEL_API int64_t QorFileAnalyse_getMediaDataSize(void* handle) {
    SCRUTEL_ANALYSER(handle)
    return a->GetMediaDataSize();
}

} // extern "C"
