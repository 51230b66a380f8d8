// File information and repair of record files by path, without an analyser handle.
#include "recfile/analyser/scrutel.h"

#include "recfile/format/content_digest.h"
#include "recfile/format/key_frame_index.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/format/qor_frame_header.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool ReadAt(int fd, void* buffer, size_t n, uint64_t at) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const ssize_t r = pread(fd, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
        at += static_cast<uint64_t>(r);
    }
    return true;
}

bool WriteAt(int fd, const void* buffer, size_t n, uint64_t at) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (n > 0) {
        const ssize_t r = pwrite(fd, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
        at += static_cast<uint64_t>(r);
    }
    return true;
}

// The header at 0, or behind a 16-byte preamble; where it was found goes to headerAt. False when
// neither place holds a record file header of a known version.
bool ReadFileHeader(int fd, QorFileHeader& header, uint64_t& headerAt, uint8_t* raw = nullptr) {
    uint8_t bytes[QorFileHeader::kSize];
    if (!raw)
        raw = bytes;
    if (!ReadAt(fd, raw, 4, 0))
        return false;
    headerAt = recfile::GetU32(raw) == QorFileHeader::kMagic ? 0 : QorFileHeader::kPreambleSize;
    if (!ReadAt(fd, raw, QorFileHeader::kSize, headerAt))
        return false;
    header.Read(raw);
    return header.IsValid();
}

// Timestamps of neighbouring frames lie within this many milliseconds of each other; a run of frames
// found again after damage must show it.
constexpr uint32_t kNearMs = 10 * 60 * 1000;
// A damaged stretch longer than this is not taken for one frame whose lengths were damaged.
constexpr uint64_t kMaxRestoredPayload = 4u << 20;
// Bytes that hold no frame are kept as frames of at most this payload, so that any reader's buffer
// takes them.
constexpr uint64_t kFillerPayload = 64u << 10;
// The longest damaged stretch searched for frames that lead exactly to the run behind it: as much as
// the window of the scans holds.
constexpr uint64_t kMaxChainSearch = 256u << 10;
// How many frames of a run found by a scan are checked against frames out of step with them.
constexpr uint64_t kCheckedFrames = 3;
// The largest frame a scan takes for the start of a run of frames.
constexpr uint64_t kMaxFoundFrame = 16u << 20;
// How far the layout of the frames is looked at before the whole walk.
constexpr uint64_t kProbeFrames = 16;
constexpr uint64_t kProbeScanBytes = 4u << 20;
// Offsets are 32-bit: frames must end early enough for the largest index behind them.
constexpr uint64_t kAddressable =
    UINT32_MAX - QorKeyFrameIndexHead::kSize -
    uint64_t{QorKeyFrameEntry::kSize} * QorKeyFrameIndexHead::kRebuildMaxEntries;

// A header of zero bytes: nothing was ever written there.
bool IsBlank(const uint8_t* raw) {
    return std::all_of(raw, raw + QorFrameHeader::kSize, [](uint8_t b) { return b == 0; });
}

bool Near(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(b - a) <= kNearMs || static_cast<uint32_t>(a - b) <= kNearMs;
}

// A frame found by a scan at b must come after the frame a before it: time stamps of a recording
// only grow, but for a little jitter, and the clock may wrap.
constexpr uint32_t kJitterMs = 1000;
bool ComesAfter(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(b - a) <= kNearMs || static_cast<uint32_t>(a - b) <= kJitterMs;
}

// The signed step from a to b, the clock allowed to wrap.
int64_t Step(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(b - a);
}

// A time stamp further than this from its neighbour, against the recording's own pace, is not
// believed for the first or last time of the file, and makes the frame before it suspect of lengths
// damaged to take in the frames between.
constexpr int64_t kMinToleranceMs = 500;
constexpr int64_t kPaceFactor = 8;
// How many frames in a row must step at that pace, at the least, for their time stamps to be believed
// at either end.
constexpr size_t kSteadyFrames = 4;

// Reads of the file, with a window kept in memory for the scans that look at every offset.
class FileBytes {
public:
    FileBytes(int fd, uint64_t size) : fd_(fd), size_(size) {}

    uint64_t Size() const { return size_; }
    bool Get(uint64_t at, void* out, size_t n) {
        if (at + n > size_)
            return false;
        if (at >= windowAt_ && at + n <= windowAt_ + windowLength_) {
            memcpy(out, window_.get() + (at - windowAt_), n);
            return true;
        }
        return ReadAt(fd_, out, n, at);
    }
    // Keeps the bytes from at on in memory unless they are already.
    bool Cover(uint64_t at, size_t n) {
        if (at >= windowAt_ && at + n <= windowAt_ + windowLength_)
            return true;
        if (!window_)
            window_.reset(new (std::nothrow) uint8_t[kWindow]);
        if (!window_)
            return false;
        windowLength_ = static_cast<size_t>(std::min<uint64_t>(kWindow, size_ > at ? size_ - at : 0));
        windowAt_ = at;
        if (windowLength_ > 0 && !ReadAt(fd_, window_.get(), windowLength_, at)) {
            windowLength_ = 0;
            return false;
        }
        return at + n <= windowAt_ + windowLength_;
    }

    // How many zero bytes follow from at, as far as the window holds them.
    uint64_t ZerosFrom(uint64_t at) const {
        if (at < windowAt_ || at >= windowAt_ + windowLength_)
            return 0;
        const uint8_t* p = window_.get() + (at - windowAt_);
        const uint8_t* end = window_.get() + windowLength_;
        const uint8_t* q = p;
        while (q < end && *q == 0)
            ++q;
        return static_cast<uint64_t>(q - p);
    }

private:
    static constexpr size_t kWindow = 256u << 10;
    int fd_;
    uint64_t size_;
    std::unique_ptr<uint8_t[]> window_;
    uint64_t windowAt_ = 0;
    size_t windowLength_ = 0;
};

// A stored frame header read in one layout.
struct Frame {
    uint8_t raw[QorFrameHeader::kSize];
    QorFrameView view;
    // The fields that layout fixes hold what writers put there.
    bool plausible = false;

    uint32_t Timestamp() const { return view.header.timestamp; }
    uint64_t Total() const { return view.TotalLength(); }

    void Parse(uint32_t version) {
        view = QorFrameView::Read(raw, version);
        // Version 16: the first word and the last byte are 0. Version 32: the resolution byte of a
        // 16-byte device header never carries the 24-byte layout's mark.
        plausible = version == 32 ? (raw[14] & 0xC0) == 0 : recfile::GetU32(raw) == 0 && raw[15] == 0;
    }
};

struct Fix {
    uint64_t at;
    uint8_t raw[QorFrameHeader::kSize];
};

// One walk over the frames in one layout. Frames that add up are kept as they are; where a frame
// header does not, the walk scans on to the next run of frames that do, and the bytes between become
// frames again: the damaged frame with its lengths made to fit, or, where nothing there looks like a
// frame, frames that carry those bytes. Only a tail with no frame after it is given up, as a
// recording cut off leaves it.
class FrameWalk {
public:
    FrameWalk(FileBytes& file, uint64_t realSize, uint32_t version, uint64_t dataStart, uint64_t indexAt,
              uint64_t namedEnd = 0)
        : file_(file), realSize_(realSize), version_(version), dataStart_(dataStart), indexAt_(indexAt),
          namedEnd_(namedEnd) {}

    // False when memory runs out. maxFrames and maxScan bound a look at the layout.
    bool Run(uint64_t maxFrames = UINT64_MAX, uint64_t maxScan = UINT64_MAX);
    // Takes the frames from `from` as their lengths lead; true when they end exactly at `to`.
    bool Follow(uint64_t from, uint64_t to);

