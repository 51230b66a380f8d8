#pragma once

#include <cstdint>

// IMA ADPCM coder state; one record serves the coder and the decoder and each call advances it.
struct AdpcmState {
    int16_t predicted = 0; // predicted sample
    uint8_t index = 0;     // step index, 0 to 88
};

// Packs two samples per byte, the first in the high nibble; an odd count leaves the last low nibble 0.
// Writes (count + 1) / 2 bytes.
void AdpcmEncode(const int16_t* pcm, int count, uint8_t* out, AdpcmState& state);

// Decodes count samples from packed nibbles, high nibble first.
void AdpcmDecode(const uint8_t* in, int count, int16_t* pcm, AdpcmState& state);

// Number of times the coder has clamped its prediction in this process (loud input at full scale).
// Kept as a counter rather than printed: printing on the capture thread costs time and floods output.
uint64_t AdpcmClampCount();
