#pragma once

// A recording damaged in memory, repaired, and checked against what a repair must keep. The table tests
// and the damage fuzzer share it, so the rules live here alone:
// - a refused file stays as it was, and only a damaged file header may make the repair refuse;
// - the header's duration is the one handed back and the file length is the file's;
// - every frame the damage missed stays where it was, byte for byte, in front of the index;
// - the duration lies within one key-frame group of the truth; on a recording built from frames given,
//   within one frame's step unless a stamp at either end was hit;
// - the reader walks the file to its index from the first frame and returns, in order, every frame
//   the damage missed and every frame whose header alone was damaged between intact frames, the
//   latter with exactly its payload (its header may be remade); only frames in front of the first key
//   frame whose payload is whole are excused, having nothing whole to be decoded from;
// - the first frame read is frame 0, stamped before the frame behind it, and a seek by time to 0 finds it;
// - a seek into the middle of each group finds that group's key frame, whole;
// - a second repair changes nothing.
// Where which bytes belong to which frame is a guess, the frames beside the damage that chain on both
// sides still stay where they were, byte for byte, and are read back in order: an intact header of the
// stream whose stamp steps on from the frame in front, which the frame in front leads onto exactly,
// and whose own lengths lead exactly onto the next header of the stream, whatever that one says.
// A key frame's flag byte that was damaged may be guessed either way, except for frame 0's: a recording
// starts with a key frame.
#include "analyser_handle.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/format/qor_frame_header.h"
#include "recording.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct Damaged {
    std::vector<uint8_t> file;
    std::vector<bool> hit; // per byte
};

class HeaderDamage {
public:
    static constexpr uint32_t kStepMs = 40;

    // frames every 40 ms from 90 s, a key frame every keyEvery; cut off by a kill unless finished.
    HeaderDamage(uint32_t version, size_t frames, size_t keyEvery, uint32_t video, uint16_t audio,
                 bool finished = false)
        : HeaderDamage(version, Made(version, FrameRun(frames, 90000, kStepMs, keyEvery, video, audio)),
                       finished, false) {}

    // The frames given, built for the version's layout, each stamp once; cut off by a kill unless
    // finished. The duration must lie within a frame's step of the truth here.
    HeaderDamage(uint32_t version, std::vector<std::vector<uint8_t>> frames, bool finished = false)
        : HeaderDamage(version, std::move(frames), finished, true) {}

    // Where each frame starts, then where the last one ends.
    const std::vector<size_t>& At() const { return at_; }
    uint8_t Byte(size_t frame, size_t byte) const { return base_[at_[frame] + byte]; }

    Damaged Start() const { return {base_, std::vector<bool>(base_.size(), false)}; }
    void Set(Damaged& d, size_t frame, size_t byte, uint8_t value) const {
        d.file[at_[frame] + byte] = value;
        d.hit[at_[frame] + byte] = true;
    }
    // Sets the file header's 32-bit field at byte `at` to value.
    static void SetFileWord(Damaged& d, size_t at, uint32_t value) {
        for (size_t k = 0; k < 4; ++k) {
            d.file[at + k] = static_cast<uint8_t>(value >> (8 * k));
            d.hit[at + k] = true;
        }
    }
    void Xor(Damaged& d, size_t frame, size_t byte, uint8_t mask) const {
        Set(d, frame, byte, static_cast<uint8_t>(base_[at_[frame] + byte] ^ mask));
    }
    // Makes the video length of `frame` lead exactly to where frame `onto` starts, or `into` bytes in.
    void LeadOnto(Damaged& d, size_t frame, size_t onto, size_t into = 0) const {
        const uint32_t video = recfile::GetU32(base_.data() + at_[frame] + 4) +
                               static_cast<uint32_t>(at_[onto] + into - at_[frame + 1]);
        for (size_t k = 0; k < 4; ++k)
            Set(d, frame, 4 + k, static_cast<uint8_t>(video >> (8 * k)));
    }

