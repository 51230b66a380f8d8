/*
 * Turns an AVI file into a stream of record frames. Recognise walks the chunk tree once,
 * collecting stream formats and the idx1 index, and FinishHeader then makes up a matching file
 * header. Serving is driven by that index: TakeEntry loads one chunk at a time into a video or an
 * audio queue, and NextFrame joins the front video frame with an audio block that has ended by its
 * time. FirstFrame rewinds the serving state without parsing again, so Recognise must have
 * succeeded before either is called.
 */
#include "recfile/analyser/avi_parser.h"

#include "recfile/format/adpcm_block_header.h"
#include "recfile/format/byte_order.h"
#include "recfile/format/qor_frame_header.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// Puts the first letter in the lowest byte, as a little-endian read of the file does: "RIFF"
// becomes 0x46464952. The array of 5 is four letters and the terminator.
constexpr uint32_t Fcc(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

constexpr uint32_t kRiff = Fcc("RIFF");
constexpr uint32_t kAvi = Fcc("AVI ");
constexpr uint32_t kList = Fcc("LIST");
constexpr uint32_t kMovi = Fcc("movi");
constexpr uint32_t kAvih = Fcc("avih");
constexpr uint32_t kStrh = Fcc("strh");
constexpr uint32_t kStrf = Fcc("strf");
constexpr uint32_t kIdx1 = Fcc("idx1");
constexpr uint32_t kVids = Fcc("vids");
constexpr uint32_t kAuds = Fcc("auds");
constexpr uint32_t kH264 = Fcc("H264");
constexpr uint32_t kX264 = Fcc("X264");
constexpr uint32_t kKeyFrameFlag = 0x10;
// An even number, so a full piece never splits a 16-bit sample.
constexpr size_t kAudioReadPiece = 64 * 1024;

// The two characters after the stream number: "db"/"dc" video, "wb" audio.
uint32_t ChunkKind(uint32_t id) {
    // For "00dc" the id is 0x63643030, and the upper half 0x6364 equals kDc whatever the stream
    // number is.
    return id >> 16;
}
constexpr uint32_t kDb = 'd' | 'b' << 8;
constexpr uint32_t kDc = 'd' | 'c' << 8;
constexpr uint32_t kWb = 'w' | 'b' << 8;

// Milliseconds of the monotonic clock, computed in 64 bits and then cut to 32, so the value wraps
// after about 49.7 days.
uint32_t TickNow() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

// Rounds to the nearest integer and saturates at both ends. The negated test also sends NaN to 0,
// which a plain v <= 0 would let through.
uint32_t ClampU32(double v) {
    if (!(v > 0))
        return 0;
    return v >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(std::llround(v));
}

} // namespace

// Every value other than 32 selects the 16 layout, so later code needs to tell just two cases
// apart.
CAVIParser::CAVIParser(int layout) : layout_(layout == 32 ? 32 : 16) {}

// All or nothing: a range that runs past the stream's end fails before any read. The first two
// limits come first so that offset + n cannot wrap in 64 bits and both casts keep their value.
bool CAVIParser::ReadAt(uint64_t offset, void* buffer, size_t n) {
    if (offset > uint64_t{INT64_MAX} || n > INT_MAX || offset + n > streamEnd_)
        return false;
    return SeekFlumen(stream_, static_cast<int64_t>(offset), FLUMEN_SEEK_SET) == 1 &&
           ReadFlumen(stream_, buffer, 1, static_cast<int>(n)) == static_cast<int>(n);
}

// Forgets everything learned from a file but leaves layout_, stream_ and streamEnd_ alone;
// Recognise sets the last two itself.
void CAVIParser::Reset() {
    header_ = QorFileHeader{};
    memset(template32_, 0, sizeof template32_);
    broken_ = false;
    totalFrames_ = 0;
    msPerFrame_ = 0;
    haveVideoStream_ = haveAudioStream_ = false;
    lastStreamType_ = 0;
    audioPresent_ = false;
    audioRate_ = 0;
    moviData_ = 0;
    haveMovi_ = false;
    index_.clear();
    index_.shrink_to_fit();
    relativeOffsets_ = false;
    ResetServing();
}

