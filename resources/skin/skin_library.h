// Interface of Skin.so: the skin's INI resources and bitmaps.
#pragma once

#include <cstdint>

extern "C" {

// Finds the INI resource of that name ("RESID_INI", "SKINLAYOUT_INI"). Returns 0 and sets data and
// size when found, -1 when not. The data stays valid while the library is loaded.
typedef int (*SkinFindIniFunc)(const char* name, const void** data, uint32_t* size);

// Finds the bitmap of that resource id (the low 16 bits count). Returns 0 and sets data and size to
// an encoded picture (PNG) when found, -1 when not.
typedef int (*SkinFindBitmapFunc)(int id, const void** data, uint32_t* size);
}

inline constexpr const char* kSkinLibraryName = "Skin.so";
inline constexpr const char* kSkinFindIniExport = "Skin_FindIni";
inline constexpr const char* kSkinFindBitmapExport = "Skin_FindBitmap";
