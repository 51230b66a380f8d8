// The log backup reader on generated files: what the header and the records say, what a query keeps,
// where it refuses, pages read back, and offsets past 4 GiB.
#include "setup/ipc/log_backup_file.h"
#include "support/log_backup_writer.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Shared fixture: a test builds a file in a temporary directory, from literal record bytes or as a
// sparse file, and hands its path to the reader. GoogleTest makes a new fixture for each test, so
// file names only have to differ within one test.
class LogBackupFileTest : public ::testing::Test {
protected:
    // A file of the given size whose header claims count records; the rest reads as zero records.
    std::string Sparse(const char* name, int32_t count, int64_t size) const {
        const std::string path = PathOf(name);
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a string.
        EXPECT_GE(fd, 0);
        const std::string header = LogBackupHeaderBytes(count);
        // Only the header is written; ftruncate then extends the file, and the bytes it adds read
        // as zeros. Count and size are independent, so a header can claim more than the file
        // holds.
        const bool made = pwrite(fd, header.data(), header.size(), 0) == ssize_t(header.size()) &&
                          ftruncate(fd, off_t(size)) == 0;
        close(fd);
        // An empty path tells the caller that the file could not be made, for example because the
        // file system refused the size.
        return made ? path : std::string();
    }
    std::string PathOf(const char* name) const { return (m_dir.path() + "/" + name).toStdString(); }
    std::string Write(const char* name, const std::string& bytes) const {
        const std::string path = PathOf(name);
        EXPECT_TRUE(WriteLogBackupTestFile(path, bytes));
        return path;
    }
    QTemporaryDir m_dir;
};

// Record i has time 1000 + i and type i % 2, so even records match the alarm filter and odd ones
// the system filter. The number in the description shows which record came back: "entry 7" has
// time 1007 and type 1.
std::vector<LogBackupTestRecord> Numbered(int count) {
    std::vector<LogBackupTestRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back({uint32_t(1000 + i), uint8_t(i % 2), "entry " + std::to_string(i)});
    return records;
}

TEST_F(LogBackupFileTest, HeaderAndRecordCountDecideWhatIsRead) {
    // Two records of 72 bytes, 144 together. Cut to 100 bytes, they leave one whole record and 28
    // bytes of the second.
    const std::string twoRecords = LogBackupRecordBytes({5, 1, "a"}) + LogBackupRecordBytes({6, 0, "b"});
    struct Case {
        const char* name;
        std::string bytes;
        LogBackupStatus status;
        size_t matches;
    } cases[] = {
        {"empty", "", LogBackupStatus::kReadFailed, 0},
        {"short_header", LogBackupHeaderBytes(2).substr(0, 7), LogBackupStatus::kReadFailed, 0},
        {"no_records", LogBackupHeaderBytes(0), LogBackupStatus::kOk, 0},
        {"negative_count", LogBackupHeaderBytes(-3) + twoRecords, LogBackupStatus::kOk, 0},
        // The size cannot hold the count: refused before any record is kept.
        {"fewer_than_count", LogBackupHeaderBytes(3) + twoRecords, LogBackupStatus::kReadFailed, 0},
        {"short_record", LogBackupHeaderBytes(2) + twoRecords.substr(0, 100), LogBackupStatus::kReadFailed,
         0},
        {"count_below_data", LogBackupHeaderBytes(1) + twoRecords, LogBackupStatus::kOk, 1},
        {"exact", LogBackupHeaderBytes(2) + twoRecords, LogBackupStatus::kOk, 2},
    };
    for (const Case& c : cases) {
        LogBackupPages pages;
        // With one row per page there are as many page starts as matches, so one expected number
        // serves both checks below.
        EXPECT_EQ(ScanLogBackupFile(Write(c.name, c.bytes).c_str(), LogBackupQuery{}, 1, &pages), c.status)
            << c.name;
        EXPECT_EQ(pages.matches, int64_t(c.matches)) << c.name;
        EXPECT_EQ(pages.starts.size(), c.matches) << c.name;
    }
    LogBackupPages pages;
    EXPECT_EQ(ScanLogBackupFile(PathOf("missing").c_str(), LogBackupQuery{}, 1, &pages),
              LogBackupStatus::kOpenFailed);
}

