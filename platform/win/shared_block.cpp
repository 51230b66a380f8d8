/*
 * Shares a fixed-size block of memory between processes through POSIX shared memory. One side
 * creates the named object and sizes it, the other opens it after ownership, mode and size checks,
 * and both then reach the bytes through bounds-checked accessors. The view, its size and the name
 * are set together on success and reset together on closing. There is no lock, so writers should
 * fill text fields first and then publish them with a 32-bit word.
 */
#include "platform/win/shared_block.h"

#include <endian.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Closes the descriptor on every return path. A finished mapping does not need it any more.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// FNV-1a: a stable, short fingerprint of the scope text for the object name.
std::uint64_t Fingerprint(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        // The xor comes before the multiplication, and the product wraps modulo 2^64. Processes
        // must compute the same value, or they would look for different objects.
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

// The source is left with a null view, so its destructor unmaps nothing.
CSharedBlock::CSharedBlock(CSharedBlock&& other) noexcept
    : m_pView(std::exchange(other.m_pView, nullptr)), m_nSize(std::exchange(other.m_nSize, 0)),
      m_strName(std::move(other.m_strName)), m_nError(other.m_nError) {}

CSharedBlock& CSharedBlock::operator=(CSharedBlock&& other) noexcept {
    if (this != &other) {
        // The current view must be released before its pointer is overwritten, or it would stay
        // mapped.
        Close();
        m_pView = std::exchange(other.m_pView, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
        m_strName = std::move(other.m_strName);
        m_nError = other.m_nError;
    }
    return *this;
}

CSharedBlock::~CSharedBlock() {
    Close();
}

// For the name "Status" and user 1000 the result is "/Status.1000." followed by 16 hex digits. The
// suffix needs at most 28 characters, so the buffer cannot cut it.
std::string CSharedBlock::ObjectName(std::string_view name, std::string_view scope) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%u.%016llx", static_cast<unsigned>(::geteuid()),
                  static_cast<unsigned long long>(Fingerprint(scope)));
    std::string objectName = "/";
    objectName += name;
    objectName += suffix;
    return objectName;
}

// Returns false so that callers can write "return Fail(errno)"; errno is read before any
// descriptor is closed on the way out.
bool CSharedBlock::Fail(int error) {
    m_nError = error;
    return false;
}

// MAP_SHARED makes writes visible to the other processes; a private mapping would keep them here.
bool CSharedBlock::Map(int fd, std::size_t size) {
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        return Fail(errno);
    }
    m_pView = view;
    m_nSize = size;
    return true;
}

bool CSharedBlock::Create(const std::string& objectName, std::size_t size) {
    Close();
    if (size == 0) {
        return Fail(EINVAL);
    }
    FileDescriptor file;
    // Two rounds: the second follows the removal of a stale block of our own.
    for (int round = 0; round < 2 && file.fd < 0; ++round) {
        // O_EXCL ensures that the object is new, so its size, owner and contents come from this
        // call.
        file.fd = ::shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (file.fd >= 0) {
            break;
        }
        // EEXIST in the second round means that the name was taken again after the removal.
        if (errno != EEXIST || round == 1) {
            return Fail(errno);
        }
        FileDescriptor existing;
        existing.fd = ::shm_open(objectName.c_str(), O_RDONLY | O_CLOEXEC, 0);
        struct stat info {};
        if (existing.fd >= 0 && ::fstat(existing.fd, &info) == 0 && info.st_uid != ::geteuid()) {
            return Fail(EACCES);
        }
        ::shm_unlink(objectName.c_str());
    }
    // The umask may only have narrowed the mode; make it exactly owner read/write.
    if (::fchmod(file.fd, S_IRUSR | S_IWUSR) != 0 || ::ftruncate(file.fd, static_cast<off_t>(size)) != 0) {
        // The unlink may overwrite errno, so the cause is saved first.
        int error = errno;
        ::shm_unlink(objectName.c_str());
        return Fail(error);
    }
    // Map has already recorded its error, so a plain false is returned here.
    if (!Map(file.fd, size)) {
        ::shm_unlink(objectName.c_str());
        return false;
    }
    m_strName = objectName;
    return true;
}

