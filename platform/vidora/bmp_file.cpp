/*
 * Builds a complete BMP file in memory and puts files on disk by way of a temporary one.
 * EncodeBmp24 writes the two headers and then the rows in reverse order; WriteFileAtomically takes
 * any byte vector and reports success once the rename is done.
 */
#include "platform/vidora/bmp_file.h"

#include "recfile/format/byte_order.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vidora {

using recfile::PutU16;
using recfile::PutU32;

std::vector<uint8_t> EncodeBmp24(const uint8_t* bgr, int width, int height, int stride) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
    const size_t imageBytes = rowBytes * size_t(height);
    // The zero fill supplies the row padding and the header fields not set below.
    std::vector<uint8_t> file(offset + imageBytes, 0);
    uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    PutU32(p + 2, uint32_t(file.size()));
    PutU32(p + 10, uint32_t(offset));
    uint8_t* info = p + kBmpFileHeaderSize;
    PutU32(info, kBmpInfoHeaderSize);
    PutU32(info + 4, uint32_t(width));
    PutU32(info + 8, uint32_t(height)); // positive: rows bottom-up
    PutU16(info + 12, 1);               // planes
    PutU16(info + 14, 24);              // bits per pixel
    PutU32(info + 16, 0);               // no compression
    PutU32(info + 20, uint32_t(imageBytes));
    PutU32(info + 24, 2835); // 72 dpi in pixels per metre
    PutU32(info + 28, 2835);
    for (int y = 0; y < height; ++y) {
        // Source row 0 lands in the last row of the file. Stride may exceed width * 3; the extra
        // source bytes are skipped.
        std::memcpy(p + offset + size_t(height - 1 - y) * rowBytes, bgr + size_t(y) * stride,
                    size_t(width) * 3);
    }
    return file;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Being in the same directory keeps the temporary on the same file system, which rename needs.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // mkstemp creates 0600; a picture is an ordinary user file.
    fchmod(fd, 0644);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += size_t(n);
    }
    // close runs here just when all bytes were written, and its result counts because it can
    // report a late write error. After a short write the descriptor is still open and is closed
    // below.
    const bool ok = written == bytes.size() && ::close(fd) == 0;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (written != bytes.size()) {
            ::close(fd);
        }
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace vidora
