#pragma once

// G.711 A-law and mu-law conversions of 16-bit linear PCM. The class is part of the public interface
// of every library that links the codecs (Sonvex and Tapelo), so it keeps default visibility even
// though the rest of the codec library is hidden.
class __attribute__((visibility("default"))) G711 {
public:
    static unsigned char ALawEncode(short sample);
    static int ALawDecode(unsigned char code);
    static unsigned char ULawEncode(short sample);
    static int ULawDecode(unsigned char code);
    static unsigned char ALawToULaw(unsigned char code);
    static unsigned char ULawToALaw(unsigned char code);

    // Block forms: the encoders take the source length in bytes and return the bytes written
    // (srcBytes / 2); the decoders take a code count and return the bytes written (count * 2).
    static int ALawEncode(unsigned char* dst, const short* src, int srcBytes);
    static int ALawDecode(short* dst, const unsigned char* src, int count);
    static int ULawEncode(unsigned char* dst, const short* src, int srcBytes);
    static int ULawDecode(short* dst, const unsigned char* src, int count);
    static int ALawToULaw(unsigned char* dst, const unsigned char* src, int count);
    static int ULawToALaw(unsigned char* dst, const unsigned char* src, int count);
};