bool CAVIParser::Recognise(FlumenHandle* stream) {
    Reset();
    stream_ = stream;
    streamEnd_ = 0;
    // If the end cannot be found, streamEnd_ stays 0, every read is refused and the file is not
    // taken for an AVI.
    if (SeekFlumen(stream_, 0, FLUMEN_SEEK_END) == 1) {
        const int64_t end = TellFlumen(stream_);
        streamEnd_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    uint8_t riff[12];
    bool avi =
        ReadAt(0, riff, sizeof riff) && recfile::GetU32(riff) == kRiff && recfile::GetU32(riff + 8) == kAvi;
    if (avi) {
        // The RIFF size counts from byte 8. A file declaring 1000 bytes but holding 600 is walked
        // up to 600, not 1008. The walk starts at 12, behind the "AVI " code.
        const uint64_t end = std::min<uint64_t>(8 + uint64_t{recfile::GetU32(riff + 4)}, streamEnd_);
        avi = WalkList(12, end, 0) && !broken_;
    }
    if (avi)
        FinishHeader();
    else
        Reset();
    SeekFlumen(stream_, 0, FLUMEN_SEEK_SET);
    return avi;
}

// Returns false when a chunk head cannot be read or broken_ was set. For a nested list the result
// goes unused: broken_ carries the failure upwards, while a bad head merely ends that list.
bool CAVIParser::WalkList(uint64_t pos, uint64_t end, int depth) {
    while (pos + 8 <= end) {
        uint8_t head[8];
        if (!ReadAt(pos, head, sizeof head))
            return false;
        const uint32_t id = recfile::GetU32(head);
        const uint64_t size = recfile::GetU32(head + 4);
        const uint64_t data = pos + 8;
        // A chunk never reaches past its parent: a cut-off file keeps what it holds.
        const uint64_t chunkEnd = std::min(data + size, end);
        ReadChunk(id, data, chunkEnd - data, chunkEnd, depth);
        if (broken_)
            return false;
        // Steps by the declared size, not the clipped one, so a chunk that overruns its parent
        // ends the loop. Chunks are padded to even length: 5 bytes of data at 108 put the next
        // chunk at 114.
        pos = data + size + (size & 1);
    }
    return true;
}

// Here size is already clipped to the parent, and end is where the chunk stops. Header chunks are
// read through buf, at most their first 56 bytes; each branch checks n for the fields it uses.
void CAVIParser::ReadChunk(uint32_t id, uint64_t data, uint64_t size, uint64_t end, int depth) {
    uint8_t buf[56] = {};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, sizeof buf));
    if (id == kList) {
        if (size < 4 || !ReadAt(data, buf, 4))
            return;
        // The media list is not walked, as its chunks are found through idx1. The first one's
        // position is kept as the base for relative index offsets.
        if (recfile::GetU32(buf) == kMovi) {
            if (!haveMovi_) {
                moviData_ = data;
                haveMovi_ = true;
            }
            return;
        }
        // The top level has depth 0, so lists are followed down to depth 7 and deeper ones are
        // skipped, which bounds the recursion.
        if (depth + 1 < kMaxListDepth)
            WalkList(data + 4, end, depth + 1);
        return;
    }
    if (id == kAvih) {
        if (n >= 20 && ReadAt(data, buf, n))
            totalFrames_ = recfile::GetU32(buf + 16);
        return;
    }
    if (id == kStrh) {
        // A stream's strf follows its strh and can be understood only with the type found there.
        // Clearing the type first makes the strf of an unreadable strh count for nothing.
        lastStreamType_ = 0;
        if (n < 28 || !ReadAt(data, buf, n))
            return;
        lastStreamType_ = recfile::GetU32(buf);
        if (lastStreamType_ == kVids && !haveVideoStream_) {
            const uint32_t scale = recfile::GetU32(buf + 20);
            const uint32_t rate = recfile::GetU32(buf + 24);
            if (scale == 0 || rate == 0) {
                broken_ = true; // no frame duration can come of it
                return;
            }
            // Scale 1 and rate 25 give 40 ms; 1001 and 30000 give about 33.37 ms, which is why
            // this is a double.
            msPerFrame_ = double(scale) * 1000.0 / double(rate);
        }
        return;
    }
    if (id == kStrf) {
        if (lastStreamType_ == kVids && !haveVideoStream_) {
            // Set before the length check, so the first video format counts even if it is too
            // short, and later streams do not replace it.
            haveVideoStream_ = true;
            if (n < 20 || !ReadAt(data, buf, n))
                return;
            const int32_t height = static_cast<int32_t>(recfile::GetU32(buf + 8));
            header_.videoWidth = recfile::GetU32(buf + 4);
            // A negative height marks a top-down picture, so -360 becomes 360. Subtracting as
            // unsigned also handles the lowest int32 value, whose negation would overflow.
            header_.videoHeight =
                height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
            const uint32_t compression = recfile::GetU32(buf + 16);
            header_.videoCodec = compression == kH264 || compression == kX264 ? 1 : 0;
        } else if (lastStreamType_ == kAuds && !haveAudioStream_) {
            haveAudioStream_ = true;
            if (n < 16 || !ReadAt(data, buf, n))
                return;
            const uint16_t tag = recfile::GetU16(buf);
            const uint16_t channels = recfile::GetU16(buf + 2);
            const uint32_t rate = recfile::GetU32(buf + 4);
            const uint16_t bits = recfile::GetU16(buf + 14);
            // Only 16-bit mono PCM can become the frames' mono IMA ADPCM.
            if (tag != 1 || channels != 1 || bits != 16 || rate == 0)
                return;
            // From here on "wb" chunks are queued as audio; while this is false TakeEntry passes
            // over them and frames go out without sound.
            audioPresent_ = true;
            audioRate_ = rate;
            header_.audioCodec = 3;
            header_.audioChannels = channels;
            header_.audioSampleRate = rate;
            header_.audioBitRate = recfile::GetU32(buf + 8);
            header_.audioBlockAlign = recfile::GetU16(buf + 12);
            header_.audioBitsPerSample = bits;
        }
        return;
    }
    if (id == kIdx1 && index_.empty()) {
        // Whole 16-byte entries only: 1000 bytes give 62 entries and the last 8 bytes are dropped.
        // If memory or the read fails, index_ stays empty and no frame can be served.
        const uint64_t count = size / 16;
        std::vector<uint8_t> raw;
        try {
            raw.resize(static_cast<size_t>(count * 16));
            index_.reserve(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            index_.clear();
            return;
        }
        if (!ReadAt(data, raw.data(), raw.size()))
            return;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = raw.data() + i * 16;
            index_.push_back({recfile::GetU32(e), recfile::GetU32(e + 4), recfile::GetU32(e + 8),
                              recfile::GetU32(e + 12)});
        }
    }
}

