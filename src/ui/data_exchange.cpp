/*
 * Parses and checks numbers typed into edits, sending each failure through one helper that shows
 * the message and returns false. The exchange functions write the caller's value only after the
 * checks pass, so a refusal leaves it unchanged.
 */
#include "ui/data_exchange.h"

#include "platform/win/message_box.h"

#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QLineEdit>

namespace {

bool RefuseEdit(QLineEdit* edit, const QString& text) {
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    edit->setFocus();
    // With the text selected, the user's next typing replaces the refused entry.
    edit->selectAll();
    return false;
}

} // namespace

bool ExchangeUnsigned(QLineEdit* edit, unsigned& value) {
    bool ok = false;
    const QString text = edit->text().trimmed();
    // A leading sign skips the parse and leaves ok false, so "+5" is refused like "-5".
    const uint parsed =
        text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 0 : text.toUInt(&ok);
    if (!ok)
        return RefuseEdit(edit, QStringLiteral("Please enter a positive integer."));
    value = parsed;
    return true;
}

bool ExchangeInteger(QLineEdit* edit, int& value) {
    bool ok = false;
    const int parsed = edit->text().trimmed().toInt(&ok);
    if (!ok)
        return RefuseEdit(edit, QStringLiteral("Please enter an integer."));
    value = parsed;
    return true;
}

bool ValidateRange(QLineEdit* edit, long long value, long long minimum, long long maximum) {
    if (value >= minimum && value <= maximum)
        return true;
    return RefuseEdit(edit,
                      QStringLiteral("Please enter an integer between %1 and %2.").arg(minimum).arg(maximum));
}

bool ExchangeIntegerInRange(QLineEdit* edit, int& value, int minimum, int maximum) {
    bool ok = false;
    const int parsed = edit->text().trimmed().toInt(&ok);
    // No number is refused as out of range, so one message says what is wanted.
    if (!ValidateRange(edit, ok ? parsed : static_cast<long long>(minimum) - 1, minimum, maximum))
        return false;
    value = parsed;
    return true;
}

void AllowDigitsOnly(QLineEdit* edit, int digits) {
    static const QRegularExpression kDigits(QStringLiteral("\\d*"));
    // The validator is owned by the edit. It filters typing, not text set by code.
    edit->setValidator(new QRegularExpressionValidator(kDigits, edit));
    edit->setMaxLength(digits);
}
