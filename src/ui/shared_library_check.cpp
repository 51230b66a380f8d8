/*
 * Reads the ELF headers of a file and checks that the ranges they name end inside it, returning
 * the first problem found as text. CheckSharedLibraryFile goes from the outside in: file type, ELF
 * header, table sizes, program headers, then the section header table. ReadOnlyFile holds the
 * descriptor for the length of the check, InsideFile does the range tests, and CutShort words a
 * range that fails.
 */
#include "ui/shared_library_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kMachine = EM_RISCV;
#else
#error "the machine code of this architecture is not known here"
#endif
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

class ReadOnlyFile {
public:
    // Non-blocking, so that a FIFO put in the library's place cannot hang the start.
    explicit ReadOnlyFile(const char* path) : m_fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~ReadOnlyFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    int Fd() const { return m_fd; }
    bool ReadAt(uint64_t offset, void* buffer, size_t size) const {
        auto* bytes = static_cast<char*>(buffer);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(m_fd, bytes + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            // pread may return fewer bytes than asked, so the loop goes on from done. A return of
            // 0 is the end of the file and counts as a failure, since the caller needs the whole
            // range.
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

private:
    int m_fd;
};

// The file changed under the check, or the disk failed.
constexpr const char* kUnreadable = "it cannot be read";

bool InsideFile(uint64_t offset, uint64_t length, uint64_t fileSize) {
    // The test subtracts because offset + length could wrap around. In a file of 1000 bytes,
    // offset 900 with length 200 fails because 200 > 100; the first comparison keeps the
    // subtraction from going below zero.
    return offset <= fileSize && length <= fileSize - offset;
}

std::string CutShort(const char* what, uint64_t fileSize) {
    return std::string("it is cut short: ") + what + " ends past its " + std::to_string(fileSize) + " bytes";
}

} // namespace

std::string CheckSharedLibraryFile(const char* path) {
    const ReadOnlyFile file(path);
    if (file.Fd() < 0)
        return std::strerror(errno);
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0)
        return std::strerror(errno);
    // This also refuses a FIFO or a directory, for which st_size says nothing about readable
    // content.
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    const uint64_t size = uint64_t(st.st_size);

    ElfW(Ehdr) header{};
    if (!InsideFile(0, sizeof header, size))
        return CutShort("its ELF header", size);
    if (!file.ReadAt(0, &header, sizeof header))
        return kUnreadable;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "invalid ELF header";
    // The class decides the layout of the header's later fields and the byte order their values,
    // so e_machine is compared last.
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kByteOrder ||
        header.e_ident[EI_VERSION] != EV_CURRENT || header.e_machine != kMachine)
        return "it is not a library for this machine";
    if (header.e_type != ET_DYN)
        return "it is not a shared library";

    // Counts too large for their fields are kept in the first section header.
    uint64_t sectionCount = header.e_shnum;
    uint64_t segmentCount = header.e_phnum;
    // A zero e_shnum has two meanings: with e_shoff 0 there is no section table, otherwise the
    // real count is in sh_size.
    if (header.e_shoff != 0 && (sectionCount == 0 || segmentCount == PN_XNUM)) {
        ElfW(Shdr) first{};
        if (header.e_shentsize != sizeof first || !InsideFile(header.e_shoff, sizeof first, size))
            return CutShort("its section header table", size);
        if (!file.ReadAt(header.e_shoff, &first, sizeof first))
            return kUnreadable;
        if (sectionCount == 0)
            sectionCount = first.sh_size;
        if (segmentCount == PN_XNUM)
            segmentCount = first.sh_info;
    }

    if (segmentCount == 0 || header.e_phentsize != sizeof(ElfW(Phdr)))
        return "its program header table is damaged";
    // The count has at most 32 bits, so this 64-bit product cannot wrap. The check also limits the
    // vector below to the size of the file.
    if (!InsideFile(header.e_phoff, segmentCount * sizeof(ElfW(Phdr)), size))
        return CutShort("its program header table", size);

    std::vector<ElfW(Phdr)> segments(segmentCount);
    if (!file.ReadAt(header.e_phoff, segments.data(), segments.size() * sizeof(ElfW(Phdr))))
        return kUnreadable;
    bool loadable = false;
    for (const ElfW(Phdr) & segment : segments) {
        loadable = loadable || segment.p_type == PT_LOAD;
        // The test uses p_filesz, not p_memsz: memory beyond the file bytes is filled with zeros
        // and needs nothing from the file.
        if (!InsideFile(segment.p_offset, segment.p_filesz, size))
            return CutShort(segment.p_type == PT_LOAD ? "a loadable segment" : "a segment", size);
    }
    if (!loadable)
        return "it has no loadable segment";
    if (sectionCount != 0) {
        if (header.e_shentsize != sizeof(ElfW(Shdr)))
            return "its section header table is damaged";
        // sh_size can fill 64 bits, so the division comes before the product. With 64-byte
        // headers, a count of 2^58 would multiply to 2^64, wrap to 0 and pass the range test.
        if (sectionCount > size / sizeof(ElfW(Shdr)) ||
            !InsideFile(header.e_shoff, sectionCount * sizeof(ElfW(Shdr)), size))
            return CutShort("its section header table", size);
    }
    return {};
}