// With 'movi' at 4084 and a relative offset of 4, the chunk's id is at 4088 and its data at 4096.
uint64_t CAVIParser::DataOffset(const IndexEntry& e) const {
    // Relative offsets count from the 'movi' code, absolute ones from the file's start; either way they
    // name the chunk's id, and its data follows its id and size.
    return (relativeOffsets_ ? moviData_ : 0) + uint64_t{e.offset} + 8;
}

// Multiplies from the frame number instead of adding up rounded steps, so errors do not
// accumulate: at 33.37 ms, frame 3 is at 100 ms, not 99.
uint32_t CAVIParser::VideoMs(uint64_t frame) const {
    return ClampU32(msPerFrame_ * double(frame));
}

void CAVIParser::FinishHeader() {
    // Chunks lie behind the 'movi' code, so a first offset smaller than its position cannot count
    // from the file's start and must be relative.
    relativeOffsets_ = haveMovi_ && !index_.empty() && index_.front().offset < moviData_;
    header_.magic = QorFileHeader::kMagic;
    header_.version = static_cast<uint32_t>(layout_);

    // The date is the local time of recognition; nothing in the AVI is consulted for it.
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    header_.date.year = static_cast<uint16_t>(local.tm_year + 1900);
    header_.date.month = static_cast<uint16_t>(local.tm_mon);
    header_.date.day = static_cast<uint16_t>(local.tm_mday);
    header_.date.weekday = static_cast<uint16_t>(local.tm_wday);
    header_.date.hour = static_cast<uint16_t>(local.tm_hour);
    header_.date.minute = static_cast<uint16_t>(local.tm_min);
    header_.date.second = static_cast<uint16_t>(local.tm_sec);

    header_.firstTimestamp = TickNow();
    // The duration reaches to the start of the last frame, not its end: 100 frames of 40 ms give
    // 3960.
    header_.duration = totalFrames_ > 0 ? VideoMs(totalFrames_ - 1) : 0;
    header_.lastTimestamp = header_.firstTimestamp + header_.duration;

    if (layout_ != 32)
        return;
    // The flags byte a device would send for this picture size and these codecs.
    uint8_t flags = 0;
    const uint32_t h = header_.videoHeight;
    // The width matters just for heights 240 and 288. A 704x288 picture gets 0x08 | 0x02 = 0x0A, a
    // wider one 0x06.
    const uint8_t for240 = header_.videoWidth <= 704 ? 0x08 : 0x04;
    switch (h) {
    case 120:
        flags = 0x0C;
        break;
    case 144:
        flags = 0x0E;
        break;
    case 240:
        flags = for240;
        break;
    case 288:
        flags = static_cast<uint8_t>(0x02 | for240);
        break;
    case 480:
    case 720:
        flags = 0;
        break;
    default:
        flags = 0x02;
        break;
    }
    if (header_.videoCodec == 2)
        flags |= 0x10;
    if (header_.audioCodec == 1)
        flags |= 0x80;
    // NextFrame starts each version-32 frame header from this template and fills in the time, the
    // lengths and the key bit.
    template32_[13] = flags;
    if (h == 720)
        template32_[14] = template32_[15] = 1;

    // Where the record file made from this AVI would have its index, and how long it would be.
    uint64_t video = 0, audioBytes = 0, keys = 0;
    for (const IndexEntry& e : index_) {
        const uint32_t kind = ChunkKind(e.id);
        if (kind == kDb || kind == kDc) {
            video += 16 + uint64_t{e.size};
            keys += (e.flags & kKeyFrameFlag) ? 1 : 0;
        } else if (kind == kWb && audioPresent_) {
            audioBytes += e.size;
        }
    }
    // Rounds up, since the last block may be short: 8000 audio bytes are 4000 samples, hence 3
    // blocks. The coding packs four PCM bytes into one, hence audioBytes / 4 below.
    const uint64_t blocks = (audioBytes / 2 + kBlockSamples - 1) / kBlockSamples;
    const uint64_t indexOffset = 128 + video + audioBytes / 4 + blocks * AdpcmBlockHeader::kSize32;
    const uint64_t fileLength = indexOffset + 16 + 8 * keys;
    header_.dataOffset = 128;
    // The sums are kept in 64 bits and saturate here, as wrapped values would point into the
    // middle of the data.
    header_.indexOffset = static_cast<uint32_t>(std::min<uint64_t>(indexOffset, UINT32_MAX));
    header_.fileLength = static_cast<uint32_t>(std::min<uint64_t>(fileLength, UINT32_MAX));
}

