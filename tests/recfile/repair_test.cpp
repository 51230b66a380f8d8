#include "analyser_handle.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/key_frame_index.h"
#include "recfile/format/qor_file_header.h"
#include "recording.h"
#include "repair_check.h"
#include "sim_recording.h"
#include "temp_dir.h"
#include "support/sanitized_build.h"
#include "support/test_child.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string IndependentMd5(const std::vector<uint8_t>& file, size_t from) {
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(QByteArrayView(reinterpret_cast<const char*>(file.data() + from),
                               static_cast<qsizetype>(file.size() - from)));
    return md5.result().toHex().toStdString();
}

struct RepairCase {
    const char* name;
    uint32_t version;
    std::vector<FramePlan> frames;
    // Where the file ends, from the offsets of the frames (each frame's start, then the end).
    std::function<size_t(const std::vector<size_t>&)> cut;
    bool preamble = false;
};

std::vector<RepairCase> RepairCases() {
    std::vector<FramePlan> big = FrameRun(6, 5000, 40, 3, 900, 80);
    big[4].video = 300000; // above any 256 KiB work buffer
    return {
        {"v16_cut_in_the_middle_of_a_frame", 16, FrameRun(30, 1000, 40, 10, 700, 60),
         [](const std::vector<size_t>& at) { return at[17] + 16 + 100; }},
        {"second_frame_header_cut_after_10_bytes", 16, FrameRun(5, 1000, 40, 10, 700, 60),
         [](const std::vector<size_t>& at) { return at[1] + 10; }},
        {"v32_cut_in_the_middle_of_a_frame", 32, FrameRun(30, 90000, 40, 10, 700, 60),
         [](const std::vector<size_t>& at) { return at[25] + 16 + 3; }},
        {"v16_with_preamble", 16, FrameRun(20, 1000, 40, 5, 700, 60),
         [](const std::vector<size_t>& at) { return at[12] + 5; }, true},
        {"v32_with_preamble", 32, FrameRun(20, 1000, 40, 5, 700, 60),
         [](const std::vector<size_t>& at) { return at[12] + 20; }, true},
        {"frame_above_256_KiB", 16, big, [](const std::vector<size_t>& at) { return at[5] + 100; }},
        {"clock_wrapping_inside_the_file", 32, FrameRun(20, UINT32_MAX - 200, 40, 5, 700, 60),
         [](const std::vector<size_t>& at) { return at[19] + 17; }},
    };
}

class RepairTest : public ::testing::TestWithParam<RepairCase> {
protected:
    TempDir dir_;
};

TEST_P(RepairTest, CutFileGetsIndexLengthDurationAndDigestOfItsCompleteFrames) {
    const RepairCase& c = GetParam();
    const std::string path = dir_.File("cut.rcd");
    std::vector<std::vector<uint8_t>> sent = WriteRecording(path, c.version, c.frames);
    const std::vector<size_t> at = FrameStarts(sent);
    const size_t cut = c.cut(at);
    std::vector<uint8_t> file = CutAsKillLeavesIt(ReadBytes(path), cut);
    size_t complete = 0;
    while (complete < sent.size() && at[complete + 1] <= cut)
        ++complete;
    ASSERT_GT(complete, 0u);
    const size_t headerAt = c.preamble ? QorFileHeader::kPreambleSize : 0;
    if (c.preamble) {
        QorFileHeader h = HeaderAt(file, 0);
        h.dataOffset = QorFileHeader::kSize + QorFileHeader::kPreambleSize;
        h.Write(file.data());
        file.insert(file.begin(), QorFileHeader::kPreambleSize, 0x5A);
    }
    WriteBytes(path, file);

    int flag = -1;
    ASSERT_EQ(QorFile_getFileInfo(path.c_str(), nullptr, nullptr, &flag), 0);
    EXPECT_EQ(flag, 0) << "a recording cut off has no index";

    int duration = -1;
    ASSERT_EQ(QorFile_repairFile(path.c_str(), &duration), 0);
    const std::vector<uint8_t> repaired = ReadBytes(path);
    const QorFileHeader h = HeaderAt(repaired, headerAt);
    size_t keys = 0;
    for (size_t i = 0; i < complete; ++i)
        keys += c.frames[i].key ? 1 : 0;
    const uint32_t first = c.frames.front().timestamp;
    const uint32_t last = c.frames[complete - 1].timestamp;
    EXPECT_EQ(h.indexOffset, at[complete] + headerAt) << "the index follows the last complete frame";
    EXPECT_EQ(h.fileLength, h.indexOffset + QorKeyFrameIndexHead::kSize + 8 * keys);
    EXPECT_EQ(repaired.size(), h.fileLength) << "nothing stays behind the index";
    EXPECT_EQ(h.firstTimestamp, first);
    EXPECT_EQ(h.lastTimestamp, last);
    EXPECT_EQ(h.duration, last - first);
    EXPECT_EQ(duration, static_cast<int>(last - first));
    EXPECT_EQ(std::string(h.digest.begin(), h.digest.end()),
              IndependentMd5(repaired, headerAt + QorFileHeader::kSize));
    ASSERT_EQ(QorFile_getFileInfo(path.c_str(), nullptr, nullptr, &flag), 0);
    EXPECT_EQ(flag, 1);

    // Reads back through the analyser, frame for frame, and seeks by time.
    Analyser a(QorFileAnalyse_create(0));
    ASSERT_EQ(QorFileAnalyse_start(a.get(), path.c_str()), 0);
    EXPECT_EQ(QorFileAnalyse_isSeekable(a.get()), 1);
    std::vector<uint8_t> buffer(1 << 20);
    std::vector<std::vector<uint8_t>> got;
    int n = QorFileAnalyse_getFirstIFrame(a.get(), buffer.data(), static_cast<int>(buffer.size()));
    while (n > 0) {
        got.emplace_back(buffer.begin(), buffer.begin() + n);
        n = QorFileAnalyse_getNextFrame(a.get(), buffer.data(), static_cast<int>(buffer.size()));
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, std::vector<std::vector<uint8_t>>(sent.begin(), sent.begin() + long(complete)));
    size_t lastKey = complete - 1;
    while (!c.frames[lastKey].key)
        --lastKey;
    n = QorFileAnalyse_getIFrameByTime(a.get(), buffer.data(), static_cast<int>(buffer.size()), last - first);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), sent[lastKey]);

    // A second repair finds a finished file and leaves it as it is.
    ASSERT_EQ(QorFile_repairFile(path.c_str(), nullptr), 0);
    EXPECT_EQ(ReadBytes(path), repaired);
}

INSTANTIATE_TEST_SUITE_P(CutFiles, RepairTest, ::testing::ValuesIn(RepairCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Damage inside a finished recording of 175 frames: what the damage hit is remade so the file walks
// again, and every frame it did not hit reads back as it was written.
struct DamageCase {
    const char* name;
    uint32_t version;
    // Damages the file, given where each frame starts; returns the bytes it changed, [from, to).
    std::function<std::pair<size_t, size_t>(std::vector<uint8_t>&, const std::vector<size_t>&)> damage;
    bool everyFrameAgain; // the damaged frame too comes back byte for byte
    size_t lastFrame = 174;
    // How far the duration may lie from the last frame's, for damage that may hit a time stamp.
    uint32_t durationSlackMs = 0;
    // Cut as a kill leaves it (no index, lengths, times or digest in the header) before the damage.
    bool unfinished = false;
    // The key frame a seek by time 10 frames later finds.
    size_t seekKey = 150;
    std::string label = "";
    // The recording, when not the usual one.
    std::vector<FramePlan> plans = {};
};

// One byte of the 16-byte header of one frame damaged in a recording cut off before its end: the
// repair may remake or drop that frame, and every other comes back as it was, within one group of the
// right duration. Key and non-key frames: the first, in a middle group and in the last one.
std::vector<DamageCase> HeaderByteCases() {
    struct Value {
        const char* name;
        std::function<uint8_t(uint8_t)> apply;
    };
    const Value values[] = {{"0x00", [](uint8_t) { return uint8_t{0}; }},
                            {"0xFF", [](uint8_t) { return uint8_t{0xFF}; }},
                            {"bit7", [](uint8_t b) { return static_cast<uint8_t>(b ^ 0x80); }}};
    std::vector<DamageCase> cases;
    for (const uint32_t version : {32u, 16u}) {
        for (const size_t frame : {size_t{0}, size_t{100}, size_t{112}, size_t{150}, size_t{174}}) {
            for (size_t byte = 0; byte < QorFrameHeader::kSize; ++byte) {
                for (const Value& v : values) {
                    DamageCase c;
                    c.label = "v" + std::to_string(version) + "_frame_" + std::to_string(frame) + "_byte_" +
                              std::to_string(byte) + "_" + v.name;
                    c.name = nullptr;
                    c.version = version;
                    c.everyFrameAgain = false;
                    c.durationSlackMs = 1000;
                    c.unfinished = true;
                    c.seekKey = frame == 150 ? 125 : 150;
                    const auto apply = v.apply;
                    c.damage = [frame, byte, apply](std::vector<uint8_t>& f, const std::vector<size_t>& at) {
                        uint8_t& b = f[at[frame] + byte];
                        b = apply(b);
                        return std::pair<size_t, size_t>{at[frame], at[frame] + 1};
                    };
                    cases.push_back(c);
                }
            }
        }
    }
    return cases;
}

std::vector<DamageCase> DamageCases() {
    auto header = [](size_t at, uint32_t value) {
        return [at, value](std::vector<uint8_t>& f, const std::vector<size_t>&) {
            recfile::PutU32(f.data() + at, value);
            return std::pair<size_t, size_t>{0, 0};
        };
    };
    auto videoLength = [](size_t frame, uint32_t value) {
        return [frame, value](std::vector<uint8_t>& f, const std::vector<size_t>& at) {
            recfile::PutU32(f.data() + at[frame] + 4, value);
            return std::pair<size_t, size_t>{at[frame] + 4, at[frame] + 8};
        };
    };
    return {
        {"version_32_read_as_16", 32, header(4, 16), true},
        {"version_16_read_as_32", 16, header(4, 32), true},
        {"version_naming_no_layout", 32, header(4, 48), true},
        {"v32_video_length_of_frame_100_too_long", 32, videoLength(100, 0x7FFFFFF0), true},
        // A length that ends a frame early reads as an intact frame followed by a damaged header:
        // the frame is kept as its header says and the rest of its bytes become a frame of their own.
        {"v32_video_length_of_frame_100_too_short", 32, videoLength(100, 100), false},
        {"v16_video_length_of_frame_100_too_long", 16, videoLength(100, 0x00FFFFFF), true},
        // Frames still lead to the index, but over the key frames the index lists.
        {"v32_video_length_of_frame_100_leading_exactly_onto_frame_174", 32,
         [](std::vector<uint8_t>& f, const std::vector<size_t>& at) {
             const uint32_t video = recfile::GetU32(f.data() + at[100] + 4);
             recfile::PutU32(f.data() + at[100] + 4, video + static_cast<uint32_t>(at[174] - at[101]));
             return std::pair<size_t, size_t>{at[100] + 4, at[100] + 8};
         },
         true},
        {"huge_audio_and_extra_lengths_in_the_first_frame", 32,
         [](std::vector<uint8_t>& f, const std::vector<size_t>& at) {
             std::fill(f.begin() + long(at[0]) + 8, f.begin() + long(at[0]) + 13, 0xFF);
             return std::pair<size_t, size_t>{at[0] + 8, at[0] + 13};
         },
         false},
        {"data_offset", 32, header(80, 0x00ABCDEF), true},
        {"data_offset_at_a_later_frame", 32,
         [](std::vector<uint8_t>& f, const std::vector<size_t>& at) {
             recfile::PutU32(f.data() + 80, static_cast<uint32_t>(at[30]));
             return std::pair<size_t, size_t>{0, 0};
         },
         true},
        {"random_bytes_from_frame_171_on", 32,
         [](std::vector<uint8_t>& f, const std::vector<size_t>& at) {
             std::mt19937 random(171);
             for (size_t i = at[171]; i < f.size(); ++i)
                 f[i] = static_cast<uint8_t>(random());
             return std::pair<size_t, size_t>{at[171], f.size()};
         },
         false, 170},
        // Frames sized so that 4 bytes into the damaged header a false frame begins whose lengths lead
        // exactly to frame 104: taken, it would swallow the key frame and three intact frames and
        // lengthen frame 99 by the 4 bytes left over.
        {"v32_extra_length_of_key_frame_100_opens_a_false_frame", 32,
         [](std::vector<uint8_t>& f, const std::vector<size_t>& at) {
             f[at[100] + 12] = 0xFF;
             return std::pair<size_t, size_t>{at[100], at[100] + 16};
         },
         false, 174, 0, true, 150, "", FrameRun(175, 840, 40, 25, 1011, 177)},
        // A header written into frame 100, its lengths leading to the index's first entry, which reads
        // as a frame header a moment later that the file cuts short: no frame crosses the index.
        {"v32_header_in_frame_100_leading_into_the_index", 32,
         [](std::vector<uint8_t>& f, const std::vector<size_t>& at) {
             std::fill(f.begin() + long(at[100]), f.begin() + long(at[100]) + 15, 0x41);
             const size_t forged = at[100] + 15;
             std::fill(f.begin() + long(forged), f.begin() + long(forged) + 16, 0);
             recfile::PutU32(f.data() + forged + 4,
                             static_cast<uint32_t>(at[175] + QorKeyFrameIndexHead::kSize - forged - 16));
             return std::pair<size_t, size_t>{at[100], forged + 16};
         },
         false},
        // Nothing readable follows the last frame: it ends where the header puts the index.
        {"v32_header_of_frame_173_and_the_index_overwritten", 32,
         [](std::vector<uint8_t>& f, const std::vector<size_t>& at) {
             std::fill(f.begin() + long(at[173]), f.begin() + long(at[173]) + 16, 0x64);
             std::fill(f.begin() + long(at[175]) + 6, f.begin() + long(at[175]) + 18, 0xA5);
             return std::pair<size_t, size_t>{at[173], at[173] + 16};
         },
         false},
        {"zeroed_stretch_over_frames_60_to_63", 32,
         [](std::vector<uint8_t>& f, const std::vector<size_t>& at) {
             std::fill(f.begin() + long(at[60]) + 100, f.begin() + long(at[63]) + 50, 0);
             return std::pair<size_t, size_t>{at[60] + 100, at[63] + 50};
         },
         false},
    };
}

std::string NameOf(const DamageCase& c) {
    return c.name ? std::string(c.name) : c.label;
}

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << NameOf(c);
}

class DamageTest : public ::testing::TestWithParam<DamageCase> {
protected:
    TempDir dir_;
};

TEST_P(DamageTest, EveryFrameTheDamageMissedReadsBackThroughTheReader) {
    const DamageCase& c = GetParam();
    const std::string path = dir_.File("damaged.rcd");
    const std::vector<FramePlan> plans = c.plans.empty() ? FrameRun(175, 90000, 40, 25, 1200, 160) : c.plans;
    const std::vector<std::vector<uint8_t>> sent = WriteRecording(path, c.version, plans);
    const std::vector<size_t> at = FrameStarts(sent);
    std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_GT(file.size(), 200000u);
    if (c.unfinished)
        file = CutAsKillLeavesIt(file, file.size());
    const auto [from, to] = c.damage(file, at);
    WriteBytes(path, file);

    int duration = -1;
    ASSERT_EQ(QorFile_repairFile(path.c_str(), &duration), 0);
    EXPECT_GE(duration, 0);
    EXPECT_NEAR(duration, static_cast<int>(c.lastFrame * 40), c.durationSlackMs);
    const std::vector<uint8_t> repaired = ReadBytes(path);
    const QorFileHeader h = HeaderAt(repaired, 0);
    EXPECT_EQ(static_cast<int64_t>(h.duration), duration) << "the header's duration is the one handed back";
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.dataOffset, QorFileHeader::kDataOffset);
    EXPECT_EQ(repaired.size(), h.fileLength);
    EXPECT_EQ(std::string(h.digest.begin(), h.digest.end()), IndependentMd5(repaired, QorFileHeader::kSize));

    Analyser a(QorFileAnalyse_create(0));
    ASSERT_EQ(QorFileAnalyse_start(a.get(), path.c_str()), 0);
    EXPECT_EQ(QorFileAnalyse_isSeekable(a.get()), 1);
    std::vector<uint8_t> buffer(1 << 20);
    const int size = static_cast<int>(buffer.size());
    std::vector<std::vector<uint8_t>> got;
    int n = QorFileAnalyse_getFirstIFrame(a.get(), buffer.data(), size);
    while (n > 0) {
        got.emplace_back(buffer.begin(), buffer.begin() + n);
        n = QorFileAnalyse_getNextFrame(a.get(), buffer.data(), size);
    }
    EXPECT_EQ(n, 0) << "the walk reaches the index";
    if (c.everyFrameAgain) {
        EXPECT_EQ(got, sent);
    } else {
        // Each frame the damage missed, in order, every one after the damage among them.
        size_t k = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            if (at[i] < to && from < at[i + 1])
                continue;
            while (k < got.size() && got[k] != sent[i])
                ++k;
            ASSERT_LT(k, got.size()) << "frame " << i << " is lost";
            ++k;
        }
    }
    // Seeks by time find the key frames behind the damage.
    n = QorFileAnalyse_getIFrameByTime(a.get(), buffer.data(), size, static_cast<uint32_t>(c.seekKey + 10) * 40);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), sent[c.seekKey]);

    // The repaired file needs nothing more.
    ASSERT_EQ(QorFile_repairFile(path.c_str(), nullptr), 0);
    EXPECT_EQ(ReadBytes(path), repaired);
}

