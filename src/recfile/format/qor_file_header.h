#pragma once

#include "recfile/format/byte_order.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Date of the first frame as the file stores it: not SYSTEMTIME order (day before weekday) and the
// month counted from 0.
struct QorRecordDate {
    static constexpr size_t kSize = 16;

    uint16_t year = 0;
    uint16_t month = 0; // January is 0
    uint16_t day = 0;
    uint16_t weekday = 0; // 0 Sunday
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t millisecond = 0;

    void Read(const uint8_t* p) {
        year = recfile::GetU16(p);
        month = recfile::GetU16(p + 2);
        day = recfile::GetU16(p + 4);
        weekday = recfile::GetU16(p + 6);
        hour = recfile::GetU16(p + 8);
        minute = recfile::GetU16(p + 10);
        second = recfile::GetU16(p + 12);
        millisecond = recfile::GetU16(p + 14);
    }

    void Write(uint8_t* p) const {
        recfile::PutU16(p, year);
        recfile::PutU16(p + 2, month);
        recfile::PutU16(p + 4, day);
        recfile::PutU16(p + 6, weekday);
        recfile::PutU16(p + 8, hour);
        recfile::PutU16(p + 10, minute);
        recfile::PutU16(p + 12, second);
        recfile::PutU16(p + 14, millisecond);
    }
};

// The 128-byte header at the start of every record file (or behind a 16-byte preamble).
struct QorFileHeader {
    static constexpr size_t kSize = 128;
    // "QORF" from the most significant byte down; the file starts with the bytes "FROQ".
    static constexpr uint32_t kMagic = 0x514F5246;
    static constexpr uint32_t kVersion16 = 16;
    static constexpr uint32_t kVersion32 = 32;
    static constexpr size_t kPreambleSize = 16;
    static constexpr uint32_t kDataOffset = 128;
    static constexpr size_t kDigestSize = 32;
    static constexpr size_t kDateOffset = 16;
    static constexpr size_t kAudioOffset = 32;
    static constexpr size_t kAudioSize = 32;
    static constexpr size_t kVideoOffset = 64;
    static constexpr size_t kVideoSize = 16;
    static constexpr size_t kDigestOffset = 96;

    uint32_t magic = 0;
    uint32_t version = 0;
    uint32_t fileLength = 0; // 0 until the recording is stopped
    uint32_t duration = 0;   // last - first timestamp, ms
    QorRecordDate date;
    uint32_t audioCodec = 0; // file code 1..8, 0 none
    uint32_t audioChannels = 0;
    uint32_t audioSampleRate = 0;
    uint32_t audioBitRate = 0;
    uint32_t audioBlockAlign = 0; // 0 in recorded files; files made from AVI carry the block alignment
    uint32_t audioBitsPerSample = 0;
    uint32_t reserved56 = 0;
    uint32_t reserved60 = 0;
    uint32_t videoWidth = 0;
    uint32_t videoHeight = 0;
    uint32_t videoCodec = 0; // 1 H.264, 2 MPEG-4, 0 other
    uint32_t reserved76 = 0;
    uint32_t dataOffset = 0;
    uint32_t indexOffset = 0; // 0 while no index has been written
    uint32_t firstTimestamp = 0;
    uint32_t lastTimestamp = 0;
    std::array<uint8_t, kDigestSize> digest{}; // lowercase hex MD5, no terminator

    bool IsValid() const { return magic == kMagic && (version == kVersion16 || version == kVersion32); }

    void Read(const uint8_t* p) {
        using recfile::GetU32;
        magic = GetU32(p);
        version = GetU32(p + 4);
        fileLength = GetU32(p + 8);
        duration = GetU32(p + 12);
        date.Read(p + kDateOffset);
        audioCodec = GetU32(p + 32);
        audioChannels = GetU32(p + 36);
        audioSampleRate = GetU32(p + 40);
        audioBitRate = GetU32(p + 44);
        audioBlockAlign = GetU32(p + 48);
        audioBitsPerSample = GetU32(p + 52);
        reserved56 = GetU32(p + 56);
        reserved60 = GetU32(p + 60);
        videoWidth = GetU32(p + 64);
        videoHeight = GetU32(p + 68);
        videoCodec = GetU32(p + 72);
        reserved76 = GetU32(p + 76);
        dataOffset = GetU32(p + 80);
        indexOffset = GetU32(p + 84);
        firstTimestamp = GetU32(p + 88);
        lastTimestamp = GetU32(p + 92);
        for (size_t i = 0; i < kDigestSize; ++i)
            digest[i] = p[kDigestOffset + i];
    }

    void Write(uint8_t* p) const {
        using recfile::PutU32;
        PutU32(p, magic);
        PutU32(p + 4, version);
        PutU32(p + 8, fileLength);
        PutU32(p + 12, duration);
        date.Write(p + kDateOffset);
        PutU32(p + 32, audioCodec);
        PutU32(p + 36, audioChannels);
        PutU32(p + 40, audioSampleRate);
        PutU32(p + 44, audioBitRate);
        PutU32(p + 48, audioBlockAlign);
        PutU32(p + 52, audioBitsPerSample);
        PutU32(p + 56, reserved56);
        PutU32(p + 60, reserved60);
        PutU32(p + 64, videoWidth);
        PutU32(p + 68, videoHeight);
        PutU32(p + 72, videoCodec);
        PutU32(p + 76, reserved76);
        PutU32(p + 80, dataOffset);
        PutU32(p + 84, indexOffset);
        PutU32(p + 88, firstTimestamp);
        PutU32(p + 92, lastTimestamp);
        for (size_t i = 0; i < kDigestSize; ++i)
            p[kDigestOffset + i] = digest[i];
    }
};
