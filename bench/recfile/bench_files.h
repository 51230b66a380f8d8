#pragma once

#include "recfile/format/qor_frame_header.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A temporary folder for the benchmark's files, removed at exit.
inline const std::filesystem::path& BenchDir() {
    static struct Dir {
        std::filesystem::path path;
        Dir() {
            std::string pattern = (std::filesystem::temp_directory_path() / "recfile-bench-XXXXXX").string();
            if (mkdtemp(pattern.data()))
                path = pattern;
        }
        ~Dir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } dir;
    return dir.path;
}

// A version-16 record frame of total bytes in all, with video payload only.
inline std::vector<uint8_t> BenchFrame(uint32_t timestamp, bool key, size_t total) {
    std::vector<uint8_t> frame(total);
    QorFrameHeader h;
    h.videoLength = static_cast<uint32_t>(total - QorFrameHeader::kSize);
    h.timestamp = timestamp;
    h.keyFlag = key ? 1 : 0;
    h.Write(frame.data());
    for (size_t i = QorFrameHeader::kSize; i < total; ++i)
        frame[i] = static_cast<uint8_t>(i * 131 + timestamp);
    return frame;
}
