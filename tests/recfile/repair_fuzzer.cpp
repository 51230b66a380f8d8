// Repairs a copy of arbitrary bytes as a record file. Whatever the input: no crash or overrun, a
// refused file is left as it was, and a repaired one is exactly as long as its header says, opens
// through the analyser, is seekable and reads frame by frame from its first key frame to its end, and
// comes out of a second repair unchanged.
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_file_header.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ScratchPath() {
    static std::string path = [] {
        char pattern[] = "/tmp/repair-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || (size > 0 && fwrite(data, 1, size, f) != size) || fclose(f) != 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchPath();
    Write(path, data, size);
    int duration = 0;
    if (QorFile_repairFile(path.c_str(), &duration) != 0) {
        if (ReadBytes(path) != std::vector<uint8_t>(data, data + size))
            abort();
        return 0;
    }
    const std::vector<uint8_t> repaired = ReadBytes(path);
    const size_t headerAt =
        repaired.size() >= 4 && recfile::GetU32(repaired.data()) == QorFileHeader::kMagic ? 0 : 16;
    if (repaired.size() < headerAt + QorFileHeader::kSize)
        abort();
    QorFileHeader h;
    h.Read(repaired.data() + headerAt);
    if (h.fileLength != repaired.size() || h.duration != static_cast<uint32_t>(duration))
        abort();

    void* a = QorFileAnalyse_create(0);
    if (QorFileAnalyse_start(a, path.c_str()) != 0 || QorFileAnalyse_isSeekable(a) != 1)
        abort();
    // No frame is longer than the file.
    std::vector<uint8_t> buffer(repaired.size());
    const int room = int(buffer.size());
    int n = QorFileAnalyse_getFirstIFrame(a, buffer.data(), room);
    for (size_t frames = 0; n > 0; ++frames) {
        if (frames > repaired.size() / 16)
            abort();
        n = QorFileAnalyse_getNextFrame(a, buffer.data(), room);
    }
    if (n != 0)
        abort();
    QorFileAnalyse_destory(a);

    if (QorFile_repairFile(path.c_str(), nullptr) != 0 || ReadBytes(path) != repaired)
        abort();
    return 0;
}
