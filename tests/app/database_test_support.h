#pragma once

// Helpers for tests that work on the database file of the test's own data directory.

#include "app/config_database.h"
#include "app/last_error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <gtest/gtest.h>

namespace dbtest {

inline CConfigDatabase& Db() {
    return CConfigDatabase::GetInstance();
}

// Runs a statement that must succeed (fixture set-up).
inline void Exec(const QString& statement, const QVariantList& values = {}) {
    QSqlQuery rs;
    ASSERT_TRUE(Db().Execute(statement, rs, values)) << GetLastErrorText().toStdString();
}

// The single integer a query returns.
inline int QueryInt(const QString& statement, const QVariantList& values = {}) {
    QSqlQuery rs;
    EXPECT_TRUE(Db().Execute(statement, rs, values)) << GetLastErrorText().toStdString();
    return rs.next() ? rs.value(0).toInt() : -1;
}

inline QByteArray FileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Makes the next insert into table fail when condition holds for the new row, the way a full disk
// or a constraint would fail a statement in the middle of a transaction.
inline void InjectInsertFailure(const QString& table, const QString& condition) {
    Exec(QStringLiteral("CREATE TRIGGER inject_failure BEFORE INSERT ON %1 WHEN %2 "
                        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
             .arg(table, condition));
}

} // namespace dbtest
