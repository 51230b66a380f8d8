#pragma once

#include <QString>

// User passwords are kept as salted one-way hashes (the salt and the cost travel inside the hash
// text); device passwords, which the device login needs in the clear, are encrypted with a key kept
// in a key file of the data directory (tessaron.key, or the file the PrivateKeyFile setting names),
// never in the database. Nothing here writes a password or a hash anywhere but its result.
namespace PasswordCrypto {

// A new salted hash of the password; empty when hashing failed (out of memory).
QString HashUserPassword(const QString& password);
// Whether the password matches the stored hash; compares in constant time.
bool VerifyUserPassword(const QString& storedHash, const QString& password);

// Path of the device-password key file.
QString KeyFilePath();
// Encrypts a device password for storage, creating the key file (mode 0600) when there is none.
bool EncryptDevicePassword(const QString& password, QString& stored, QString& error);
// Decrypts a stored device password; empty text stays empty.
bool DecryptDevicePassword(const QString& stored, QString& password, QString& error);

} // namespace PasswordCrypto
