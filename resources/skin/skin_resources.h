// Tables of the embedded skin resources, written at build time by skin_generator.
#pragma once

#include <cstdint>

struct SkinBitmap {
    int id;
    const unsigned char* data;
    uint32_t size;
};

struct SkinIni {
    const char* name;
    const unsigned char* data;
    uint32_t size;
};

extern const SkinBitmap kSkinBitmaps[];
extern const int kSkinBitmapCount;
extern const SkinIni kSkinInis[];
extern const int kSkinIniCount;
