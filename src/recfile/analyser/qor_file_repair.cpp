// File information and repair of record files by path, without an analyser handle.
#include "recfile/analyser/scrutel.h"

#include "recfile/format/content_digest.h"
#include "recfile/format/key_frame_index.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/format/qor_frame_header.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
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

// Frames found again after damage are looked for no further than this around the times of the
// frames beside them.
constexpr uint32_t kNearMs = 10 * 60 * 1000;
// A damaged stretch longer than this is not taken for one frame whose lengths were damaged.
constexpr uint64_t kMaxRestoredPayload = 4u << 20;
// Bytes that hold no frame are kept as frames of at most this payload, so that any reader's buffer
// takes them.
constexpr uint64_t kFillerPayload = 64u << 10;
// The largest frame a scan takes for the start of a run of frames.
constexpr uint64_t kMaxFoundFrame = 16u << 20;
// How far the layout of the frames is looked at before the whole walk: this many frames that chain
// as they stand, within this many bytes scanned. Frames a mend makes of damaged bytes tell nothing of
// the layout, and do not end the look: damage near the start may leave more of them than this.
constexpr uint64_t kProbeFrames = 16;
constexpr uint64_t kProbeScanBytes = 4u << 20;
// How many frames taken in front of a damaged header are decided again with it: their lengths may
// be the damaged ones, leading over or into the frames behind.
constexpr size_t kFramesBack = 2;
// Offsets are 32-bit: frames must end early enough for the largest index behind them.
constexpr uint64_t kAddressable =
    UINT32_MAX - QorKeyFrameIndexHead::kSize -
    uint64_t{QorKeyFrameEntry::kSize} * QorKeyFrameIndexHead::kRebuildMaxEntries;

// A header of zero bytes: nothing was ever written there.
bool IsBlank(const uint8_t* raw) {
    return std::all_of(raw, raw + QorFrameHeader::kSize, [](uint8_t b) { return b == 0; });
}

// The signed step from a to b, the clock allowed to wrap.
int64_t Step(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(b - a);
}

// How far a time stamp may lie from its neighbour, against the recording's own pace, and still be
// taken for the next frame's.
constexpr int64_t kMinToleranceMs = 500;
constexpr int64_t kPaceFactor = 8;
// The pace a recording is taken to have until its frames show theirs.
constexpr int64_t kDefaultPaceMs = 40;
// How many frames in a row must step at that pace, at the least, for a stamp at either end to be
// remade from them.
constexpr size_t kSteadyFrames = 4;
// How many of the last steps between frames the pace is taken over, and every how many steps it is
// taken again.
constexpr size_t kPaceSteps = 48;
constexpr size_t kPaceEvery = 8;
// How many frames between key frames must be walked, at the least, for their sizes to tell a frame
// that runs over two.
constexpr size_t kSizedFrames = 8;
// The longest run of damaged stamps in a row remade from the frames on either side.
constexpr size_t kMaxDamagedStamps = 4;
// How far in front of a frame the one that leads onto it is looked for, at the least: a few times the
// largest frame walked, else this.
constexpr uint64_t kMinFrontReach = 64u << 10;
// How often a walk is made again around a frame its plan would have written into.
constexpr size_t kMaxPins = 16;
// How often a repair is made at most, while each remakes frame headers the last one wrote.
constexpr size_t kMaxRepairPasses = 4;
// The bytes a coded picture's payload opens with: start codes and the headers of its stream and
// picture, as structured as any frame header.
constexpr uint64_t kCodedHeaders = 64;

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
        if (!noted_ || n > kNoted || at + kNoted > size_)
            return ReadAt(fd_, out, n, at);
        const auto it = noted_->find(at);
        if (it != noted_->end()) {
            memcpy(out, it->second.data(), n);
            return true;
        }
        std::array<uint8_t, kNoted> bytes;
        if (!ReadAt(fd_, bytes.data(), bytes.size(), at))
            return false;
        memcpy(out, bytes.data(), n);
        try {
            noted_->emplace(at, bytes);
        } catch (const std::bad_alloc&) {
            // Only the next read of these bytes is slower.
        }
        return true;
    }
    // While one is given, the few bytes read at an offset outside the window are kept in it: the
    // scoring of a stretch larger than the window reads the same headers again for every frame
    // behind them. The file does not change meanwhile.
    static constexpr size_t kNoted = QorFrameHeader::kSize;
    using Noted = std::unordered_map<uint64_t, std::array<uint8_t, kNoted>>;
    void Note(Noted* noted) { noted_ = noted; }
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

    // Keeps the bytes up to at + n in memory, the window ending there: for scans backwards.
    bool CoverBack(uint64_t at, size_t n) {
        if (at >= windowAt_ && at + n <= windowAt_ + windowLength_)
            return true;
        const uint64_t end = at + n;
        const uint64_t start = end > kWindow ? end - kWindow : 0;
        windowLength_ = 0;
        return Cover(start, static_cast<size_t>(end - start));
    }

    // How many bytes from at on the window holds, and where they are; none outside it.
    const uint8_t* Held(uint64_t at, uint64_t& n) const {
        if (at < windowAt_ || at >= windowAt_ + windowLength_) {
            n = 0;
            return nullptr;
        }
        n = windowAt_ + windowLength_ - at;
        return window_.get() + (at - windowAt_);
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
    Noted* noted_ = nullptr;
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
        plausible = Plausible(raw, version);
    }
    // Version 16: the first word and the last byte are 0. Version 32: the resolution byte of a
    // 16-byte device header never carries the 24-byte layout's mark.
    static bool Plausible(const uint8_t* raw, uint32_t version) {
        return version == 32 ? (raw[14] & 0xC0) == 0 : recfile::GetU32(raw) == 0 && raw[15] == 0;
    }
};

struct Fix {
    uint64_t at;
    uint8_t raw[QorFrameHeader::kSize];
};

// A field of a frame header that holds a length of the payload: the payload is their sum.
struct LengthField {
    size_t at;
    size_t width;
    uint64_t max;

    static uint64_t Get(const uint8_t* r, const LengthField& f) {
        return f.width == 4 ? recfile::GetU32(r + f.at) : f.width == 2 ? recfile::GetU16(r + f.at) : r[f.at];
    }
    static void Put(uint8_t* r, const LengthField& f, uint64_t v) {
        if (f.width == 4)
            recfile::PutU32(r + f.at, static_cast<uint32_t>(v));
        else if (f.width == 2)
            recfile::PutU16(r + f.at, static_cast<uint16_t>(v));
        else
            r[f.at] = static_cast<uint8_t>(v);
    }
};

// The video length first.
std::span<const LengthField> LengthFields(uint32_t version) {
    static constexpr LengthField k32[] = {
        {4, 4, UINT32_MAX}, {8, 2, 0xFFFF}, {10, 1, 0xFF}, {11, 1, 0xFF}, {12, 1, 0xFF}};
    static constexpr LengthField k16[] = {{4, 4, UINT32_MAX}, {12, 2, 0xFFFF}};
    return version == 32 ? std::span<const LengthField>(k32) : std::span<const LengthField>(k16);
}

// The fewest bytes of the header's lengths that must differ for one field to make its payload
// `payload` long, a zeroed video length counting as one; more than any field holds where none can.
// offZero, where given, tells whether the bytes that differ in that field all read zero; zeroOff
// whether they do in any field that needs the fewest.
size_t LengthBytesOff(const uint8_t* raw, uint32_t version, uint64_t payload, bool* offZero,
                      bool* zeroOff = nullptr) {
    const std::span<const LengthField> fields = LengthFields(version);
    uint64_t sum = 0;
    for (const LengthField& f : fields)
        sum += LengthField::Get(raw, f);
    size_t fewest = 5;
    for (const LengthField& f : fields) {
        const uint64_t value = LengthField::Get(raw, f);
        const uint64_t others = sum - value;
        if (others > payload || payload - others > f.max)
            continue;
        const uint64_t want = payload - others;
        const bool zeroed = value == 0 && &f == fields.data();
        size_t off = zeroed ? 1 : 0;
        bool zeros = true; // every byte that differs reads zero
        for (size_t k = 0; k < f.width && !zeroed; ++k) {
            const uint64_t has = (value >> (8 * k)) & 0xFF;
            const bool differs = has != ((want >> (8 * k)) & 0xFF);
            off += differs ? 1 : 0;
            zeros = zeros && (!differs || has == 0);
        }
        if (off < fewest && offZero)
            *offZero = zeros;
        if (zeroOff && off <= fewest)
            *zeroOff = zeros || (off == fewest && *zeroOff);
        fewest = std::min(fewest, off);
    }
    return fewest;
}

// One walk over the frames in one layout. Frames that chain, each leading to the header of a frame
// next to it in time, are kept as they stand. Where a header breaks the chain, the walk looks on for
// the next run of frames that chain and decides the stretch in front of it as a whole (Mend): of every
// way to split the stretch into frames kept as they stand and frames whose headers are remade, it
// takes the one that asks the fewest damaged fields. Last, time stamps that break the order of the
// frames around them are remade, and the first frame, where every recording starts, is a key frame.
class FrameWalk {
public:
    FrameWalk(FileBytes& file, uint64_t realSize, uint32_t version, uint64_t dataStart, uint64_t indexAt,
              uint64_t namedEnd = 0, std::optional<uint32_t> namedLast = std::nullopt)
        : file_(file), realSize_(realSize), version_(version), dataStart_(dataStart), indexAt_(indexAt),
          namedEnd_(namedEnd), namedLast_(namedLast), limit_(indexAt != 0 ? indexAt : file.Size()) {}

    // False when memory runs out. maxFrames, of frames that chain as they stand (accepted), and
    // maxScan bound a look at the layout.
    bool Run(uint64_t maxFrames = UINT64_MAX, uint64_t maxScan = UINT64_MAX);
    // Takes the frames from `from` as their lengths lead; true when they end exactly at `to` and no
    // frame leads over others.
    bool Follow(uint64_t from, uint64_t to);
    // A frame header at `at` leads exactly onto the next header of its stream.
    bool LeadsOn(uint64_t at) {
        Frame f;
        uint64_t end = 0;
        return LeadsOntoHeader(at, f, end);
    }

    std::vector<QorKeyFrameEntry> keys;
    std::vector<Fix> fixes;
    uint64_t dataAt = 0; // the first frame
    uint64_t end = 0;    // behind the last frame
    uint64_t frames = 0;
    uint64_t accepted = 0; // frames that chained as they stood
    bool damaged = false;

    // The first and last time of the frames kept.
    void Span(uint32_t& firstTime, uint32_t& lastTime) const;

    // A frame kept as it stands, whatever the walk finds around it.
    struct Pin {
        uint64_t at, end;
    };
    // In file order; set before Run.
    std::vector<Pin> pins;
    // Frames whose extent the walk does not have from a header leading onto the next frame's: those
    // it decided in a damaged stretch, those whose headers it remade and a last one whose lengths
    // lead to where the frames end. In file order; set by Run.
    std::vector<Pin> doubtful;
    // The first frame that chains on both sides and has bytes in one of the ranges [at, end), given in
    // order, if any; but for frames starting at one of `kept`, in order, which the plan keeps as the
    // file holds them, and for headers inside a frame that chains on both sides and that the plan keeps.
    std::optional<Pin> ChainedOver(std::span<const Pin> ranges, std::span<const uint64_t> kept = {});
    // Frames judged to chain on both sides by an earlier walk that no longer do: not kept.
    std::vector<uint64_t> waived;
    // A pinned frame that does not chain on both sides as this walk leaves the frame in front.
    std::optional<uint64_t> PinUnchained();
    // Frames the plan keeps as the file holds them, outside doubtful, that do not chain on both sides:
    // their extent rests on their own lengths alone, and those may lead over frames that do. In file
    // order.
    bool Unchained(std::vector<Pin>& out);

private:
    struct Taken {
        uint64_t at;
        uint32_t ts;
        bool key;
        int64_t rewritten; // its header in raws_, or -1 where it stands as the file holds it
        bool doubtful = false; // its extent is in doubt: see doubtful
    };
    // A frame a mended stretch may keep as it stands.
    struct Candidate {
        uint64_t at, end;
        uint32_t ts;
        // Where the frames around it put it: its stamp, or a step before the frame its lengths lead
        // to where its stamp lies after that frame's.
        uint32_t pacedTs;
        bool plausible; // its fixed fields hold what writers put there
        bool kin;       // the fields every frame of a stream shares match the frames around it
        bool chains;    // its lengths lead to another candidate, or to the end of the stretch
        bool close;     // its time lies within a step of the frames around the stretch
        bool paired;    // it chains with another in time, or another with it: two frames of a run
        bool leadsOn;   // its lengths lead to the header of the frame next in time, or to a zeroed one
        bool stepped;   // a frame whose lengths lead to it is the one in front of it in time
        bool chained;   // it chains on both sides: kept as it stands
    };
    // The candidate of a list in order that starts at `at`, if any.
    static Candidate* StartingAt(std::vector<Candidate>& list, uint64_t at) {
        auto it = std::lower_bound(list.begin(), list.end(), at,
                                   [](const Candidate& c, uint64_t v) { return c.at < v; });
        return it != list.end() && it->at == at ? &*it : nullptr;
    }
    // What lies behind a stretch being mended.
    enum class Behind { kRun, kIndex, kNothing };
    // A damaged field, and a frame kept as it stands, in the score of a way to mend a stretch.
    static constexpr int64_t kField = 8;
    static constexpr int64_t kKept = 2;
    // A frame that stands inside a frame kept or remade over it: bytes of a frame seldom read as the
    // header of one next to it in time.
    static constexpr int64_t kInside = 3 * kField;
    // A frame that chains on both sides: kept whatever else the stretch asks.
    static constexpr int64_t kChained = 64 * kField;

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
    // The header at `at` stands as a frame's: its fixed fields hold what writers put there and it
    // carries a payload.
    bool Header(uint64_t at, Frame& f) {
        return Read(at, f) && f.plausible && !IsBlank(f.raw) && f.view.payloadLength > 0;
    }
    bool IsIndexAt(uint64_t at);
    // No frame follows at `at`: the end of the data, a header cut short, an index or bytes never
    // written.
    bool EndsFrames(uint64_t at);
    // Only zero bytes from `at` up to `to`.
    bool ZerosUpTo(uint64_t at, uint64_t to);

    int64_t Pace() const { return pace_ > 0 ? pace_ : kDefaultPaceMs; }
    int64_t Tolerance() const { return std::max(kMinToleranceMs, kPaceFactor * Pace()); }
    // How many frames, up to three, lie between two frames a step of `s` ms apart, with half a pace to
    // spare for the jitter of frames as they arrive.
    int64_t FramesBetween(int64_t s) const { return std::clamp<int64_t>((2 * s / Pace() - 3) / 2, 0, 3); }
    // Learns how the payloads of the stream's frames begin, as two frames in a row agree on it.
    void NoteOpening(uint64_t at, const Frame& f);
    // The bytes from `at` on hold a header and a payload that does not begin as the stream's do.
    bool OpensAmiss(uint64_t at);
    // The header's length of bytes at `at`, or those up to `to` where it comes first, reads as no
    // payload of a coded picture does: a header, or bytes the damage wrote.
    bool WrittenOver(uint64_t at, uint64_t to);

