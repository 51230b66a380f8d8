/*
 * Builds stream handles and sends each stream call through the operation table the handle points
 * to. The file-backed kinds share one template that makes a new handle or resets an old one,
 * leaving the stream closed until OpenFlumen. The dispatch functions know nothing of the
 * implementation; they test the handle, the table and the slot they need, and report failure when
 * one is missing.
 */
#include "recfile/streams/flumen.h"
#include "recfile/streams/normal_flumen.h"
#include "recfile/streams/wrap_flumen.h"

#include <new>

namespace {

// Makes a file-backed stream of one kind, or resets a handle of that kind for reuse. Nothing is touched
// when the arguments are refused.
template <class Impl, class Setup>
FlumenHandle* CreateFileStream(const FlumenOps* ops, const char* path, FlumenHandle* reuse, Setup setup) {
    if (!IsAcceptedFlumenPath(path))
        return nullptr;
    if (reuse) {
        // The table's address serves as the type tag: only when it matches is the cast of impl to
        // Impl below valid.
        if (reuse->ops != ops || !reuse->impl)
            return nullptr;
        auto* impl = static_cast<Impl*>(reuse->impl);
        // The old file must be closed before the path changes, or the handle would go on reading
        // the former file.
        impl->Close();
        impl->path = path;
        setup(*impl);
        return reuse;
    }
    auto* impl = new (std::nothrow) Impl;
    if (!impl)
        return nullptr;
    auto* handle = new (std::nothrow) FlumenHandle{ops, impl};
    if (!handle) {
        // No handle took ownership of impl, so it has to be released here.
        delete impl;
        return nullptr;
    }
    impl->path = path;
    setup(*impl);
    return handle;
}

bool Usable(const FlumenHandle* s) {
    return s && s->ops;
}

} // namespace

extern "C" {

FLUMEN_API FlumenHandle* CreateNormalFlumen(const char* path, FlumenHandle* reuse) {
    return CreateFileStream<NormalFlumen>(&kNormalFlumenOps, path, reuse, [](NormalFlumen&) {});
}

FLUMEN_API FlumenHandle* CreateMFSFlumen(const char* path, int64_t base, int64_t length,
                                         FlumenHandle* reuse) {
    // Keeps base + length within int64_t, since MFSSeek adds them to find the end. The test
    // subtracts so that it cannot overflow itself: base INT64_MAX - 5 with length 10 is refused.
    if (base < 0 || length < 0 || base > INT64_MAX - length)
        return nullptr;
    return CreateFileStream<MFSFlumen>(&kMFSFlumenOps, path, reuse, [&](MFSFlumen& s) {
        s.base = base;
        s.length = length;
    });
}

FLUMEN_API FlumenHandle* CreateWrapStream(const char* path, const void* head, int headLength,
                                          const void* tail, int tailLength, FlumenHandle* reuse) {
    if (headLength < 0 || tailLength < 0 || (headLength > 0 && !head) || (tailLength > 0 && !tail))
        return nullptr;
    return CreateFileStream<WrapFlumen>(&kWrapFlumenOps, path, reuse, [&](WrapFlumen& s) {
        s.head = static_cast<const uint8_t*>(head);
        s.headLength = headLength;
        s.tail = static_cast<const uint8_t*>(tail);
        s.tailLength = tailLength;
        // A reused stream may still hold the position and file length of its previous file.
        s.position = 0;
        s.fileLength = 0;
    });
}

FLUMEN_API FlumenHandle* CreateFPFlumen(FlumenFPBlock* block) {
    if (!block)
        return nullptr;
    block->handle.ops = &kFPFlumenOps;
    // impl is the address of the file slot, not the file, so the caller can fill the slot after
    // this call. The block must stay where it is while the handle is in use.
    block->handle.impl = &block->file;
    return &block->handle;
}

FLUMEN_API FlumenHandle* CreateProxyFlumen(const FlumenOps* ops, void* impl) {
    if (!ops)
        return nullptr;
    if (!impl && ops->create)
        impl = ops->create();
    return new (std::nothrow) FlumenHandle{ops, impl};
}

FLUMEN_API int OpenFlumen(FlumenHandle* s) {
    if (!Usable(s))
        return 0;
    // Closing first makes reopening work: NormalOpen refuses a stream whose file is still open.
    if (s->ops->close)
        s->ops->close(s->impl);
    return s->ops->open ? s->ops->open(s->impl) : 0;
}

FLUMEN_API int GetFlumenFileInfo(FlumenHandle* s, FlumenInfo* info) {
    if (!Usable(s) || !info || !s->ops->info)
        return 0;
    return s->ops->info(s->impl, info);
}

FLUMEN_API int ReadFlumen(FlumenHandle* s, void* buffer, int itemSize, int itemCount) {
    if (!Usable(s) || !s->ops->read)
        return 0;
    return s->ops->read(s->impl, buffer, itemSize, itemCount);
}

FLUMEN_API int SeekFlumen(FlumenHandle* s, int64_t offset, int origin) {
    if (!Usable(s) || !s->ops->seek)
        return 0;
    return s->ops->seek(s->impl, offset, origin);
}

FLUMEN_API int64_t TellFlumen(FlumenHandle* s) {
    // Failure is -1 here because 0 is a valid position.
    if (!Usable(s) || !s->ops->tell)
        return -1;
    return s->ops->tell(s->impl);
}

FLUMEN_API int CloseFlumen(FlumenHandle* s) {
    if (!Usable(s))
        return 0;
    if (s->ops->close)
        s->ops->close(s->impl);
    return 1;
}

FLUMEN_API int DestroyFlumen(FlumenHandle* s) {
    if (!Usable(s))
        return 0;
    // An FP block and its file belong to the caller.
    if (s->ops == &kFPFlumenOps)
        return 1;
    // An impl that the caller handed to CreateProxyFlumen is passed to destroy as well, so a table
    // with that slot filled takes it over.
    if (s->ops->destroy)
        s->ops->destroy(s->impl);
    delete s;
    return 1;
}

} // extern "C"
