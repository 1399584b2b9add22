#ifndef BASE_RTC_CPU_FEATURES_H_
#define BASE_RTC_CPU_FEATURES_H_

namespace rtc {

// Processor features that select SIMD code paths.
enum CPUFeature {
  kSSE2 = 0,
  kSSE3 = 1,
  kSSSE3 = 2,
  kSSE4_1 = 3,
  kSSE4_2 = 4,
  kAVX = 5,
  kAVX2 = 6,
};

// Returns nonzero when the processor has the feature (a CPUFeature code;
// other codes give 0). The operating system's support for the wider
// registers is not tested.
typedef int (*CpuFeatureFunc)(int feature);

// The normal test (cpuid) and the no-assembly one (reports no feature). Both
// are replaceable process-wide pointers.
extern CpuFeatureFunc GetCpuFeature;
extern CpuFeatureFunc GetCpuFeatureNoAsm;

}  // namespace rtc

#endif  // BASE_RTC_CPU_FEATURES_H_
