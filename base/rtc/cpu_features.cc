#include "base/rtc/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace rtc {

namespace {

int CpuidFeature(int feature) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (feature >= kSSE2 && feature <= kAVX) {
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
      return 0;
    switch (feature) {
      case kSSE2:
        return (edx >> 26) & 1;
      case kSSE3:
        return ecx & 1;
      case kSSSE3:
        return (ecx >> 9) & 1;
      case kSSE4_1:
        return (ecx >> 19) & 1;
      case kSSE4_2:
        return (ecx >> 20) & 1;
      case kAVX:
        return (ecx >> 28) & 1;
    }
  } else if (feature == kAVX2) {
    if (__get_cpuid_max(0, nullptr) < 7)
      return 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx >> 5) & 1;
  }
  return 0;
#else
  (void)feature;
  return 0;
#endif
}

int NoCpuFeature(int) {
  return 0;
}

}  // namespace

CpuFeatureFunc GetCpuFeature = CpuidFeature;
CpuFeatureFunc GetCpuFeatureNoAsm = NoCpuFeature;

}  // namespace rtc