bool CSharedBlock::Open(const std::string& objectName, std::size_t minimumSize) {
    Close();
    FileDescriptor file;
    file.fd = ::shm_open(objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (file.fd < 0) {
        return Fail(errno);
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        return Fail(errno);
    }
    // The checks use the open descriptor, not the name, so they apply to the very object that is
    // mapped below.
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return Fail(EACCES);
    }
    // A new object has size zero until its creator has resized it; opening it in that moment fails
    // with EINVAL.
    if (info.st_size <= 0 || static_cast<std::size_t>(info.st_size) < minimumSize) {
        return Fail(EINVAL);
    }
    // The whole object is mapped, so GetSize may be larger than the requested minimum.
    if (!Map(file.fd, static_cast<std::size_t>(info.st_size))) {
        return false;
    }
    m_strName = objectName;
    return true;
}

// Forgets the name too, so the Remove without arguments has to be called before this. The last
// error is kept.
void CSharedBlock::Close() {
    if (m_pView != nullptr) {
        ::munmap(m_pView, m_nSize);
    }
    m_pView = nullptr;
    m_nSize = 0;
    m_strName.clear();
}

bool CSharedBlock::Remove() {
    return !m_strName.empty() && Remove(m_strName);
}

bool CSharedBlock::Remove(const std::string& objectName) {
    return ::shm_unlink(objectName.c_str()) == 0;
}

// Zero is returned for a bad offset as well as for a stored zero. In a block of 8 bytes, offsets 0
// and 4 are valid, 6 and 8 are not.
std::uint32_t CSharedBlock::ReadU32(std::size_t offset) const {
    if (m_pView == nullptr || offset % 4 != 0 || offset + 4 > m_nSize) {
        return 0;
    }
    auto* word = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(m_pView) + offset);
    // Acquire pairs with the release in WriteU32: a reader that sees the new word also sees what
    // was written before it.
    return le32toh(__atomic_load_n(word, __ATOMIC_ACQUIRE));
}

void CSharedBlock::WriteU32(std::size_t offset, std::uint32_t value) {
    if (m_pView == nullptr || offset % 4 != 0 || offset + 4 > m_nSize) {
        return;
    }
    auto* word = reinterpret_cast<std::uint32_t*>(static_cast<char*>(m_pView) + offset);
    __atomic_store_n(word, htole32(value), __ATOMIC_RELEASE);
}

void CSharedBlock::WriteText(std::size_t offset, std::size_t units, std::u16string_view text) {
    if (m_pView == nullptr || units == 0 || offset + units * 2 > m_nSize) {
        return;
    }
    auto* bytes = static_cast<unsigned char*>(m_pView) + offset;
    // One unit is reserved for the terminator: with 4 units, "abcdef" is stored as "abc" and a
    // zero.
    std::size_t copied = text.size() < units - 1 ? text.size() : units - 1;
    for (std::size_t i = 0; i < units; ++i) {
        char16_t unit = i < copied ? text[i] : u'\0';
        bytes[2 * i] = static_cast<unsigned char>(unit & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
    }
}

// Reading stops at the first zero unit or at the end of the field, so a field without a terminator
// is not overrun.
std::u16string CSharedBlock::ReadText(std::size_t offset, std::size_t units) const {
    std::u16string text;
    if (m_pView == nullptr || offset + units * 2 > m_nSize) {
        return text;
    }
    auto* bytes = static_cast<const unsigned char*>(m_pView) + offset;
    for (std::size_t i = 0; i < units; ++i) {
        auto unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit == u'\0') {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

void CSharedBlock::Clear(std::size_t offset, std::size_t length) {
    // Subtracting instead of adding keeps a huge length from wrapping round and passing the test.
    if (m_pView == nullptr || offset > m_nSize || length > m_nSize - offset) {
        return;
    }
    std::memset(static_cast<char*>(m_pView) + offset, 0, length);
}
