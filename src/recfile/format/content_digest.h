#pragma once

#include <cstddef>
#include <cstdint>

namespace recfile {

constexpr size_t kContentDigestSize = 32;

// MD5 of the bytes of an open file from offset `from` to its end, as 32 lowercase hexadecimal
// characters: the digest a record file carries in its header. Reads with pread, so the descriptor's
// position stays where it was. False on a read error.
bool DigestFileContent(int fd, uint64_t from, uint8_t hex[kContentDigestSize]);

} // namespace recfile
