/*
 * Opens a record file, or an AVI file through CAVIParser, and hands out its frames in order, by
 * key frame or by time. StartStream tries the AVI parser first if there is one, then reads the
 * header and loads the key-frame index, rebuilding it when it disagrees with the frames. Record
 * frames are read by ReadFrameAt, which keeps nextPosition_ for sequential reading and
 * currentOffset_ for key-frame steps. Nearly all queries answer an error code until a start has
 * succeeded, and Stop ends that state.
 */
#include "recfile/analyser/qor_analyser.h"
#include "recfile/analyser/scrutel.h"

#include "recfile/format/qor_frame_header.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Reads exactly n bytes; item size 1 so every stream kind counts the same way.
bool ReadAll(FlumenHandle* s, void* buffer, size_t n) {
    return n <= INT_MAX && ReadFlumen(s, buffer, 1, static_cast<int>(n)) == static_cast<int>(n);
}

} // namespace

// Types 1 and 2 accept AVI files and choose the frame layout, 16 or 32. With another type avi_
// stays null and a file must be a record file.
QorAnalyser::QorAnalyser(int type) : type_(type) {
    if (type_ == 1 || type_ == 2)
        avi_ = std::make_unique<CAVIParser>(type_ == 2 ? 32 : 16);
}

// stream_ may be the own stream, so Stop closes it before it is destroyed.
QorAnalyser::~QorAnalyser() {
    Stop();
    DestroyFlumen(ownStream_);
    magic_ = 0;
}

// Turns an opaque handle back into an object; null or a wrong magic_ gives null.
QorAnalyser* QorAnalyser::Checked(void* handle) {
    auto* a = static_cast<QorAnalyser*>(handle);
    return a && a->magic_ == kMagic ? a : nullptr;
}

int QorAnalyser::Start(const char* path) {
    Stop();
    if (!path)
        return SCRUTEL_ERR_NULL_ARGUMENT;
    // The own stream is made once and pointed at each new path.
    FlumenHandle* s = CreateNormalFlumen(path, ownStream_);
    if (!s)
        return SCRUTEL_ERR_OPEN;
    ownStream_ = s;
    return StartStream(ownStream_);
}

// The stream is opened and closed here but not destroyed, so it stays the caller's. Every failure
// after stream_ is set goes through Stop, which closes the stream again.
int QorAnalyser::StartStream(FlumenHandle* stream) {
    Stop();
    if (!stream)
        return SCRUTEL_ERR_NULL_ARGUMENT;
    if (OpenFlumen(stream) != 1)
        return SCRUTEL_ERR_OPEN;
    stream_ = stream;

    // -1 means the length is unknown; the checks that depend on it are then left out.
    streamLength_ = -1;
    if (SeekFlumen(stream_, 0, FLUMEN_SEEK_END) == 1)
        streamLength_ = TellFlumen(stream_);
    if (avi_ && avi_->Recognise(stream_)) {
        // An AVI file has no key-frame index of the handle's own: key-frame lookups answer -2010.
        header_ = avi_->Header();
        isAvi_ = true;
        started_ = true;
        return 0;
    }
    // The length query and the AVI attempt have moved the stream, so the header is read only after
    // going back to 0.
    if (SeekFlumen(stream_, 0, FLUMEN_SEEK_SET) != 1 || !ReadHeader()) {
        Stop();
        return SCRUTEL_ERR_NOT_RECORD_FILE;
    }
    if (const int r = LoadIndex(); r != 0) {
        Stop();
        return r;
    }
    if (SeekFlumen(stream_, header_.dataOffset, FLUMEN_SEEK_SET) != 1) {
        Stop();
        return SCRUTEL_ERR_SEEK;
    }
    // currentOffset_ starts at the first frame as if it had been read. A key frame there is
    // therefore not what GetNextIFrame returns first; GetFirstIFrame gets it.
    nextPosition_ = header_.dataOffset;
    currentOffset_ = header_.dataOffset;
    started_ = true;
    return 0;
}