TEST_F(LogBackupFileTest, QueriesFilterByTypeAndInclusiveUnsignedSpan) {
    // Times above 2^31 must compare unsigned.
    const std::vector<LogBackupTestRecord> records = {
        {100, 0, "alarm"},        {200, 1, "system"}, {300, 9, "unknown type"},
        {0x90000000u, 1, "late"}, {99, 1, "early"},
    };
    const std::string path = Write("mixed", LogBackupFileBytes(records));
    // Pages of two, read back one after the other.
    auto kept = [&](LogBackupQuery query) {
        // Scan and page reads must use the same query: a start is only an offset, and the filter
        // is applied again while reading on from it.
        LogBackupPages pages;
        EXPECT_EQ(ScanLogBackupFile(path.c_str(), query, 2, &pages), LogBackupStatus::kOk);
        // Rounded up, since a partly filled last page needs a start too: 5 matches give 3 starts,
        // 3 give 2 and none gives 0.
        EXPECT_EQ(pages.starts.size(), size_t((pages.matches + 1) / 2));
        std::vector<LogBackupRecord> read;
        // The last page asks only for the rows left, because asking for more ends in kReadFailed.
        // With 5 matches and p = 2 that is min(2, 5 - 4) = 1. The rows of successive pages are
        // appended to the same vector.
        for (size_t p = 0; p < pages.starts.size(); ++p)
            EXPECT_EQ(ReadLogBackupPage(path.c_str(), query, pages.starts[p],
                                        std::min<int64_t>(2, pages.matches - int64_t(2 * p)), &read),
                      LogBackupStatus::kOk);
        EXPECT_EQ(int64_t(read.size()), pages.matches);
        std::string names;
        for (const LogBackupRecord& r : read)
            names += (names.empty() ? "" : ",") + r.description;
        return names;
    };
    // Expected names are in file order, not time order, so "late" comes before "early". With all
    // set, type and span are ignored. As signed numbers the span 0 to UINT32_MAX would be 0 to -1
    // and match nothing. A start after the end is no error: the scan succeeds with no pages.
    struct Case {
        bool all;
        int type;
        uint32_t start, end;
        const char* expected;
    } cases[] = {
        {true, kLogBackupTypeAlarm, 150, 160, "alarm,system,unknown type,late,early"}, // the first read
        {false, kLogBackupTypeAll, 100, 300, "alarm,system,unknown type"},             // both ends inclusive
        {false, kLogBackupTypeSystem, 0, UINT32_MAX, "system,late,early"},
        {false, kLogBackupTypeAlarm, 0, UINT32_MAX, "alarm"},
        {false, kLogBackupTypeAll, 0x80000000u, UINT32_MAX, "late"},
        {false, 9, 0, UINT32_MAX, "unknown type"},
        {false, kLogBackupTypeAll, 300, 100, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kept({c.all, c.type, c.start, c.end}), c.expected)
            << c.type << " " << c.start << "-" << c.end;
}

TEST_F(LogBackupFileTest, RecordFieldsAndDescriptionBounds) {
    const std::string full(64, 'x');
    std::string withNul = "abc";
    // The NUL is appended as a single character, because a string built from a literal would end
    // at it and lose the text behind.
    withNul += '\0';
    withNul += "hidden";
    const std::string path =
        Write("fields", LogBackupFileBytes({{0xFFFFFFFFu, 5, full}, {7, 200, withNul}, {8, 1, ""}}));
    LogBackupPages pages;
    ASSERT_EQ(ScanLogBackupFile(path.c_str(), LogBackupQuery{}, 1, &pages), LogBackupStatus::kOk);
    // The header takes 8 bytes and a record 72, so the records start at 8, 8 + 72 = 80 and 80 + 72
    // = 152.
    EXPECT_EQ(pages.starts, (std::vector<int64_t>{8, 80, 152}));
    std::vector<LogBackupRecord> read;
    // Three rows are read from the first start although the scan used pages of one: the row count
    // of a read is not tied to the scan's page size.
    ASSERT_EQ(ReadLogBackupPage(path.c_str(), LogBackupQuery{}, 8, 3, &read), LogBackupStatus::kOk);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].time, 0xFFFFFFFFu);
    EXPECT_EQ(read[0].type, 5);
    EXPECT_EQ(read[0].description, full); // a field filled to its end has no NUL
    // A type above 127 must stay unsigned; as a signed byte, 200 would come back as -56.
    EXPECT_EQ(read[1].type, 200);
    EXPECT_EQ(read[1].description, "abc");
    EXPECT_EQ(read[2].description, "");
}