INSTANTIATE_TEST_SUITE_P(FinishedFiles, DamageTest, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return NameOf(info.param); });
INSTANTIATE_TEST_SUITE_P(HeaderBytes, DamageTest, ::testing::ValuesIn(HeaderByteCases()),
                         [](const auto& info) { return NameOf(info.param); });

// The recording the header-byte tables damage: 175 frames cut off by a kill, a key frame every 25.
const HeaderDamage& Recording175(uint32_t version) {
    static const std::map<uint32_t, std::shared_ptr<HeaderDamage>> bases = {
        {16, std::make_shared<HeaderDamage>(16, 175, 25, 300, 40)},
        {32, std::make_shared<HeaderDamage>(32, 175, 25, 300, 40)}};
    return *bases.at(version);
}

// Whether the tables take every case: TESSARON_REPAIR_ALL_FRAMES=1.
bool AllCases() {
    const char* all = std::getenv("TESSARON_REPAIR_ALL_FRAMES");
    return all && std::string(all) == "1";
}

// What a damaged byte may become: 0x00, 0xFF or one of its bits flipped, each once and only where it
// changes the byte.
std::vector<std::pair<std::string, uint8_t>> ByteDamages(uint8_t was) {
    std::vector<std::pair<std::string, uint8_t>> values = {{"0x00", 0x00}, {"0xFF", 0xFF}};
    for (int bit = 0; bit < 8; ++bit)
        values.push_back({"bit" + std::to_string(bit), static_cast<uint8_t>(was ^ (1u << bit))});
    std::vector<std::pair<std::string, uint8_t>> changing;
    for (const auto& v : values) {
        if (v.second != was && std::none_of(changing.begin(), changing.end(),
                                            [&v](const auto& e) { return e.second == v.second; }))
            changing.push_back(v);
    }
    return changing;
}

// How many cases of how many failed, and the first 20 of them.
std::string Failures(const std::vector<std::string>& failed, size_t cases) {
    std::string list;
    for (size_t i = 0; i < failed.size() && i < 20; ++i)
        list += "\n  " + failed[i];
    return std::to_string(failed.size()) + " of " + std::to_string(cases) + " cases fail:" + list;
}

struct PairPlace {
    uint32_t version;
    size_t frame; // the first of the two
};

class NeighbourPairTest : public ::testing::TestWithParam<PairPlace> {};

// Every pair of header fields, one in each of two neighbouring frames, overwritten with 0x00, 0xFF or
// flipped, in a recording cut off by a kill.
TEST_P(NeighbourPairTest, EveryOtherFrameReadsBackAndTheDurationHolds) {
    const PairPlace p = GetParam();
    struct Span {
        const char* name;
        size_t at;
        size_t length;
    };
    const std::vector<Span> spans =
        p.version == 32 ? std::vector<Span>{{"time_low", 0, 2},   {"time_high", 2, 2}, {"video_low", 4, 2},
                                            {"video_high", 6, 2}, {"audio", 8, 2},     {"extra", 10, 3},
                                            {"flags", 13, 3}}
                        : std::vector<Span>{{"zero", 0, 4},     {"video_low", 4, 2},  {"video_high", 6, 2},
                                            {"time_low", 8, 2}, {"time_high", 10, 2}, {"audio", 12, 2},
                                            {"flags", 14, 2}};
    const HeaderDamage& base = Recording175(p.version);
    std::vector<std::string> failed;
    size_t cases = 0;
    for (const Span& a : spans) {
        for (const Span& b : spans) {
            for (const int value : {0x00, 0xFF, -1}) {
                Damaged d = base.Start();
                for (const auto& [frame, span] : {std::pair{p.frame, a}, std::pair{p.frame + 1, b}}) {
                    for (size_t k = span.at; k < span.at + span.length; ++k) {
                        if (value < 0)
                            base.Xor(d, frame, k, 0xFF);
                        else
                            base.Set(d, frame, k, static_cast<uint8_t>(value));
                    }
                }
                ++cases;
                const std::string fault = base.Check(d);
                if (!fault.empty())
                    failed.push_back(std::string(a.name) + "+" + b.name + " " +
                                     (value < 0 ? "xor"
                                      : value   ? "0xFF"
                                                : "0x00") +
                                     ": " + fault);
            }
        }
    }
    EXPECT_TRUE(failed.empty()) << Failures(failed, cases);
}

INSTANTIATE_TEST_SUITE_P(CutFiles, NeighbourPairTest,
                         ::testing::Values(PairPlace{32, 0}, PairPlace{32, 99}, PairPlace{32, 112},
                                           PairPlace{32, 173}, PairPlace{16, 0}, PairPlace{16, 99},
                                           PairPlace{16, 112}, PairPlace{16, 173}),
                         [](const auto& info) {
                             return "v" + std::to_string(info.param.version) + "_frames_" +
                                    std::to_string(info.param.frame) + "_and_" +
                                    std::to_string(info.param.frame + 1);
                         });

struct BytePlace {
    uint32_t version;
    size_t frame;
};

// The frames whose header bytes are damaged one at a time: the first ones, around the second key frame,
// a middle group and the last one; TESSARON_REPAIR_ALL_FRAMES=1 takes every frame of the recording. A
// sanitized build takes a few of each kind: what its sanitizers look for does not hang on which frame
// was hit, and the default tree runs the larger sample.
std::vector<BytePlace> BytePlaces() {
    using Stretch = std::pair<size_t, size_t>;
    std::vector<size_t> frames;
    if (AllCases()) {
        for (size_t i = 0; i < 175; ++i)
            frames.push_back(i);
    } else {
        // Frame 86 of version 16 ends in bytes that, with the next header, read as a header 7 frames on.
        const std::vector<Stretch> stretches =
            kSanitizedBuild ? std::vector<Stretch>{{0, 2}, {24, 26}, {86, 86}, {111, 113}, {172, 174}}
                            : std::vector<Stretch>{{0, 5}, {24, 26}, {86, 86}, {100, 124}, {150, 174}};
        for (const auto& [from, to] : stretches)
            for (size_t i = from; i <= to; ++i)
                frames.push_back(i);
    }
    std::vector<BytePlace> places;
    for (const uint32_t version : {32u, 16u})
        for (const size_t frame : frames)
            places.push_back({version, frame});
    return places;
}

void PrintTo(const BytePlace& p, std::ostream* os) {
    *os << "v" << p.version << " frame " << p.frame;
}

class HeaderByteTest : public ::testing::TestWithParam<BytePlace> {};

// Each of the 16 header bytes of one frame, alone, set to 0x00, to 0xFF or with one of its bits flipped,
// in a recording cut off by a kill: nothing is lost, the damaged frame comes back with its payload, and
// seeks by time find the first frame and each group's key frame.
TEST_P(HeaderByteTest, EveryFrameComesBackAndSeeksFindTheirKeyFrames) {
    const BytePlace p = GetParam();
    const HeaderDamage& base = Recording175(p.version);
    std::vector<std::string> failed;
    size_t cases = 0;
    for (size_t byte = 0; byte < QorFrameHeader::kSize; ++byte) {
        for (const auto& [name, value] : ByteDamages(base.Byte(p.frame, byte))) {
            Damaged d = base.Start();
            base.Set(d, p.frame, byte, value);
            ++cases;
            const std::string fault = base.Check(d);
            if (!fault.empty())
                failed.push_back("byte " + std::to_string(byte) + " " + name + ": " + fault);
        }
    }
    EXPECT_TRUE(failed.empty()) << Failures(failed, cases);
}

INSTANTIATE_TEST_SUITE_P(CutFiles, HeaderByteTest, ::testing::ValuesIn(BytePlaces()), [](const auto& info) {
    return "v" + std::to_string(info.param.version) + "_frame_" + std::to_string(info.param.frame);
});

// The simulator's stream as the program records it, cut off by a kill or finished: five of its 50-frame
// loops, a key frame every 25, frames of 92 bytes to 4.4 KB stamped 21 to 59 ms apart.
constexpr size_t kSimFrames = 250;

const HeaderDamage& SimRecording(uint32_t version, bool finished) {
    static std::map<std::pair<uint32_t, bool>, std::unique_ptr<HeaderDamage>> bases;
    std::unique_ptr<HeaderDamage>& base = bases[{version, finished}];
    if (!base)
        base = std::make_unique<HeaderDamage>(version, SimRecordingFrames(version, kSimFrames), finished);
    return *base;
}

enum class SimTable { HeaderBytes, NeighbourBytes, Bursts, ZeroBursts, CutTails };

struct SimPlace {
    SimTable table;
    uint32_t version;
    bool finished;
    size_t frame;  // the first frame damaged
    size_t sample; // where in the sample of every kSampleEvery-th case this place starts
};

// The frames of the tables: the first two, key frame 125 and its neighbours, one in the middle at the
// loop's 35th picture and the last two.
const size_t kSimFramesHit[] = {0, 1, 124, 125, 126, 135, 248, 249};
// By default every kSampleEvery-th case runs, and the cases where damage was seen to go wrong.
constexpr size_t kSampleEvery = 61;

