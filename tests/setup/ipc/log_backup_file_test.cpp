// The log backup reader on generated files: what the header and the records say, what a query keeps,
// where it refuses, and offsets past 4 GiB.
#include "setup/ipc/log_backup_file.h"
#include "support/log_backup_writer.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

class LogBackupFileTest : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return (m_dir.path() + "/" + name).toStdString(); }
    std::string Write(const char* name, const std::string& bytes) const {
        const std::string path = PathOf(name);
        EXPECT_TRUE(WriteLogBackupTestFile(path, bytes));
        return path;
    }
    QTemporaryDir m_dir;
};

std::vector<LogBackupTestRecord> Numbered(int count) {
    std::vector<LogBackupTestRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back({uint32_t(1000 + i), uint8_t(i % 2), "entry " + std::to_string(i)});
    return records;
}

TEST_F(LogBackupFileTest, HeaderAndRecordCountDecideWhatIsRead) {
    const std::string twoRecords = LogBackupRecordBytes({5, 1, "a"}) + LogBackupRecordBytes({6, 0, "b"});
    struct Case {
        const char* name;
        std::string bytes;
        LogBackupStatus status;
        size_t offsets;
    } cases[] = {
        {"empty", "", LogBackupStatus::kReadFailed, 0},
        {"short_header", LogBackupHeaderBytes(2).substr(0, 7), LogBackupStatus::kReadFailed, 0},
        {"no_records", LogBackupHeaderBytes(0), LogBackupStatus::kOk, 0},
        {"negative_count", LogBackupHeaderBytes(-3) + twoRecords, LogBackupStatus::kOk, 0},
        {"fewer_than_count", LogBackupHeaderBytes(3) + twoRecords, LogBackupStatus::kReadFailed, 2},
        {"short_record", LogBackupHeaderBytes(2) + twoRecords.substr(0, 100), LogBackupStatus::kReadFailed,
         1},
        {"count_below_data", LogBackupHeaderBytes(1) + twoRecords, LogBackupStatus::kOk, 1},
        {"exact", LogBackupHeaderBytes(2) + twoRecords, LogBackupStatus::kOk, 2},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> offsets;
        EXPECT_EQ(ScanLogBackupFile(Write(c.name, c.bytes).c_str(), LogBackupQuery{}, &offsets), c.status)
            << c.name;
        EXPECT_EQ(offsets.size(), c.offsets) << c.name;
    }
    std::vector<int64_t> offsets;
    EXPECT_EQ(ScanLogBackupFile(PathOf("missing").c_str(), LogBackupQuery{}, &offsets),
              LogBackupStatus::kOpenFailed);
}

TEST_F(LogBackupFileTest, QueriesFilterByTypeAndInclusiveUnsignedSpan) {
    // Times above 2^31 must compare unsigned.
    const std::vector<LogBackupTestRecord> records = {
        {100, 0, "alarm"},        {200, 1, "system"}, {300, 9, "unknown type"},
        {0x90000000u, 1, "late"}, {99, 1, "early"},
    };
    const std::string path = Write("mixed", LogBackupFileBytes(records));
    auto kept = [&](LogBackupQuery query) {
        std::vector<int64_t> offsets;
        EXPECT_EQ(ScanLogBackupFile(path.c_str(), query, &offsets), LogBackupStatus::kOk);
        std::vector<LogBackupRecord> read;
        EXPECT_EQ(ReadLogBackupRecords(path.c_str(), offsets, &read), LogBackupStatus::kOk);
        std::string names;
        for (const LogBackupRecord& r : read)
            names += (names.empty() ? "" : ",") + r.description;
        return names;
    };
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
    withNul += '\0';
    withNul += "hidden";
    const std::string path =
        Write("fields", LogBackupFileBytes({{0xFFFFFFFFu, 5, full}, {7, 200, withNul}, {8, 1, ""}}));
    std::vector<int64_t> offsets;
    ASSERT_EQ(ScanLogBackupFile(path.c_str(), LogBackupQuery{}, &offsets), LogBackupStatus::kOk);
    EXPECT_EQ(offsets, (std::vector<int64_t>{8, 80, 152}));
    std::vector<LogBackupRecord> read;
    ASSERT_EQ(ReadLogBackupRecords(path.c_str(), offsets, &read), LogBackupStatus::kOk);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].time, 0xFFFFFFFFu);
    EXPECT_EQ(read[0].type, 5);
    EXPECT_EQ(read[0].description, full); // a field filled to its end has no NUL
    EXPECT_EQ(read[1].type, 200);
    EXPECT_EQ(read[1].description, "abc");
    EXPECT_EQ(read[2].description, "");
}

