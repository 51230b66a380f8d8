#pragma once

// Whether this test program was built with AddressSanitizer or ThreadSanitizer. Such a build keeps
// shadow memory (and, with AddressSanitizer, a quarantine of freed blocks) and runs several times
// slower: a test widens its memory bounds for it, or takes a smaller sample of a large table whose
// every case the default tree runs anyway.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARON_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSARON_SANITIZED_BUILD 1
#endif
#endif

#ifdef TESSARON_SANITIZED_BUILD
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