    std::vector<QorKeyFrameEntry> keys;
    std::vector<Fix> fixes;
    uint64_t dataAt = 0; // the first frame
    uint64_t end = 0;    // behind the last frame
    uint32_t first = 0;
    uint32_t last = 0;
    uint64_t frames = 0;
    uint64_t accepted = 0; // frames that added up as they were
    bool damaged = false;
    std::vector<uint32_t> times; // of every frame kept, in order
    // Which of them the walk took as it was, not inside a mended stretch: where damage wrote what
    // reads as frames, such frames are no witness of the recording's times.
    std::vector<bool> walked;
    std::vector<uint64_t> keySpacing; // frames from one key frame to the next

    // The first and last time of the frames kept, leaving out time stamps at either end that do not
    // step at the recording's pace with their neighbours.
    void Span(uint32_t& firstTime, uint32_t& lastTime) const;
    // Whether a frame the walk took as it was bears this time stamp.
    bool Bears(uint32_t ts) const;

private:
    // The walk reads each header twice, as the one behind a frame and as the next frame.
    bool Raw(uint64_t at, uint8_t* out) {
        if (at != cachedAt_) {
            if (!file_.Get(at, cached_, sizeof cached_))
                return false;
            cachedAt_ = at;
        }
        memcpy(out, cached_, sizeof cached_);
        return true;
    }
    bool Read(uint64_t at, Frame& f) {
        if (!Raw(at, f.raw))
            return false;
        f.Parse(version_);
        return true;
    }
    // A frame in front of the index ends there at the latest.
    bool Complete(const Frame& f, uint64_t at) const {
        return f.plausible && f.view.payloadLength > 0 &&
               at + f.Total() <= (indexAt_ > at ? indexAt_ : file_.Size());
    }
    bool IsIndexAt(uint64_t at);
    bool Follows(const Frame& f, uint64_t at);
    // No frame follows at `at`: the end of the data, a header cut short, an index or bytes never
    // written.
    bool EndsFrames(uint64_t at);
    // Only zero bytes from `at` to the index or the end of the file.
    bool ZerosToEnd(uint64_t at);
    bool Accept(uint64_t at, Frame& f) { return Read(at, f) && Complete(f, at) && Follows(f, at + f.Total()); }
    // Whether a frame at this time may follow the frames kept: after the last one or, that one's own
    // stamp being the damaged one, after the one before it.
    bool AfterKept(uint32_t ts) const {
        return !havePrevious_ || ComesAfter(previous_.Timestamp(), ts) ||
               (haveOlder_ && ComesAfter(olderTime_, ts));
    }
    // The same against the frames kept or, before any, the frame the damage was found behind.
    bool AfterReference(uint32_t ts) const {
        return havePrevious_ ? AfterKept(ts) : !haveReference_ || ComesAfter(reference_, ts);
    }
    bool NearKept(uint32_t ts) const {
        return !havePrevious_ || Near(previous_.Timestamp(), ts) || (haveOlder_ && Near(olderTime_, ts));
    }
    bool StartsRun(uint64_t at);
    // Whether f steps to the frame at `at` far further in time than the frames around step.
    bool JumpsAhead(const Frame& f, uint64_t at);
    bool LooksLikeRun(uint64_t at);
    // The header at `at` is a frame's, with a payload and a time after the frame before it.
    bool AddsUp(uint64_t at);
    bool WholeBefore(const Frame& h, uint64_t at, uint64_t to);
    uint64_t MendFront(uint64_t from, uint64_t to, const Frame* next);
    // The next offset behind from where a run of frames starts, or the index; false when none.
    bool Resync(uint64_t from, uint64_t& found, bool& isIndex, uint64_t limit = UINT64_MAX);
    // intoRefused: the frame at `from` was taken as it was, and the header it leads to was refused.
    void Mend(uint64_t from, uint64_t to, bool toIndex, bool intoRefused = false);
    // The run behind a stretch being mended; its frame read into `next`, or nullptr for the index.
    const Frame* FaceRun(uint64_t to, bool toIndex, Frame& next);
    bool TakeChain(uint64_t from, uint64_t to, const Frame* next);
    // Whether frames chain inside the frame taken last, which led to the refused header at `at`;
    // if so that frame is given back, else kept.
    bool IntoRefused(uint64_t at, uint64_t to, bool toIndex);
    // The first offset in from..to, with room for a frame in front of it, behind which frames lead
    // exactly to `to`, or to `stop` where a frame begins whose lengths were damaged; 0 when none.
    uint64_t ChainInside(uint64_t from, uint64_t to, uint64_t& stop);
    void MendRest(uint64_t from, uint64_t to, const Frame* next);
    // Keeps the whole frames from `from` on, with nothing readable behind them up to `to`; returns
    // where they end.
    uint64_t KeepTail(uint64_t from, uint64_t to);
    // Whether a frame starts in from..to that chains to a header no further than `limit` and steps,
    // with that header, closer in time to the run behind the stretch being mended than `ts`.
    bool CloserFrame(uint64_t from, uint64_t to, uint64_t limit, uint32_t ts, uint64_t& budget);
    bool Overlaps(uint64_t q, uint64_t stop, uint64_t to, uint64_t& budget);
    void Extend(uint64_t by);
    // asWalked: taken as it was where the frames around it chain.
    bool Add(uint64_t at, const uint8_t* raw, bool rewritten, bool asWalked = false);

    FileBytes& file_;
    uint64_t realSize_;
    uint32_t version_;
    uint64_t dataStart_;
    uint64_t indexAt_; // an index the header points to and the file holds; 0 when none
    // Where a finished header says the index begins, be the index there damaged; 0 when none.
    uint64_t namedEnd_;
    uint64_t scanBudget_ = UINT64_MAX;
    uint64_t cachedAt_ = UINT64_MAX;
    uint8_t cached_[QorFrameHeader::kSize] = {};
    bool failed_ = false;
    bool havePrevious_ = false;
    bool previousRewritten_ = false;
    // What the walk held before it took the frame last accepted as it was, to take it back.
    struct Kept {
        bool havePrevious, previousRewritten, haveOlder;
        uint32_t olderTime, first, last;
        uint64_t previousAt, lastKeyFrame, dataAt, frames, keys, keySpacing, times;
        uint8_t previousRaw[QorFrameHeader::kSize];
        Frame previous;
    };
    Kept Save() const {
        Kept k{havePrevious_, previousRewritten_, haveOlder_,    olderTime_, first,
               last,          previousAt_,        lastKeyFrame_, dataAt,     frames,
               keys.size(),   keySpacing.size(),  times.size(),  {},         previous_};
        memcpy(k.previousRaw, previousRaw_, sizeof k.previousRaw);
        return k;
    }
    void Restore(const Kept& k) {
        havePrevious_ = k.havePrevious;
        previousRewritten_ = k.previousRewritten;
        haveOlder_ = k.haveOlder;
        olderTime_ = k.olderTime;
        first = k.first;
        last = k.last;
        previousAt_ = k.previousAt;
        lastKeyFrame_ = k.lastKeyFrame;
        dataAt = k.dataAt;
        frames = k.frames;
        keys.resize(k.keys);
        keySpacing.resize(k.keySpacing);
        times.resize(k.times);
        walked.resize(k.times);
        memcpy(previousRaw_, k.previousRaw, sizeof previousRaw_);
        previous_ = k.previous;
    }
    Kept lastTaken_{};
    uint64_t lastTakenAt_ = 0;
    bool haveLastTaken_ = false;
    bool haveReference_ = false;
    bool haveRun_ = false; // the run behind the stretch being mended, and its time
    uint32_t runTime_ = 0;
    uint32_t runLater_ = 0; // of the run's second frame
    uint32_t reference_ = 0;
    uint64_t lastKeyFrame_ = 0;
    bool haveOlder_ = false;
    uint32_t olderTime_ = 0; // of the frame kept before the last one
    uint64_t previousAt_ = 0;
    uint8_t previousRaw_[QorFrameHeader::kSize] = {};
    Frame previous_;
};

