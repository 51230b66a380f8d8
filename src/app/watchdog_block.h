#pragma once
// The block the watchdog service creates and the program fills: fields, offsets and sizes, all
// little-endian. The watchdog program and the program's watchdog link both read this one layout.

#include <cstddef>

namespace WatchdogBlock {

inline constexpr char kName[] = "WARDEL_DOGSharedData";
inline constexpr char kServiceName[] = "Wardel Service";

inline constexpr std::size_t kProgramPath = 0; // UTF-16, the program's executable
inline constexpr std::size_t kProgramPathUnits = 128;
inline constexpr std::size_t kRunning = 256; // u32, 1 while the program is linked
inline constexpr std::size_t kProcessId = 260;
inline constexpr std::size_t kThreadId = 264; // the program's UI thread
inline constexpr std::size_t kAccount = 268;  // UTF-16, the logged-in account
inline constexpr std::size_t kAccountUnits = 64;
inline constexpr std::size_t kPassword = 396; // UTF-16, always left empty
inline constexpr std::size_t kPasswordUnits = 64;
inline constexpr std::size_t kHeartbeat = 524; // u32, set by the watchdog, cleared by the program
inline constexpr std::size_t kSize = 528;

} // namespace WatchdogBlock
