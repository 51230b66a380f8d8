/*
 * Lends out one shared error text and puts context lines before messages.
 */
#include "app/last_error.h"

QString& GetLastErrorText() {
    static QString text;
    return text;
}

void PrependErrorLine(QString& text, const QString& line) {
    text = line + QStringLiteral("\r\n") + text;
}