TEST_F(LogBackupFileTest, FilteredPagesAcrossBlocksStartAtTheirFirstMatch) {
    const int count = 2500; // more than two read blocks
    const std::string path = Write("many", LogBackupFileBytes(Numbered(count)));
    const LogBackupQuery alarms{false, kLogBackupTypeAlarm, 0, UINT32_MAX}; // the even records
    LogBackupPages pages;
    ASSERT_EQ(ScanLogBackupFile(path.c_str(), alarms, 100, &pages), LogBackupStatus::kOk);
    ASSERT_EQ(pages.matches, count / 2);
    // 1250 matches in pages of 100 fill 12 pages and leave 50 rows for a thirteenth.
    ASSERT_EQ(pages.starts.size(), 13u);
    // Every second record matches, so 100 rows span 200 records and page p starts at record 200 *
    // p. Page 5 starts at record 1000, which is offset 8 + 1000 * 72 = 72008.
    for (size_t p = 0; p < pages.starts.size(); ++p)
        ASSERT_EQ(pages.starts[p], kLogBackupHeaderSize + int64_t(200 * p) * kLogBackupRecordSize);
    for (const auto& [page, rows, first, last] :
         {std::tuple(5, 100, "entry 1000", "entry 1198"), std::tuple(12, 50, "entry 2400", "entry 2498")}) {
        std::vector<LogBackupRecord> read;
        ASSERT_EQ(ReadLogBackupPage(path.c_str(), alarms, pages.starts[size_t(page)], rows, &read),
                  LogBackupStatus::kOk);
        // Fatal, because front and back below are undefined on an empty vector.
        ASSERT_EQ(read.size(), size_t(rows));
        EXPECT_EQ(read.front().description, first);
        EXPECT_EQ(read.back().description, last);
    }
    // More rows than the file holds after the start: the rows there, then a read failure.
    std::vector<LogBackupRecord> read;
    EXPECT_EQ(ReadLogBackupPage(path.c_str(), alarms, pages.starts[12], 51, &read),
              LogBackupStatus::kReadFailed);
    EXPECT_EQ(read.size(), 50u);
}

TEST_F(LogBackupFileTest, ACountTheFileCannotHoldFailsBeforeAnyRecordIsRead) {
    // 2 GiB of zero records whose header claims 0x7fffffff of them, 144 GiB worth.
    const std::string path = Sparse("claims_too_many", INT32_MAX, int64_t(1) << 31);
    ASSERT_FALSE(path.empty());
    LogBackupPages pages;
    int reports = 0;
    // The callback counts its calls and returns true, which lets the scan go on, so a failure here
    // cannot come from a cancel.
    EXPECT_EQ(ScanLogBackupFile(path.c_str(), LogBackupQuery{}, 100, &pages,
                                [&](int64_t, int64_t) { return ++reports > 0; }),
              LogBackupStatus::kReadFailed);
    EXPECT_EQ(reports, 0) << "records were read before the count was checked";
    EXPECT_EQ(pages.matches, 0);
    EXPECT_TRUE(pages.starts.empty());
    // At the boundary: one record more than the size holds fails, the exact count is read.
    const int32_t held = 1000;
    // 8 + 1000 * 72 = 72008 bytes. A count of 1001 would need 72080, so the two scans below differ
    // by a single record in the header.
    const int64_t size = kLogBackupHeaderSize + held * kLogBackupRecordSize;
    EXPECT_EQ(ScanLogBackupFile(Sparse("one_more", held + 1, size).c_str(), LogBackupQuery{}, 100, &pages),
              LogBackupStatus::kReadFailed);
    EXPECT_EQ(ScanLogBackupFile(Sparse("exact", held, size).c_str(), LogBackupQuery{}, 100, &pages),
              LogBackupStatus::kOk);
    EXPECT_EQ(pages.matches, held);
}

