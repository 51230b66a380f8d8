// The two files a simulated device takes from a client and gives back: firmware images and
// configuration files. Both are small formats of our own, little-endian, checked whole before the
// device acts on them; anything else is refused.
//
// Firmware image:
//   +0      4 bytes  magic "TFW1"
//   +4      u16      length n of the version text (1 to 63)
//   +6      n bytes  version text, as the device reports it afterwards ("V1.2.3 Build 150101")
//   +6+n    u32      payload length L
//   +10+n   u32      FNV-1a 32-bit checksum over the payload
//   +14+n   L bytes  payload
// The file ends with the payload.
//
// Configuration file (the device's stored state records):
//   +0      4 bytes  magic "TCF1"
//   +4      u32      number of records (at most 4096)
//   then per record: i32 command, i32 key, u32 length (at most 65536), the record's bytes
//   last    u32      FNV-1a 32-bit checksum over every byte before it
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace devsim {

using SimRecords = std::map<std::pair<int, int>, std::vector<uint8_t>>;

uint32_t Fnv1a32(std::span<const uint8_t> bytes);

std::vector<uint8_t> MakeFirmwareImage(const std::string& version, std::span<const uint8_t> payload);
// True for a whole, valid image; its version text then goes to version.
bool ReadFirmwareImage(std::span<const uint8_t> image, std::string* version);

std::vector<uint8_t> MakeConfigFile(const SimRecords& records);
// True for a whole, valid file; its records then go to records.
bool ReadConfigFile(std::span<const uint8_t> file, SimRecords* records);

} // namespace devsim