std::vector<SimPlace> SimPlaces() {
    std::vector<SimPlace> places;
    for (const uint32_t version : {32u, 16u}) {
        for (const bool finished : {false, true}) {
            auto add = [&](SimTable t, size_t frame) {
                places.push_back({t, version, finished, frame, places.size()});
            };
            for (const size_t frame : kSimFramesHit)
                add(SimTable::HeaderBytes, frame);
            for (const size_t frame : {size_t{0}, size_t{124}, size_t{125}, size_t{135}, size_t{248}})
                add(SimTable::NeighbourBytes, frame);
            for (const size_t frame : kSimFramesHit)
                add(SimTable::Bursts, frame);
            // A stretch of 100 frames, and every other frame at the loop's 35th, 45th and 47th picture.
            for (size_t frame = 0; frame < kSimFrames; ++frame) {
                const size_t inLoop = frame % 50;
                if ((frame >= 100 && frame < 200) || inLoop == 35 || inLoop == 45 || inLoop == 47)
                    add(SimTable::ZeroBursts, frame);
            }
            for (const size_t frame : kSimFramesHit)
                add(SimTable::CutTails, frame);
            add(SimTable::CutTails, 145);
            add(SimTable::CutTails, 147);
        }
    }
    return places;
}

std::string SimPlaceName(const SimPlace& p) {
    static const char* const kTables[] = {"header_bytes", "neighbour_bytes", "bursts", "zero_bursts",
                                          "cut_tails"};
    std::string name = "v" + std::to_string(p.version) + (p.finished ? "_finished_" : "_cut_") +
                       kTables[static_cast<int>(p.table)] + "_frame_" + std::to_string(p.frame);
    return p.table == SimTable::NeighbourBytes ? name + "_and_" + std::to_string(p.frame + 1) : name;
}

void PrintTo(const SimPlace& p, std::ostream* os) {
    *os << SimPlaceName(p);
}

struct SimCase {
    std::string name;
    std::function<void(const HeaderDamage&, Damaged&)> damage;
    bool seen = false; // damage once seen to go wrong: always run
};

// Sets `length` bytes from `at` to value, or to bytes from a sequence seeded by seed where value < 0.
void Burst(Damaged& d, size_t at, size_t length, int value, uint32_t seed) {
    std::minstd_rand random(seed);
    for (size_t k = at; k < at + length && k < d.file.size(); ++k) {
        d.file[k] = value < 0 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(value);
        d.hit[k] = true;
    }
}

std::vector<SimCase> SimCases(const SimPlace& p, const HeaderDamage& base) {
    std::vector<SimCase> cases;
    const size_t f = p.frame;
    switch (p.table) {
    case SimTable::HeaderBytes:
        for (size_t byte = 0; byte < QorFrameHeader::kSize; ++byte) {
            for (const auto& [name, value] : ByteDamages(base.Byte(f, byte))) {
                cases.push_back({"byte " + std::to_string(byte) + " " + name,
                                 [f, byte, value = value](const HeaderDamage& b, Damaged& d) {
                                     b.Set(d, f, byte, value);
                                 }});
            }
        }
        break;
    case SimTable::NeighbourBytes: {
        // Zeroed low bytes of both video lengths were seen to merge the two frames.
        const size_t lengths = 4;
        for (size_t byte = 0; byte < QorFrameHeader::kSize; ++byte) {
            for (int v = -2; v < 8; ++v) {
                const auto damage = [f, byte, v](const HeaderDamage& b, Damaged& d) {
                    for (const size_t frame : {f, f + 1})
                        b.Set(d, frame, byte,
                              v == -2   ? 0x00
                              : v == -1 ? 0xFF
                                        : static_cast<uint8_t>(b.Byte(frame, byte) ^ (1u << v)));
                };
                Damaged d = base.Start();
                damage(base, d);
                if (d.file == base.Start().file)
                    continue;
                cases.push_back({"byte " + std::to_string(byte) + " " +
                                     (v == -2   ? "0x00"
                                      : v == -1 ? "0xFF"
                                                : "bit" + std::to_string(v)),
                                 damage, byte >= lengths && byte < lengths + 2 && v == -2});
            }
        }
        break;
    }
    case SimTable::Bursts: {
        const std::vector<size_t>& at = base.At();
        const size_t payloadMiddle = at[f] + (QorFrameHeader::kSize + at[f + 1] - at[f]) / 2;
        for (size_t length = 2; length <= 16; ++length) {
            const std::pair<const char*, size_t> starts[] = {
                {"across the header's start", at[f] - length / 2},
                {"from the header's start", at[f]},
                {"to the header's end", at[f] + QorFrameHeader::kSize - length},
                {"over the payload", payloadMiddle - length / 2}};
            for (const auto& [where, from] : starts) {
                for (const int value : {0x00, 0xFF, -1}) {
                    const uint32_t seed = static_cast<uint32_t>(from * 31 + length);
                    cases.push_back({std::to_string(length) + " bytes " +
                                         (value < 0 ? std::string("random")
                                          : value   ? "0xFF"
                                                    : "0x00") +
                                         " " + where,
                                     [from = from, length, value, seed](const HeaderDamage&, Damaged& d) {
                                         Burst(d, from, length, value, seed);
                                     }});
                }
            }
        }
        // Over a header and the opening of its payload: nothing of the frame's start is left, and
        // the frame in front, whose lengths lead there, comes back as it stands. Random bytes there
        // read as a coded payload does: where the frame in front could have had one byte of its
        // lengths damaged to lead there and the stamps do not tell, which it was is a guess.
        for (size_t length = 17; length <= 32; ++length) {
            for (const int value : {0x00, 0xFF}) {
                const size_t from = at[f];
                cases.push_back({std::to_string(length) + " bytes " + (value ? "0xFF" : "0x00") +
                                     " over the header and its payload's opening",
                                 [from, length, value](const HeaderDamage&, Damaged& d) {
                                     Burst(d, from, length, value, 0);
                                 }});
            }
        }
        break;
    }
    case SimTable::ZeroBursts: {
        const bool reported = f % 50 == 35 || f % 50 == 45 || f % 50 == 47;
        // Five zero bytes zero the low byte of the older layout's video length: seen to keep frames
        // 110, 116 and 117 cut to those lengths, with a frame made of the rest.
        for (size_t length = 1; length <= 16; ++length)
            cases.push_back({std::to_string(length) + " zero bytes from the header's start",
                             [f, length](const HeaderDamage& b, Damaged& d) { b.Fill(d, f, length, 0); },
                             (reported && f >= 100 && f < 150 && length >= 10 && length <= 13) ||
                                 (length == 5 && (f == 110 || f == 116 || f == 117))});
        break;
    }
    case SimTable::CutTails:
        for (size_t into = 1; into < QorFrameHeader::kSize; ++into)
            cases.push_back({"the file ends " + std::to_string(into) + " bytes into the header",
                             [f, into](const HeaderDamage& b, Damaged& d) { b.CutInto(d, f, into); }});
        break;
    }
    return cases;
}

class SimRecordingTest : public ::testing::TestWithParam<SimPlace> {};

// Damage to the recording the program makes of the simulator's stream: every frame the damage missed
// comes back byte for byte and in order, those beside the damage that chain on both sides among them;
// a frame whose header alone was hit comes back with its payload; frame 0 is read first; seeks to 0
// and into each group find their key frames; the duration lies within a frame of the truth unless a
// stamp at either end was hit; a second repair changes nothing. TESSARON_REPAIR_ALL_FRAMES=1 runs
// every case, else a sample.
TEST_P(SimRecordingTest, EveryFrameTheDamageMissedComesBackAndSeeksFindTheirKeyFrames) {
    const SimPlace p = GetParam();
    const HeaderDamage& base = SimRecording(p.version, p.finished);
    ASSERT_EQ(base.At().size(), kSimFrames + 1) << "the simulator encodes no H.264 here";
    const bool all = AllCases();
    std::vector<std::string> failed;
    size_t cases = 0;
    const std::vector<SimCase> table = SimCases(p, base);
    for (size_t c = 0; c < table.size(); ++c) {
        if (!all && !table[c].seen && (p.sample + c) % kSampleEvery != 0)
            continue;
        Damaged d = base.Start();
        table[c].damage(base, d);
        ++cases;
        const std::string fault = base.Check(d);
        if (!fault.empty())
            failed.push_back(table[c].name + ": " + fault);
    }
    EXPECT_TRUE(failed.empty()) << Failures(failed, cases);
}

INSTANTIATE_TEST_SUITE_P(Simulator, SimRecordingTest, ::testing::ValuesIn(SimPlaces()),
                         [](const auto& info) { return SimPlaceName(info.param); });

// Damage reported from use, each on the recording it was found on.
TEST(HeaderDamage, TimeStampAndLengthOfNeighboursLoseNothingBehindThem) {
    for (const uint32_t version : {32u, 16u}) {
        HeaderDamage base(version, 60, 10, 300, 40);
        Damaged d = base.Start();
        for (const size_t k : version == 32 ? std::vector<size_t>{0, 1} : std::vector<size_t>{8, 9})
            base.Xor(d, 21, k, 0xFF);
        base.Xor(d, 22, 6, 0xFF);
        base.Xor(d, 22, 7, 0xFF);
        EXPECT_EQ(base.Check(d), "") << version;
    }
}

// Zeroes the file header's index offset and writes `front` over the first 13 bytes of frame 0, then
// a header of zeros whose audio length (in version 32) leads 4 bytes into the index.
void HeaderIntoTheIndex(const HeaderDamage& b, Damaged& d, const std::array<uint8_t, 13>& front) {
    HeaderDamage::SetFileWord(d, 84, 0);
    for (size_t k = 0; k < front.size(); ++k)
        b.Set(d, 0, k, front[k]);
    const size_t into = b.At()[60] + 4 - (b.At()[0] + front.size() + QorFrameHeader::kSize);
    for (size_t k = 0; k < QorFrameHeader::kSize; ++k)
        b.Set(d, 0, front.size() + k, 0);
    b.Set(d, 0, front.size() + 8, static_cast<uint8_t>(into));
    b.Set(d, 0, front.size() + 9, static_cast<uint8_t>(into >> 8));
}

// Writes bytes given in hex from byte `at` of `frame` on.
void WriteHex(const HeaderDamage& base, Damaged& d, size_t frame, size_t at, const std::string& hex) {
    for (size_t k = 0; 2 * k < hex.size(); ++k)
        base.Set(d, frame, at + k, static_cast<uint8_t>(std::stoi(hex.substr(2 * k, 2), nullptr, 16)));
}

