// Language.so: hands the embedded language INIs to the program.
#include "resources/language/language_library.h"

#include "language_packs.h"

extern "C" __attribute__((visibility("default"))) int EnumLanguage(EnumLanguageProc callback, void* context) {
    if (callback == nullptr)
        return 0;
    for (int i = 0; i < kLanguagePackCount; ++i)
        callback(kLanguagePacks[i].id, kLanguagePacks[i].data, kLanguagePacks[i].size, context);
    return kLanguagePackCount;
}