    // Moves the time stamp of `frame` by `ms`.
    void Shift(Damaged& d, size_t frame, int32_t ms) const {
        const size_t at = version_ == 32 ? 0 : 8;
        const uint32_t ts = recfile::GetU32(base_.data() + at_[frame] + at) + static_cast<uint32_t>(ms);
        for (size_t k = 0; k < 4; ++k)
            Set(d, frame, at + k, static_cast<uint8_t>(ts >> (8 * k)));
    }

    // Gives `frame` the time stamp of frame `of`.
    void StampAs(Damaged& d, size_t frame, size_t of) const {
        const size_t at = version_ == 32 ? 0 : 8;
        for (size_t k = 0; k < 4; ++k)
            Set(d, frame, at + k, base_[at_[of] + at + k]);
    }

    // Makes the video length of `frame` lead into the frame behind it, where its payload bytes
    // FC FD FE FF ... read as a v32 header a few minutes before the frames.
    void LeadIntoNext(Damaged& d, size_t frame) const {
        size_t k = QorFrameHeader::kSize;
        while (base_[at_[frame + 1] + k] != 0xFC)
            ++k;
        LeadOnto(d, frame, frame + 1, k);
    }
    // Writes the header of frame `of` `into` bytes into `frame`, its video length leading `past` bytes
    // into the frame behind.
    void Forge(Damaged& d, size_t frame, size_t into, size_t of, size_t past) const {
        for (size_t k = 0; k < QorFrameHeader::kSize; ++k)
            Set(d, frame, into + k, base_[at_[of] + k]);
        const uint32_t video = recfile::GetU32(base_.data() + at_[of] + 4) +
                               static_cast<uint32_t>(at_[frame + 1] + past - (at_[frame] + into)) -
                               static_cast<uint32_t>(at_[of + 1] - at_[of]);
        for (size_t k = 0; k < 4; ++k)
            Set(d, frame, into + 4 + k, static_cast<uint8_t>(video >> (8 * k)));
    }
    // Stamps the header written `into` bytes into `frame` at ts.
    void StampInto(Damaged& d, size_t frame, size_t into, uint32_t ts) const {
        const size_t at = into + (version_ == 32 ? 0 : 8);
        for (size_t k = 0; k < 4; ++k)
            Set(d, frame, at + k, static_cast<uint8_t>(ts >> (8 * k)));
    }
    // Sets the first n bytes of `frame`.
    void Fill(Damaged& d, size_t frame, size_t n, uint8_t value) const {
        for (size_t k = 0; k < n; ++k)
            Set(d, frame, k, value);
    }
    // Ends the file `into` bytes into `frame`, as a kill may leave it.
    void CutInto(Damaged& d, size_t frame, size_t into) const {
        d.file.resize(at_[frame] + into);
        d.hit.resize(d.file.size());
    }

    // Whether the damage wrote a frame header where no frame began that leads exactly to where a frame
    // begins, to the end of the frames, or to another such header: such a header cannot be told from a
    // frame whose lengths were damaged, and which frame the bytes around it belong to is a guess.
    bool Forged(const Damaged& d) const {
        const size_t end = std::min(at_.back(), d.file.size());
        auto made = [&](size_t p, uint64_t& next) {
            if (p + QorFrameHeader::kSize > end || std::binary_search(at_.begin(), at_.end(), p) ||
                !HitIn(d, p, p + QorFrameHeader::kSize))
                return false;
            const QorFrameView v = QorFrameView::Read(d.file.data() + p, version_);
            next = p + v.TotalLength();
            return v.payloadLength > 0;
        };
        for (size_t p = at_[0]; p < end; ++p) {
            // Only where the header's bytes hold a damaged one.
            const size_t hit = static_cast<size_t>(
                std::find(d.hit.begin() + long(p), d.hit.begin() + long(end), true) - d.hit.begin());
            if (hit == end)
                break;
            if (hit >= p + QorFrameHeader::kSize)
                p = hit + 1 - QorFrameHeader::kSize;
            uint64_t next = 0, after = 0;
            if (made(p, next) && (std::binary_search(at_.begin(), at_.end(), next) ||
                                  (next < end && made(static_cast<size_t>(next), after))))
                return true;
        }
        return false;
    }

