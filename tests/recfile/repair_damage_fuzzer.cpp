// Damages a valid recording and repairs it. The input's first byte chooses the layout (bit 0: version
// 32, else 16), whether the recording was finished (bit 1) or cut off by a kill, and which recording:
// with bit 2 set and bits 4 and 5 clear, one made from the simulator's encoded stream with its jitter,
// else one of frames built to size (no input from before the simulator's recording has those bits so).
// Then come overwrites, each a frame number (0xFF: the file header), a 16-bit offset from that frame's
// start, a length and that many bytes. Whatever the damage, the repaired file keeps the rules of
// repair_check.h: every frame the damage missed, and every frame whose header alone it hit, read back
// in order; the first frame and each group's key frame found by time; the duration within a group of
// the truth, or a frame on the simulator's recording; a second repair changing nothing. A fault is
// printed before the abort.
#include "recfile/format/qor_frame_header.h"
#include "repair_check.h"
#include "sim_recording.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kFrames = 60;
constexpr size_t kKeyEvery = 10;
// Two of the simulator's loops: its key frames and the frames between, at the sizes it encodes.
constexpr size_t kSimFrames = 100;

const HeaderDamage& Base(uint32_t version, bool finished, bool sim) {
    static std::unique_ptr<HeaderDamage> made[8];
    std::unique_ptr<HeaderDamage>& r = made[(version == 32 ? 1 : 0) + (finished ? 2 : 0) + (sim ? 4 : 0)];
    if (!r && sim) {
        std::vector<std::vector<uint8_t>> frames = SimRecordingFrames(version, kSimFrames);
        if (frames.empty())
            abort(); // no encoder: no recording to damage
        r = std::make_unique<HeaderDamage>(version, std::move(frames), finished);
    } else if (!r) {
        r = std::make_unique<HeaderDamage>(version, kFrames, kKeyEvery, 300, 40, finished);
    }
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint32_t version = (data[0] & 1) ? 32 : 16;
    const HeaderDamage& base = Base(version, (data[0] & 2) != 0, (data[0] & 0x34) == 0x04);
    const std::vector<size_t>& at = base.At();
    const size_t frames = at.size() - 1;
    Damaged d = base.Start();
    for (size_t i = 1; i + 4 <= size;) {
        const size_t frame = data[i];
        const size_t offset = data[i + 1] | size_t{data[i + 2]} << 8;
        const size_t length = data[i + 3];
        i += 4;
        const size_t start = (frame == 0xFF ? 0 : at[frame % frames]) + offset;
        for (size_t k = 0; k < length && i < size; ++k, ++i) {
            if (start + k < d.file.size()) {
                d.file[start + k] = data[i];
                d.hit[start + k] = true;
            }
        }
    }

    // Frame headers the damage made where no frame began, leading to where frames begin, cannot be
    // told from frames whose lengths were damaged: which frame the bytes around them belong to is
    // then a guess, and only the checks of the file as a whole and of the frames that chain on both
    // sides hold.
    const std::string fault = base.Check(d, !base.Forged(d));
    if (!fault.empty()) {
        fprintf(stderr, "repair: %s\n", fault.c_str());
        abort();
    }
    return 0;
}
