/*
 * Processor feature query of the voice library. QueryCpuFeature answers 1
 * when the processor (and, for AVX and AVX2, the operating system, which
 * must save the YMM registers) supports the feature, else 0. The two
 * process-wide pointers are set before any code runs and never change.
 */
#ifndef VOICE_BASE_CPU_FEATURES_H_
#define VOICE_BASE_CPU_FEATURES_H_

namespace nbr {

enum CpuFeature {
  kCpuFeatureSse2 = 0,
  kCpuFeatureSse3 = 1,
  kCpuFeatureSsse3 = 2,
  kCpuFeatureSse41 = 3,
  kCpuFeatureSse42 = 4,
  kCpuFeatureAvx = 5,
  kCpuFeatureAvx2 = 6,
};

// 1 when supported, 0 when not and for codes outside 0..6.
int QueryCpuFeature(int feature);
// Always 0.
int QueryCpuFeatureNone(int feature);

using CpuFeatureQueryFunction = int (*)(int feature);
extern CpuFeatureQueryFunction const CpuFeatureQuery;
extern CpuFeatureQueryFunction const CpuFeatureQueryPlain;

namespace cpu_features_internal {

// The decision from raw identification registers, apart so that tests can
// give it any processor: leaf 1 ECX and EDX, leaf 7 EBX and the XCR0 value
// (read only when OSXSAVE is set).
int FeatureFromRegisters(int feature,
                         unsigned leaf1_ecx,
                         unsigned leaf1_edx,
                         unsigned leaf7_ebx,
                         unsigned long long xcr0);

}  // namespace cpu_features_internal

}  // namespace nbr

#endif  // VOICE_BASE_CPU_FEATURES_H_
