// Damages a valid recording and repairs it. The input's first byte chooses the layout (bit 0: version
// 32, else 16) and whether the recording was finished (bit 1) or cut off by a kill; then come
// overwrites, each a frame number (0xFF: the file header), a 16-bit offset from that frame's start, a
// length and that many bytes. Whatever the damage: a refused file is left as it was; a repaired one
// hands back the duration its header holds, never negative; the repair writes into no frame the damage
// missed; the reader walks the file to its index, every frame in front of the damage coming back as
// it was written; and a second repair changes nothing.
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_file_header.h"
#include "recording.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kFrames = 60;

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
        r.frames = WriteRecording(path, version, FrameRun(kFrames, 90000, 40, 10, 300, 40));
        r.at = FrameStarts(r.frames);
        r.file = ReadBytes(path);
        if (!finished)
            r.file = CutAsKillLeavesIt(r.file, r.file.size());
    }
    return r;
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

    // The frames the damage missed, in front of the index, hold what they held.
    size_t firstDamaged = kFrames;
    for (size_t f = 0; f < kFrames; ++f) {
        bool hit = false;
        for (size_t b = base.at[f]; b < base.at[f + 1] && !hit; ++b)
            hit = damaged[b];
        if (hit && firstDamaged == kFrames)
            firstDamaged = f;
        if (hit || base.at[f + 1] > h.indexOffset)
            continue;
        for (size_t b = base.at[f]; b < base.at[f + 1]; ++b) {
            if (repaired[b] != file[b])
                abort();
        }
    }

    void* a = QorFileAnalyse_create(0);
    if (QorFileAnalyse_start(a, path.c_str()) != 0 || QorFileAnalyse_isSeekable(a) != 1)
        abort();
    std::vector<uint8_t> buffer(repaired.size());
    const int room = static_cast<int>(buffer.size());
    int n = QorFileAnalyse_getFirstIFrame(a, buffer.data(), room);
    size_t read = 0;
    for (; n > 0; ++read) {
        if (read > repaired.size() / 16)
            abort();
        // Frame 0 is a key frame: the walk starts there unless the damage reached it.
        if (firstDamaged > 0 && read < firstDamaged &&
            std::vector<uint8_t>(buffer.begin(), buffer.begin() + n) != base.frames[read])
            abort();
        n = QorFileAnalyse_getNextFrame(a, buffer.data(), room);
    }
    if (n != 0 || (firstDamaged > 0 && read < firstDamaged))
        abort();
    QorFileAnalyse_destory(a);

    if (QorFile_repairFile(path.c_str(), nullptr) != 0 || ReadBytes(path) != repaired)
        abort();
    return 0;
}
