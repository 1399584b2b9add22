#include "voice/base/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VOICE_HAS_CPUID 1
#endif

namespace nbr {

namespace cpu_features_internal {

constexpr unsigned kOsxsaveBit = 1u << 27;
// XCR0 bits 1 (SSE/XMM) and 2 (AVX/YMM) set: the OS saves the YMM state.
constexpr unsigned long long kYmmState = 0x6;

int FeatureFromRegisters(int feature,
                         unsigned leaf1_ecx,
                         unsigned leaf1_edx,
                         unsigned leaf7_ebx,
                         unsigned long long xcr0) {
  // AVX code faults unless the OS has enabled YMM saving (OSXSAVE, XGETBV).
  const bool ymm_saved =
      (leaf1_ecx & kOsxsaveBit) != 0 && (xcr0 & kYmmState) == kYmmState;
  switch (feature) {
    case kCpuFeatureSse2:
      return (leaf1_edx >> 26) & 1;
    case kCpuFeatureSse3:
      return leaf1_ecx & 1;
    case kCpuFeatureSsse3:
      return (leaf1_ecx >> 9) & 1;
    case kCpuFeatureSse41:
      return (leaf1_ecx >> 19) & 1;
    case kCpuFeatureSse42:
      return (leaf1_ecx >> 20) & 1;
    case kCpuFeatureAvx:
      return ymm_saved ? (leaf1_ecx >> 28) & 1 : 0;
    case kCpuFeatureAvx2:
      return ymm_saved ? (leaf7_ebx >> 5) & 1 : 0;
    default:
      return 0;
  }
}

}  // namespace cpu_features_internal

int QueryCpuFeature(int feature) {
  if (feature < kCpuFeatureSse2 || feature > kCpuFeatureAvx2) {
    return 0;
  }
#if defined(VOICE_HAS_CPUID)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
    return 0;
  }
  const unsigned leaf1_ecx = ecx;
  const unsigned leaf1_edx = edx;
  unsigned leaf7_ebx = 0;
  if (feature == kCpuFeatureAvx2 &&
      __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    leaf7_ebx = ebx;
  }
  unsigned long long xcr0 = 0;
  if ((leaf1_ecx & cpu_features_internal::kOsxsaveBit) != 0) {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
  }
  return cpu_features_internal::FeatureFromRegisters(
      feature, leaf1_ecx, leaf1_edx, leaf7_ebx, xcr0);
#else
  return 0;
#endif
}

int QueryCpuFeatureNone(int /*feature*/) {
  return 0;
}

CpuFeatureQueryFunction const CpuFeatureQuery = QueryCpuFeature;
CpuFeatureQueryFunction const CpuFeatureQueryPlain = QueryCpuFeatureNone;

}  // namespace nbr
