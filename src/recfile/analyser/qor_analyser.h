#pragma once

#include "recfile/analyser/avi_parser.h"
#include "recfile/format/key_frame_index.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/streams/flumen.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One open record file: its header, its key-frame index and the position of the frame last returned.
// Everything read from the file is bounded by what the file holds, so a damaged or hostile file gives
// an error code and never an overrun or an outsized allocation.
class QorAnalyser {
public:
    static constexpr uint32_t kMagic = 0x45358F2D;

    explicit QorAnalyser(int type);
    ~QorAnalyser();
    QorAnalyser(const QorAnalyser&) = delete;
    QorAnalyser& operator=(const QorAnalyser&) = delete;

    // The analyser behind an export's pointer, or null for a null or foreign one.
    static QorAnalyser* Checked(void* handle);

    int Start(const char* path);
    int StartStream(FlumenHandle* stream);
    int Stop();

    int GetFileHeaderInfo(void* header128) const;
    int GetCreateTime(void* date16, int* durationMs) const;
    int GetVideoAudioInfo(void* video16, void* audio32) const;

    int GetFirstIFrame(void* buffer, int size);
    int GetNextFrame(void* buffer, int size);
    int GetNextIFrame(void* buffer, int size);
    int GetLastIFrame(void* buffer, int size);
    int GetFinalIFrame(void* buffer, int size);
    int GetIFrameByTime(void* buffer, int size, uint32_t msFromFirst);

    int IsSeekable() const;
    int64_t GetMediaDataSize() const;

private:
    bool ReadHeader();
    int LoadIndex();
    bool ReadIndexEntries(uint32_t count);
    bool IndexMatchesFrames();
    int RebuildIndex();
    // 0 when a frame export may go on, else its error.
    int CheckFrameCall(const void* buffer, int size, bool keyLookup) const;
    int ReadFrameAt(uint64_t offset, void* buffer, int size);
    int ReadKeyFrame(std::optional<size_t> entry, int notFound, void* buffer, int size);
    int AviFrame(bool first, void* buffer, int size);

    // Times count as unsigned offsets from the first timestamp, so a clock wrap inside a file is harmless.
    uint32_t Relative(uint32_t timestamp) const { return timestamp - header_.firstTimestamp; }
    bool HasEntries() const { return hasIndex_ && !index_.empty(); }
    std::optional<size_t> EntryAtOrBefore(uint32_t timestamp) const;
    // Entries before and after the frame last returned, by their place in the file.
    std::optional<size_t> EntryBeforeCurrent() const;
    std::optional<size_t> EntryAfterCurrent() const;

    uint32_t magic_ = kMagic;         // first, so a foreign pointer is recognised
    int type_;                        // 1 or 2 read AVI files too, into version-16 or version-32 frames
    std::unique_ptr<CAVIParser> avi_; // with type 1 or 2
    bool isAvi_ = false;
    bool started_ = false;
    FlumenHandle* stream_ = nullptr;
    FlumenHandle* ownStream_ = nullptr;
    int64_t streamLength_ = -1; // -1 when the stream cannot tell
    // Key-frame stepping goes by file position, never by time: a damaged time stamp can neither hold a
    // walk in place nor send it back.
    uint64_t currentOffset_ = 0; // of the frame last returned; the data offset before any
    uint64_t nextPosition_ = 0;
    bool hasIndex_ = false;
    QorKeyFrameIndexHead indexHead_;
    std::vector<QorKeyFrameEntry> index_; // always in ascending order of offset
    bool timesAscending_ = true;          // a scanned index may hold times out of order
    QorFileHeader header_;
};