TEST(HeaderDamage, IntactFramesAmongDamagedOnesAreKept) {
    struct Case {
        const char* name;
        std::function<void(const HeaderDamage&, Damaged&)> damage;
        bool finished = false; // else cut off by a kill
        // Checked as the damage fuzzer checks: where the damage wrote headers that lead onto frames
        // or onto each other, only the frames that chain on both sides are held to.
        bool asFuzzed = false;
    };
    const Case cases[] = {
        {"an intact frame between an overwritten header and a zeroed one",
         [](const HeaderDamage& b, Damaged& d) {
             for (size_t k = 0; k < QorFrameHeader::kSize; ++k) {
                 b.Set(d, 51, k, 0x41);
                 b.Set(d, 53, k, 0);
             }
         }},
        {"an intact frame between a header overwritten and one with lengths a little short",
         [](const HeaderDamage& b, Damaged& d) {
             for (size_t k = 0; k < QorFrameHeader::kSize; ++k)
                 b.Set(d, 51, k, 0x41);
             b.Xor(d, 53, 4, 0x03);
         }},
        // Frame 32's neighbours a step apart on either side leave no time for a frame in the bytes its
        // lengths no longer reach.
        {"a middle frame's video length hit in two bytes, leading short into its own payload",
         [](const HeaderDamage& b, Damaged& d) {
             b.Set(d, 32, 4, 0x20);
             b.Set(d, 32, 5, 0);
         }},
        // Near the start, with few steps walked: the bytes frame 5's lengths now lead to read as no
        // header of the stream, and its neighbours, a step apart, leave no time for a frame there. The
        // lengths two bytes off what the bytes ask weigh as they would in its header remade.
        {"an early frame's video length hit in two bytes, leading short into its own payload",
         [](const HeaderDamage& b, Damaged& d) { WriteHex(b, d, 5, 4, "240000"); }},
        // Frame 31 leads exactly onto the bytes written over frame 32. Frame 33's stamp lies further
        // behind frame 31's than one step jitters to (past a pace and a half, and past every step the
        // frames in front made), though short of the margin a stamp alone needs: a frame lies between
        // them, and frame 31's lengths are not two bytes off to lead over it.
        {"header 32 and its payload's opening overwritten, the stamps around jittered",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 30, 16);
             b.Shift(d, 33, -14);
             for (size_t k = 0; k < 2 * QorFrameHeader::kSize; ++k)
                 b.Set(d, 32, k, static_cast<uint8_t>(0x1C + 3 * k));
         }, true},
        {"the first frame's length leading exactly onto frame 30",
         [](const HeaderDamage& b, Damaged& d) { b.LeadOnto(d, 0, 30); }},
        // Frames 1-4 are no key frames: the index of a finished file lists the same key frames.
        {"the first frame's length leading exactly onto frame 5, in a finished recording",
         [](const HeaderDamage& b, Damaged& d) { b.LeadOnto(d, 0, 5); }, true},
        {"a middle frame's length leading exactly onto the frame 20 behind it",
         [](const HeaderDamage& b, Damaged& d) { b.LeadOnto(d, 24, 44); }},
        {"a frame's length leading into the frame behind it, onto bytes that pass for a header, the "
         "next header's time and length zeroed",
         [](const HeaderDamage& b, Damaged& d) {
             b.LeadIntoNext(d, 30);
             b.Fill(d, 32, 7, 0);
         }},
        {"the first header given the time of frame 3 and lengths ending inside the next header, bytes "
         "10-15 of frame 2 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.StampAs(d, 0, 3);
             b.LeadOnto(d, 0, 1, 6);
             WriteHex(b, d, 2, 10, "6e0000010000");
         }},
        {"the first frame's stamp 41 s late, bytes 10-15 of frame 2 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 0, 41071);
             WriteHex(b, d, 2, 10, "6e0000010000");
         }},
        // Frame 0 is whole but leads onto bytes written over header 1. In the device layout, frame 3's
        // stamp lies past frame 4's, and header 5, which frame 4 leads onto, is stamped a step on from
        // frame 4 though the rest of it was hit: frame 3's stamp is the damaged one, and frame 0's
        // lengths are not taken for damaged to lead over frames 1 and 2.
        {"header 1 and its payload's opening overwritten, bytes 10-15 of frame 2 and 9-14 of frame 5 "
         "overwritten, frame 3's stamp late past frame 4's",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 1, 0,
                      "0000000006401f00000027000000fa00001080000000000000008700000000000e00002000401f000000fa"
                      "000000000000100000000000000000000133");
             WriteHex(b, d, 2, 10, "000040000000");
             b.Shift(d, 3, 92);
             WriteHex(b, d, 5, 9, "002d000000fe");
         }},
        {"a header of a later frame written over frame 51, leading into frame 52's header, frame 53's "
         "time and lengths zeroed",
         [](const HeaderDamage& b, Damaged& d) {
             b.Forge(d, 51, 2, 56, 6);
             b.Fill(d, 53, 12, 0);
         }},
        {"frame 51's header written again 13 bytes into it, frame 53's time and lengths zeroed",
         [](const HeaderDamage& b, Damaged& d) {
             b.Forge(d, 51, 13, 51, 13);
             b.Fill(d, 53, 12, 0);
         }},
        // Frame 24 chains on both sides though the header in front of it no longer reads as one of the
        // stream: its lengths and stamp still lead onto frame 24, which no plan may lengthen over the
        // header behind it.
        {"frame 23's last header byte overwritten, frame 25's video length overwritten and its header "
         "written again right behind it, leading onto frame 26",
         [](const HeaderDamage& b, Damaged& d) {
             b.Set(d, 23, 15, 0xFF);
             for (size_t k = 4; k < 8; ++k)
                 b.Set(d, 25, k, 0x41);
             b.Forge(d, 25, QorFrameHeader::kSize, 25, 0);
         }},
        // The same at the end of a recording cut off, where nothing readable lies behind.
        {"the length of the frame before the last but one leading into it, the last header's time and "
         "length zeroed",
         [](const HeaderDamage& b, Damaged& d) {
             b.LeadIntoNext(d, 57);
             b.Fill(d, 59, 7, 0);
         }},
        {"the headers of the frame before the last but one and of the last overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.Fill(d, 57, QorFrameHeader::kSize, 0x41);
             b.Fill(d, 59, QorFrameHeader::kSize, 0x41);
         }},
        {"the length of the frame before the last but one leading into it, the last header overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.LeadIntoNext(d, 57);
             b.Fill(d, 59, QorFrameHeader::kSize, 0x41);
         }},
        {"the first frame's length leading to 9 bytes short of the end of the frames",
         [](const HeaderDamage& b, Damaged& d) { b.LeadOnto(d, 0, 59, b.At()[60] - b.At()[59] - 9); }},
        {"the first frame's length leading to 1 byte short of the end of the frames",
         [](const HeaderDamage& b, Damaged& d) { b.LeadOnto(d, 0, 59, b.At()[60] - b.At()[59] - 1); }},
        {"the first frame's length leading to 9 bytes short of the index",
         [](const HeaderDamage& b, Damaged& d) { b.LeadOnto(d, 0, 59, b.At()[60] - b.At()[59] - 9); }, true},
        // Against the index no frame's time stands behind the damage: the header's last time does.
        {"the last header and the start of its payload overwritten",
         [](const HeaderDamage& b, Damaged& d) { b.Fill(d, 59, QorFrameHeader::kSize + 6, 0x1E); }, true},
        {"the first header's stamp moved, its lengths, flags and resolution zeroed",
         [](const HeaderDamage& b, Damaged& d) {
             b.Set(d, 0, 0, 0x55);
             for (size_t k = 7; k < 15; ++k)
                 b.Set(d, 0, k, k == 13 ? 0x78 : 0);
         }},
        {"headers 12 and 16 overwritten, the frames between intact",
         [](const HeaderDamage& b, Damaged& d) {
             b.Fill(d, 12, QorFrameHeader::kSize, 0xE1);
             b.Fill(d, 16, QorFrameHeader::kSize, 0x93);
         }, true},
        {"the first header overwritten, the second one's stamp 184 ms early",
         [](const HeaderDamage& b, Damaged& d) {
             b.Fill(d, 0, 15, 0xFF);
             b.Shift(d, 1, -184);
         }, true},
        {"the first frame's stamp zeroed, the second one's 184 ms early",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 0, -90000);
             b.Shift(d, 1, -184);
         }},
        // Two damaged steps among the first three: the pace comes from the frames behind.
        {"the first frame's stamp zeroed, the second one's 184 ms early, header 4 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 0, -90000);
             b.Shift(d, 1, -184);
             b.Fill(d, 4, QorFrameHeader::kSize, 0xC3);
         }, true},
        {"the first frame stamped as the second",
         [](const HeaderDamage& b, Damaged& d) { b.StampAs(d, 0, 1); }},
        // The first frame's own stamp is all that tells how many frames its bytes hold: a stamp a few
        // frames early is one damaged field, not frames hidden behind it.
        {"the first frame's stamp 104 ms early, its length leading 314 bytes into it",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 0, -104);
             b.LeadOnto(d, 0, 0, 314);
         }, true},
        {"the first frame's stamp 20 ms early, its video length zeroed",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 0, -20);
             for (size_t k = 4; k < 8; ++k)
                 b.Set(d, 0, k, 0);
         }},
        // A remade header's stamp lies between the frames beside it: one equal to the next frame's
        // would move every stamp behind it.
        {"header 55 stamped as frame 56, its video length overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.StampAs(d, 55, 56);
             for (size_t k = 4; k < 8; ++k)
                 b.Set(d, 55, k, 0xFF);
         }, true},
        {"header 4 overwritten, frame 5's stamp 167 ms late",
         [](const HeaderDamage& b, Damaged& d) {
             b.Fill(d, 4, QorFrameHeader::kSize, 0xD9);
             b.Shift(d, 5, 167);
         }, true},
        {"the first header written again inside its own payload, the second header overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             for (size_t k = 0; k < QorFrameHeader::kSize; ++k)
                 b.Set(d, 0, b.At()[1] - b.At()[0] - 54 + k, b.Byte(0, k));
             b.Fill(d, 1, QorFrameHeader::kSize, 0xA6);
         }, true},
        {"the first header zeroed, written again 5 bytes into key frame 10",
         [](const HeaderDamage& b, Damaged& d) {
             for (size_t k = 0; k < QorFrameHeader::kSize; ++k) {
                 b.Set(d, 10, 5 + k, b.Byte(0, k));
                 b.Set(d, 0, k, 0);
             }
         }, true},
        // Lengths that lead over the frames behind to where they end, no key frame among them: the
        // frames still lead to the index and the index is as it was.
        {"frame 50's length leading exactly onto the index",
         [](const HeaderDamage& b, Damaged& d) { b.LeadOnto(d, 50, 59, b.At()[60] - b.At()[59]); }, true},
        // The same behind two frames stamped near 0, header 20 overwritten: the index reads, in version
        // 32, as a header stamped 32 ms, onto which the frame would step on.
        {"frames 49 and 50 stamped 0, frame 50's length leading exactly onto the index, header 20 "
         "overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.LeadOnto(d, 50, 59, b.At()[60] - b.At()[59]);
             for (const size_t frame : {size_t{49}, size_t{50}})
                 b.Shift(d, frame, -static_cast<int32_t>(90000 + 40 * frame));
             b.Fill(d, 20, QorFrameHeader::kSize, 0x41);
         }, true},
        // Where the file header no longer says where the index lies, the index, stamped 32 ms as a
        // version-32 header, follows a header stamped near 0 as the next frame would.
        {"the file header's index offset overwritten, frame 0's header written again 9 bytes into it, "
         "stamped 4 ms, its length leading exactly onto the index",
         [](const HeaderDamage& b, Damaged& d) {
             HeaderDamage::SetFileWord(d, 84, 0x3F3F3F3F);
             b.Forge(d, 0, 9, 0, b.At()[60] - b.At()[1]);
             b.StampInto(d, 0, 9, 4);
         }, true},
        // The same, frame 0's header overwritten with a length of 16 MiB and, 13 bytes in, a header of
        // zeros whose audio length (in version 32) leads 4 bytes into the index: a frame alone that
        // leads to where frames may end, so that the walk decides every frame behind it in one stretch.
        // The frames there that chain on both sides tell the layout, not the one frame the other
        // layout reads in the overwritten bytes. The headers those bytes read as a byte or a few in
        // lead onto each other.
        {"the file header's index offset zeroed, frame 0's header overwritten, a header 13 bytes into "
         "it leading 4 bytes into the index",
         [](const HeaderDamage& b, Damaged& d) {
             HeaderIntoTheIndex(b, d, {0x41, 0x41, 0x41, 0x41, 0x04, 0, 0, 0x01, 0, 0, 0, 0, 0});
         }, true, true},
        // The same with frame 0's opening zeroed: the walk takes the header 13 bytes in for a frame,
        // then takes it back where nothing follows it. The index lies inside the bytes it took back,
        // and the stretch mended ends there: the last frame, leading onto it, is kept.
        {"the file header's index offset zeroed, frame 0's opening zeroed, a header 13 bytes into it "
         "leading 4 bytes into the index",
         [](const HeaderDamage& b, Damaged& d) { HeaderIntoTheIndex(b, d, {}); }, true, true},
        // Frame 0 from 136 bytes in, and frame 1's header, overwritten with a run of small frames of
        // version 16 that chain, 4 ms apart. In version 32 the walk mends more frames out of those
        // bytes than the look at the layout walks, while the other layout walks the run as frames
        // that chain: the look goes on to the frames behind, which tell the layout.
        {"frame 0 from 136 bytes in and frame 1's header overwritten with a run of twelve small "
         "version 16 frames",
         [](const HeaderDamage& b, Damaged& d) {
             size_t at = 136;
             for (uint32_t i = 0; i < 12; ++i) {
                 const FramePlan plan{.timestamp = 4 * i, .video = 4};
                 for (const uint8_t byte : MakeFrame(16, plan))
                     b.Set(d, 0, at++, byte);
             }
         }, true, true},
        // A finished file header whose index offset was overwritten to point into the first frame,
        // where the bytes read as the head of an index with no entries, the first header overwritten:
        // the frames behind chain on to the end of the file all the same.
        {"the file header's index offset pointing at an empty index head in the first frame",
         [](const HeaderDamage& b, Damaged& d) {
             HeaderDamage::SetFileWord(d, 84, static_cast<uint32_t>(b.At()[0] + 127));
             b.Fill(d, 0, QorFrameHeader::kSize, 0x41);
             for (size_t k = 0; k < QorKeyFrameIndexHead::kSize; ++k)
                 b.Set(d, 0, 127 + k, k == 0 ? 32 : 0);
         }, true},
        // A file header whose magic was overwritten reads as one behind a preamble where its date
        // holds the magic: written there, it would land over the first frame.
        {"the file header's magic overwritten, its date reading as a magic",
         [](const HeaderDamage&, Damaged& d) {
             HeaderDamage::SetFileWord(d, 0, 0x4195);
             HeaderDamage::SetFileWord(d, QorFileHeader::kPreambleSize, QorFileHeader::kMagic);
         }},
        {"the file header's magic overwritten, a whole header behind a preamble over its first bytes",
         [](const HeaderDamage&, Damaged& d) {
             const size_t at = QorFileHeader::kPreambleSize;
             HeaderDamage::SetFileWord(d, 0, 0x4195);
             HeaderDamage::SetFileWord(d, at, QorFileHeader::kMagic);
             HeaderDamage::SetFileWord(d, at + 4, recfile::GetU32(d.file.data() + 4));
             HeaderDamage::SetFileWord(d, at + 80, static_cast<uint32_t>(at + QorFileHeader::kSize));
         }},
        // In a recording cut off, the frames it leads over reach neither the end of the frames nor a
        // frame behind it: three of them in a row are frames all the same.
        {"frame 50's length leading exactly to the end of the frames, headers 56 and 59 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.LeadOnto(d, 50, 59, b.At()[60] - b.At()[59]);
             b.Fill(d, 56, QorFrameHeader::kSize, 0x41);
             b.Fill(d, 59, QorFrameHeader::kSize, 0x41);
         }},
        // Frame 11 leads exactly onto the bytes written over header 12, the stamp of the frame in front
        // of it out of step. The copy of header 12 further in runs into frame 13 and leads nowhere: it
        // starts no frame of its own, and frame 11's lengths are not the damaged ones. Header 14 takes
        // the stretch mended past frame 13.
        {"key frame 10's stamp moved, header 12 overwritten and written again 24 bytes into it, header "
         "14 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 10, 1 << 28);
             b.Fill(d, 12, 24, 0x41);
             b.Forge(d, 12, 24, 12, 24);
             b.Fill(d, 14, QorFrameHeader::kSize, 0x41);
         }},
        // A copy of header 54 three bytes into frame 51, its lengths leading into that frame's own
        // payload, bears frame 54's time: it leaves no time for a frame remade behind it over frames
        // 51 to 53, and frame 50's lengths are not the damaged ones.
        {"header 51 overwritten, header 54 written again three bytes into it leading into its payload, "
         "header 53 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.Fill(d, 51, 3, 0x41);
             for (size_t k = 0; k < QorFrameHeader::kSize; ++k)
                 b.Set(d, 51, 3 + k, b.Byte(54, k));
             // Its lengths lead 150 bytes on from it.
             const size_t others = b.At()[55] - b.At()[54] - QorFrameHeader::kSize -
                                   recfile::GetU32(d.file.data() + b.At()[54] + 4);
             const size_t video = 150 - QorFrameHeader::kSize - others;
             for (size_t k = 0; k < 4; ++k)
                 b.Set(d, 51, 3 + 4 + k, static_cast<uint8_t>(video >> (8 * k)));
             for (size_t k = 0; k < QorFrameHeader::kSize; ++k)
                 b.Set(d, 53, k, k < 10 ? 0 : 0xFF);
         }},
        // Frame 4 stands whole between a frame whose stamp lies past its own and a header overwritten
        // in its lengths and more: its lengths lead exactly onto that header and are no damaged ones
        // to lead over it.
        {"frame 3's stamp 92 ms late, bytes 9-14 of frame 5 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 3, 92);
             WriteHex(b, d, 5, 9, "002d000000fe");
         }},
        // Frame 1 stands whole between two damaged headers, with nothing whole in front of it. Frame
        // 3's late stamp says a frame or more lies between frame 1 and it, as the stamp of header 2
        // does on its own: the same frames, counted once, leave frame 1 its lengths, and the bytes of
        // frame 2 are remade as one frame, not frames 0 to 2.
        {"header 0 overwritten, frame 2's length leading 60 bytes into frame 3, frame 3's stamp 92 ms "
         "late, bytes 9-14 of frame 5 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.Fill(d, 0, QorFrameHeader::kSize, 0x41);
             b.LeadOnto(d, 2, 3, 60);
             b.Shift(d, 3, 92);
             WriteHex(b, d, 5, 9, "002d000000fe");
         }},
        // The same with header 2's stamp far off: no stamp of a frame remade over frame 2 alone steps
        // on from frame 1. The frames frame 3's late stamp says lie behind frame 1 are hidden by a
        // frame remade from the start of the data over frame 1 as much as by one remade over frame 2
        // alone, and frame 1 keeps its lengths.
        {"header 0 overwritten, frame 2's stamp 65536 ms early and its length leading 24 bytes into "
         "frame 3, frame 3's stamp 92 ms late, bytes 9-14 of frame 5 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.Fill(d, 0, QorFrameHeader::kSize, 0x41);
             b.Shift(d, 2, -65536);
             b.LeadOnto(d, 2, 3, 24);
             b.Shift(d, 3, 92);
             WriteHex(b, d, 5, 9, "002d000000fe");
         }},
        // Frame 7's stream fields zeroed, its key bit set and its audio length cut: its lengths now
        // lead 4 bytes short of frame 8, onto bytes of zeros like its own fields. Fields of zeros tell
        // nothing of a stream, and frame 8 is not written into.
        {"bytes 9-14 of frame 7 overwritten with zeros and a key bit",
         [](const HeaderDamage& b, Damaged& d) { WriteHex(b, d, 7, 9, "000000010000"); }},
        // Frame 29 leads exactly onto the zeros written over header 30; a copy of header 30 fourteen
        // bytes in runs as far into frame 31, stamped late as jitter may leave it. Frame 29's lengths
        // are not the damaged ones leading onto the copy: the bytes they would take in are the zeros.
        {"header 30 zeroed and written again 14 bytes into it, frame 31 stamped 20 ms late",
         [](const HeaderDamage& b, Damaged& d) {
             b.Fill(d, 30, 14, 0);
             b.Forge(d, 30, 14, 30, 14);
             b.Shift(d, 31, 20);
         }},
        // Frame 11 stands whole between a frame whose stamp lies far off and header 12 overwritten:
        // twelve bytes rich in zeros, then a header of the stream stamped between frames 11 and 13
        // whose lengths lead 20 bytes short of frame 13. Frame 11's lengths lead exactly onto the
        // zeros and are no damaged ones to lead onto that header, the stamp in front out of step or
        // not: the bytes they would take in, whole or as a frame remade over it, are the zeros.
        {"frame 10's stamp far off, bytes 0-27 of frame 12 overwritten with zeros and a header "
         "leading 20 bytes short of frame 13",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 10, 1 << 28);
             WriteHex(b, d, 12, 0, "011d1e010720000000600000706101002c010000000000000f100300");
         }, true},
        // Frame 15 stands whole between a frame whose stamp lies 55 ms late, past its own, and header
        // 16 overwritten with the opening of its payload. The frame behind steps on from frame 15's
        // stamp: frame 14's is the damaged one, and frame 15's lengths, leading exactly onto the bytes
        // written, are no damaged ones to lead over frame 16.
        {"frame 14's stamp 55 ms late, bytes 0-40 of frame 16 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 14, 55);
             WriteHex(b, d, 16, 0, "0000e8050000ff00000040000000001f000000fa00000000000704000600010007002400097a0a0000");
         }, true},
        // Header 18 overwritten with a header of the stream stamped 260 ms before its own, 220 ms before
        // frame 17's, whose lengths lead short into its payload. A stamp in front lies past a header's
        // own by a little where it is the one late; by more than a pace, the header is the damaged one.
        {"header 18 overwritten with one stamped 220 ms before frame 17's, leading short",
         [](const HeaderDamage& b, Damaged& d) { WriteHex(b, d, 18, 0, "5c610100370000002a00030002100300"); }},
        // Frame 8 is lost into a frame remade over both: frames behind it lie a step off where their
        // place among the frames taken puts them, and still tell key frame 10's stamp.
        {"headers 7 and 8 overwritten, key frame 10's stamp zeroed",
         [](const HeaderDamage& b, Damaged& d) {
             b.Fill(d, 7, QorFrameHeader::kSize, 0x41);
             b.Fill(d, 8, QorFrameHeader::kSize, 0x41);
             b.Shift(d, 10, -static_cast<int32_t>(90000 + 40 * 10));
         }, true},
        // Frame 8's last 42 bytes and frame 9's first 102 zeroed, and over them headers of the older
        // layout that chain among themselves: one 30 bytes into frame 9 leads exactly onto one 86
        // bytes in, 4 ms on, whose audio length leads over frames 10 to 14 to 8 bytes short of frame
        // 15, onto bytes that read as a header with a damaged stamp. A header that leads over frames
        // that chain on both sides is not one that does: no plan keeps it over them.
        {"frames 8 and 9 zeroed around header 9, a header 86 bytes into frame 9 leading over frames "
         "10 to 14 to 8 bytes short of frame 15",
         [](const HeaderDamage& b, Damaged& d) {
             const size_t eight = b.At()[9] - b.At()[8];
             for (size_t k = eight - 42; k < eight; ++k)
                 b.Set(d, 8, k, 0);
             for (size_t k = 0; k < 102; ++k)
                 b.Set(d, 9, k, 0);
             WriteHex(b, d, 8, eight - 30, "00000000100000000000000400000000");
             b.Set(d, 9, 1, 0x21);
             WriteHex(b, d, 9, 30, "00000000280000000000000000000000");
             WriteHex(b, d, 9, 86, "00000000000000000400000000000000");
             const size_t audio = b.At()[15] - 8 - (b.At()[9] + 86) - QorFrameHeader::kSize;
             b.Set(d, 9, 86 + 12, static_cast<uint8_t>(audio));
             b.Set(d, 9, 86 + 13, static_cast<uint8_t>(audio >> 8));
         }, false, true},
        // Frame 4's first 219 bytes overwritten with bytes rich in zeros that read as headers leading
        // onto each other, the last of them 175 bytes in and leading over frames 5 to 11 onto a header
        // written 5 bytes into frame 12. The walk takes that run as frames that lead on, none of them
        // remade: lengths a plan keeps as the file holds them lose the frames they lead over just as a
        // header written over them would.
        {"frame 4's opening overwritten with headers whose last leads over frames 5 to 11 into header 12",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 12, 0,
                      "011d1e00012000000004000000000000000000000080000000905f0100aa000000000000000000");
             WriteHex(b, d, 4, 0,
                      "f6000000000045230000002000000000000000000000000000000000000000ff057e000000000000"
                      "04000000000000000000000000330000000000000000000000000000000000800000000000000000"
                      "00000100000000000000000000000000000000000400000000000000000000003300000000000000"
                      "000000000000000000000000000000000000ff000000000000000000014d000000000000000003fe"
                      "fefefefefefefefe140000000000003b000000a40a00000000000000000000000000000000000000"
                      "00000000000000000000000000000000000000");
             WriteHex(b, d, 0, 0,
                      "000000905f0100aa000000000000000000000000004080000000905f0100aa0e00002004000600"
                      "01000700000000000000000000000000000000000000000000000000000000000028000000000040");
         }, true, true},
        // Bytes written over frame 8's end and frame 9's opening read as headers that lead onto each
        // other, the last of them over frames 10 to 14 to 8 bytes short of frame 15. Header 12 was hit,
        // which splits the frames inside into runs of two and one: each too short to count alone, together
        // they are frames those lengths lead over.
        {"frame 9's opening overwritten with headers whose last leads over frames 10 to 14, header 12 hit",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 8, 261,
                      "ff00006457c0c7ff7f00000000972b0000000009000000f700db2623797978770000000000000000"
                      "100000000000000400000000100049000000001c0100000000000000000000f71000000000000004"
                      "0000f703000000000000000200000000000000210000000028000000030000000000000010000000"
                      "000000000000002100000000280000000300000000000000100000000000002400ad000000000000"
                      "0010000000003f000000000000000600000000000000000000000000000000000400000004080000"
                      "0000000001ff00000000000006000000ffffff295510fefff702ff60000000000001000000000000"
                      "00000000000001ff00000000000004");
             WriteHex(b, d, 12, 0, "01ffff0000");
         }, false, true},
        // Bytes over the end of frame 58, frame 59 and the index read as short frames with stamps of
        // their own. Which of them the repair takes is a guess, but the headers it remakes there are
        // read as the file then holds them: a repair of the file repaired takes the same.
        {"the last frames and the index overwritten with bytes that read as short frames",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 0, 0, "000000ffffff");
             WriteHex(b, d, 47, 4181,
                      "ffffffffffffffffffffffffffffffff0041000001ff7effa85a2e63000003000000000000000000"
                      "0000040000003f0000000000000000000100000000000006000000ffffff2f5510ffffffffffffff"
                      "ffffffffffffffffffff0041000001ff7effa85a2e63000003000000000000000000000004000081"
                      "ffffff040000000400000000000000000000000000000e0000000000000000000000000b00000000"
                      "fe00000f00000000000000000000000200000000c60000008100ffffff0400000004000000000000"
                      "00000000000000000e0000000000000000000000000b00000000fe00000f00000000000000000000"
                      "000200000000c60000000000000000");
         }, true, true},
        // Frame 54's last bytes and the first nine of header 55 overwritten, its video length zeroed:
        // its audio length leads into its own payload, where the repair may remake a frame of bytes that
        // hold no header. Headers 0 and 1 overwritten move the repaired first time a frame on, so that
        // the seek into the last group looks past the time of that remade frame: it must not be a key
        // frame for the bytes that stood where its key flag would be.
        {"header 55's lengths zeroed, the bytes in front overwritten, headers 0 and 1 as well",
         [](const HeaderDamage& b, Damaged& d) {
             b.Fill(d, 0, 67, 0x43);
             WriteHex(b, d, 1, 0, "007f7f7f7f7f03002800000102230000");
             WriteHex(b, d, 54, 303,
                      "4381900001e0ffffffffffffffffffffffff09ffffff50ffffffffffffffffffffffffffffffffff"
                      "000000000000000000000000000000000000000000000000000000");
         }, true},
        // Bytes over frame 9's end and header 10 that hold, six bytes in front of header 10, a header
        // stamped as frame 12 whose lengths lead seven bytes short of frame 11; header 12 overwritten.
        // Frame 11 is whole: the frame remade from the end of those lengths over frames 11 and 12 would
        // be twice as large as any frame walked.
        {"a header stamped as frame 12 over frame 9's end, leading short of frame 11, header 12 overwritten",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 9, 319,
                      "0000000080000000000037905f0100aa0e00002004000600950100073f3f3f3f2000000070610100"
                      "2c0100002a0003000210030060000000000000000000000080000000905f0100aa00270127011d1e"
                      "0001200a0000000600000040000000000e890000000080000000000037905f0100aa0e0000200400"
                      "06009501000700080009417a09417a0a00");
             WriteHex(b, d, 12, 0,
                      "011d1e00013f3f3f3f3f00000000000009103f3f3f3f3f3f3f3f3f3f3f3f3f3fc1bdffc45c5a00");
         }, true, true},
        // Header 1 overwritten, with a copy of it 39 bytes in whose lengths run past frame 2's start
        // into its payload and lead nowhere: a header copied over the bytes, no frame inside the frame
        // remade over them. Frame 0 in front is whole and comes back as it stands.
        {"header 1 overwritten with a copy of it 39 bytes in, leading into frame 2's payload",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 1, 0,
                      "0000000000000000ff0000000000005fff0000000000000000000000c700000000002500000000b8"
                      "5f01002d01000029000100021003001058595a5b5c5d5e");
         }, true, true},
        // Header 4's video length and the low byte of its stamp zeroed: it reads 8 ms before frame 3 in
        // front, which steps on from frame 2 at the pace. The stamp in front is no late one, so header 4's
        // own stamp does not stand for its time; its frame comes back whole with its payload.
        {"header 4's video length and the low byte of its stamp zeroed, stamped before frame 3",
         [](const HeaderDamage& b, Damaged& d) { WriteHex(b, d, 4, 0, "000000002100000000"); }},
        // Frame 0's video length zeroed and the low byte of its stamp hit: it reads as a key frame with
        // no picture, stamped two steps and a little more before frame 1. That is no frame kept with
        // a frame remade of its payload behind it: frame 0 comes back whole with its payload.
        {"frame 0's video length zeroed and its stamp hit",
         [](const HeaderDamage& b, Damaged& d) { WriteHex(b, d, 0, 0, "00000000000000005d"); }},
        // Bytes over headers 1, 4, 7, 10 and 12. Frame 0's header is whole and stands at the start of
        // the data, where no frame in front vouches for its stamp; its lengths lead onto bytes written
        // over. It is kept whole, not remade with the frames behind it.
        {"bytes over headers 1, 4, 7, 10 and 12 behind a whole frame 0",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 1, 0,
                      "0001000210030098999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8");
             WriteHex(b, d, 4, 0, "0000000000000f");
             WriteHex(b, d, 7, 0, "00097a0a000600ff");
             WriteHex(b, d, 10, 0, "00000000");
             WriteHex(b, d, 12, 0,
                      "011d1e01072000000060000000000000000000000080000000905f0100aa000040800000005f90");
         }, true, true},
        // Frame 0's stamp hit to lie past frame 2's, header 1's stamp and video length hit, and header 3
        // with the opening of its payload overwritten: frame 2, whole between them, stamped before
        // frame 0 but a step on to frame 4 behind, is no part of a frame remade over frames 1 to 3.
        // Four zero bytes from byte 10 of header 2: in the device layout its last lengths and the
        // stream's fields in byte 13. Its lengths then lead 4 bytes short of frame 3, onto bytes that
        // read as a header with the same fields but lead nowhere: no frame chains there, and frame 3
        // is not written into.
        {"four zero bytes from byte 10 of header 2",
         [](const HeaderDamage& b, Damaged& d) { WriteHex(b, d, 2, 10, "00000000"); }},
        // Four zero bytes from byte 5 of key frame 10's header: its lengths now lead short into its
        // own payload, and in the older layout the low byte of its stamp reads zero, 8 ms behind frame
        // 9. Frame 9 leads exactly onto it and frame 11, whole, lies two steps behind frame 9: time for
        // frame 10 alone. It comes back whole with its payload, not cut to its damaged lengths.
        {"four zero bytes from byte 5 of key frame 10's header",
         [](const HeaderDamage& b, Damaged& d) { WriteHex(b, d, 10, 5, "00000000"); }},
        {"frame 0's stamp past frame 2's, headers 1 and 3 hit",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 0, 0, "f7");
             WriteHex(b, d, 1, 0, "000000000000ef");
             WriteHex(b, d, 3, 0,
                      "0000007d7b4646468a8a8a8a8a8a8a4646464646464646464646464646464646464646464646464601"
                      "222f01000000020000fd000025000025011e1d5d5d28282828282828282828282828282828282828"
                      "2828282828282828072828282828282828282828282828000000002e0010000000003f0000000000"
                      "282828282828");
         }, true, true},
        // Frame 1's stamp 184 ms early, and zero bytes over its last bytes and header 2's lengths and
        // stamp: frame 0, whole, steps on to frame 3 behind with the two frames between; frame 1's stamp
        // is the damaged one and counts no frames hidden in the bytes behind it. Frame 0 stays as it is.
        {"frame 1's stamp 184 ms early, zero bytes over its end and header 2's opening",
         [](const HeaderDamage& b, Damaged& d) {
             b.Shift(d, 1, -184);
             WriteHex(b, d, 1, 348, "0000000000000000000000000000000000000000");
         }},
        // Header 1 hit in its stamp and audio length, frame 2's stamp late: frame 0's lengths would need
        // two bytes changed to lead over frame 1, and stand as written.
        {"header 1's stamp and audio length overwritten, frame 2's stamp late, in a finished recording",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 1, 11, "644b462cd3d57b6c51fe043c");
             b.Set(d, 2, 8, 0xFF);
         }, true},
        // Headers 1 and 5 overwritten and frame 2 stamped 20 ms late: the frames in front of header 5
        // step too seldom to learn the pace from. Frame 0, whole at the start of the data, is stamped
        // two steps and a half before frame 2, and its lengths lead short of frame 2 by a frame: stamp
        // and lengths agree that a frame lies between. Frame 0 is kept as it stands, not run on over
        // the bytes behind it.
        {"headers 1 and 5 overwritten, frame 2 stamped late, behind a whole frame 0",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 1, 0, "1442e0984cf3b27beac5c0714a57df9e");
             b.Shift(d, 2, 20);
             WriteHex(b, d, 5, 0, "1442e0984cf3b27beac5c0714a57df9e");
         }},
        // Header 1's stamp and lengths overwritten, and in the device layout header 2's audio length
        // and first extra block zeroed with the low byte of its stamp, which then lies before frame
        // 0's. The frame remade over frame 1 is stamped a step on from frame 0, not halfway to the
        // stamp behind it, out of order with both: frame 0, whole, keeps its stamp as written.
        {"header 1's stamp and lengths overwritten, header 2's lengths and stamp zeroed in part",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 2, 7, "00000000");
             WriteHex(b, d, 1, 2, "4bd8293f78a351d6");
             WriteHex(b, d, 2, 0, "00");
         }, false, true},
        // Header 58 overwritten from its lengths on with bytes that read, three bytes in, as a header
        // stamped a step behind frame 57 that leads onto another stamped 4 ms behind it, which leads
        // onto payload. Frame 57's lengths lead exactly onto header 58, whose fixed fields stand: frame
        // 57 chains on both sides and is not written into.
        {"header 58 overwritten with two copies of a header a few ms apart, leading onto payload",
         [](const HeaderDamage& b, Damaged& d) {
             WriteHex(b, d, 58, 4,
                      "0000006e000000a068010000000000000000000000000000000000000000000000000000000000000000"
                      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                      "0000006e000000a468010000000000");
         }, false, true},
    };
    for (const uint32_t version : {32u, 16u}) {
        const HeaderDamage cut(version, 60, 10, 300, 40);
        const HeaderDamage finished(version, 60, 10, 300, 40, true);
        for (const Case& c : cases) {
            const HeaderDamage& base = c.finished ? finished : cut;
            Damaged d = base.Start();
            c.damage(base, d);
            EXPECT_EQ(base.Check(d, !c.asFuzzed || !base.Forged(d)), "") << c.name << ", v" << version;
        }
    }
}