// Returns to the first index entry and keeps the parsed index. The coder state restarts too, so a
// second pass over the file yields the same audio blocks.
void CAVIParser::ResetServing() {
    nextEntry_ = 0;
    served_ = 0;
    videoFrames_ = 0;
    pcmSamples_ = 0;
    ended_ = false;
    video_.clear();
    blocks_.clear();
    pending_.clear();
    coder_ = AdpcmState{};
}

// Closes the collected samples into a block, full or, at the end of the index, short. Its end time
// comes from all samples so far: at 8000 Hz the first 1600 end at 200 ms. audioRate_ is not 0
// here, since samples are collected only with audioPresent_ set.
void CAVIParser::QueueBlock() {
    if (pending_.empty())
        return;
    // Audio with no video to go with it is not kept for ever.
    if (blocks_.size() >= kMaxQueuedBlocks)
        blocks_.pop_front();
    blocks_.push_back({std::move(pending_), ClampU32(double(pcmSamples_) * 1000.0 / audioRate_)});
    pending_.clear();
}

// Samples left over stay in pending_ and are continued by the next audio chunk, so block borders
// do not depend on chunk borders. An odd last byte is dropped: size 5 reads 4 bytes and stops.
bool CAVIParser::QueueAudio(uint64_t offset, uint32_t size) {
    uint8_t piece[kAudioReadPiece];
    for (uint64_t done = 0; done + 1 < size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>((size - done) & ~uint64_t{1}, sizeof piece));
        if (!ReadAt(offset + done, piece, n))
            return false;
        for (size_t i = 0; i < n; i += 2) {
            pending_.push_back(static_cast<int16_t>(recfile::GetU16(piece + i)));
            ++pcmSamples_;
            if (pending_.size() == kBlockSamples)
                QueueBlock();
        }
        done += n;
    }
    return true;
}

