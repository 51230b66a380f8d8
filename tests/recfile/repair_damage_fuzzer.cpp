// Damages a valid recording and repairs it. The input's first byte chooses the layout (bit 0: version
// 32, else 16) and whether the recording was finished (bit 1) or cut off by a kill; then come
// overwrites, each a frame number (0xFF: the file header), a 16-bit offset from that frame's start, a
// length and that many bytes. Whatever the damage: a refused file is left as it was; a repaired one
// hands back the duration its header holds, within one key-frame group of the truth; every frame the
// damage missed stays where it was, byte for byte, in front of the index; the reader walks the file to
// its index and returns each of those frames in order; and a second repair changes nothing.
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/format/qor_frame_header.h"
#include "recording.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kFrames = 60;
constexpr size_t kKeyEvery = 10;
constexpr uint32_t kStepMs = 40;

struct Recording {
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<size_t> at;
};

const Recording& Base(uint32_t version, bool finished) {
    static TempDir dir;
    static Recording made[4];
    Recording& r = made[(version == 32 ? 1 : 0) + (finished ? 2 : 0)];
    if (r.file.empty()) {
        const std::string path = dir.File("base.rcd");
        r.frames = WriteRecording(path, version, FrameRun(kFrames, 90000, kStepMs, kKeyEvery, 300, 40));
        r.at = FrameStarts(r.frames);
        r.file = ReadBytes(path);
        if (!finished)
            r.file = CutAsKillLeavesIt(r.file, r.file.size());
    }
    return r;
}

// A frame header the damage wrote where no frame began, leading exactly to where a frame begins, to
// the end of the frames, or to another such header.
bool Forged(const Recording& base, const std::vector<uint8_t>& file, const std::vector<bool>& damaged,
            uint32_t version) {
    const size_t end = std::min(base.at[kFrames], file.size());
    auto made = [&](size_t p, uint64_t& next) {
        if (p + QorFrameHeader::kSize > end || std::binary_search(base.at.begin(), base.at.end(), p) ||
            std::none_of(damaged.begin() + long(p), damaged.begin() + long(p + QorFrameHeader::kSize),
                         [](bool b) { return b; }))
            return false;
        const QorFrameView v = QorFrameView::Read(file.data() + p, version);
        next = p + v.TotalLength();
        return v.payloadLength > 0;
    };
    for (size_t p = base.at[0]; p < end; ++p) {
        uint64_t next = 0, after = 0;
        if (made(p, next) && (std::binary_search(base.at.begin(), base.at.end(), next) ||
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
    const Recording& base = Base(version, (data[0] & 2) != 0);
    std::vector<uint8_t> file = base.file;
    std::vector<bool> damaged(file.size(), false);
    for (size_t i = 1; i + 4 <= size;) {
        const size_t frame = data[i];
        const size_t offset = data[i + 1] | size_t{data[i + 2]} << 8;
        const size_t length = data[i + 3];
        i += 4;
        const size_t start = (frame == 0xFF ? 0 : base.at[frame % kFrames]) + offset;
        for (size_t k = 0; k < length && i < size; ++k, ++i) {
            if (start + k < file.size()) {
                file[start + k] = data[i];
                damaged[start + k] = true;
            }
        }
    }

    static TempDir dir;
    const std::string path = dir.File("damaged.rcd");
    WriteBytes(path, file);
    int duration = -1;
    if (QorFile_repairFile(path.c_str(), &duration) != 0) {
        if (ReadBytes(path) != file)
            abort();
        return 0;
    }
    const std::vector<uint8_t> repaired = ReadBytes(path);
    if (repaired.size() < QorFileHeader::kSize)
        abort();
    const QorFileHeader h = HeaderAt(repaired, 0);
    if (duration < 0 || static_cast<uint32_t>(duration) != h.duration || h.fileLength != repaired.size())
        abort();

    // Frame headers the damage made where no frame began, leading to where frames begin, cannot be
    // told from frames whose lengths were damaged: which frame the bytes around them belong to is
    // then a guess, and only the checks above and below hold.
    if (Forged(base, file, damaged, version))
        return QorFile_repairFile(path.c_str(), nullptr) == 0 && ReadBytes(path) == repaired ? 0
                                                                                             : (abort(), 0);

    // Every frame the damage missed holds what it held, in front of the index.
    std::vector<bool> intact(kFrames);
    for (size_t f = 0; f < kFrames; ++f) {
        intact[f] = true;
        for (size_t b = base.at[f]; b < base.at[f + 1] && intact[f]; ++b)
            intact[f] = !damaged[b];
        if (!intact[f])
            continue;
        if (base.at[f + 1] > h.indexOffset)
            abort();
        for (size_t b = base.at[f]; b < base.at[f + 1]; ++b) {
            if (repaired[b] != file[b])
                abort();
        }
    }

    // The reader returns each of them in order, from the first key frame the damage missed: frames in
    // front of it have nothing whole to be decoded from.
    size_t expected = 0;
    while (expected < kFrames && !(intact[expected] && expected % kKeyEvery == 0))
        ++expected;
    void* a = QorFileAnalyse_create(0);
    if (QorFileAnalyse_start(a, path.c_str()) != 0 || QorFileAnalyse_isSeekable(a) != 1)
        abort();
    std::vector<uint8_t> buffer(repaired.size());
    const int room = static_cast<int>(buffer.size());
    int n = QorFileAnalyse_getFirstIFrame(a, buffer.data(), room);
    for (size_t read = 0; n > 0; ++read) {
        if (read > repaired.size() / 16)
            abort();
        while (expected < kFrames && !intact[expected])
            ++expected;
        if (expected < kFrames &&
            std::vector<uint8_t>(buffer.begin(), buffer.begin() + n) == base.frames[expected])
            ++expected;
        n = QorFileAnalyse_getNextFrame(a, buffer.data(), room);
    }
    while (expected < kFrames && !intact[expected])
        ++expected;
    if (n != 0 || expected < kFrames)
        abort();
    QorFileAnalyse_destory(a);

    // The duration lies within one key-frame group of the truth: no longer than the recording, no
    // shorter than the frames the damage missed span.
    size_t firstIntact = 0, lastIntact = kFrames;
    while (firstIntact < kFrames && !intact[firstIntact])
        ++firstIntact;
    while (lastIntact > firstIntact && !intact[lastIntact - 1])
        --lastIntact;
    const int group = static_cast<int>(kKeyEvery * kStepMs);
    const int spanned =
        lastIntact > firstIntact ? static_cast<int>((lastIntact - 1 - firstIntact) * kStepMs) : 0;
    if (duration > static_cast<int>((kFrames - 1) * kStepMs) + group || duration < spanned - group)
        abort();

    if (QorFile_repairFile(path.c_str(), nullptr) != 0 || ReadBytes(path) != repaired)
        abort();
    return 0;
}
