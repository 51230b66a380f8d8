#include "recfile/format/content_digest.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

namespace recfile {

bool DigestFileContent(int fd, uint64_t from, uint8_t hex[kContentDigestSize]) {
    struct Md5Free {
        void operator()(AVMD5* m) const { av_free(m); }
    };
    std::unique_ptr<AVMD5, Md5Free> md5(av_md5_alloc());
    if (!md5)
        return false;
    av_md5_init(md5.get());
    std::vector<uint8_t> buf(1024 * 1024);
    auto pos = static_cast<off_t>(from);
    for (;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), pos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        av_md5_update(md5.get(), buf.data(), static_cast<size_t>(n));
        pos += n;
    }
    uint8_t sum[16];
    av_md5_final(md5.get(), sum);
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        hex[2 * i] = static_cast<uint8_t>(kHex[sum[i] >> 4]);
        hex[2 * i + 1] = static_cast<uint8_t>(kHex[sum[i] & 15]);
    }
    return true;
}

} // namespace recfile