    // Which stamp of the frame in front a frame steps on from: the one the repair leaves it, the one
    // the file holds, or either of them.
    enum class FrontStamp { kLeft, kWritten, kEither };
    // The frame at `at` chains on both sides: a header of the stream whose stamp steps on from the
    // frame in front, which that frame leads onto exactly, and whose own lengths lead exactly onto the
    // next header of the stream, whatever that one's stamp or lengths say, and not over frames of the
    // stream. Such a frame is as the recorder wrote it. The frame in front is looked for at `fronts`,
    // else, with `scan`, in the bytes in front, whatever its fixed and stream fields hold; its stamp is
    // taken as `stamp` says.
    bool Chained(uint64_t at, std::span<const uint64_t> fronts, bool scan,
                 FrontStamp stamp = FrontStamp::kLeft);
    // How far in front of a frame the frame that leads onto it is looked for.
    uint64_t FrontReach() const { return std::clamp<uint64_t>(4 * largest_, kMinFrontReach, kMaxRestoredPayload); }
    // Chained, the frame in front looked for first where byEnd, frames by where they end, has one
    // ending at `at`, else in the bytes in front; false for a frame an earlier walk waived. The frame
    // steps on from either stamp of the frame in front: a stamp the repair remakes from bytes the
    // damage wrote around them may not let it, where the stamp as written does.
    bool ChainedAfter(uint64_t at, const std::unordered_map<uint64_t, uint64_t>& byEnd) {
        if (std::find(waived.begin(), waived.end(), at) != waived.end())
            return false;
        const auto front = byEnd.find(at);
        const uint64_t hint[1] = {front != byEnd.end() ? front->second : 0};
        return Chained(at, std::span<const uint64_t>(hint, front != byEnd.end() ? 1 : 0), true,
                       FrontStamp::kEither);
    }
    // Whether the stamp of taken frame i stands as written: the frame chains on both sides as the
    // file holds the frames, and its stamp steps on with one more of them, the next or the one in
    // front of the frame in front.
    bool StampHeld(size_t i);
    // The header at `at` leads exactly onto the next header of the stream; its end goes to `end`.
    bool LeadsOntoHeader(uint64_t at, Frame& f, uint64_t& end);
    // While one lives, frames are judged as the guard before writing judges them.
    struct Guarding {
        explicit Guarding(FrameWalk& w) : walk(w), was(std::exchange(w.guarding_, true)) {}
        ~Guarding() { walk.guarding_ = was; }
        Guarding(const Guarding&) = delete;
        Guarding& operator=(const Guarding&) = delete;
        FrameWalk& walk;
        bool was;
    };
    // Whether n, at f's end, is the next header of f's stream.
    bool IsNextHeader(const Frame& f, const Frame& n, uint64_t end);
    // A header that steps on from one at ts, and leads onto one that steps on from it, stands less
    // than a header's length from `at`.
    bool NextNear(uint64_t at, uint32_t ts);
    // The header at `at` lies inside a frame that chains on both sides and that the plan keeps as the
    // file holds it, one of `kept` or one no range has bytes of: it is bytes of that frame's payload.
    // byEnd gives frames in front, by where they end.
    bool InsideKeptChained(uint64_t at, std::span<const Pin> ranges, std::span<const uint64_t> kept,
                           const std::unordered_map<uint64_t, uint64_t>& byEnd);
    // The pinned frame that has bytes at q, if any.
    const Pin* PinAt(uint64_t q) const {
        auto it = std::upper_bound(pins.begin(), pins.end(), q, [](uint64_t v, const Pin& p) { return v < p.at; });
        return it != pins.begin() && q < std::prev(it)->end ? &*std::prev(it) : nullptr;
    }
    // Whether at..end has bytes of a pinned frame.
    bool OverlapsPin(uint64_t at, uint64_t end) const {
        auto it = std::upper_bound(pins.begin(), pins.end(), at, [](uint64_t v, const Pin& p) { return v < p.end; });
        return it != pins.end() && it->at < end;
    }
    // Whether taken frame i is kept as the file holds it: pinned, or chaining on both sides; with
    // byPin false, only the latter.
    bool Keeps(size_t i, bool byPin = true);

    // Whether b may be the time of a frame that follows one at a.
    bool Fits(uint32_t a, uint32_t b) const {
        const int64_t s = Step(a, b);
        return s >= -Pace() && s <= Tolerance();
    }
    // The last frame taken, ending at or in front of aEnd and stamped ts, steps on at the pace from the
    // frame taken in front of it: its stamp is no late one.
    bool OnPaceFromFront(uint32_t ts, uint64_t aEnd) const {
        const size_t n = taken_.size();
        if (n < 2 || taken_[n - 1].ts != ts || taken_[n - 1].at >= aEnd)
            return false;
        const int64_t s = Step(taken_[n - 2].ts, ts);
        return 2 * s >= Pace() && 2 * s <= 3 * Pace();
    }
    // Whether a step of s ms is longer than every step of the last few the walk made as frames
    // arrived: a step of two frames' time or more, a frame missing or a stamp damaged, tells nothing
    // of how far the stamps jitter.
    bool PastEveryStep(int64_t s) const {
        int64_t most = 0;
        for (const int64_t r : recentSteps_)
            most = r < 2 * Pace() ? std::max(most, r) : most;
        return recentSteps_.size() >= 3 && s > most;
    }
    // Learns the pace from the frames that chain from x on.
    void InitPace(uint64_t x);
    void NotePace(int64_t step);

    // The frame at `pos` leads to the header of the next frame at the recording's pace, or to the end
    // of the frames.
    bool Solid(uint64_t pos, Frame& f);
    // Lengths that lead to `at` lead to where the frames end: the limit, the end a finished header
    // names, or an index, which may read as a header.
    bool FramesEndAt(uint64_t at) {
        return at == limit_ || (namedEnd_ != 0 && at == namedEnd_) || IsIndexAt(at);
    }
    // The last frame taken stands as the file holds it, a header of the stream whose lengths lead
    // exactly to where the frames end and over no frames: the recorder wrote it whole.
    bool LastWhole();
    // Whether a frame at b steps on from one at a, as a frame that chains on both sides does.
    bool StepsOn(uint32_t a, uint32_t b) const {
        const int64_t s = Step(a, b);
        return s > 0 && s <= Tolerance();
    }
    // Whether b is the time of the frame next to one at a: a step of two frames' time is where a
    // damaged length leads over a whole frame.
    bool NextInTime(uint32_t a, uint32_t b) const {
        const int64_t s = Step(a, b);
        return s >= -Pace() && s < 2 * Pace();
    }
    // Whether a step from a frame at a to one at b, though next in time, is as long as two frames'
    // steps may be: a pace and a half, or longer than every step of the last few the walk made.
    bool RoomBetween(uint32_t a, uint32_t b) const {
        const int64_t s = Step(a, b);
        return 2 * s >= 3 * Pace() || PastEveryStep(s);
    }
    // The header of the frame next in time to one at ts stands at `at`.
    bool NextAt(uint64_t at, uint32_t ts);
    // A header at `at` bears the stamp of the frame next in time to one at ts, whatever its other fields.
    bool StampedNextAt(uint64_t at, uint32_t ts);
    // Frames of the stream that step at the pace, on to one at nextTs where one follows, lie inside
    // the frame from `at` to `end`: its lengths were damaged to lead over them. Without the stream's
    // fields, those frames must agree on theirs, and may keep a pace of their own.
    bool HidesFrames(uint64_t at, uint64_t end, std::optional<uint32_t> nextTs, const uint8_t* stream);
    // The first offset from q, whose header the window holds, on to `end` whose bytes may open a header
    // of the stream: its fixed fields as writers put them and the stream's fields where given. Past
    // the bytes the window holds, the first offset not looked at.
    uint64_t MayOpenHeader(uint64_t q, uint64_t end, const uint8_t* stream) const;
    // Whether, of the frames taken, one's lengths lead over frames of the stream that are no key
    // frames: the frames still chain, and the index is as it was.
    bool LeadsOverFrames(const uint8_t* stream);
    // The header of the first of two frames in a row, from `at` on, that share the stream's fields.
    bool AgreedAt(uint64_t at, uint8_t* out);
    // A header whose time and lengths the damage zeroed stands at `at`, behind bytes that are not.
    bool ZeroedAt(uint64_t at);
    // The bytes from `at` to the end of the file start the header of a frame behind one at time ts,
    // cut short by the end of the recording.
    bool CutHeaderAt(uint64_t at, uint32_t ts);
    // Frames of one stream that chain and step in time start at `at`: random or damaged bytes, or
    // headers read a few bytes off, seldom pass for two.
    bool RunAt(uint64_t at);
    // The next offset from `from` on where a run of frames starts, or the index; false when none. In
    // front of runsFrom only the index is looked for.
    bool Resync(uint64_t from, uint64_t& found, bool& isIndex, uint64_t runsFrom = 0);

    // Decides from..to as a whole; returns where the frames end (short of `to` only for kNothing).
    uint64_t Mend(uint64_t from, uint64_t to, Behind behind);
    // The damaged fields a way to mend asks for the bytes aEnd..bAt between two frames kept; frontAt,
    // where given, is where the frame in front starts, kept as the file holds it.
    int64_t GapCost(bool haveA, uint32_t aTs, uint64_t aEnd, uint64_t bAt, bool haveB, uint32_t bTs,
                    std::optional<uint64_t> frontAt = std::nullopt);
    // Whether ts steps with a frame on either side; one of them may bear a damaged stamp.
    bool StampFits(bool haveA, uint32_t aTs, uint32_t ts, bool haveB, uint32_t bTs) const {
        return (haveA && Fits(aTs, ts)) || (haveB && Fits(ts, bTs));
    }
    // Whether ts may be the time of a frame between two frames: between them where their times agree,
    // else stepping with either.
    bool NextTo(bool haveA, uint32_t aTs, uint32_t ts, bool haveB, uint32_t bTs) const {
        if (haveA && haveB && Fits(aTs, bTs) && (Step(aTs, ts) <= 0 || Step(ts, bTs) <= 0))
            return false;
        return StampFits(haveA, aTs, ts, haveB, bTs);
    }
    // Keeps the bytes aEnd..bAt, too many for bytes between frames, as a frame.
    void EmitGap(uint64_t aEnd, uint64_t bAt, bool haveB, uint32_t bTs, const uint8_t* nextRaw);
    void Restore(uint64_t from, uint64_t to, bool haveB, uint32_t bTs, const uint8_t* nextRaw);
    void Fillers(uint64_t from, uint64_t to, uint32_t ts, const uint8_t* neighbour);
    // Whether two headers share the fields every frame of one stream carries alike: its codec, its
    // resolution and its audio format.
    bool SameStream(const uint8_t* a, const uint8_t* b) const { return StreamFieldsApart(a, b) == 0; }
    // A header whose stream fields are all zero.
    static constexpr uint8_t kNoFields[QorFrameHeader::kSize] = {};
    // How many of those fields differ between two headers.
    int StreamFieldsApart(const uint8_t* a, const uint8_t* b) const {
        if (version_ != 32)
            return 0;
        return int{((a[13] ^ b[13]) & ~QorFrameHeader32::kKeyBit) != 0} + int{a[14] != b[14]} + int{a[15] != b[15]};
    }
    // The fields a writer fixes get what it puts there.
    void FixedFields(uint8_t* raw) const {
        if (version_ == 32) {
            raw[14] &= 0x3F;
        } else {
            recfile::PutU32(raw, 0);
            raw[15] = 0;
        }
    }

    bool Take(uint64_t at, const uint8_t* raw, bool rewritten);
    void RawOf(const Taken& t, uint8_t* out) {
        if (t.rewritten >= 0)
            memcpy(out, raws_[size_t(t.rewritten)].data(), QorFrameHeader::kSize);
        else
            Raw(t.at, out);
    }
    void SetRaw(Taken& t, const uint8_t* raw);
    void SetTimestamp(Taken& t, uint32_t ts);
    // Remakes stamps that break the order of the frames around them, makes the first frame a key
    // frame, and lists what the walk found.
    void Settle();
    // One pass over the stamps; whether it remade any.
    bool RemakeStamps();
    // Lists the key frames and the headers to write.
    void List();

    FileBytes& file_;
    uint64_t realSize_;
    uint32_t version_;
    uint64_t dataStart_;
    uint64_t indexAt_; // an index the header points to and the file holds; 0 when none
    // Where a finished header says the index begins, be the index there damaged; 0 when none.
    uint64_t namedEnd_;
    // The time of the last frame, where a finished header holds times that agree with each other.
    std::optional<uint32_t> namedLast_;
    uint64_t limit_; // frames end here at the latest
    uint64_t scanBudget_ = UINT64_MAX;
    bool failed_ = false;
    uint64_t cachedAt_ = UINT64_MAX;
    uint8_t cached_[QorFrameHeader::kSize] = {};
    int64_t pace_ = 0;
    size_t stepsSincePace_ = 0;
    // The first bytes of the payloads of the frames walked: coded pictures start alike.
    using Opening = std::array<uint8_t, 4>;
    std::optional<Opening> lastOpening_, opening_;
    std::vector<int64_t> recentSteps_;
    uint64_t largest_ = 0; // the largest frame taken as it stands
    // The largest frame between key frames taken as it stands, and how many such frames were taken.
    uint64_t largestDelta_ = 0;
    size_t deltas_ = 0;
    std::vector<Taken> taken_;
    std::vector<std::array<uint8_t, QorFrameHeader::kSize>> raws_;
    // The header of the last frame walked, and of one that agreed with the frame walked before it.
    std::optional<std::array<uint8_t, QorFrameHeader::kSize>> lastWalked_, stream_;
    bool lastStepped_ = false; // the last frame walked steps on in time from the frame taken in front
    bool guarding_ = false;    // see Guarding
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

bool FrameWalk::EndsFrames(uint64_t at) {
    uint8_t raw[QorFrameHeader::kSize];
    return at + QorFrameHeader::kSize > limit_ || IsIndexAt(at) || (namedEnd_ != 0 && at == namedEnd_) ||
           !Raw(at, raw) || IsBlank(raw);
}

bool FrameWalk::ZerosUpTo(uint64_t at, uint64_t to) {
    uint8_t chunk[4096];
    for (uint64_t x = at; x < to;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, to - x));
        if (!file_.Get(x, chunk, n) || std::any_of(chunk, chunk + n, [](uint8_t b) { return b != 0; }))
            return false;
        x += n;
    }
    return true;
}

// The pace of the frames at the start, as far as they chain, before the walk learns it.
void FrameWalk::InitPace(uint64_t x) {
    Frame f, g;
    for (size_t k = 0; k < 32 && Header(x, f) && x + f.Total() <= limit_; ++k) {
        x += f.Total();
        // An index behind the last frame may read as a header.
        if (EndsFrames(x) || !Header(x, g))
            break;
        NotePace(Step(f.Timestamp(), g.Timestamp()));
    }
}

// The pace of the last steps forward between frames that chain.
void FrameWalk::NotePace(int64_t step) {
    if (step <= 0 || step > kNearMs)
        return;
    if (recentSteps_.size() == kPaceSteps)
        recentSteps_.erase(recentSteps_.begin());
    recentSteps_.push_back(step);
    const size_t n = recentSteps_.size();
    if (n < 3 || (n == kPaceSteps && ++stepsSincePace_ % kPaceEvery != 0))
        return;
    // Stamps taken as frames arrive jitter around the pace; a damaged stamp or a gap is an outlier.
    // The mean of the middle half of the steps holds against both.
    int64_t sorted[kPaceSteps];
    std::copy(recentSteps_.begin(), recentSteps_.end(), sorted);
    std::sort(sorted, sorted + n);
    const size_t from = n / 4, to = n - n / 4;
    int64_t sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += sorted[i];
    pace_ = (sum + int64_t(to - from) / 2) / int64_t(to - from);
}

bool FrameWalk::Solid(uint64_t pos, Frame& f) {
    if (!Header(pos, f) || pos + f.Total() > limit_)
        return false;
    const uint64_t e = pos + f.Total();
    const bool cut = e < limit_ && e + QorFrameHeader::kSize > limit_;
    // Where the frames end, an index follows that may read as a header.
    const bool last = FramesEndAt(e);
    if (!cut && !last && NextAt(e, f.Timestamp())) {
        // Lengths damaged to lead exactly over a whole frame land on the header behind it, which the
        // jitter may stamp within a step of this one: where the step is as long as two frames' may
        // be, a frame inside that leads onto that header tells.
        Frame g;
        Read(e, g);
        return !RoomBetween(f.Timestamp(), g.Timestamp()) ||
               !HidesFrames(pos, e, g.Timestamp(), stream_ ? stream_->data() : nullptr);
    }
    // Lengths that lead to the end of the frames are the last frame's, unless they lead over frames.
    if (cut ? !CutHeaderAt(e, f.Timestamp()) : !EndsFrames(e))
        return false;
    return !HidesFrames(pos, e, std::nullopt, stream_ ? stream_->data() : nullptr);
}

