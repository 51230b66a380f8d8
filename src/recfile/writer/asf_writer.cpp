/*
 * Writes camera frames into an ASF file made of a header, fixed-size data packets and a key frame
 * index. Start writes a header with zero totals, SendOneFrame places each frame on the clip's
 * clock and PackObject splits its data into payloads, and FlushPacket writes a packet once it is
 * full. Stop writes the last packet and the index, then goes back to overwrite the header with the
 * final totals. The public calls that touch a clip's state hold mutex_, and a failed write sets
 * failed_, after which Stop just closes the file.
 */
#include "recfile/writer/asf_writer.h"

#include "recfile/writer/clip_frame.h"
#include "recfile/writer/clip_kind.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// GUIDs as the published layout writes them: the first three groups little-endian.
struct Guid {
    uint32_t a;
    uint16_t b;
    uint16_t c;
    uint8_t d[8];
};

constexpr Guid kHeaderObject = {0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr Guid kDataObject = {0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr Guid kContentDescription = {
    0x75B22633, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr Guid kFileProperties = {
    0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kStreamProperties = {
    0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kHeaderExtension = {
    0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kReserved1 = {0xABD3D211, 0xA9BA, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kSimpleIndex = {0x33000890, 0xE5B1, 0x11CF, {0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB}};
constexpr Guid kAudioMedia = {0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr Guid kVideoMedia = {0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr Guid kNoErrorCorrection = {
    0x20FB5700, 0x5B55, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr Guid kAudioSpread = {0xBFC3CD50, 0x618F, 0x11CF, {0x8B, 0xB2, 0x00, 0xAA, 0x00, 0xB4, 0xE2, 0x20}};
// This program's clips all carry one File ID.
constexpr uint8_t kFileId[16] = {0x54, 0x65, 0x73, 0x73, 0x61, 0x72, 0x6F, 0x6E,
                                 0x43, 0x6C, 0x69, 0x70, 0x41, 0x53, 0x46, 0x01};

// A GUID of 16 bytes, a size of 8, the File ID of 16, a packet count of 8 and 2 more bytes make
// 50.
constexpr size_t kDataObjectHeaderSize = 50;
constexpr uint64_t kHundredNsPerMs = 10000;
constexpr uint64_t kIndexIntervalMs = 1000;

// Little-endian writer of an object being built; sizes are patched once the object is complete.
class Bytes {
public:
    explicit Bytes(std::vector<uint8_t>& out) : out_(out) {}
    void U8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Id(const Guid& g) {
        U32(g.a);
        U16(g.b);
        U16(g.c);
        out_.insert(out_.end(), g.d, g.d + 8);
    }
    void Raw(const uint8_t* p, size_t n) { out_.insert(out_.end(), p, p + n); }
    void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
    size_t Size() const { return out_.size(); }
    // Starts an object: its GUID and a size to be patched by End.
    size_t Begin(const Guid& g) {
        // An offset is kept, not a pointer, because the vector may move its storage while the
        // object grows.
        const size_t at = out_.size();
        Id(g);
        U64(0);
        return at;
    }
    void End(size_t at) {
        // The size covers the whole object, its GUID and size field included. The field lies 16
        // bytes in, just behind the GUID. Nested objects work because an outer End runs after the
        // inner ones.
        const uint64_t size = out_.size() - at;
        for (int i = 0; i < 8; ++i)
            out_[at + 16 + i] = static_cast<uint8_t>(size >> (8 * i));
    }

private:
    std::vector<uint8_t>& out_;
};

uint64_t FileTimeNow() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    constexpr uint64_t kEpochDelta = 11644473600ULL; // seconds from 1601 to 1970
    // Converts to 100-nanosecond units counted from 1601, the unit and epoch of the header's
    // creation time.
    return (static_cast<uint64_t>(now.tv_sec) + kEpochDelta) * 10000000ULL +
           static_cast<uint64_t>(now.tv_nsec) / 100;
}

uint32_t FourCc(int videoCodec) {
    auto cc = [](const char* s) {
        // The first letter lands in the lowest byte, so the little-endian U32 writes the letters
        // in reading order.
        return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
               static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[3]) << 24;
    };
    switch (videoCodec) {
    case TAPELO_VIDEO_MPEG4:
        return cc("DIVX");
    case TAPELO_VIDEO_H264:
        return cc("H264");
    default:
        return 0;
    }
}

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

} // namespace

// Turns a caller's handle into a context, giving null for a null handle or one whose magic does
// not match.
AsfWriterContext* AsfWriterContext::Checked(void* context) {
    auto* c = static_cast<AsfWriterContext*>(context);
    return c && c->HasMagic(kMagic) ? c : nullptr;
}

AsfWriterContext* AsfWriterContext::New() {
    try {
        auto* c = new AsfWriterContext;
        c->packet_.resize(kPacketSize);
        return c;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void AsfWriterContext::Delete(AsfWriterContext* c) {
    delete c;
}

// A clip still running is finished here, with its index and final header, before the members go
// away.
AsfWriterContext::~AsfWriterContext() {
    Stop();
}

int AsfWriterContext::SetVideoFormat(int codec, int width, int height, int frameRate) {
    std::lock_guard lock(mutex_);
    StoreVideoFormat(codec, width, height, frameRate);
    return TAPELO_OK;
}

int AsfWriterContext::SetCallBackFun(TapeloIoCallback callback, void* owner, int user) {
    std::lock_guard lock(mutex_);
    callerCallback_ = callback;
    callerOwner_ = owner;
    callerUser_ = static_cast<uint16_t>(user);
    return TAPELO_OK;
}

// A negative callback result is failure, and so is having no callback at all. Open, write, seek
// and close all go through here.
bool AsfWriterContext::Io(int op, void* data, int length) {
    return callback_ && callback_(owner_, user_, data, length, op) >= 0;
}

// Runs at Start with zero totals and again at Stop with the real ones. The second result
// overwrites the first in place, so its length must depend on nothing but the stream mask, never
// on the totals. A field of variable length would shift or damage the first data packet.
std::vector<uint8_t> AsfWriterContext::BuildHeader() const {
    const bool video = (mask_ & TAPELO_STREAM_VIDEO) != 0;
    const bool audio = (mask_ & TAPELO_STREAM_AUDIO) != 0;
    const uint32_t width = static_cast<uint32_t>(width_);
    const uint32_t height = static_cast<uint32_t>(height_);
    const uint64_t spanMs = clipMs_;
    // Play duration includes the preroll: a 5000 ms clip gives (5000 + 200) * 10000 = 52,000,000
    // units.
    const uint64_t playDuration = (spanMs + kPrerollMs) * kHundredNsPerMs;

    std::vector<uint8_t> out;
    Bytes b(out);
    const size_t header = b.Begin(kHeaderObject);
    // The count of objects inside the header: three fixed ones plus one for each stream. It must
    // change along with any object added below.
    b.U32(video && audio ? 5 : 4);
    b.U8(1);
    b.U8(2);

    const size_t content = b.Begin(kContentDescription);
    // Byte lengths of the five text fields. The text itself is left as 240 zero bytes, which must
    // match the sum of these lengths.
    for (uint32_t len : {40u, 40u, 60u, 100u, 0u})
        b.U16(len);
    b.Zeros(40 + 40 + 60 + 100);
    b.End(content);

    const size_t props = b.Begin(kFileProperties);
    b.Raw(kFileId, sizeof kFileId);
    b.U64(fileSize_);
    b.U64(creationTime_);
    b.U64(packets_);
    b.U64(playDuration);
    b.U64(spanMs * kHundredNsPerMs); // send duration: play duration less the preroll, never below 0
    b.U64(kPrerollMs);
    b.U32(2); // seekable
    // Smallest and largest packet size are equal, which declares fixed-size packets. FlushPacket
    // pads to this size.
    b.U32(kPacketSize);
    b.U32(kPacketSize);
    // Bits per second from bytes and milliseconds: 1,500,000 bytes over 12,000 ms give 1,000,000.
    // The zero test avoids dividing by an empty span, as when Start builds the first header.
    b.U32(spanMs ? static_cast<uint32_t>(std::min<uint64_t>(fileSize_ * 8000 / spanMs, UINT32_MAX)) : 0);
    b.End(props);

    const size_t extension = b.Begin(kHeaderExtension);
    b.Id(kReserved1);
    b.U16(6);
    b.U32(0);
    b.End(extension);

    if (video) {
        const size_t s = b.Begin(kStreamProperties);
        b.Id(kVideoMedia);
        b.Id(kNoErrorCorrection);
        b.U64(0);       // time offset
        // The 11 bytes are width, height, a flag byte and the 16-bit size of the 40-byte bitmap
        // header that follows.
        b.U32(11 + 40); // type-specific data
        b.U32(0);       // error correction data
        b.U16(kVideoStream);
        b.U32(0);
        b.U32(width);
        b.U32(height);
        b.U8(2);
        b.U16(40);
        b.U32(40); // bitmap information header
        b.U32(width);
        b.U32(height);
        b.U16(1);
        b.U16(24);
        b.U32(FourCc(videoCodec_));
        // The product is formed in 64 bits and capped, so large dimensions cannot wrap the 32-bit
        // field.
        b.U32(static_cast<uint32_t>(std::min<uint64_t>(uint64_t{width} * height * 3, UINT32_MAX)));
        b.Zeros(16);
        b.End(s);
    }
    if (audio) {
        const uint32_t channels = static_cast<uint32_t>(audio_.PcmChannels());
        const uint32_t rate = static_cast<uint32_t>(audio_.PcmSampleRate());
        const size_t s = b.Begin(kStreamProperties);
        b.Id(kAudioMedia);
        b.Id(kAudioSpread);
        b.U64(0);
        // The wave format below takes 18 bytes and the error correction data after it 8. Both
        // sizes stand ahead of the data and must follow any change to it.
        b.U32(18);
        b.U32(8);
        b.U16(kAudioStream);
        b.U32(0);
        // What is written: 16-bit PCM with the channels and rate it has.
        b.U16(1);
        b.U16(channels);
        b.U32(rate);
        // Bytes per second: 8000 Hz mono gives 16,000, and 8000 Hz stereo 32,000.
        b.U32(rate * channels * 2);
        b.U16(channels * 2);
        b.U16(16);
        b.U16(0);
        // Audio spread over a span of 1: no reordering, one silent byte.
        b.U8(1);
        b.U16(channels * 2);
        b.U16(channels * 2);
        b.U16(1);
        b.U8(0);
        b.End(s);
    }
    // Closed before the Data Object starts, so the header's size leaves that object out.
    b.End(header);

    // The Data Object's own header follows the Header Object directly.
    b.Id(kDataObject);
    // Ten packets give 10 * 12000 + 50 = 120,050 bytes. In the first header this is just the 50.
    b.U64(uint64_t{packets_} * kPacketSize + kDataObjectHeaderSize);
    b.Raw(kFileId, sizeof kFileId);
    b.U64(packets_);
    b.U16(0x0101);
    return out;
}

std::vector<uint8_t> AsfWriterContext::BuildIndex() const {
    // One entry per second of presentation time, naming the latest key frame at or before it (the first
    // key frame for the seconds before it). The clip's clock bounds the seconds by the frames.
    std::vector<KeyFrame> entries;
    if (!keyFrames_.empty()) {
        // Entries run on presentation time, so the preroll is added. With key frames at 200 and
        // 2200 ms and a 3000 ms clip time, the seconds 0, 1 and 2 name the first key frame and
        // second 3 the second.
        const uint64_t lastMs = clipMs_ + kPrerollMs;
        size_t k = 0;
        for (uint64_t t = 0; t <= lastMs; t += kIndexIntervalMs) {
            // Key frames were added in time order, so k only moves forward and one pass over the
            // list is enough.
            while (k + 1 < keyFrames_.size() && keyFrames_[k + 1].presentationMs <= t)
                ++k;
            entries.push_back(keyFrames_[k]);
        }
    }
    uint32_t maxPackets = 0;
    for (const KeyFrame& e : entries)
        maxPackets = std::max(maxPackets, e.packets);

    std::vector<uint8_t> out;
    Bytes b(out);
    const size_t index = b.Begin(kSimpleIndex);
    b.Raw(kFileId, sizeof kFileId);
    b.U64(kIndexIntervalMs * kHundredNsPerMs);
    b.U32(maxPackets);
    b.U32(static_cast<uint32_t>(entries.size()));
    for (const KeyFrame& e : entries) {
        b.U32(e.packet);
        // An entry has 16 bits for its packet count, so larger counts are held at 65535. The
        // maximum above is written in 32 bits and keeps its full value.
        b.U16(std::min<uint32_t>(e.packets, 0xFFFF));
    }
    b.End(index);
    return out;
}

int AsfWriterContext::Start(int streamMask) {
    std::lock_guard lock(mutex_);
    // Starting again while a clip is running finishes that clip first, before its state is reset
    // below.
    if (started_)
        StopLocked();
    if (const int r = PrepareStart(streamMask); r != TAPELO_OK)
        return r;
    file_.SetPath(name_);
    // The clip goes to file_ whatever SetCallBackFun was given.
    callback_ = &CRecordFile::IoCallback;
    owner_ = &file_;
    user_ = 0;

    // All per-clip state is cleared before BuildHeader reads it, because the context may have
    // recorded a clip before.
    failed_ = false;
    packets_ = 0;
    packetLength_ = 0;
    payloads_ = 0;
    videoObjects_ = audioObjects_ = 0;
    keyFrames_.clear();
    timed_ = false;
    lastStamp_ = 0;
    clipMs_ = 0;
    fileSize_ = 0;
    creationTime_ = FileTimeNow();

    std::vector<uint8_t> header = BuildHeader();
    if (!Io(TAPELO_IO_OPEN, nullptr, 0))
        return TAPELO_ERR_OPEN;
    // The file is already open here, so a failed write has to close it. As started_ is still
    // false, a later Stop would not.
    if (!Io(TAPELO_IO_WRITE, header.data(), static_cast<int>(header.size()))) {
        Io(TAPELO_IO_CLOSE, nullptr, 0);
        return TAPELO_ERR_IO;
    }
    started_ = true;
    return TAPELO_OK;
}

// Fills in the 14-byte packet header last, since the padding and the number of payloads are known
// only once packing ends. A packet filled to 11,990 bytes gets a padding length of 10.
bool AsfWriterContext::FlushPacket() {
    uint8_t* p = packet_.data();
    const size_t padding = kPacketSize - packetLength_;
    p[0] = 0x82; // error correction data of 2 bytes
    p[1] = 0;
    p[2] = 0;
    p[3] = 0x11; // multiple payloads, padding length as a WORD
    p[4] = 0x5D; // replicated data length BYTE, offset DWORD, object number BYTE, stream number BYTE
    PutU16(p + 5, static_cast<uint32_t>(padding));
    PutU32(p + 7, packetSendMs_);
    PutU16(p + 11, 32);
    // The low six bits hold the count, which is why kMaxPayloads is 63: a 64th payload would run
    // into the flag bits.
    p[13] = static_cast<uint8_t>(0x80 | payloads_); // payload lengths are WORDs
    memset(p + packetLength_, 0, padding);
    // Length 0 marks the buffer as empty, and PackObject then begins a new packet. This happens
    // before the write, so it holds even if the write fails.
    packetLength_ = 0;
    payloads_ = 0;
    ++packets_;
    return Io(TAPELO_IO_WRITE, p, static_cast<int>(kPacketSize));
}

// Spreads one object over as many payloads as it needs, continuing in a partly filled packet. An
// empty packet has room for 12000 - 14 - 17 = 11,969 bytes, so a 20,000-byte frame that starts one
// becomes payloads of 11,969 and 8031 bytes. An object of size 0 writes nothing and leaves
// firstPacket untouched.
bool AsfWriterContext::PackObject(uint8_t streamByte, uint8_t objectNumber, const uint8_t* data,
                                  uint32_t size, uint32_t presentationMs, uint32_t sendMs,
                                  uint32_t* firstPacket) {
    uint32_t offset = 0;
    while (offset < size) {
        if (packetLength_ == 0) {
            packetLength_ = kPacketHeaderSize;
            // A packet carries the send time of the first payload put into it, even when later
            // payloads belong to other frames.
            packetSendMs_ = sendMs;
        }
        if (offset == 0 && firstPacket)
            *firstPacket = packets_;
        // This cannot go below zero: a packet left with 17 free bytes or fewer was flushed when
        // its last payload went in.
        const size_t room = kPacketSize - (packetLength_ + kPayloadHeaderSize);
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(room, size - offset));
        uint8_t* p = packet_.data() + packetLength_;
        p[0] = streamByte;
        p[1] = objectNumber;
        PutU32(p + 2, offset);
        // Eight replicated bytes follow: the object's full size and its presentation time,
        // repeated in each payload of the object.
        p[6] = 8;
        PutU32(p + 7, size);
        PutU32(p + 11, presentationMs);
        PutU16(p + 15, n);
        memcpy(p + kPayloadHeaderSize, data + offset, n);
        packetLength_ += kPayloadHeaderSize + n;
        ++payloads_;
        offset += n;
        // Flushes when not even one data byte would fit behind another payload header, or when the
        // payload count is used up.
        if (kPacketSize - packetLength_ <= kPayloadHeaderSize || payloads_ >= kMaxPayloads) {
            if (!FlushPacket())
                return false;
        }
    }
    return true;
}

uint64_t AsfWriterContext::ClipTimeOf(uint32_t timestamp) {
    if (timed_) {
        // Forward steps keep their length, across the 32-bit wrap as well. A step back or a jump moves
        // the clip on by one frame period, as the frame-counting kinds do, and time runs on from there.
        const uint32_t step = timestamp - lastStamp_;
        clipMs_ += step <= kMaxFrameStepMs ? step : static_cast<uint32_t>(std::max(1, 1000 / frameRate_));
    }
    timed_ = true;
    lastStamp_ = timestamp;
    return clipMs_;
}

int AsfWriterContext::SendOneFrame(const void* frame, int length) {
    std::lock_guard lock(mutex_);
    ClipFrame f;
    // A skipped frame is reported as success, and it does not reach the clip's clock.
    if (const int r = TakeFrame(frame, length, failed_, f); r != kFrameWrite)
        return r == kFrameSkip ? TAPELO_OK : r;
    const bool key = f.header.IsKey();
    // Capped so that adding the preroll below stays within 32 bits.
    const uint32_t rel =
        static_cast<uint32_t>(std::min<uint64_t>(ClipTimeOf(f.header.timestamp), UINT32_MAX - kPrerollMs));
    const uint32_t presentation = rel + kPrerollMs;
    // Sending runs one preroll ahead of clip time but not below zero. At 1000 ms a frame is
    // presented at 1200 and sent at 800; at 150 ms it is presented at 350 and sent at 0.
    const uint32_t send = rel > kPrerollMs ? rel - kPrerollMs : 0;

    if ((mask_ & TAPELO_STREAM_VIDEO) && f.header.videoLength > 0) {
        uint32_t firstPacket = 0;
        // The top bit of the stream byte marks a key frame. The object number passed along is 8
        // bits wide and goes from 255 back to 0, counted separately for video and audio.
        const uint8_t streamByte = static_cast<uint8_t>(kVideoStream | (key ? 0x80 : 0));
        if (!PackObject(streamByte, videoObjects_++, f.video, f.header.videoLength, presentation, send,
                        &firstPacket)) {
            failed_ = true;
            return TAPELO_ERR_IO;
        }
        if (key) {
            // The packet being filled counts as well when the frame ends inside it.
            const uint32_t lastPacket = packetLength_ > 0 ? packets_ : packets_ - 1;
            keyFrames_.push_back({presentation, firstPacket, lastPacket - firstPacket + 1});
        }
    }
    if (const size_t bytes = ConvertAudio(f); bytes > 0) {
        // Audio takes the frame's own times and may share a packet with its video. Each audio
        // object carries the key bit.
        if (!PackObject(0x80 | kAudioStream, audioObjects_++, PcmBytes(), static_cast<uint32_t>(bytes),
                        presentation, send, nullptr)) {
            failed_ = true;
            return TAPELO_ERR_IO;
        }
    }
    return TAPELO_OK;
}

int AsfWriterContext::Stop() {
    std::lock_guard lock(mutex_);
    return StopLocked();
}

int AsfWriterContext::StopLocked() {
    if (!started_)
        return TAPELO_OK;
    // Cleared first, so that a second Stop, or the destructor's, does nothing even when the steps
    // below fail.
    started_ = false;
    bool ok = !failed_;
    // The partly filled last packet holds the clip's last frames: it is written, padded.
    if (ok && packetLength_ > 0)
        ok = FlushPacket();
    // After a failure neither index nor final header is written, and the header from Start keeps
    // its zero totals.
    if (ok) {
        const std::vector<uint8_t> index = BuildIndex();
        // The file size is itself a header field, so the header is built once for its length and
        // again with the size filled in.
        const size_t headerSize = BuildHeader().size();
        fileSize_ = headerSize + uint64_t{packets_} * kPacketSize + index.size();
        std::vector<uint8_t> header = BuildHeader();
        TapeloSeekRec seek{0, 0, 0, 0};
        // The order matters: the index goes directly behind the last packet while the file still
        // stands at its end, then the seek returns to the start for the header.
        ok = Io(TAPELO_IO_WRITE, const_cast<uint8_t*>(index.data()), static_cast<int>(index.size())) &&
             Io(TAPELO_IO_SEEK, &seek, sizeof seek) &&
             Io(TAPELO_IO_WRITE, header.data(), static_cast<int>(header.size()));
    }
    // Io comes first in the expression so that the file is closed even when ok is already false.
    ok = Io(TAPELO_IO_CLOSE, nullptr, 0) && ok;
    keyFrames_.clear();
    keyFrames_.shrink_to_fit();
    return ok ? TAPELO_OK : TAPELO_ERR_IO;
}

TapeloRecorderDesc g_asfRecorderDesc = clipkind::Descriptor<AsfWriterContext>("asf");
