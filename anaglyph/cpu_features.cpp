#include "anaglyph/cpu_features.h"

#include <cstddef>  // the C library's own macros (__GLIBC__) come with its first header

#if defined(__x86_64__)
// glibc's header spells its flags with C's _Bool, which clang does not take in C++.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif

#if defined(CPU_FEATURE_ACTIVE)
// The C library has probed the processor already at start; asking it costs nothing, where the
// compiler runtime's own probe (__builtin_cpu_supports, run at start once any code uses it)
// takes a tenth of a millisecond in a virtual machine, where cpuid traps.
bool CpuHasAvx2() {
  return CPU_FEATURE_ACTIVE(AVX2);
}
bool CpuHasSse41() {
  return CPU_FEATURE_ACTIVE(SSE4_1);
}
bool CpuHasAvx512Vbmi() {
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
         CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512_VBMI);
}
#else
bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool CpuHasSse41() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1");
}
bool CpuHasAvx512Vbmi() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}
#endif

#else
bool CpuHasAvx2() {
  return false;
}
bool CpuHasSse41() {
  return false;
}
bool CpuHasAvx512Vbmi() {
  return false;
}
#endif
