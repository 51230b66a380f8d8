/*
 * Opens one SQLite file through a named Qt connection, creating it when absent, and runs
 * statements and transactions on it. Execute calls Connect first, so the file is opened on demand;
 * Connect goes through CreateNew if needed and then OpenExisting, which checks the schema and
 * write access before the database counts as connected. Failed opens and statements return false
 * with a text in the last error, while the DbValue readers throw CDbValueError for a missing
 * column, an unexpected NULL or a bad value. Nested CTransaction objects share a depth counter and
 * a failure flag.
 */
#include "app/config_database.h"

#include "app/database_schema.h"
#include "app/database_values.h"
#include "app/last_error.h"
#include "platform/win/service.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kConnectionName[] = "TSRDB";
const char kFileName[] = "TSRDB.db";
const char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

QString ExecuteFailedText(const QString& statement, const QString& description) {
    return QStringLiteral("Execute sql failed:\r\n%1\r\n%2").arg(statement, description);
}

// Full encoding turns a "?" or "#" in a folder name into an escape, so it is not taken for the end
// of the path. With mode rw SQLite opens a file but does not create one, so a missing file is an
// error.
QString OpenUri(const QString& path, const char* mode) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=") +
           QLatin1String(mode);
}

// Opens a connection under the program's connection name; the caller removes it on failure.
bool OpenConnection(const QString& uri, QString& error) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    db.setDatabaseName(uri);
    // The URI option makes SQLite honour the mode parameter; the timeout lets a statement wait up
    // to 5000 ms for another connection's lock before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    return true;
}

// The inner scope destroys the local handle before removeDatabase, because Qt expects no handle to
// a connection to be left when it is removed.
void RemoveConnection() {
    {
        QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(kConnectionName))
        QSqlDatabase::removeDatabase(kConnectionName);
}

bool RunPlain(const QString& statement, QString& error) {
    QSqlQuery query(QSqlDatabase::database(kConnectionName, false));
    if (!query.exec(statement)) {
        error = query.lastError().text();
        return false;
    }
    return true;
}

// SQLite falls back to reading when the file cannot be written, and even takes a write lock then;
// a header write that is rolled back tells, without changing a byte, rather than the first lost change.
bool ProbeWrite(QString& error) {
    QSqlQuery query(QSqlDatabase::database(kConnectionName, false));
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        error = query.lastError().text();
        return false;
    }
    const int version = query.value(0).toInt();
    // Resets the read statement so that it is not still active when the transaction begins and
    // rolls back.
    query.finish();
    if (!RunPlain(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    // The version just read is written back, so the value stays the same even inside the
    // transaction. Only this write decides the result; the outcome of the rollback is ignored.
    const bool ok = RunPlain(QStringLiteral("PRAGMA user_version = %1").arg(version), error);
    QString ignored;
    RunPlain(QStringLiteral("ROLLBACK"), ignored);
    return ok;
}

} // namespace