    // Repairs the damaged file and says what went wrong ("; " between faults of different kinds, the
    // first of each kind), or nothing. framesTellable false leaves out every check of single frames but
    // those of the frames that chain on both sides, for damage after which which bytes belong to which
    // frame is a guess.
    std::string Check(const Damaged& d, bool framesTellable = true) const {
        const std::string path = dir_.File("damaged.rcd");
        WriteBytes(path, d.file);
        int duration = -1;
        if (QorFile_repairFile(path.c_str(), &duration) != 0) {
            if (ReadBytes(path) != d.file)
                return "refused, and the file changed";
            const bool headerHit = std::find(d.hit.begin(), d.hit.begin() + QorFileHeader::kSize, true) !=
                                   d.hit.begin() + QorFileHeader::kSize;
            return headerHit || !AnyIntact(d) ? "" : "refused";
        }
        const std::vector<uint8_t> repaired = ReadBytes(path);
        if (repaired.size() < QorFileHeader::kSize)
            return "the repaired file is shorter than its header";
        const QorFileHeader h = HeaderAt(repaired, 0);
        if (duration < 0 || static_cast<uint32_t>(duration) != h.duration || h.fileLength != repaired.size())
            return "header and duration handed back differ";
        std::vector<std::string> faults;
        FrameFaults(d, repaired, h, duration, path, framesTellable, faults);
        if (QorFile_repairFile(path.c_str(), nullptr) != 0 || ReadBytes(path) != repaired)
            faults.push_back("a second repair changes the file");
        std::string all;
        for (const std::string& f : faults)
            all += (all.empty() ? "" : "; ") + f;
        return all;
    }

private:
    HeaderDamage(uint32_t version, std::vector<std::vector<uint8_t>> frames, bool finished, bool withinAFrame)
        : version_(version), withinAFrame_(withinAFrame), sent_(std::move(frames)) {
        const std::string path = dir_.File("base.rcd");
        WriteFrames(path, version, sent_);
        at_ = FrameStarts(sent_);
        base_ = ReadBytes(path);
        if (!finished)
            base_ = CutAsKillLeavesIt(base_, at_.back());
        const size_t n = sent_.size();
        for (size_t i = 0; i < n; ++i) {
            const QorFrameHeader h = QorFrameView::Read(sent_[i].data(), version).header;
            stamps_.push_back(h.timestamp);
            key_.push_back(h.IsKey());
            byStamp_.emplace(h.timestamp, i);
        }
        for (size_t i = 1; i < n; ++i)
            step_ = std::max(step_, static_cast<int>(stamps_[i] - stamps_[i - 1]));
        // The longest key-frame group, the last one to its last frame and a step on.
        for (size_t k = 0; k < n; ++k) {
            if (!key_[k])
                continue;
            size_t next = k + 1;
            while (next < n && !key_[next])
                ++next;
            const uint32_t end = next < n ? stamps_[next] : stamps_[n - 1] + static_cast<uint32_t>(step_);
            group_ = std::max(group_, static_cast<int>(end - stamps_[k]));
        }
    }

    static std::vector<std::vector<uint8_t>> Made(uint32_t version, const std::vector<FramePlan>& plans) {
        std::vector<std::vector<uint8_t>> frames;
        for (const FramePlan& p : plans)
            frames.push_back(MakeFrame(version, p));
        return frames;
    }

    struct Frames {
        std::vector<bool> intact;       // not a byte hit
        std::vector<bool> payloadWhole; // no byte behind the header hit
        std::vector<bool> whole;        // must come back with exactly its payload
        std::vector<bool> flagHit;      // the key flag may be a guess
    };

