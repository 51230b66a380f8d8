// Interface of Language.so: the program's texts, one INI per language.
#pragma once

#include <cstdint>

extern "C" {

// Called once per language. id is UTF-8; iniData stays valid while the library is loaded. The
// result has no meaning.
typedef int (*EnumLanguageProc)(const char* id, const void* iniData, uint32_t iniSize, void* context);

// Reports every language the library carries, in its order. Returns the number reported.
typedef int (*EnumLanguageFunc)(EnumLanguageProc callback, void* context);
}

// The library's file name beside the program.
inline constexpr const char* kLanguageLibraryName = "Language.so";