bool FrameWalk::LastWhole() {
    Frame f;
    if (taken_.empty() || taken_.back().rewritten >= 0 || !Header(taken_.back().at, f) ||
        (stream_ && !SameStream(f.raw, stream_->data())))
        return false;
    const uint64_t e = taken_.back().at + f.Total();
    return e == end && FramesEndAt(e) &&
           !HidesFrames(taken_.back().at, e, std::nullopt, stream_ ? stream_->data() : nullptr);
}

bool FrameWalk::NextAt(uint64_t at, uint32_t ts) {
    Frame g;
    return Header(at, g) && NextInTime(ts, g.Timestamp());
}

bool FrameWalk::StampedNextAt(uint64_t at, uint32_t ts) {
    Frame g;
    return Read(at, g) && !IsBlank(g.raw) && NextInTime(ts, g.Timestamp());
}

bool FrameWalk::HidesFrames(uint64_t at, uint64_t end, std::optional<uint32_t> nextTs, const uint8_t* stream) {
    // Frames of the stream step at about the pace; junk seldom does. Without the stream's fields the
    // walk has met no two frames that agree, and the pace it learnt may be that of bytes the damage
    // wrote read as frames: then frames that keep a pace of their own, set by their first step and
    // borne out by a second, count as well.
    const auto pacedBy = [](int64_t pace, uint32_t a, uint32_t b) {
        const int64_t s = Step(a, b);
        return 2 * s >= pace && 2 * s <= 3 * pace;
    };
    Frame g;
    // Frames wholly inside, of runs that step on past their first, counted once each: a header the
    // damage hit splits the frames a length leads over into runs too short to count alone.
    size_t hidden = 0;
    uint64_t countedTo = 0;
    for (uint64_t q = at + QorFrameHeader::kSize + 1; q + QorFrameHeader::kSize <= end; ++q) {
        if (!file_.Cover(q, QorFrameHeader::kSize))
            return false;
        // Offsets whose bytes cannot open a header of the stream start no run: passed over on their
        // bytes alone, as far as the window holds them.
        if (const uint64_t opens = MayOpenHeader(q, end, stream); opens != q) {
            q = opens - 1;
            continue;
        }
        // Behind the last frame, damaged lengths may lead to anywhere in a header's length from the
        // end of the frames, and no time bears the frames out: it takes two.
        const uint64_t reach = nextTs ? end : limit_;
        uint64_t x = q;
        std::optional<uint32_t> ts;
        size_t count = 0, inside = 0;
        uint64_t insideEnd = q;
        uint8_t first[QorFrameHeader::kSize];
        int64_t own = 0;    // the run's first step
        bool alone = false; // a step only the run's own pace takes
        const auto paced = [&](uint32_t a, uint32_t b) {
            if (pacedBy(Pace(), a, b))
                return true;
            const bool byOwn = !stream && own > 0 && own <= Tolerance() && pacedBy(own, a, b);
            alone = alone || byOwn;
            return byOwn;
        };
        while (x < reach && Header(x, g) && SameStream(g.raw, stream ? stream : count ? first : g.raw) &&
               x + g.Total() <= reach) {
            if (ts) {
                own = own ? own : Step(*ts, g.Timestamp());
                if (!paced(*ts, g.Timestamp()))
                    break;
            }
            if (count++ == 0)
                memcpy(first, g.raw, sizeof first);
            ts = g.Timestamp();
            x += g.Total();
            if (x <= end) {
                ++inside;
                insideEnd = x;
            }
        }
        // Three in a row inside it hold one that chains on both sides, wherever the run ends and
        // whatever the header its lengths lead to says: lengths that lead a few bytes short of a frame
        // behind them onto bytes that read as a damaged header hide them as well.
        if ((nextTs ? x == end && ts && paced(*ts, *nextTs) && count + 1 >= (alone ? 3u : 2u)
                    : count >= (alone ? 3u : 2u) && x >= end) ||
            inside >= 3)
            return true;
        // A run steps on past its first frame inside, or into a frame of the stream that the end cuts.
        const bool cut = count == 1 && x < end && Header(x, g) && SameStream(g.raw, stream ? stream : first) &&
                         x + g.Total() > end && paced(*ts, g.Timestamp());
        if (q >= countedTo && inside > 0 && count + (cut ? 1 : 0) >= (alone ? 3u : 2u)) {
            hidden += inside;
            countedTo = insideEnd;
            if (hidden >= 3)
                return true;
        }
    }
    return false;
}

uint64_t FrameWalk::MayOpenHeader(uint64_t q, uint64_t end, const uint8_t* stream) const {
    constexpr size_t kLast = QorFrameHeader::kSize - 1;
    uint64_t held = 0;
    const uint8_t* p = file_.Held(q, held);
    const uint64_t last = std::min(q + held, end);
    // The last byte of a header is fixed, in the older layout by the writer and in the device layout
    // by the stream: searched for first, it passes over most offsets at once.
    const bool byLast = version_ != 32 || stream;
    const uint8_t lastByte = version_ == 32 && stream ? stream[kLast] : 0;
    uint64_t k = q;
    while (k + QorFrameHeader::kSize <= last) {
        if (byLast) {
            const auto* hit = static_cast<const uint8_t*>(memchr(p + (k - q) + kLast, lastByte, last - k - kLast));
            if (!hit)
                return last - kLast;
            k = q + static_cast<uint64_t>(hit - p) - kLast;
        }
        if (Frame::Plausible(p + (k - q), version_) && (!stream || SameStream(p + (k - q), stream)))
            return k;
        ++k;
    }
    return k;
}

void FrameWalk::NoteOpening(uint64_t at, const Frame& f) {
    Opening o;
    if (f.view.header.videoLength < o.size() || !file_.Get(at + QorFrameHeader::kSize, o.data(), o.size())) {
        lastOpening_.reset();
        return;
    }
    if (lastOpening_ == o)
        opening_ = o;
    lastOpening_ = o;
}

bool FrameWalk::WrittenOver(uint64_t at, uint64_t to) {
    uint8_t raw[QorFrameHeader::kSize];
    const size_t n = to > at ? static_cast<size_t>(std::min<uint64_t>(sizeof raw, to - at)) : 0;
    if (n == 0 || !file_.Get(at, raw, n))
        return false;
    // Past the headers they open with, coded pictures hold a zero byte or an FF byte seldom, and a run
    // of equal bytes hardly ever.
    const auto rare = std::count_if(raw, raw + n, [](uint8_t b) { return b == 0 || b == 0xFF; });
    size_t run = 1;
    for (size_t k = 1; k < n && run < 4; ++k)
        run = raw[k] == raw[k - 1] ? run + 1 : 1;
    return rare >= 4 || run >= 4;
}

bool FrameWalk::OpensAmiss(uint64_t at) {
    Opening o;
    return opening_ && (!file_.Get(at + QorFrameHeader::kSize, o.data(), o.size()) || o != *opening_);
}

bool FrameWalk::LeadsOntoHeader(uint64_t at, Frame& f, uint64_t& end) {
    Frame n;
    // A header of the stream: with its fields, where the frames walked agree on them. The guard
    // before writing takes as well one with the fields of the header it leads onto, where that one
    // leads on to another with them or ends the frames: the frames walked may be bytes the damage
    // wrote that agree with each other, and then no frame of the recording has the fields learnt
    // from them. Bytes read a little off a header agree with a damaged one by chance, and lead
    // nowhere. Not fields of zeros, which a damage leaves as often as it finds them: they agree with
    // the zeros inside any frame.
    if (!Header(at, f))
        return false;
    const bool learnt = !stream_ || SameStream(f.raw, stream_->data());
    if (!learnt && (!guarding_ || SameStream(f.raw, kNoFields)))
        return false;
    end = at + f.Total();
    if (end + QorFrameHeader::kSize > limit_ || !Read(end, n) || !IsNextHeader(f, n, end))
        return false;
    if (learnt)
        return true;
    Frame m;
    const uint64_t after = end + n.Total();
    return n.plausible && SameStream(f.raw, n.raw) &&
           (after + QorFrameHeader::kSize > limit_
                ? after == limit_
                : EndsFrames(after) || (Read(after, m) && m.plausible && SameStream(n.raw, m.raw)));
}

bool FrameWalk::IsNextHeader(const Frame& f, const Frame& n, uint64_t end) {
    // A header next in time, whatever else the damage did to it.
    if (NextInTime(f.Timestamp(), n.Timestamp()))
        return true;
    // Else one of the stream whose stamp or lengths were damaged. Without the stream's fields, bytes a
    // little off a header read as one as well: a header of the older layout had its stamp or its
    // length zeroed, or no header next in time stands within a header's length of it.
    if (!n.plausible || !SameStream(f.raw, n.raw) ||
        (version_ != 32 && n.view.header.videoLength != 0 && n.Timestamp() != 0 && NextNear(end, f.Timestamp())))
        return false;
    // A header of zero bytes is one whose fields the damage zeroed only where written bytes follow it.
    return !IsBlank(n.raw) || !ZerosUpTo(end, std::min(limit_, end + 4 * QorFrameHeader::kSize));
}

bool FrameWalk::NextNear(uint64_t at, uint32_t ts) {
    const uint64_t from = at > dataStart_ + QorFrameHeader::kSize ? at - QorFrameHeader::kSize : dataStart_;
    // Where the frame at q leads: onto a header that steps on from it, which goes to n, or to where
    // the frames end.
    enum class Lead { kNowhere, kOn, kEnd };
    const auto leads = [&](uint64_t q, const Frame& g, Frame& n) {
        const uint64_t end = q + g.Total();
        if (end > limit_)
            return Lead::kNowhere;
        if (Header(end, n) && StepsOn(g.Timestamp(), n.Timestamp()))
            return Lead::kOn;
        return end == limit_ || IsIndexAt(end) ? Lead::kEnd : Lead::kNowhere;
    };
    Frame g;
    for (uint64_t q = from; q < at + QorFrameHeader::kSize && q + QorFrameHeader::kSize <= limit_; ++q) {
        // One that steps on and leads onto one that steps on again, as frames do: bytes a damage
        // wrote seldom do, not even where they copy a header of the recording. The guard before
        // writing asks as well that the one it leads onto lead on in turn: copies of a header the
        // damage wrote one behind the other lead onto payload, and a frame whose lengths lead exactly
        // onto the header in front of them stays as it was written.
        Frame n, m;
        if (q == at || !Header(q, g) || !StepsOn(ts, g.Timestamp()))
            continue;
        const Lead to = leads(q, g, n);
        if (to != Lead::kNowhere && (!guarding_ || to == Lead::kEnd || leads(q + g.Total(), n, m) != Lead::kNowhere))
            return true;
    }
    return false;
}

bool FrameWalk::Chained(uint64_t at, std::span<const uint64_t> fronts, bool scan, FrontStamp stamp) {
    Frame f;
    uint64_t end = 0;
    if (!LeadsOntoHeader(at, f, end))
        return false;
    const uint32_t ts = f.Timestamp();
    const auto leadsHere = [&](uint64_t q) {
        // Only the lengths and the stamp of the frame in front tell: a damaged fixed field or stream
        // field of its header says nothing of this frame, which stays as the recorder wrote it.
        Frame g;
        if (q < dataStart_ || q + QorFrameHeader::kSize >= at || !Read(q, g) || q + g.Total() != at)
            return false;
        // The frame in front as the repair leaves it, where it takes one there: its stamp may be remade.
        auto taken = std::lower_bound(taken_.begin(), taken_.end(), q,
                                      [](const Taken& t, uint64_t v) { return t.at < v; });
        if (taken == taken_.end() || taken->at != q || stamp == FrontStamp::kWritten)
            return StepsOn(g.Timestamp(), ts);
        return StepsOn(taken->ts, ts) || (stamp == FrontStamp::kEither && StepsOn(g.Timestamp(), ts));
    };
    bool front = std::any_of(fronts.begin(), fronts.end(), leadsHere);
    const uint64_t reach = FrontReach();
    for (uint64_t q = at - QorFrameHeader::kSize - 1; scan && !front && q >= dataStart_ && at - q <= reach; --q) {
        if (!file_.CoverBack(q, QorFrameHeader::kSize))
            return false;
        front = leadsHere(q);
    }
    if (!front)
        return false;
    Frame n;
    Read(end, n);
    const std::optional<uint32_t> nextTs =
        Fits(ts, n.Timestamp()) ? std::optional<uint32_t>(n.Timestamp()) : std::nullopt;
    if (HidesFrames(at, end, nextTs, f.raw))
        return false;
    // A header the guard takes by the fields of the one it leads onto, not by those the frames walked
    // share, may lead over frames that carry the latter: three of them in a row inside it chain,
    // wherever the run ends, and it is bytes the damage wrote.
    return !stream_ || SameStream(f.raw, stream_->data()) ||
           !HidesFrames(at, end, std::nullopt, stream_->data());
}

std::optional<FrameWalk::Pin> FrameWalk::ChainedOver(std::span<const Pin> ranges, std::span<const uint64_t> kept) {
    const Guarding guarding(*this);
    const uint64_t reach = FrontReach();
    // Frames that lead onto a header of the stream, by where they end: the one in front of the next.
    std::unordered_map<uint64_t, uint64_t> byEnd;
    Frame f;
    uint64_t p = 0;
    for (auto r = ranges.begin(); r != ranges.end(); ++r) {
        // A frame with bytes in the range starts at most a frame in front of it.
        p = std::max(p, r->at > dataStart_ + reach ? r->at - reach : dataStart_);
        for (; p < r->end; ++p) {
            if (!file_.Cover(p, QorFrameHeader::kSize))
                return std::nullopt;
            uint64_t end = 0;
            if (!LeadsOntoHeader(p, f, end))
                continue;
            // The first range that ends behind p is the one the frame may reach into.
            const auto over = std::upper_bound(r, ranges.end(), p, [](uint64_t v, const Pin& q) { return v < q.end; });
            // A header inside a pinned frame is bytes of that frame's payload, which the plan keeps; so
            // is one inside any frame that chains on both sides and that the plan keeps as it stands.
            // Two such frames cannot both be kept, and the one in front, whose lengths lead over the
            // other's header and not over frames, stands as the recorder wrote it.
            const Pin* in = PinAt(p);
            if (over != ranges.end() && over->at < end && !std::binary_search(kept.begin(), kept.end(), p) &&
                !(in && in->at != p) &&
                ChainedAfter(p, byEnd) &&
                !InsideKeptChained(p, ranges, kept, byEnd))
                return Pin{p, end};
            byEnd[end] = p;
        }
    }
    return std::nullopt;
}

bool FrameWalk::InsideKeptChained(uint64_t at, std::span<const Pin> ranges, std::span<const uint64_t> kept,
                                  const std::unordered_map<uint64_t, uint64_t>& byEnd) {
    const uint64_t reach = FrontReach();
    Frame g;
    for (uint64_t q = at; q-- > dataStart_ && at - q <= reach;) {
        if (!file_.CoverBack(q, QorFrameHeader::kSize))
            return false;
        uint64_t end = 0;
        if (!LeadsOntoHeader(q, g, end) || end <= at)
            continue;
        // The plan keeps the frame as the file holds it: one it names so, or one it writes nothing into.
        const auto over =
            std::upper_bound(ranges.begin(), ranges.end(), q, [](uint64_t v, const Pin& r) { return v < r.end; });
        if (!std::binary_search(kept.begin(), kept.end(), q) && over != ranges.end() && over->at < end)
            continue;
        if (ChainedAfter(q, byEnd))
            return true;
    }
    return false;
}