    // A byte the file no longer reaches counts as hit.
    static bool Hit(const Damaged& d, size_t at) { return at >= d.hit.size() || d.hit[at]; }
    static bool HitIn(const Damaged& d, size_t from, size_t to) {
        if (to > d.hit.size())
            return from < to;
        return std::find(d.hit.begin() + long(from), d.hit.begin() + long(to), true) != d.hit.begin() + long(to);
    }

    bool AnyIntact(const Damaged& d) const {
        for (size_t i = 0; i < sent_.size(); ++i) {
            if (!HitIn(d, at_[i], at_[i + 1]))
                return true;
        }
        return false;
    }

    Frames Classify(const Damaged& d) const {
        const size_t n = sent_.size();
        const size_t flagByte = version_ == 32 ? 13 : 14;
        Frames f{std::vector<bool>(n), std::vector<bool>(n), std::vector<bool>(n), std::vector<bool>(n)};
        for (size_t i = 0; i < n; ++i) {
            f.payloadWhole[i] = !HitIn(d, at_[i] + QorFrameHeader::kSize, at_[i + 1]);
            f.intact[i] = f.payloadWhole[i] && !HitIn(d, at_[i], at_[i] + QorFrameHeader::kSize);
            f.flagHit[i] = Hit(d, at_[i] + flagByte);
        }
        // A header alone damaged between intact frames: where the frame starts and ends is known.
        for (size_t i = 0; i < n; ++i)
            f.whole[i] = f.intact[i] || (f.payloadWhole[i] && (i == 0 || f.intact[i - 1]) && i + 1 < n &&
                                         f.intact[i + 1]);
        return f;
    }

    uint32_t Stamp(const std::vector<uint8_t>& frame) const {
        return QorFrameView::Read(frame.data(), version_).header.timestamp;
    }

    bool StampHit(const Damaged& d, size_t frame) const {
        const size_t at = at_[frame] + (version_ == 32 ? 0 : 8);
        return HitIn(d, at, at + 4);
    }

    // A header with the fields every frame of the recording's stream carries alike: those its writer
    // fixes and, in version 32, the stream's codecs, picture size and audio format.
    bool OfStream(const uint8_t* h) const {
        if (version_ != 32)
            return recfile::GetU32(h) == 0 && h[15] == 0;
        const uint8_t* s = sent_[0].data();
        return ((h[13] ^ s[13]) & ~QorFrameHeader32::kKeyBit) == 0 && h[14] == s[14] && h[15] == s[15];
    }

    // The longest step between frames a recording may make and still be taken for stepping on.
    static constexpr int32_t kPauseMs = 500;

    // The intact frames that chain on both sides in the damaged file: the frame in front leads onto
    // it exactly and its stamp steps on from that frame's within a pause a recording may make, and its
    // lengths lead onto a header of the stream.
    std::vector<bool> Chained(const Damaged& d, const Frames& f) const {
        const size_t n = sent_.size();
        std::vector<bool> chained(n);
        for (size_t i = 1; i + 1 < n; ++i) {
            if (!f.intact[i] || at_[i + 1] + QorFrameHeader::kSize > d.file.size())
                continue;
            const QorFrameView front = QorFrameView::Read(d.file.data() + at_[i - 1], version_);
            const int32_t step = static_cast<int32_t>(stamps_[i] - front.header.timestamp);
            chained[i] = at_[i - 1] + front.TotalLength() == at_[i] && step > 0 && step <= kPauseMs &&
                         OfStream(d.file.data() + at_[i + 1]);
        }
        return chained;
    }

    // A frame read back is frame i: byte for byte when the damage missed it, else its payload exactly.
    bool Holds(const std::vector<uint8_t>& got, size_t i, const Frames& f) const {
        if (f.intact[i])
            return got == sent_[i];
        const std::optional<size_t> written = AsWritten(got);
        return got.size() == sent_[i].size() && (!written || *written == i) &&
               std::equal(got.begin() + QorFrameHeader::kSize, got.end(), sent_[i].begin() + QorFrameHeader::kSize);
    }