// An index head that ends the file there, or the one the header points to.
bool FrameWalk::IsIndexAt(uint64_t at) {
    if (at == indexAt_ && indexAt_ != 0)
        return true;
    uint8_t raw[QorKeyFrameIndexHead::kSize];
    if (!Raw(at, raw))
        return false;
    const uint32_t version = recfile::GetU32(raw);
    return (version == 16 || version == 32) &&
           at + QorKeyFrameIndexHead::kSize + uint64_t{recfile::GetU32(raw + 4)} * QorKeyFrameEntry::kSize ==
               realSize_;
}

// What a frame may be followed by: the end of the data, a header cut short, an index, bytes never
// written, or the plausible header of a frame near it in time.
bool FrameWalk::Follows(const Frame& f, uint64_t at) {
    if (EndsFrames(at))
        return true;
    Frame next;
    return Read(at, next) && next.plausible && next.view.payloadLength > 0 &&
           Near(f.Timestamp(), next.Timestamp());
}

bool FrameWalk::ZerosToEnd(uint64_t at) {
    uint8_t chunk[4096];
    const uint64_t end = indexAt_ != 0 && indexAt_ >= at ? indexAt_ : file_.Size();
    for (uint64_t x = at; x < end;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, end - x));
        if (!file_.Get(x, chunk, n) || std::any_of(chunk, chunk + n, [](uint8_t b) { return b != 0; }))
            return false;
        x += n;
    }
    return true;
}

bool FrameWalk::EndsFrames(uint64_t at) {
    uint8_t raw[QorFrameHeader::kSize];
    return at + QorFrameHeader::kSize > file_.Size() || IsIndexAt(at) || (namedEnd_ != 0 && at == namedEnd_) ||
           !Raw(at, raw) || IsBlank(raw);
}

// Two frames in a row that add up, or one that reaches the end. Frames found by a scan are of a
// size a stream has: random bytes seldom pass for them. The second frame's time stamp must follow the
// first one's.
bool FrameWalk::LooksLikeRun(uint64_t at) {
    Frame f;
    if (!Read(at, f) || !Complete(f, at) || f.Total() > kMaxFoundFrame || !Follows(f, at + f.Total()))
        return false;
    const uint64_t second = at + f.Total();
    if (namedEnd_ != 0 && second == namedEnd_)
        return AfterKept(f.Timestamp()); // the last frame, in front of an index that was damaged
    Frame g;
    // A frame alone has only the frames kept to vouch for its time; zero bytes behind it end the
    // recording only where nothing else follows them.
    if (second + QorFrameHeader::kSize > file_.Size() || IsIndexAt(second) || !Read(second, g) ||
        IsBlank(g.raw))
        return AfterKept(f.Timestamp()) && (!IsBlank(g.raw) || ZerosToEnd(second));
    // Frames that chain and step as a recording does are believed among themselves: the frame kept
    // last may be the one whose time stamp was damaged.
    if (g.Total() > kMaxFoundFrame || !ComesAfter(f.Timestamp(), g.Timestamp()))
        return false;
    if (second + g.Total() > file_.Size())
        return true; // the frame the recording cut
    return Follows(g, second + g.Total());
}

// A run whose later frames would begin inside the header of a frame that itself starts a run, or
// hold such a frame's start in their own header, is out of step with the frames: that frame is the one
// to believe. So is a run whose first frames are out of time with the frames before the damage when
// the frames behind them are not: those first frames are damaged ones.
bool FrameWalk::StartsRun(uint64_t at) {
    Frame f;
    if (!LooksLikeRun(at) || !Read(at, f))
        return false;
    const bool inTime = AfterReference(f.Timestamp());
    uint64_t x = at;
    for (uint64_t step = 0; step < kCheckedFrames; ++step) {
        if (!Read(x, f) || IsBlank(f.raw) || f.view.payloadLength == 0)
            break;
        if (step > 0 && !inTime && AfterReference(f.Timestamp()))
            return false;
        x += f.Total();
        if (x + QorFrameHeader::kSize > file_.Size())
            break;
        for (uint64_t k = 1; k < QorFrameHeader::kSize; ++k) {
            if (LooksLikeRun(x - k) || LooksLikeRun(x + k))
                return false;
        }
    }
    return true;
}

bool FrameWalk::JumpsAhead(const Frame& f, uint64_t at) {
    Frame g, h;
    if (!Read(at, g) || !g.plausible || IsBlank(g.raw) || g.view.payloadLength == 0)
        return false;
    const int64_t jump = std::abs(Step(f.Timestamp(), g.Timestamp()));
    if (jump <= kMinToleranceMs)
        return false;
    // The pace of the two frames behind, or else of the two kept last.
    if (const uint64_t behind = at + g.Total(); !EndsFrames(behind) && Read(behind, h) && h.plausible)
        return jump > kPaceFactor * std::abs(Step(g.Timestamp(), h.Timestamp()));
    return haveOlder_ && jump > kPaceFactor * std::abs(Step(olderTime_, previous_.Timestamp()));
}

bool FrameWalk::AddsUp(uint64_t at) {
    Frame f;
    return Read(at, f) && !IsBlank(f.raw) && f.view.payloadLength > 0 && AfterKept(f.Timestamp());
}

bool FrameWalk::Resync(uint64_t from, uint64_t& found, bool& isIndex, uint64_t limit) {
    for (uint64_t q = from; q + QorFrameHeader::kSize <= file_.Size() && q < limit;) {
        if (scanBudget_ == 0 || !file_.Cover(q, QorFrameHeader::kSize))
            return false;
        // Where the length fields would lie in zero bytes no frame starts: a stretch of zeros is
        // passed in one step, short of the index.
        const uint64_t zeros = file_.ZerosFrom(q + 4);
        if (zeros >= 10) {
            uint64_t next = q + 4 + zeros - 13;
            if (indexAt_ > q && indexAt_ < next)
                next = indexAt_;
            if (next > q + 1 && !IsIndexAt(q)) {
                scanBudget_ -= std::min(scanBudget_, next - q);
                q = next;
                continue;
            }
        }
        --scanBudget_;
        if (IsIndexAt(q)) {
            found = q;
            isIndex = true;
            return true;
        }
        if (StartsRun(q)) {
            found = q;
            isIndex = false;
            return true;
        }
        ++q;
    }
    return false;
}

