// Skin.so: looks up the embedded INI resources and bitmaps.
#include "resources/skin/skin_library.h"

#include <cstring>

#include "skin_resources.h"

#define SKIN_EXPORT extern "C" __attribute__((visibility("default")))

// Scans the table in order with a case-sensitive compare, so the first entry of a duplicated name
// wins. When -1 is returned, neither output has been written.
SKIN_EXPORT int Skin_FindIni(const char* name, const void** data, uint32_t* size) {
    if (name == nullptr || data == nullptr || size == nullptr)
        return -1;
    for (int i = 0; i < kSkinIniCount; ++i) {
        if (std::strcmp(kSkinInis[i].name, name) == 0) {
            *data = kSkinInis[i].data;
            *size = kSkinInis[i].size;
            return 0;
        }
    }
    return -1;
}

SKIN_EXPORT int Skin_FindBitmap(int id, const void** data, uint32_t* size) {
    if (data == nullptr || size == nullptr)
        return -1;
    // Masking first makes 0x10065 and 0x65 both look for entry 101; a table id outside 0 to 65535
    // could not match.
    const int wanted = id & 0xFFFF;
    for (int i = 0; i < kSkinBitmapCount; ++i) {
        if (kSkinBitmaps[i].id == wanted) {
            *data = kSkinBitmaps[i].data;
            *size = kSkinBitmaps[i].size;
            return 0;
        }
    }
    return -1;
}
