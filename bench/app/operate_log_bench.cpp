// Operation-log writing and one day's query by account, through the program's database layer and,
// as the baseline, through the sqlite3 C API with the same statements and the same commit pattern
// (every insert its own statement and commit).
//
// The files live on /dev/shm when it exists, so that the figures compare the two code paths rather
// than the disk's sync latency, which is the same for both.

#include "app/config_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

namespace {

// Inserts 100,000 log rows spread evenly over ten days and five accounts, then queries one account
// for one day, once through CConfigDatabase and once through plain sqlite3. Both sides draw their
// rows from the same Row functions, so day_rows should agree: a day holds 10,000 rows and every
// fifth belongs to the account, giving 2000. Both databases sit in the folder named by
// TESSARON_HOME, which main prepares by restarting the process and deletes at the end.
constexpr int kRows = 100000;
constexpr int kDays = 10;
constexpr int kAccounts = 5;

const QDateTime kStart(QDate(2026, 1, 1), QTime(0, 0, 0));

QDateTime RowTime(int i) {
    // Rows are 8.64 s apart, rounded down: row 1 falls at 8 s, row 2 at 17 s, and row 30000
    // exactly at the start of the fourth day. Without the 64-bit cast the product, up to about
    // 8.6e10, would overflow int.
    return kStart.addSecs(static_cast<qint64>(i) * kDays * 86400 / kRows);
}
QString RowAccount(int i) {
    return QStringLiteral("user%1").arg(i % kAccounts);
}
QString RowText(int i) {
    return QStringLiteral("snapshot of channel %1 done").arg(i % 16);
}

QTemporaryDir& BenchFolder() {
    // A function-local static, so the folder is created on the first call, which main makes only
    // in the process that is about to restart.
    static QTemporaryDir folder(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/tessaron-bench-XXXXXX")
                                                          : QDir::tempPath() + "/tessaron-bench-XXXXXX");
    return folder;
}

QString BaselinePath() {
    return QDir(qEnvironmentVariable("TESSARON_HOME")).filePath("baseline.db");
}

void BM_OperateLogThroughDatabase(benchmark::State& state) {
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    int found = 0;
    for (auto _ : state) {
        // Deleting the old file and creating an empty database stay outside the timing. The
        // connection is closed first so that the file is not removed while in use.
        state.PauseTiming();
        db.Close();
        QFile::remove(db.GetFilePath());
        if (!db.Connect()) {
            state.SkipWithError("cannot create the database");
            return;
        }
        state.ResumeTiming();
        for (int i = 0; i < kRows; ++i)
            db.InsertOperateLog(RowTime(i), RowAccount(i), RowText(i), i % 7, i % 4);
        found = 0;
        const QDateTime day = kStart.addDays(3);
        // The range is inclusive, from 00:00:00 to 23:59:59 of the fourth day, which covers rows
        // 30000 to 39999.
        db.QueryOperateLog(day, day.addSecs(86399), RowAccount(2),
                           [&](auto&, auto&, auto&, int, auto&, auto&, auto&) { ++found; });
    }
    // The rate counts inserted rows, but the time it is divided by includes the query as well.
    state.counters["rows_per_s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["day_rows"] = found;
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void BindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy; the UTF-8 buffer is gone when this function
    // returns, before the statement is stepped.
    sqlite3_bind_text(statement, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

void BM_OperateLogThroughSqlite3(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(BaselinePath());
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(QFile::decodeName(path));
        sqlite3* db = nullptr;
        // sqlite3_open can hand back a handle even when it fails, so the error path closes it in
        // every case.
        if (sqlite3_open(path.constData(), &db) != SQLITE_OK ||
            !Exec(db, "CREATE TABLE operate_log (Log_Time TEXT NOT NULL, User_Account TEXT DEFAULT '', "
                      "Type INTEGER DEFAULT 0, Description TEXT DEFAULT '', Device_ID INTEGER DEFAULT 0, "
                      "Channel_No INTEGER DEFAULT -1)") ||
            !Exec(db, "CREATE INDEX operate_log_time ON operate_log (Log_Time)") ||
            !Exec(db, "CREATE INDEX operate_log_account ON operate_log (User_Account, Log_Time)")) {
            state.SkipWithError("cannot create the baseline database");
            sqlite3_close(db);
            return;
        }
        state.ResumeTiming();
        // No transaction is opened, so SQLite commits at each step. Preparing and finalizing
        // inside the loop makes every row pay for its own statement.
        for (int i = 0; i < kRows; ++i) {
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(
                db,
                "INSERT INTO operate_log (Log_Time, User_Account, Type, Description, Device_ID, "
                "Channel_No) VALUES (?, ?, 0, ?, ?, ?)",
                -1, &insert, nullptr);
            BindText(insert, 1, CConfigDatabase::ToDbTime(RowTime(i)));
            BindText(insert, 2, RowAccount(i));
            BindText(insert, 3, RowText(i));
            sqlite3_bind_int(insert, 4, i % 7);
            sqlite3_bind_int(insert, 5, i % 4);
            sqlite3_step(insert);
            sqlite3_finalize(insert);
        }
        found = 0;
        const QDateTime day = kStart.addDays(3);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT Log_Time, User_Account, Description FROM operate_log "
                           "WHERE Log_Time >= ? AND Log_Time <= ? AND User_Account = ? ORDER BY Log_Time",
                           -1, &query, nullptr);
        BindText(query, 1, CConfigDatabase::ToDbTime(day));
        BindText(query, 2, CConfigDatabase::ToDbTime(day.addSecs(86399)));
        BindText(query, 3, RowAccount(2));
        while (sqlite3_step(query) == SQLITE_ROW) {
            // Converting the text back to a QDateTime is part of the cost of a row; DoNotOptimize
            // keeps the unused result from being dropped.
            const QDateTime time = CConfigDatabase::FromDbTime(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0))));
            benchmark::DoNotOptimize(time);
            ++found;
        }
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
    state.counters["rows_per_s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["day_rows"] = found;
}

// The iteration count is fixed at two because a single iteration already makes 100,000 commits.
BENCHMARK(BM_OperateLogThroughDatabase)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OperateLogThroughSqlite3)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The database layer keeps its file in the data directory, which the settings read before main:
    // start again with the benchmark's folder as the data directory.
    if (qEnvironmentVariable("TESSARON_BENCH_HOME") != qEnvironmentVariable("TESSARON_HOME") ||
        !qEnvironmentVariableIsSet("TESSARON_BENCH_HOME")) {
        // On the first start TESSARON_BENCH_HOME is unset, so this branch runs; after the restart
        // both variables hold the same path and it is skipped. The separate check for being set is
        // needed because two unset variables would compare equal.
        if (!BenchFolder().isValid())
            return 1;
        // The restarted process works in this folder, so its deletion is left to the end of main
        // there.
        BenchFolder().setAutoRemove(false);
        const QByteArray home = QFile::encodeName(BenchFolder().path());
        setenv("TESSARON_HOME", home.constData(), 1);
        setenv("TESSARON_BENCH_HOME", home.constData(), 1);
        // Passing argv on keeps the benchmark flags for the second start. execv returns only on
        // failure, hence the error code after it.
        execv("/proc/self/exe", argv);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The database is closed before its folder is deleted.
    CConfigDatabase::GetInstance().Close();
    QDir(qEnvironmentVariable("TESSARON_HOME")).removeRecursively();
    return 0;
}