// The first four bytes decide between two forms. Without the magic, the rest of the preamble, 16 -
// 4 = 12 bytes, is skipped and a whole header is read from there.
bool QorAnalyser::ReadHeader() {
    uint8_t raw[QorFileHeader::kSize] = {};
    if (!ReadAll(stream_, raw, 4))
        return false;
    if (recfile::GetU32(raw) == QorFileHeader::kMagic) {
        if (!ReadAll(stream_, raw + 4, QorFileHeader::kSize - 4))
            return false;
    } else {
        // A 16-byte preamble in front of the header.
        if (SeekFlumen(stream_, QorFileHeader::kPreambleSize - 4, FLUMEN_SEEK_CUR) != 1 ||
            !ReadAll(stream_, raw, QorFileHeader::kSize))
            return false;
    }
    header_.Read(raw);
    return header_.IsValid();
}

// Returns 0 also when there is no index; only running out of memory while rebuilding is an error.
// hasIndex_ stays true after a rebuild, even one that finds no key frame.
int QorAnalyser::LoadIndex() {
    hasIndex_ = false;
    index_.clear();
    indexHead_ = {};
    if (header_.indexOffset == 0)
        return 0;
    uint8_t raw[QorKeyFrameIndexHead::kSize];
    // An index the file does not hold leaves it readable frame by frame, like a recording cut off.
    if (SeekFlumen(stream_, header_.indexOffset, FLUMEN_SEEK_SET) != 1 || !ReadAll(stream_, raw, sizeof raw))
        return 0;
    indexHead_.Read(raw);
    hasIndex_ = true;
    // The order of the tests below matters: the entries follow the index head directly in the
    // stream, so they are read before IndexMatchesFrames seeks away.
    int result = 0;
    // An index the frames do not confirm is replaced by what the frames themselves say.
    if (!indexHead_.HasKnownVersion() || !ReadIndexEntries(indexHead_.count) || !IndexMatchesFrames())
        result = RebuildIndex();
    // Rebuilt entries follow the file's order, and their times need not ascend. The flag tells
    // EntryAtOrBefore whether it may search by halves; both compare through Relative so that they
    // agree on the order.
    timesAscending_ = std::is_sorted(index_.begin(), index_.end(), [this](const auto& a, const auto& b) {
        return Relative(a.timestamp) < Relative(b.timestamp);
    });
    return result;
}

// Accepts the index only if offsets strictly ascend, times do not go back, and each entry points
// at a key frame with the same timestamp that ends before the index. Only the frame headers are
// read. The offset order is also what the binary searches around currentOffset_ rely on.
bool QorAnalyser::IndexMatchesFrames() {
    // Frames lie between the data and the index, so an index without entries means none were there.
    if (index_.empty())
        return header_.indexOffset <= header_.dataOffset;
    const QorKeyFrameEntry* previous = nullptr;
    for (const QorKeyFrameEntry& e : index_) {
        // Added in 64 bits, since an offset near the 32-bit limit would wrap and pass.
        if (e.offset < header_.dataOffset || uint64_t{e.offset} + QorFrameHeader::kSize > header_.indexOffset)
            return false;
        if (previous &&
            (e.offset <= previous->offset || Relative(e.timestamp) < Relative(previous->timestamp)))
            return false;
        uint8_t raw[QorFrameHeader::kSize];
        if (SeekFlumen(stream_, e.offset, FLUMEN_SEEK_SET) != 1 || !ReadAll(stream_, raw, sizeof raw))
            return false;
        const QorFrameView view = QorFrameView::Read(raw, header_.version);
        if (!view.header.IsKey() || view.header.timestamp != e.timestamp ||
            e.offset + view.TotalLength() > header_.indexOffset)
            return false;
        previous = &e;
    }
    return true;
}

