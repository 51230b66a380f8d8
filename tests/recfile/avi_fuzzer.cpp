// Feeds arbitrary bytes to analysers that read AVI files (types 1 and 2) and reads every frame; a walk
// that does not end within one frame per idx1 entry the input can hold aborts.
#include "memory_flumen.h"
#include "recfile/analyser/scrutel.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kMaxInput = 1 << 20;
    if (size > kMaxInput)
        return 0;
    static std::vector<uint8_t> buffer(1 << 19);
    const int cap = static_cast<int>(buffer.size());
    for (int type : {1, 2}) {
        MemoryFlumen memory{data, static_cast<int64_t>(size), 0};
        FlumenHandle* stream = CreateProxyFlumen(MemoryFlumen::Ops(), &memory);
        void* a = QorFileAnalyse_create(type);
        if (QorFileAnalyse_start_stream(a, stream) == 0) {
            uint8_t header[128];
            QorFileAnalyse_getFileHeaderInfo(a, header);
            QorFileAnalyse_isSeekable(a);
            QorFileAnalyse_getMediaDataSize(a);
            const size_t bound = size / 16 + 1;
            size_t frames = 0;
            for (int r = QorFileAnalyse_getFirstIFrame(a, buffer.data(), cap); r > 0;
                 r = QorFileAnalyse_getNextFrame(a, buffer.data(), cap)) {
                if (++frames > bound)
                    abort();
            }
            QorFileAnalyse_getFinalIFrame(a, buffer.data(), cap);
            QorFileAnalyse_getIFrameByTime(a, buffer.data(), cap, 0);
            QorFileAnalyse_stop(a);
        }
        QorFileAnalyse_destory(a);
        DestroyFlumen(stream);
    }
    return 0;
}
