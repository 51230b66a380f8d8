#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// The tables and saved queries (views) of the configuration and log database.
namespace DatabaseSchema {

// Every table and view the program reads or writes, in creation order.
const QStringList& ObjectNames();

// Creates every table, index and view in an empty database, inside one transaction. On failure the
// transaction is rolled back and the driver's description is returned in error.
bool Create(QSqlDatabase& db, QString& error);

// Checks that the database holds every table and view of the program; the first missing name goes
// into missing. A failed read of the catalogue (not a database, damaged) returns false with the
// driver's description in error and missing empty.
bool Check(QSqlDatabase& db, QString& missing, QString& error);

} // namespace DatabaseSchema
