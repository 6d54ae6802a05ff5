#pragma once

// PLINKET_WIDE_LOOP before a function whose loops are written for the compiler to vectorise: where
// the processor may have wider vector units than the build assumes (AVX2 on x86-64), the function
// is built twice and the loader picks the build the processor can run. GCC on x86-64 Linux only
// (the choice is made by the C library's loader); elsewhere one build.

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define PLINKET_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define PLINKET_WIDE_LOOP
#endif
