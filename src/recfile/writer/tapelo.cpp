/*
 * Keeps a linked list of recorder kinds and gives C callers handles to recorders made from them.
 * Tapelo_init or Tapelo_registerRecord has to fill the list before Tapelo_create can find a kind
 * by name. The handle pairs the kind's descriptor with the context its create returned, and the
 * later exports pass that context, not the handle, to the matching operation in the descriptor.
 */
#include "recfile/writer/tapelo.h"
#include "recfile/writer/asf_writer.h"
#include "recfile/writer/avi_recorder.h"
#include "recfile/writer/qor_recorder.h"

#include <strings.h>

#include <mutex>
#include <new>

namespace {

// A recorder handle: the kind it was made from and the kind's own context.
struct TapeloRecorder {
    // Points into the registry and is not owned; the context belongs to this recorder and goes
    // back to the kind's destroy.
    const TapeloRecorderDesc* desc;
    void* context;
};

// Guards the links of the list. Calls on a recorder do not take it.
std::mutex g_registryLock;
TapeloRecorderDesc* g_registry = nullptr;

void Append(TapeloRecorderDesc* desc) {
    std::lock_guard lock(g_registryLock);
    // link addresses the pointer that leads to the next entry, at first g_registry itself, so an
    // empty list needs no case of its own. With two kinds registered the loop ends at the second
    // one's next field.
    TapeloRecorderDesc** link = &g_registry;
    for (; *link; link = &(*link)->next) {
        if (*link == desc)
            return; // registering twice would cut the list or close it into a ring
    }
    desc->next = nullptr;
    *link = desc;
}

// The result is used after the lock is released, which holds because entries are not unlinked and
// must not be freed. kind must not be null; an entry without a name is skipped.
const TapeloRecorderDesc* Find(const char* kind) {
    std::lock_guard lock(g_registryLock);
    for (const TapeloRecorderDesc* d = g_registry; d; d = d->next) {
        if (d->name && strcasecmp(d->name, kind) == 0)
            return d;
    }
    return nullptr;
}

TapeloRecorder* AsRecorder(void* handle) {
    return static_cast<TapeloRecorder*>(handle);
}

} // namespace

extern "C" {

TAPELO_API int Tapelo_init(void) {
    static std::once_flag once;
    // A second thread calling at the same time waits here until the four kinds are in the list.
    std::call_once(once, [] {
        Append(&g_asfRecorderDesc);
        Append(&g_aviRecorderDesc);
        Append(&g_qorRecorderDesc);
        Append(&g_qor2RecorderDesc);
    });
    return 0;
}

TAPELO_API int Tapelo_registerRecord(TapeloRecorderDesc* desc) {
    if (!desc)
        return -1;
    Append(desc);
    return 0;
}

TAPELO_API void* Tapelo_create(const char* kind) {
    if (!kind)
        return nullptr;
    const TapeloRecorderDesc* desc = Find(kind);
    if (!desc || !desc->create)
        return nullptr;
    // Allocated before the context, so running out of memory here leaves no context to destroy.
    // nothrow turns that failure into null instead of an exception leaving the C interface.
    auto* recorder = new (std::nothrow) TapeloRecorder{desc, nullptr};
    if (!recorder)
        return nullptr;
    recorder->context = desc->create();
    if (!recorder->context) {
        delete recorder;
        return nullptr;
    }
    return recorder;
}

TAPELO_API int Tapelo_destroy(void* handle) {
    TapeloRecorder* r = AsRecorder(handle);
    if (!r)
        return -1;
    // A kind without destroy counts as success. The handle is freed whatever the result, so it
    // must not be used again even after an error.
    const int result = r->desc->destroy ? r->desc->destroy(r->context) : 0;
    delete r;
    return result;
}

// Forwards an export to the kind's operation; a null handle or an empty slot gives `none`.
#define TAPELO_FORWARD(handle, op, none, ...)                                                                \
    TapeloRecorder* r = AsRecorder(handle);                                                                  \
    if (!r || !r->desc->op)                                                                                  \
        return none;                                                                                         \
    return r->desc->op(r->context, ##__VA_ARGS__);

TAPELO_API int Tapelo_setRecordFileName(void* handle,
                                        const char* path){TAPELO_FORWARD(handle, setRecordFileName, -1, path)}

TAPELO_API int Tapelo_setRecordDateTime(void* handle, int year, int month, int day, int hour, int minute,
                                        int second, int millisecond){
    TAPELO_FORWARD(handle, setRecordDateTime, -1, year, month, day, hour, minute, second, millisecond)}

TAPELO_API int Tapelo_setRecordStartTimeTick(void* handle, uint32_t tick){
    TAPELO_FORWARD(handle, setRecordStartTimeTick, -1, tick)}

TAPELO_API int Tapelo_setVideoFormat(void* handle, int codec, int width, int height, int frameRate){
    TAPELO_FORWARD(handle, setVideoFormat, -1, codec, width, height, frameRate)}

TAPELO_API int Tapelo_setAudioFormat(void* handle, int codec, int channels, int sampleRate, int bitsPerSample,
                                     int bitRate){
    TAPELO_FORWARD(handle, setAudioFormat, -1, codec, channels, sampleRate, bitsPerSample, bitRate)}

TAPELO_API int Tapelo_setCallBackFun(void* handle, TapeloIoCallback callback, void* owner, int user){
    TAPELO_FORWARD(handle, setCallBackFun, -1, callback, owner, user)}

TAPELO_API int Tapelo_start(void* handle, int streamMask){TAPELO_FORWARD(handle, start, -1, streamMask)}

// With no further arguments, ## in the macro drops the comma after the context, and the call
// becomes stop(r->context).
TAPELO_API int Tapelo_stop(void* handle){TAPELO_FORWARD(handle, stop, -1)}

TAPELO_API int Tapelo_sendOneFrame(void* handle, const void* frame,
                                   int length){TAPELO_FORWARD(handle, sendOneFrame, -1, frame, length)}

TAPELO_API int Tapelo_SetMd5toHead(void* handle){TAPELO_FORWARD(handle, SetMd5toHead, -1)}

TAPELO_API int Tapelo_appendRecordFile(void* handle, const char* path, uint32_t timestamp){
    // Gives 0 rather than -1 when the kind lacks the operation, because 1 is the success value
    // here and 0 means the file was not opened.
    TAPELO_FORWARD(handle, appendRecordFile, 0, path, timestamp)}

TAPELO_API int64_t Tapelo_getCurFileSize(void* handle) {
    TAPELO_FORWARD(handle, getCurFileSize, 0)
}

#undef TAPELO_FORWARD

} // extern "C"