TEST_F(LogBackupFileTest, WhatAQueryKeepsGrowsWithItsPagesNotItsRecords) {
    const int32_t count = 1000000; // 72 MB of zero records, stored sparse
    const std::string path =
        Sparse("million", count, kLogBackupHeaderSize + int64_t(count) * kLogBackupRecordSize);
    ASSERT_FALSE(path.empty());
    LogBackupPages pages;
    ASSERT_EQ(ScanLogBackupFile(path.c_str(), LogBackupQuery{}, 100, &pages), LogBackupStatus::kOk);
    EXPECT_EQ(pages.matches, count);
    EXPECT_EQ(pages.starts.size(), size_t(count / 100));
    // Twice the number of pages leaves room for a vector that doubles as it grows: at most 20000
    // here, far below the 1000000 that one offset per record would need.
    EXPECT_LE(pages.starts.capacity(), size_t(count / 100) * 2) << "one offset per record held";
    std::vector<LogBackupRecord> read;
    // The last page starts at record 999900, so exactly 100 rows remain up to the end of the file.
    ASSERT_EQ(ReadLogBackupPage(path.c_str(), LogBackupQuery{}, pages.starts.back(), 100, &read),
              LogBackupStatus::kOk);
    EXPECT_EQ(read.size(), 100u);
}

TEST_F(LogBackupFileTest, ProgressCanCancelTheFullRead) {
    const std::string path = Write("long", LogBackupFileBytes(Numbered(40000)));
    LogBackupPages pages;
    int64_t reported = 0;
    // Returning false from the first report stops the scan. The total passed in is the record
    // count of the header, not a number of bytes.
    EXPECT_EQ(ScanLogBackupFile(path.c_str(), LogBackupQuery{}, 100, &pages,
                                [&](int64_t done, int64_t total) {
                                    EXPECT_EQ(total, 40000);
                                    reported = done;
                                    return false;
                                }),
              LogBackupStatus::kCancelled);
    // The report came after some records were done but before the last, so the cancel really cut
    // the read short.
    EXPECT_GT(reported, 0);
    EXPECT_LT(reported, 40000);
}

TEST_F(LogBackupFileTest, RecordsPastFourGibibytesAreReadAtTheirOffset) {
    // A sparse file: only the header and one record far out hold data.
    const std::string path = PathOf("huge");
    // 2^32 / 72 is 59652323 whole records; 5 more put the offset at 8 + 59652328 * 72 =
    // 4294967624, or 2^32 + 328. Cut to 32 bits it would be 328, where nothing was written.
    const int64_t far =
        kLogBackupHeaderSize + ((int64_t(1) << 32) / kLogBackupRecordSize + 5) * kLogBackupRecordSize;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The count includes the far record as the last one: 59652329, which still fits the signed
    // 32-bit field.
    const std::string header =
        LogBackupHeaderBytes(int32_t((far - kLogBackupHeaderSize) / kLogBackupRecordSize + 1));
    const std::string record = LogBackupRecordBytes({42, 0, "beyond 4 GiB"});
    const bool written = pwrite(fd, header.data(), header.size(), 0) == ssize_t(header.size()) &&
                         pwrite(fd, record.data(), record.size(), off_t(far)) == ssize_t(record.size());
    // Closed before the skip below, which returns from the test at once.
    close(fd);
    if (!written)
        GTEST_SKIP() << "no room for a sparse file of 4 GiB";
    std::vector<LogBackupRecord> read;
    // The page is read directly by its offset, without a scan that would have to pass almost 60
    // million zero records first.
    ASSERT_EQ(ReadLogBackupPage(path.c_str(), LogBackupQuery{}, far, 1, &read), LogBackupStatus::kOk);
    EXPECT_EQ(read.at(0).time, 42u);
    EXPECT_EQ(read.at(0).description, "beyond 4 GiB");
    // One byte further on, the 72 bytes of a record would end past the end of the file, so the
    // read must fail.
    EXPECT_EQ(ReadLogBackupPage(path.c_str(), LogBackupQuery{}, far + 1, 1, &read),
              LogBackupStatus::kReadFailed);
}

} // namespace