namespace DbValue {

void SetError(const QString& text) {
    GetLastErrorText() = text;
}

namespace {

int IndexOf(const QSqlQuery& row, const char* column) {
    // indexOf gives -1 for an unknown name. Throwing here keeps a misspelt column apart from a
    // NULL, since reading an invalid index would also yield a null QVariant.
    const int index = row.record().indexOf(QLatin1String(column));
    if (index < 0)
        throw CDbValueError{QStringLiteral("Column %1 does not exist.").arg(QLatin1String(column))};
    return index;
}

QVariant Required(const QSqlQuery& row, int column) {
    QVariant value = row.value(column);
    if (value.isNull())
        throw CDbValueError{QStringLiteral("Column %1 holds NULL.").arg(row.record().fieldName(column))};
    return value;
}

} // namespace

bool IsNull(const QSqlQuery& row, const char* column) {
    return row.value(IndexOf(row, column)).isNull();
}

int32_t Int(const QSqlQuery& row, const char* column) {
    const int index = IndexOf(row, column);
    bool ok = false;
    const qlonglong value = Required(row, index).toLongLong(&ok);
    if (!ok)
        throw CDbValueError{QStringLiteral("Column %1 holds no number.").arg(QLatin1String(column))};
    return static_cast<int32_t>(value);
}

uint16_t Port(const QSqlQuery& row, const char* column) {
    return static_cast<uint16_t>(Int(row, column));
}

QString Text(const QSqlQuery& row, const char* column) {
    return Text(row, IndexOf(row, column));
}

QString Text(const QSqlQuery& row, int column) {
    return Required(row, column).toString();
}

QString NullableText(const QSqlQuery& row, const char* column) {
    return NullableText(row, IndexOf(row, column));
}

QString NullableText(const QSqlQuery& row, int column) {
    // NULL becomes an empty but non-null string, so the result does not tell it from stored empty
    // text; IsNull does.
    const QVariant value = row.value(column);
    return value.isNull() ? QString(QLatin1String("")) : value.toString();
}

QDateTime Time(const QSqlQuery& row, const char* column) {
    return Time(row, IndexOf(row, column));
}

QDateTime Time(const QSqlQuery& row, int column) {
    const QDateTime time = CConfigDatabase::FromDbTime(Required(row, column).toString());
    if (!time.isValid())
        throw CDbValueError{
            QStringLiteral("Column %1 holds no date and time.").arg(row.record().fieldName(column))};
    return time;
}

bool Next(QSqlQuery& rows) {
    if (rows.next())
        return true;
    // QSqlQuery::next returns false at the end and on an error alike, so the last error decides. A
    // false from here means that the rows have run out.
    if (rows.lastError().isValid())
        throw CDbValueError{rows.lastError().text()};
    return false;
}

} // namespace DbValue

CConfigDatabase& CConfigDatabase::GetInstance() {
    static CConfigDatabase instance;
    return instance;
}

CConfigDatabase::CConfigDatabase() : m_connectionName(QLatin1String(kConnectionName)) {
    // Qt's connection registry and driver factory are process-wide statics made on first use; use
    // them now so that they outlive this singleton, whose destructor closes the connection.
    QSqlDatabase::drivers();
    QSqlDatabase::contains(m_connectionName);
}

CConfigDatabase::~CConfigDatabase() {
    Close();
    m_nextSerialCache.clear();
}

QString CConfigDatabase::GetFilePath() const {
    return QDir(QString::fromStdString(GetDataDirectory())).filePath(QLatin1String(kFileName));
}

bool CConfigDatabase::Connect() {
    if (m_connected) {
        if (QSqlDatabase::database(kConnectionName, false).isOpen())
            return true;
        // Qt closes every connection when the application object goes; work done after it, or
        // under a later application object, opens the file again.
        Close();
    }
    const QString path = GetFilePath();
    QFileInfo info(path);
    // exists() follows links and is false for a dangling one. The second test sends such a link to
    // OpenExisting, which reports the failure, rather than into a creation whose final link step
    // would find the name taken.
    if (!info.exists() && !info.isSymLink()) {
        if (!CreateNew(path))
            return false;
    }
    if (!OpenExisting(path))
        return false;
    m_connected = true;
    return true;
}

