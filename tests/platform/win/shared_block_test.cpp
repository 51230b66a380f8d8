/*
 * Checks a named POSIX shared memory block that is read and written as 32-bit words and UTF-16
 * text fields at byte offsets. One object creates the block, another opens it by name, and what
 * one view writes the other reads. A failed open returns false and leaves an errno value for
 * GetLastError. The name outlives the process until it is removed, so the fixture removes it after
 * each test.
 */
#include "platform/win/shared_block.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

class SharedBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_name = CSharedBlock::ObjectName("SharedBlockTest", std::getenv("TESSARON_HOME"));
    }
    void TearDown() override { CSharedBlock::Remove(m_name); }

    static mode_t Mode(const std::string& name) {
        int fd = shm_open(name.c_str(), O_RDONLY, 0);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0) {
            return 0;
        }
        close(fd);
        return info.st_mode & 0777;
    }

    std::string m_name;
};

TEST_F(SharedBlockTest, NamesArePerUserAndScope) {
    std::string name = CSharedBlock::ObjectName("Block", "/home/a/data");
    EXPECT_EQ(name.rfind("/Block." + std::to_string(geteuid()) + ".", 0), 0u) << name;
    EXPECT_EQ(name, CSharedBlock::ObjectName("Block", "/home/a/data"));
    EXPECT_NE(name, CSharedBlock::ObjectName("Block", "/home/b/data"));
    EXPECT_EQ(name.find('/', 1), std::string::npos) << "one path component";
}

TEST_F(SharedBlockTest, CreateOpenAndShareWords) {
    // With an open umask, the mode seen below can come only from Create itself. The old mask is
    // restored before the ASSERT, which could leave the function early.
    mode_t old = umask(0);
    CSharedBlock creator;
    bool created = creator.Create(m_name, 64);
    umask(old);
    ASSERT_TRUE(created);
    EXPECT_EQ(Mode(m_name), 0600u) << "owner-only whatever the umask";

    CSharedBlock other;
    ASSERT_TRUE(other.Open(m_name, 64));
    EXPECT_EQ(other.GetSize(), 64u);
    other.WriteU32(8, 0x11223344u);
    EXPECT_EQ(creator.ReadU32(8), 0x11223344u);
    creator.WriteText(16, 4, u"\u00e9t\u4e2d");
    EXPECT_EQ(other.ReadText(16, 4), u"\u00e9t\u4e2d");

    CSharedBlock small;
    EXPECT_FALSE(small.Open(m_name, 65)) << "smaller than the layout";
    EXPECT_EQ(small.GetLastError(), EINVAL);

    // Out-of-range and unaligned words are refused rather than written past the end.
    creator.WriteU32(64, 1);
    // This word would span bytes 6 to 9 and, on a little-endian machine, turn the word at 4 into
    // 0x00010000.
    creator.WriteU32(6, 1);
    EXPECT_EQ(creator.ReadU32(64), 0u);
    EXPECT_EQ(creator.ReadU32(4), 0u);
}

TEST_F(SharedBlockTest, TextFieldsAreCutAndZeroFilled) {
    CSharedBlock block;
    ASSERT_TRUE(block.Create(m_name, 32));
    block.WriteText(0, 8, u"ABCDEFGHIJK");
    EXPECT_EQ(block.ReadText(0, 8), u"ABCDEFG") << "units - 1 copied, the last one ends the text";
    // The word at 12 holds units 6 and 7; its upper half is unit 7, the terminator after G.
    EXPECT_EQ(block.ReadU32(12) >> 16, 0u);
    block.WriteText(0, 8, u"xy");
    EXPECT_EQ(block.ReadText(0, 8), u"xy");
    EXPECT_EQ(block.ReadU32(4), 0u) << "the rest is cleared";
    EXPECT_EQ(block.ReadU32(0), 0x00790078u) << "UTF-16LE";
}

TEST_F(SharedBlockTest, OpenRefusesMissingOrOpenBlocksAndCreateReplacesStaleOnes) {
    CSharedBlock block;
    EXPECT_FALSE(block.Open(m_name, 4));
    EXPECT_EQ(block.GetLastError(), ENOENT);
    EXPECT_FALSE(block.IsOpen());

    // A block others could have written is not trusted.
    int fd = shm_open(m_name.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // fchmod sets the mode whatever the umask, and 16 bytes are enough for the 4 asked for, so
    // only the permissions can cause the refusal.
    ASSERT_EQ(fchmod(fd, 0644), 0);
    ASSERT_EQ(ftruncate(fd, 16), 0);
    ASSERT_EQ(write(fd, "planted", 7), 7);
    close(fd);
    EXPECT_FALSE(block.Open(m_name, 4));
    EXPECT_EQ(block.GetLastError(), EACCES);

    // Our own leftover (a crashed creator) is replaced by a fresh, zeroed, owner-only block.
    ASSERT_TRUE(block.Create(m_name, 16));
    EXPECT_EQ(block.ReadU32(0), 0u);
    EXPECT_EQ(Mode(m_name), 0600u);

    EXPECT_TRUE(block.Remove());
    EXPECT_TRUE(block.IsOpen()) << "the view outlives the name";
    block.Close();
    block.Close();
    EXPECT_FALSE(block.IsOpen());
}

} // namespace
