// SPDX-License-Identifier: MIT
#ifndef ADDRESSSANITIZER_H
#define ADDRESSSANITIZER_H

// NATTERLY_ASAN is defined when AddressSanitizer instruments the build: it
// maps terabytes of shadow memory and replaces glibc's allocator.
#if defined(__SANITIZE_ADDRESS__)
#define NATTERLY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NATTERLY_ASAN 1
#endif
#endif

#endif // ADDRESSSANITIZER_H
