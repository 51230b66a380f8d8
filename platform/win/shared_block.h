#pragma once
// A named block of memory shared between processes of one user: the place of a named file mapping.
// The block is a POSIX shared-memory object with owner-only access; opening refuses a block that
// another user created or that others may write, so no foreign process can plant its contents.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CSharedBlock {
public:
    CSharedBlock() = default;
    CSharedBlock(const CSharedBlock&) = delete;
    CSharedBlock& operator=(const CSharedBlock&) = delete;
    CSharedBlock(CSharedBlock&& other) noexcept;
    CSharedBlock& operator=(CSharedBlock&& other) noexcept;
    // Unmaps the view; the named object stays until its creator removes it.
    ~CSharedBlock();

    // The object name for a logical block name, unique per user and per scope (a data directory), so
    // that users and separate installations never meet in one block.
    static std::string ObjectName(std::string_view name, std::string_view scope);

    // Creates the named object with mode 0600 and maps `size` zeroed bytes. A stale object of this user
    // (left by a process that died) is replaced; one owned by someone else makes this fail.
    bool Create(const std::string& objectName, std::size_t size);
    // Maps an existing object read/write. Fails when it is missing, smaller than `minimumSize`, not
    // owned by this user, or open to group or others.
    bool Open(const std::string& objectName, std::size_t minimumSize);
    // Unmaps the view. Harmless when nothing is mapped.
    void Close();
    // Removes the name this block was created or opened under; mapped views stay valid.
    bool Remove();
    static bool Remove(const std::string& objectName);

    bool IsOpen() const { return m_pView != nullptr; }
    std::size_t GetSize() const { return m_nSize; }
    const std::string& GetObjectName() const { return m_strName; }
    // errno of the last failed Create or Open.
    int GetLastError() const { return m_nError; }

    // Little-endian 32-bit words at aligned offsets, read and written whole so the other process never
    // sees half a word (there is no lock between the processes).
    std::uint32_t ReadU32(std::size_t offset) const;
    void WriteU32(std::size_t offset, std::uint32_t value);
    // A UTF-16 text field of `units` units: at most units - 1 are copied and the rest is zero.
    void WriteText(std::size_t offset, std::size_t units, std::u16string_view text);
    std::u16string ReadText(std::size_t offset, std::size_t units) const;
    // Fills a byte range with zero.
    void Clear(std::size_t offset, std::size_t length);

private:
    bool Map(int fd, std::size_t size);
    bool Fail(int error);

    void* m_pView = nullptr;
    std::size_t m_nSize = 0;
    std::string m_strName;
    int m_nError = 0;
};
