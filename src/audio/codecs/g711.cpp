/*
 * Converts 16-bit linear samples to and from A-law and mu-law bytes by arithmetic, and between the
 * two laws by table lookup. The block functions loop over the single-sample forms or the tables.
 * Each table is a function-local static built from those same coders on first use, so a change to
 * a coder also changes the byte-to-byte conversions.
 */
#include "audio/codecs/g711.h"

#include <array>
#include <cstdlib>

namespace {

// Upper bounds of the eight A-law segments on the 13-bit magnitude scale.
constexpr int kALawSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

int Clamp16(int v) {
    return v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
}

// The byte-to-byte conversions map each code to the code of the other law whose decoded value lies
// nearest, as the G.711 conversion tables do; the tables are built once from the two decoders.
template <typename Decode, typename Encode>
std::array<unsigned char, 256> BuildConversion(Decode decode, Encode encode) {
    std::array<unsigned char, 256> table{};
    for (int code = 0; code < 256; ++code) {
        table[code] = encode(static_cast<short>(Clamp16(decode(static_cast<unsigned char>(code)))));
    }
    return table;
}

const std::array<unsigned char, 256>& ALawToULawTable() {
    // The lambdas select the single-sample overloads; an overloaded name alone could not be
    // deduced as a template argument.
    static const auto table = BuildConversion([](unsigned char c) { return G711::ALawDecode(c); },
                                              [](short s) { return G711::ULawEncode(s); });
    return table;
}

const std::array<unsigned char, 256>& ULawToALawTable() {
    static const auto table = BuildConversion([](unsigned char c) { return G711::ULawDecode(c); },
                                              [](short s) { return G711::ALawEncode(s); });
    return table;
}

} // namespace

unsigned char G711::ALawEncode(short sample) {
    // A-law codes the 13 most significant bits; negative values code the one's complement magnitude.
    int value = sample >> 3;
    // XOR with 0x55 inverts the even bits, as A-law requires; the extra 0x80 is the sign bit,
    // which is set for non-negative samples.
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // Maps -1 to 0 and -4096 to 4095, so negative magnitudes span the same 0 to 4095 as
        // positive ones.
        value = -value - 1;
    }
    int segment = 0;
    while (segment < 8 && value > kALawSegmentEnd[segment]) {
        ++segment;
    }
    if (segment >= 8) {
        return static_cast<unsigned char>(0x7F ^ mask);
    }
    int code = segment << 4;
    // Segments 0 and 1 share a step of 2, hence the same shift. Sample 1000 becomes 125, falls in
    // segment 2 with low bits 15, and gives 0x2F ^ 0xD5 = 0xFA.
    code |= segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
    return static_cast<unsigned char>(code ^ mask);
}

int G711::ALawDecode(unsigned char code) {
    int a = code ^ 0x55;
    int value = (a & 0x0F) << 4;
    int segment = (a & 0x70) >> 4;
    if (segment == 0) {
        value += 8;
    } else {
        // 0x100 restores the leading bit that the code leaves out, and 8 moves the result to the
        // middle of its step. 0xFA yields 504, shifted once to 1008.
        value += 0x108;
        if (segment > 1) {
            value <<= segment - 1;
        }
    }
    return (a & 0x80) ? value : -value;
}

unsigned char G711::ULawEncode(short sample) {
    int magnitude;
    int mask;
    if (sample >= 0) {
        magnitude = sample;
        mask = 0xEF;
    } else {
        magnitude = ~sample;
        mask = 0x6F;
    }
    magnitude += 132;
    // Without this limit 32767 would reach 32899, whose shifts below end at 32, and the five-bit
    // mask would then reduce it to 0.
    if (magnitude > 0x7F00) {
        magnitude = 0x7F00;
    }
    // Three tests find the segment by halving the range, each clearing one inverted segment bit in
    // the mask. The magnitude ends between 16 and 31, and its leading bit flips bit 4, which both
    // masks start with clear. Sample 1000 becomes 1132, then 141, 35 and 17, giving 0xDF ^ 0x11 =
    // 0xCE.
    if (magnitude < 2048) {
        magnitude >>= 3;
    } else {
        magnitude >>= 7;
        mask ^= 0x40;
    }
    if (magnitude >= 64) {
        magnitude >>= 2;
        mask ^= 0x20;
    }
    if (magnitude >= 32) {
        mask ^= 0x10;
        magnitude >>= 1;
    }
    return static_cast<unsigned char>(mask ^ (magnitude & 0x1F));
}

int G711::ULawDecode(unsigned char code) {
    // Undoes the inversion and puts back the bias of 132 before shifting: 0xCE gives 140 << 3 =
    // 1120, hence 988.
    int value = (((~code) & 0x0F) * 8 + 132) << (7 ^ ((code >> 4) & 0x07));
    value -= 132;
    return (code & 0x80) ? value : -value;
}

unsigned char G711::ALawToULaw(unsigned char code) {
    return ALawToULawTable()[code];
}

unsigned char G711::ULawToALaw(unsigned char code) {
    return ULawToALawTable()[code];
}

int G711::ALawEncode(unsigned char* dst, const short* src, int srcBytes) {
    // An odd trailing byte is ignored.
    const int count = srcBytes / 2;
    for (int i = 0; i < count; ++i) {
        dst[i] = ALawEncode(src[i]);
    }
    return count;
}

int G711::ALawDecode(short* dst, const unsigned char* src, int count) {
    for (int i = 0; i < count; ++i) {
        dst[i] = static_cast<short>(ALawDecode(src[i]));
    }
    return count * 2;
}

int G711::ULawEncode(unsigned char* dst, const short* src, int srcBytes) {
    const int count = srcBytes / 2;
    for (int i = 0; i < count; ++i) {
        dst[i] = ULawEncode(src[i]);
    }
    return count;
}

int G711::ULawDecode(short* dst, const unsigned char* src, int count) {
    for (int i = 0; i < count; ++i) {
        dst[i] = static_cast<short>(ULawDecode(src[i]));
    }
    return count * 2;
}

int G711::ALawToULaw(unsigned char* dst, const unsigned char* src, int count) {
    const auto& table = ALawToULawTable();
    for (int i = 0; i < count; ++i) {
        dst[i] = table[src[i]];
    }
    return count;
}

int G711::ULawToALaw(unsigned char* dst, const unsigned char* src, int count) {
    const auto& table = ULawToALawTable();
    // Each byte is read before its slot is written, so dst may be the same buffer as src.
    for (int i = 0; i < count; ++i) {
        dst[i] = table[src[i]];
    }
    return count;
}
