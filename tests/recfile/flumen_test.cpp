/*
 * Checks the byte counts, positions and 0/1 results that Flumen streams give for a plain file, a
 * window into a file, a file wrapped in head and tail bytes, and a FILE the caller opened. The
 * file cases share a fixture that writes 1000 known bytes to disk and keeps the same bytes in
 * memory, so expected values come from the copy. A last case hands in its own function table and
 * checks that calls reach it. Path-based streams start closed, so they must be opened before they
 * can be read.
 */
#include "recfile/streams/flumen.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <ctime>
#include <numeric>

namespace {

// Byte i is (i * 7 + 3) mod 256, so 3, 10, 17 and so on. The pattern repeats only after 256 bytes,
// so a read that is a few bytes off shows up as a wrong value.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

// The count includes ".", ".." and the descriptor opendir itself holds, so it is useful only when
// compared with another call.
int OpenFileCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// unique_ptr skips the deleter for null, so a refused create can be held in a Stream as well.
struct StreamDeleter {
    void operator()(FlumenHandle* h) const { DestroyFlumen(h); }
};
using Stream = std::unique_ptr<FlumenHandle, StreamDeleter>;

class FlumenTest : public ::testing::Test {
protected:
    // Runs before each test, so bytes_[k] is the expected value at file offset k.
    void SetUp() override {
        path_ = dir_.File("data.bin");
        bytes_ = Pattern(1000);
        WriteBytes(path_, bytes_);
    }

