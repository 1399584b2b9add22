/*
 * PartitionedFilter: the linear echo-path model of the AEC3 canceller, a
 * frequency-domain FIR filter of P partitions of one 10 ms block each, on
 * the 257-bin spectra of the 512-point transform (SplitSpectrum layout).
 *
 * Render spectra come from a ring that the caller owns (the render delay
 * buffer's FftRing, or a combined ring of the subtractor): the caller passes
 * the ring's spectra, its size and the position of the newest spectrum;
 * partition p reads the spectrum at (position + p) mod size, so older
 * spectra sit at higher positions. A ring shorter than P wraps and
 * partitions reuse spectra.
 *
 * Filter() forms S = sum_p H_p * X_p. Adapt() takes a normalised gradient
 * step G = E * mu / (a * D) in every bin that the mask permits and whose
 * render power exceeds 10000, D being the smoothed render power (or
 * 1.001 * X2 / mu on a sudden render onset), adds G * conj(X_p) to every
 * partition and recomputes the partition powers |H_p|^2 and their sum.
 *
 * A ring size of 0 (or a missing ring) with P > 0 is refused: Filter()
 * writes zeros and returns -1, Adapt() changes nothing; each is logged once
 * per object. `simd` only selects between equivalent implementations.
 * Nothing is allocated after construction. Not thread-safe: the echo
 * remover's capture thread only.
 */
#ifndef VOICE_AEC_AECX_PARTITIONED_FILTER_H_
#define VOICE_AEC_AECX_PARTITIONED_FILTER_H_

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "voice/aec/aecx/aecx_rings.h"
#include "voice/common/windowed_fft.h"

namespace nbr {

// A power spectrum of the 512-point transform.
using AecxPowerSpectrum = std::array<float, kAecxPowerBins>;

class PartitionedFilter {
 public:
  // Render power at or below which a bin does not adapt.
  static constexpr float kMinAdaptPower = 10000.0f;

  PartitionedFilter(uint64_t partition_count, int simd);
  PartitionedFilter(const PartitionedFilter&) = delete;
  PartitionedFilter& operator=(const PartitionedFilter&) = delete;
  ~PartitionedFilter();

  // Zeroes every H_p, every |H_p|^2 and the power sum; the smoothed render
  // power is kept.
  void Reset();

  // S = sum over p of H_p * X_(position + p). Returns 0, or -1 (S zeroed)
  // when the ring is refused.
  int Filter(const SplitSpectrum* ring,
             int32_t ring_size,
             SplitSpectrum* s,
             int32_t position) const;

  // One adaptation step. `mask` and `mu` hold 257 values, `x2` the 257-bin
  // render power at the newest position; `a` is the normalisation scale
  // (the subtractor passes its partition count; below 1 counts as 1).
  void Adapt(const SplitSpectrum* ring,
             int32_t ring_size,
             const uint64_t* mask,
             const float* mu,
             const SplitSpectrum& e,
             int32_t position,
             const float* x2,
             int64_t a);

  // out[p] = |coefficients[p]|^2 per bin, p < count.
  static void ComputePartitionPower(const SplitSpectrum* coefficients,
                                    size_t count,
                                    AecxPowerSpectrum* out,
                                    int simd);
  // out = bin-wise sum of powers[0..count).
  static void SumPartitionPower(const AecxPowerSpectrum* powers,
                                size_t count,
                                AecxPowerSpectrum* out,
                                int simd);

  int simd() const { return simd_; }
  uint64_t partition_count() const { return partition_count_; }
  const std::vector<SplitSpectrum>& coefficients() const {
    return coefficients_;
  }
  const std::vector<AecxPowerSpectrum>& partition_power() const {
    return partition_power_;
  }
  const AecxPowerSpectrum& power_sum() const { return power_sum_; }
  const AecxPowerSpectrum& smoothed_render_power() const {
    return smoothed_render_power_;
  }

 private:
  // False (logged once per operation) when the ring cannot serve P > 0.
  bool RingUsable(const SplitSpectrum* ring,
                  int32_t ring_size,
                  const char* operation,
                  bool* logged) const;

  int simd_;
  uint64_t partition_count_;
  std::vector<SplitSpectrum> coefficients_;
  std::vector<AecxPowerSpectrum> partition_power_;
  AecxPowerSpectrum power_sum_;
  AecxPowerSpectrum smoothed_render_power_;
  SplitSpectrum gain_;
  mutable bool filter_refusal_logged_ = false;
  bool adapt_refusal_logged_ = false;
};

// Standalone kernels behind Filter() and Adapt(), each with a plain and a
// vector form chosen by `simd`; the results are the same. `position` must
// lie in [0, ring_size) and ring_size must be positive.
namespace partitioned_filter_internal {

// s += sum over p < count of h[p] * ring[(position + p) mod ring_size].
void AccumulateFilter(const SplitSpectrum* h,
                      size_t count,
                      const SplitSpectrum* ring,
                      int32_t ring_size,
                      int32_t position,
                      SplitSpectrum* s,
                      int simd);
// h[p] += g * conj(ring[(position + p) mod ring_size]), p < count.
void UpdateCoefficients(const SplitSpectrum& g,
                        const SplitSpectrum* ring,
                        int32_t ring_size,
                        int32_t position,
                        SplitSpectrum* h,
                        size_t count,
                        int simd);

}  // namespace partitioned_filter_internal

}  // namespace nbr

#endif  // VOICE_AEC_AECX_PARTITIONED_FILTER_H_