    // The frame read back as it was written, told by its time stamp: payloads repeat in the recording.
    std::optional<size_t> AsWritten(const std::vector<uint8_t>& got) const {
        if (got.size() < QorFrameHeader::kSize)
            return std::nullopt;
        const auto i = byStamp_.find(Stamp(got));
        if (i == byStamp_.end() || got != sent_[i->second])
            return std::nullopt;
        return i->second;
    }

    // Which frame was read back: the one it is byte for byte, else the one nearest `near` whose payload
    // it holds, else `near` cut short or run on, else none.
    std::string Describe(const std::vector<uint8_t>& got, size_t near) const {
        if (const std::optional<size_t> i = AsWritten(got))
            return "frame " + std::to_string(*i);
        const auto distance = [near](size_t i) { return i > near ? i - near : near - i; };
        std::optional<size_t> nearest;
        for (size_t i = 0; i < sent_.size(); ++i) {
            if (got.size() == sent_[i].size() &&
                std::equal(got.begin() + QorFrameHeader::kSize, got.end(), sent_[i].begin() + QorFrameHeader::kSize) &&
                (!nearest || distance(i) < distance(*nearest)))
                nearest = i;
        }
        if (nearest)
            return "frame " + std::to_string(*nearest);
        const std::vector<uint8_t>& of = sent_[near];
        const size_t common = std::min(got.size(), of.size());
        if (got.size() >= QorFrameHeader::kSize && std::equal(got.begin() + QorFrameHeader::kSize, got.begin() + long(common),
                                                              of.begin() + QorFrameHeader::kSize))
            return "frame " + std::to_string(near) + (got.size() < of.size() ? " cut to " : " run on to ") +
                   std::to_string(got.size()) + " of " + std::to_string(of.size()) + " bytes";
        return "a frame of " + std::to_string(got.size()) + " bytes that is none of the recording's";
    }

    struct Missing {
        size_t frame; // the first frame awaited that the walk does not return, or the count of frames
        size_t read;  // the read where it was awaited
    };

    // Walks the reads for the frames awaited, in order, from the first key frame with a whole payload: a
    // frame awaited is missing when the walk ends without it, or when a frame as written from behind it
    // comes first. Reads of no frame awaited are passed over.
    Missing FirstMissing(const std::vector<std::vector<uint8_t>>& reads, const Frames& f,
                         const std::vector<bool>& awaited) const {
        const size_t n = sent_.size();
        size_t next = 0;
        while (next < n && !(key_[next] && f.payloadWhole[next]))
            ++next;
        size_t after = 0; // the read behind the last frame found
        for (size_t r = 0; r < reads.size(); ++r) {
            while (next < n && !awaited[next])
                ++next;
            if (next == n)
                break;
            if (Holds(reads[r], next, f)) {
                ++next;
                after = r + 1;
                continue;
            }
            if (const std::optional<size_t> m = AsWritten(reads[r]); m && *m > next)
                break;
        }
        while (next < n && !awaited[next])
            ++next;
        return {next, after};
    }

    // The frame a seek by time finds, or the reader's error.
    std::string Seek(void* a, uint32_t ms, std::vector<uint8_t>& got) const {
        const int n = QorFileAnalyse_getIFrameByTime(a, buffer_.data(), static_cast<int>(buffer_.size()), ms);
        if (n < 0)
            return "seek to " + std::to_string(ms) + " ms returns " + std::to_string(n);
        got.assign(buffer_.begin(), buffer_.begin() + n);
        return {};
    }