    TempDir dir_;
    std::string path_;
    std::vector<uint8_t> bytes_;
};

TEST_F(FlumenTest, NormalReadsSeeksAndReopens) {
    Stream s(CreateNormalFlumen(path_.c_str(), nullptr));
    ASSERT_TRUE(s);
    uint8_t buf[16];
    EXPECT_EQ(ReadFlumen(s.get(), buf, 1, 16), 0) << "a created stream is closed";
    ASSERT_EQ(OpenFlumen(s.get()), 1);
    ASSERT_EQ(OpenFlumen(s.get()), 1) << "open closes and reopens";
    // Reads return items, not bytes: 4 items of 4 fill all 16 bytes compared next.
    EXPECT_EQ(ReadFlumen(s.get(), buf, 4, 4), 4);
    EXPECT_EQ(0, memcmp(buf, bytes_.data(), 16));
    // Ten bytes before the end of 1000 is 990. The 10 bytes left hold two whole items of 4, so the
    // next read returns 2.
    ASSERT_EQ(SeekFlumen(s.get(), -10, FLUMEN_SEEK_END), 1);
    EXPECT_EQ(TellFlumen(s.get()), 990);
    EXPECT_EQ(ReadFlumen(s.get(), buf, 4, 4), 2) << "whole items only";
    EXPECT_EQ(SeekFlumen(s.get(), -1, FLUMEN_SEEK_SET), 0);
    EXPECT_EQ(SeekFlumen(s.get(), 0, 7), 0) << "unknown origin";
    CloseFlumen(s.get());
    EXPECT_EQ(TellFlumen(s.get()), -1);
}

// Creating a stream does not need the file to exist; the failure appears at open, and a read after
// it gives 0 items.
TEST_F(FlumenTest, NormalOpenOfMissingFileFails) {
    Stream s(CreateNormalFlumen(dir_.File("absent.bin").c_str(), nullptr));
    ASSERT_TRUE(s);
    EXPECT_EQ(OpenFlumen(s.get()), 0);
    uint8_t b;
    EXPECT_EQ(ReadFlumen(s.get(), &b, 1, 1), 0);
}

TEST_F(FlumenTest, PathsLongerThanTheLimitAreRefusedNotCut) {
    // Counted in characters: 511 three-byte characters still fit.
    std::string fits;
    // Each character takes three bytes in UTF-8, so a limit counted in bytes would refuse this
    // string.
    for (int i = 0; i < FLUMEN_MAX_PATH_CHARS; ++i)
        fits += "\xE5\xBD\x95";
    std::string tooLong = std::string(FLUMEN_MAX_PATH_CHARS + 1, 'a');
    Stream ok(CreateNormalFlumen(fits.c_str(), nullptr));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(CreateNormalFlumen(tooLong.c_str(), nullptr));
    EXPECT_FALSE(CreateMFSFlumen(tooLong.c_str(), 0, 10, nullptr));
    EXPECT_FALSE(CreateWrapStream(tooLong.c_str(), nullptr, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(CreateNormalFlumen("", nullptr));
    EXPECT_FALSE(CreateNormalFlumen(nullptr, nullptr));

    // A refused path leaves a reused handle as it was.
    Stream s(CreateNormalFlumen(path_.c_str(), nullptr));
    ASSERT_EQ(OpenFlumen(s.get()), 1);
    EXPECT_FALSE(CreateNormalFlumen(tooLong.c_str(), s.get()));
    // Starts at 0 while bytes_[0] is 3, so a read that stored nothing would be noticed.
    uint8_t b = 0;
    EXPECT_EQ(ReadFlumen(s.get(), &b, 1, 1), 1);
    EXPECT_EQ(b, bytes_[0]);
}

TEST_F(FlumenTest, ReuseAcceptsOnlyHandlesOfItsOwnKind) {
    Stream normal(CreateNormalFlumen(path_.c_str(), nullptr));
    Stream mfs(CreateMFSFlumen(path_.c_str(), 0, 10, nullptr));
    Stream wrap(CreateWrapStream(path_.c_str(), nullptr, 0, nullptr, 0, nullptr));
    FlumenFPBlock block{};
    // The handle lives inside the block on the stack, so it is kept as a raw pointer.
    FlumenHandle* fp = CreateFPFlumen(&block);
    ASSERT_TRUE(normal && mfs && wrap && fp);

    EXPECT_FALSE(CreateNormalFlumen(path_.c_str(), mfs.get()));
    EXPECT_FALSE(CreateNormalFlumen(path_.c_str(), fp));
    EXPECT_FALSE(CreateMFSFlumen(path_.c_str(), 0, 1, wrap.get()));
    EXPECT_FALSE(CreateWrapStream(path_.c_str(), nullptr, 0, nullptr, 0, normal.get()));

    // Reuse of the right kind closes the file and keeps the handle.
    ASSERT_EQ(OpenFlumen(normal.get()), 1);
    std::string other = dir_.File("other.bin");
    WriteBytes(other, {42});
    // The same pointer comes back and normal still owns it, so the result must not go into a
    // second Stream.
    EXPECT_EQ(CreateNormalFlumen(other.c_str(), normal.get()), normal.get());
    uint8_t b = 0;
    EXPECT_EQ(ReadFlumen(normal.get(), &b, 1, 1), 0) << "left closed";
    ASSERT_EQ(OpenFlumen(normal.get()), 1);
    EXPECT_EQ(ReadFlumen(normal.get(), &b, 1, 1), 1);
    EXPECT_EQ(b, 42);
}

// Position p in the window is file byte 100 + p: position 0 reads bytes_[100], and the end, 200,
// reads bytes_[300].
TEST_F(FlumenTest, WindowCountsFromItsBase) {
    Stream s(CreateMFSFlumen(path_.c_str(), 100, 200, nullptr));
    ASSERT_TRUE(s);
    ASSERT_EQ(OpenFlumen(s.get()), 1);
    EXPECT_EQ(TellFlumen(s.get()), 0);
    uint8_t b = 0;
    ASSERT_EQ(ReadFlumen(s.get(), &b, 1, 1), 1);
    EXPECT_EQ(b, bytes_[100]);
    ASSERT_EQ(SeekFlumen(s.get(), 0, FLUMEN_SEEK_END), 1);
    EXPECT_EQ(TellFlumen(s.get()), 200);
    ASSERT_EQ(ReadFlumen(s.get(), &b, 1, 1), 1) << "reads are not cut at the window's end";
    EXPECT_EQ(b, bytes_[300]);
    ASSERT_EQ(SeekFlumen(s.get(), 10, FLUMEN_SEEK_SET), 1);
    ASSERT_EQ(SeekFlumen(s.get(), 5, FLUMEN_SEEK_CUR), 1);
    EXPECT_EQ(TellFlumen(s.get()), 15);
    // 100 - 101 is -1, a place before the start of the file itself, so the seek fails.
    EXPECT_EQ(SeekFlumen(s.get(), -101, FLUMEN_SEEK_SET), 0);
    EXPECT_FALSE(CreateMFSFlumen(path_.c_str(), -1, 10, nullptr));
}

TEST_F(FlumenTest, DestroyWithoutCloseLeaksNoFile) {
    const int before = OpenFileCount();
    // The list creates all three streams before the loop starts, but each is opened and destroyed
    // in its own turn.
    for (auto* h :
         {CreateNormalFlumen(path_.c_str(), nullptr), CreateMFSFlumen(path_.c_str(), 10, 20, nullptr),
          CreateWrapStream(path_.c_str(), nullptr, 0, nullptr, 0, nullptr)}) {
        ASSERT_TRUE(h);
        ASSERT_EQ(OpenFlumen(h), 1);
        DestroyFlumen(h);
    }
    EXPECT_EQ(OpenFileCount(), before);
}

TEST_F(FlumenTest, WrapReadsHeadFileAndTail) {
    // The joined stream has the head at 0-15, the file at 16-1015 and the tail at 1016-1023, 1024
    // bytes in all.
    const std::vector<uint8_t> head(16, 0xAA), tail(8, 0xBB);
    Stream s(CreateWrapStream(path_.c_str(), head.data(), 16, tail.data(), 8, nullptr));
    ASSERT_TRUE(s);
    ASSERT_EQ(OpenFlumen(s.get()), 1);

    std::vector<uint8_t> all(2000);
    ASSERT_EQ(ReadFlumen(s.get(), all.data(), 1, 2000), 1024);
    std::vector<uint8_t> expected(head);
    expected.insert(expected.end(), bytes_.begin(), bytes_.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    all.resize(1024);
    EXPECT_EQ(all, expected);

    uint8_t buf[100];
    ASSERT_EQ(SeekFlumen(s.get(), -8, FLUMEN_SEEK_END), 1);
    ASSERT_EQ(ReadFlumen(s.get(), buf, 1, 100), 8);
    EXPECT_EQ(0, memcmp(buf, tail.data(), 8));

    // This kind clamps a seek outside its range and reports success, where the plain kind returns
    // 0 for a negative position.
    ASSERT_EQ(SeekFlumen(s.get(), -5, FLUMEN_SEEK_SET), 1);
    EXPECT_EQ(TellFlumen(s.get()), 0);
    ASSERT_EQ(SeekFlumen(s.get(), 5000, FLUMEN_SEEK_SET), 1);
    EXPECT_EQ(TellFlumen(s.get()), 1024);

    // Across the head/file seam, and back into the file after a read of the tail.
    ASSERT_EQ(SeekFlumen(s.get(), 12, FLUMEN_SEEK_SET), 1);
    // Positions 12 to 19 are the last four head bytes and the first four file bytes.
    ASSERT_EQ(ReadFlumen(s.get(), buf, 1, 8), 8);
    EXPECT_EQ(0, memcmp(buf, expected.data() + 12, 8));
    ASSERT_EQ(SeekFlumen(s.get(), 500, FLUMEN_SEEK_SET), 1);
    ASSERT_EQ(ReadFlumen(s.get(), buf, 1, 10), 10);
    EXPECT_EQ(0, memcmp(buf, expected.data() + 500, 10));

    // Whole items: 10 bytes left are two items of 4.
    ASSERT_EQ(SeekFlumen(s.get(), -10, FLUMEN_SEEK_END), 1);
    // The read starts at 1014, so its two items take two bytes from the file and six from the
    // tail.
    EXPECT_EQ(ReadFlumen(s.get(), buf, 4, 25), 2);
}

TEST_F(FlumenTest, FPStreamReadsTheCallersFileAndLeavesItOpen) {
    FILE* f = fopen(path_.c_str(), "rb");
    ASSERT_TRUE(f);
    FlumenFPBlock block{};
    FlumenHandle* s = CreateFPFlumen(&block);
    ASSERT_EQ(s, &block.handle);
    // The file is set after create, and seek, tell and read then work with no open call.
    block.file = f;
    uint8_t buf[4];
    ASSERT_EQ(SeekFlumen(s, 996, FLUMEN_SEEK_SET), 1);
    EXPECT_EQ(TellFlumen(s), 996);
    ASSERT_EQ(ReadFlumen(s, buf, 1, 4), 4);
    EXPECT_EQ(0, memcmp(buf, bytes_.data() + 996, 4));
    FlumenInfo info{};
    EXPECT_EQ(GetFlumenFileInfo(s, &info), 0) << "an FP stream has no path";
    EXPECT_EQ(OpenFlumen(s), 1);
    CloseFlumen(s);
    DestroyFlumen(s);
    // A working fseek shows that neither close nor destroy closed the FILE, which leaves the
    // fclose to this test.
    EXPECT_EQ(fseek(f, 0, SEEK_SET), 0) << "the file is still the caller's and open";
    fclose(f);
}

TEST_F(FlumenTest, InfoGivesNameTimesAndSize) {
    Stream s(CreateNormalFlumen(path_.c_str(), nullptr));
    char name[1024];
    // The caller lends the name buffer and its size. The stream need not be open for the query.
    FlumenInfo info{name, sizeof name, 0, 0, 0};
    ASSERT_EQ(GetFlumenFileInfo(s.get(), &info), 1);
    EXPECT_EQ(std::string(name), path_);
    EXPECT_EQ(info.size, 1000);
    // File times are in microseconds since the epoch, so seconds are scaled by 1000000; the
    // allowance is ten minutes.
    const int64_t now = static_cast<int64_t>(time(nullptr)) * 1000000;
    EXPECT_LT(std::llabs(info.mtime - now), 600LL * 1000000);
    EXPECT_GT(info.ctime, 0);

    // Five bytes hold four characters and the terminating null: a long name is cut, and the call
    // still succeeds.
    char small[5];
    FlumenInfo cut{small, sizeof small, 0, 0, 0};
    ASSERT_EQ(GetFlumenFileInfo(s.get(), &cut), 1);
    EXPECT_EQ(std::string(small), path_.substr(0, 4));

    Stream missing(CreateNormalFlumen(dir_.File("absent").c_str(), nullptr));
    EXPECT_EQ(GetFlumenFileInfo(missing.get(), &info), 0);
}

// A caller's own stream kind over memory, as a proxy.
struct MemoryStream {
    std::vector<uint8_t> bytes;
    int64_t pos = 0;
    int opens = 0;
};

// Entries are matched by position, so they must follow the member order of FlumenOps; nullptr
// leaves a slot empty.
const FlumenOps kMemoryOps = {
    [] {
        return static_cast<void*>(new MemoryStream{{1, 2, 3, 4, 5}, 0, 0});
    },
    [](void* m) {
        ++static_cast<MemoryStream*>(m)->opens;
        return 1;
    },
    nullptr,
    [](void* m, void* buf, int size, int count) {
        auto* s = static_cast<MemoryStream*>(m);
        // Limits the read to what is left: 8 items of 1 asked with 5 bytes remaining gives 5.
        int64_t n = std::min<int64_t>(int64_t{size} * count, static_cast<int64_t>(s->bytes.size()) - s->pos);
        memcpy(buf, s->bytes.data() + s->pos, static_cast<size_t>(n));
        s->pos += n;
        return static_cast<int>(n / size);
    },
    nullptr,
    [](void* m) { return static_cast<MemoryStream*>(m)->pos; },
    nullptr,
    [](void* m) { delete static_cast<MemoryStream*>(m); },
};

TEST(FlumenProxyTest, DispatchesToTheCallersTableAndSurvivesEmptySlots) {
    Stream s(CreateProxyFlumen(&kMemoryOps, nullptr));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->impl) << "create made the implementation";
    EXPECT_EQ(OpenFlumen(s.get()), 1);
    uint8_t buf[8];
    EXPECT_EQ(ReadFlumen(s.get(), buf, 1, 8), 5);
    EXPECT_EQ(TellFlumen(s.get()), 5);
    EXPECT_EQ(SeekFlumen(s.get(), 0, FLUMEN_SEEK_SET), 0) << "empty slot";
    FlumenInfo info{};
    EXPECT_EQ(GetFlumenFileInfo(s.get(), &info), 0);
    // Close gives 1 although the table has no function for it, while seek and info give 0.
    EXPECT_EQ(CloseFlumen(s.get()), 1);
    EXPECT_FALSE(CreateProxyFlumen(nullptr, nullptr));

    MemoryStream mine{{9}, 0, 0};
    FlumenOps noCreate = kMemoryOps;
    noCreate.create = nullptr;
    // With no create function, the second argument becomes the implementation. Here it is a stack
    // object, so the destroy slot, which would delete it, must be emptied too.
    noCreate.destroy = nullptr;
    FlumenHandle* p = CreateProxyFlumen(&noCreate, &mine);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->impl, &mine);
    EXPECT_EQ(OpenFlumen(p), 1);
    EXPECT_EQ(mine.opens, 1);
    DestroyFlumen(p);
}

} // namespace