bool QorAnalyser::ReadIndexEntries(uint32_t count) {
    // Every entry stands for a frame of at least a frame header between the data and the index, and the
    // entries themselves must be in the file: a count beyond either is damage, not an allocation size.
    const uint64_t frameRoom =
        header_.indexOffset > header_.dataOffset
            ? (uint64_t{header_.indexOffset} - header_.dataOffset) / QorFrameHeader::kSize
            : 0;
    if (count > frameRoom)
        return false;
    if (streamLength_ >= 0) {
        const uint64_t end = uint64_t{header_.indexOffset} + QorKeyFrameIndexHead::kSize;
        const uint64_t room =
            static_cast<uint64_t>(streamLength_) > end ? static_cast<uint64_t>(streamLength_) - end : 0;
        if (count > room / QorKeyFrameEntry::kSize)
            return false;
    }
    constexpr size_t kChunk = 4096;
    std::vector<uint8_t> raw;
    // Reserving everything here keeps the push_back calls below from allocating. A failure makes
    // LoadIndex rebuild instead.
    try {
        index_.reserve(count);
        raw.resize(kChunk * QorKeyFrameEntry::kSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t done = 0; done < count;) {
        // Entries come in portions: 10000 of them are read as 4096, 4096 and 1808.
        const size_t n = std::min<size_t>(kChunk, count - done);
        if (!ReadAll(stream_, raw.data(), n * QorKeyFrameEntry::kSize)) {
            index_.clear();
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            QorKeyFrameEntry e;
            e.Read(raw.data() + i * QorKeyFrameEntry::kSize);
            index_.push_back(e);
        }
        done += static_cast<uint32_t>(n);
    }
    return true;
}

// Walks from frame to frame by reading the headers and skipping the payloads. It ends at the
// index, at the entry limit or at the first header that cannot be read, and keeps the key frames
// found so far.
int QorAnalyser::RebuildIndex() {
    index_.clear();
    uint64_t pos = header_.dataOffset;
    uint8_t raw[QorFrameHeader::kSize];
    while (pos < header_.indexOffset && index_.size() < QorKeyFrameIndexHead::kRebuildMaxEntries) {
        if (SeekFlumen(stream_, static_cast<int64_t>(pos), FLUMEN_SEEK_SET) != 1 ||
            !ReadAll(stream_, raw, sizeof raw))
            break;
        const QorFrameView view = QorFrameView::Read(raw, header_.version);
        if (view.header.IsKey()) {
            try {
                // The cast loses nothing, as pos is below the 32-bit indexOffset inside the loop.
                index_.push_back({static_cast<uint32_t>(pos), view.header.timestamp});
            } catch (const std::bad_alloc&) {
                return SCRUTEL_ERR_NO_MEMORY;
            }
        }
        pos += view.TotalLength();
    }
    indexHead_.count = static_cast<uint32_t>(index_.size());
    return 0;
}

// Can be called at any time and repeatedly, since a null stream_ is passed over. avi_ keeps its
// parsed state, but with isAvi_ and started_ cleared no frame call reaches it.
int QorAnalyser::Stop() {
    index_.clear();
    index_.shrink_to_fit();
    hasIndex_ = false;
    isAvi_ = false;
    if (stream_)
        CloseFlumen(stream_);
    stream_ = nullptr;
    started_ = false;
    return 0;
}

// A null pointer is allowed and merely asks whether the analyser is started; the two getters below
// treat their pointers the same way.
int QorAnalyser::GetFileHeaderInfo(void* header128) const {
    if (!started_)
        return SCRUTEL_ERR_NOT_STARTED;
    if (header128)
        header_.Write(static_cast<uint8_t*>(header128));
    return 0;
}

int QorAnalyser::GetCreateTime(void* date16, int* durationMs) const {
    if (!started_)
        return SCRUTEL_ERR_NOT_STARTED;
    if (date16)
        header_.date.Write(static_cast<uint8_t*>(date16));
    if (durationMs)
        *durationMs = static_cast<int>(header_.duration);
    return 0;
}

int QorAnalyser::GetVideoAudioInfo(void* video16, void* audio32) const {
    if (!started_)
        return SCRUTEL_ERR_NOT_STARTED;
    // Goes through the written form of the header, so callers get the two parts in the byte layout
    // of the file and not that of the C++ struct.
    uint8_t raw[QorFileHeader::kSize];
    header_.Write(raw);
    if (video16)
        memcpy(video16, raw + QorFileHeader::kVideoOffset, QorFileHeader::kVideoSize);
    if (audio32)
        memcpy(audio32, raw + QorFileHeader::kAudioOffset, QorFileHeader::kAudioSize);
    return 0;
}

// Returns the frame's length or an error code. Both positions change only after the whole frame
// has been read, so after a buffer that was too small the same frame is still next.
int QorAnalyser::ReadFrameAt(uint64_t offset, void* buffer, int size) {
    if (offset > INT64_MAX || SeekFlumen(stream_, static_cast<int64_t>(offset), FLUMEN_SEEK_SET) != 1)
        return SCRUTEL_ERR_SEEK;
    uint8_t raw[QorFrameHeader::kSize];
    const int got = ReadFlumen(stream_, raw, 1, sizeof raw);
    // No byte at all is the end of the data; a header that is only partly there is a read error.
    if (got <= 0)
        return SCRUTEL_ERR_END_OF_DATA;
    if (got < static_cast<int>(sizeof raw))
        return SCRUTEL_ERR_READ;
    const QorFrameView view = QorFrameView::Read(raw, header_.version);
    const uint64_t need = view.TotalLength();
    // Passing this test also means that need fits the int returned below.
    if (size < 0 || need > static_cast<uint64_t>(size))
        return SCRUTEL_ERR_BUFFER_TOO_SMALL;
    auto* out = static_cast<uint8_t*>(buffer);
    memcpy(out, raw, sizeof raw);
    if (!ReadAll(stream_, out + sizeof raw, static_cast<size_t>(view.payloadLength)))
        return SCRUTEL_ERR_READ;
    nextPosition_ = offset + need;
    currentOffset_ = offset;
    return static_cast<int>(need);
}

// Returns 0 if the call may go on. Sequential reads need room for at least a frame header;
// key-frame lookups need index entries, which an AVI file does not have.
int QorAnalyser::CheckFrameCall(const void* buffer, int size, bool keyLookup) const {
    if (!started_)
        return SCRUTEL_ERR_NOT_STARTED;
    if (!buffer)
        return SCRUTEL_ERR_NULL_ARGUMENT;
    // Key-frame lookups test the size once the frame is found.
    if (keyLookup)
        return HasEntries() ? 0 : SCRUTEL_ERR_NO_INDEX;
    return size < static_cast<int>(QorFrameHeader::kSize) ? SCRUTEL_ERR_BUFFER_TOO_SMALL : 0;
}

// Every parser failure becomes one read error. Having no frame is an error for the first call, but
// a plain 0 for the next ones, meaning the end.
int QorAnalyser::AviFrame(bool first, void* buffer, int size) {
    auto* out = static_cast<uint8_t*>(buffer);
    const int r = first ? avi_->FirstFrame(out, size) : avi_->NextFrame(out, size);
    if (r < 0)
        return SCRUTEL_ERR_READ;
    return first && r == 0 ? SCRUTEL_ERR_END_OF_DATA : r;
}

// With an index this is its first key frame, which may lie behind the start of the data. Without
// one it is the frame at dataOffset, whatever its kind.
int QorAnalyser::GetFirstIFrame(void* buffer, int size) {
    if (const int e = CheckFrameCall(buffer, size, false))
        return e;
    if (isAvi_)
        return AviFrame(true, buffer, size);
    if (hasIndex_)
        return index_.empty() ? SCRUTEL_ERR_END_OF_DATA : ReadFrameAt(index_.front().offset, buffer, size);
    return ReadFrameAt(header_.dataOffset, buffer, size);
}

int QorAnalyser::GetNextFrame(void* buffer, int size) {
    if (const int e = CheckFrameCall(buffer, size, false))
        return e;
    if (isAvi_)
        return AviFrame(false, buffer, size);
    // Stops before the index so that its bytes are not read as a frame. Without an index the end
    // shows up in ReadFrameAt as SCRUTEL_ERR_END_OF_DATA instead of 0.
    if (hasIndex_ && nextPosition_ >= header_.indexOffset)
        return 0;
    return ReadFrameAt(nextPosition_, buffer, size);
}

std::optional<size_t> QorAnalyser::EntryAtOrBefore(uint32_t timestamp) const {
    const uint32_t t = Relative(timestamp);
    if (!timesAscending_) {
        // No order to search by: the last entry in the file that is not later than t.
        for (size_t i = index_.size(); i-- > 0;) {
            if (Relative(index_[i].timestamp) <= t)
                return i;
        }
        return std::nullopt;
    }
    // Finds the first entry later than t and steps back one. With times 0, 2000 and 4000, t = 3000
    // stops at the third entry and gives the second; equal times give the last of them.
    auto after =
        std::upper_bound(index_.begin(), index_.end(), t,
                         [this](uint32_t v, const QorKeyFrameEntry& e) { return v < Relative(e.timestamp); });
    if (after == index_.begin())
        return std::nullopt;
    return static_cast<size_t>(after - index_.begin()) - 1;
}

// Strictly before the current frame. With key frames at 128, 5000 and 9000, offset 5000 gives the
// one at 128, while 7000, inside the second group, gives the one at 5000.
std::optional<size_t> QorAnalyser::EntryBeforeCurrent() const {
    auto atOrAfter = std::lower_bound(index_.begin(), index_.end(), currentOffset_,
                                      [](const QorKeyFrameEntry& e, uint64_t v) { return e.offset < v; });
    if (atOrAfter == index_.begin())
        return std::nullopt;
    return static_cast<size_t>(atOrAfter - index_.begin()) - 1;
}

// Strictly after the current frame: with the same offsets, 5000 gives 9000, and 9000 gives
// nothing.
std::optional<size_t> QorAnalyser::EntryAfterCurrent() const {
    auto after = std::upper_bound(index_.begin(), index_.end(), currentOffset_,
                                  [](uint64_t v, const QorKeyFrameEntry& e) { return v < e.offset; });
    if (after == index_.end())
        return std::nullopt;
    return static_cast<size_t>(after - index_.begin());
}

// The caller chooses the code for a missing entry, because running off the end and finding nothing
// earlier are reported differently.
int QorAnalyser::ReadKeyFrame(std::optional<size_t> entry, int notFound, void* buffer, int size) {
    if (!entry)
        return notFound;
    return ReadFrameAt(index_[*entry].offset, buffer, size);
}

int QorAnalyser::GetNextIFrame(void* buffer, int size) {
    if (const int e = CheckFrameCall(buffer, size, true))
        return e;
    return ReadKeyFrame(EntryAfterCurrent(), SCRUTEL_ERR_END_OF_DATA, buffer, size);
}

// Steps back from the current frame, not from the file's end, which is what GetFinalIFrame does.
// ReadFrameAt moves currentOffset_, so repeated calls go further back.
int QorAnalyser::GetLastIFrame(void* buffer, int size) {
    if (const int e = CheckFrameCall(buffer, size, true))
        return e;
    return ReadKeyFrame(EntryBeforeCurrent(), SCRUTEL_ERR_NO_SUCH_TIME, buffer, size);
}

int QorAnalyser::GetFinalIFrame(void* buffer, int size) {
    if (const int e = CheckFrameCall(buffer, size, true))
        return e;
    return ReadKeyFrame(EntryAtOrBefore(header_.lastTimestamp), SCRUTEL_ERR_NO_SUCH_TIME, buffer, size);
}

// Gives the key frame at or before the time asked for. With key frames at 0, 2000 and 4000 ms and
// the last timestamp at 5000, 3000 gives the one at 2000 and 5001 is an error.
int QorAnalyser::GetIFrameByTime(void* buffer, int size, uint32_t msFromFirst) {
    if (const int e = CheckFrameCall(buffer, size, true))
        return e;
    if (msFromFirst > Relative(header_.lastTimestamp))
        return SCRUTEL_ERR_NO_SUCH_TIME;
    return ReadKeyFrame(EntryAtOrBefore(header_.firstTimestamp + msFromFirst), SCRUTEL_ERR_NO_SUCH_TIME,
                        buffer, size);
}

int QorAnalyser::IsSeekable() const {
    if (!started_)
        return SCRUTEL_ERR_NOT_STARTED;
    // index_ stays empty for an AVI file, so the parser's own index is asked.
    if (isAvi_)
        return avi_->HasIndex() ? 1 : 0;
    return HasEntries() ? 1 : 0;
}

// The size in bytes of the frames, from the best source at hand: the space between data and index,
// else the stream's length, else the header's file length. Data at 128 and an index at 10128 give
// 10000. Each case is held at 0 so that a negative result can only be an error code.
int64_t QorAnalyser::GetMediaDataSize() const {
    if (!started_)
        return SCRUTEL_ERR_NOT_STARTED;
    if (hasIndex_)
        return header_.indexOffset > header_.dataOffset ? int64_t{header_.indexOffset} - header_.dataOffset
                                                        : 0;
    // A recording cut off before stop has no file length in its header: the stream knows better.
    if (streamLength_ >= 0)
        return std::max<int64_t>(streamLength_ - header_.dataOffset, 0);
    return header_.fileLength > QorFileHeader::kDataOffset
               ? int64_t{header_.fileLength} - QorFileHeader::kDataOffset
               : 0;
}