// Creates the schema in a private file beside the final one and moves it into place only when
// complete, without replacing a file that appeared meanwhile; an interrupted creation never leaves
// a half-made database under the real name.
bool CConfigDatabase::CreateNew(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        DbValue::SetError(QStringLiteral("Cannot create the data folder %1.").arg(folder));
        return false;
    }
    const QString temp = path + QStringLiteral(".new");
    const QByteArray tempName = QFile::encodeName(temp);
    ::unlink(tempName.constData());
    // The database holds password hashes and encrypted device passwords: owner-only.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes the open fail if the name was taken again after the unlink, so the owner-only
    // mode belongs to a file created right here.
    if (fd < 0) {
        DbValue::SetError(QStringLiteral("Cannot create the database file %1: %2")
                              .arg(temp, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    ::close(fd);

    QString error;
    // An empty file is a valid empty database to SQLite, so mode rw is enough to open the one just
    // made.
    bool ok = OpenConnection(OpenUri(temp, "rw"), error);
    if (ok) {
        QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
        ok = DatabaseSchema::Create(db, error);
    }
    // Closing comes before the link, so SQLite has finished with the temporary name and
    // OpenExisting can use the connection name for the final path.
    RemoveConnection();
    // link fails with EEXIST when the target exists, where rename would replace it. On success
    // both names refer to one file, and the unlink that follows removes just the temporary name.
    if (ok && ::link(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        ok = false;
    }
    ::unlink(tempName.constData());
    if (!ok) {
        DbValue::SetError(QStringLiteral("Cannot create the database file %1: %2").arg(path, error));
        return false;
    }
    return true;
}

bool CConfigDatabase::OpenExisting(const QString& path) {
    QString error;
    QString text;
    if (!OpenConnection(OpenUri(path, "rw"), error)) {
        text = QStringLiteral("Cannot open the database file %1: %2").arg(path, error);
    } else {
        QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
        QString missing;
        // The first failing step sets the text: a readable schema, then the required parts, then
        // write access. Foreign keys are switched on here because SQLite keeps that setting per
        // connection and not in the file.
        if (!DatabaseSchema::Check(db, missing, error)) {
            text = QStringLiteral("The database file %1 is damaged or not a database: %2").arg(path, error);
        } else if (!missing.isEmpty()) {
            text = QStringLiteral("The database file %1 is not a Tessaron database: %2 is missing.")
                       .arg(path, missing);
        } else if (!ProbeWrite(error)) {
            text = QStringLiteral("The database file %1 cannot be written: %2").arg(path, error);
        } else if (!RunPlain(QStringLiteral("PRAGMA foreign_keys = ON"), error)) {
            text = QStringLiteral("Cannot open the database file %1: %2").arg(path, error);
        }
    }
    // An empty text stands for success. On failure the connection is removed, so a later Connect
    // starts afresh under the same name.
    if (!text.isEmpty()) {
        RemoveConnection();
        DbValue::SetError(text);
        return false;
    }
    return true;
}

void CConfigDatabase::Close() {
    if (QSqlDatabase::contains(kConnectionName))
        RemoveConnection();
    m_connected = false;
    m_transactionDepth = 0;
    m_transactionFailed = false;
}

bool CConfigDatabase::IsQueryStatement(const QString& statement) {
    return statement.trimmed().toLower().startsWith(QLatin1String("select"));
}

bool CConfigDatabase::Execute(const QString& statement, QSqlQuery& recordset, const QVariantList& values) {
    if (statement.trimmed().isEmpty())
        return false;
    if (!Connect())
        return false;
    // Replaces whatever the caller's query held, so one object can serve several calls in turn,
    // but its earlier rows are gone.
    recordset = QSqlQuery(QSqlDatabase::database(kConnectionName, false));
    // Queries are walked forward once; commands return no rows.
    recordset.setForwardOnly(true);
    if (!recordset.prepare(statement)) {
        DbValue::SetError(ExecuteFailedText(statement, recordset.lastError().text()));
        return false;
    }
    for (const QVariant& value : values) {
        // A null QString would be stored as NULL, which the readers refuse: store empty text.
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            recordset.addBindValue(QString(QLatin1String("")));
        else
            recordset.addBindValue(value);
    }
    if (!recordset.exec()) {
        DbValue::SetError(ExecuteFailedText(statement, recordset.lastError().text()));
        return false;
    }
    // Finishing a command releases its statement at once; a SELECT stays active for the caller to
    // walk with DbValue::Next.
    if (!IsQueryStatement(statement))
        recordset.finish();
    return true;
}

// Stores local time to the second, dropping milliseconds and the zone. FromDbTime reads the text
// back as local time.
QString CConfigDatabase::ToDbTime(const QDateTime& time) {
    return time.toLocalTime().toString(QLatin1String(kTimeFormat));
}

QDateTime CConfigDatabase::FromDbTime(const QString& text) {
    // Log queries read this for every row: the stored form's digits are read directly, and the
    // general parser is left for anything else (and for a local time that does not exist).
    if (text.size() == 19 && text[4] == u'-' && text[7] == u'-' && text[10] == u' ' && text[13] == u':' &&
        text[16] == u':') {
        bool digits = true;
        // Builds a field digit by digit: in "2024-03-05 07:08:09", number(8, 2) goes from 0 to 5.
        // A non-digit clears the shared flag but still yields some value, which might even form a
        // date, so digits has to be tested before the result is used.
        const auto number = [&](int from, int count) {
            int value = 0;
            for (int i = from; i < from + count; ++i) {
                const char16_t c = text[i].unicode();
                digits = digits && c >= u'0' && c <= u'9';
                value = value * 10 + (c - u'0');
            }
            return value;
        };
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime clock(number(11, 2), number(14, 2), number(17, 2));
        if (digits && date.isValid() && clock.isValid()) {
            const QDateTime time(date, clock);
            // Around a clock change Qt may shift a local time that was skipped, for example 02:30
            // to 03:30. A result that differs from the fields read is therefore left to the
            // general parser.
            if (time.date() == date && time.time() == clock)
                return time;
        }
    }
    // Text that does not parse gives an invalid QDateTime, which DbValue::Time turns into an
    // exception.
    QDateTime time = QDateTime::fromString(text, QLatin1String(kTimeFormat));
    time.setTimeSpec(Qt::LocalTime);
    return time;
}

bool CConfigDatabase::ReadNewKey(const QString& table, const QString& keyColumn, int& key) {
    QSqlQuery rows;
    // Keys are AUTOINCREMENT, so the largest one is the row this connection just inserted.
    if (!Execute(QStringLiteral("SELECT MAX(%1) AS last_id FROM %2").arg(keyColumn, table), rows))
        return false;
    if (!DbValue::Next(rows))
        throw CDbValueError{QStringLiteral("No key was assigned in %1.").arg(table)};
    // MAX returns one row even for an empty table, holding NULL; in that case the exception comes
    // from DbValue::Int.
    key = DbValue::Int(rows, "last_id");
    return true;
}

// Only the outermost object begins a transaction; inner ones raise the depth and join it. A
// constructor has no result to return, so a failed begin sets the shared flag and shows up when
// Commit returns false.
CConfigDatabase::CTransaction::CTransaction(CConfigDatabase& db) : m_db(db) {
    if (m_db.m_transactionDepth == 0) {
        m_db.m_transactionFailed = false;
        QString error;
        if (!m_db.Connect()) {
            m_db.m_transactionFailed = true;
        } else if (!QSqlDatabase::database(kConnectionName, false).transaction()) {
            DbValue::SetError(ExecuteFailedText(
                QStringLiteral("BEGIN"), QSqlDatabase::database(kConnectionName, false).lastError().text()));
            m_db.m_transactionFailed = true;
        } else {
            m_begun = true;
        }
    }
    // Counted even when the begin failed, because Commit or the destructor lowers the depth once
    // in either case.
    ++m_db.m_transactionDepth;
}

CConfigDatabase::CTransaction::~CTransaction() {
    if (m_done)
        return;
    // Leaving without Commit fails the whole nest: an inner scope abandoned at depth 2 lowers it
    // to 1, and the outer Commit then finds the flag, rolls back and returns false.
    m_db.m_transactionFailed = true;
    if (--m_db.m_transactionDepth == 0 && m_begun)
        QSqlDatabase::database(kConnectionName, false).rollback();
}

bool CConfigDatabase::CTransaction::Commit() {
    if (m_done)
        return !m_db.m_transactionFailed;
    // Set before the outcome is known, so that the destructor does not lower the depth a second
    // time on the early returns.
    m_done = true;
    // An inner Commit writes nothing: with two levels the depth goes from 2 to 1, and the result
    // says only whether the nest has failed so far. The changes last only if the outermost Commit
    // succeeds.
    if (--m_db.m_transactionDepth > 0)
        return !m_db.m_transactionFailed;
    if (!m_begun)
        return false;
    QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
    if (m_db.m_transactionFailed) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        DbValue::SetError(ExecuteFailedText(QStringLiteral("COMMIT"), db.lastError().text()));
        // A COMMIT that fails, for instance on a busy file, can leave the SQLite transaction open.
        // Rolling back ends it, so the next begin does not run into it.
        db.rollback();
        m_db.m_transactionFailed = true;
        return false;
    }
    return true;
}