    void FrameFaults(const Damaged& d, const std::vector<uint8_t>& repaired, const QorFileHeader& h,
                     int duration, const std::string& path, bool framesTellable,
                     std::vector<std::string>& faults) const {
        const size_t n = sent_.size();
        const Frames f = Classify(d);
        const std::vector<bool> chained = Chained(d, f);
        // Where frames cannot be told apart, only those that chain on both sides are held to.
        const std::vector<bool>& kept = framesTellable ? f.intact : chained;
        const auto name = [&chained](size_t i) {
            return "frame " + std::to_string(i) + (chained[i] ? ", chained on both sides," : "");
        };
        for (size_t i = 0; i < n; ++i) {
            if (!kept[i])
                continue;
            if (at_[i + 1] > h.indexOffset) {
                faults.push_back(name(i) + " lies behind the index");
                break;
            }
            if (!std::equal(sent_[i].begin(), sent_[i].end(), repaired.begin() + long(at_[i]))) {
                faults.push_back(name(i) + " was written into");
                break;
            }
        }

        // No longer than the recording, no shorter than the frames with a whole payload span, give or take
        // a group, or a frame where the stamps at the ends were not hit and the recording was built from
        // frames given.
        size_t firstWhole = 0, lastWhole = n;
        while (firstWhole < n && !f.payloadWhole[firstWhole])
            ++firstWhole;
        while (lastWhole > firstWhole && !f.payloadWhole[lastWhole - 1])
            --lastWhole;
        const int spanned =
            lastWhole > firstWhole ? static_cast<int>(stamps_[lastWhole - 1] - stamps_[firstWhole]) : 0;
        const int truth = static_cast<int>(stamps_.back() - stamps_.front());
        // A remade stamp may lie 1 ms from the one it stands for. A stamp hit at either end, up to the
        // first and from the last frame with a whole payload, may be kept.
        bool endStampHit = false;
        for (size_t i = 0; i < n; ++i)
            endStampHit = endStampHit || ((i <= firstWhole || i + 1 >= lastWhole) && StampHit(d, i));
        const int slack = withinAFrame_ && lastWhole > firstWhole && !endStampHit ? step_ + 1 : group_;
        if (framesTellable && (duration > truth + slack || duration < spanned - slack))
            faults.push_back("duration " + std::to_string(duration) + " ms for " + std::to_string(truth) + " ms");

        if (!framesTellable && std::find(kept.begin(), kept.end(), true) == kept.end())
            return;
        Analyser a(QorFileAnalyse_create(0));
        if (QorFileAnalyse_start(a.get(), path.c_str()) != 0) {
            faults.push_back("the reader refuses the file");
            return;
        }
        if (framesTellable && QorFileAnalyse_isSeekable(a.get()) != 1)
            faults.push_back("the repaired file has no key-frame index");
        buffer_.resize(std::max(buffer_.size(), repaired.size()));
        const int room = static_cast<int>(buffer_.size());

        // The walk from the first frame to the index.
        std::vector<std::vector<uint8_t>> reads;
        int got = QorFileAnalyse_getFirstIFrame(a.get(), buffer_.data(), room);
        for (; got > 0 && reads.size() <= repaired.size() / QorFrameHeader::kSize;
             got = QorFileAnalyse_getNextFrame(a.get(), buffer_.data(), room))
            reads.emplace_back(buffer_.begin(), buffer_.begin() + got);
        if (framesTellable && got > 0)
            faults.push_back("the reader walks on past " + std::to_string(reads.size()) + " frames");
        else if (framesTellable && got < 0)
            faults.push_back("the reader stops short of the index (" + std::to_string(got) + ")");
        const Missing lost = FirstMissing(reads, f, kept);
        if (lost.frame < n)
            faults.push_back(name(lost.frame) + " lost");
        if (!framesTellable)
            return;
        const Missing notWhole = FirstMissing(reads, f, f.whole);
        if (notWhole.frame < lost.frame)
            faults.push_back("frame " + std::to_string(notWhole.frame) + ", its header damaged, comes back as " +
                             (notWhole.read < reads.size() ? Describe(reads[notWhole.read], notWhole.frame)
                                                          : "nothing"));

        // The recording starts with frame 0, a key frame stamped before the frame behind it.
        if (f.whole[0] && !reads.empty()) {
            if (!Holds(reads[0], 0, f))
                faults.push_back("the first frame read is " + Describe(reads[0], 0));
            else if (reads.size() > 1 && static_cast<int32_t>(Stamp(reads[1]) - Stamp(reads[0])) <= 0)
                faults.push_back("frame 0 stamped at " + std::to_string(Stamp(reads[0])) + " ms, not before " +
                                 Describe(reads[1], 1) + " behind it at " + std::to_string(Stamp(reads[1])) + " ms");
        }
        std::vector<uint8_t> found;
        if (std::string e = Seek(a.get(), 0, found); !e.empty())
            faults.push_back(e);
        else if (f.whole[0] ? !Holds(found, 0, f) : !reads.empty() && found != reads[0])
            faults.push_back("seek to 0 ms lands on " + Describe(found, 0) +
                             (f.whole[0] ? "" : ", not on the first frame read"));

        // A seek into the middle of each group finds its key frame, unless the damage may have made a key
        // frame of another: a flag byte hit of the key frame (later than frame 0) or of a frame in front
        // of the time sought; or unless the key frame's own stamp was hit and still steps on from the
        // frame in front, so that the repair keeps it. The reader seeks from the repaired first time,
        // which lies a frame or so later where the damage took the first frame's time. Where it lies
        // earlier, the first stamps hit early as a run and the first remade a step in front of them,
        // the seek is made for the middle of the group by its own time.
        const size_t stampAt = version_ == 32 ? 0 : 8;
        const auto keptStamp = [&](size_t k) {
            if (k == 0 || !HitIn(d, at_[k] + stampAt, at_[k] + stampAt + 4) || at_[k] + QorFrameHeader::kSize > d.file.size())
                return false;
            const int32_t step = static_cast<int32_t>(
                QorFrameView::Read(d.file.data() + at_[k], version_).header.timestamp -
                QorFrameView::Read(d.file.data() + at_[k - 1], version_).header.timestamp);
            return step > 0 && step <= kPauseMs;
        };
        for (size_t k = 0; k < n; ++k) {
            if (!key_[k] || !f.whole[k] || (k > 0 && f.flagHit[k]) || keptStamp(k))
                continue;
            size_t last = k;
            while (last + 1 < n && !key_[last + 1])
                ++last;
            const uint32_t target = stamps_[k] + (stamps_[last] - stamps_[k]) / 2;
            const uint32_t ms = target - (static_cast<int32_t>(stamps_.front() - h.firstTimestamp) > 0
                                              ? h.firstTimestamp
                                              : stamps_.front());
            const uint32_t sought = std::max(target, h.firstTimestamp + ms);
            bool guessed = false;
            for (size_t j = k + 1; j <= last && stamps_[j] <= sought; ++j)
                guessed = guessed || f.flagHit[j];
            if (guessed)
                continue;
            if (std::string e = Seek(a.get(), ms, found); !e.empty()) {
                faults.push_back(e);
                break;
            }
            if (!Holds(found, k, f)) {
                faults.push_back("seek to " + std::to_string(ms) + " ms lands on " + Describe(found, k));
                break;
            }
        }
    }

    TempDir dir_;
    uint32_t version_;
    bool withinAFrame_; // the duration's bound
    std::vector<std::vector<uint8_t>> sent_;
    std::vector<uint32_t> stamps_;
    std::vector<bool> key_;
    std::unordered_map<uint32_t, size_t> byStamp_;
    int step_ = 0;  // the longest step between frames, ms
    int group_ = 0; // the longest key-frame group, ms
    std::vector<size_t> at_;
    std::vector<uint8_t> base_;
    mutable std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1 << 20);
};
