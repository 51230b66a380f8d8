#pragma once
// Text conversion between Unicode and the Windows code pages that device records and language
// files are written in. Code pages are named by their Windows numbers; 0, 1 and 3 (the system,
// OEM and thread defaults) mean UTF-8 here.

#include "platform/win/types.h"

#include <QString>

#include <string>
#include <string_view>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

// The converter's name of a code page, or null when it is not supported.
const char* CodePageCharset(UINT codePage);
bool IsCodePageSupported(UINT codePage);

// Bytes of the code page to Unicode. Bytes that are not valid in the code page become U+FFFD.
// ok (when given) is false for an unsupported code page or when a byte had to be replaced.
QString CodePageToUnicode(UINT codePage, std::string_view bytes, bool* ok = nullptr);
// Unicode to bytes of the code page; characters the code page lacks become '?'.
std::string UnicodeToCodePage(UINT codePage, const QString& text, bool* ok = nullptr);

// The same for libraries that carry text as UTF-8.
std::string CodePageToUtf8(UINT codePage, std::string_view bytes, bool* ok = nullptr);
std::string Utf8ToCodePage(UINT codePage, std::string_view utf8, bool* ok = nullptr);

// The C runtime's locale step of a language switch: character handling becomes UTF-8 whatever the
// language's code page, because every text inside the program is Unicode.
bool SetRuntimeLocaleForCodePage(UINT codePage);