bool FrameWalk::Add(uint64_t at, const uint8_t* raw, bool rewritten, bool asWalked) {
    Frame f;
    memcpy(f.raw, raw, sizeof f.raw);
    f.Parse(version_);
    try {
        if (rewritten) {
            Fix fix{at, {}};
            memcpy(fix.raw, raw, sizeof fix.raw);
            fixes.push_back(fix);
        }
        if (f.view.header.IsKey() && keys.size() < QorKeyFrameIndexHead::kRebuildMaxEntries) {
            if (!keys.empty())
                keySpacing.push_back(frames - lastKeyFrame_);
            lastKeyFrame_ = frames;
            keys.push_back({static_cast<uint32_t>(at), f.Timestamp()});
        }
        times.push_back(f.Timestamp());
        walked.push_back(asWalked);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    if (frames == 0) {
        dataAt = at;
        first = f.Timestamp();
    }
    ++frames;
    last = f.Timestamp();
    if (havePrevious_) {
        olderTime_ = previous_.Timestamp();
        haveOlder_ = true;
    }
    havePrevious_ = true;
    previousRewritten_ = rewritten;
    previousAt_ = at;
    memcpy(previousRaw_, raw, sizeof previousRaw_);
    previous_ = f;
    return true;
}

// Bytes too few for a frame of their own go to the frame before them.
void FrameWalk::Extend(uint64_t by) {
    uint8_t raw[QorFrameHeader::kSize];
    memcpy(raw, previousRaw_, sizeof raw);
    recfile::PutU32(raw + 4, static_cast<uint32_t>(recfile::GetU32(raw + 4) + by));
    if (!fixes.empty() && fixes.back().at == previousAt_) {
        memcpy(fixes.back().raw, raw, sizeof raw);
    } else {
        try {
            Fix fix{previousAt_, {}};
            memcpy(fix.raw, raw, sizeof fix.raw);
            fixes.push_back(fix);
        } catch (const std::bad_alloc&) {
            failed_ = true;
            return;
        }
    }
    memcpy(previousRaw_, raw, sizeof previousRaw_);
    memcpy(previous_.raw, raw, sizeof raw);
    previous_.Parse(version_);
}

// from..to holds no run of frames that add up: keep what stands as a frame, remake the rest.
const Frame* FrameWalk::FaceRun(uint64_t to, bool toIndex, Frame& next) {
    const bool have = !toIndex && Read(to, next);
    haveRun_ = have;
    runTime_ = have ? next.Timestamp() : 0;
    // The run's first time stamp may be a damaged one: the frame behind it tells the run's time too.
    Frame second;
    runLater_ = have && Read(to + next.Total(), second) && second.plausible && !IsBlank(second.raw)
                    ? second.Timestamp()
                    : runTime_;
    return have ? &next : nullptr;
}

void FrameWalk::Mend(uint64_t from, uint64_t to, bool toIndex, bool intoRefused) {
    Frame nextFrame;
    const Frame* next = FaceRun(to, toIndex, nextFrame);
    // A frame that led into a header refused is not taken whole again here for leading to it: the
    // frames inside it are looked for first.
    if (!intoRefused && TakeChain(from, to, next))
        return;
    // Frames at the front whose lengths lead to the header of a frame near them in time are kept, be a
    // byte their lengths do not use damaged; the damage lies behind them, and must leave room for a
    // frame of its own.
    uint64_t x = from;
    Frame h;
    while (!intoRefused && x < to && Read(x, h) && !IsBlank(h.raw) && h.view.payloadLength > 0 &&
           x + h.Total() + QorFrameHeader::kSize < to) {
        Frame n;
        const uint64_t e = x + h.Total();
        if (!Read(e, n) || !n.plausible || n.view.payloadLength == 0 || !Near(h.Timestamp(), n.Timestamp()))
            break;
        if (!Add(x, h.raw, false))
            return;
        x = e;
    }
    // Frames further in whose lengths lead exactly to the next run, or to a frame whose length was
    // damaged, are kept too, where a damaged header in front of them broke the walk.
    // Behind a frame whose lengths were damaged, further such runs are looked for the same way.
    while (x < to && !failed_) {
        Frame innerFrame, stopFrame;
        uint64_t stop = to;
        const uint64_t inner = ChainInside(x, to, stop);
        if (inner == 0 || !Read(inner, innerFrame))
            break;
        MendRest(x, inner, &innerFrame);
        if (!failed_)
            TakeChain(inner, stop, stop == to ? next : Read(stop, stopFrame) ? &stopFrame : nullptr);
        x = stop;
    }
    if (!failed_ && x < to)
        MendRest(x, to, next);
}

// Frames whose lengths lead exactly from `from` to the next run are whole, even where a field the
// lengths do not use was damaged; only a time stamp far from both neighbours, where they agree with
// each other, was damaged, and takes the one before it. False, and nothing taken, when they do not.
bool FrameWalk::TakeChain(uint64_t from, uint64_t to, const Frame* next) {
    std::vector<std::pair<uint64_t, Frame>> chain;
    uint64_t x = from;
    Frame h;
    while (x < to && Read(x, h) && !IsBlank(h.raw) && h.view.payloadLength > 0 && x + h.Total() <= to) {
        chain.emplace_back(x, h);
        x += h.Total();
    }
    if (x != to || chain.empty())
        return false;
    for (auto& [at, frame] : chain) {
        bool rewritten = false;
        if (havePrevious_ && next && !Near(previous_.Timestamp(), frame.Timestamp()) &&
            !Near(frame.Timestamp(), next->Timestamp()) && Near(previous_.Timestamp(), next->Timestamp())) {
            const uint32_t ts = previous_.Timestamp();
            if (version_ == 32)
                recfile::PutU32(frame.raw, ts);
            else
                recfile::PutU32(frame.raw + 8, ts);
            rewritten = true;
        }
        if (!Add(at, frame.raw, rewritten))
            break;
    }
    return true;
}

bool FrameWalk::IntoRefused(uint64_t at, uint64_t to, bool toIndex) {
    uint8_t raw[QorFrameHeader::kSize];
    memcpy(raw, previousRaw_, sizeof raw);
    Restore(lastTaken_);
    Frame next;
    FaceRun(to, toIndex, next);
    uint64_t stop = to;
    const uint64_t inner = ChainInside(lastTakenAt_, to, stop);
    if (inner != 0 && inner < at) {
        --accepted;
        return true;
    }
    Add(lastTakenAt_, raw, false, true);
    return false;
}

uint64_t FrameWalk::ChainInside(uint64_t from, uint64_t to, uint64_t& stop) {
    const uint64_t lo = from + QorFrameHeader::kSize + 1;
    if (to - from > kMaxChainSearch || lo + QorFrameHeader::kSize >= to)
        return 0;
    file_.Cover(lo, static_cast<size_t>(to - lo));
    // Which offsets lead exactly to `to`, or to a damaged header (one that breaks the layout, whose
    // lengths reach past `to` or too close to it, or that was zeroed), from the back; the plausible ones
    // may start the frames kept.
    std::vector<uint8_t> reaches(to - lo, 0);
    std::vector<bool> broken(to - lo, false);
    std::vector<bool> exact(to - lo, false); // leads to `to` itself
    for (uint64_t q = to - QorFrameHeader::kSize - 1;; --q) {
        Frame h;
        uint8_t before = 0;
        const bool read = Read(q, h);
        if (read && !IsBlank(h.raw)) {
            const uint64_t e = q + h.Total();
            if (h.view.payloadLength > 0 &&
                (e == to || (e < to && e >= lo && (reaches[e - lo] || broken[e - lo]))))
                reaches[q - lo] = h.plausible ? 2 : 1;
            exact[q - lo] = h.view.payloadLength > 0 && (e == to || (e < to && e >= lo && exact[e - lo]));
            // Lengths that end too close to `to` for a frame in between cannot be right either.
            broken[q - lo] = !reaches[q - lo] && (!h.plausible || h.view.payloadLength == 0 || e > to ||
                                                  to - e <= QorFrameHeader::kSize);
        } else if (read && file_.Get(q - 1, &before, 1) && before != 0) {
            // A header zeroed by the damage: zero bytes begin where the frame in front leads.
            broken[q - lo] = true;
        }
        if (q == lo)
            break;
    }
    // A whole frame in front leaves no room for a frame just behind it. One whose time does not follow
    // the frames kept is no whole frame: its header is a damaged one.
    Frame head;
    const uint64_t wholeEnd = Read(from, head) && head.plausible && !IsBlank(head.raw) &&
                                      head.view.payloadLength > 0 && AfterKept(head.Timestamp())
                                  ? from + head.Total()
                                  : 0;
    // Of the plausible ones that follow the frames kept in time and come before the run behind, the first
    // that takes in no other: a damaged length may lead over whole frames to the same place.
    for (uint64_t q = lo; q < to; ++q) {
        Frame h;
        // Nor does it for one a few bytes in front of its end, where such a header is made of the whole
        // frame's last bytes and the next header. Frames from there that lead exactly to the run behind,
        // or to a further such frame after them in time, or that lie closer in time to the run than the
        // frame in front, or a little before it but after the frames kept, are believed over it either
        // way: its lengths are then the damaged ones.
        if (reaches[q - lo] != 2 || !Read(q, h))
            continue;
        const bool nearEnd = wholeEnd != 0 && q != wholeEnd && q + QorFrameHeader::kSize > wholeEnd &&
                             q <= wholeEnd + QorFrameHeader::kSize;
        const uint64_t e = q + h.Total();
        Frame n;
        const bool chainsOn =
            exact[q - lo] ||
            (e < to && reaches[e - lo] == 2 && Read(e, n) && ComesAfter(h.Timestamp(), n.Timestamp())) ||
            (haveRun_ &&
             std::abs(Step(h.Timestamp(), runTime_)) < std::abs(Step(head.Timestamp(), runTime_))) ||
            (Step(h.Timestamp(), head.Timestamp()) > 0 && Step(h.Timestamp(), head.Timestamp()) <= kJitterMs &&
             (!havePrevious_ || Step(previous_.Timestamp(), h.Timestamp()) > 0));
        if ((nearEnd && !chainsOn) || !AfterKept(h.Timestamp()) ||
            (haveRun_ && !ComesAfter(h.Timestamp(), runTime_) && !ComesAfter(h.Timestamp(), runLater_)))
            reaches[q - lo] = 1;
    }
    uint64_t budget = 4 * (to - lo); // bytes looked at for frames inside a candidate's first frame
    std::vector<uint32_t> before(to - lo + 1, 0); // how many of them lie in front of each offset
    for (uint64_t q = lo; q < to; ++q)
        before[q - lo + 1] = before[q - lo] + (reaches[q - lo] == 2 ? 1 : 0);
    for (uint64_t q = lo; q < to; ++q) {
        Frame h;
        if (reaches[q - lo] != 2 || !Read(q, h))
            continue;
        // A later frame of its chain that takes in another is the one whose lengths were damaged: the
        // chain stops in front of it.
        bool finest = true;
        uint64_t x = q, link = q;
        while (x < to && (x == q || !broken[x - lo])) {
            if (!Read(x, h))
                return 0;
            // Only a frame that fits before the end counts as taken in; a header across the end is
            // made of this frame's last bytes and the next header.
            const uint64_t e = x + h.Total();
            if (before[e - QorFrameHeader::kSize - lo] != before[x + 1 - lo]) {
                finest = x != q;
                break;
            }
            link = x;
            x = e;
        }
        // So is one that ends at a damaged header a few bytes in front of where such a frame starts, or
        // inside that frame's header, after it in time: its lengths fall a little short or run a little
        // long.
        if (finest && x < to && broken[x - lo] && Read(link, h)) {
            const uint32_t ts = h.Timestamp();
            Frame c;
            for (uint64_t y = std::max(x - QorFrameHeader::kSize + 1, lo); y < to && y <= x + QorFrameHeader::kSize;
                 ++y) {
                if (y != x && reaches[y - lo] == 2 && Read(y, c) && ComesAfter(ts, c.Timestamp())) {
                    finest = link != q;
                    x = link;
                    break;
                }
            }
        }
        if (finest && !Overlaps(q, x, to, budget)) {
            stop = x;
            return q;
        }
    }
    return 0;
}

bool FrameWalk::CloserFrame(uint64_t from, uint64_t until, uint64_t limit, uint32_t ts, uint64_t& budget) {
    if (!haveRun_)
        return false;
    const int64_t off = std::abs(Step(ts, runTime_));
    Frame p, n;
    for (uint64_t x = from; x < until && x + QorFrameHeader::kSize <= limit && budget > 0; ++x, --budget) {
        if (!Read(x, p) || !p.plausible || IsBlank(p.raw) || p.view.payloadLength == 0)
            continue;
        const uint64_t e = x + p.Total();
        // The header it leads to may be a damaged one: its time stamp is what is looked at.
        if (e > limit || !Read(e, n) || IsBlank(n.raw))
            continue;
        if (ComesAfter(p.Timestamp(), n.Timestamp()) && ComesAfter(n.Timestamp(), runTime_) &&
            std::abs(Step(p.Timestamp(), runTime_)) < off && std::abs(Step(n.Timestamp(), runTime_)) < off)
            return true;
    }
    return false;
}

// Whether the frames chained from q to stop, or the header at stop, hold a frame that chains to the
// next header and steps with it in time closer to the run behind than q does: damage can make a header
// whose lengths lead over intact frames or into their headers, and those frames are the ones to keep.
bool FrameWalk::Overlaps(uint64_t q, uint64_t stop, uint64_t to, uint64_t& budget) {
    Frame f, h;
    if (!Read(q, f))
        return false;
    for (uint64_t x = q; x < stop;) {
        if (!Read(x, h))
            return false;
        const uint64_t e = std::min(x + h.Total(), to);
        if (CloserFrame(x + 1, e, to, f.Timestamp(), budget))
            return true;
        x = e;
    }
    return stop < to && CloserFrame(stop + 1, stop + QorFrameHeader::kSize, to, f.Timestamp(), budget);
}

// Whether the frame h at `at` is taken as whole in front of damage that ends at `to`: a frame's header,
// after the one before it in time, that leaves room for a frame behind it. Were its lengths the
// damaged ones, the rest of its bytes become a frame of their own: what may be an intact frame is not
// stretched over the damage behind it.
bool FrameWalk::WholeBefore(const Frame& h, uint64_t at, uint64_t to) {
    // A frame kept whose stamp is later than the run behind is the damaged one: it does not decide.
    const bool keptLate = haveRun_ && havePrevious_ && !ComesAfter(previous_.Timestamp(), runTime_) &&
                          !ComesAfter(previous_.Timestamp(), runLater_);
    if (!h.plausible || IsBlank(h.raw) || h.view.payloadLength == 0 ||
        at + h.Total() + QorFrameHeader::kSize >= to ||
        !(AfterKept(h.Timestamp()) || (keptLate && ComesAfter(h.Timestamp(), runTime_))))
        return false;
    // Its lengths leading a few bytes off a frame that chains on and steps closer in time to the run
    // behind, it is the damaged one: its header would be remade over that frame's.
    const uint64_t e = at + h.Total();
    uint64_t budget = 2 * QorFrameHeader::kSize;
    return !CloserFrame(e - QorFrameHeader::kSize + 1, e, to, h.Timestamp(), budget) &&
           !CloserFrame(e + 1, e + QorFrameHeader::kSize, to, h.Timestamp(), budget);
}

void FrameWalk::MendRest(uint64_t from, uint64_t to, const Frame* next) {
    while (from < to && !failed_) {
        from = MendFront(from, to, next);
    }
}

uint64_t FrameWalk::KeepTail(uint64_t from, uint64_t to) {
    Frame none;
    FaceRun(to, true, none);
    auto whole = [this](uint64_t at, Frame& f) {
        return Read(at, f) && f.plausible && !IsBlank(f.raw) && Complete(f, at) && NearKept(f.Timestamp());
    };
    Frame f, g, inner;
    while (!failed_) {
        // Frames that chain to a damaged header further on are kept, and what lies in front of them is
        // remade; where nothing chains, the file ends in front of the first frame that is not whole. A
        // frame whose lengths lead onto bytes that are no whole frame may be one damaged to lead over
        // whole frames: those that chain inside it are believed over it.
        uint64_t stop = to;
        const bool isWhole = whole(from, f);
        const uint64_t e = isWhole ? from + f.Total() : from;
        const uint64_t at = !isWhole || (e < to && !whole(e, g)) ? ChainInside(from, to, stop) : 0;
        if (isWhole && (at == 0 || at >= e)) {
            if (!Add(from, f.raw, false))
                break;
            from = e;
            continue;
        }
        if (at == 0 || !Read(at, inner))
            break;
        MendRest(from, at, &inner);
        if (!failed_)
            TakeChain(at, stop, stop < to && Read(stop, g) ? &g : nullptr);
        from = stop;
    }
    return from;
}

// Mends the front of from..to; returns where the rest begins.
uint64_t FrameWalk::MendFront(uint64_t from, uint64_t to, const Frame* next) {
    Frame h{};
    const bool room = to - from > QorFrameHeader::kSize;
    if (room)
        Read(from, h);
    // Whole frames stay as they are; only what follows them is remade.
    if (room && (WholeBefore(h, from, to) || (h.plausible && !IsBlank(h.raw) && h.view.payloadLength > 0 &&
                                              from + h.Total() == to && NearKept(h.Timestamp())))) {
        return Add(from, h.raw, false) ? from + h.Total() : to;
    }
    const uint64_t length = to - from;
    if (length <= QorFrameHeader::kSize) {
        // Before the first frame such bytes are left out: the data starts behind them. Behind a frame
        // they join it; a frame is kept whole only where it leaves room for a frame behind it, so
        // these follow bytes that read as no frame's.
        if (havePrevious_)
            Extend(length);
        return to;
    }
    const Frame* neighbour = havePrevious_ ? &previous_ : next;
    const uint64_t payload = length - QorFrameHeader::kSize;
    // The first frame is restored even where its time stamp was damaged too: it is where the reader
    // starts, and a frame of bytes in its place would hide the frames up to the next key frame.
    const bool timesAgree = NearKept(h.Timestamp()) && (!next || Near(h.Timestamp(), next->Timestamp()));
    const bool restorable = payload <= kMaxRestoredPayload && h.plausible && !IsBlank(h.raw) &&
                            (havePrevious_ || next) && (timesAgree || !havePrevious_);
    if (restorable) {
        if (!timesAgree) {
            if (version_ == 32)
                recfile::PutU32(h.raw, next->Timestamp());
            else
                recfile::PutU32(h.raw + 8, next->Timestamp());
        }
        // One frame whose lengths were damaged: the field that cannot be right, or else the video
        // length, takes what the others leave; failing that, audio and extra blocks as in the frame
        // next to it.
        struct Field {
            size_t at;
            size_t width;
            uint64_t max;
        };
        const std::vector<Field> fields =
            version_ == 32 ? std::vector<Field>{{4, 4, UINT32_MAX}, {8, 2, 0xFFFF}, {10, 1, 0xFF}, {11, 1, 0xFF},
                                                {12, 1, 0xFF}}
                           : std::vector<Field>{{4, 4, UINT32_MAX}, {12, 2, 0xFFFF}};
        auto get = [](const uint8_t* raw, const Field& f) -> uint64_t {
            return f.width == 4 ? recfile::GetU32(raw + f.at) : f.width == 2 ? recfile::GetU16(raw + f.at) : raw[f.at];
        };
        auto put = [](uint8_t* raw, const Field& f, uint64_t v) {
            if (f.width == 4)
                recfile::PutU32(raw + f.at, static_cast<uint32_t>(v));
            else if (f.width == 2)
                recfile::PutU16(raw + f.at, static_cast<uint16_t>(v));
            else
                raw[f.at] = static_cast<uint8_t>(v);
        };
        uint64_t sum = 0;
        for (const Field& f : fields)
            sum += get(h.raw, f);
        int chosen = -1, chosenRank = 3;
        for (size_t i = 0; i < fields.size(); ++i) {
            const uint64_t value = get(h.raw, fields[i]);
            const uint64_t others = sum - value;
            if (others > payload || payload - others > fields[i].max)
                continue;
            const int rank = value > payload ? 0 : i == 0 ? 1 : 2;
            if (rank < chosenRank) {
                chosen = static_cast<int>(i);
                chosenRank = rank;
            }
        }
        if (chosen >= 0) {
            put(h.raw, fields[size_t(chosen)], payload - (sum - get(h.raw, fields[size_t(chosen)])));
        } else {
            uint64_t rest = 0;
            for (size_t i = 1; i < fields.size(); ++i) {
                const uint64_t v = neighbour ? get(neighbour->raw, fields[i]) : 0;
                put(h.raw, fields[i], v);
                rest += v;
            }
            if (rest > payload) {
                for (size_t i = 1; i < fields.size(); ++i)
                    put(h.raw, fields[i], 0);
                rest = 0;
            }
            put(h.raw, fields[0], payload - rest);
        }
        Add(from, h.raw, true);
        return to;
    }
    // A whole frame near the one before it stays as it is; only what follows it is remade, in a frame
    // of its own.
    if (h.plausible && !IsBlank(h.raw) && h.view.payloadLength > 0 &&
        from + h.Total() + QorFrameHeader::kSize < to && NearKept(h.Timestamp())) {
        return Add(from, h.raw, false) ? from + h.Total() : to;
    }
    // Nothing here reads as a frame: the bytes are kept in frames that are no key frames, at the time
    // of the frame before them.
    const uint32_t ts = havePrevious_ ? previous_.Timestamp() : next ? next->Timestamp() : 0;
    uint64_t x = from;
    while (x < to) {
        uint64_t piece = std::min<uint64_t>(QorFrameHeader::kSize + kFillerPayload, to - x);
        if (to - x - piece <= QorFrameHeader::kSize)
            piece = to - x;
        uint8_t raw[QorFrameHeader::kSize] = {};
        const auto video = static_cast<uint32_t>(piece - QorFrameHeader::kSize);
        if (version_ == 32) {
            recfile::PutU32(raw, ts);
            recfile::PutU32(raw + 4, video);
            if (neighbour) {
                raw[13] = static_cast<uint8_t>(neighbour->raw[13] & ~QorFrameHeader32::kKeyBit);
                raw[14] = neighbour->raw[14];
                raw[15] = neighbour->raw[15];
            }
        } else {
            recfile::PutU32(raw + 4, video);
            recfile::PutU32(raw + 8, ts);
        }
        if (!Add(x, raw, true))
            return to;
        x += piece;
    }
    return to;
}

bool FrameWalk::Run(uint64_t maxFrames, uint64_t maxScan) {
    scanBudget_ = maxScan;
    uint64_t pos = dataStart_;
    while (frames < maxFrames && !failed_) {
        if (pos + QorFrameHeader::kSize > file_.Size() || IsIndexAt(pos))
            break;
        Frame f;
        uint64_t to = 0;
        bool toIndex = false;
        if (Accept(pos, f)) {
            // A frame that reaches the end of the frames, or whose time jumps far ahead to the frame
            // it leads to, may be one whose length was damaged to take in the frames behind it: a run
            // of frames inside it is believed over it. A header across its end is made of its last
            // bytes and the next header, and starts no run inside it.
            const uint64_t stop = pos + f.Total();
            if (!(EndsFrames(stop) || JumpsAhead(f, stop)) ||
                !Resync(pos + QorFrameHeader::kSize + 1, to, toIndex, stop - QorFrameHeader::kSize)) {
                const Kept before = Save();
                if (!Add(pos, f.raw, false, true))
                    break;
                lastTaken_ = before;
                lastTakenAt_ = pos;
                haveLastTaken_ = true;
                ++accepted;
                pos = stop;
                continue;
            }
            damaged = true;
            Mend(pos, to, toIndex);
            pos = to;
            if (toIndex)
                break;
            continue;
        }
        damaged = true;
        // The frame taken last may be the damaged one, its length leading over whole frames to a
        // header that happened to pass: a run of frames inside it is believed over it.
        if (haveLastTaken_ && frames == lastTaken_.frames + 1 &&
            Resync(lastTakenAt_ + QorFrameHeader::kSize + 1, to, toIndex, pos - QorFrameHeader::kSize)) {
            Restore(lastTaken_);
            --accepted;
            haveLastTaken_ = false;
            Mend(lastTakenAt_, to, toIndex);
            pos = to;
            if (toIndex)
                break;
            continue;
        }
        const bool takenLast = haveLastTaken_ && frames == lastTaken_.frames + 1;
        haveLastTaken_ = false;
        // Overwritten bytes leave every frame where it was: the next one starts behind this header
        // and a byte of payload, unless this is no frame's header at all. Behind a frame kept as it
        // was, that holds either way: bytes too few for a frame would have to go into its header.
        const bool afterWhole = havePrevious_ && !previousRewritten_;
        haveReference_ = Read(pos, f) && f.plausible && AddsUp(pos);
        reference_ = f.Timestamp();
        const uint64_t scanFrom = pos + (afterWhole || AddsUp(pos) ? QorFrameHeader::kSize + 1 : 1);
        if (!Resync(scanFrom, to, toIndex)) {
            // Nothing readable behind, as a recording cut off leaves it.
            const uint64_t tail = namedEnd_ > pos ? namedEnd_ : file_.Size();
            if (takenLast && IntoRefused(pos, tail, true))
                pos = lastTakenAt_;
            pos = KeepTail(pos, tail);
            break;
        }
        // No run inside the frame taken last, but frames that lead to a damaged header may lie in it:
        // its lengths, leading to the header refused here, are then the damaged ones.
        if (takenLast && IntoRefused(pos, to, toIndex)) {
            Mend(lastTakenAt_, to, toIndex, true);
        } else {
            Mend(pos, to, toIndex);
        }
        pos = to;
        if (toIndex)
            break;
    }
    end = pos;
    return !failed_;
}

void FrameWalk::Span(uint32_t& firstTime, uint32_t& lastTime) const {
    firstTime = first;
    lastTime = last;
    const size_t n = times.size();
    if (n < kSteadyFrames)
        return;
    std::vector<int64_t> steps;
    try {
        steps.reserve(n - 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t i = 1; i < n; ++i)
        steps.push_back(std::abs(Step(times[i - 1], times[i])));
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    const int64_t pace = steps[steps.size() / 2];
    const int64_t tolerance = std::max(kMinToleranceMs, kPaceFactor * pace);
    // Stretches of frames that step at that pace among themselves. A few frames whose time stamps
    // disagree with the frames on both sides, while those agree with each other, are damaged ones
    // (a remade frame repeats the stamp before it): they break no stretch and count in none.
    struct Stretch {
        size_t first, last, walked;
    };
    std::vector<Stretch> stretches;
    try {
        stretches.push_back({0, 0, walked[0] ? 1u : 0u});
        for (size_t i = 1; i < n; ++i) {
            Stretch& s = stretches.back();
            const uint32_t before = times[s.last];
            if (std::abs(Step(before, times[i])) > tolerance) {
                bool damagedHere = false;
                for (size_t j = i + 1; j < n && j <= s.last + kSteadyFrames && !damagedHere; ++j) {
                    const auto frames = static_cast<int64_t>(j - s.last);
                    damagedHere = std::abs(Step(before, times[j])) <= frames * tolerance;
                }
                if (!damagedHere)
                    stretches.push_back({i, i, walked[i] ? 1u : 0u});
                continue;
            }
            s.last = i;
            s.walked += walked[i] ? 1 : 0;
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    // The times at either end come from stretches of half a key-frame group at least: a few stamps
    // damaged alike make a shorter stretch of their own. Leaving out a true one costs its few frames
    // and the pause in front of it. Only frames the walk took as they were count.
    std::vector<uint64_t> spacing = keySpacing;
    size_t group = n;
    if (!spacing.empty()) {
        std::nth_element(spacing.begin(), spacing.begin() + long(spacing.size() / 2), spacing.end());
        group = static_cast<size_t>(spacing[spacing.size() / 2]);
    }
    for (const size_t least : {std::max(group / 2, kSteadyFrames), kSteadyFrames}) {
        auto big = [least](const Stretch& s) { return s.walked >= least; };
        const auto front = std::find_if(stretches.begin(), stretches.end(), big);
        if (front == stretches.end())
            continue;
        const auto back = std::find_if(stretches.rbegin(), stretches.rend(), big);
        // The frame at either end has a neighbour on one side only: where it steps from it by more than
        // a key-frame group's time while the frames behind that neighbour step steadily, its stamp is the
        // damaged one.
        const int64_t groupTime = std::min(tolerance, std::max<int64_t>(pace, 1) * static_cast<int64_t>(group));
        auto off = [&](size_t a, size_t b) { return std::abs(Step(times[a], times[b])) > groupTime; };
        auto steady = [&](size_t a, size_t b) { // frames a..b, either way
            for (size_t i = a; i != b; i = a < b ? i + 1 : i - 1) {
                if (off(i, a < b ? i + 1 : i - 1))
                    return false;
            }
            return true;
        };
        size_t from = front->first, to = back->last;
        for (size_t k = 0; k < kSteadyFrames && from + kSteadyFrames + 1 <= front->last && off(from, from + 1) &&
                           steady(from + 1, from + kSteadyFrames + 1);
             ++k)
            ++from;
        for (size_t k = 0; k < kSteadyFrames && to >= back->first + kSteadyFrames + 1 && off(to - 1, to) &&
                           steady(to - 1, to - kSteadyFrames - 1);
             ++k)
            --to;
        firstTime = times[from];
        lastTime = times[to];
        return;
    }
}

bool FrameWalk::Bears(uint32_t ts) const {
    for (size_t i = 0; i < times.size(); ++i) {
        if (walked[i] && times[i] == ts)
            return true;
    }
    return false;
}

bool FrameWalk::Follow(uint64_t from, uint64_t to) {
    uint64_t x = from;
    Frame f;
    // As in a mended stretch, lengths that lead exactly to the end make the frames, whatever a
    // damaged flag or reserved byte says.
    while (x < to && !failed_ && Read(x, f) && !IsBlank(f.raw) && f.view.payloadLength > 0 && x + f.Total() <= to) {
        if (!Add(x, f.raw, false, true))
            return false;
        x += f.Total();
    }
    end = x;
    return x == to && frames > 0 && !failed_;
}

// Where frames end at the latest: an index the header points to, complete in the file.
uint64_t HeaderIndex(int fd, const QorFileHeader& header, uint64_t dataStart, uint64_t fileSize) {
    if (header.indexOffset < dataStart || header.indexOffset + uint64_t{QorKeyFrameIndexHead::kSize} > fileSize)
        return 0;
    uint8_t raw[QorKeyFrameIndexHead::kSize];
    if (!ReadAt(fd, raw, sizeof raw, header.indexOffset))
        return 0;
    QorKeyFrameIndexHead head;
    head.Read(raw);
    const uint64_t indexEnd =
        header.indexOffset + QorKeyFrameIndexHead::kSize + uint64_t{head.count} * QorKeyFrameEntry::kSize;
    return head.HasKnownVersion() && indexEnd <= fileSize ? header.indexOffset : 0;
}

int Finish(int fd, QorFileHeader& header, uint64_t headerAt, const uint8_t* oldHeader, uint64_t fileSize,
           const FrameWalk& walk, int* durationMs);

// Whether the index at indexAt lists the key frames at exactly these offsets. Lengths damaged to lead
// exactly onto a later frame leave the frames chained to the index, but the key frames between are
// missing from the walk and still in the index.
bool IndexLists(int fd, uint64_t indexAt, const std::vector<QorKeyFrameEntry>& keys) {
    uint8_t raw[QorKeyFrameIndexHead::kSize];
    if (!ReadAt(fd, raw, sizeof raw, indexAt))
        return false;
    QorKeyFrameIndexHead head;
    head.Read(raw);
    if (head.count != keys.size())
        return false;
    std::vector<uint8_t> entries(keys.size() * QorKeyFrameEntry::kSize);
    if (!ReadAt(fd, entries.data(), entries.size(), indexAt + QorKeyFrameIndexHead::kSize))
        return false;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (recfile::GetU32(entries.data() + i * QorKeyFrameEntry::kSize) != keys[i].offset)
            return false;
    }
    return true;
}

int RepairOpenFile(int fd, int* durationMs) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // The writer holds this lock while it records: a file in use is never touched.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return -1;
    QorFileHeader header;
    uint64_t headerAt = 0;
    uint8_t oldHeader[QorFileHeader::kSize];
    // A version field that names no layout is damage like any other: the frames tell the layout.
    if (!ReadFileHeader(fd, header, headerAt, oldHeader) && header.magic != QorFileHeader::kMagic)
        return -1;
    const uint64_t dataStart = headerAt + QorFileHeader::kSize;
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    FileBytes file(fd, std::min(fileSize, kAddressable));
    const uint64_t indexAt = HeaderIndex(fd, header, dataStart, fileSize);

    // A file whose frames lead from its data offset to its index, as the header says, and whose index
    // lists their key frames, is whole; a repair leaves at most a header's worth of bytes before the
    // first frame.
    const bool named = header.IsValid();
    if (named && indexAt != 0 && header.dataOffset >= dataStart &&
        header.dataOffset <= dataStart + QorFrameHeader::kSize) {
        FrameWalk whole(file, fileSize, header.version, dataStart, indexAt);
        if (whole.Follow(header.dataOffset, indexAt) && !whole.keys.empty() && IndexLists(fd, indexAt, whole.keys))
            return Finish(fd, header, headerAt, oldHeader, fileSize, whole, durationMs);
    }
    // Frames end where a finished header puts the index, even where the index itself was damaged.
    const uint64_t namedEnd =
        named && header.fileLength == fileSize && header.indexOffset > dataStart && header.indexOffset < fileSize
            ? header.indexOffset
            : 0;
    // The layout the header names, unless the frames read better in the other one.
    uint32_t version = named ? header.version : QorFileHeader::kVersion32;
    {
        FrameWalk probe(file, fileSize, version, dataStart, indexAt, namedEnd);
        if (!probe.Run(kProbeFrames, kProbeScanBytes))
            return -1;
        if (probe.damaged || probe.frames == 0) {
            const uint32_t other = version == 32 ? 16 : 32;
            FrameWalk second(file, fileSize, other, dataStart, indexAt, namedEnd);
            if (!second.Run(kProbeFrames, kProbeScanBytes))
                return -1;
            if (second.accepted > probe.accepted)
                version = other;
        }
    }
    FrameWalk walk(file, fileSize, version, dataStart, indexAt, namedEnd);
    // Without a key frame the index would leave the reader nothing to start from.
    if (!walk.Run() || walk.frames == 0 || walk.keys.empty())
        return -1;
    header.version = version;
    return Finish(fd, header, headerAt, oldHeader, fileSize, walk, durationMs);
}

// Writes what the walk found: mended frame headers, the index behind the last frame, the header.
int Finish(int fd, QorFileHeader& header, uint64_t headerAt, const uint8_t* oldHeader, uint64_t fileSize,
           const FrameWalk& walk, int* durationMs) {
    const uint64_t dataStart = headerAt + QorFileHeader::kSize;
    const uint32_t version = header.version;
    QorKeyFrameIndexHead head;
    head.version = version;
    head.count = static_cast<uint32_t>(walk.keys.size());
    std::vector<uint8_t> index;
    try {
        index.resize(QorKeyFrameIndexHead::kSize + walk.keys.size() * QorKeyFrameEntry::kSize);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    head.Write(index.data());
    for (size_t i = 0; i < walk.keys.size(); ++i)
        walk.keys[i].Write(index.data() + QorKeyFrameIndexHead::kSize + i * QorKeyFrameEntry::kSize);

    // Whatever lies behind the last frame is the rest of the frame the recording cut, or an old
    // index: the new index replaces it and the file ends with it, so the digest can match.
    const uint64_t newLength = walk.end + index.size();
    bool changed = !walk.fixes.empty() || newLength != fileSize;
    if (!changed) {
        std::vector<uint8_t> present(index.size());
        changed = !ReadAt(fd, present.data(), present.size(), walk.end) || present != index;
    }
    if (changed) {
        for (const Fix& fix : walk.fixes) {
            if (!WriteAt(fd, fix.raw, sizeof fix.raw, fix.at))
                return -1;
        }
        if (!WriteAt(fd, index.data(), index.size(), walk.end))
            return -1;
        if (newLength != fileSize && ftruncate(fd, static_cast<off_t>(newLength)) != 0)
            return -1;
    }

    // The times a finished header holds stand when frames taken as they were bear them out; else the
    // frames give them, without a damaged time stamp at either end.
    uint32_t first = header.firstTimestamp;
    uint32_t last = header.lastTimestamp;
    const bool borne = header.fileLength == fileSize && header.duration == last - first && walk.Bears(first) &&
                       walk.Bears(last);
    if (!borne)
        walk.Span(first, last);
    // A recording does not run backwards, nor for weeks: the duration is a number of milliseconds
    // an int holds.
    if (static_cast<uint32_t>(last - first) > static_cast<uint32_t>(INT32_MAX))
        last = first;
    header.magic = QorFileHeader::kMagic;
    header.dataOffset = static_cast<uint32_t>(walk.dataAt);
    header.firstTimestamp = first;
    header.lastTimestamp = last;
    header.indexOffset = static_cast<uint32_t>(walk.end);
    header.fileLength = static_cast<uint32_t>(newLength);
    header.duration = last - first;
    if (!recfile::DigestFileContent(fd, dataStart, header.digest.data()))
        return -1;
    uint8_t raw[QorFileHeader::kSize];
    header.Write(raw);
    // A finished file that needed nothing is not written to at all.
    if ((changed || memcmp(raw, oldHeader, QorFileHeader::kSize) != 0) &&
        !WriteAt(fd, raw, sizeof raw, headerAt))
        return -1;
    if (durationMs)
        *durationMs = static_cast<int>(header.duration);
    return 0;
}

} // namespace

extern "C" {

SCRUTEL_API int QorFile_getFileInfo(const char* path, void* date16, int* durationMs, int* hasIndex) {
    if (!path)
        return SCRUTEL_ERR_NULL_ARGUMENT;
    Fd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return SCRUTEL_ERR_OPEN;
    QorFileHeader header;
    uint64_t headerAt = 0;
    if (!ReadFileHeader(fd.get(), header, headerAt))
        return SCRUTEL_ERR_NOT_RECORD_FILE;
    if (date16)
        header.date.Write(static_cast<uint8_t*>(date16));
    if (durationMs)
        *durationMs = static_cast<int>(header.duration);
    if (hasIndex)
        *hasIndex = header.indexOffset != 0 ? 1 : 0;
    return 0;
}

SCRUTEL_API int QorFile_repairFile(const char* path, int* durationMs) {
    if (!path)
        return -1;
    Fd fd(open(path, O_RDWR | O_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    try {
        return RepairOpenFile(fd.get(), durationMs);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

} // extern "C"
