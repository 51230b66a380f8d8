// Entry points of libcorvia.
#include "platform/corvia/corvia.h"

#include <atomic>

namespace {
std::atomic<int> g_sendMode{1};
std::atomic<bool> g_initialized{false};
} // namespace

extern "C" {

int CORVIA_Initialize(void) {
    g_initialized = true;
    return CORVIA_OK;
}

int CORVIA_Uninitialize(void) {
    g_initialized = false;
    return CORVIA_OK;
}

int CORVIA_SetNetworkTimeout(int /*milliseconds*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_SetSearchAddresses(const char* /*list*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int GetSendMode(void) {
    return g_sendMode;
}

int SetSendMode(int mode) {
    g_sendMode = mode;
    return CORVIA_OK;
}

int CORVIA_CreateSession(int /*version*/, void* /*outBuffer16*/, const char* /*account*/,
                         const char* /*password*/, uint16_t /*messagePort*/, uint16_t /*streamPort*/,
                         uint16_t /*auxPort*/, CORVIA_SessionCallback /*callback*/, void* /*user*/,
                         int /*modelCode*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_UpdateDvsAddr(int /*session*/, const void* /*address16*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_DestroySession(int /*session*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_CreateRealTimeStream(int /*session*/, const void* /*request16*/, CORVIA_DataCallback /*callback*/,
                                void* /*user*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_StopStream(int /*handle*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_OpenDuplexAudio(int /*session*/, CORVIA_DataCallback /*callback*/, void* /*user*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_SendAudioData(int /*handle*/, const void* /*data*/, int /*length*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_CloseDuplexAudio(int /*handle*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_StartPlayFile(int /*session*/, const void* /*request20*/, CORVIA_DataCallback /*callback*/,
                         void* /*user*/, int /*play*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_PlayFileControl(int /*handle*/, const void* /*control12*/, const void* /*param12*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_PtzControl(int /*session*/, const void* /*record8*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_ForceIFrame(int /*session*/, int /*channel*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_GetStateInfo(int /*session*/, int /*command*/, const void* /*request*/, int /*requestLength*/,
                        void* /*reply*/, int* /*replyLength*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_SetStateInfo(int /*session*/, int /*command*/, const void* /*data*/, int /*length*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_SetDeviceTime(int /*session*/, const void* /*record12*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_GetDeviceTime(int /*session*/, void* /*record12*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_SearchRecordFile(int /*session*/, const void* /*request24*/, CORVIA_ResultCallback /*callback*/,
                            void* /*user*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_SearchDevice(int /*timeoutMs*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

int CORVIA_GetDeviceInfo(int /*index*/, void* /*buffer*/) {
    return CORVIA_ERR_UNSUPPORTED;
}

} // extern "C"