// Bytes rich in zeros written over a header of the older layout, whose first word and last byte then
// read as a header's: checked as the damage fuzzer checks, where such bytes may make which bytes
// belong to which frame a guess.
TEST(HeaderDamage, ZeroRichBytesOverAHeaderKeepTheFrameInFront) {
    struct Case {
        const char* name;
        size_t frame, at;  // where the bytes are written
        const char* bytes; // in hex
    };
    const Case cases[] = {
        // Frame 57 leads onto them exactly: it chains on both sides and its lengths are not taken
        // for damaged ones.
        {"a header whose stamp and lengths are neither next in time nor zeroed", 58, 0,
         "000000000100000001003100ff310000ff31000000000100000000ff31"},
        // Read a byte in, they pass for two frames stamped 0: no run starts inside the header's
        // length behind frame 57.
        {"bytes that pass for a run of frames a byte behind frame 57", 58, 0,
         "00000000000100000000000000000000002300000000000000000000000000a10000"},
        // A first walk remakes frame 0 short, stamped a step before the header of frame 1, which then
        // chains on both sides; the walk made again around it keeps frame 0 whole with its own stamp,
        // and a second repair would remake both.
        {"the end of frame 0 and the start of frame 1 overwritten, header 1 stamped 0", 0, 278,
         "00000000000000002300000000000000000000eefde02dff7f0000007a0000000000000000000000eefde02dffff7efd"
         "3050f3c6000000140100000600000000030000000000000100000000000000000000080000000000000000000000"
         "000000000000000000000000000000000000000000400000"},
        // Frame 8 chains on both sides and is kept; bytes near its end read as two frames stamped 0
        // and 4 that chain with each other, the second reaching over header 9. They are bytes of frame
        // 8's payload, not a frame the remade header 9 may not be written into.
        {"the end of frame 8 and header 9 overwritten, with frames stamped near 0 over frame 8's end", 8, 261,
         "ff00000000002b000000000000db26230000000000000000000000001000000000000004000000040000000000000000"
         "210001000000000000030000000000000010000000000000040000000000000000001000000000000004000000040000"
         "0000000000000000000000ff000000000000000000000000000000000400000000000000000000000300000080000000"
         "00000000002d000000000000230000000000000000000000000000000100000000000000000000010004000000000000"
         "00000001000000ff000000002e0100070008ffff000000002b00100000000077000000000001000e40ffffff00003195"
         "410000003400007a29000000000000"},
        // The same frames near 0, the second reaching 10 bytes over header 9, where the first walk
        // keeps frame 8 as it stands in the stretch it mends, unpinned: still bytes of its payload.
        {"the end of frame 8 and the start of frame 9 overwritten, a frame stamped 4 over frame 8's end", 8, 261,
         "ff00000000007f80005b000000000000000000000000262300ffff7efd9c3a9c0e0000000000000000230000000000"
         "000000000000000000000000000000002b000000000000db2623000000000000000000000000100000000000000400"
         "000004000000000000000000ff00000000000000000000000000000000040000000000ffffffffffffff2b00000000"
         "0100000026ff000000002e0100000000000000005d0000f8000000000000002b00000000000000000000000000000000"
         "0000baba0181900000e06100009a61000000010061000061000000"},
        // Frame 57 leads onto them exactly; seven bytes in they read as a header stamped a step behind
        // it whose lengths lead into frame 58's payload and onto nothing. Frame 57's lengths are not
        // taken for damaged ones to lead onto that header.
        {"a header stamped a step behind frame 57 seven bytes into the bytes over header 58", 58, 0,
         "00007900000000000000006e000000a0680100000000002300ff9bfc0000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000ff00000000000000"},
        // Nine bytes in, they read as a frame stamped 0 that leads onto one stamped 4, whose lengths
        // lead four bytes into header 59, where the bytes read as a header stamped 42: it chains on
        // both sides as the file holds it. A walk that ends the frames there writes the index over
        // those bytes, and the stamp of that frame is not held as written on their account: a second
        // repair, which finds the index behind it, would remake it.
        {"bytes over header 58 that read as frames stamped 0 and 4, the second leading into header 59", 58, 0,
         "0000003100000000ff0000000000000000000000003d0000000000000000000000000000000000000000000000000000"
         "000000000010410000002300000000000000000000000000000000000000000000000000000000000000040000000400"
         "000001010000"},
        // Header 58 keeps the stream's fixed fields, with a length of 2 that leads onto bytes the
        // damage zeroed and a stamp near no frame; the frame behind, the last, is whole and leads
        // exactly to the cut end. The stretch may be mended into one frame too many in front of it:
        // the stamps remade go between frame 57 and the last frame, whose own stamp stays as written.
        {"zero-rich bytes over header 58 whose length of 2 leads onto zeros, in front of the last frame", 58, 0,
         "0000000002000000000000060000000000db716f72000000000000000000000000000000230000000000000040000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000007e00000000000000000000000000000000000000000000000000005400"
         "000000000000000000000000000000ff0000000000000000000000"},
        // Three bytes in, they hold a copy of the header frame 58 had, stamped a step behind frame 57,
        // whose lengths lead onto a second copy stamped alike: frame 57's lengths, which lead onto the
        // bytes exactly, are not taken for damaged ones to lead a few bytes off onto the copy.
        {"copies of header 58 three bytes into the bytes over it, the second stamped as the first", 58, 0,
         "000000000000006e000000a06801000000000023000000000000000000000000000000000000f7ff0000000000000000"
         "000000000000000000000000f7ff000000000000000000000000000000ffff5f4000013ab80000000000000000070000"
         "00000000000000000000ff00ff000000000000000000000000003a0000db000000000000006e000000a0680100000000"
         "0023000000000000000000000000000000000000f7ff0000000000000000000000000000000000000000f7ff00000000"
         "0000000000000000000000ffff5f4000013ab80000000000000000"},
    };
    const HeaderDamage base(16, 60, 10, 300, 40);
    for (const Case& c : cases) {
        Damaged d = base.Start();
        WriteHex(base, d, c.frame, c.at, c.bytes);
        EXPECT_EQ(base.Check(d, !base.Forged(d)), "") << c.name;
    }
}

