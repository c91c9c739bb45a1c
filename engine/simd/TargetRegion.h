#pragma once

// Compiles a region of a kernel file for a wider instruction set than the rest of the build.
// Everything between SIBREL_TARGET_* and SIBREL_TARGET_END must have internal linkage and use
// no library templates, so that the linker can never pick a wide copy of a function for code
// that runs on older CPUs; it only ever runs after cpuRuns() said yes. GCC and Clang need the
// region; MSVC offers every instruction set's intrinsics in any function, so there it is empty.
//
// SIBREL_X86_KERNELS: whether this build has the x86-64 vector kernels at all.

#if defined(__x86_64__) || defined(_M_X64)
#define SIBREL_X86_KERNELS 1
#else
#define SIBREL_X86_KERNELS 0
#endif

#if defined(__clang__)
#define SIBREL_TARGET_AVX _Pragma ("clang attribute push(__attribute__((target(\"avx\"))), apply_to = function)")
#define SIBREL_TARGET_AVX2 _Pragma ("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define SIBREL_TARGET_AVX512 _Pragma ("clang attribute push(__attribute__((target(\"avx512f\"))), apply_to = function)")
#define SIBREL_TARGET_END _Pragma ("clang attribute pop")
#elif defined(__GNUC__)
#define SIBREL_TARGET_AVX _Pragma ("GCC push_options") _Pragma ("GCC target(\"avx\")")
#define SIBREL_TARGET_AVX2 _Pragma ("GCC push_options") _Pragma ("GCC target(\"avx2,fma\")")
#define SIBREL_TARGET_AVX512 _Pragma ("GCC push_options") _Pragma ("GCC target(\"avx512f\")")
#define SIBREL_TARGET_END _Pragma ("GCC pop_options")
#else
#define SIBREL_TARGET_AVX
#define SIBREL_TARGET_AVX2
#define SIBREL_TARGET_AVX512
#define SIBREL_TARGET_END
#endif