TEST_F(LogBackupFileTest, FullReadAcrossBlocksKeepsEveryOffset) {
    const int count = 2500; // more than two read blocks
    const std::string path = Write("many", LogBackupFileBytes(Numbered(count)));
    std::vector<int64_t> offsets;
    ASSERT_EQ(
        ScanLogBackupFile(path.c_str(), LogBackupQuery{false, kLogBackupTypeAlarm, 0, UINT32_MAX}, &offsets),
        LogBackupStatus::kOk);
    ASSERT_EQ(offsets.size(), size_t(count / 2));
    for (size_t i = 0; i < offsets.size(); ++i)
        ASSERT_EQ(offsets[i], kLogBackupHeaderSize + int64_t(2 * i) * kLogBackupRecordSize);
    std::vector<LogBackupRecord> read;
    ASSERT_EQ(ReadLogBackupRecords(path.c_str(), std::span<const int64_t>(offsets).subspan(1240, 10), &read),
              LogBackupStatus::kOk);
    EXPECT_EQ(read.front().description, "entry 2480");
}

TEST_F(LogBackupFileTest, ProgressCanCancelTheFullRead) {
    const std::string path = Write("long", LogBackupFileBytes(Numbered(40000)));
    std::vector<int64_t> offsets;
    int64_t reported = 0;
    EXPECT_EQ(ScanLogBackupFile(path.c_str(), LogBackupQuery{}, &offsets,
                                [&](int64_t done, int64_t total) {
                                    EXPECT_EQ(total, 40000);
                                    reported = done;
                                    return false;
                                }),
              LogBackupStatus::kCancelled);
    EXPECT_GT(reported, 0);
    EXPECT_LT(reported, 40000);
}

TEST_F(LogBackupFileTest, RecordsPastFourGibibytesAreReadAtTheirOffset) {
    // A sparse file: only the header and one record far out hold data.
    const std::string path = PathOf("huge");
    const int64_t far =
        kLogBackupHeaderSize + ((int64_t(1) << 32) / kLogBackupRecordSize + 5) * kLogBackupRecordSize;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string header =
        LogBackupHeaderBytes(int32_t((far - kLogBackupHeaderSize) / kLogBackupRecordSize + 1));
    const std::string record = LogBackupRecordBytes({42, 0, "beyond 4 GiB"});
    const bool written = pwrite(fd, header.data(), header.size(), 0) == ssize_t(header.size()) &&
                         pwrite(fd, record.data(), record.size(), off_t(far)) == ssize_t(record.size());
    close(fd);
    if (!written)
        GTEST_SKIP() << "no room for a sparse file of 4 GiB";
    std::vector<LogBackupRecord> read;
    ASSERT_EQ(ReadLogBackupRecords(path.c_str(), std::span<const int64_t>(&far, 1), &read),
              LogBackupStatus::kOk);
    EXPECT_EQ(read.at(0).time, 42u);
    EXPECT_EQ(read.at(0).description, "beyond 4 GiB");
    const int64_t pastEnd = far + 1;
    EXPECT_EQ(ReadLogBackupRecords(path.c_str(), std::span<const int64_t>(&pastEnd, 1), &read),
              LogBackupStatus::kReadFailed);
}

} // namespace
