#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVMD5;

namespace recfile {

constexpr size_t kContentDigestSize = 32;

// A running MD5 of record file content, given in the order the bytes lie in the file; the hex form
// is the digest a record file carries in its header.
class ContentDigest {
public:
    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    // False when no MD5 context could be allocated; Update and Finish then do nothing.
    bool IsValid() const { return md5_ != nullptr; }
    void Reset();
    void Update(const void* data, size_t length);
    // 32 lowercase hexadecimal characters; the digest starts over afterwards.
    void Finish(uint8_t hex[kContentDigestSize]);

private:
    struct Free {
        void operator()(AVMD5* m) const;
    };
    std::unique_ptr<AVMD5, Free> md5_;
};

// MD5 of the bytes of an open file from offset `from` to its end, as 32 lowercase hexadecimal
// characters: the digest a record file carries in its header. Reads with pread, so the descriptor's
// position stays where it was. False on a read error.
bool DigestFileContent(int fd, uint64_t from, uint8_t hex[kContentDigestSize]);

} // namespace recfile
