/*
 * Computes an MD5 through libavutil and writes it as hexadecimal text. ContentDigest owns the
 * context and can be fed in pieces, while DigestFileContent feeds one from a file descriptor in
 * blocks of up to 1 MiB.
 */
#include "recfile/format/content_digest.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace recfile {

// The context comes from libavutil's allocator, so it has to go back through av_free, not delete.
void ContentDigest::Free::operator()(AVMD5* m) const {
    av_free(m);
}

ContentDigest::ContentDigest() : md5_(av_md5_alloc()) {
    Reset();
}

ContentDigest::~ContentDigest() = default;

void ContentDigest::Reset() {
    if (md5_)
        av_md5_init(md5_.get());
}

void ContentDigest::Update(const void* data, size_t length) {
    if (md5_ && length > 0)
        av_md5_update(md5_.get(), static_cast<const uint8_t*>(data), length);
}

void ContentDigest::Finish(uint8_t hex[kContentDigestSize]) {
    if (!md5_)
        return;
    uint8_t sum[16];
    av_md5_final(md5_.get(), sum);
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // High nibble first: a byte 0xA3 becomes 'a' then '3'.
        hex[2 * i] = static_cast<uint8_t>(kHex[sum[i] >> 4]);
        hex[2 * i + 1] = static_cast<uint8_t>(kHex[sum[i] & 15]);
    }
    Reset();
}

bool DigestFileContent(int fd, uint64_t from, uint8_t hex[kContentDigestSize]) {
    ContentDigest digest;
    if (!digest.IsValid())
        return false;
    std::vector<uint8_t> buf(1024 * 1024);
    auto pos = static_cast<off_t>(from);
    for (;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), pos);
        // A signal interrupted the read before it gave data, so the same position is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        digest.Update(buf.data(), static_cast<size_t>(n));
        pos += n;
    }
    digest.Finish(hex);
    return true;
}

} // namespace recfile