std::optional<uint64_t> FrameWalk::PinUnchained() {
    // Pins are the guard's: judged as it judges them.
    const Guarding guarding(*this);
    for (size_t i = 0; i < taken_.size() && !pins.empty(); ++i) {
        const Pin* pin = PinAt(taken_[i].at);
        if (!pin || pin->at != taken_[i].at)
            continue;
        const uint64_t front[1] = {i > 0 ? taken_[i - 1].at : 0};
        if (!Chained(taken_[i].at, std::span<const uint64_t>(front, i > 0 ? 1 : 0), i == 0))
            return taken_[i].at;
    }
    return std::nullopt;
}

bool FrameWalk::Unchained(std::vector<Pin>& out) {
    // Judged as the guard judges frames.
    const Guarding guarding(*this);
    Frame f;
    try {
        for (size_t i = 0; i < taken_.size(); ++i) {
            const Taken& t = taken_[i];
            if (t.doubtful || t.rewritten >= 0 || Keeps(i) || !Read(t.at, f))
                continue;
            out.push_back({t.at, t.at + f.Total()});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool FrameWalk::StampHeld(size_t i) {
    if (i == 0)
        return false;
    const uint64_t front[1] = {taken_[i - 1].at};
    Frame a, b, f, n;
    if (!Chained(taken_[i].at, front, false, FrontStamp::kWritten) || !Read(taken_[i].at, f))
        return false;
    // The next frame's stamp as the file holds it and as the repair leaves it: a repair of the file
    // repaired sees only the latter. Behind the last frame the repair writes the index, and no stamp
    // is left there to step on into.
    const uint64_t end = taken_[i].at + f.Total();
    if (Read(end, n) && StepsOn(f.Timestamp(), n.Timestamp()) && i + 1 < taken_.size() &&
        (taken_[i + 1].at != end || StepsOn(f.Timestamp(), taken_[i + 1].ts)))
        return true;
    // The one in front of the frame in front by its stamp as the file holds it and as the repair leaves
    // it: where the latter is remade out of step, the frame in front, kept with this one, no longer
    // steps on in the file repaired, and a repair of that file would remake both stamps.
    return i >= 2 && Header(taken_[i - 2].at, a) && taken_[i - 2].at + a.Total() == taken_[i - 1].at &&
           Read(taken_[i - 1].at, b) && StepsOn(a.Timestamp(), b.Timestamp()) &&
           StepsOn(taken_[i - 2].ts, b.Timestamp());
}

bool FrameWalk::Keeps(size_t i, bool byPin) {
    const Taken& t = taken_[i];
    if (const Pin* pin = PinAt(t.at); byPin && pin && pin->at == t.at)
        return true;
    if (t.rewritten >= 0)
        return false;
    const uint64_t front[1] = {i > 0 ? taken_[i - 1].at : 0};
    return Chained(t.at, std::span<const uint64_t>(front, i > 0 ? 1 : 0), i == 0);
}

bool FrameWalk::AgreedAt(uint64_t at, uint8_t* out) {
    Frame a, b;
    for (size_t k = 0; k < kFramesBack + 1 && Header(at, a); ++k) {
        const uint64_t next = at + a.Total();
        if (!Header(next, b))
            return false;
        if (SameStream(a.raw, b.raw)) {
            memcpy(out, a.raw, QorFrameHeader::kSize);
            return true;
        }
        at = next;
    }
    return false;
}

bool FrameWalk::ZeroedAt(uint64_t at) {
    Frame z;
    uint8_t before = 0;
    return at > 0 && Read(at, z) && z.view.payloadLength == 0 &&
           recfile::GetU32(z.raw + (version_ == 32 ? 0 : 8)) == 0 && file_.Get(at - 1, &before, 1) && before != 0;
}

bool FrameWalk::CutHeaderAt(uint64_t at, uint32_t ts) {
    // Frames end exactly at an index.
    if (indexAt_ != 0 || namedEnd_ != 0 || limit_ != file_.Size())
        return false;
    uint8_t raw[QorFrameHeader::kSize] = {};
    const auto n = static_cast<size_t>(limit_ - at);
    if (!file_.Get(at, raw, n))
        return false;
    if (std::all_of(raw, raw + n, [](uint8_t b) { return b == 0; }))
        return true; // never written
    if (version_ == 32)
        return n < 4 || Fits(ts, recfile::GetU32(raw));
    return recfile::GetU32(raw) == 0 && (n < 12 || Fits(ts, recfile::GetU32(raw + 8)));
}

bool FrameWalk::RunAt(uint64_t at) {
    // Frames end where a finished header puts the index, else at the limit.
    const uint64_t end = namedEnd_ != 0 && namedEnd_ < limit_ ? namedEnd_ : limit_;
    Frame f, g, h;
    if (!Header(at, f) || f.Total() > kMaxFoundFrame || at + f.Total() > end)
        return false;
    const uint64_t second = at + f.Total();
    if (EndsFrames(second)) {
        // A frame alone: only where the frames end for certain behind it, and not before the frames
        // in front of it.
        return (taken_.empty() || Step(taken_.back().ts, f.Timestamp()) >= -Pace()) &&
               (second == end || IsIndexAt(second) || (second < end && ZerosUpTo(second, end)));
    }
    if (!Header(second, g) || g.Total() > kMaxFoundFrame || !Fits(f.Timestamp(), g.Timestamp()) ||
        !SameStream(f.raw, g.raw))
        return false;
    // A frame kept as it stands bears out the one that leads onto it.
    if (const Pin* pin = pins.empty() ? nullptr : PinAt(second); pin && pin->at == second)
        return true;
    const uint64_t third = second + g.Total();
    if (third > end)
        return end == file_.Size() && indexAt_ == 0; // the frame the recording cut
    return EndsFrames(third) ||
           (Header(third, h) && Fits(g.Timestamp(), h.Timestamp()) && SameStream(g.raw, h.raw));
}

bool FrameWalk::Resync(uint64_t from, uint64_t& found, bool& isIndex, uint64_t runsFrom) {
    for (uint64_t q = from; q + QorFrameHeader::kSize <= file_.Size() && q <= limit_;) {
        if (scanBudget_ == 0 || !file_.Cover(q, QorFrameHeader::kSize))
            return false;
        // A pinned frame is where frames go on; nothing starts inside one.
        if (const Pin* pin = pins.empty() ? nullptr : PinAt(q)) {
            if (pin->at == q) {
                found = q;
                isIndex = false;
                return true;
            }
            q = pin->end;
            continue;
        }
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
        if (q >= runsFrom && RunAt(q)) {
            found = q;
            isIndex = false;
            return true;
        }
        ++q;
    }
    return false;
}

bool FrameWalk::Take(uint64_t at, const uint8_t* raw, bool rewritten) {
    Frame f;
    memcpy(f.raw, raw, sizeof f.raw);
    f.Parse(version_);
    try {
        int64_t slot = -1;
        if (rewritten) {
            std::array<uint8_t, QorFrameHeader::kSize> copy;
            memcpy(copy.data(), raw, copy.size());
            raws_.push_back(copy);
            slot = static_cast<int64_t>(raws_.size() - 1);
        }
        taken_.push_back({at, f.Timestamp(), f.view.header.IsKey(), slot});
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    return true;
}

void FrameWalk::SetRaw(Taken& t, const uint8_t* raw) {
    if (t.rewritten < 0) {
        try {
            raws_.emplace_back();
        } catch (const std::bad_alloc&) {
            failed_ = true;
            return;
        }
        t.rewritten = static_cast<int64_t>(raws_.size() - 1);
    }
    memcpy(raws_[size_t(t.rewritten)].data(), raw, QorFrameHeader::kSize);
    const QorFrameView view = QorFrameView::Read(raw, version_);
    t.ts = view.header.timestamp;
    t.key = view.header.IsKey();
}

void FrameWalk::SetTimestamp(Taken& t, uint32_t ts) {
    uint8_t raw[QorFrameHeader::kSize];
    RawOf(t, raw);
    recfile::PutU32(raw + (version_ == 32 ? 0 : 8), ts);
    SetRaw(t, raw);
}

int64_t FrameWalk::GapCost(bool haveA, uint32_t aTs, uint64_t aEnd, uint64_t bAt, bool haveB, uint32_t bTs,
                           std::optional<uint64_t> frontAt) {
    const uint64_t gap = bAt - aEnd;
    // A damaged stamp is out of step with the frames on both sides of it.
    if (gap == 0)
        return haveA && haveB && !Fits(aTs, bTs) ? kField / 2 : 0;
    // Bytes too few for a frame: a length of the frame in front was damaged, or they lie in front
    // of the first frame. Bytes that read as no coded payload does are more likely the damage's, and
    // the lengths of the frame in front more likely whole, leading to where the damage begins.
    if (gap <= QorFrameHeader::kSize)
        return !haveA ? kField : WrittenOver(aEnd, bAt) ? 3 * kField : 2 * kField;
    if (gap - QorFrameHeader::kSize > kMaxRestoredPayload)
        return 3 * kField;
    // One frame whose lengths were damaged, and perhaps more of its header.
    Frame h;
    if (!Read(aEnd, h))
        return 3 * kField;
    int64_t cost = kField;
    int64_t counted = 0; // frames behind the remade one that its own stamp already counts
    bool spaced = false; // its own stamp lies clear of one step, jitter and all, from the frame behind
    if (!h.plausible || IsBlank(h.raw))
        cost += kField / 2;
    // Where the frames' payloads begin alike, bytes that do not are seldom a frame's start; not where
    // the bytes read as no header of the stream either and the frames on either side lie far enough
    // apart in time for a frame between: a damage written over a header runs on into the payload's
    // opening as often as not, and one overwrite is charged once.
    const bool noHeader = !h.plausible || IsBlank(h.raw) || (stream_ && !SameStream(h.raw, stream_->data()));
    const bool roomForOne = haveA && haveB && Fits(aTs, bTs) &&
                            (2 * Step(aTs, bTs) >= 3 * Pace() || PastEveryStep(Step(aTs, bTs)));
    if (!(noHeader && roomForOne) && OpensAmiss(aEnd))
        cost += kField;
    // With no frame in front, at the start of the data, a header that reads as a recording opens, a
    // key frame with a picture, stamped less than three steps before the frame behind, stands for its
    // own time: its stamp tells how many frames lie between it and that frame. Nothing vouches for its
    // other fields, so only its stamp is weighed against its lengths.
    const bool firstOwnTime = !haveA && haveB && h.view.header.IsKey() && h.view.header.videoLength > 0 &&
                              StepsOn(h.Timestamp(), bTs) && Step(h.Timestamp(), bTs) < 3 * Pace();
    if (!StampFits(haveA, aTs, h.Timestamp(), haveB, bTs))
        cost += kField / 2;
    // A header whole but for its lengths, a step on from the frame in front that leads onto it, or
    // one where a remade frame starts, which stands for its own time: its lengths are more likely
    // whole, leading to where the damage begins, over the next header, where they lie more than a
    // byte from what the bytes ask (damage that spared the header's other fields seldom hits two
    // bytes of them, in either layout), or where the bytes they lead to are no coded payload. Where
    // the stamp in front is out of step with the frame behind as well, or lies past this header's own
    // by less than a pace (a stamp late as frames arrive), it is the damaged one, and a header that
    // the frame behind steps on from stands for its own time too.
    else if ((haveA || firstOwnTime) && h.plausible && !IsBlank(h.raw) &&
             (!stream_ || SameStream(h.raw, stream_->data())) &&
             (firstOwnTime || (Step(aTs, h.Timestamp()) >= 0 && NextInTime(aTs, h.Timestamp())) ||
              (haveB &&
               (!Fits(aTs, bTs) ||
                (Step(aTs, h.Timestamp()) < 0 && NextInTime(aTs, h.Timestamp()) && !OnPaceFromFront(aTs, aEnd))) &&
               StepsOn(h.Timestamp(), bTs)))) {
        bool offZero = false;
        bool zeroOff = false;
        const size_t off = LengthBytesOff(h.raw, version_, gap - QorFrameHeader::kSize, &offZero, &zeroOff);
        // Lengths that read zero where the bytes ask for more, in a header stamped between the frames
        // on either side, which leave time for one frame between them and no more: a damage zeroed
        // them, as many bytes of them as it hit, where its own stamp leaves no time for a frame behind
        // it either, or lies too near the frame in front to stand for its own time, the damage having
        // reached it as well. No frame then starts where the lengths lead short, and none hides
        // behind it; not where they lead onto bytes the damage wrote, a header hit there that the
        // lengths, whole, lead onto.
        const uint64_t leads = aEnd + h.Total();
        const bool ontoWritten =
            haveA && leads >= aEnd + QorFrameHeader::kSize + kCodedHeaders && WrittenOver(leads, bAt);
        const int64_t across = haveA && haveB && Fits(aTs, bTs) ? Step(aTs, bTs) : -1;
        const int64_t fromFront = Step(aTs, h.Timestamp());
        const int64_t toBack = Step(h.Timestamp(), bTs);
        const bool alone = zeroOff && !ontoWritten && across >= 0 && fromFront >= 0 && toBack >= 0 &&
                           (2 * across >= 3 * Pace() || PastEveryStep(across)) && FramesBetween(across) == 0 &&
                           ((2 * toBack < 3 * Pace() && !PastEveryStep(toBack)) || 2 * fromFront < Pace());
        const bool twoOff = haveA && off > 1 && !alone;
        if (twoOff)
            cost += kField;
        // A byte of them that reads zero, where the bytes ask for another, is one a damage zeroed:
        // zero is the value damage leaves most often.
        else if (off == 1 && offZero)
            cost -= kField / 2;
        // Its own stamp, as written, tells how many frames lie between it and the frame behind: a step
        // of one frame jitters by up to half the pace as frames arrive. Past every step the frames
        // walked made, and past half a pace of jitter or with lengths two bytes off, a step holds a
        // frame between as well: the stamp and the lengths then both say so.
        if (haveB && Fits(h.Timestamp(), bTs)) {
            const int64_t s = Step(h.Timestamp(), bTs);
            int64_t hidden = alone ? 0 : std::clamp<int64_t>((4 * s / Pace() - 3) / 4, 0, 3);
            spaced = hidden > 0;
            if (hidden == 0 && !alone && (2 * s > 3 * Pace() || twoOff) && PastEveryStep(s))
                hidden = 1;
            cost += kField * hidden;
            counted = hidden;
        }
        // Where they lead less than a header's length in front of the frame behind, the bytes up to
        // that frame tell: a payload's last bytes, or bytes the damage wrote over a header. Further in
        // front, lengths but a byte off what the bytes ask are the damaged ones, whatever the bytes
        // they lead to read as: whole lengths that lead onto damage over the next header lie a byte
        // off the frame behind it only by chance, and a coded picture holds a run of equal bytes now
        // and then.
        if (ontoWritten && (twoOff || leads + QorFrameHeader::kSize > bAt))
            cost += 2 * kField;
        // Where they lead short of the frame behind by more than a header, and its own stamp lies
        // clear of one step from that frame, lengths and stamp agree: a frame stands where the lengths
        // lead, whatever the bytes there read as, and one frame over it takes for damaged lengths that
        // bear out the stamp. The frames counted above are lost in it besides. A step only longer than
        // those walked so far is no such sign: a stamp jitters that far with a byte of the lengths
        // damaged as often.
        if (spaced && leads + QorFrameHeader::kSize < bAt)
            cost += kField;
        // Frames between key frames keep to about the sizes the stream has shown: one half again as
        // large as every such frame walked is more likely two, the header between them overwritten.
        if (!h.view.header.IsKey() && deltas_ >= kSizedFrames && 2 * gap > 3 * largestDelta_)
            cost += 2 * kField;
    }
    // Bytes that read as no header of the stream say nothing of the frame's kind: one half again as
    // large as every frame walked, key frames among them, is more likely two as well.
    if (noHeader && deltas_ >= kSizedFrames && 2 * gap > 3 * largest_)
        cost += 2 * kField;
    // The frames on either side further apart in time than one frame between them says that the
    // bytes hold more than one frame: its lengths were not the damaged ones. A step apart or stamped
    // alike, they leave no time for a frame between: the bytes are the frame in front's, its lengths
    // damaged to lead short; not a step longer than every step the frames walked made, which jitter
    // alone does not explain. In front of the first frame kept, only the remade frame's own stamp
    // tells. One off the pace of the frame behind may be the damaged field, and then weighs no more
    // than one; one on it is a stamp as written, and so is one in a header that reads whole, of the
    // stream, whose lengths lead inside the bytes onto bytes the damage wrote: the frame it stands
    // for, kept, counts the frames between by that stamp in full, and over it so does the remade one.
    if (haveA && haveB && Fits(aTs, bTs)) {
        const int64_t s = Step(aTs, bTs);
        if (s >= 0 && 2 * s < 3 * Pace() && !PastEveryStep(s)) {
            cost += kField / 2;
            // Bytes that read as no header of the stream are then the frame in front's: where its
            // header reads whole but its lengths lie more than a byte from what it and they ask, they
            // weigh as the same lengths would in that header remade over them. Not where they read
            // as bytes the damage wrote: the frame in front's lengths lead onto a header hit there.
            Frame front;
            if (frontAt && noHeader && !WrittenOver(aEnd, bAt) && Header(*frontAt, front) &&
                (!stream_ || SameStream(front.raw, stream_->data())) &&
                LengthBytesOff(front.raw, version_, bAt - *frontAt - QorFrameHeader::kSize, nullptr) > 1)
                cost += kField;
        } else
            cost += kField * std::max<int64_t>(0, FramesBetween(s) - counted);
    } else if (haveB && Fits(h.Timestamp(), bTs)) {
        // In front of the first frame kept as well, lengths of a header of the stream whose stamp fits
        // the frame behind are more likely whole where they lie more than a byte from what the bytes ask.
        if (!haveA && h.plausible && !IsBlank(h.raw) && (!stream_ || SameStream(h.raw, stream_->data())) &&
            LengthBytesOff(h.raw, version_, gap - QorFrameHeader::kSize, nullptr) > 1)
            cost += kField;
        const int64_t s = Step(h.Timestamp(), bTs);
        int64_t hidden = std::min<int64_t>(3, std::max<int64_t>(0, (2 * s / Pace() - 1) / 2));
        const int64_t off = s % Pace();
        const bool whole = !noHeader && aEnd + h.Total() + QorFrameHeader::kSize <= bAt &&
                           WrittenOver(aEnd + h.Total(), bAt);
        if (!haveA && !whole && std::min(off, Pace() - off) > Pace() / 8)
            hidden = s >= 2 * Pace() ? 1 : 0;
        // The first header's own stamp counted them above already.
        cost += kField * (firstOwnTime ? std::max<int64_t>(0, hidden - counted) : hidden);
    }
    return cost;
}

uint64_t FrameWalk::Mend(uint64_t from, uint64_t to, Behind behind) {
    // Damage near the start leaves few steps to learn the pace from, and damaged stamps among them:
    // the run behind adds its own.
    if (behind == Behind::kRun && recentSteps_.size() < kPaceSteps)
        InitPace(to);
    const bool havePrev = !taken_.empty();
    const uint32_t prevTs = havePrev ? taken_.back().ts : 0;
    Frame next;
    bool haveNext = behind == Behind::kRun && Read(to, next);
    uint32_t nextTs = haveNext ? next.Timestamp() : 0;
    const uint8_t* nextRaw = haveNext ? next.raw : nullptr;
    // Against the index of a finished file, the header's last time stands for the frame behind: as
    // though one followed the last at the pace. It tells how many frames the stretch holds.
    if (behind == Behind::kIndex && namedLast_ && (!havePrev || Step(prevTs, *namedLast_) >= 0)) {
        haveNext = true;
        nextTs = static_cast<uint32_t>(*namedLast_ + Pace());
    }
    // The first frame of the run behind out of step with the second, where that one leads on to the
    // frame next in time, bears the damaged stamp of the two: the second tells the time.
    Frame second;
    if (behind == Behind::kRun && haveNext && Header(to + next.Total(), second) &&
        !NextInTime(nextTs, second.Timestamp()) &&
        NextAt(to + next.Total() + second.Total(), second.Timestamp()))
        nextTs = static_cast<uint32_t>(second.Timestamp() - Pace());

    // The fields the stream shares, as two frames in a row agree on them, walked in front or in the
    // run behind; else a frame in front taken as it stands, else the one behind.
    uint8_t refRaw[QorFrameHeader::kSize];
    const uint8_t* ref = nextRaw;
    if (stream_) {
        ref = stream_->data();
    } else if (behind == Behind::kRun && AgreedAt(to, refRaw)) {
        ref = refRaw;
    } else {
        for (size_t k = taken_.size(); k-- > 0 && taken_.size() - k <= kFramesBack + 1;) {
            if (taken_[k].rewritten < 0) {
                RawOf(taken_[k], refRaw);
                ref = refRaw;
                break;
            }
        }
    }
    // Every header in the stretch that stands as a frame ending inside it. Besides, the headers of the
    // stream stamped between the frames around the stretch whose lengths lead elsewhere: where a frame
    // whose header is remade may start, next to another one remade.
    std::vector<Candidate> all, starts;
    try {
        for (uint64_t q = from; q + QorFrameHeader::kSize <= to; ++q) {
            Frame f;
            if (!file_.Cover(q, QorFrameHeader::kSize))
                break;
            if (!Read(q, f) || IsBlank(f.raw))
                continue;
            const bool kin = !ref || SameStream(f.raw, ref);
            // A damaged fixed field alone does not keep a frame out.
            if (f.view.payloadLength > 0 && q + f.Total() <= to)
                all.push_back({q, q + f.Total(), f.Timestamp(), f.Timestamp(), f.plausible, kin, false, false, false,
                               false, false, false});
            if (f.plausible && kin && q > from + QorFrameHeader::kSize && q + QorFrameHeader::kSize < to &&
                NextTo(havePrev, prevTs, f.Timestamp(), haveNext, nextTs))
                starts.push_back({q, q, f.Timestamp(), f.Timestamp(), true, true, false, false, false, false, false,
                                  false});
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return from;
    }
    // Only those that chain to another, or lie near the frames around the stretch in time, can be
    // frames of the recording; near in time only, a header must also carry the stream's fields or
    // step with the frames around: bytes that read as a header with neither are no frame.
    // As far in time as the frames the stretch may hold, at the size of the frames before it, reach.
    const uint64_t frameSize = taken_.empty() ? QorFrameHeader::kSize + 1
                                              : std::max<uint64_t>((from - dataStart_) / taken_.size(), 17);
    const int64_t reach = static_cast<int64_t>(std::min<uint64_t>(
        kNearMs, static_cast<uint64_t>(Tolerance()) * ((to - from) / frameSize + 2)));
    std::vector<Candidate> cands;
    try {
        std::unordered_set<uint64_t> reached{from};
        for (Candidate& c : all) {
            const Candidate* n = StartingAt(all, c.end);
            c.chains = c.end == to || n;
            const bool near = (havePrev && std::abs(Step(prevTs, c.ts)) <= reach) ||
                              (haveNext && std::abs(Step(c.ts, nextTs)) <= reach);
            c.close = (havePrev && Fits(prevTs, c.ts)) || (haveNext && Fits(c.ts, nextTs));
            // A frame that one taken before leads to exactly is one too, whatever its stamp.
            if (c.chains || (near && (c.kin || c.close)) || reached.count(c.at)) {
                cands.push_back(c);
                reached.insert(c.end);
            }
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return from;
    }
    all.clear();
    all.shrink_to_fit();
    // Random or damaged bytes seldom pass for two frames that chain and step in time.
    for (Candidate& c : cands) {
        c.leadsOn = NextAt(c.end, c.ts) || ZeroedAt(c.end);
        if (c.at == from && havePrev && NextInTime(prevTs, c.ts))
            c.stepped = true;
        if (Candidate* d = StartingAt(cands, c.end); d && Fits(c.ts, d->ts)) {
            c.paired = d->paired = true;
            d->stepped = NextInTime(c.ts, d->ts);
        }
    }
    // A stamp out of step with the frame it leads to, where that one is a header of the stream and
    // leads on to the frame next in time, is the damaged one of the two. Inside the stretch, a header
    // stamped next in time tells that frame's time as well where the damage hit its other fields; not
    // where that frame lies near neither frame around the stretch and this one does: one damage over
    // the same byte of two stamps in a row leaves them next in time to each other.
    const bool nextLeadsOn = behind == Behind::kRun && haveNext && NextAt(to + next.Total(), nextTs);
    for (Candidate& c : cands) {
        const Candidate* d = StartingAt(cands, c.end);
        const bool haveSucc = (c.end == to && nextLeadsOn) || (d && d->plausible && d->kin && (d->close || !c.close) &&
                                                               StampedNextAt(d->end, d->ts));
        const uint32_t succTs = c.end == to ? nextTs : d ? d->ts : 0;
        if (haveSucc && !Fits(c.ts, succTs))
            c.pacedTs = static_cast<uint32_t>(succTs - Pace());
    }
    // A header whose lengths lead on to a frame is kept as it stands, or not at all.
    starts.erase(std::remove_if(starts.begin(), starts.end(),
                                [&](const Candidate& s) {
                                    const Candidate* c = StartingAt(cands, s.at);
                                    return c && (c->chains || c->leadsOn);
                                }),
                 starts.end());
    // Frames that chain on both sides are kept as they stand; the frame in front of one is another
    // that leads onto it, or the frame taken in front of the stretch.
    const bool prevKept = havePrev && Keeps(taken_.size() - 1);
    try {
        std::unordered_map<uint64_t, std::vector<uint64_t>> byEnd;
        for (const Candidate& c : cands)
            byEnd[c.end].push_back(c.at);
        if (havePrev)
            byEnd[from].push_back(taken_.back().at);
        for (Candidate& c : cands) {
            const auto fronts = byEnd.find(c.at);
            c.chained = c.plausible && c.kin && fronts != byEnd.end() && Chained(c.at, fronts->second, false);
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return from;
    }

    const size_t n = cands.size();
    // Where frames end whose headers read whole: fields of the stream, and a stamp a step on from the
    // frame that leads onto them. Such a frame's lengths are whole as well.
    std::unordered_set<uint64_t> wholeEnds;
    try {
        for (const Candidate& c : cands) {
            if (c.plausible && c.kin && c.stepped && c.pacedTs == c.ts)
                wholeEnds.insert(c.end);
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return from;
    }
    // A header whose lengths lead exactly to a frame inside the bytes remade over it, one near the
    // frames around in time or chaining with another, to where zero bytes begin (a header whose time
    // and lengths the damage zeroed), to bytes that hold the stream's fields (in the older layout,
    // those its writer fixes) or a stamp next in time to its own (a header damaged in the others), or
    // to a header's length in front of a payload that opens as the stream's do, is whole: what it
    // leads to is where the damage lies; whatever the stamp of the frame in front, which may be the
    // damaged one, says of its own.
    auto leadsToCandidate = [&](uint64_t aEnd, uint64_t bAt) {
        Frame h;
        if (!Read(aEnd, h) || IsBlank(h.raw) || h.view.payloadLength == 0 || !h.plausible ||
            (ref && !SameStream(h.raw, ref)) || aEnd + h.Total() + QorFrameHeader::kSize > bAt)
            return false;
        const uint64_t e = aEnd + h.Total();
        const Candidate* c = StartingAt(cands, e);
        Frame g;
        const bool written = Read(e, g) && !IsBlank(g.raw);
        return (c && (c->close || c->paired)) || ZeroedAt(e) ||
               (written && ((version_ == 32 ? ref && SameStream(g.raw, ref) : g.plausible) ||
                            NextInTime(h.Timestamp(), g.Timestamp()))) ||
               (opening_ && !OpensAmiss(e));
    };
    // For each header found alone that is also a candidate whose lengths lead nowhere, or whose
    // lengths run past the stretch and lead nowhere, where it ends; 0 for the others. The cost of every
    // way through the stretch looks it up.
    std::vector<uint64_t> startsAcross;
    try {
        startsAcross.reserve(starts.size());
        for (const Candidate& s : starts) {
            const Candidate* k = StartingAt(cands, s.at);
            // One whose lengths run past the stretch, into the frame behind it, is no candidate.
            Frame f;
            const uint64_t past = !k && Read(s.at, f) && s.at + f.Total() > to && !NextAt(s.at + f.Total(), s.ts)
                                      ? s.at + f.Total()
                                      : 0;
            startsAcross.push_back(k && !k->chains && !k->leadsOn ? k->end : past);
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return from;
    }
    // Frames next in time to those around a frame remade over them say that it is no frame: what
    // that costs. Counting stops once it passes `most`: the way is then no better than one known.
    auto candidatesIn = [&](uint64_t after, uint64_t before, bool haveA, uint32_t aTs, bool haveB,
                            uint32_t bTs, int64_t most) {
        auto by = [](const Candidate& c, uint64_t v) { return c.at < v; };
        // Where the frames on either side do not agree in time, one may bear a damaged stamp: the
        // frames around the stretch tell. So may the first frame of the data, which no frame in front
        // bears out.
        const Candidate* first = havePrev || from != dataStart_ ? nullptr : StartingAt(cands, from);
        const bool anchored = haveA && haveB && Fits(aTs, bTs) && !(first && first->end == after);
        const bool wholeAfter = wholeEnds.count(after) != 0;
        int64_t count = 0;
        const Candidate* lastIn = nullptr; // the frame counted furthest on in the bytes
        for (auto c = std::lower_bound(cands.begin(), cands.end(), after + 1, by); c != cands.end() && c->at < before;
             ++c) {
            // A frame that chains may sit next to one whose stamp was damaged: near it either way. One
            // that leads to the header of the frame next in time is a frame, its stream's fields
            // damaged or not.
            if (!c->paired && !(c->plausible && (c->kin || c->leadsOn)))
                continue; // not a header of this stream
            // One that runs into the frame behind and leads nowhere is bytes written over; so is one
            // that leads nowhere across the header remade where a whole frame's lengths lead.
            if ((c->end > before ||
                 (c->at < after + QorFrameHeader::kSize && !c->paired && wholeAfter)) &&
                !c->chains && !c->leadsOn)
                continue;
            if (c->paired || NextTo(haveA, aTs, c->ts, haveB, bTs) || (!anchored && c->close) ||
                (c->chains && ((haveA && std::abs(Step(aTs, c->ts)) <= Tolerance()) ||
                               (haveB && std::abs(Step(c->ts, bTs)) <= Tolerance())))) {
                count += kInside;
                lastIn = &*c;
                if (count > most)
                    return count;
            }
        }
        // A header of the stream stamped between the frames on either side starts a frame of its own;
        // one across the remade header says nothing of the bytes behind it, nor does one whose lengths,
        // as above, run into the frame behind and lead nowhere: a header copied over the bytes.
        for (auto c = std::lower_bound(starts.begin(), starts.end(), after + QorFrameHeader::kSize, by);
             c != starts.end() && c->at < before;
             ++c) {
            if (startsAcross[size_t(c - starts.begin())] > before)
                continue;
            if (NextTo(haveA, aTs, c->ts, haveB, bTs)) {
                count += kInside;
                if (!lastIn || c->at > lastIn->at)
                    lastIn = &*c;
                if (count > most)
                    return count;
            }
        }
        // The frame counted furthest on and the frame behind, further apart in time than one frame
        // between them, say that the remade frame hides the frames between them as well: as many as
        // the same two stamps charge a frame remade between the two.
        if (lastIn && haveB && Fits(lastIn->ts, bTs))
            count += kField * FramesBetween(Step(lastIn->ts, bTs));
        return count;
    };
    // The bytes aEnd..bAt between frames kept: one frame whose header was damaged. The frames on
    // either side step in time as frames around one do. Past `most`, the cost is only known to be
    // more.
    auto between = [&](bool haveA, uint32_t aTs, uint64_t aEnd, uint64_t bAt, bool haveB, uint32_t bTs,
                       int64_t most = INT64_MAX, std::optional<uint64_t> frontAt = std::nullopt) {
        const int64_t gap = GapCost(haveA, aTs, aEnd, bAt, haveB, bTs, frontAt);
        if (bAt - aEnd <= QorFrameHeader::kSize)
            return gap;
        const int64_t fields = gap + (haveA && haveB && !Fits(aTs, bTs) ? kField / 2 : 0) +
                               (leadsToCandidate(aEnd, bAt) ? kInside : 0);
        if (fields > most)
            return fields;
        return fields + candidatesIn(aEnd, bAt, haveA, aTs, haveB, bTs, most - fields);
    };
    // How the stretch ends behind the last frame kept at aEnd, for a recording cut off: a frame the
    // cut left short, zero bytes never written, or what a remade frame holds; else the rest is lost.
    enum class Ending { kExact, kCut, kRestore };
    auto endCost = [&](bool haveA, uint32_t aTs, uint64_t aEnd, Ending& how,
                       std::optional<uint64_t> frontAt = std::nullopt) -> int64_t {
        how = Ending::kRestore;
        if (behind != Behind::kNothing)
            return between(haveA, aTs, aEnd, to, haveNext, nextTs, INT64_MAX, frontAt);
        how = Ending::kExact;
        if (aEnd == to)
            return 0;
        how = Ending::kCut;
        Frame h;
        if (aEnd + QorFrameHeader::kSize > to || ZerosUpTo(aEnd, to))
            return 0;
        // The frame the cut left short, unless a header of the stream that steps on stands inside it:
        // the frames up to that one are whole.
        if (Header(aEnd, h) && aEnd + h.Total() > to && (!haveA || Fits(aTs, h.Timestamp()))) {
            const int64_t steps = std::count_if(starts.begin(), starts.end(), [&](const Candidate& s) {
                return s.at > aEnd + QorFrameHeader::kSize && Fits(h.Timestamp(), s.ts);
            });
            return kInside * steps;
        }
        const int64_t restore = between(haveA, aTs, aEnd, to, false, 0);
        if (restore <= kField) {
            how = Ending::kRestore;
            return restore;
        }
        return kField + 1 + candidatesIn(aEnd, to, haveA, aTs, false, 0, INT64_MAX);
    };

    // The places a way to mend goes through, in order: frames kept as they stand, and headers where a
    // remade frame starts behind another remade one.
    struct Node {
        uint64_t at, end;
        uint32_t ts;
        const Candidate* kept; // none: a remade frame starts here
    };
    std::vector<Node> nodes;
    try {
        nodes.reserve(n + starts.size());
        for (size_t i = 0, k = 0; i < n || k < starts.size();) {
            if (k == starts.size() || (i < n && cands[i].at <= starts[k].at)) {
                nodes.push_back({cands[i].at, cands[i].end, cands[i].pacedTs, &cands[i]});
                ++i;
            } else {
                nodes.push_back({starts[k].at, starts[k].at, starts[k].ts, nullptr});
                ++k;
            }
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return from;
    }
    // Whether the bytes between a place and the next may be mended so: a remade frame starts at a
    // header found alone and holds more than a header; bytes too few for a frame join the frame in
    // front, unless that one is kept as it stands.
    auto fits = [](bool frontKept, bool frontStarts, bool starts, uint64_t gap) {
        if (frontStarts || starts)
            return gap > QorFrameHeader::kSize;
        return !frontKept || gap == 0 || gap > QorFrameHeader::kSize;
    };

    constexpr int64_t kNone = INT64_MAX / 4;
    const size_t m = nodes.size();
    std::vector<int64_t> cost(m, kNone);
    std::vector<int64_t> back(m, -1);
    // Of a frame kept whose stamp is out of step with the frame that leads onto it, either stamp may be
    // the damaged one: where both lie near the place behind, the frames between count from whichever
    // tells fewer, its own stamp or a step on from the frame in front.
    std::vector<std::optional<uint32_t>> stepped(m);
    // Bytes between two places cost kInside for every paired candidate they hold whole, whatever
    // the stamps around: at least for those that start past the front place's end, less those that
    // end past the place behind. With that floor, the search for the best place in front of another
    // goes from the nearest back and stops where no place further back can beat the best found.
    // Ties go to the place further back, the one a search from the front keeps. pairedAfter holds
    // kInside for every paired candidate that starts past a place's end, floorFrom the least of
    // that plus the cost of reaching a place, over the places up to each.
    std::vector<uint64_t> pairedAt, pairedEnd;
    std::vector<int64_t> pairedAfter, floorFrom;
    // How many paired candidates start, or end, past x.
    auto pairedPast = [](const std::vector<uint64_t>& list, uint64_t x) {
        return static_cast<int64_t>(list.end() - std::upper_bound(list.begin(), list.end(), x));
    };
    try {
        for (const Candidate& c : cands) {
            if (c.paired) {
                pairedAt.push_back(c.at);
                pairedEnd.push_back(c.end);
            }
        }
        std::sort(pairedEnd.begin(), pairedEnd.end());
        pairedAfter.reserve(m);
        for (const Node& node : nodes)
            pairedAfter.push_back(kInside * pairedPast(pairedAt, node.end));
        floorFrom.assign(m, kNone);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return from;
    }
    // The headers where the places end are read again for every place behind them.
    FileBytes::Noted noted;
    struct Noting {
        FileBytes& file;
        ~Noting() { file.Note(nullptr); }
    } noting{file_};
    file_.Note(&noted);
    for (size_t i = 0; i < m; ++i) {
        const Node& node = nodes[i];
        // A remade frame that starts at a header found alone; where that header's lengths lead inside
        // the stretch, they are taken for damaged.
        int64_t own = StartingAt(cands, node.at) ? kField : -kKept;
        if (const Candidate* c = node.kept) {
            // Frames that chain inside this one, next to it in time, say that its lengths were damaged
            // to lead over them; not where it leads to the header of the frame next in time, nor
            // where they bear its own time, as its header written again does. A header across its end
            // says so where it leads on as a frame does, or where this header shows damage elsewhere:
            // fields wrong, a time near neither frame around, or a frame or more after the other's
            // that does not step on from the frame in front. Else it is more likely bytes written
            // over the next header.
            const bool marked = !c->plausible || !c->kin || !c->close;
            int64_t inside = 0;
            for (auto k = c + 1; k != cands.data() + n && k->at < c->end && !c->leadsOn; ++k) {
                if (k->at > c->at + QorFrameHeader::kSize && k->ts != c->ts &&
                    (k->paired || (k->plausible && k->kin)) &&
                    (k->at + QorFrameHeader::kSize <= c->end || k->chains || k->leadsOn || marked ||
                     (Step(c->ts, k->ts) < -Pace() && !c->stepped)) &&
                    (k->close || k->paired || Fits(c->ts, k->ts) ||
                     (k->chains && std::abs(Step(c->ts, k->ts)) <= Tolerance())))
                    inside += kInside;
            }
            // So does a header of the stream inside it, or across its end, that steps on from it.
            for (size_t k = i + 1; k < m && nodes[k].at < c->end && !c->leadsOn; ++k) {
                if (!nodes[k].kept && nodes[k].at > c->at + QorFrameHeader::kSize && Step(c->ts, nodes[k].ts) > 0 &&
                    Fits(c->ts, nodes[k].ts))
                    inside += kInside;
            }
            // A stamp near neither frame around and lengths that lead to no header next in time: both
            // in doubt; not at the start of the data, where no frame in front tells a stamp out of
            // place. A key frame carries a picture: one flagged so with no video bytes has a damaged
            // field.
            Frame h;
            const bool pictureless = Read(c->at, h) && h.view.header.IsKey() && h.view.header.videoLength == 0;
            own = inside - kKept + (!c->plausible ? kField : c->kin ? 0 : kField / 2) +
                  (c->pacedTs != c->ts ? kField / 2 : 0) +
                  (!c->close && !c->leadsOn && (havePrev || c->at != dataStart_) ? kField / 2 : 0) +
                  (pictureless ? kField / 2 : 0) - (c->chained ? kChained : 0);
        }
        int64_t best = fits(prevKept, false, !node.kept, node.at - from)
                           ? between(havePrev, prevTs, from, node.at, true, node.ts)
                           : kNone;
        int64_t by = -1;
        const int64_t endingPast = kInside * pairedPast(pairedEnd, node.at);
        for (size_t j = i; j-- > 0;) {
            if (floorFrom[j] - endingPast > best)
                break;
            const Node& front = nodes[j];
            if (cost[j] >= kNone || front.end > node.at ||
                cost[j] + pairedAfter[j] - endingPast > best ||
                !fits(front.kept && front.kept->chained, !front.kept, !node.kept, node.at - front.end))
                continue;
            const std::optional<uint64_t> frontAt = front.kept ? std::optional<uint64_t>(front.at) : std::nullopt;
            int64_t v = cost[j] + between(true, front.ts, front.end, node.at, true, node.ts, best - cost[j], frontAt);
            if (stepped[j] && Fits(front.ts, node.ts) && Fits(*stepped[j], node.ts))
                v = std::min(v, cost[j] + between(true, *stepped[j], front.end, node.at, true, node.ts,
                                                  best - cost[j], frontAt));
            if (v < best || (v == best && by >= 0)) {
                best = v;
                by = static_cast<int64_t>(j);
            }
        }
        cost[i] = best >= kNone ? kNone : best + own;
        back[i] = by;
        const bool led = by >= 0 ? nodes[size_t(by)].kept && nodes[size_t(by)].end == node.at
                                 : havePrev && node.at == from;
        const uint32_t frontTs = by >= 0 ? nodes[size_t(by)].ts : prevTs;
        if (node.kept && led && !Fits(frontTs, node.ts))
            stepped[i] = static_cast<uint32_t>(frontTs + Pace());
        const int64_t floor = cost[i] >= kNone ? kNone : cost[i] + pairedAfter[i];
        floorFrom[i] = i > 0 ? std::min(floorFrom[i - 1], floor) : floor;
    }
    // How the stretch ends behind a place, or behind the frame in front of it.
    auto ending = [&](bool frontKept, bool frontStarts, bool haveA, uint32_t aTs, uint64_t aEnd, Ending& h,
                      std::optional<uint64_t> frontAt = std::nullopt) {
        const int64_t v = endCost(haveA, aTs, aEnd, h, frontAt);
        return h == Ending::kRestore && !fits(frontKept, frontStarts, false, to - aEnd) ? kNone : v;
    };
    Ending how;
    // Where no way keeps every frame that chains on both sides, the writer refuses what this one asks.
    int64_t best = std::min(ending(prevKept, false, havePrev, prevTs, from, how), kNone - 1);
    int64_t last = -1;
    // How the stretch ends behind a place is as much a way through the bytes up to its end, where
    // every candidate ends: the same floor holds, but where a frame the cut left short starts at the
    // place's end, which may cost nothing. The search goes from the last place back, as above; the
    // floors are remade for it in place of those the search above no longer needs.
    for (size_t i = 0; i < m; ++i) {
        Frame h;
        if (cost[i] < kNone && behind == Behind::kNothing && Header(nodes[i].end, h) &&
            nodes[i].end + h.Total() > to)
            pairedAfter[i] = 0;
        const int64_t floor = cost[i] >= kNone ? kNone : cost[i] + pairedAfter[i];
        floorFrom[i] = i > 0 ? std::min(floorFrom[i - 1], floor) : floor;
    }
    for (size_t i = m; i-- > 0;) {
        if (floorFrom[i] > best)
            break;
        Ending h;
        if (cost[i] >= kNone || cost[i] + pairedAfter[i] > best)
            continue;
        const bool frontKept = nodes[i].kept && nodes[i].kept->chained;
        const std::optional<uint64_t> frontAt =
            nodes[i].kept ? std::optional<uint64_t>(nodes[i].at) : std::nullopt;
        int64_t v = cost[i] + ending(frontKept, !nodes[i].kept, true, nodes[i].ts, nodes[i].end, h, frontAt);
        if (Ending g; stepped[i] && behind != Behind::kNothing && haveNext && Fits(nodes[i].ts, nextTs) &&
                      Fits(*stepped[i], nextTs)) {
            if (const int64_t w = cost[i] + ending(frontKept, false, true, *stepped[i], nodes[i].end, g, frontAt);
                w < v) {
                v = w;
                h = g;
            }
        }
        if (v < best || (v == best && last >= 0)) {
            best = v;
            last = static_cast<int64_t>(i);
            how = h;
        }
    }
    std::vector<size_t> path;
    for (int64_t i = last; i >= 0; i = back[size_t(i)])
        path.push_back(size_t(i));
    std::reverse(path.begin(), path.end());

    uint64_t x = from;
    Frame f;
    for (const size_t i : path) {
        const Node& node = nodes[i];
        if (!Read(node.at, f))
            break;
        EmitGap(x, node.at, true, node.ts, f.raw);
        x = node.at;
        if (!node.kept)
            continue;
        if (!node.kept->plausible)
            FixedFields(f.raw);
        if (failed_ || !Take(node.at, f.raw, !node.kept->plausible))
            return x;
        // A frame that chains on both sides chains as it stands, damage around it or not: it tells
        // the layout as a frame walked does.
        if (node.kept->chained)
            ++accepted;
        x = node.end;
    }
    if (how == Ending::kRestore) {
        EmitGap(x, to, haveNext, nextTs, nextRaw);
        return to;
    }
    return x;
}

void FrameWalk::EmitGap(uint64_t aEnd, uint64_t bAt, bool haveB, uint32_t bTs, const uint8_t* nextRaw) {
    // In front of the first frame, all bytes from the start of the data count.
    if (taken_.empty())
        aEnd = dataStart_;
    const uint64_t gap = bAt - aEnd;
    if (gap == 0)
        return;
    if (gap > QorFrameHeader::kSize) {
        Restore(aEnd, bAt, haveB, bTs, nextRaw);
        return;
    }
    // Too few for a frame: they join the frame in front; in front of the first frame they are left
    // out, and the data starts behind them.
    if (taken_.empty())
        return;
    uint8_t raw[QorFrameHeader::kSize];
    RawOf(taken_.back(), raw);
    recfile::PutU32(raw + 4, static_cast<uint32_t>(recfile::GetU32(raw + 4) + gap));
    SetRaw(taken_.back(), raw);
}

void FrameWalk::Restore(uint64_t from, uint64_t to, bool haveB, uint32_t bTs, const uint8_t* nextRaw) {
    const bool haveA = !taken_.empty();
    uint8_t prevRaw[QorFrameHeader::kSize] = {};
    if (haveA)
        RawOf(taken_.back(), prevRaw);
    const uint32_t aTs = haveA ? taken_.back().ts : 0;
    const uint8_t* neighbour = haveA ? prevRaw : nextRaw;
    const uint64_t payload = to - from - QorFrameHeader::kSize;
    Frame h;
    if (payload > kMaxRestoredPayload || !Read(from, h)) {
        Fillers(from, to, haveA ? aTs : bTs, neighbour);
        return;
    }
    // Its time, where damaged, is remade between the frames beside it where their times agree; else a
    // step on from the frame in front. Between two stamps out of order a time halfway lies out of order
    // with both, and a first frame in front, kept as written, would be taken for the damaged one.
    uint32_t ts = h.Timestamp();
    if (!NextTo(haveA, aTs, ts, haveB, bTs)) {
        ts = haveA && haveB && Fits(aTs, bTs) ? static_cast<uint32_t>(aTs + Step(aTs, bTs) / 2)
             : haveA        ? static_cast<uint32_t>(aTs + Pace())
             : haveB        ? static_cast<uint32_t>(bTs - Pace())
                            : ts;
    }
    uint8_t* raw = h.raw;
    // Zero bytes, or bytes that share less than two of the stream's fields with the frame beside,
    // were no header of the stream: its fields are the neighbour's, and a key flag there means nothing.
    if (version_ == 32 && neighbour && (IsBlank(raw) || StreamFieldsApart(raw, neighbour) >= 2)) {
        raw[13] = static_cast<uint8_t>(neighbour[13] & ~QorFrameHeader32::kKeyBit);
        raw[14] = neighbour[14];
        raw[15] = neighbour[15];
    }
    // In the older layout, bytes that hold neither of the fields its writer fixes were no header
    // either: a key flag there would make a key frame, found by time, of bytes that are none.
    if (version_ != 32 && recfile::GetU32(raw) != 0 && raw[15] != 0)
        raw[14] = 0;
    recfile::PutU32(raw + (version_ == 32 ? 0 : 8), ts);
    FixedFields(raw);
    // The lengths: the field that cannot be right, or else the video length, takes what the others
    // leave; failing that, audio and extra blocks as in the frame next to it.
    const std::span<const LengthField> fields = LengthFields(version_);
    uint64_t sum = 0;
    for (const LengthField& f : fields)
        sum += LengthField::Get(raw, f);
    if (sum != payload) {
        int chosen = -1, chosenRank = 3;
        for (size_t i = 0; i < fields.size(); ++i) {
            const uint64_t value = LengthField::Get(raw, fields[i]);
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
            const LengthField& f = fields[size_t(chosen)];
            LengthField::Put(raw, f, payload - (sum - LengthField::Get(raw, f)));
        } else {
            uint64_t rest = 0;
            for (size_t i = 1; i < fields.size(); ++i) {
                const uint64_t v = neighbour ? LengthField::Get(neighbour, fields[i]) : 0;
                LengthField::Put(raw, fields[i], v);
                rest += v;
            }
            if (rest > payload) {
                for (size_t i = 1; i < fields.size(); ++i)
                    LengthField::Put(raw, fields[i], 0);
                rest = 0;
            }
            LengthField::Put(raw, fields[0], payload - rest);
        }
    }
    Take(from, raw, true);
}

// Bytes that read as no frame are kept in frames that are no key frames, at the time of a frame
// beside them.
void FrameWalk::Fillers(uint64_t from, uint64_t to, uint32_t ts, const uint8_t* neighbour) {
    for (uint64_t x = from; x < to && !failed_;) {
        uint64_t piece = std::min<uint64_t>(QorFrameHeader::kSize + kFillerPayload, to - x);
        if (to - x - piece <= QorFrameHeader::kSize)
            piece = to - x;
        uint8_t raw[QorFrameHeader::kSize] = {};
        const auto video = static_cast<uint32_t>(piece - QorFrameHeader::kSize);
        if (version_ == 32) {
            recfile::PutU32(raw, ts);
            recfile::PutU32(raw + 4, video);
            if (neighbour) {
                raw[13] = static_cast<uint8_t>(neighbour[13] & ~QorFrameHeader32::kKeyBit);
                raw[14] = static_cast<uint8_t>(neighbour[14] & 0x3F);
                raw[15] = neighbour[15];
            }
        } else {
            recfile::PutU32(raw + 4, video);
            recfile::PutU32(raw + 8, ts);
        }
        Take(x, raw, true);
        x += piece;
    }
}

bool FrameWalk::Run(uint64_t maxFrames, uint64_t maxScan) {
    scanBudget_ = maxScan;
    InitPace(dataStart_);
    uint64_t pos = dataStart_;
    size_t settled = 0; // frames decided by a mend are not taken back
    while (accepted < maxFrames && !failed_) {
        if (pos + QorFrameHeader::kSize > limit_ || IsIndexAt(pos) || (namedEnd_ != 0 && pos == namedEnd_))
            break;
        Frame f;
        if (const Pin* pin = pins.empty() ? nullptr : PinAt(pos); pin && pin->at == pos && Read(pos, f)) {
            if (!Take(pos, f.raw, false))
                break;
            ++accepted;
            pos = pin->end;
            continue;
        }
        // A frame over a pinned one is taken for damage around it.
        if (Solid(pos, f) && !OverlapsPin(pos, pos + f.Total())) {
            largest_ = std::max(largest_, f.Total());
            if (!f.view.header.IsKey()) {
                largestDelta_ = std::max(largestDelta_, f.Total());
                ++deltas_;
            }
            if (!taken_.empty())
                NotePace(Step(taken_.back().ts, f.Timestamp()));
            // The stream's fields are those two frames in a row agree on: one damaged header does
            // not set them, nor do frames whose times do not step on from the frames in front at
            // about the pace. Bytes a damage zeroed read as headers that agree, a few ms apart. A
            // stamp the repair remade in front was made from the frames beside it, this one among
            // them: a step from it shows nothing.
            const int64_t step = taken_.empty() ? 0 : Step(taken_.back().ts, f.Timestamp());
            Frame front;
            const bool frontAsWritten =
                taken_.empty() || taken_.back().rewritten < 0 ||
                (Read(taken_.back().at, front) && front.Timestamp() == taken_.back().ts);
            const bool stepsOn =
                taken_.empty() || (frontAsWritten && 2 * step >= Pace() && 2 * step <= 3 * Pace());
            if (lastWalked_ && lastStepped_ && !taken_.empty() && stepsOn && SameStream(lastWalked_->data(), f.raw))
                stream_ = lastWalked_;
            NoteOpening(pos, f);
            lastWalked_.emplace();
            memcpy(lastWalked_->data(), f.raw, QorFrameHeader::kSize);
            lastStepped_ = stepsOn;
            if (!Take(pos, f.raw, false))
                break;
            // Lengths that lead to where the frames end, not onto a header, may lead over frames.
            taken_.back().doubtful = EndsFrames(pos + f.Total()) || !NextAt(pos + f.Total(), f.Timestamp());
            ++accepted;
            pos += f.Total();
            continue;
        }
        damaged = true;
        uint64_t from = pos;
        for (size_t k = 0; k < kFramesBack && taken_.size() > settled; ++k) {
            // A frame that chains on both sides is as written: its lengths are not the damaged ones.
            if (Keeps(taken_.size() - 1))
                break;
            from = taken_.back().at;
            taken_.pop_back();
            --accepted;
        }
        uint64_t to = 0;
        bool isIndex = false;
        // The frames taken back may have run over the index, their lengths damaged or a header forged
        // in front of it: the index is looked for from where they start, a run only behind them.
        bool found = Resync(from + 1, to, isIndex, pos + 1);
        // A run that starts too few bytes behind a frame kept as it stands for a frame between is
        // none: the bytes between could only join that frame.
        while (found && !isIndex && to - from <= QorFrameHeader::kSize && !taken_.empty() && !PinAt(to) &&
               Keeps(taken_.size() - 1))
            found = Resync(to + 1, to, isIndex);
        if (!found) {
            if (scanBudget_ == 0)
                break; // a look at the layout only
            // Nothing readable behind, as a recording cut off leaves it.
            const size_t mended = taken_.size();
            pos = Mend(from, namedEnd_ > from ? namedEnd_ : limit_, Behind::kNothing);
            for (size_t i = mended; i < taken_.size(); ++i)
                taken_[i].doubtful = true;
            break;
        }
        const size_t mended = taken_.size();
        pos = Mend(from, to, isIndex ? Behind::kIndex : Behind::kRun);
        for (size_t i = mended; i < taken_.size(); ++i)
            taken_[i].doubtful = true;
        settled = taken_.size();
        if (isIndex)
            break;
    }
    end = pos;
    Settle();
    return !failed_;
}

bool FrameWalk::RemakeStamps() {
    const size_t n = taken_.size();
    if (n == 0 || failed_)
        return false;
    bool changed = false;
    auto remake = [&](size_t i, uint32_t v) {
        if (taken_[i].ts != v) {
            SetTimestamp(taken_[i], v);
            changed = true;
        }
    };
    // The recording's pace, and how far a frame's time may step from its neighbour's.
    std::vector<int64_t> steps;
    try {
        steps.reserve(n);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    // Only steps a recording makes count, as for the pace learnt while walking: a step between damaged
    // stamps may span days, and where the frames taken are mostly bytes the damage wrote, such steps
    // would set the pace, and with it which headers pass for frames that chain on both sides.
    for (size_t i = 1; i < n; ++i) {
        if (const int64_t s = Step(taken_[i - 1].ts, taken_[i].ts); s > 0 && s <= kNearMs)
            steps.push_back(s);
    }
    // Stamps taken as frames arrive jitter: how far a stamp lies from where the frames around put it
    // counts beyond a few times the steps' own spread.
    int64_t spread = 0;
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
        pace_ = steps[steps.size() / 2];
        for (int64_t& s : steps)
            s = std::abs(s - pace_);
        std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
        spread = steps[steps.size() / 2];
    }
    const int64_t pace = Pace();
    const int64_t tolerance = Tolerance();
    const int64_t half = std::max<int64_t>({pace / 2, 4 * spread, 1});
    auto ts = [this](size_t i) { return taken_[i].ts; };
    // Whether the stamp of frame i lies off where the frames around it, at the pace, put it: of two
    // frames out of order, the one whose stamp was damaged. With bothSides, only where the frames on
    // each side put it off on their own: a frame lost into a remade one beside it moves where the
    // frames on that side put the others by a step.
    auto astray = [&](size_t i, bool bothSides = false) {
        constexpr size_t kAround = 4;
        const auto off = [&](size_t from, size_t to) {
            int64_t put[2 * kAround];
            size_t count = 0;
            for (size_t j = from; j < n && j <= to; ++j) {
                if (j != i)
                    put[count++] = Step(ts(j), ts(i)) - (static_cast<int64_t>(i) - static_cast<int64_t>(j)) * pace;
            }
            if (count == 0)
                return true;
            std::nth_element(put, put + count / 2, put + count);
            return std::abs(put[count / 2]) > half;
        };
        const size_t first = i > kAround ? i - kAround : 0;
        if (!bothSides || i == 0 || i + 1 == n)
            return off(first, i + kAround);
        return off(first, i - 1) && off(i + 1, i + kAround);
    };
    // Stamps of frames a..b as the file holds them, each a step at the pace from the one before:
    // damaged stamps do not keep the pace with each other.
    auto heldPaced = [&](size_t a, size_t b) {
        Frame f;
        for (size_t i = a; i <= b; ++i) {
            if (taken_[i].rewritten >= 0 && (!Read(taken_[i].at, f) || f.Timestamp() != ts(i)))
                return false;
            const int64_t s = i > a ? Step(ts(i - 1), ts(i)) : pace;
            if (2 * s < pace || 2 * s > 3 * pace)
                return false;
        }
        return true;
    };
    // Whether the stamp of frame i, as the file holds it, keeps the pace with two frames next to it.
    // Bytes a damage wrote, read as frames, may stand on both sides of such a run with times of
    // their own; the run is not remade between them.
    auto pacedAsHeld = [&](size_t i) {
        return (i >= 2 && heldPaced(i - 2, i)) || (i >= 1 && i + 1 < n && heldPaced(i - 1, i + 1)) ||
               (i + 2 < n && heldPaced(i, i + 2));
    };
    // A few stamps in a row outside the times of the frames on either side, where those agree with
    // each other, are damaged ones: they are spread evenly between them. A whole last frame's stamp
    // stands as written even where it strays from the place the frames in front put it: a mended
    // stretch in front of it may hold a frame too many or too few, and the stamps between are the
    // ones remade.
    const bool lastWhole = LastWhole();
    for (size_t i = 1; i + 1 < n; ++i) {
        const uint32_t before = ts(i - 1);
        // Stamps that stray themselves tell nothing of the ones between.
        if (astray(i - 1, true))
            continue;
        for (size_t k = 1; k <= kMaxDamagedStamps && i + k < n; ++k) {
            const uint32_t after = ts(i + k);
            const int64_t span = Step(before, after);
            if (span < 0 || span > static_cast<int64_t>(k + 1) * tolerance ||
                ((i + k + 1 < n || !lastWhole) && astray(i + k, true)))
                continue;
            bool outside = true;
            for (size_t m = i; m < i + k && outside; ++m)
                outside = (Step(before, ts(m)) < 0 || Step(ts(m), after) < 0) && astray(m) && !pacedAsHeld(m);
            if (!outside)
                continue;
            for (size_t m = i; m < i + k; ++m)
                remake(m, static_cast<uint32_t>(before + span * static_cast<int64_t>(m - i + 1) /
                                                    static_cast<int64_t>(k + 1)));
            i += k - 1;
            break;
        }
    }
    // The frame at either end has a neighbour on one side only: a stamp out of step with it, where
    // the frames behind step steadily, is remade at the pace.
    // Frames a..b, a < b, a pace apart as a whole, each following the one before; one of them may
    // jitter.
    auto steady = [&](size_t a, size_t b) {
        for (size_t i = a; i < b; ++i) {
            if (!Fits(ts(i), ts(i + 1)))
                return false;
        }
        return std::abs(Step(ts(a), ts(b)) - static_cast<int64_t>(b - a) * pace) <= pace;
    };
    // The step from frame a to the next: none or out of order, or too long.
    auto broken = [&](size_t a) {
        const int64_t s = Step(ts(a), ts(a + 1));
        return s <= 0 || s > tolerance;
    };
    // The step from frame a to the next, for the stamp of frame i, one of the two: broken; or beside
    // damage, a header the repair remade or a broken step on i's other side, longer than three
    // frames' time. Stamps merely jittering, as devices' do, stay.
    auto off = [&](size_t a, size_t i) {
        const bool otherBroken = a == i ? i > 0 && broken(i - 1) : i + 1 < n && broken(i);
        const bool besideDamage =
            otherBroken || std::any_of(taken_.begin() + long(i > 0 ? i - 1 : 0),
                                       taken_.begin() + long(std::min(n, i + 2)),
                                       [](const Taken& t) { return t.rewritten >= 0; });
        return broken(a) || (besideDamage && Step(ts(a), ts(a + 1)) > 3 * pace);
    };
    // Whether the frames past the steady run from j on, away from frame m, say otherwise of it: the
    // run breaks off, the frames past it step steadily on their own, and the stamp of m lies in front
    // of theirs by no more than the frames between would take. Bytes a damage wrote, read as frames,
    // may step steadily among themselves; the stamps they sit between are not remade from them.
    auto overruled = [&](size_t m, size_t j) {
        const bool ahead = j > m;
        size_t e = j;
        while (ahead ? e + 1 < n && Fits(ts(e), ts(e + 1)) : e > 0 && Fits(ts(e - 1), ts(e)))
            ahead ? ++e : --e;
        if (ahead ? e + 1 + kSteadyFrames >= n : e < 1 + kSteadyFrames)
            return false;
        const size_t b = ahead ? e + 1 : e - 1;
        if (!(ahead ? steady(b, b + kSteadyFrames) : steady(b - kSteadyFrames, b)))
            return false;
        const int64_t s = ahead ? Step(ts(m), ts(b)) : Step(ts(b), ts(m));
        const size_t between = ahead ? b - m : m - b;
        return s > 0 && s <= static_cast<int64_t>(between) * pace + tolerance;
    };
    // A few of them in a row: from the inside out. The steady frames start next to it, or one further
    // where that one's stamp is damaged too: it is remade in a later pass. A stamp that keeps the pace
    // with the two frames in front of it, or at the far end with the two behind it, is not remade
    // from the frames beyond, nor is one the frames past those overrule. Nor is one that lies where
    // the steady frames put it, give or take the jitter: the frame between, out of step with both, is
    // the damaged one; not where that frame lies where they put it too and the two are out of order.
    const auto remadeOff = [&](size_t m, size_t toward, uint32_t v) {
        const bool ahead = toward > m;
        const uint32_t there = static_cast<uint32_t>(ahead ? v + pace : v - pace);
        const bool inOrder = ahead ? Step(ts(m), ts(toward)) > 0 : Step(ts(toward), ts(m)) > 0;
        if (std::abs(Step(v, ts(m))) > half || (!inOrder && std::abs(Step(there, ts(toward))) <= half))
            remake(m, v);
    };
    // The first frame has no frame in front to put its stamp out of place: its stamp as the file holds
    // it, stepping on to the frame behind, is the recording's start. Where that step is long, the
    // frame was remade over bytes that held frames of their own, and the step is their time.
    Frame first;
    const bool firstHeld = n > 1 && !broken(0) && Read(taken_[0].at, first) && first.Timestamp() == ts(0);
    for (size_t m = std::min(kMaxDamagedStamps, n); m-- > 0;) {
        if ((m >= 2 && heldPaced(m - 2, m)) || (m == 0 && firstHeld))
            continue;
        for (size_t j = m + 1; j <= m + 2 && j + kSteadyFrames < n; ++j) {
            if (off(m, m) && steady(j, j + kSteadyFrames)) {
                if (overruled(m, j))
                    break;
                remadeOff(m, m + 1, static_cast<uint32_t>(ts(j) - static_cast<int64_t>(j - m) * pace));
                break;
            }
        }
    }
    // Where no run behind steps steadily, damaged stamps among them early or late as a whole, a first
    // stamp that steps on to none of the frames behind, while those follow one another in order, is
    // the one out of place: it is remade a step in front of them.
    const auto firstOutOfPlace = [&] {
        for (size_t k = 1; k <= kSteadyFrames + 1; ++k) {
            const int64_t s = Step(ts(0), ts(k));
            if ((k > 1 && broken(k - 1)) || (s > 0 && s <= static_cast<int64_t>(k) * tolerance))
                return false;
        }
        return true;
    };
    if (n > kSteadyFrames + 2 && firstOutOfPlace())
        remake(0, static_cast<uint32_t>(ts(1) - pace));
    for (size_t m = std::min(kMaxDamagedStamps, n); m-- > 0;) {
        const size_t i = n - 1 - m;
        if (i + 2 < n && heldPaced(i, i + 2))
            continue;
        for (size_t j = i - 1; j + 2 >= i && j >= kSteadyFrames && j < n; --j) {
            if (off(i - 1, i) && steady(j - kSteadyFrames, j)) {
                if (overruled(i, j))
                    break;
                remadeOff(i, i - 1, static_cast<uint32_t>(ts(j) + static_cast<int64_t>(i - j) * pace));
                break;
            }
        }
    }
    return changed;
}

void FrameWalk::Settle() {
    const size_t n = taken_.size();
    if (n == 0 || failed_)
        return;
    // Stamps remade move the pace a little, and with it what is out of step: until nothing moves.
    for (int round = 0; round < 8 && RemakeStamps(); ++round) {
    }
    // A frame whose stamp stands as written keeps it, and so does the frame in front where its remade
    // stamp would not let this one step on.
    Frame f;
    auto onlyStamp = [&](size_t i) {
        const Taken& t = taken_[i];
        if (t.rewritten < 0 || !Read(t.at, f))
            return false;
        uint8_t raw[QorFrameHeader::kSize];
        RawOf(t, raw);
        recfile::PutU32(raw + (version_ == 32 ? 0 : 8), f.Timestamp());
        return memcmp(raw, f.raw, sizeof raw) == 0;
    };
    auto revert = [&](size_t i) {
        taken_[i].rewritten = -1;
        taken_[i].ts = f.Timestamp();
    };
    for (size_t i = 1; i < n; ++i) {
        if (!onlyStamp(i))
            continue;
        // Judged as the file holds it, beside the frames as they now stand.
        const int64_t slot = std::exchange(taken_[i].rewritten, -1);
        const bool held = Keeps(i, false) || StampHeld(i);
        const bool keep = held || Keeps(i);
        taken_[i].rewritten = slot;
        if (!keep)
            continue;
        revert(i);
        const int64_t s = Step(taken_[i - 1].ts, taken_[i].ts);
        // A frame kept only because an earlier walk pinned it does not take back the stamp in front
        // where that stamp, as written, is out of step with the frame in front of it: the order would
        // break there instead, and a repair of the file repaired would remake it. The pin is let go.
        // Nor does it take back the stamp of the first frame, which has no frame in front to step on
        // from: a repair of the file repaired remakes that stamp from the frames behind, and with it
        // the pinned one.
        if ((s <= 0 || s > Tolerance()) && onlyStamp(i - 1)) {
            const int64_t before = i >= 2 ? Step(taken_[i - 2].ts, f.Timestamp()) : 0;
            if (held || (before > 0 && before <= Tolerance()))
                revert(i - 1);
        }
    }
    // Nor is the stamp behind a frame kept so remade that the frame would no longer lead onto the
    // next header of its stream.
    Frame kept, next;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!onlyStamp(i + 1) || !Keeps(i) || !Read(taken_[i].at, kept))
            continue;
        RawOf(taken_[i + 1], next.raw);
        next.Parse(version_);
        if (!IsNextHeader(kept, next, taken_[i + 1].at))
            revert(i + 1);
    }
    // A recording starts with a key frame: the writer waits for one.
    if (!taken_[0].key && !PinAt(taken_[0].at)) {
        uint8_t raw[QorFrameHeader::kSize];
        RawOf(taken_[0], raw);
        if (version_ == 32) {
            uint8_t other[QorFrameHeader::kSize];
            if (n > 1)
                RawOf(taken_[1], other);
            raw[13] = static_cast<uint8_t>((n > 1 ? other[13] : raw[13]) | QorFrameHeader32::kKeyBit);
        } else {
            raw[14] = 1;
        }
        SetRaw(taken_[0], raw);
    }
    List();
}

void FrameWalk::List() {
    if (failed_ || taken_.empty())
        return;
    try {
        keys.clear();
        fixes.clear();
        doubtful.clear();
        for (const Taken& t : taken_) {
            if (t.doubtful || t.rewritten >= 0) {
                uint8_t raw[QorFrameHeader::kSize];
                RawOf(t, raw);
                doubtful.push_back({t.at, t.at + QorFrameView::Read(raw, version_).TotalLength()});
            }
            if (t.key && keys.size() < QorKeyFrameIndexHead::kRebuildMaxEntries)
                keys.push_back({static_cast<uint32_t>(t.at), t.ts});
            if (t.rewritten >= 0) {
                Fix fix{t.at, {}};
                memcpy(fix.raw, raws_[size_t(t.rewritten)].data(), sizeof fix.raw);
                fixes.push_back(fix);
            }
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return;
    }
    frames = taken_.size();
    dataAt = taken_.front().at;
}

void FrameWalk::Span(uint32_t& firstTime, uint32_t& lastTime) const {
    firstTime = taken_.empty() ? 0 : taken_.front().ts;
    lastTime = taken_.empty() ? 0 : taken_.back().ts;
}

bool FrameWalk::Follow(uint64_t from, uint64_t to) {
    InitPace(from);
    uint64_t x = from;
    Frame f;
    // The stream's fields, as most frames carry them: a majority vote.
    uint8_t stream[QorFrameHeader::kSize] = {};
    size_t votes = 0;
    // As in a mended stretch, lengths that lead exactly to the end make the frames, whatever a
    // damaged flag or reserved byte says.
    while (x < to && !failed_ && Read(x, f) && !IsBlank(f.raw) && f.view.payloadLength > 0 && x + f.Total() <= to) {
        if (votes == 0)
            memcpy(stream, f.raw, sizeof stream);
        votes = SameStream(stream, f.raw) ? votes + 1 : votes - 1;
        largest_ = std::max(largest_, f.Total());
        if (!Take(x, f.raw, false))
            return false;
        x += f.Total();
    }
    end = x;
    if (x != to || LeadsOverFrames(stream))
        return false;
    Settle();
    return frames > 0 && !failed_;
}

bool FrameWalk::LeadsOverFrames(const uint8_t* stream) {
    Frame next;
    for (size_t i = 1; i < taken_.size(); ++i) {
        if (NextInTime(taken_[i - 1].ts, taken_[i].ts) && !RoomBetween(taken_[i - 1].ts, taken_[i].ts))
            continue;
        if (!Read(taken_[i].at, next) || HidesFrames(taken_[i - 1].at, taken_[i].at, next.Timestamp(), stream))
            return true;
    }
    // The last one's may lead over frames to the index, no key frame among them.
    return !taken_.empty() && HidesFrames(taken_.back().at, end, std::nullopt, stream);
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

// What a plan found to write into a frame that chains on both sides; nothing was written.
constexpr int kIntoChained = -2;
// What a repair that remade frame headers returns: the file holds them now.
constexpr int kRemade = 1;

int Finish(int fd, QorFileHeader& header, uint64_t headerAt, const uint8_t* oldHeader, uint64_t fileSize,
           FrameWalk& walk, int* durationMs, FrameWalk::Pin& into);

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
    // Where the file does not start with a header, one behind a preamble may be bytes of a header at 0
    // whose magic was damaged: written there, it would land over the first frame. It is taken only
    // whole, naming a layout and its data behind it, and where no frame starts at the data of a header
    // at 0.
    if (headerAt != 0) {
        if (!header.IsValid() || header.dataOffset < dataStart)
            return -1;
        FrameWalk look(file, fileSize, header.version, QorFileHeader::kSize, 0);
        if (look.LeadsOn(QorFileHeader::kSize))
            return -1;
    }
    uint64_t indexAt = HeaderIndex(fd, header, dataStart, fileSize);

    // A file whose frames lead from its data offset to its index, as the header says, and whose index
    // lists their key frames, is whole; a repair leaves at most a header's worth of bytes before the
    // first frame.
    const bool named = header.IsValid();
    // A plan that would write into a frame that chains on both sides is not carried out: the walk is
    // made again with that frame kept as it stands.
    std::vector<FrameWalk::Pin> pins;
    std::vector<uint64_t> waived;
    FrameWalk::Pin into{};
    if (named && indexAt != 0 && header.dataOffset >= dataStart &&
        header.dataOffset <= dataStart + QorFrameHeader::kSize) {
        FrameWalk whole(file, fileSize, header.version, dataStart, indexAt);
        if (whole.Follow(header.dataOffset, indexAt) && !whole.keys.empty() && IndexLists(fd, indexAt, whole.keys)) {
            const int r = Finish(fd, header, headerAt, oldHeader, fileSize, whole, durationMs, into);
            if (r != kIntoChained)
                return r;
            pins.push_back(into);
        }
    }
    // Frames end where a finished header puts the index, even where the index itself was damaged.
    const bool finished = named && header.fileLength == fileSize;
    uint64_t namedEnd =
        finished && header.indexOffset > dataStart && header.indexOffset < fileSize ? header.indexOffset : 0;
    std::optional<uint32_t> namedLast =
        finished && header.duration == header.lastTimestamp - header.firstTimestamp
            ? std::optional<uint32_t>(header.lastTimestamp)
            : std::nullopt;
    // Frames go on behind the end a header names where one behind it chains on both sides: the header
    // was damaged there, and neither its end nor its times bound the frames.
    if (const uint64_t namedAt = indexAt != 0 ? indexAt : namedEnd; namedAt != 0) {
        FrameWalk look(file, fileSize, named ? header.version : QorFileHeader::kVersion32, dataStart, 0);
        const FrameWalk::Pin behind[1] = {{namedAt, fileSize}};
        if (look.ChainedOver(behind)) {
            indexAt = 0;
            namedEnd = 0;
            namedLast.reset();
        }
    }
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
    header.version = version;
    for (size_t round = 0; round <= kMaxPins; ++round) {
        FrameWalk walk(file, fileSize, version, dataStart, indexAt, namedEnd, namedLast);
        walk.pins = pins;
        walk.waived = waived;
        // Without a key frame the index would leave the reader nothing to start from.
        if (!walk.Run() || walk.frames == 0 || walk.keys.empty())
            return -1;
        // A frame pinned as chaining on both sides beside the stamps an earlier walk remade, where
        // this walk leaves the frame in front as it was, no longer chains: kept, it would leave the
        // stamps out of order, and a repair of the file repaired would remake them. The walk is made
        // again without it.
        if (const std::optional<uint64_t> loose = walk.PinUnchained()) {
            try {
                waived.push_back(*loose);
            } catch (const std::bad_alloc&) {
                return -1;
            }
            pins.erase(std::remove_if(pins.begin(), pins.end(),
                                      [&](const FrameWalk::Pin& p) { return p.at == *loose; }),
                       pins.end());
            continue;
        }
        const int r = Finish(fd, header, headerAt, oldHeader, fileSize, walk, durationMs, into);
        if (r != kIntoChained)
            return r;
        // A walk that writes into a frame it was told to keep finds no other way.
        if (std::any_of(pins.begin(), pins.end(), [&](const FrameWalk::Pin& p) { return p.at == into.at; }))
            return -1;
        try {
            pins.insert(std::upper_bound(pins.begin(), pins.end(), into.at,
                                         [](uint64_t v, const FrameWalk::Pin& p) { return v < p.at; }),
                        into);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    return -1;
}

// Writes what the walk found: mended frame headers, the index behind the last frame, the header.
int Finish(int fd, QorFileHeader& header, uint64_t headerAt, const uint8_t* oldHeader, uint64_t fileSize,
           FrameWalk& walk, int* durationMs, FrameWalk::Pin& into) {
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
    bool remade = false;
    if (!changed) {
        std::vector<uint8_t> present(index.size());
        changed = !ReadAt(fd, present.data(), present.size(), walk.end) || present != index;
    }
    if (changed) {
        // Nothing is written into a frame that chains on both sides: not a header, not the index,
        // and no cut; nor is one left inside a frame whose extent is in doubt, where the reader would
        // no longer find it. A frame the plan keeps as the file holds it stays where it is.
        std::vector<FrameWalk::Pin> writes;
        std::vector<uint64_t> kept;
        // Nor is one left behind lengths that lead over it: a frame kept as it stands that does not
        // chain on both sides is a range the guard looks into like one written.
        std::vector<FrameWalk::Pin> unchained;
        if (!walk.Unchained(unchained))
            return -1;
        try {
            auto fix = walk.fixes.begin();
            for (const FrameWalk::Pin& d : walk.doubtful) {
                while (fix != walk.fixes.end() && fix->at < d.at)
                    ++fix;
                uint8_t present[QorFrameHeader::kSize];
                if (fix == walk.fixes.end() || fix->at != d.at ||
                    (ReadAt(fd, present, sizeof present, fix->at) && memcmp(present, fix->raw, sizeof present) == 0))
                    kept.push_back(d.at);
                writes.push_back(d);
            }
            // Both in file order: the ranges and the frames kept, merged, stay so.
            const size_t doubtfulCount = writes.size();
            const size_t keptCount = kept.size();
            for (const FrameWalk::Pin& u : unchained) {
                writes.push_back(u);
                kept.push_back(u.at);
            }
            const auto byAt = [](const FrameWalk::Pin& a, const FrameWalk::Pin& b) { return a.at < b.at; };
            std::inplace_merge(writes.begin(), writes.begin() + doubtfulCount, writes.end(), byAt);
            std::inplace_merge(kept.begin(), kept.begin() + keptCount, kept.end());
            writes.push_back({walk.end, std::max(fileSize, newLength)});
        } catch (const std::bad_alloc&) {
            return -1;
        }
        if (const std::optional<FrameWalk::Pin> c = walk.ChainedOver(writes, kept)) {
            into = *c;
            return kIntoChained;
        }
        for (const Fix& fix : walk.fixes) {
            uint8_t present[QorFrameHeader::kSize];
            if (!ReadAt(fd, present, sizeof present, fix.at))
                return -1;
            if (memcmp(present, fix.raw, sizeof present) == 0)
                continue;
            if (!WriteAt(fd, fix.raw, sizeof fix.raw, fix.at))
                return -1;
            remade = true;
        }
        if (!WriteAt(fd, index.data(), index.size(), walk.end))
            return -1;
        if (newLength != fileSize && ftruncate(fd, static_cast<off_t>(newLength)) != 0)
            return -1;
    }

    // The first and last frames give the times, as the repair settled their stamps: seeks by time
    // count from the first.
    uint32_t first = 0, last = 0;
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
    return remade ? kRemade : 0;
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
        // A repair reads the headers an earlier one remade as the file holds them, among bytes the
        // damage left: it is made again until it remakes none, so that a repair of the file repaired
        // changes nothing.
        int r = RepairOpenFile(fd.get(), durationMs);
        for (size_t pass = 1; r == kRemade && pass < kMaxRepairPasses; ++pass)
            r = RepairOpenFile(fd.get(), durationMs);
        return r == kRemade ? 0 : r;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

} // extern "C"