// Handles one index entry and returns false only for a chunk that is too large or unreadable. The
// end of the index, or an all-zero entry, sets ended_ and flushes the remaining samples. An entry
// is passed even if its chunk fails, so the next call goes on behind it.
bool CAVIParser::TakeEntry() {
    if (nextEntry_ >= index_.size()) {
        ended_ = true;
        QueueBlock();
        return true;
    }
    const IndexEntry e = index_[nextEntry_++];
    if (e.id == 0 && e.flags == 0 && e.offset == 0 && e.size == 0) {
        ended_ = true;
        QueueBlock();
        return true;
    }
    const uint32_t kind = ChunkKind(e.id);
    if (kind == kDb || kind == kDc) {
        // Checked before the buffer is sized, because the number comes straight from the file.
        if (e.size > kMaxVideoChunk)
            return false;
        VideoFrame f;
        f.bytes.resize(e.size);
        if (e.size > 0 && !ReadAt(DataOffset(e), f.bytes.data(), e.size))
            return false;
        f.ms = VideoMs(videoFrames_++);
        f.key = (e.flags & kKeyFrameFlag) != 0;
        video_.push_back(std::move(f));
    } else if (kind == kWb && audioPresent_) {
        return QueueAudio(DataOffset(e), e.size);
    }
    return true;
}

// Holds a video frame back until audio is at hand to be compared with it. The wait ends at the end
// of the index or at 64 queued frames, so a long stretch without audio cannot fill memory.
bool CAVIParser::CanBuild() const {
    if (video_.empty())
        return false;
    return !audioPresent_ || !blocks_.empty() || ended_ || video_.size() >= kMaxQueuedVideo;
}

int CAVIParser::FirstFrame(uint8_t* buffer, int size) {
    ResetServing();
    return NextFrame(buffer, size);
}

int CAVIParser::NextFrame(uint8_t* buffer, int size) {
    // The frame count of the main AVI header limits what is served, even if the index lists more
    // video chunks.
    if (served_ >= totalFrames_)
        return 0;
    while (!CanBuild()) {
        if (ended_)
            return 0;
        if (!TakeEntry())
            return -1;
    }
    const VideoFrame& v = video_.front();
    // A block goes out with the first frame that is not earlier than the block's end, at most one
    // per frame. With 40 ms frames, a block ending at 200 ms travels with frame 5.
    const AudioBlock* block = !blocks_.empty() && blocks_.front().endMs <= v.ms ? &blocks_.front() : nullptr;
    const size_t headerSize = layout_ == 32 ? AdpcmBlockHeader::kSize32 : AdpcmBlockHeader::kSize16;
    const size_t adpcmBytes = block ? (block->samples.size() + 1) / 2 : 0;
    const size_t audio = block ? headerSize + adpcmBytes : 0;
    const size_t total = QorFrameHeader::kSize + v.bytes.size() + audio;
    // Nothing has been taken from the queues yet, so the same frame can be asked for again with a
    // larger buffer.
    if (!buffer || size < 0 || total > static_cast<size_t>(size))
        return -1;

    const uint32_t timestamp = header_.firstTimestamp + v.ms;
    if (layout_ == 32) {
        QorFrameHeader32 h;
        h.Read(template32_);
        h.timestamp = timestamp;
        h.videoLength = static_cast<uint32_t>(v.bytes.size());
        h.audioLength = static_cast<uint16_t>(audio);
        h.flags = static_cast<uint8_t>((h.flags & ~QorFrameHeader32::kKeyBit) |
                                       (v.key ? QorFrameHeader32::kKeyBit : 0));
        h.Write(buffer);
    } else {
        QorFrameHeader h;
        h.videoLength = static_cast<uint32_t>(v.bytes.size());
        h.timestamp = timestamp;
        h.audioLength = static_cast<uint16_t>(audio);
        h.keyFlag = v.key ? 1 : 0;
        h.Write(buffer);
    }
    uint8_t* p = buffer + QorFrameHeader::kSize;
    if (!v.bytes.empty())
        memcpy(p, v.bytes.data(), v.bytes.size());
    p += v.bytes.size();
    if (block) {
        // The block header carries the coder state from before its samples, so it must be written
        // before AdpcmEncode moves coder_ on. Each block can then be decoded by itself.
        AdpcmBlockHeader bh;
        bh.dataLength = static_cast<uint32_t>(adpcmBytes);
        bh.predicted = coder_.predicted;
        bh.stepIndex = coder_.index;
        if (layout_ == 32)
            bh.Write32(p);
        else
            bh.Write16(p);
        AdpcmEncode(block->samples.data(), static_cast<int>(block->samples.size()), p + headerSize, coder_);
        blocks_.pop_front();
    }
    // Comes last, because v refers to the element being removed.
    video_.pop_front();
    ++served_;
    return static_cast<int>(total);
}
