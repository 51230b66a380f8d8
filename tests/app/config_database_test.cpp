/*
 * Drives the process-wide CConfigDatabase against a real database file: creating and reopening it,
 * refusing unusable files, running statements, and reading rows back. The tests reach it through
 * Db(), mostly use Exec and QueryInt for set-up and checks, and find failure reasons in the shared
 * text behind GetLastErrorText(). Because that text outlives a call, tests clear it or plant a
 * known value before provoking a failure. Tests that replace the file or reopen it call Close()
 * first, then Connect() again.
 */
#include "database_test_support.h"

#include "app/database_schema.h"
#include "support/test_child.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using dbtest::Db;
using dbtest::Exec;
using dbtest::QueryInt;

namespace {

TEST(ConfigDatabase, CreatesTheWholeSchemaWhenAbsentAndReopensIt) {
    const QString path = Db().GetFilePath();
    // The file has to be absent here, otherwise Connect() would open an existing schema and the
    // creation path would go untested.
    ASSERT_FALSE(QFile::exists(path));
    ASSERT_TRUE(Db().Connect()) << GetLastErrorText().toStdString();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + ".new"));

    struct stat st {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(path).constData(), &st));
    // The mask drops the file type bits, so a regular file's mode 0100600 compares as 0600: read
    // and write for the owner, nothing for others.
    EXPECT_EQ(0600u, st.st_mode & 0777u);

    for (const QString& name : DatabaseSchema::ObjectNames()) {
        // Both sides are lowered because SQLite keeps the spelling used in the CREATE statement. A
        // missing object counts 0, and a failed query gives -1, so neither passes.
        EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE lower(name) = lower(?)", {name}))
            << name.toStdString();
    }
    // This row is a marker: if the second Connect() built the schema afresh instead of opening the
    // file, the count below would be 0.
    Exec("INSERT INTO region (region_name, parent_region_id, order_in_region) VALUES ('kept', 0, 0)");
    Db().Close();
    ASSERT_TRUE(Db().Connect()) << GetLastErrorText().toStdString();
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM region WHERE region_name = 'kept'"));
}

