// Damages a valid recording and repairs it. The input's first byte chooses the layout (bit 0: version
// 32, else 16) and whether the recording was finished (bit 1) or cut off by a kill; then come
// overwrites, each a frame number (0xFF: the file header), a 16-bit offset from that frame's start, a
// length and that many bytes. Whatever the damage, the repaired file keeps the rules of repair_check.h:
// every frame the damage missed, and every frame whose header alone it hit, read back in order; the
// first frame and each group's key frame found by time; the duration within a group of the truth; a
// second repair changing nothing. A fault is printed before the abort.
#include "recfile/format/qor_frame_header.h"
#include "repair_check.h"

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

const HeaderDamage& Base(uint32_t version, bool finished) {
    static std::unique_ptr<HeaderDamage> made[4];
    std::unique_ptr<HeaderDamage>& r = made[(version == 32 ? 1 : 0) + (finished ? 2 : 0)];
    if (!r)
        r = std::make_unique<HeaderDamage>(version, kFrames, kKeyEvery, 300, 40, finished);
    return *r;
}

// A frame header the damage wrote where no frame began, leading exactly to where a frame begins, to
// the end of the frames, or to another such header.
bool Forged(const std::vector<size_t>& at, const std::vector<uint8_t>& file, const std::vector<bool>& damaged,
            uint32_t version) {
    const size_t end = std::min(at[kFrames], file.size());
    auto made = [&](size_t p, uint64_t& next) {
        if (p + QorFrameHeader::kSize > end || std::binary_search(at.begin(), at.end(), p) ||
            std::none_of(damaged.begin() + long(p), damaged.begin() + long(p + QorFrameHeader::kSize),
                         [](bool b) { return b; }))
            return false;
        const QorFrameView v = QorFrameView::Read(file.data() + p, version);
        next = p + v.TotalLength();
        return v.payloadLength > 0;
    };
    for (size_t p = at[0]; p < end; ++p) {
        uint64_t next = 0, after = 0;
        if (made(p, next) && (std::binary_search(at.begin(), at.end(), next) ||
                              (next < end && made(static_cast<size_t>(next), after))))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint32_t version = (data[0] & 1) ? 32 : 16;
    const HeaderDamage& base = Base(version, (data[0] & 2) != 0);
    const std::vector<size_t>& at = base.At();
    Damaged d = base.Start();
    for (size_t i = 1; i + 4 <= size;) {
        const size_t frame = data[i];
        const size_t offset = data[i + 1] | size_t{data[i + 2]} << 8;
        const size_t length = data[i + 3];
        i += 4;
        const size_t start = (frame == 0xFF ? 0 : at[frame % kFrames]) + offset;
        for (size_t k = 0; k < length && i < size; ++k, ++i) {
            if (start + k < d.file.size()) {
                d.file[start + k] = data[i];
                d.hit[start + k] = true;
            }
        }
    }

    // Frame headers the damage made where no frame began, leading to where frames begin, cannot be
    // told from frames whose lengths were damaged: which frame the bytes around them belong to is
    // then a guess, and only the checks of the file as a whole hold.
    const std::string fault = base.Check(d, !Forged(at, d.file, d.hit, version));
    if (!fault.empty()) {
        fprintf(stderr, "repair: %s\n", fault.c_str());
        abort();
    }
    return 0;
}
