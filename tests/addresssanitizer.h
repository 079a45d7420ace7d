// SPDX-License-Identifier: MIT
#ifndef ADDRESSSANITIZER_H
#define ADDRESSSANITIZER_H

#include <QtGlobal>

// NATTERLY_ASAN is defined when AddressSanitizer instruments the build: it
// maps terabytes of shadow memory and replaces glibc's allocator.
#if defined(__SANITIZE_ADDRESS__)
#define NATTERLY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NATTERLY_ASAN 1
#endif
#endif

// Skips a test that runs a child under an address-space limit where no
// such limit can hold: under AddressSanitizer, or without Linux's
// setrlimit.
#if defined(NATTERLY_ASAN)
#define NATTERLY_SKIP_WITHOUT_ADDRESS_LIMIT() \
    QSKIP("AddressSanitizer maps terabytes of shadow memory and cannot run under an " \
          "address-space limit")
#elif !defined(Q_OS_LINUX)
#define NATTERLY_SKIP_WITHOUT_ADDRESS_LIMIT() \
    QSKIP("the address-space limit is set with Linux's setrlimit")
#else
#define NATTERLY_SKIP_WITHOUT_ADDRESS_LIMIT() \
    do { \
    } while (false)
#endif

#endif // ADDRESSSANITIZER_H