// Leading white space and letter case are ignored and only the first word decides, so an INSERT
// that draws its rows from a SELECT is still a command. Text without a word is not a query.
TEST(ConfigDatabase, ClassifiesStatementsByTheirFirstWord) {
    struct Case {
        const char* statement;
        bool query;
    } cases[] = {
        {"SELECT 1", true},
        {"  \t\n SeLeCt 1", true},
        {"select", true},
        {"insert into x select * from y", false},
        {"UPDATE t SET a = 1", false},
        {"", false},
        {"  ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.query, CConfigDatabase::IsQueryStatement(c.statement)) << c.statement;
}

TEST(ConfigDatabase, QueryRowsAndCommandsRun) {
    QSqlQuery rs;
    ASSERT_TRUE(Db().Execute("  SELECT 7 AS seven", rs));
    // A fresh result stands before its first row, so next() must succeed before value() can be
    // read.
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(7, rs.value("seven").toInt());

    ASSERT_TRUE(Db().Execute("INSERT INTO device_serial_no (device_type, next_serial_no) SELECT 9, 4", rs));
    EXPECT_EQ(4, QueryInt("SELECT next_serial_no FROM device_serial_no WHERE device_type = 9"));
}

TEST(ConfigDatabase, EmptyStatementFailsAndKeepsTheLastError) {
    // The planted text shows that a blank statement is turned down without writing a new reason or
    // clearing the old one.
    GetLastErrorText() = "earlier";
    QSqlQuery rs;
    EXPECT_FALSE(Db().Execute("", rs));
    EXPECT_FALSE(Db().Execute("   ", rs));
    EXPECT_EQ("earlier", GetLastErrorText());
}

TEST(ConfigDatabase, FailedStatementNamesStatementAndReason) {
    QSqlQuery rs;
    EXPECT_FALSE(Db().Execute("SELECT * FROM no_such_table", rs));
    EXPECT_TRUE(GetLastErrorText().startsWith("Execute sql failed:\r\nSELECT * FROM no_such_table\r\n"));
    EXPECT_TRUE(GetLastErrorText().contains("no_such_table"));
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. The file is flushed
// and closed when the QFile goes out of scope, so the bytes can be read as soon as this returns.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The inner block destroys the query and the database handle before removeDatabase(), which Qt
// requires to be called with no open users of the connection. The connection name "foreign" keeps
// it apart from Qt's default connection.
void WriteForeignDatabase(const QString& path) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE accounts (id INTEGER, name TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO accounts VALUES (1, 'someone')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("foreign");
}

// The first two files are not SQLite databases at all, while the third is a valid one with someone
// else's table, so it can only be told apart by its contents.
TEST(ConfigDatabase, RefusesDamagedAndForeignFilesWithoutTouchingThem) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* expected;
    } cases[] = {
        {"garbage", [](const QString& p) { WriteFile(p, QByteArray(4096, '\x5a')); },
         "damaged or not a database"},
        {"text", [](const QString& p) { WriteFile(p, "[System]\nLogSaveTime=7\n"); },
         "damaged or not a database"},
        {"foreign", WriteForeignDatabase, "not a Tessaron database"},
    };
    const QString path = Db().GetFilePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db().Close();
        // Each case needs a fresh file: the foreign case would otherwise open the text left by the
        // case before it and fail to create its table.
        QFile::remove(path);
        c.make(path);
        const QByteArray before = dbtest::FileDigest(path);
        GetLastErrorText().clear();

        EXPECT_FALSE(Db().Connect());
        EXPECT_TRUE(GetLastErrorText().contains(c.expected)) << GetLastErrorText().toStdString();
        EXPECT_TRUE(GetLastErrorText().contains(path));
        QSqlQuery rs;
        // A refused file must also stay refused when a statement is run, and the digest below
        // covers this attempt as well as the Connect().
        EXPECT_FALSE(Db().Execute("SELECT 1", rs));
        EXPECT_FALSE(Db().IsConnected());
        EXPECT_EQ(before, dbtest::FileDigest(path));
    }
}