// A header and the opening of its payload overwritten with bytes that read as a coded payload does, on
// the simulator's recording: the small frames behind its key frames, whose neighbours are stamped far
// enough apart for a frame between them. The frame in front leads exactly onto the damage; one byte of
// its lengths might have been damaged to lead there, but its own stamp says a frame lies behind it, as
// its lengths do: it comes back as it stands, and the bytes behind it as a frame. Frames 6, 9 and 30
// have neighbours stamped less than a pace and a half apart, but further than any step the frames in
// front of them made: the stamps alone cannot tell one frame from two, and the lengths as they stand
// are not taken for damaged on that alone. Frame 51's neighbours are stamped as far apart as a frame's
// step jitters to, and the opening of its payload, which the damage ran on into, is no sign against a
// frame there.
TEST(HeaderDamage, PayloadLikeBytesOverAHeaderKeepTheFrameInFront) {
    const char* const bytes = "041c2306001c1c1c5d1c1c1d1c7a010000290001000210030058595a5b5c5d5e";
    for (const uint32_t version : {32u, 16u}) {
        for (const bool finished : {false, true}) {
            const HeaderDamage& base = SimRecording(version, finished);
            ASSERT_EQ(base.At().size(), kSimFrames + 1) << "the simulator encodes no H.264 here";
            for (const size_t frame : {6, 9, 30, 51, 76, 101, 151, 201}) {
                Damaged d = base.Start();
                WriteHex(base, d, frame, 0, bytes);
                EXPECT_EQ(base.Check(d), "") << "frame " << frame << ", v" << version
                                             << (finished ? ", finished" : ", cut");
            }
        }
    }
}

