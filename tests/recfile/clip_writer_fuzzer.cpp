// Feeds arbitrary record frames to the "avi" and "asf" kinds. The first bytes choose the kind and the
// formats; then come frames, each a 16-bit length and that many bytes. Output goes nowhere.
#include "recfile/writer/tapelo.h"

#include <cstddef>
#include <cstdint>

namespace {

int Discard(void*, uint16_t, void* data, int, int op) {
    if (op == TAPELO_IO_SEEK)
        static_cast<TapeloSeekRec*>(data)->result = 0;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    static const int kRates[] = {8000, 16000, 11025, 0, 44100, 1, -1, 48000};
    Tapelo_init();
    const bool avi = (data[0] & 1) == 0;
    void* r = Tapelo_create(avi ? "avi" : "asf");
    if (avi)
        Tapelo_setCallBackFun(r, Discard, nullptr, 0);
    else
        Tapelo_setRecordFileName(r, "/dev/null");
    Tapelo_setVideoFormat(r, data[0] >> 1 & 3, 352, 288, data[0] >> 3);
    Tapelo_setAudioFormat(r, 0x8000 + (data[1] & 15), data[2] & 15, kRates[data[3] & 7], 16, 64000);
    Tapelo_start(r, data[4] & 3);
    for (size_t pos = 5; pos + 2 <= size;) {
        const size_t length = data[pos] | data[pos + 1] << 8;
        pos += 2;
        const size_t n = length < size - pos ? length : size - pos;
        Tapelo_sendOneFrame(r, data + pos, static_cast<int>(n));
        pos += n;
    }
    Tapelo_stop(r);
    Tapelo_destroy(r);
    return 0;
}
