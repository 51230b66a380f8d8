#pragma once
// INI files read and written key by key. Section and key names match without regard to case; a
// write changes only its own line and keeps every other line, known or not, as it stands. Values
// run from the first '=' to the end of the line, so '=' and brackets inside a value stay intact.
// Names and values are read as UTF-8; the file is handled as bytes, so lines in another code page,
// binary lines and either line ending stay byte for byte as they are.

#include "platform/win/types.h"

#include <QString>

// Copies the value (or the default when the key is missing) into returned, cut to size - 1
// characters, and returns the number of characters copied. One pair of enclosing quotes is removed.
DWORD GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                              QString& returned, DWORD size, const QString& fileName);

// The key's value read as a decimal integer with leading digits only ("12ab" gives 12, "abc" 0);
// the default when the key is missing.
UINT GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue,
                          const QString& fileName);

// Sets one key. The key's line is replaced in place; a new key goes to the end of its section; a
// new section to the end of the file. A null value (QString()) deletes the key, a null key the whole
// section. The file is replaced atomically; FALSE when it cannot be written, or when the section,
// key or value holds a line break.
BOOL WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName);
