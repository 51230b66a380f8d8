#pragma once

#include "recfile/writer/tapelo.h"

#include <cstring>

// The recorder descriptor of a clip kind over a context class C. C provides Checked(void*) (null for a
// foreign pointer), a static New() and the operations below; date, start tick and the digest do
// nothing for clips, and clips neither resume nor tell their size on the way.
namespace clipkind {

// Paths are UTF-8; names of this many bytes or more are refused, never cut.
constexpr size_t kMaxPathBytes = 1024;

inline bool PathFits(const char* path) {
    return path && strnlen(path, kMaxPathBytes) < kMaxPathBytes;
}

template <class C> struct Ops {
    static void* Create() { return C::New(); }
    static int Destroy(void* p) {
        C* c = C::Checked(p);
        if (!c)
            return TAPELO_ERR_CONTEXT;
        C::Delete(c);
        return TAPELO_OK;
    }
    static int SetRecordFileName(void* p, const char* path) {
        C* c = C::Checked(p);
        return c ? c->SetRecordFileName(path) : -1;
    }
    static int SetRecordDateTime(void* p, int, int, int, int, int, int, int) {
        return C::Checked(p) ? TAPELO_OK : -1;
    }
    static int SetRecordStartTimeTick(void* p, uint32_t) { return C::Checked(p) ? TAPELO_OK : -1; }
    static int SetVideoFormat(void* p, int codec, int width, int height, int frameRate) {
        C* c = C::Checked(p);
        return c ? c->SetVideoFormat(codec, width, height, frameRate) : TAPELO_ERR_CONTEXT;
    }
    static int SetAudioFormat(void* p, int codec, int channels, int rate, int bits, int bitRate) {
        C* c = C::Checked(p);
        return c ? c->SetAudioFormat(codec, channels, rate, bits, bitRate) : TAPELO_ERR_CONTEXT;
    }
    static int SetCallBackFun(void* p, TapeloIoCallback callback, void* owner, int user) {
        C* c = C::Checked(p);
        return c ? c->SetCallBackFun(callback, owner, user) : -1;
    }
    static int Start(void* p, int mask) {
        C* c = C::Checked(p);
        return c ? c->Start(mask) : TAPELO_ERR_CONTEXT;
    }
    static int Stop(void* p) {
        C* c = C::Checked(p);
        return c ? c->Stop() : TAPELO_ERR_CONTEXT;
    }
    static int SendOneFrame(void* p, const void* frame, int length) {
        C* c = C::Checked(p);
        return c ? c->SendOneFrame(frame, length) : TAPELO_ERR_CONTEXT;
    }
    static int SetMd5toHead(void* p) { return C::Checked(p) ? TAPELO_OK : TAPELO_ERR_CONTEXT; }
};

template <class C> constexpr TapeloRecorderDesc Descriptor(const char* name) {
    return {name,
            Ops<C>::Create,
            Ops<C>::Destroy,
            Ops<C>::SetRecordFileName,
            Ops<C>::SetRecordDateTime,
            Ops<C>::SetRecordStartTimeTick,
            Ops<C>::SetVideoFormat,
            Ops<C>::SetAudioFormat,
            Ops<C>::SetCallBackFun,
            Ops<C>::Start,
            Ops<C>::Stop,
            Ops<C>::SendOneFrame,
            Ops<C>::SetMd5toHead,
            nullptr,
            nullptr,
            nullptr};
}

} // namespace clipkind