// The headers of the first frames of the simulator's recording hit, and one further on. Frame 0 comes
// back first with its own stamp: where it is whole it stays as it stands, and a frame remade over it
// from its header keeps that stamp, the frames it hides accounting for the step to the frame behind,
// however far off the pace its jittered stamps keep.
TEST(HeaderDamage, FirstFramesHeadersHitKeepFrameZeroAndItsStamp) {
    struct Case {
        const char* name;
        // stamp: where a header's stamp starts in the layout
        std::function<void(const HeaderDamage&, Damaged&, size_t stamp)> damage;
    };
    const Case cases[] = {
        {"frame 0 whole, headers 1-3 filled with 0xFF",
         [](const HeaderDamage& b, Damaged& d, size_t) {
             for (const size_t frame : {1, 2, 3})
                 b.Fill(d, frame, QorFrameHeader::kSize, 0xFF);
         }},
        {"frame 0's video length hit, headers 1 and 2 zeroed",
         [](const HeaderDamage& b, Damaged& d, size_t) {
             b.Xor(d, 0, 6, 0x5A);
             b.Xor(d, 0, 7, 0xA5);
             for (const size_t frame : {1, 2})
                 b.Fill(d, frame, QorFrameHeader::kSize, 0);
         }},
        // Frame 1's stamp hit to lie before frame 0's and the low bytes of frame 2's stamp zeroed: frame
        // 0's stamp, as written, lies where the frames behind put it, give or take their jitter. The
        // stamps between are the damaged ones; frame 0 stays as it is.
        {"frame 1's stamp before frame 0's, the low bytes of frame 2's stamp zeroed",
         [](const HeaderDamage& b, Damaged& d, size_t stamp) {
             b.Set(d, 1, stamp, 0xAB);
             for (size_t k = 0; k < 3; ++k)
                 b.Set(d, 2, stamp + k, 0);
         }},
        // In the short layout frame 0's stamp is hit to lie a millisecond past frame 1's, yet where the
        // steady frames put it, give or take their jitter: out of order with frame 1, it is remade.
        {"four bytes from byte 5 of header 0",
         [](const HeaderDamage& b, Damaged& d, size_t) { WriteHex(b, d, 0, 5, "f490f5ec"); }},
        // Header 1 and the opening of its payload filled with 0xFF, the high byte of the stamps of
        // frames 3 and 4 zeroed and the low bytes of frame 4's video length: frames 3 and 4 step on
        // from each other far from every frame around, and frame 2, whole, steps on from frame 0. Frame
        // 2's stamp is not the damaged one, and frame 0 is not run on over frame 1.
        {"header 1 filled with 0xFF, the high byte of stamps 3 and 4 zeroed",
         [](const HeaderDamage& b, Damaged& d, size_t stamp) {
             for (size_t k = 1; k <= 32; ++k)
                 b.Set(d, 1, k, 0xFF);
             b.Set(d, 3, stamp + 3, 0);
             b.Set(d, 4, stamp + 3, 0);
             b.Set(d, 4, 4, 0);
             b.Set(d, 4, 5, 0);
         }},
        // The low bytes of frame 2's stamp zeroed and frame 6's header hit from the high byte of its
        // video length on. Frame 5, whole, leads exactly onto the bytes written over header 6, and
        // frames 4 and 7 around them leave time for one frame by the pace alone. In the older layout
        // frame 5's lengths lie two bytes off what the bytes up to frame 7 ask, its audio length, zero
        // as in every frame, among them: they are whole all the same, and frame 5 is not written into.
        {"the low bytes of stamp 2 zeroed, header 6 hit from byte 7",
         [](const HeaderDamage& b, Damaged& d, size_t stamp) {
             b.Set(d, 2, stamp, 0);
             b.Set(d, 2, stamp + 1, 0);
             WriteHex(b, d, 6, 7, "ff7f6644eece91a1cfd1");
         }},
        // Further on, one bit of key frame 50's video length flipped leads it 1024 bytes short, onto a
        // run of equal bytes in its own picture. Lengths a byte off what the bytes up to frame 51 ask
        // are the damaged ones: frame 50 comes back whole, not cut short with a frame made of the rest.
        {"bit 2 of the second byte of key frame 50's video length flipped",
         [](const HeaderDamage& b, Damaged& d, size_t) { b.Xor(d, 50, 5, 0x04); }},
        // Frame 9's video length leads exactly onto header 11, whose stamp lies within two paces of
        // frame 9's, as the jitter leaves a step now and then: frame 10, whole, leads onto header 11
        // from inside it, and frame 9 is not run on over it.
        {"frame 9's video length leading onto header 11",
         [](const HeaderDamage& b, Damaged& d, size_t) { b.LeadOnto(d, 9, 11); }},
        // The low byte of frame 0's stamp zeroed, its step to frame 1 now five times the pace, and
        // header 9 written over with the start of its payload. Frames 8 and 10 lie 60 ms apart, two
        // quick steps of the jitter: the long step at the start, a stamp damaged, tells nothing of how
        // far one step jitters, and frame 9 comes back whole, frame 8 as it stands.
        {"the low byte of stamp 0 zeroed, header 9 and its payload's start written over",
         [](const HeaderDamage& b, Damaged& d, size_t stamp) {
             b.Set(d, 0, stamp, 0);
             WriteHex(b, d, 9, 0, "041c2306001c1c65659b9a9aa365656565656565656565656565656565656565");
         }},
    };
    for (const uint32_t version : {32u, 16u}) {
        for (const bool finished : {false, true}) {
            const HeaderDamage& base = SimRecording(version, finished);
            ASSERT_EQ(base.At().size(), kSimFrames + 1) << "the simulator encodes no H.264 here";
            for (const Case& c : cases) {
                Damaged d = base.Start();
                c.damage(base, d, version == 32 ? 0 : 8);
                EXPECT_EQ(base.Check(d), "") << c.name << ", v" << version << (finished ? ", finished" : ", cut");
            }
        }
    }
}

// Bytes written over the first frames that read as frames stamped near 0, stepping with each other,
// among frames stamped from 90 s: what the first repair keeps and remakes, a second one leaves as it
// is, and no frame that chains on both sides is written into.
TEST(HeaderDamage, StampsForgedAmongTheFirstFramesSettleInOneRepair) {
    struct Write {
        size_t frame, at;  // where the bytes are written
        const char* bytes; // in hex
    };
    struct Case {
        const char* name;
        uint32_t version;
        std::vector<Write> writes;
        bool finished = false; // else cut off by a kill
    };
    const Case cases[] = {
        // A first walk writes into a frame stamped 63 that chains on both sides with one stamped 0 in
        // front of it; kept as it stands, it would take the stamp 0 back among stamps of 90 s.
        {"bytes over the end of frame 0 and header 1 that read as frames stamped 0 and 63", 16,
         {{0, 261,
           "ff0000000000000300000000000000630000000000000000000004000000000000000000010000000000000000000000"
           "000400000000000101000000000000030010000000000010000000000000040000000400310000000000000001f7ff00"
           "0000000300000000000000102d00000000000000000000000000000000100000003f0000000000000006000000000001"
           "01000000000000030000000000000010390000000000000000000401007ffd28c1eaa000000004003100000000000000"
           "01f7ff000000000300000000000000102d000000000000003f0000000000000006000000002800000000000000000000"
           "0027011dfffffffffffffffffff7f7"}}},
        // The frame stamped 96 steps on into the next header only as the damage left it: the repair
        // remakes that header's stamp.
        {"bytes over the end of frame 0 and header 1 that read as frames stamped 0 and 96", 16,
         {{0, 261,
           "ff0000ff030000002b000000000000db26232800ffff7efd9c3a9c0e0000000000000000230000000000000000000000"
           "000000000000000000000000000000000400000000000000000001006305000060000000000000040000006000000000"
           "0000000000000000000000000000006f00000000002300000000000000000000000000000000"}}},
        // Frames 1-3 step on as written; bytes that read as five frames stamped from 99 ms, a step
        // apart, follow them: the stamps of frames 1-3 stand.
        {"header 0 and header 4 overwritten, a byte of frame 3 and the bytes behind read as frames "
         "stamped from 99 ms",
         32,
         {{0, 0,
           "0000000000000000000000289e9e8e9fa000b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7"
           "b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7"},
          {4, 0,
           "0000000000000000000004000000000000000000010000000000000300000000000000100000086001003f010000002c"
           "703e2a9cff7f000000000000000045200000002300000000000000c04bffff0000000000000000f0f0f0f0f0f0f0f0f0"
           "f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0000000000000000000"
           "000000000000000000f0f0f0f0f0f0f0f0f0f0f0f0f0f0f000000000ffff5b7effa85a2e630000000000000000000004"
           "000000000000000000010000000000000300000000000000100000"}}},
        // Bytes over frame 0 read as frames stamped 0 and 35 behind a first header remade a step
        // before the first of them: a step from a stamp the repair made is none, and their fields are
        // not taken for the stream's. Else bytes over frame 3 that read as a header of those fields,
        // its lengths leading to the end of the frames, would be taken for a last frame over frames
        // 4-59, which chain on both sides.
        {"bytes over frame 0 that read as frames stamped 0 and 35, a header over frame 3 leading to "
         "the end of the frames",
         32,
         {{0, 12,
           "0000041d0e040300000000000000000000000000000100000000000023000000000000001000000000000000000000"
           "0000000000000000000000000000000000000400000004006300000000"},
          {3, 15,
           "81ffffff00000000207a0a0006000000013d000000401f00fa00000000000000001000000000000072000100000e89"
           "0000000000339541000000346e010000000000009250000000000000010000"}}},
        // Frames 1-3 step on as written between headers written over frame 0 and from byte 3 of
        // frame 4, three on each side that chain and step with each other from 0 and from 120 ms:
        // the stamps of frames 1-3 stand, and frame 2, which chains on both sides, is not written into.
        {"header 0 and header 4 overwritten, with frames stamped from 0 and from 120 ms over them", 32,
         {{0, 0, "00000000100000000000000000110300"},
          {0, 32, "28000000100000000000000000100300"},
          {0, 64, "50000000160100000000000000100300"},
          {4, 0, "570000"},
          {4, 3, "78000000100000000000000000100300"},
          {4, 35, "a0000000100000000000000000100300"},
          {4, 67, "c8000000180100000000000000100300"}}},
        // In a finished file, bytes over frame 0 read as frames stamped 0 and 4 and as one stamped 11
        // days on, and bytes over the end of frame 2 and header 3 as a header leading to the index: the
        // first walk keeps little but those. The pace is not taken from steps of days between stamps
        // the damage wrote: at such a pace any header those bytes read as passes for a frame that
        // chains on both sides, the repair pins them one after another, and it gives up before it
        // reaches the frames behind header 3 that do.
        {"bytes over frame 0 that read as frames stamped 0, 4 and 11 days on, a header over frame 3 "
         "leading to the index",
         32,
         {{0, 4,
           "000000150000000000000100003cff000000000000001000000000000004000000040000000000000000010000000000"
           "0000030000000000000010000000000000040000000000fcff00001c1c3f000000003900000400000000000000000001"
           "0000000000000000000000000100000000000000000000000004000000000000000000010000000000002a0000000000"
           "00801000000000000004003b0000000000000001000000000000007e00000000000000000100"},
          {2, 357,
           "00eb50000000000000000000000100000000030028000001fedd0000000000030200000063ba00000000000000000000"
           "0000000001000000000000030000000000"}},
         true},
        // In a finished file, bytes over frame 0 read as frames stamped 0, 1 and 4 that chain with each
        // other: the walk learns a pace of a few ms from them and takes their fields for the stream's.
        // Bytes over frame 3 read as a header of those fields leading to the index over frames 4-59.
        // Those frames carry fields of their own, which agree with the headers they lead onto: frames
        // 5-58 chain on both sides all the same, and the repair keeps them where they are.
        {"bytes over frame 0 that read as frames stamped 0, 1 and 4, a header over frame 3 of their "
         "fields leading to the index",
         32,
         {{0, 0,
           "ff7cffa85a2e63000000000000000000000400000000000000000001000000000000000000000a000100000000000000"
           "000000000004000000002500000000010000000000000300000400000004000000000000000000000000003b00000000"
           "000000000100005a000000000000ef"},
          {3, 0,
           "000000000000000001000000ffffff81ffffff00000000207a0a0006000000013d000000401f000000fa000000000000"
           "100000000000fb00000900000e890000000000349541000000346e000000000000009250000000000000010000000000"
           "007e0000f600000000000000000000ffff5f4000013ab800000000000000"}},
         true},
        // In a finished file, bytes over frame 0 read as frames a few ms apart: the walk learns a pace
        // of about 20 ms from them before it meets two frames of the stream. Bytes over the end of
        // frame 2 read as a header leading to the index over frames 4-59, which step 40 ms apart, at
        // no pace the walk knows: they are frames all the same, and that header is no last frame. Else
        // the repair pins the headers the bytes over frame 0 read as, one after another, and gives up
        // before it reaches the frames behind that chain on both sides.
        {"bytes over frame 0 that read as frames a few ms apart, a header over the end of frame 2 "
         "leading to the index",
         32,
         {{0, 0,
           "ffff00ff150000000000000000000100003cff0000000000000000010000000000000300000000000000000000001100"
           "040000100000fcff00001c1c513f00000000390000040000000000000000000100000000000000000000000001000000"
           "00000000000000000004000000000000000000010000000000002a000000000000801000000000000004003b00007e00"
           "000001000000000000000000000000010000000000000000005d04001100040000000000"},
          {2, 305,
           "200000002300003200000000000000000000000000faff0063000000000008000036000000002e040000000000000000"
           "0000000900eb5000000000000000000000000001000003002800010000000000001300030200000063ba000000000000"
           "0000000000007a000100000000000003000000000000001000a8"}},
         true},
        // The first byte of frame 0's stamp zeroed, 144 ms early, and bytes over frame 3 that read as
        // seven frames stamped near 0 that step with each other once their stamps are spread between
        // them. Frames 1 and 2 step on as written, and frame 4 and those behind it step on from them:
        // the stamps in front are not remade from the run between, which those behind say otherwise
        // of, and frame 1, which chains on both sides, is not written into.
        {"frame 0's stamp 144 ms early, bytes over frame 3 that read as frames stamped near 0", 32,
         {{0, 0, "00"},
          {3, 4,
           "00001e000000000000000000000000000000000000000000000000000000000000000000000000000040000000010000"
           "000000000300000000000000630000000000000000000004000000000000000000010000000000000300000000000000"
           "00fd0010000000000000000001000000000000494900000000007e000000000077000000000000000000000000000000"
           "0000000000000000000000000000494900000000030000000000000010000000000000001b0000000000000000720000"
           "0000000000000000000000000000000000000000000000000000000000000006000100000000000000000000fc000000"
           "000000000000020000"}},
         true},
        // The first byte of frame 0's stamp zeroed, and bytes in frame 0's payload that read as a
        // header stamped 0 whose lengths lead over header 1 into frame 1, onto more such headers up to
        // frame 4. A walk that mends frame 0 short of it remakes frame 0's stamp from theirs; frame 1
        // still chains on both sides, stepping on from the stamp frame 0 holds, and is not written
        // into.
        {"frame 0's stamp 144 ms early, a header stamped 0 in its payload leading over header 1", 32,
         {{0, 0, "00"},
          {0, 297, "d500000000d500000000000000000000000003000000"},
          {2, 317,
           "00000000000000000000003f000000000000000000000000000000000001000000000000000000000000010000000000"
           "00000000000000040000000000000000000000"}},
         true},
        // In a finished file, bytes over frame 0 read as small headers stamped near 0 that lead onto
        // each other, the last of them with fields no frame of the recording carries and lengths that
        // lead over frames 1-44 onto bytes 8 short of header 45, which read as a header with those
        // fields. The frames it leads over carry the fields the walk learnt: it is no frame that chains
        // on both sides. Kept as one, frames 1-44 would pass for its payload, frame 10 would be lost
        // and the header remade 8 bytes short of header 45 would be written into frame 44.
        {"bytes over frame 0 that read as small headers stamped near 0, the last leading over frames "
         "1-44",
         32,
         {{0, 0,
           "1055ffff00ffffffffffff00000000000000000000000000000300000000000000001000000000000000000000000000"
           "236d00000000001e00001e1e0000000155ffaa5a2e63006d6df5f6f7f8fa000000000000100000000000200000000000"
           "000000000000000008000000000000000000000000000300000000000000103f000040000000000000000000006d0000"
           "0000001e00001e1e00feff0155ffa85a2e630000000002230000"}},
         true},
        // Bytes over frame 0 read as small frames stamped 0, 3 and 4 that lead onto each other and onto
        // another header. The frame stamped 4 steps on, as the file holds them, from the one stamped 3,
        // and that one from the one stamped 0; but the repair remakes the stamp 0 among stamps of 90 s.
        // Kept as written behind it, the frames stamped 3 and 4 would no longer step on in the file
        // repaired, and a second repair would remake them.
        {"bytes over frame 0 that read as frames stamped 0, 3 and 4, the stamp 0 remade", 16,
         {{0, 4,
           "000000000000000000005d00040000000000003f0000000000000600ffffffffff0000ffdf6f553a9c3a9c0e00000000"
           "0006000000ffffff295510fefff7ffffffffffa0a0a0ffffffffffffffffff0a410000246a0000000000000000100000"
           "00000000040000f703000000000000000000030000000000000002000000220000000000000000280000000300000000"
           "000000100000000000002400ad0000000000000010000000000000000000000000000000000000000000000000000000"
           "00000004000000040000000000000001ff00000000000004000000000000"}}},
    };
    for (const Case& c : cases) {
        const HeaderDamage base(c.version, 60, 10, 300, 40, c.finished);
        Damaged d = base.Start();
        for (const Write& w : c.writes)
            WriteHex(base, d, w.frame, w.at, w.bytes);
        EXPECT_EQ(base.Check(d, !base.Forged(d)), "") << c.name;
    }
}

