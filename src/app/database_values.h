#pragma once

// Column readers and the failure guard shared by the table readers and writers of CConfigDatabase.

#include "app/config_database.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <exception>

// A column value that cannot be converted (NULL where a value is required, text where a number is
// required). It ends the read; its description becomes the last-error text.
struct CDbValueError {
    QString description;
};

namespace DbValue {

// Sets the process-wide last-error text.
void SetError(const QString& text);

bool IsNull(const QSqlQuery& row, const char* column);
int32_t Int(const QSqlQuery& row, const char* column);
uint16_t Port(const QSqlQuery& row, const char* column);
QString Text(const QSqlQuery& row, const char* column);
// A joined column that may be missing: NULL reads as empty text.
QString NullableText(const QSqlQuery& row, const char* column);
QDateTime Time(const QSqlQuery& row, const char* column);
// The same by position in the SELECT list, for queries that read many rows: finding a column by
// name builds the row's whole record each time.
QString Text(const QSqlQuery& row, int column);
QString NullableText(const QSqlQuery& row, int column);
QDateTime Time(const QSqlQuery& row, int column);

// Advances a forward-only query; a step that fails (other than at the end) throws CDbValueError.
bool Next(QSqlQuery& rows);

} // namespace DbValue

template <class Body> bool CConfigDatabase::Guarded(Body&& body) {
    try {
        return body();
    } catch (const CDbValueError& error) {
        DbValue::SetError(error.description);
    } catch (...) {
        DbValue::SetError(QStringLiteral("DB Access error: Unknown exception!"));
    }
    return false;
}
