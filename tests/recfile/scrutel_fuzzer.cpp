// Feeds arbitrary bytes to the analyser as a record file and walks it every way the exports allow.
#include "recfile/analyser/scrutel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct MemoryStream {
    const uint8_t* data;
    int64_t size;
    int64_t pos;
};

MemoryStream* As(void* impl) {
    return static_cast<MemoryStream*>(impl);
}

const FlumenOps kMemoryOps = {
    nullptr,
    [](void*) { return 1; },
    nullptr,
    [](void* impl, void* buffer, int itemSize, int itemCount) {
        MemoryStream* m = As(impl);
        if (itemSize <= 0 || itemCount <= 0 || m->pos >= m->size)
            return 0;
        const int64_t n = std::min<int64_t>(int64_t{itemSize} * itemCount, m->size - m->pos) / itemSize;
        memcpy(buffer, m->data + m->pos, static_cast<size_t>(n * itemSize));
        m->pos += n * itemSize;
        return static_cast<int>(n);
    },
    [](void* impl, int64_t offset, int origin) {
        MemoryStream* m = As(impl);
        const int64_t base = origin == FLUMEN_SEEK_SET ? 0 : origin == FLUMEN_SEEK_CUR ? m->pos : m->size;
        if (origin < 0 || origin > 2 || offset < -base || offset > INT64_MAX - base)
            return 0;
        m->pos = base + offset;
        return 1;
    },
    [](void* impl) { return As(impl)->pos; },
    [](void*) {},
    [](void*) {},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryStream memory{data, static_cast<int64_t>(size), 0};
    FlumenHandle* stream = CreateProxyFlumen(&kMemoryOps, &memory);
    void* a = QorFileAnalyse_create(0);
    if (QorFileAnalyse_start_stream(a, stream) == 0) {
        static std::vector<uint8_t> buffer(1 << 16);
        const int cap = static_cast<int>(buffer.size());
        uint8_t header[128];
        int duration = 0;
        QorFileAnalyse_getFileHeaderInfo(a, header);
        QorFileAnalyse_getCreateTime(a, header, &duration);
        QorFileAnalyse_isSeekable(a);
        QorFileAnalyse_getMediaDataSize(a);
        QorFileAnalyse_getFirstIFrame(a, buffer.data(), cap);
        for (int i = 0; i < 200 && QorFileAnalyse_getNextFrame(a, buffer.data(), cap) > 0; ++i) {
        }
        for (uint32_t ms : {0u, 1u, 999u, 40000u, static_cast<uint32_t>(duration), 0xFFFFFFFFu}) {
            QorFileAnalyse_getIFrameByTime(a, buffer.data(), cap, ms);
            QorFileAnalyse_getNextIFrame(a, buffer.data(), cap);
            QorFileAnalyse_getLastIFrame(a, buffer.data(), cap);
        }
        QorFileAnalyse_getFinalIFrame(a, buffer.data(), cap);
        QorFileAnalyse_getNextIFrame(a, buffer.data(), 17);
        QorFileAnalyse_stop(a);
    }
    QorFileAnalyse_destory(a);
    DestroyFlumen(stream);
    return 0;
}
