/*
 * Codes each 16-bit sample as a 4-bit difference from a running prediction, two codes to a byte
 * with the earlier sample in the high half. Encoder and decoder both advance through ApplyCode, so
 * they stay equal as long as they start from the same state and handle the blocks in the same
 * order. AdpcmState carries the prediction and step index from one block to the next.
 */
#include "audio/codecs/ima_adpcm.h"

#include <atomic>

namespace {

// Small differences (codes 0 to 3) shrink the step slowly and large ones grow it quickly. The
// second half repeats the first because bit 3 is only the sign.
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

constexpr int kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Shared by all encoding and decoding, whichever thread it runs on; relaxed order is enough for a
// plain tally.
std::atomic<uint64_t> g_clampCount{0};

int ClampIndex(int index) {
    return index < 0 ? 0 : (index > 88 ? 88 : index);
}

int ClampPrediction(int value) {
    if (value > 32767) {
        g_clampCount.fetch_add(1, std::memory_order_relaxed);
        return 32767;
    }
    if (value < -32768) {
        g_clampCount.fetch_add(1, std::memory_order_relaxed);
        return -32768;
    }
    return value;
}

// Applies one 4-bit code to the state and returns the new prediction.
int ApplyCode(int code, int& predicted, int& index) {
    const int step = kStepTable[index];
    // Starting from an eighth of the step places the result mid-interval. Code 7 at step 7 adds 0
    // + 7 + 3 + 1 = 11.
    int diff = step >> 3;
    if (code & 4) {
        diff += step;
    }
    if (code & 2) {
        diff += step >> 1;
    }
    if (code & 1) {
        diff += step >> 2;
    }
    predicted = ClampPrediction((code & 8) ? predicted - diff : predicted + diff);
    index = ClampIndex(index + kIndexTable[code]);
    return predicted;
}

int EncodeOne(int sample, int& predicted, int& index) {
    int diff = sample - predicted;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    // Compares against the step, its half and its quarter in turn. Sample 100 from prediction 0
    // and index 0 gives code 7, which moves the prediction to 11 and the index to 8.
    int step = kStepTable[index];
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 1;
    }
    // The decoder's reconstruction from the same code keeps coder and decoder in step.
    ApplyCode(code, predicted, index);
    return code;
}

} // namespace

void AdpcmEncode(const int16_t* pcm, int count, uint8_t* out, AdpcmState& state) {
    int predicted = state.predicted;
    // Keeps a caller's out-of-range index from reading past the 89 steps.
    int index = ClampIndex(state.index);
    for (int i = 0; i < count; ++i) {
        const int code = EncodeOne(pcm[i], predicted, index);
        if ((i & 1) == 0) {
            // Assigning clears the low half, so out needs no zeroing; it must hold (count + 1) / 2
            // bytes. After an odd count the next call starts a new byte.
            out[i / 2] = static_cast<uint8_t>(code << 4);
        } else {
            out[i / 2] |= static_cast<uint8_t>(code);
        }
    }
    state.predicted = static_cast<int16_t>(predicted);
    state.index = static_cast<uint8_t>(index);
}

void AdpcmDecode(const uint8_t* in, int count, int16_t* pcm, AdpcmState& state) {
    int predicted = state.predicted;
    int index = ClampIndex(state.index);
    for (int i = 0; i < count; ++i) {
        const int code = (i & 1) == 0 ? in[i / 2] >> 4 : in[i / 2] & 0x0F;
        pcm[i] = static_cast<int16_t>(ApplyCode(code, predicted, index));
    }
    state.predicted = static_cast<int16_t>(predicted);
    state.index = static_cast<uint8_t>(index);
}

uint64_t AdpcmClampCount() {
    return g_clampCount.load(std::memory_order_relaxed);
}
