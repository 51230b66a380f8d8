// Table of the embedded language INIs, written at build time by language_pack.
#pragma once

#include <cstdint>

struct LanguagePack {
    const char* id;
    const unsigned char* data;
    uint32_t size;
};

extern const LanguagePack kLanguagePacks[];
extern const int kLanguagePackCount;
