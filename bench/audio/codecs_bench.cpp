// Encode and decode speed of each speech codec on one core. The "realtime" counter is seconds of
// audio processed per second of CPU time, i.e. the multiple of real time.
#include "audio/codecs/amr_codec.h"
#include "audio/codecs/g711.h"
#include "audio/codecs/ima_adpcm.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Measures each codec on one second of synthetic sound per iteration, so SetRealTime can turn the
// iteration count directly into a multiple of real time. The input is a fixed sum of three sines
// whose amplitudes add up to at most 10,500, well inside the 16-bit range, so nothing clips and
// every run sees the same samples. Decoder benchmarks encode that signal once before the timed
// loop and then decode the same bytes repeatedly.
std::vector<int16_t> Speechlike(int count, int rate) {
    std::vector<int16_t> pcm(count);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        pcm[i] =
            static_cast<int16_t>(6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 1330 * t) +
                                 1500 * std::sin(2 * M_PI * 2900 * t));
    }
    return pcm;
}

void SetRealTime(benchmark::State& state, double audioSecondsPerIteration) {
    // kIsRate divides the total by the elapsed time: 1000 iterations of 1.0 s taking 0.5 s report
    // 2000.
    state.counters["realtime"] = benchmark::Counter(audioSecondsPerIteration * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

constexpr int kRate = 8000;

void BM_G711ALawEncode(benchmark::State& state) {
    const auto pcm = Speechlike(kRate, kRate);
    std::vector<unsigned char> out(kRate);
    for (auto _ : state) {
        // The encoder's length is in bytes, 8000 samples times 2, while the decoder below takes
        // the number of codes, 8000. A-law yields one byte per sample.
        G711::ALawEncode(out.data(), reinterpret_cast<const short*>(pcm.data()), kRate * 2);
        benchmark::DoNotOptimize(out.data());
    }
    SetRealTime(state, 1.0);
}
BENCHMARK(BM_G711ALawEncode);

void BM_G711ALawDecode(benchmark::State& state) {
    const auto pcm = Speechlike(kRate, kRate);
    std::vector<unsigned char> codes(kRate);
    G711::ALawEncode(codes.data(), reinterpret_cast<const short*>(pcm.data()), kRate * 2);
    std::vector<short> out(kRate);
    for (auto _ : state) {
        G711::ALawDecode(out.data(), codes.data(), kRate);
        benchmark::DoNotOptimize(out.data());
    }
    SetRealTime(state, 1.0);
}
BENCHMARK(BM_G711ALawDecode);

void BM_ImaAdpcmEncode(benchmark::State& state) {
    const auto pcm = Speechlike(kRate, kRate);
    // IMA ADPCM packs two 4-bit codes into a byte, so 8000 samples need 4000 bytes.
    std::vector<uint8_t> out(kRate / 2);
    for (auto _ : state) {
        // The coder state adapts as it goes; a new one per iteration makes every pass do the same
        // work.
        AdpcmState coder;
        AdpcmEncode(pcm.data(), kRate, out.data(), coder);
        benchmark::DoNotOptimize(out.data());
    }
    SetRealTime(state, 1.0);
}
BENCHMARK(BM_ImaAdpcmEncode);

void BM_ImaAdpcmDecode(benchmark::State& state) {
    const auto pcm = Speechlike(kRate, kRate);
    std::vector<uint8_t> packed(kRate / 2);
    AdpcmState coder;
    AdpcmEncode(pcm.data(), kRate, packed.data(), coder);
    std::vector<int16_t> out(kRate);
    for (auto _ : state) {
        // Decoding has to begin from the same initial state as the encoding did, so the state is
        // not carried over between passes.
        AdpcmState decoder;
        AdpcmDecode(packed.data(), kRate, out.data(), decoder);
        benchmark::DoNotOptimize(out.data());
    }
    SetRealTime(state, 1.0);
}
BENCHMARK(BM_ImaAdpcmDecode);

// One second of audio per iteration: 50 frames of 20 ms.
void AmrEncode(benchmark::State& state, bool wideBand, int bitRate) {
    const int rate = wideBand ? 16000 : 8000;
    const auto pcm = Speechlike(rate, rate);
    CAmrEncoder encoder;
    if (!encoder.Setup(wideBand, rate, 1, bitRate)) {
        state.SkipWithError("encoder set-up failed");
        return;
    }
    const int frame = encoder.FrameSamples();
    uint8_t out[kAmrMaxFrameBytes];
    for (auto _ : state) {
        // The reads stay inside pcm because a 20 ms frame is 160 samples at 8 kHz or 320 at 16
        // kHz, and 50 of them make exactly one second.
        for (int f = 0; f < 50; ++f) {
            benchmark::DoNotOptimize(encoder.EncodeFrame(pcm.data() + f * frame, out));
        }
    }
    SetRealTime(state, 1.0);
}

void AmrDecode(benchmark::State& state, bool wideBand, int bitRate) {
    const int rate = wideBand ? 16000 : 8000;
    const auto pcm = Speechlike(rate, rate);
    CAmrEncoder encoder;
    CAmrDecoder decoder;
    if (!encoder.Setup(wideBand, rate, 1, bitRate) || !decoder.Setup(wideBand)) {
        state.SkipWithError("codec set-up failed");
        return;
    }
    const int frame = encoder.FrameSamples();
    std::vector<uint8_t> stream;
    for (int f = 0; f < 50; ++f) {
        uint8_t bits[kAmrMaxFrameBytes];
        const int length = encoder.EncodeFrame(pcm.data() + f * frame, bits);
        // Frames are joined without separators, keeping just the bytes the encoder reported for
        // each.
        stream.insert(stream.end(), bits, bits + length);
    }
    std::vector<int16_t> out(frame);
    for (auto _ : state) {
        size_t at = 0;
        while (at < stream.size()) {
            // The return value is the number of bytes consumed and the only thing that finds the
            // next frame, so the loop relies on it being positive.
            at += decoder.DecodeFrame(stream.data() + at, int(stream.size() - at), out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetRealTime(state, 1.0);
}

// These are the highest bit rates of AMR narrowband and wideband: 244 and 477 speech bits per 20
// ms frame.
BENCHMARK_CAPTURE(AmrEncode, NB_12200, false, 12200);
BENCHMARK_CAPTURE(AmrDecode, NB_12200, false, 12200);
BENCHMARK_CAPTURE(AmrEncode, WB_23850, true, 23850);
BENCHMARK_CAPTURE(AmrDecode, WB_23850, true, 23850);

} // namespace

BENCHMARK_MAIN();
