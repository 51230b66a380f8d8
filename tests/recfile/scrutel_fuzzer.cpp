// Feeds arbitrary bytes (up to 1 MiB) to the analyser as a record file and walks it every way the
// exports allow; a walk that does not end within one step per 16 bytes of input aborts.
#include "memory_flumen.h"
#include "recfile/analyser/scrutel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Every walk must end: each step advances by at least a frame header or reports the end.
template <class Step> void WalkBounded(int first, size_t bound, Step step) {
    size_t steps = 0;
    for (int r = first; r > 0; r = step()) {
        if (++steps > bound)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kMaxInput = 1 << 20;
    if (size > kMaxInput)
        return 0;
    MemoryFlumen memory{data, static_cast<int64_t>(size), 0};
    FlumenHandle* stream = CreateProxyFlumen(MemoryFlumen::Ops(), &memory);
    void* a = QorFileAnalyse_create(0);
    if (QorFileAnalyse_start_stream(a, stream) == 0) {
        // Large enough for any frame the input can hold, so walks end at the data, not at the buffer.
        static std::vector<uint8_t> buffer(kMaxInput);
        uint8_t* buf = buffer.data();
        const int cap = static_cast<int>(buffer.size());
        const size_t bound = size / 16 + 1;
        uint8_t header[128];
        int duration = 0;
        QorFileAnalyse_getFileHeaderInfo(a, header);
        QorFileAnalyse_getCreateTime(a, header, &duration);
        QorFileAnalyse_isSeekable(a);
        QorFileAnalyse_getMediaDataSize(a);
        WalkBounded(QorFileAnalyse_getFirstIFrame(a, buf, cap), bound,
                    [&] { return QorFileAnalyse_getNextFrame(a, buf, cap); });
        WalkBounded(QorFileAnalyse_getFirstIFrame(a, buf, cap), bound,
                    [&] { return QorFileAnalyse_getNextIFrame(a, buf, cap); });
        WalkBounded(QorFileAnalyse_getFinalIFrame(a, buf, cap), bound,
                    [&] { return QorFileAnalyse_getLastIFrame(a, buf, cap); });
        const uint32_t span = static_cast<uint32_t>(duration);
        for (uint32_t ms :
             {0u, 1u, 999u, 40000u, span / 3, span / 2, span - 1, span, span + 1, 0xFFFFFFFFu}) {
            QorFileAnalyse_getIFrameByTime(a, buf, cap, ms);
            QorFileAnalyse_getNextIFrame(a, buf, cap);
            QorFileAnalyse_getIFrameByTime(a, buf, cap, ms);
            QorFileAnalyse_getLastIFrame(a, buf, cap);
            QorFileAnalyse_getNextFrame(a, buf, cap);
        }
        QorFileAnalyse_getFinalIFrame(a, buf, cap);
        QorFileAnalyse_getNextIFrame(a, buf, 17);
        QorFileAnalyse_stop(a);
    }
    QorFileAnalyse_destory(a);
    DestroyFlumen(stream);
    return 0;
}
