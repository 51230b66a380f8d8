#pragma once
// Uncompressed 24-bit BMP files: what snapshots are saved as.

#include <cstdint>
#include <string>
#include <vector>

namespace vidora {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;

// The whole file for a picture given as top-down rows of blue, green, red bytes.
std::vector<uint8_t> EncodeBmp24(const uint8_t* bgr, int width, int height, int stride);

// Writes the bytes to a temporary file beside path and renames it over path, so that readers never
// see half a file and a failed write leaves nothing behind.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace vidora