// Root may write any file, so the refusal is checked in a child that runs as an unprivileged user.
TEST(ConfigDatabase, RefusesAFileItCannotWrite) {
    ASSERT_TRUE(Db().Connect());
    Exec("INSERT INTO region (region_name) VALUES ('stays')");
    Db().Close();
    const QString path = Db().GetFilePath();
    const QByteArray before = dbtest::FileDigest(path);
    ASSERT_EQ(0, ::chmod(QFile::encodeName(path).constData(), 0444));

    // The result doubles as the child's exit status: 0 for a refusal with the expected reason, 1
    // if Connect() succeeded, 2 for a refusal with another reason. The child adds 3 when it cannot
    // change its user.
    auto check = [&]() -> int {
        GetLastErrorText().clear();
        if (Db().Connect())
            return 1;
        return GetLastErrorText().contains("cannot be written") ? 0 : 2;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(0, check()) << GetLastErrorText().toStdString();
    } else {
        const QString folder = QFileInfo(path).absolutePath();
        // The unprivileged user needs search permission on the folder to reach the file by name;
        // without it the refusal could have another cause than the file's mode.
        ASSERT_EQ(0, ::chmod(QFile::encodeName(folder).constData(), 0755));
        // Taken before the fork, since getpid() in the child would return the child's own id.
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            EndWithParent(parent);
            // The group goes first: once the user id is no longer root, the process may not change
            // its group. Leaving by _exit() keeps the child from running the exit handlers and
            // flushing the buffered output it inherited from the test program.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            ::_exit(check());
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        // WEXITSTATUS means something only for a normal exit; a child killed by a signal stops the
        // test here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
    EXPECT_EQ(before, dbtest::FileDigest(path));
}

TEST(ConfigDatabase, TextsWithQuotesAndBracketsRoundTrip) {
    const QString names[] = {"O'Brien's \"cam\"", "[user]; DROP TABLE device;--", "100% %s %d", "北门 ]]",
                             ""};
    for (const QString& name : names) {
        LiveViewLayoutRecord record;
        record.name = name;
        record.displayNumber = 4;
        // OR IGNORE lets the same statement run on every pass although user 1 exists after the
        // first.
        Exec("INSERT OR IGNORE INTO [user] (user_id, user_account) VALUES (1, 'a')");
        ASSERT_TRUE(Db().InsertLayout(record, 1, 0)) << GetLastErrorText().toStdString();
    }
    std::vector<LiveViewLayoutRecord> read;
    ASSERT_TRUE(Db().ReadLayouts(1, 0, read));
    ASSERT_EQ(std::size(names), read.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(names[i], read[i].name);
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'device'"));
}

TEST(ConfigDatabase, NullInAPlainColumnEndsTheReadAndKeepsEarlierRows) {
    Exec("INSERT INTO [user] (user_account, role, [password], user_name, sex, sys_permit) "
         "VALUES ('first', 1, 'h', 'First', 0, 0)");
    Exec("INSERT INTO [user] (user_account, role, [password], user_name, sex, sys_permit) "
         "VALUES ('second', 1, 'h', NULL, 0, 0)");
    std::vector<UserRecord> users;
    // The failure does not empty the output: the row before the NULL stays in the vector, so a
    // caller must check the result to know that the list is incomplete.
    EXPECT_FALSE(Db().ReadAllUsers(users));
    ASSERT_EQ(1u, users.size());
    EXPECT_EQ("first", users[0].account);
    EXPECT_TRUE(GetLastErrorText().contains("user_name")) << GetLastErrorText().toStdString();
}

TEST(ConfigDatabase, TimesAreStoredAtWholeSecondsAndFoundByEqualBounds) {
    // The milliseconds are cut, not rounded: 05:06:07.999 is stored as 05:06:07. Both bounds of
    // the query are inclusive, so a range from that second to the same second finds the row.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7, 999));
    ASSERT_TRUE(Db().InsertOperateLog(time, "op", "entry", 0, -1));
    EXPECT_EQ("2026-03-04 05:06:07", CConfigDatabase::ToDbTime(time));

    const QDateTime second(QDate(2026, 3, 4), QTime(5, 6, 7));
    int rows = 0;
    QDateTime seen;
    ASSERT_TRUE(Db().QueryOperateLog(second, second, "",
                                     [&](auto&, auto&, const QDateTime& t, int, auto&, auto&, auto&) {
                                         ++rows;
                                         seen = t;
                                     }));
    EXPECT_EQ(1, rows);
    EXPECT_EQ(second, seen);
}

// Stored times are read for every log row; what is read must not depend on which way it is parsed.
TEST(ConfigDatabase, StoredTimesReadAsTheGeneralParserReadsThem) {
    // A zone with daylight saving, so that the hour that does not exist is among the cases.
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library read TZ again. The zone stays set for the rest of the process.
    tzset();
    // 2026-10-25 02:30 comes twice there, 2026-03-29 02:30 never.
    const char* texts[] = {"2026-03-04 05:06:07",
                           "2026-12-31 23:59:59",
                           "2026-10-25 02:30:00",
                           "2026-03-29 02:30:00",
                           "2026-02-30 00:00:00",
                           "2026-03-04 24:00:00",
                           "2026-03-04 05:60:00",
                           "2026-0a-04 05:06:07",
                           "2026-3-4 05:06:07",
                           "2026-03-04T05:06:07",
                           ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        QDateTime parsed = QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        parsed.setTimeSpec(Qt::LocalTime);
        const QDateTime read = CConfigDatabase::FromDbTime(QLatin1String(text));
        // The general parser is the reference, so both must reject the same texts, such as 30
        // February, hour 24 or a month without its leading zero.
        ASSERT_EQ(parsed.isValid(), read.isValid());
        if (parsed.isValid()) {
            EXPECT_EQ(parsed, read);
            // Equality compares instants, while the text compares the clock fields, which matters
            // around the daylight saving changes.
            EXPECT_EQ(parsed.toString(Qt::ISODate), read.toString(Qt::ISODate));
        }
    }
}

} // namespace
