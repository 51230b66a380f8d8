// Reading a log backup file of 100,000 records on the temporary directory: the full first read (the
// header, every record, the page starts kept), a read with a type and time filter, and the viewer's
// first page after the open (setup_bench.cpp holds the program's main and its application). Baseline: the
// same file read in 64 KiB blocks, each scanned with memchr for a byte the file does not contain.
#include "platform/win/codepage.h"
#include "setup/ipc/backup_log_dlg.h"
#include "setup/ipc/log_backup_file.h"
#include "support/log_backup_writer.h"
#include "ui/appearance_manager.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kBenchRecords = 100000;
constexpr uint32_t kMonthStart = 1733011200; // 2024-12-01 00:00:00 wall clock
constexpr uint32_t kMonthSeconds = 31 * 24 * 3600;

struct LogBackupBenchData {
    QTemporaryDir dir{QDir::tempPath() + "/log_backup_bench-XXXXXX"};
    std::string path;
    int64_t size = 0;
    uint8_t absentByte = 0;
};

const LogBackupBenchData& LogBackupBenchFile() {
    static LogBackupBenchData file = [] {
        LogBackupBenchData f;
        f.path = (f.dir.path() + "/backup.xml").toStdString();
        const QString words =
            QString::fromUtf16(u"\u62A5\u8B66\u8F93\u5165\u89E6\u53D1\u79FB\u52A8\u4FA6\u6D4B"
                               u"\u89C6\u9891\u4E22\u5931\u786C\u76D8\u9519\u8BEF\u7F51\u7EDC");
        std::vector<LogBackupTestRecord> records;
        records.reserve(kBenchRecords);
        uint32_t state = 12345;
        for (int i = 0; i < kBenchRecords; ++i) {
            state = state * 1103515245u + 12345u;
            const int length = 2 + int(state >> 16) % 30; // up to 31 characters: 62 bytes in code page 936
            const QString text = words.mid(int(state >> 8) % 10, 10).repeated(4).left(length);
            records.push_back({kMonthStart + uint32_t(uint64_t(i) * kMonthSeconds / kBenchRecords),
                               uint8_t((state >> 24) % 7), UnicodeToCodePage(936, text)});
        }
        const std::string bytes = LogBackupFileBytes(records);
        WriteLogBackupTestFile(f.path, bytes);
        f.size = int64_t(bytes.size());
        std::array<bool, 256> seen{};
        for (const char c : bytes)
            seen[uint8_t(c)] = true;
        for (int b = 255; b >= 0; --b)
            if (!seen[size_t(b)])
                f.absentByte = uint8_t(b);
        return f;
    }();
    return file;
}

void BM_BaselineBlockScan(benchmark::State& state) {
    const LogBackupBenchData& file = LogBackupBenchFile();
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        int64_t found = 0;
        for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;)
            found += std::memchr(block.data(), file.absentByte, size_t(n)) != nullptr;
        close(fd);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size);
}
BENCHMARK(BM_BaselineBlockScan)->Unit(benchmark::kMillisecond);

void BM_FullRead(benchmark::State& state) {
    const LogBackupBenchData& file = LogBackupBenchFile();
    for (auto _ : state) {
        LogBackupPages pages;
        if (ScanLogBackupFile(file.path.c_str(), LogBackupQuery{}, CBackupLogDlg::kPageSize, &pages) !=
                LogBackupStatus::kOk ||
            pages.matches != kBenchRecords)
            state.SkipWithError("the full read failed");
        benchmark::DoNotOptimize(pages.starts.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size);
}
BENCHMARK(BM_FullRead)->Unit(benchmark::kMillisecond);

void BM_FilteredRead(benchmark::State& state) {
    const LogBackupBenchData& file = LogBackupBenchFile();
    // Alarms of the second week.
    const LogBackupQuery query{false, kLogBackupTypeAlarm, kMonthStart + 7 * 86400,
                               kMonthStart + 14 * 86400 - 1};
    size_t kept = 0;
    for (auto _ : state) {
        LogBackupPages pages;
        if (ScanLogBackupFile(file.path.c_str(), query, CBackupLogDlg::kPageSize, &pages) !=
            LogBackupStatus::kOk)
            state.SkipWithError("the filtered read failed");
        kept = size_t(pages.matches);
        benchmark::DoNotOptimize(pages.starts.data());
    }
    state.counters["kept"] = double(kept);
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size);
}
BENCHMARK(BM_FilteredRead)->Unit(benchmark::kMillisecond);

// The open as the user meets it: the full read, then the first page of 100 rows in the list.
void BM_ViewerFirstPage(benchmark::State& state) {
    const UINT codePage = g_codePage;
    g_codePage = 936;
    const LogBackupBenchData& file = LogBackupBenchFile();
    CBackupLogDlg dialog;
    dialog.Create(nullptr);
    for (auto _ : state) {
        dialog.OpenFile(QString::fromStdString(file.path));
        if (dialog.GetPageCount() != (kBenchRecords + 99) / 100)
            state.SkipWithError("the viewer did not read the file");
    }
    dialog.DestroyWindow();
    g_codePage = codePage;
}
BENCHMARK(BM_ViewerFirstPage)->Unit(benchmark::kMillisecond);

} // namespace
