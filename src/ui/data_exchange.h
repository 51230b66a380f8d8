#pragma once
// The dialog framework's checks of numbers typed into edits, with its own messages. Each refusal
// shows its message, puts the focus on the edit and returns false.

#include <QtCore/QString>

class QLineEdit;

// A whole number without sign: "Please enter a positive integer."
bool ExchangeUnsigned(QLineEdit* edit, unsigned& value);
// A whole number, optionally signed: "Please enter an integer."
bool ExchangeInteger(QLineEdit* edit, int& value);
// value within minimum..maximum: "Please enter an integer between %1 and %2."
bool ValidateRange(QLineEdit* edit, long long value, long long minimum, long long maximum);
// A whole number within minimum..maximum; anything else, no number included, gets the range's
// message.
bool ExchangeIntegerInRange(QLineEdit* edit, int& value, int minimum, int maximum);

// An edit that takes at most that many digits and nothing else.
void AllowDigitsOnly(QLineEdit* edit, int digits);
