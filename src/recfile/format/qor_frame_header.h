#pragma once

#include "recfile/format/byte_order.h"

#include <cstddef>
#include <cstdint>

// Frame header of a version-16 file, and the view readers take of every frame header.
struct QorFrameHeader {
    static constexpr size_t kSize = 16;

    uint32_t reserved = 0;
    uint32_t videoLength = 0;
    uint32_t timestamp = 0; // ms
    uint16_t audioLength = 0;
    uint8_t keyFlag = 0; // non-zero for a key frame
    uint8_t reserved15 = 0;

    bool IsKey() const { return keyFlag != 0; }

    void Read(const uint8_t* p) {
        reserved = recfile::GetU32(p);
        videoLength = recfile::GetU32(p + 4);
        timestamp = recfile::GetU32(p + 8);
        audioLength = recfile::GetU16(p + 12);
        keyFlag = p[14];
        reserved15 = p[15];
    }

    void Write(uint8_t* p) const {
        recfile::PutU32(p, reserved);
        recfile::PutU32(p + 4, videoLength);
        recfile::PutU32(p + 8, timestamp);
        recfile::PutU16(p + 12, audioLength);
        p[14] = keyFlag;
        p[15] = reserved15;
    }
};

// Frame header of a version-32 file: the 16-byte device frame header, stored as the device sent it.
struct QorFrameHeader32 {
    static constexpr size_t kSize = 16;
    static constexpr uint8_t kKeyBit = 0x01;

    uint32_t timestamp = 0; // ms
    uint32_t videoLength = 0;
    uint16_t audioLength = 0;
    uint8_t extraLength[3] = {0, 0, 0};
    uint8_t flags = 0;      // bit 0 key; codec bits as in the device frame header
    uint8_t resolution = 0; // resolution code
    uint8_t audioFormat = 0;

    bool IsKey() const { return (flags & kKeyBit) != 0; }

    void Read(const uint8_t* p) {
        timestamp = recfile::GetU32(p);
        videoLength = recfile::GetU32(p + 4);
        audioLength = recfile::GetU16(p + 8);
        extraLength[0] = p[10];
        extraLength[1] = p[11];
        extraLength[2] = p[12];
        flags = p[13];
        resolution = p[14];
        audioFormat = p[15];
    }

    void Write(uint8_t* p) const {
        recfile::PutU32(p, timestamp);
        recfile::PutU32(p + 4, videoLength);
        recfile::PutU16(p + 8, audioLength);
        p[10] = extraLength[0];
        p[11] = extraLength[1];
        p[12] = extraLength[2];
        p[13] = flags;
        p[14] = resolution;
        p[15] = audioFormat;
    }
};

// A stored frame header seen the way readers see it: the version-16 fields, plus the payload length
// that the file's layout counts (the version-32 extra blocks are part of the payload).
struct QorFrameView {
    QorFrameHeader header;
    uint64_t payloadLength = 0;

    uint64_t TotalLength() const { return QorFrameHeader::kSize + payloadLength; }

    // version selects the layout: 32 for the device layout, anything else the version-16 one.
    static QorFrameView Read(const uint8_t* p, uint32_t version) {
        QorFrameView view;
        if (version == 32) {
            QorFrameHeader32 h32;
            h32.Read(p);
            view.header.videoLength = h32.videoLength;
            view.header.timestamp = h32.timestamp;
            view.header.audioLength = h32.audioLength;
            view.header.keyFlag = h32.IsKey() ? 1 : 0;
            view.payloadLength = uint64_t{h32.videoLength} + h32.audioLength + h32.extraLength[0] +
                                 h32.extraLength[1] + h32.extraLength[2];
        } else {
            view.header.Read(p);
            view.payloadLength = uint64_t{view.header.videoLength} + view.header.audioLength;
        }
        return view;
    }
};