TEST(HeaderDamage, TimeStampsAtTheEdgesLeaveTheDurationClose) {
    HeaderDamage v32(32, 60, 10, 300, 40);
    Damaged zeroed = v32.Start();
    for (size_t k = 0; k <= 4; ++k)
        v32.Set(zeroed, 0, k, 0);
    EXPECT_EQ(v32.Check(zeroed), "") << "bytes 0-4 of the first frame zero";

    // A stamp at either end off by more than a key-frame group's 400 ms, within the 500 ms a
    // recording may pause.
    for (const uint32_t version : {32u, 16u}) {
        HeaderDamage base(version, 60, 10, 300, 40);
        for (const auto& [frame, by] : {std::pair<size_t, int32_t>{0, 465}, {0, -465}, {59, 465}, {59, -465}}) {
            Damaged d = base.Start();
            base.Shift(d, frame, by);
            EXPECT_EQ(base.Check(d), "") << "stamp of frame " << frame << " moved by " << by << " ms, v" << version;
        }
        // Two zeroed stamps next to the end frame leave it the end.
        for (const size_t first : {size_t{1}, size_t{57}}) {
            Damaged d = base.Start();
            for (const size_t frame : {first, first + 1})
                base.Shift(d, frame, -static_cast<int32_t>(90000 + 40 * frame));
            EXPECT_EQ(base.Check(d), "") << "stamps of frames " << first << " and " << first + 1 << " zeroed, v"
                                         << version;
        }
        // The first stamp zeroed, and the two behind it early by more than four steps, still in step
        // with each other: no run near the start steps steadily, and frame 0's stamp, 90 s in front of
        // the rest, is the one out of place.
        for (const bool finished : {false, true}) {
            HeaderDamage early(version, 60, 10, 300, 40, finished);
            Damaged d = early.Start();
            early.Shift(d, 0, -90000);
            early.Shift(d, 1, -184);
            early.Shift(d, 2, -184);
            EXPECT_EQ(early.Check(d), "") << "stamp of frame 0 zeroed, frames 1 and 2 early, v" << version
                                          << (finished ? " finished" : " cut");
        }
    }

    HeaderDamage v16(16, 60, 10, 300, 40);
    for (const size_t frame : {size_t{0}, size_t{59}}) {
        Damaged d = v16.Start();
        v16.Set(d, frame, 11, 0x37);
        v16.Set(d, frame, 12, 0x5A);
        EXPECT_EQ(v16.Check(d), "") << "bytes 11-12 of frame " << frame;
    }

    for (const uint32_t version : {32u, 16u}) {
        HeaderDamage base(version, 175, 25, 1200, 160);
        for (const size_t first : {size_t{0}, size_t{173}}) {
            Damaged d = base.Start();
            const size_t time = version == 32 ? 0 : 8;
            for (const size_t frame : {first, first + 1})
                for (size_t k = time; k < time + 4; ++k)
                    base.Xor(d, frame, k, 0xFF);
            EXPECT_EQ(base.Check(d), "")
                << "time stamps of frames " << first << " and " << first + 1 << " flipped, v" << version;
        }
    }
}

TEST(RepairUntouched, FinishedFilesComeOutByteForByte) {
    TempDir dir;
    for (uint32_t version : {16u, 32u}) {
        const std::string path = dir.File("done.rcd");
        // The device paused for 3 s after frame 40: no damage.
        std::vector<FramePlan> plans = FrameRun(60, 400, 40, 25, 900, 80);
        for (size_t i = 41; i < plans.size(); ++i)
            plans[i].timestamp += 3000;
        WriteRecording(path, version, plans);
        const std::vector<uint8_t> before = ReadBytes(path);
        struct stat written {};
        ASSERT_EQ(stat(path.c_str(), &written), 0);
        int duration = -1;
        ASSERT_EQ(QorFile_repairFile(path.c_str(), &duration), 0) << version;
        EXPECT_EQ(duration, 59 * 40 + 3000);
        EXPECT_EQ(ReadBytes(path), before) << version;
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_nsec, written.st_mtim.tv_nsec) << "not written to at all";
        EXPECT_EQ(after.st_mtim.tv_sec, written.st_mtim.tv_sec);
    }
}

TEST(RepairUntouched, RefusedFilesStayAsTheyWere) {
    TempDir dir;
    const std::string good = dir.File("good.rcd");
    WriteRecording(good, 16, FrameRun(10, 0, 40, 5, 300, 0));
    std::vector<uint8_t> header = CutAsKillLeavesIt(ReadBytes(good), 0);
    header.resize(QorFileHeader::kSize);
    std::vector<uint8_t> wrongVersion = header;
    wrongVersion[4] = 17;
    std::vector<uint8_t> text(3000, 'x');
    const std::string notes = "202401 notes: buy tape\n";
    std::copy(notes.begin(), notes.end(), text.begin());
    std::vector<uint8_t> headerAndHalfAFrameHeader = header;
    headerAndHalfAFrameHeader.resize(128 + 10, 1);
    std::vector<uint8_t> headerAndCutFrame = header;
    const std::vector<uint8_t> frame = MakeFrame(16, {0, true, 500, 0, {}});
    headerAndCutFrame.insert(headerAndCutFrame.end(), frame.begin(), frame.begin() + 300);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a text file", text},
        {"an empty file", {}},
        {"a header of version 17", wrongVersion},
        {"a header alone", header},
        {"a header and 10 bytes", headerAndHalfAFrameHeader},
        {"a header and a cut frame", headerAndCutFrame},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("refused");
        WriteBytes(path, c.bytes);
        int duration = 1234;
        EXPECT_EQ(QorFile_repairFile(path.c_str(), &duration), -1) << c.what;
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.what;
        EXPECT_EQ(duration, 1234) << c.what;
    }
    EXPECT_EQ(QorFile_repairFile(dir.File("missing.rcd").c_str(), nullptr), -1);
    EXPECT_EQ(QorFile_repairFile(nullptr, nullptr), -1);
}

TEST(RepairUntouched, FileLockedByAnotherProcessIsRefused) {
    TempDir dir;
    const std::string path = dir.File("busy.rcd");
    WriteRecording(path, 16, FrameRun(10, 0, 40, 5, 300, 0));
    const std::vector<uint8_t> cut = CutAsKillLeavesIt(ReadBytes(path), 128 + 3 * 340);
    WriteBytes(path, cut);

    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t parent = getpid();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        EndWithParent(parent);
        const int fd = open(path.c_str(), O_RDWR);
        char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
        (void)!write(locked[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(locked[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(QorFile_repairFile(path.c_str(), nullptr), -1);
    EXPECT_EQ(ReadBytes(path), cut);
    (void)!write(release[1], &ok, 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {locked[0], locked[1], release[0], release[1]})
        close(fd);
    EXPECT_EQ(QorFile_repairFile(path.c_str(), nullptr), 0) << "the lock went with its process";
}

TEST(FileInfo, HeaderFieldsAndErrors) {
    TempDir dir;
    const std::string path = dir.File("info.rcd");
    WriteRecording(path, 32, FrameRun(11, 100, 40, 5, 300, 0));
    uint8_t date[16] = {};
    int duration = -1, flag = -1;
    ASSERT_EQ(QorFile_getFileInfo(path.c_str(), date, &duration, &flag), 0);
    const QorFileHeader h = HeaderAt(ReadBytes(path), 0);
    uint8_t expected[16];
    h.date.Write(expected);
    EXPECT_EQ(0, memcmp(date, expected, 16));
    EXPECT_EQ(date[2], 4) << "May is stored as month 4";
    EXPECT_EQ(duration, 400);
    EXPECT_EQ(flag, 1);

    std::vector<uint8_t> preamble(16, 0);
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.insert(bytes.begin(), preamble.begin(), preamble.end());
    WriteBytes(path, bytes);
    duration = -1;
    EXPECT_EQ(QorFile_getFileInfo(path.c_str(), nullptr, &duration, nullptr), 0);
    EXPECT_EQ(duration, 400);

    WriteBytes(path, std::vector<uint8_t>(200, 7));
    EXPECT_EQ(QorFile_getFileInfo(path.c_str(), date, &duration, &flag), SCRUTEL_ERR_NOT_RECORD_FILE);
    EXPECT_EQ(QorFile_getFileInfo(dir.File("none").c_str(), date, &duration, &flag), SCRUTEL_ERR_OPEN);
    EXPECT_EQ(QorFile_getFileInfo(nullptr, date, &duration, &flag), SCRUTEL_ERR_NULL_ARGUMENT);
}

} // namespace
