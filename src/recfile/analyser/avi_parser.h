#pragma once

#include "audio/codecs/ima_adpcm.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/streams/flumen.h"

#include <cstdint>
#include <deque>
#include <vector>

// Reads an AVI file as if it were a record file: walks its RIFF chunks, makes up a record file header,
// and serves record frames of the version-16 or version-32 layout built from the video chunks, with
// 16-bit mono PCM re-coded into IMA ADPCM blocks of 1600 samples that carry their coder state. The file
// is outside input: every read is bounded by its chunk, every chunk by its parent and the stream.
class CAVIParser {
public:
    static constexpr size_t kMaxVideoChunk = 262144;
    static constexpr size_t kBlockSamples = 1600;
    static constexpr int kMaxListDepth = 8;
    // Frames wait for audio only this long; audio waits for video only this long (oldest dropped).
    static constexpr size_t kMaxQueuedVideo = 64;
    static constexpr size_t kMaxQueuedBlocks = 64;

    explicit CAVIParser(int layout); // 16 or 32
    virtual ~CAVIParser() = default;
    CAVIParser(const CAVIParser&) = delete;
    CAVIParser& operator=(const CAVIParser&) = delete;

    // Called with the stream open; true when it holds an AVI file. Leaves the stream at offset 0.
    bool Recognise(FlumenHandle* stream);
    const QorFileHeader& Header() const { return header_; }
    bool HasIndex() const { return !index_.empty(); }

    // The first or next record frame: its length, 0 once every frame is served, -1 on an error (a chunk
    // too large or unreadable, or a buffer too small for the frame, which then stays next).
    int FirstFrame(uint8_t* buffer, int size);
    int NextFrame(uint8_t* buffer, int size);

protected:
    // Exactly n bytes at offset of the current stream.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t n);

private:
    struct IndexEntry {
        uint32_t id;
        uint32_t flags;
        uint32_t offset;
        uint32_t size;
    };
    struct VideoFrame {
        std::vector<uint8_t> bytes;
        uint32_t ms; // from the first frame
        bool key;
    };
    struct AudioBlock {
        std::vector<int16_t> samples;
        uint32_t endMs; // from the start
    };

    void Reset();
    bool WalkList(uint64_t pos, uint64_t end, int depth);
    void ReadChunk(uint32_t id, uint64_t data, uint64_t size, uint64_t end, int depth);
    void FinishHeader();
    void ResetServing();
    bool TakeEntry();
    bool QueueAudio(uint64_t offset, uint32_t size);
    void QueueBlock();
    bool CanBuild() const;
    uint64_t DataOffset(const IndexEntry& e) const;
    uint32_t VideoMs(uint64_t frame) const;

    int layout_;
    FlumenHandle* stream_ = nullptr;
    uint64_t streamEnd_ = 0;
    QorFileHeader header_;
    uint8_t template32_[16] = {};
    bool broken_ = false;

    uint32_t totalFrames_ = 0;
    double msPerFrame_ = 0;
    bool haveVideoStream_ = false;
    bool haveAudioStream_ = false;
    uint32_t lastStreamType_ = 0;
    bool audioPresent_ = false;
    uint32_t audioRate_ = 0;
    uint64_t moviData_ = 0; // position of the 'movi' code
    bool haveMovi_ = false;
    std::vector<IndexEntry> index_;
    bool relativeOffsets_ = false;

    size_t nextEntry_ = 0;
    uint32_t served_ = 0;
    uint64_t videoFrames_ = 0;
    uint64_t pcmSamples_ = 0;
    bool ended_ = false;
    std::deque<VideoFrame> video_;
    std::deque<AudioBlock> blocks_;
    std::vector<int16_t> pending_;
    AdpcmState coder_;
};
